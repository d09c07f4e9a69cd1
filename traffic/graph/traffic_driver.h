#pragma once
// The driving record of one traffic vehicle, held in the registry's driver
// table: the vehicle it drives, where it is in the traffic graph and what
// the manager's queries read of it. The per-car driving that moves it along
// its planned path comes with the traffic's driving; until then a driver is
// registered, kept in the lanes' occupant lists and asked to make way.

#include <cstdint>
#include <vector>

namespace bm {

class TrafficVehicle;
struct TrafficLane;

// The manager's handle of a traffic vehicle.
struct TrafficVehicleHandle {
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    TrafficVehicle* vehicle = nullptr;
};

struct TrafficDriver {
    uint32_t slot = 0;  // own slot in the registry's drivers
    int32_t vehicleIndex = -1;
    TrafficVehicleHandle handle;
    bool active = false;  // the vehicle drives (spawned)
    // A lane change is under way: a junction request takes the way on with
    // the highest speed limit.
    bool laneChangeActive = false;
    float makeWayTimer = 0.0f;  // seconds; set when the player's horn or siren asks
    int32_t contactSlot = -1;
    int32_t trailerContactSlot = -1;
    // The lane the vehicle is on and its curve parameter there.
    TrafficLane* lane = nullptr;
    float laneParameter = 0.0f;
    // The vehicle ahead it follows (cleared when it leaves a lane).
    TrafficDriver* leader = nullptr;
    float leaderDistance = 0.0f;
    // The lanes the driver plans to take, the current one first.
    std::vector<TrafficLane*> plannedPath;
    bool gaveUp = false;
};

}  // namespace bm
