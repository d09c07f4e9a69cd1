#pragma once
// The handlers through which the race hands control back to the front end:
// leaving for the results, the in-race menu, the engine menu, a lost
// controller and a failed load. Each silences the race's sound, stores the
// display settings the player changed into the front end's flags record
// (race/race_menu_state.h), sets the front end's flags and posts its event.
//
// Thread rule: main thread.

#include <cstdint>

#include "vehicles/car_parts.h"
#include "vehicles/car_script_fields.h"

namespace bm {

class RaceEventSink;
class TextDatabase;
struct RaceSession;

// Where the handlers post and write: the front end's event queue and its
// text database (the race event text and the training result). Either may
// be null: nothing is posted or written then.
struct RaceLeaveLinks {
    RaceEventSink* Events = nullptr;
    TextDatabase* Database = nullptr;
};
// The session's event queue and text database.
RaceLeaveLinks LeaveLinksOf(const RaceSession& session);

// The cells of the text database the race writes for the front end.
inline constexpr int32_t kRaceEventTable = 3;
inline constexpr int32_t kRaceEventTextRow = 2;   // "QuitRace", "LoadReadyRace" ...
inline constexpr int32_t kTrainingResultRow = 4;  // laps driven in a Training race
inline constexpr int32_t kRaceEventColumn = 1;

// Silences the race: effects, ambient sound, the speakers, the HUD's sounds
// and the mixed stream at -10000 mB; withMusic mutes the music too.
void SilenceRace(bool withMusic);

// Leaves the race for the results ("QuitRace"); a second call before the
// next full load only keeps the menu over the race. A Training race stores
// the laps the player's car of cars has driven.
void LeaveRace(const RaceLeaveLinks& links, const CarPartsList<const CarScriptFields>& cars);
// Opens the in-race menu (no event).
void OpenInRaceMenu(const RaceLeaveLinks& links);
// Opens the engine menu ("EngineMenu" with the value).
void OpenEngineMenu(const RaceLeaveLinks& links, int32_t value);
// A lost controller: "LostDefaultPort" with 0, or "LostPort" with its number.
void LeaveLostDefaultPort(const RaceLeaveLinks& links);
void LeaveLostPort(const RaceLeaveLinks& links, int32_t controller);
// A failed load ("BadDisc"); the race is already unloaded.
void ReportBadDisc(const RaceLeaveLinks& links);

}  // namespace bm
