// Route search on generated networks against two floors over the same link
// graph (same costs and turn rules, std::priority_queue with lazy deletion,
// buffers reused between searches): a plain A* with the same distance guide
// (the same work as FindRoute, which is an A*), and a plain Dijkstra without
// a guide (which searches more of the network but never misses the cheapest
// route; the counter "not_cheapest" of FindRoute counts the queries whose
// route costs more than Dijkstra's: the guide overestimates where cost
// factors drop below 1). The whole-network nearest-road
// search against a loop that only evaluates the same nine curve samples per
// segment; the incremental track position against the 64-segment search.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <queue>
#include <stdexcept>
#include <vector>

#include "roads/road_net.h"
#include "roads/track_position.h"
#include "tests/support/road_writers.h"
#include "tests/support/temp_dir.h"

namespace {

using bm::RoadNet;
using bm::test::RoadNetWriter;

// A small deterministic generator for the network shapes.
struct Lcg {
    // The seed is the whole state, so two generators started with the same value yield the same
    // sequence of draws.
    uint32_t state;
    uint32_t Next() {
        // The product wraps modulo 2^32, which unsigned arithmetic defines. The low bits of such a
        // generator repeat after short periods, so the lowest eight are shifted away and callers
        // get 24 bits, 0 to 16777215.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Takes 16 of those bits, so the result lies in [0, 1): the largest value is 65535 / 65536,
    // which a float holds exactly, and 1 itself cannot occur.
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65536.0f; }
};

// A loaded network with the work to run on it. Finish fills all three members, and the route
// benchmarks then share one static instance per shape, so the same query index means the same
// start and goal in each search.
struct Network {
    RoadNet net;
    std::vector<std::pair<int, int>> queries;  // start, goal
    int unreachable = -1;                      // a node outside the main part
};

// Completes a shape: adds the separate pair, writes and loads the file, then draws the queries.
// The main nodes must already be in the writer, because the pair has to come after them: indexes 0
// to mainNodes - 1 then remain the main part, which the queries are drawn from.
void Finish(RoadNetWriter& w, Network& network, int mainNodes) {
    // Two nodes on their own: a goal that cannot be reached.
    const int a = w.AddNode(-5000, 0, -5000), b = w.AddNode(-5100, 0, -5000);
    w.AddRoad(a, b);
    w.GroupLinks();
    if (w.links.size() > static_cast<size_t>(bm::kMaxRouteLinks)) throw std::runtime_error("too many links");
    // Static, so one directory serves all shapes and lasts until the program ends; each shape
    // writes bench.net into it again.
    static bm::test::TempDir dir;
    if (!network.net.Load(dir.Write("bench.net", w.Build()))) throw std::runtime_error("network refused");
    network.unreachable = a;
    Lcg random{7};
    // Draws until there are 64 pairs. Equal ends are thrown away and drawn again, so mainNodes
    // must be at least 2 or the loop would not end. The same pair may turn up twice, and nothing
    // here checks that a route exists between its ends.
    while (network.queries.size() < 64) {
        const int s = static_cast<int>(random.Next() % static_cast<uint32_t>(mainNodes));
        const int g = static_cast<int>(random.Next() % static_cast<uint32_t>(mainNodes));
        if (s != g) network.queries.push_back({s, g});
    }
}

// 32 x 32 nodes 100 units apart, a road to each neighbour: 3968 links.
const Network& Grid() {
    static Network network;
    // The initialiser of a local static runs once, at the first call. The benchmarks ask for their
    // network before their timed loop, so building and loading stay out of the measurement.
    static const bool built = [] {
        Network& n = network;
        RoadNetWriter w;
        const int side = 32;
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x)
                w.AddNode(100.0f * static_cast<float>(x), 0.0f, 100.0f * static_cast<float>(z));
        }
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                // Each node adds only the roads to its right and upper neighbour, so no road is
                // added twice: 2 * 32 * 31 = 1984 roads, each with a link in both directions, give
                // the 3968 links. Finish adds two more for the separate pair.
                if (x + 1 < side) w.AddRoad(z * side + x, z * side + x + 1);
                if (z + 1 < side) w.AddRoad(z * side + x, (z + 1) * side + x);
            }
        }
        Finish(w, n, side * side);
        return true;
    }();
    (void)built;
    return network;
}

