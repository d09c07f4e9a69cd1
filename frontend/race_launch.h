#pragma once
// The races the command line starts directly (tests, pictures and the
// scripted runs): a free race on a scenario of the game folder (the data
// pack's "Demo", track 0, with the pack's first car, unless chosen
// otherwise) or a mission of the career. The menus' free race before the
// track and car pages exist takes the same race, with the options' number
// of opponents, laps and time of day.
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
    bool Enabled = false;  // false: no race, the main menu opens
    std::string Scenario = "Demo";
    int32_t Track = 0;
    std::string CarFolder;  // the car's folder under "Autos\"; empty: the first car of the table
    int32_t Opponents = 0;
    int32_t Hour = 12;  // the hour of day; outside 8 ... 18 the race runs at night
    int32_t Laps = 3;
    // A mission of the career (a column of the mission table): the mission
    // loader fills the race from its script instead; 0 a free race.
    int32_t Mission = 0;
};

// The car id whose body model's folder is `folder` (case does not matter),
// among the car table's columns 1 ... 64; 0 when none.
int32_t FindCarByFolder(const TextDatabase& database, const std::string& folder);

// Whether the current game folder holds the data pack.
bool GameFolderHoldsDataPack();

// Fills the front end's race setup with the race the options describe: the
// free race (or the mission's race from its script). False (with a log
// line) when the game folder holds no data pack, the car is not found or
// the mission cannot be loaded.
[[nodiscard]] bool PrepareLaunchRace(FrontEnd& frontEnd, const RaceLaunchOptions& options);

// The options of the menus' free race: the pack's race with the game
// options' opponents, laps and time of day.
RaceLaunchOptions MenuRaceOptions(const FrontEnd& frontEnd);

// Prepares the race the options describe when they are enabled, and starts
// it; false when nothing started.
bool StartCommandLineRace(FrontEnd& frontEnd, const RaceLaunchOptions& options);

}  // namespace bm
