// RoadNet::FindRoute and RoadNet::FindLink: A* over links, so that the turn
// rules of the junctions apply to each pair of consecutive links.

#include <cmath>

#include "platform/vec3.h"
#include "roads/road_net.h"
#include "roads/route_search.h"

namespace bm {
namespace {

// The heap's rules: an entry rises while its estimate is strictly lower than
// its parent's; a sinking entry takes the left child's place when the child's
// estimate is strictly lower than its own, the right child's when that is
// strictly lower still. Entries move into a hole instead of being swapped
// along, which ends in the same places.
class RouteHeap {
public:
    explicit RouteHeap(RouteSearchState& s) : s_(s) {}

    bool Empty() const { return s_.heapSize == 0; }

    void Push(int16_t link, float estimate) {
        const int32_t position = s_.heapSize++;
        SiftUp(position, link, estimate);
    }

    // The link at position has a new, lower estimate.
    void Decrease(int32_t position, float estimate) {
        SiftUp(position, s_.heap[static_cast<size_t>(position)], estimate);
    }

    // Removes the root, which becomes closed.
    int16_t PopMin() {
        const int16_t root = s_.heap[0];
        s_.state[static_cast<size_t>(root)] = RouteSearchState::kClosed;
        const int32_t last = --s_.heapSize;
        if (last > 0)
            SiftDown(s_.heap[static_cast<size_t>(last)], s_.heapEstimate[static_cast<size_t>(last)]);
        return root;
    }

private:
    void Place(int32_t position, int16_t link, float estimate) {
        s_.heap[static_cast<size_t>(position)] = link;
        s_.heapEstimate[static_cast<size_t>(position)] = estimate;
        s_.state[static_cast<size_t>(link)] = static_cast<int16_t>(position);
    }

    // Puts link with its estimate at position, then lets it rise.
    void SiftUp(int32_t position, int16_t link, float estimate) {
        while (position > 0) {
            const int32_t parent = (position - 1) / 2;
            const float above = s_.heapEstimate[static_cast<size_t>(parent)];
            if (!(estimate < above)) break;
            Place(position, s_.heap[static_cast<size_t>(parent)], above);
            position = parent;
        }
        Place(position, link, estimate);
    }

    // Puts link with its estimate at the root, then lets it sink.
    void SiftDown(int16_t link, float estimate) {
        const int32_t size = s_.heapSize;
        const float* estimates = s_.heapEstimate.data();
        int32_t position = 0;
        for (;;) {
            const int32_t left = 2 * position + 1;
            if (left >= size) break;
            int32_t pick = position;
            float picked = estimate;
            if (estimates[left] < picked) {
                pick = left;
                picked = estimates[left];
            }
            if (left + 1 < size && estimates[left + 1] < picked) {
                pick = left + 1;
                picked = estimates[left + 1];
            }
            if (pick == position) break;
            Place(position, s_.heap[static_cast<size_t>(pick)], picked);
            position = pick;
        }
        Place(position, link, estimate);
    }