// A town: a jittered 28 x 28 street grid with missing blocks, diagonal
// avenues, one-way streets, mixed road types and cost factors, and turn
// rules (a forbidden turn and a turn cost) at a quarter of the crossings.
const Network& City() {
    static Network network;
    static const bool built = [] {
        Network& n = network;
        RoadNetWriter w;
        Lcg random{12345};
        const int side = 28;
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                // The jitter is at most 40 on a spacing of 120, so neighbours in a row keep at
                // least 80 units between them along x, and the streets do not fold over each
                // other.
                w.AddNode(120.0f * static_cast<float>(x) + 40.0f * random.Unit(), 10.0f * random.Unit(),
                          120.0f * static_cast<float>(z) + 40.0f * random.Unit());
            }
        }
        auto road = [&](int a, int b) {
            // One draw decides the street: 0 to 11 leaves it out, 12 to 26 makes it one-way, 27 to
            // 99 gives it both directions, so about 12, 15 and 73 percent. A missing street uses
            // up one draw and the others three.
            const uint32_t kind = random.Next() % 100;
            if (kind < 12) return;  // a missing street
            const int segment = w.AddSegment(a, b);
            const int16_t type = static_cast<int16_t>(random.Next() % 6);
            // The factor runs from 0.8 to just under 1.5. The part below 1 matters: there the
            // guide can exceed the true remaining cost, which is what not_cheapest counts.
            const float factor = 0.8f + 0.7f * random.Unit();
            for (const bool reversed : {false, true}) {
                // Skipping the reversed pass leaves the segment with a single link. Where both
                // links exist they share the segment, the road type and the factor.
                if (kind < 27 && reversed) continue;  // one-way
                const int link = w.AddLink(segment, reversed);
                w.links[static_cast<size_t>(link)].roadType = type;
                w.links[static_cast<size_t>(link)].costFactorA = factor;
            }
        };
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                if (x + 1 < side) road(z * side + x, z * side + x + 1);
                if (z + 1 < side) road(z * side + x, (z + 1) * side + x);
                // A diagonal raises x + z by 2, so it does not continue at its far end: the one
                // from (0, 0) ends at (1, 1), whose sum 2 is no multiple of 7. Diagonals go
                // through the same draw, so some are missing or one-way.
                if (x + 1 < side && z + 1 < side && (x + z) % 7 == 0)
                    road(z * side + x, (z + 1) * side + x + 1);
            }
        }
        // The links must be grouped before the loop below, which reads each node's firstLink and
        // linkCount and writes turn rules in terms of link indexes. Regrouping in another order
        // afterwards would make those rules point at the wrong links.
        w.GroupLinks();
        for (int node = 0; node < side * side; ++node) {
            const bm::test::RoadNetNode& n0 = w.nodes[static_cast<size_t>(node)];
            // The random draw is made only for nodes with three or more outgoing links, because
            // the test on the left ends the condition first.
            if (n0.linkCount < 3 || random.Next() % 4 != 0) continue;
            w.AddTurnBlock(node);
            // Arrivals: links entering this node.
            std::vector<int> arrivals;
            // A node knows only its outgoing links, so the arrivals are found by scanning all
            // links for this end node.
            for (size_t l = 0; l < w.links.size(); ++l) {
                if (w.links[l].toNode == node) arrivals.push_back(static_cast<int>(l));
            }
            if (arrivals.empty()) continue;
            const int first = w.nodes[static_cast<size_t>(node)].firstLink;
            // The first arrival may not leave by the node's first link, and the last arrival pays
            // 30 to leave by the second. With at least three outgoing links, first + 1 still
            // belongs to this node. If there is only one arrival, it gets both rules, for
            // different exits.
            w.AddTurnRule(node, arrivals[0], first, 0, 0.0f);
            w.AddTurnRule(node, arrivals.back(), first + 1, 1, 30.0f);
        }
        // Finish groups the links again; they are already grouped, so the
        // turn table stays valid.
        Finish(w, n, side * side);
        return true;
    }();
    (void)built;
    return network;
}

