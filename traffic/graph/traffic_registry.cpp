#include "traffic/graph/traffic_registry.h"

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
    registry.roadScan = 0;
}

void DeleteAllContacts(TrafficRegistry& registry) {
    registry.contacts.Clear();
}

}  // namespace bm
