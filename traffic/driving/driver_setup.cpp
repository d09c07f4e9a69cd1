/*
 * Takes a traffic driver through its use on the road. SetUpDriver resets it for a vehicle and a
 * lane and draws its individual factors, and SpawnSpeed then derives a starting speed from the
 * path and those factors, so it has to come second. ReleaseDriver takes the driver out of use but
 * keeps its path object and controllers for the next SetUpDriver, while DestroyDriver frees them.
 */
#include "traffic/driving/driver_setup.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "traffic/driving/planned_path.h"
#include "traffic/driving/traffic_driving.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_car.h"

namespace bm {

void SetUpDriver(TrafficDriver& driver, TrafficRegistry& registry, int32_t vehicleId, TrafficLane& lane,
                 float param) {
    // May be null; the signals are then not cleared on a vehicle, and the driver counts as having
    // no trailer.
    TrafficVehicle* vehicle = driver.handle.vehicle;
    // 1. and 2.
    if (vehicle != nullptr) (void)vehicle->ClearSignals();  // always 0
    driver.handle.leftSignalOn = driver.handle.rightSignalOn = 0;
    driver.throttleRamp = 0.0f;
    driver.active = true;
    driver.vehicleId = vehicleId;
    // 3.
    if (driver.gasPid == nullptr) driver.gasPid = std::make_unique<PidController>(0.0f);
    // Each controller is made only when missing, because ReleaseDriver leaves them in place.
    if (driver.brakePid == nullptr) driver.brakePid = std::make_unique<PidController>(0.0f);
    if (driver.steeringPid == nullptr) driver.steeringPid = std::make_unique<PidController>(0.02f);
    // 4.
    driver.param = param;
    driver.lookParam = param;
    driver.deviation = 0.0f;
    // 6. (before the changes are cleared: a lane change under way is
    // dropped with the old path)
    if (driver.path == nullptr) driver.path = std::make_unique<PlannedPath>(driver, registry);
    // A path kept from earlier use may hold another registry than the one of this call.
    driver.path->registry = &registry;
    SetStart(*driver.path, nullptr);
    driver.changingLeft = driver.changingRight = 0;
    // 5.
    const float rear = RearLength(driver);
    const bool trailer = vehicle != nullptr && vehicle->HasTrailer();
    // For non-negative draws r runs from 0 to 0.099. A draw of 40 gives r = 0.04, a speedFactor of
    // 0.89 and, in the shortest class, a gapFactor of 3.08; sharing r gives drivers with a higher
    // speedFactor the larger gapFactor within their class.
    const float r = static_cast<float>(TrafficRand() % 100) * 0.001f;
    driver.speedFactor = r + 0.85f;
    // Three classes by rear length with strict bounds: exactly 80 falls into the middle class and
    // exactly 30 into the last. A trailer lowers sizeSpeedFactor in the two longer ones.
    if (rear > 80.0f) {
        driver.brakeFactor = 3.5f;
        driver.sizeSpeedFactor = trailer ? 0.55f : 0.63f;
        driver.gapFactor = 2.0f * r + 10.0f;
        driver.obstacleFactor = 2.0f;
    } else if (rear > 30.0f) {
        driver.brakeFactor = 3.0f;
        driver.sizeSpeedFactor = trailer ? 0.65f : 0.7f;
        driver.gapFactor = 2.0f * r + 8.0f;
        if (!trailer) driver.obstacleFactor = 2.0f;
    } else {
        driver.brakeFactor = 2.0f;
        driver.sizeSpeedFactor = 0.75f;
        driver.gapFactor = 2.0f * r + 3.0f;
        driver.obstacleFactor = 2.0f;
    }
    driver.lookAhead = 12.0f;
    SetStart(*driver.path, &lane);
    // front() needs a lane in the path, so this has to follow the SetStart with the new lane.
    driver.current = driver.path->lanes.front();
    // 7.
    driver.halted = false;
    driver.pendingConnection = -1;
    driver.heldJunctionId = -1;
    driver.inJunction = false;
    driver.laneChangeActive = false;
    driver.offPathTimer = 0.0f;
    driver.junctionWaitTimer = 0.0f;
    // A vehicle placed anew straight from the road may have given up or held
    // a junction in its last life: its contacts are no obstacle any more.
    FlagContacts(driver, false);
    // 8. and 9.
    driver.lateralBias = static_cast<float>(TrafficRand() % 1000 - 500) * 0.01f;
    // Ranges from 0.20 to 8.19 for non-negative draws: 1300 % 800 + 20 = 520 gives 5.2.
    driver.standstillGap = static_cast<float>(TrafficRand() % 800 + 20) * 0.01f;
    driver.flashOn = false;
    driver.flashTimer = 0.0f;
}

float SpawnSpeed(TrafficDriver& driver, const Vec3& position) {
    PlannedPath& path = *driver.path;
    // 1.
    const float d = SpeedScan(path);
    // The front lane's limit capped at 27.7. With 33 on that lane and 14 ahead, s is 27.7 and
    // limit becomes 14.
    const float s = std::min(path.lanes.front()->speedLimit, 27.7f);
    const float limit = std::min(path.speedLimitAhead, s);
    // 2. and 3.
    driver.leader = FindLeader(path);
    // Starting values for FollowLeader; when it returns true, followed is the result as it stands,
    // without speedFactor.
    float followed = limit, distance = d;
    if (FollowLeader(driver, position, s, followed, distance)) return followed;
    // 4. to 6.
    if (d > SpeedDistance(s - limit) && path.length > SpeedDistance(s)) return driver.speedFactor * s;
    // With a limit of 0 the speed grows with the distance d: d = 0 gives 2.08 and d = 100 about
    // 9.01, each times speedFactor, so the result is not zero even at d = 0.
    if (limit == 0.0f) return driver.speedFactor * (1.04f + std::sqrt(1.0816f + 0.625f * d));
    // Reached when d or the path is too short for s: a limit of 14 and a speedFactor of 0.9 give
    // 12.6.
    return driver.speedFactor * limit;
}

void ReleaseDriver(TrafficDriver& driver) {
    driver.active = false;
    // A driver that was never set up has no path, and this call must still work for it.
    if (driver.path != nullptr) {
        SetStart(*driver.path, nullptr);
        FlagContacts(driver, false);
    }
    driver.current = nullptr;
    driver.halted = false;
    KeepOnlyLane(driver, nullptr);
}

void DestroyDriver(TrafficDriver& driver) {
    // Has to come before path.reset(), as it works on the path object.
    if (driver.path != nullptr) SetStart(*driver.path, nullptr);
    KeepOnlyLane(driver, nullptr);
    driver.path.reset();
    driver.steeringPid.reset();
    driver.gasPid.reset();
    driver.brakePid.reset();
    driver.registeredLanes.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory back.
    driver.registeredLanes.shrink_to_fit();
    driver.speedRequests.clear();
}

}  // namespace bm