// Dijkstra over links with the same turn rules, without a heuristic.
class PlainDijkstra {
public:
    // Keeps a reference to the network, which must outlive the search. The buffers have one entry
    // per link, not per node.
    explicit PlainDijkstra(const RoadNet& net) : net_(net) {
        distance_.resize(static_cast<size_t>(net.linkCount()));
        predecessor_.resize(static_cast<size_t>(net.linkCount()));
    }

    // Searches over links, because the price of leaving a node depends on the link it was entered
    // by; one best cost per node would lose that. Returns the number of nodes written to the list,
    // or 0 without touching the list when the goal cannot be reached. The start counts as reached
    // only through a link, so an equal start and goal do not give a one-node route.
    int Route(int start, int goal, std::vector<int16_t>& nodes) {
        const auto n = net_.nodes();
        const auto links = net_.links();
        const auto turns = net_.turnTable();
        const auto curves = net_.junctionCurves();
        const auto costs = net_.defaultLinkCosts();
        // Only the distances are reset. A predecessor is read only after this search has written
        // it, since the walk back follows links that were reached.
        std::fill(distance_.begin(), distance_.end(), std::numeric_limits<float>::infinity());
        queue_.clear();
        auto expand = [&](int node, int arrival, float g) {
            const bm::RoadNode& rn = n[static_cast<size_t>(node)];
            for (int i = 0; i < rn.linkCount; ++i) {
                const int out = rn.firstLink + i;
                float turnCost = 0.0f;
                // At the start there is no arriving link (-1), so no turn rule can apply there.
                if (rn.junctionCount > 0 && arrival >= 0) {
                    // The node's block in the turn table has one row per outgoing link and one
                    // column per entry slot. With 4 outgoing links, entry slot 2 and i = 3, the
                    // index is turnTableBase + 2 + 4 * 3 = turnTableBase + 14. A negative entry
                    // means no rule: the turn is allowed and costs nothing.
                    const int entry = turns[static_cast<size_t>(
                        rn.turnTableBase + links[static_cast<size_t>(arrival)].entrySlot + rn.linkCount * i)];
                    if (entry >= 0) {
                        if (curves[static_cast<size_t>(entry)].allowed == 0) continue;
                        turnCost = curves[static_cast<size_t>(entry)].turnCost;
                    }
                }
                const float cost = costs[static_cast<size_t>(out)];
                // A negative cost marks a link that is not to be used. Letting it through would
                // also break the search, which relies on distances that do not shrink along a
                // route.
                if (cost < 0.0f) continue;
                const float d = g + cost + turnCost;
                // A cheaper way to a queued link pushes a second entry and leaves the old one in
                // the queue, since std::priority_queue cannot change a key.
                if (d < distance_[static_cast<size_t>(out)]) {
                    distance_[static_cast<size_t>(out)] = d;
                    predecessor_[static_cast<size_t>(out)] = arrival;
                    queue_.push({d, out});
                }
            }
        };
        expand(start, -1, 0.0f);
        while (!queue_.empty()) {
            const auto [d, link] = queue_.top();
            queue_.pop();
            // This entry is out of date: the link was reached more cheaply after it was pushed,
            // and the cheaper entry has already been popped and expanded.
            if (d > distance_[static_cast<size_t>(link)]) continue;
            const int node = links[static_cast<size_t>(link)].toNode;
            // The goal is tested when a link is popped, not when it is pushed. Only then is its
            // distance final; a link into the goal that is merely queued may still be beaten by
            // another.
            if (node == goal) {
                int k = 0;
                // The first pass counts the links back to the -1 set at the start, the second
                // fills the list from the end. For 3 links the list gets 4 nodes: the goal goes to
                // index 3, then the fromNode of each link to indexes 2, 1 and 0.
                for (int l = link; l >= 0; l = predecessor_[static_cast<size_t>(l)])
                    ++k;
                nodes.resize(static_cast<size_t>(k) + 1);
                nodes[static_cast<size_t>(k)] = static_cast<int16_t>(goal);
                int l = link;
                for (int i = k - 1; i >= 0; --i, l = predecessor_[static_cast<size_t>(l)]) {
                    nodes[static_cast<size_t>(i)] = links[static_cast<size_t>(l)].fromNode;
                }
                return k + 1;
            }
            expand(node, link, d);
        }
        return 0;
    }

private:
    using Entry = std::pair<float, int>;
    // Derived to reach the protected container c. An empty vector is a valid heap, and clearing it
    // keeps its memory for the next search. std::greater puts the smallest cost on top; equal
    // costs are ordered by the lower link index.
    struct Queue : std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> {
        void clear() { c.clear(); }
    };
    const RoadNet& net_;
    std::vector<float> distance_;
    std::vector<int> predecessor_;
    Queue queue_;
};

