#pragma once
// The scenery groups of the dynamic objects: a dynamic object of group g is
// drawn while the group's show count is above 0, its marker state follows
// the group's marker count and its relay value is the group's. The counts
// are counters: two hides need two shows. Mission scripts change them
// (Engine.ShowGroup, ShowMarker, SetRelais); the race load resets them.
// Main thread (the race load's reset runs while the main thread waits).

#include <array>
#include <cstdint>

namespace bm {

inline constexpr int32_t kSceneryGroupCount = 512;

struct SceneryGroupsRecord {
    std::array<int32_t, kSceneryGroupCount> ShowCount{};
    std::array<int32_t, kSceneryGroupCount> MarkerCount{};
    std::array<int32_t, kSceneryGroupCount> Relay{};
};

SceneryGroupsRecord& SceneryGroups();

// Every show and marker count 1, every relay -1.
void ResetSceneryGroups();

}  // namespace bm
