#pragma once
// A generated town of side x side junctions 200 units apart (or as far as
// the shape says, from its origin on along +x and +z): the streets between
// neighbouring junctions straight, one lane each way (offset 3, the
// speed 13.9 m/s, road class 1), and at every junction each arriving lane
// joined straight on to the lane that leaves on the other side (turns as
// well would not fit the 16-bit numbering of the connection records at side
// 64). For the traffic graph's tests and benchmarks at sizes the pack's
// levels do not reach; side 64 has 4,096 junctions, 8,064 streets and
// 16,128 links. Each street's lanes cover the middle 80 % of it, so a car
// 4.5 m long only finds room to be put on a lane (the spawning wants 150
// ahead and its length twice behind) with the junctions 500 or more apart.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/road_writers.h"

namespace bm::test {

struct TownGrid {
    std::vector<uint8_t> bytes;  // the Roads.net file
    int32_t roads = 0;           // street segments
};

struct TownGridShape {
    float spacing = 200.0f;  // between neighbouring junctions
    Vec3 origin{};           // the first junction (x, y, z)
};

inline TownGrid WriteTownGrid(int side, const TownGridShape& shape = {}) {
    const float spacing = shape.spacing;
    constexpr float kLaneOffset = 3.0f;
    constexpr float kStreetSpeed = 13.9f;
    // One street's lane record: its segment, record, and whether the lane
    // runs against the segment.
    struct GridLane {
        int segment;
        int record;
        bool reversed;
    };
    RoadNetWriter w;
    const auto node = [side](int x, int z) { return z * side + x; };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x)
            w.AddNode(shape.origin[0] + static_cast<float>(x) * spacing, shape.origin[1],
                      shape.origin[2] + static_cast<float>(z) * spacing);
    // Per node, the lanes arriving from (in) and leaving towards (out) each
    // of the four directions: 0 +x, 1 -x, 2 +z, 3 -z.
    std::vector<std::array<std::optional<GridLane>, 4>> in(w.nodes.size()), out(w.nodes.size());
    const auto street = [&](int a, int b, int dirAB, int dirBA) {
        const int seg = w.AddSegment(a, b);
        RoadNetSegment& s = w.segments.back();
        s.SetProfile(-6.0f, -6.0f, 6.0f, 6.0f);
        s.SetLaneRange(0.1f, 0.9f);
        for (int r = 0; r < 2; ++r) {
            RoadNetLane& lane = s.lanes[static_cast<size_t>(r)];
            lane.offset = r == 0 ? kLaneOffset : -kLaneOffset;
            lane.present = 1;
            lane.direction = static_cast<uint8_t>(r);
            lane.SetTraffic(seg, r, kStreetSpeed);
        }
        s.trafficC = 1;
        w.AddLink(seg, false);
        w.AddLink(seg, true);
        // Record 0 runs a -> b, record 1 b -> a.
        out[static_cast<size_t>(a)][static_cast<size_t>(dirAB)] = GridLane{seg, 0, false};
        in[static_cast<size_t>(b)][static_cast<size_t>(dirAB)] = GridLane{seg, 0, false};
        out[static_cast<size_t>(b)][static_cast<size_t>(dirBA)] = GridLane{seg, 1, true};
        in[static_cast<size_t>(a)][static_cast<size_t>(dirBA)] = GridLane{seg, 1, true};
    };
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            if (x + 1 < side) street(node(x, z), node(x + 1, z), 0, 1);
            if (z + 1 < side) street(node(x, z), node(x, z + 1), 2, 3);
        }
    for (size_t n = 0; n < w.nodes.size(); ++n) {
        w.nodes[n].firstLaneConnection = static_cast<int16_t>(w.laneConnections.size());
        for (size_t d = 0; d < 4; ++d) {
            if (!in[n][d] || !out[n][d]) continue;
            const GridLane& a = *in[n][d];
            const GridLane& b = *out[n][d];
            RoadNetLaneConnection c;
            c.sourceKey = static_cast<uint32_t>(a.segment) << 16 | static_cast<uint32_t>(a.record);
            c.destinationKey = static_cast<uint32_t>(b.segment) << 16 | static_cast<uint32_t>(b.record);
            // From the arriving lane's end to the leaving lane's start, on
            // the right of the way through.
            const Vec3 p = w.nodes[n].position;
            const float dx = d == 0 ? 1.0f : d == 1 ? -1.0f : 0.0f;
            const float dz = d == 2 ? 1.0f : d == 3 ? -1.0f : 0.0f;
            const float gap = spacing * 0.1f;
            const float rx = dz * kLaneOffset, rz = -dx * kLaneOffset;
            c.curve = RoadNetCurve::Straight({p[0] - dx * gap + rx, p[1], p[2] - dz * gap + rz},
                                             {p[0] + dx * gap + rx, p[1], p[2] + dz * gap + rz});
            c.speedLimit = kStreetSpeed;
            w.laneConnections.push_back(c);
        }
        w.nodes[n].laneConnectionCount = static_cast<int16_t>(
            w.laneConnections.size() - static_cast<size_t>(w.nodes[n].firstLaneConnection));
    }
    w.GroupLinks();
    TownGrid grid;
    grid.bytes = w.Build();
    grid.roads = static_cast<int32_t>(w.segments.size());
    return grid;
}

}  // namespace bm::test