// A* over links with the same turn rules and the same guide as FindRoute:
// 0.1 times the straight-line distance from a link's end node to the goal.
// Each link is expanded once (when first popped), as FindRoute closes links.
class PlainAStar {
public:
    explicit PlainAStar(const RoadNet& net) : net_(net) {
        cost_.resize(static_cast<size_t>(net.linkCount()));
        predecessor_.resize(static_cast<size_t>(net.linkCount()));
        closed_.resize(static_cast<size_t>(net.linkCount()));
    }

    // Differs from the Dijkstra route in two points: the queue is ordered by cost plus guide, and
    // a popped link is closed for good. Where the guide overestimates, a link can be closed before
    // its cheapest way is found, so the route may be dearer. The return value and the list follow
    // the same rules.
    int Route(int start, int goal, std::vector<int16_t>& nodes) {
        const auto n = net_.nodes();
        const auto links = net_.links();
        const auto turns = net_.turnTable();
        const auto curves = net_.junctionCurves();
        const auto costs = net_.defaultLinkCosts();
        std::fill(cost_.begin(), cost_.end(), std::numeric_limits<float>::infinity());
        std::fill(closed_.begin(), closed_.end(), 0);
        queue_.clear();
        const float* target = n[static_cast<size_t>(goal)].position;
        auto guide = [&](int node) {
            const float* p = n[static_cast<size_t>(node)].position;
            const float dx = p[0] - target[0], dy = p[1] - target[1], dz = p[2] - target[2];
            // A straight distance of 300 units to the goal gives a guide of 30. The guide looks at
            // the position alone and ignores turn rules and cost factors.
            return 0.1f * std::sqrt(dx * dx + dy * dy + dz * dz);
        };
        auto expand = [&](int node, int arrival, float g) {
            const bm::RoadNode& rn = n[static_cast<size_t>(node)];
            for (int i = 0; i < rn.linkCount; ++i) {
                const int out = rn.firstLink + i;
                float turnCost = 0.0f;
                if (rn.junctionCount > 0 && arrival >= 0) {
                    const int entry = turns[static_cast<size_t>(
                        rn.turnTableBase + links[static_cast<size_t>(arrival)].entrySlot + rn.linkCount * i)];
                    if (entry >= 0) {
                        if (curves[static_cast<size_t>(entry)].allowed == 0) continue;
                        turnCost = curves[static_cast<size_t>(entry)].turnCost;
                    }
                }
                // A closed link is not improved any more, even if this way to it would be cheaper.
                if (closed_[static_cast<size_t>(out)]) continue;
                const float cost = costs[static_cast<size_t>(out)];
                if (cost < 0.0f) continue;
                const float d = g + cost + turnCost;
                if (d < cost_[static_cast<size_t>(out)]) {
                    cost_[static_cast<size_t>(out)] = d;
                    predecessor_[static_cast<size_t>(out)] = arrival;
                    // The guide goes into the queue key only. cost_ keeps the bare cost, because
                    // adding the guide there would count it again at every further link.
                    queue_.push({d + guide(links[static_cast<size_t>(out)].toNode), out});
                }
            }
        };
        expand(start, -1, 0.0f);
        while (!queue_.empty()) {
            // The key is dropped, as it includes the guide; the cost to go on with is read from
            // cost_ when the link is expanded.
            const int link = queue_.top().second;
            queue_.pop();
            // A link that was improved while queued has several entries. The one with the smallest
            // key comes first and closes the link, and the rest are dropped here.
            if (closed_[static_cast<size_t>(link)]) continue;
            closed_[static_cast<size_t>(link)] = 1;
            const int node = links[static_cast<size_t>(link)].toNode;
            if (node == goal) {
                int k = 0;
                for (int l = link; l >= 0; l = predecessor_[static_cast<size_t>(l)])
                    ++k;
                nodes.resize(static_cast<size_t>(k) + 1);
                nodes[static_cast<size_t>(k)] = static_cast<int16_t>(goal);
                int l = link;
                for (int i = k - 1; i >= 0; --i, l = predecessor_[static_cast<size_t>(l)]) {
                    nodes[static_cast<size_t>(i)] = links[static_cast<size_t>(l)].fromNode;
                }
                return k + 1;
            }
            expand(node, link, cost_[static_cast<size_t>(link)]);
        }
        return 0;
    }

private:
    using Entry = std::pair<float, int>;
    struct Queue : std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> {
        void clear() { c.clear(); }
    };
    const RoadNet& net_;
    std::vector<float> cost_;
    std::vector<int> predecessor_;
    std::vector<uint8_t> closed_;
    Queue queue_;
};

