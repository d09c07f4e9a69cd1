#pragma once
// The fixed storage of the route search (internal to the road layer): a
// binary min-heap of link indices (with each entry's estimate kept beside it,
// so that the heap compares without looking the link up) and one record per
// link, sized for the largest network the loader accepts, so that a search
// allocates nothing.

#include <array>
#include <cstdint>

#include "roads/road_net.h"

namespace bm {

struct RouteSearchState {
    static constexpr int32_t kHeapCapacity = kMaxRouteLinks + 1;
    static constexpr int16_t kNeverReached = -1;
    static constexpr int16_t kClosed = -2;

    std::array<int16_t, kHeapCapacity> heap{};
    std::array<float, kHeapCapacity> heapEstimate{};  // the estimate of the link at that place
    int32_t heapSize = 0;
    std::array<float, kMaxRouteLinks> estimate{};
    std::array<int16_t, kMaxRouteLinks> predecessor{};
    std::array<int16_t, kMaxRouteLinks> state{};  // never reached, closed, or the position in the heap
    std::array<float, kMaxRouteLinks> guide{};    // the guide at the link's end node, -1 until needed
};

}  // namespace bm