    RouteSearchState& s_;
};

}  // namespace

int32_t RoadNet::FindRoute(int32_t start, int32_t goal, std::span<int16_t> nodeOut,
                           std::span<int16_t> linkOut, std::span<const float> costs) {
    const int32_t nodeCount = this->nodeCount();
    const int32_t linkCount = this->linkCount();
    if (start == goal) return 0;
    if (start < 0 || start >= nodeCount || goal < 0 || goal >= nodeCount) return 0;
    if (costs.empty()) costs = defaultCosts_;
    if (costs.size() < static_cast<size_t>(linkCount) || linkCount > kMaxRouteLinks) return 0;

    RouteSearchState& s = *search_;
    for (int32_t i = 0; i < linkCount; ++i) {
        s.state[static_cast<size_t>(i)] = RouteSearchState::kNeverReached;
        s.guide[static_cast<size_t>(i)] = -1.0f;
    }
    s.heapSize = 0;
    RouteHeap heap(s);

    const float* goalPosition = nodes_[static_cast<size_t>(goal)].position;
    auto heuristic = [&](int32_t node) {
        return 0.1f * Distance(nodes_[static_cast<size_t>(node)].position, goalPosition);
    };
    // The guide at a link's end node, worked out once per search.
    auto guideAt = [&](int32_t link) {
        float& h = s.guide[static_cast<size_t>(link)];
        if (!(h >= 0.0f)) h = heuristic(links_[static_cast<size_t>(link)].toNode);
        return h;
    };

    // Offers the outgoing links of node, reached over link arrival (-1 for
    // the start) with the cost g so far.
    auto expand = [&](int32_t node, int32_t arrival, float g) {
        const RoadNode& n = nodes_[static_cast<size_t>(node)];
        for (int32_t i = 0; i < n.linkCount; ++i) {
            const int32_t out = n.firstLink + i;
            float turnCost = 0.0f;
            if (n.junctionCount > 0 && arrival >= 0) {
                const int32_t entry = turnTable_[static_cast<size_t>(
                    n.turnTableBase + links_[static_cast<size_t>(arrival)].entrySlot + n.linkCount * i)];
                if (entry >= 0) {
                    const JunctionCurve& curve = junctionCurves_[static_cast<size_t>(entry)];
                    if (curve.allowed == 0) continue;
                    turnCost = curve.turnCost;
                }
            }
            const int16_t state = s.state[static_cast<size_t>(out)];
            if (state == RouteSearchState::kClosed) continue;
            const float cost = costs[static_cast<size_t>(out)];
            if (cost < 0.0f) continue;
            const float estimate = g + cost + turnCost + guideAt(out);
            if (state == RouteSearchState::kNeverReached) {
                s.estimate[static_cast<size_t>(out)] = estimate;
                s.predecessor[static_cast<size_t>(out)] = static_cast<int16_t>(arrival);
                heap.Push(static_cast<int16_t>(out), estimate);
            } else if (s.estimate[static_cast<size_t>(out)] > estimate) {
                s.estimate[static_cast<size_t>(out)] = estimate;
                s.predecessor[static_cast<size_t>(out)] = static_cast<int16_t>(arrival);
                heap.Decrease(state, estimate);
            }
        }
    };

    expand(start, -1, 0.0f);
    int32_t last = -1;
    for (;;) {
        if (heap.Empty()) return 0;
        const int16_t link = heap.PopMin();
        const int32_t node = links_[static_cast<size_t>(link)].toNode;
        if (node == goal) {
            last = link;
            break;
        }
        expand(node, link, s.estimate[static_cast<size_t>(link)] - guideAt(link));
    }

    // Count the links back to the one that leaves the start node.
    int32_t k = 0;
    for (int32_t link = last; link >= 0 && k <= linkCount; link = s.predecessor[static_cast<size_t>(link)])
        ++k;
    if (static_cast<size_t>(k) >= nodeOut.size()) return 0;
    if (!linkOut.empty() && linkOut.size() < static_cast<size_t>(k)) return 0;
    nodeOut[static_cast<size_t>(k)] = static_cast<int16_t>(goal);
    int32_t link = last;
    for (int32_t i = k - 1; i >= 0; --i) {
        nodeOut[static_cast<size_t>(i)] = links_[static_cast<size_t>(link)].fromNode;
        if (!linkOut.empty()) linkOut[static_cast<size_t>(i)] = static_cast<int16_t>(link);
        link = s.predecessor[static_cast<size_t>(link)];
    }
    nodeOut[0] = static_cast<int16_t>(start);
    return k + 1;
}

int32_t RoadNet::FindLink(int32_t node, int32_t otherNode) const {
    if (node < 0 || node >= nodeCount()) return 0;
    const RoadNode& n = nodes_[static_cast<size_t>(node)];
    for (int32_t i = 0; i < n.linkCount; ++i) {
        const int32_t link = n.firstLink + i;
        if (links_[static_cast<size_t>(link)].toNode == otherNode) return link;
    }
    return 0;
}

}  // namespace bm