// 8 x 8 nodes 100 units apart, a road to each neighbour: 224 links.
const Network& SmallGrid() {
    static Network network;
    static const bool built = [] {
        RoadNetWriter w;
        const int side = 8;
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x)
                w.AddNode(100.0f * static_cast<float>(x), 0.0f, 100.0f * static_cast<float>(z));
        }
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                if (x + 1 < side) w.AddRoad(z * side + x, z * side + x + 1);
                if (z + 1 < side) w.AddRoad(z * side + x, (z + 1) * side + x);
            }
        }
        Finish(w, network, side * side);
        return true;
    }();
    (void)built;
    return network;
}

// Maps the benchmark argument to a network and builds it at the first use. NetworkName must keep
// the same order, or the labels would name the wrong network.
const Network& Pick(int which) {
    return which == 0 ? Grid() : which == 1 ? City() : SmallGrid();
}

const char* NetworkName(int which) {
    return which == 0 ? "grid 32x32" : which == 1 ? "town" : "grid 8x8";
}

// The cost of a route by the network's default costs and turn rules.
double RouteCost(const RoadNet& net, const std::vector<int16_t>& nodes) {
    // Both routes that NotCheapest compares are added up here in the same way and in double, so
    // the float rounding inside the searches plays no part. An empty route costs 0.
    double total = 0.0;
    int arrival = -1;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        // The link is used as an index at once, so neighbouring nodes in the list must be joined
        // by one. The shapes here have at most one link from one node to another, so the pair of
        // nodes identifies it.
        const int link = net.FindLink(nodes[i], nodes[i + 1]);
        total += static_cast<double>(net.defaultLinkCosts()[static_cast<size_t>(link)]);
        const bm::RoadNode& rn = net.nodes()[static_cast<size_t>(nodes[i])];
        if (rn.junctionCount > 0 && arrival >= 0) {
            // The same table index as in the searches, with the row taken from the link's place
            // among the node's outgoing links. Only the turn cost is read; whether the turn is
            // allowed is not tested here.
            const int entry = net.turnTable()[static_cast<size_t>(
                rn.turnTableBase + net.links()[static_cast<size_t>(arrival)].entrySlot +
                rn.linkCount * (link - rn.firstLink))];
            if (entry >= 0)
                total += static_cast<double>(net.junctionCurves()[static_cast<size_t>(entry)].turnCost);
        }
        arrival = link;
    }
    return total;
}

