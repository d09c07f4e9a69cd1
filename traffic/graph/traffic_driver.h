#pragma once
// The driving record of one traffic vehicle, held in the registry's driver
// table: the vehicle it drives, its planned path through the traffic graph
// (traffic/driving/planned_path.h) and what the manager's queries read of
// it. The driver stays in the occupant lists of the lanes it is on, which is
// how the other drivers and the manager find it.
//
// Lane-change names: the left lane of a lane is its sideLane0, the right
// lane its sideLane1 (both in the lane's direction of travel).

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace bm {

class TrafficVehicle;
struct PidController;
struct PlannedPath;
struct SpeedRequest;
struct TrafficContact;
struct TrafficLane;

// The manager's handle of a traffic vehicle: the two bytes mirror its left
// and right indicators, so that they are switched only on a change.
struct TrafficVehicleHandle {
    uint8_t leftSignalOn = 0;
    uint8_t rightSignalOn = 0;
    TrafficVehicle* vehicle = nullptr;
};

struct TrafficDriver {
    TrafficDriver();
    ~TrafficDriver();
    TrafficDriver(const TrafficDriver&) = delete;
    TrafficDriver& operator=(const TrafficDriver&) = delete;

    uint32_t slot = 0;  // own slot in the registry's drivers
    int32_t vehicleIndex = -1;
    // The id under which the vehicle claims junctions (its driver slot).
    int32_t vehicleId = -1;
    TrafficVehicleHandle handle;
    bool active = false;  // the vehicle drives (spawned)
    // The connection requested at the junction at the end of the path, -1
    // none.
    int32_t pendingConnection = -1;
    // A lane change towards the left (right) lane of the current lane is
    // under way; laneChangeActive: some lane change is.
    uint8_t changingLeft = 0;
    uint8_t changingRight = 0;
    bool laneChangeActive = false;
    float makeWayTimer = 0.0f;  // seconds; set when the player's horn or siren asks
    int32_t contactSlot = -1;
    int32_t trailerContactSlot = -1;
    // The lane the vehicle is on (the path's first lane) and its curve
    // parameter there; the aim point's parameter on the path's look lane.
    TrafficLane* current = nullptr;
    float param = 0.0f;
    float lookParam = 0.0f;
    // The signed lateral distance of the vehicle from its path.
    float deviation = 0.0f;
    // The vehicle ahead it follows (cleared when it leaves a lane).
    TrafficDriver* leader = nullptr;
    // The lanes the driver plans to take (made with the first set-up).
    std::unique_ptr<PlannedPath> path;
    // The lanes on whose occupant lists the driver is entered.
    std::vector<TrafficLane*> registeredLanes;
    // Share of the lane speed the vehicle's size allows (0.55 ... 0.75
    // after the set-up).
    float sizeSpeedFactor = 1.0f;
    bool halted = false;  // the driver has given up: it only brakes
    // The junction the vehicle holds (its node's slot, -1 none) while it is
    // on a junction's lane.
    int32_t heldJunctionId = -1;
    bool inJunction = false;

    // The obstacles' speed requests of this frame by their predicted time of
    // contact (seconds).
    std::map<float, std::unique_ptr<SpeedRequest>> speedRequests;
    // The obstacle prediction's room for the contacts near the vehicle (kept,
    // so that a frame allocates no list).
    std::vector<TrafficContact*> nearContacts;
    float junctionWaitTimer = 0.0f;  // seconds nearly standing before a closed junction
    float obstacleFactor = 1.0f;
    std::unique_ptr<PidController> steeringPid;
    std::unique_ptr<PidController> gasPid;
    std::unique_ptr<PidController> brakePid;
    float lookAhead = 12.0f;              // the smoothed steering look-ahead, game units
    float offPathTimer = 0.0f;            // seconds off the path, less the seconds on it
    TrafficLane* previousLane = nullptr;  // the lane a lane change left
    float speedFactor = 1.0f;             // the driver's share of the lane speed
    float brakeFactor = 2.0f;             // the braking zone in speed distances
    float gapFactor = 3.0f;               // following margin, game units per m/s
    float throttleRamp = 0.0f;            // the throttle applied, 0 ... 1
    float lateralBias = 0.0f;             // a long vehicle's sideways offset
    float standstillGap = 20.0f;          // the gap kept to a leader when slow
    float flashTimer = 0.0f;
    bool flashOn = false;
    bool hornOn = false;
    float hornTimer = 0.0f;
    float hornPause = 0.0f;
};

}  // namespace bm
