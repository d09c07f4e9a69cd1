#include "traffic/traffic_car.h"

namespace bm {

TrafficCar::TrafficCar() {
    Body.kind = 2;
    Body.ownerRecord = this;
}

TrafficCar* TrafficCarOfBody(const RigidBody& body) {
    if (body.kind != 2 || body.ownerRecord == nullptr) return nullptr;
    return static_cast<TrafficCar*>(body.ownerRecord);
}

}  // namespace bm
