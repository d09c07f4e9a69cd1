#pragma once
// The storage of the route search (internal to the road layer): a binary
// min-heap of link indices (with each entry's estimate kept beside it, so
// that the heap compares without looking the link up) and one record per
// link, sized for the network when it is loaded, so that a search allocates
// nothing.

#include <cstdint>
#include <vector>

#include "roads/road_net.h"

namespace bm {

struct RouteSearchState {
    static constexpr int16_t kNeverReached = -1;
    static constexpr int16_t kClosed = -2;

    // Room for a network of links links (at most kMaxRouteLinks); a heap
    // entry more than links.
    void Size(int32_t links) {
        const size_t n = static_cast<size_t>(links);
        heap.assign(n + 1, 0);
        heapEstimate.assign(n + 1, 0.0f);
        estimate.assign(n, 0.0f);
        predecessor.assign(n, 0);
        state.assign(n, kNeverReached);
        guide.assign(n, -1.0f);
        heapSize = 0;
    }

    std::vector<int16_t> heap;
    std::vector<float> heapEstimate;  // the estimate of the link at that place
    int32_t heapSize = 0;
    std::vector<float> estimate;
    std::vector<int16_t> predecessor;
    std::vector<int16_t> state;  // never reached, closed, or the position in the heap
    std::vector<float> guide;    // the guide at the link's end node, -1 until needed
};

}  // namespace bm
