#pragma once
// RaceInfo: the block that describes the race being loaded or run. The front
// end fills it at every race start; the race loading thread reads it while
// the main thread only shows the loading page, so no lock guards it.
//
// The block grows field by field as the race code is built; the fields keep
// the block's order. Every field is 0 until the first fill.

#include <cstdint>

namespace bm {

inline constexpr int kScenarioNameSize = 64;  // at most 63 characters and the terminator

struct RaceInfoBlock {
    char ScenarioName[kScenarioNameSize] = {};  // folder under "Scenarios\"
    // 1 light haze, 2 and 3 dense fog, other values clear.
    int32_t EnvironmentMode = 0;
    // Forced variant of the scenario, 1 ... 3; any other value (the fill
    // writes -1) chooses by DayTime.
    int32_t ScenarioVariant = 0;
    int32_t DayTime = 0;  // hour of the race
    int32_t Track = 0;    // track number inside the scenario
    // One view per player (split screen).
    uint8_t SplitScreen = 0;
};

// The live block.
extern RaceInfoBlock RaceInfo;

}  // namespace bm
