#pragma once
// The route plan of a computer-driven car: the buffers in which the computer
// driver lays out the lanes ahead of the car on the road network, and its
// planning state. The car loading creates it for a car that is no preview
// car when the road network is loaded; the race unload frees it. Its
// contents beyond the sizes and the reset values belong to the computer
// driver.
//
// Thread rule: the race loading thread allocates and frees it while the main
// thread waits; otherwise only the main thread uses it.

#include <array>
#include <cstdint>
#include <vector>

namespace bm {

class RoadNet;

inline constexpr int32_t kRoutePlanLanes = 4;
inline constexpr int32_t kRoutePlanLaneEntries = 96;
inline constexpr int32_t kRoutePlanWideEntries = 3 * kRoutePlanLaneEntries;
inline constexpr int32_t kRoutePlanNodes = 128;
inline constexpr int32_t kRoutePlanCounters = 4;

// One entry of a lane buffer: a place on a segment of the road network.
struct RoutePlanEntry {
    int16_t segment = -1;
    int16_t lane = 0;
    float t = 0.0f;
};

class RoutePlan {
public:
    static constexpr float kLookahead = 2000.0f;  // game units
    static constexpr float kFactor = 0.5f;
    static constexpr float kUnitScale = 10.0f;  // game units per metre

    // No buffers; lookahead 2000, factor 0.5, index -1, scale 10, counters 0.
    RoutePlan() = default;

    // Allocates the buffers for the network (older ones are freed first)
    // and resets the plan.
    void Allocate(const RoadNet& net);
    // The constructor's values again; the buffers are kept.
    void Reset();
    // Reset, and every buffer entry back to its empty value (the placement
    // of a car starts from an empty plan).
    void Clear();
    // Frees the buffers and forgets the network.
    void Free();
    bool Allocated() const { return net != nullptr; }

    std::array<std::vector<RoutePlanEntry>, kRoutePlanLanes> lanes;
    std::vector<RoutePlanEntry> wide;
    std::vector<int16_t> nodes;
    const RoadNet* net = nullptr;
    float lookahead = kLookahead;
    float factor = kFactor;
    int32_t index = -1;
    float unitScale = kUnitScale;
    std::array<int32_t, kRoutePlanCounters> counters{};
};

}  // namespace bm
