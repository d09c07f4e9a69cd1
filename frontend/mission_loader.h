#pragma once
// Starting a career mission: a fresh mission script state with the career
// published as "MissionData", the shared functions and the mission's own
// script run, and the race setup filled from the script's "StartParams".
//
// Thread rule: main thread only (the front-end pages and the event
// dispatcher start missions).

#include <cstddef>
#include <cstdint>

namespace bm {

class MissionsCasesData;
class RaceSetup;
class TriggerSystem;
struct GameOptions;

class CareerUi;

struct MissionContext {
    MissionsCasesData& Career;
    RaceSetup& Setup;
    GameOptions& Options;
    TriggerSystem& Triggers;
    int32_t Language = 0;
    CareerUi* Ui = nullptr;  // the dialog texts and requesters; null: none shown
};

// The player statistics' counter of mission starts (GameOptions::PlayerStats).
inline constexpr int kPlayerStatMissionStarts = 0;

// Loads the current mission of the current case. With carryOver the cars
// the player brought from the last race keep their place where the mission
// allows it. The mission's script state stays loaded for the race.
void LoadMission(const MissionContext& context, bool carryOver);

// After a change of location: case 1 (or the first case) becomes current
// and marked as started first; unless it has no missions its first mission
// loads (a case not started yet takes the first released car), the start
// locations are listed, and the next race runs in locations mode.
void StartFirstCase(const MissionContext& context);

// The script file of a mission: the name in the mission table's file row,
// else "m%02i" with the mission number; under "Missions\" with ".lua".
void MissionScriptPath(const MissionsCasesData& career, int32_t mission, char* path, size_t size);

// Numbers the grid of the counted slots: requested positions (1 or more,
// above 16 taken as 16) first in slot order, each at its position or the
// next free one above it; then the slots without a request from 1 upward;
// then the used positions renumbered 1, 2, 3 ... in their order.
void PlaceStartPositions(RaceSetup& setup);

}  // namespace bm
