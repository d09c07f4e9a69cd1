#pragma once
// The traffic registry: every record of the traffic road graph and of the
// traffic drivers, each in a slot table of its kind (traffic_slot_table.h).
// Records refer to each other by pointer and by slot number; a slot number
// stays valid for its record's life. The traffic manager owns the registry
// (made on first need, deleted as a whole by the manager's Shutdown, and
// made afresh by the next need).
//
// Thread rule: filled on the race loading thread (the graph build, the
// vehicles' registration) while the main thread leaves it alone; the main
// thread uses it during the race.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vec3.h"
#include "traffic/graph/traffic_slot_table.h"

namespace bm {

struct TrafficRoad;
struct TrafficLane;
struct TrafficDriver;
class TrafficGraphNode;
struct TrafficContact;
class TrafficManager;

class TrafficRegistry {
public:
    TrafficRegistry();
    ~TrafficRegistry();
    TrafficRegistry(const TrafficRegistry&) = delete;
    TrafficRegistry& operator=(const TrafficRegistry&) = delete;

    TrafficSlotTable<TrafficRoad> roads;
    TrafficSlotTable<TrafficLane> lanes;
    // Slot i belongs to traffic vehicle i when the vehicles are registered
    // in index order on a fresh registry.
    TrafficSlotTable<TrafficDriver> drivers;
    TrafficSlotTable<TrafficGraphNode> nodes;
    TrafficSlotTable<TrafficContact> contacts;
    // The manager that prepared the graph (set by its PrepareGraph).
    TrafficManager* manager = nullptr;
    // Where the spawn scan over the roads goes on: a slot of `roads`, or
    // the table's capacity when it has not begun.
    uint32_t roadScan = 0;
};

// Deletes every driver, road, node, lane and contact (in that order), each
// table left fresh after its records.
void DeleteAllTrafficRecords(TrafficRegistry& registry);
// Deletes every contact; the contact table is left fresh.
void DeleteAllContacts(TrafficRegistry& registry);

// The contacts that are obstacles within 1700 units of a point (with an
// entity), appended in the table's order; the list's size.
size_t ObstaclesNear(const TrafficRegistry& registry, const Vec3& point, std::vector<TrafficContact*>& list);

}  // namespace bm