// How many of the network's queries FindRoute answers with a dearer route
// than Dijkstra's.
int NotCheapest(Network& network) {
    PlainDijkstra dijkstra(network.net);
    int count = 0;
    for (const auto& [s, g] : network.queries) {
        int16_t found[4096];
        const int n = network.net.FindRoute(s, g, found);
        std::vector<int16_t> ours(found, found + n);
        std::vector<int16_t> best;
        dijkstra.Route(s, g, best);
        // The relative margin keeps rounding from counting as a difference: at a best cost of 1000
        // a route must cost more than 1000.001. If FindRoute finds no route, its cost is 0 and the
        // query is not counted.
        if (RouteCost(network.net, ours) > RouteCost(network.net, best) * (1.0 + 1e-6)) ++count;
    }
    return count;
}

void FindRoute(benchmark::State& state) {
    // The cast is valid because the networks are static objects that are not themselves const;
    // only Pick returns them as const.
    Network& network = const_cast<Network&>(Pick(static_cast<int>(state.range(0))));
    int16_t nodes[4096];
    size_t i = 0;
    for (auto _ : state) {
        // The queries are taken in turn and start over after 64, so the time reported is an
        // average over short and long routes.
        const auto [s, g] = network.queries[i++ % network.queries.size()];
        benchmark::DoNotOptimize(network.net.FindRoute(s, g, nodes));
    }
    // Counted after the timed loop, so the extra Dijkstra searches do not enter the time.
    state.counters["not_cheapest"] = NotCheapest(network);
    state.SetLabel(NetworkName(static_cast<int>(state.range(0))));
}

void PlainAStarRoute(benchmark::State& state) {
    const Network& network = Pick(static_cast<int>(state.range(0)));
    // Made once before the loop, so the timed searches reuse its buffers and only pay for
    // resetting them.
    PlainAStar search(network.net);
    std::vector<int16_t> nodes;
    size_t i = 0;
    for (auto _ : state) {
        const auto [s, g] = network.queries[i++ % network.queries.size()];
        benchmark::DoNotOptimize(search.Route(s, g, nodes));
    }
    state.SetLabel(NetworkName(static_cast<int>(state.range(0))));
}

void PlainDijkstraRoute(benchmark::State& state) {
    const Network& network = Pick(static_cast<int>(state.range(0)));
    PlainDijkstra dijkstra(network.net);
    std::vector<int16_t> nodes;
    size_t i = 0;
    for (auto _ : state) {
        const auto [s, g] = network.queries[i++ % network.queries.size()];
        benchmark::DoNotOptimize(dijkstra.Route(s, g, nodes));
    }
    state.SetLabel(NetworkName(static_cast<int>(state.range(0))));
}

void FindRouteUnreachable(benchmark::State& state) {
    Network& network = const_cast<Network&>(Pick(static_cast<int>(state.range(0))));
    int16_t nodes[4096];
    for (auto _ : state)
        benchmark::DoNotOptimize(network.net.FindRoute(0, network.unreachable, nodes));
    state.SetLabel(NetworkName(static_cast<int>(state.range(0))));
}

