#pragma once
// The results of a race, built once when the race is over (the front end's
// results page): every open objective is settled, the final standings go
// into the race setup's slots as display texts (finishing time, gap to the
// winner, laps behind or the out text, best lap), the car with the best lap
// is marked, and a mission's goals and outcome are decided.
//
// Thread rule: main thread, the race still loaded.

#include <cstdint>
#include <string>

namespace bm {

class RaceSetup;
struct ObjectiveLinks;

// The texts of the results.
inline constexpr int32_t kTextLapsBehind = 81;  // UI text
inline constexpr int32_t kOutTextColumn = 534;  // cell of the front end's current text row
inline constexpr const char* kNoLapTime = "-:--.--";

// "m:ss.hh" of a time in seconds, the hundredths truncated towards zero:
// 83.456 gives "1:23.45".
std::string FormatRaceTime(float seconds);

// Settles the objectives and fills the results of the setup. The links give
// the texts (laps behind, the out text); speedInMph: the average speed goal
// counts in mph.
void BuildRaceResults(RaceSetup& setup, const ObjectiveLinks& links, bool speedInMph);

}  // namespace bm
