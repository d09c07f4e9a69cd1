/*
 * Empties the registry's slot tables and finds nearby obstacles by a scan over the contacts; the
 * record headers are included because deleting the records needs their complete types.
 */
#include "traffic/graph/traffic_registry.h"

#include "physics/moving_object.h"
#include "traffic/graph/traffic_contacts.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"

namespace bm {

TrafficRegistry::TrafficRegistry() = default;

TrafficRegistry::~TrafficRegistry() {
    DeleteAllTrafficRecords(*this);
}

void DeleteAllTrafficRecords(TrafficRegistry& registry) {
    registry.drivers.Clear();
    registry.roads.Clear();
    registry.nodes.Clear();
    registry.lanes.Clear();
    registry.contacts.Clear();
    // The cleared road table has capacity 0, so 0 here means the scan has not begun.
    registry.roadScan = 0;
}

void DeleteAllContacts(TrafficRegistry& registry) {
    registry.contacts.Clear();
}

size_t ObstaclesNear(const TrafficRegistry& registry, const Vec3& point, std::vector<TrafficContact*>& list) {
    constexpr float kRange2 = 1700.0f * 1700.0f;
    for (TrafficContact* c : registry.contacts) {
        if (!c->isObstacle || c->entity == nullptr) continue;
        const Vec3 x = c->entity->Position();
        const float dx = point.x - x.x, dy = point.y - x.y, dz = point.z - x.z;
        // Squared distances are compared, sparing the root; exactly 1700 units still counts.
        if (dx * dx + dy * dy + dz * dz <= kRange2) list.push_back(c);
    }
    // Entries the caller already had count too: 2 before and 3 found give 5.
    return list.size();
}

}  // namespace bm