// With no route to find, the search ends when its queue runs empty, after expanding each usable
// link it can reach from node 0. This is the full cost of a search without an early stop.
void PlainDijkstraUnreachable(benchmark::State& state) {
    const Network& network = Pick(static_cast<int>(state.range(0)));
    PlainDijkstra dijkstra(network.net);
    std::vector<int16_t> nodes;
    for (auto _ : state)
        benchmark::DoNotOptimize(dijkstra.Route(0, network.unreachable, nodes));
    state.SetLabel(NetworkName(static_cast<int>(state.range(0))));
}

// The guide cannot shorten this search: it changes the order in which links are popped, but all
// reachable ones are still closed before the queue is empty.
void PlainAStarUnreachable(benchmark::State& state) {
    const Network& network = Pick(static_cast<int>(state.range(0)));
    PlainAStar search(network.net);
    std::vector<int16_t> nodes;
    for (auto _ : state)
        benchmark::DoNotOptimize(search.Route(0, network.unreachable, nodes));
    state.SetLabel(NetworkName(static_cast<int>(state.range(0))));
}

// The arguments 0, 1 and 2 select the network through Pick. Each case runs nine times and only the
// aggregates, such as mean and median, are reported.
BENCHMARK(FindRoute)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PlainAStarRoute)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PlainDijkstraRoute)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(FindRouteUnreachable)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PlainAStarUnreachable)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PlainDijkstraUnreachable)->Arg(0)->Arg(1)->Arg(2)->Repetitions(9)->ReportAggregatesOnly(true);

// 5,000 gently curved segments over a 7 x 7 km square.
const RoadNet& Segments() {
    static RoadNet net;
    static bool loaded = [] {
        RoadNetWriter w;
        Lcg random{99};
        // All 5,000 segments name these same two nodes, while their curves lie elsewhere. The
        // benchmarks below work on the curves, not on the nodes.
        w.AddNode(0, 0, 0);
        w.AddNode(1, 0, 0);
        for (int i = 0; i < 5000; ++i) {
            const float x = 70000.0f * random.Unit(), z = 70000.0f * random.Unit();
            const float angle = 6.2831853f * random.Unit();
            const bm::test::Vec3 p0{x, 20.0f * random.Unit(), z};
            // The end lies 300 units from the start in a random direction and at the same height.
            const bm::test::Vec3 p1{x + 300.0f * std::cos(angle), p0[1], z + 300.0f * std::sin(angle)};
            bm::test::RoadNetCurve curve = bm::test::RoadNetCurve::Straight(p0, p1);
            // Changing one tangent along x and the other along z bends the straight curve, so its
            // samples do not simply lie on the line between the ends.
            curve.t0[0] += 80.0f;
            curve.t1[2] -= 80.0f;
            w.AddSegment(0, 1, curve);
        }
        w.AddLink(0, false);
        w.GroupLinks();
        static bm::test::TempDir dir;
        return net.Load(dir.Write("segments.net", w.Build()));
    }();
    // Tested outside the initialiser, so a refused file throws at each call and not just at the
    // first.
    if (!loaded) throw std::runtime_error("segments refused");
    return net;
}

// The fixed seed gives both nearest-road benchmarks the same 64 points. The height 10 is the
// middle of the 0 to 20 range the segments start at.
std::vector<std::array<float, 3>> QueryPoints() {
    Lcg random{5};
    std::vector<std::array<float, 3>> points(64);
    for (auto& p : points)
        p = {70000.0f * random.Unit(), 10.0f, 70000.0f * random.Unit()};
    return points;
}

void NearestSegmentWholeNetwork(benchmark::State& state) {
    const RoadNet& net = Segments();
    const auto points = QueryPoints();
    size_t i = 0;
    for (auto _ : state) {
        float t = 0.0f;
        benchmark::DoNotOptimize(net.FindNearestSegment(points[i++ % points.size()].data(), {}, &t));
        // The position on the curve is a second result; marking it as used keeps the compiler from
        // dropping the work behind it.
        benchmark::DoNotOptimize(t);
    }
}

