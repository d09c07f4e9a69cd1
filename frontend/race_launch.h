#pragma once
// The race the front end starts by itself until its menu pages exist: when
// the game folder holds the generated data pack, a free race on the pack's
// "Demo" scenario, track 0, with the pack's car as the player's, starts
// after the opening videos. The command line chooses another scenario, car
// or number of opponents, or no race at all. When the menu pages come, this
// start becomes their free-race flow.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace bm {

class FrontEnd;
class TextDatabase;

// The stamp the data pack writes into the game folder.
inline constexpr const char* kDataPackStamp = "stdstuff\\DataPack.txt";

struct RaceLaunchOptions {
    bool Enabled = true;  // false: the front end's empty frame, no race
    std::string Scenario = "Demo";
    int32_t Track = 0;
    std::string CarFolder;  // the car's folder under "Autos\"; empty: the first car of the table
    int32_t Opponents = 0;
    int32_t Hour = 12;  // the hour of day; outside 8 ... 18 the race runs at night
    int32_t Laps = 3;
    bool LoadNow = false;  // load on the calling thread (scripted runs), not on the loader thread
    // A mission of the career (a column of the mission table): the mission
    // loader fills the race from its script instead; 0 a free race.
    int32_t Mission = 0;
};

// The car id whose body model's folder is `folder` (case does not matter),
// among the car table's columns 1 ... 64; 0 when none.
int32_t FindCarByFolder(const TextDatabase& database, const std::string& folder);

// Whether the current game folder holds the data pack.
bool GameFolderHoldsDataPack();

// Starts the race the options describe when they are enabled and the game
// folder holds the data pack: the setup of a free race (or of the mission),
// the race block with its copies, and the load. False (with a log line)
// when nothing started.
[[nodiscard]] bool StartLaunchRace(FrontEnd& frontEnd,
                                   const RaceLaunchOptions& options);  // Stand-in: StartLaunchRace.

// The front end's handling of the race's events until the menu pages
// exist: every event is logged; "QuitRace" unloads the race, so the front
// end's empty frame shows again.
void DispatchLaunchRaceEvent(FrontEnd& frontEnd, const std::string& name, int32_t argument);

}  // namespace bm
