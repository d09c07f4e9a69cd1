#pragma once
// A chain of straight lanes for the driving's tests.

#include <memory>
#include <vector>

#include "traffic/driving/planned_path.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/graph/traffic_registry.h"

namespace bm::test {

// Straight roads of 100 units one after another along +z, each with one
// lane along it (offset 3) that runs on into the next; a driver with a path.
struct Chain {
    TrafficRegistry registry;
    std::vector<TrafficLane*> lanes;
    TrafficDriver& driver = AddDriver();

    explicit Chain(int n, float speed = 10.0f) {
        std::vector<uint32_t> nodes;
        for (int i = 0; i <= n; ++i)
            nodes.push_back(CreateGraphNode(registry));
        for (int i = 0; i < n; ++i) {
            const auto z = static_cast<float>(100 * i);
            const uint32_t road =
                CreateRoad(registry, nodes[static_cast<size_t>(i)], nodes[static_cast<size_t>(i + 1)],
                           {{0, 0, z}, {0, 0, z + 100}, {0, 0, 100}, {0, 0, 100}}, 0, 0, 0);
            lanes.push_back(registry.lanes.At(CreateLane(registry, road, 0, 0, 3.0f, 0, speed, 0.0f, 1.0f)));
        }
        for (int i = 0; i + 1 < n; ++i)
            Link(i, i + 1);
        lanes.back()->isBranch = 1;
    }
    // A driver in the registry's table (its slot is its vehicle id), with a
    // path.
    TrafficDriver& AddDriver() {
        auto owned = std::make_unique<TrafficDriver>();
        TrafficDriver& d = *owned;
        d.slot = registry.drivers.Add(std::move(owned));
        d.vehicleId = static_cast<int32_t>(d.slot);
        d.sizeSpeedFactor = 1.0f;
        d.path = std::make_unique<PlannedPath>(d, registry);
        return d;
    }
    void Link(int a, int b) {
        lanes[static_cast<size_t>(a)]->successor = lanes[static_cast<size_t>(b)];
        lanes[static_cast<size_t>(a)]->isBranch = 0;
    }
    PlannedPath& path() { return *driver.path; }
    void Start(int lane, float t) {
        driver.param = t;
        driver.lookParam = t;
        driver.current = lanes[static_cast<size_t>(lane)];
        SetStart(path(), driver.current);
    }
    [[nodiscard]] size_t Index(const TrafficLane* lane) const {
        for (size_t i = 0; i < lanes.size(); ++i)
            if (lanes[i] == lane) return i;
        return lanes.size();
    }
    [[nodiscard]] std::vector<size_t> PathLanes() {
        std::vector<size_t> out;
        for (const TrafficLane* lane : path().lanes)
            out.push_back(Index(lane));
        return out;
    }
};

}  // namespace bm::test
