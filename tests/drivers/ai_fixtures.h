#pragma once
// Shared pieces of the computer-driver tests: a moving object with settable
// answers, small road networks written by the road writers, and requests.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "physics/entity_grid.h"
#include "physics/moving_object.h"
#include "roads/road_net.h"
#include "roads/route_plan.h"
#include "tests/roads/road_fixtures.h"

namespace bm::test {

using P3 = ::bm::Vec3;

class TestObject final : public MovingObject {
public:
    int32_t kind = kMovingTraffic;
    P3 position;
    P3 velocity;
    Mat3 rotation;
    MovingBounds bounds{{-8.0f, -5.0f, -20.0f}, {8.0f, 5.0f, 20.0f}};
    bool active = true;

    TestObject() = default;
    TestObject(int32_t k, P3 p, P3 v = {}) : kind(k), position(p), velocity(v) {}

    int32_t Kind() const override { return kind; }
    P3 Position() const override { return position; }
    P3 Velocity() const override { return velocity; }
    Mat3 Rotation() const override { return rotation; }
    float Mass() const override { return 1000.0f; }
    MovingBounds Bounds() const override { return bounds; }
    bool FlagB() const override { return active; }
};

// A grid holding the given objects.
inline void FillGrid(EntityGrid& grid, const std::vector<MovingObject*>& objects) {
    if (grid.capacity < 64) InitEntityGrid(grid, 64);
    ClearEntityGrid(grid);
    int32_t id = kEntityTraffic;
    for (MovingObject* object : objects)
        AddToEntityGrid(grid, id++, *object);
}

// One straight road from (0, 0, 0) to (0, 0, length) with a link each way
// (link 0 forward, link 1 reversed), the road 80 units wide, lane 1 at +5.
inline RoadNetWriter StraightRoad(float length) {
    RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, length);
    const int s = w.AddRoad(a, b);
    w.segments[static_cast<size_t>(s)].SetProfile(-40.0f, -20.0f, 20.0f, 40.0f);
    w.segments[static_cast<size_t>(s)].lanes[1].offset = 5.0f;
    w.segments[static_cast<size_t>(s)].lanes[1].present = 1;
    w.GroupLinks();
    return w;
}

// Nodes 0 ... nodes - 1 north in a row from (0, 0, 0), 1000 units apart;
// road i (segment i) from node i to node i + 1 with a link each way.
inline RoadNetWriter RoadsInARow(int nodes) {
    RoadNetWriter w;
    for (int i = 0; i < nodes; ++i)
        w.AddNode(0, 0, 1000.0f * static_cast<float>(i));
    for (int i = 0; i + 1 < nodes; ++i)
        w.AddRoad(i, i + 1);
    w.GroupLinks();
    return w;
}

// Two roads meeting at a right turn: segment 0 from a (0, 0, 0) north to b
// (0, 0, 1000), segment 1 from b east to c (1000, 0, 1000), and a junction
// curve at b from 0.9 along segment 0 to 0.1 along segment 1.
struct TurnRoads {
    RoadNetWriter writer;
    int linkAB = -1, linkBC = -1, linkCB = -1, linkBA = -1;
};

inline TurnRoads TurnRoad() {
    TurnRoads t;
    RoadNetWriter& w = t.writer;
    const int a = w.AddNode(0, 0, 0), b = w.AddNode(0, 0, 1000), c = w.AddNode(1000, 0, 1000);
    const int s0 = w.AddRoad(a, b), s1 = w.AddRoad(b, c);
    for (int s : {s0, s1})
        w.segments[static_cast<size_t>(s)].SetProfile(-40.0f, -20.0f, 20.0f, 40.0f);
    w.GroupLinks();
    t.linkAB = w.LinkIndex(a, b);
    t.linkBC = w.LinkIndex(b, c);
    t.linkCB = w.LinkIndex(c, b);
    t.linkBA = w.LinkIndex(b, a);
    w.AddTurnBlock(b);
    const int j = w.AddTurnRule(b, t.linkAB, t.linkBC, 1, 0.0f);
    RoadNetJunction& junction = w.junctions[static_cast<size_t>(j)];
    junction.curve = {{0, 0, 900}, {100, 0, 1000}, {0, 0, 157}, {157, 0, 0}};
    junction.parameterA = 0.9f;
    junction.sideA = 1;  // departs at 0.9 along A
    junction.parameterB = 0.1f;
    junction.sideB = 0;  // arrives at 0.1 along B
    junction.length = 157.0f;
    for (auto& sample : junction.corridor)
        sample = {-30.0f, 30.0f};
    return t;
}

inline RouteRequest Request(const std::vector<int16_t>& links, P3 position, P3 direction) {
    RouteRequest r;
    r.links = links.data();
    r.linkCount = static_cast<int32_t>(links.size());
    r.position[0] = position.x;
    r.position[1] = position.y;
    r.position[2] = position.z;
    r.direction[0] = direction.x;
    r.direction[1] = direction.y;
    r.direction[2] = direction.z;
    return r;
}

}  // namespace bm::test