// The floor: the same nine curve points of every segment and their distance.
void NineSamplesPerSegment(benchmark::State& state) {
    const RoadNet& net = Segments();
    const auto points = QueryPoints();
    size_t i = 0;
    for (auto _ : state) {
        const float* q = points[i++ % points.size()].data();
        float best = std::numeric_limits<float>::infinity();
        int32_t bestSegment = 0;
        for (int32_t s = 0; s < net.segmentCount(); ++s) {
            const bm::HermiteSegment& curve = net.segments()[static_cast<size_t>(s)].curve;
            // Steps of 0.125 from 0 to 8 cover the curve from 0 to 1 with both ends, which makes
            // 45,000 points for each query.
            for (int k = 0; k <= 8; ++k) {
                float p[3];
                bm::HermitePoint(curve, 0.125f * static_cast<float>(k), p);
                // The squared distance gives the same order as the distance itself, so no square
                // root is needed.
                const float d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                (p[2] - q[2]) * (p[2] - q[2]);
                if (d < best) {
                    best = d;
                    bestSegment = s;
                }
            }
        }
        benchmark::DoNotOptimize(bestSegment);
    }
}

BENCHMARK(NearestSegmentWholeNetwork)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(NineSamplesPerSegment)->Repetitions(9)->ReportAggregatesOnly(true);

// A closed track of 2,000 segments round a circle; a car moving 3 units a
// call along it.
const bm::TrackRoads& Loop() {
    static bm::TrackRoads track = [] {
        bm::test::TrkWriter w;
        w.closed = 1;
        const int count = 2000;
        std::vector<bm::test::Vec3> points;
        const float radius = 30000.0f;
        for (int i = 0; i < count; ++i) {
            // Neighbouring points are about 2 * pi * 30000 / 2000 = 94 units apart.
            const float a =
                2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(count);
            points.push_back({radius * std::cos(a), 0.0f, radius * std::sin(a)});
        }
        // Repeating the first point closes the circle, so 2,001 points go to the writer.
        points.push_back(points[0]);
        w.SetPoints(points);
        bm::TrackRoads t;
        // The segments are copied straight from the writer into the track, so no file is written
        // or read for this benchmark.
        for (const auto& s : w.segments) {
            bm::TrackSegment segment;
            for (int k = 0; k < 3; ++k)
                segment.position[k] = s.position[static_cast<size_t>(k)];
            for (int k = 0; k < 9; ++k)
                segment.orientation[k] = s.orientation[static_cast<size_t>(k)];
            segment.distance = s.distance;
            segment.idealDistance = s.idealDistance;
            segment.roadFlag = 1;
            t.segments.push_back(segment);
        }
        t.closed = true;
        t.count = count;
        t.RoadLength = t.segments.back().distance;
        t.RoadLengthKi = t.RoadLength;
        return t;
    }();
    return track;
}

void TrackPosition(benchmark::State& state, bool search) {
    const bm::TrackRoads& track = Loop();
    bm::TrackPosition position;
    float angle = 0.0f;
    // An angle of 3 / 30000 = 0.0001 moves the car 3 units along the circle. It stays on one
    // segment for about 31 calls and needs about 62,800 for a lap.
    const float step = 3.0f / 30000.0f;
    for (auto _ : state) {
        angle += step;
        // The position object carries its result from one call to the next. Overwriting its
        // lateral value before each call is the only difference between the two benchmarks; the
        // track and the path of the car are the same.
        if (search) position.lateral = 200.0f;
        bm::UpdateTrackPosition(track, position, 30000.0f * std::cos(angle), 0.0f,
                                30000.0f * std::sin(angle));
        benchmark::DoNotOptimize(position.segment);
    }
}

void TrackPositionIncremental(benchmark::State& state) {
    TrackPosition(state, false);
}
void TrackPositionSearch64(benchmark::State& state) {
    TrackPosition(state, true);
}

BENCHMARK(TrackPositionIncremental)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(TrackPositionSearch64)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
