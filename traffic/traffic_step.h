#pragma once
// The traffic's part of the race's simulation step, in two halves around
// the physics world step: UpdateTraffic before it (the start of the traffic,
// trigger tests, steering, the near test that sets each car's collision
// detail, the engine and gearbox that put drive and brake torques on the
// wheels), StepTrafficPhysics after it (each car read back from its body,
// the body parts of the cars near a player, the lost wheels and the smoke
// and fire of the damaged cars).
//
// The drivers' decisions (gas, brake, steering, signals) come before
// UpdateTraffic through the TrafficVehicle interface.
//
// Thread rule: main thread, inside the race simulation step.

#include <array>
#include <cstdint>

#include "platform/vec3.h"
#include "vehicles/car_limits.h"
#include "vehicles/vehicle_frame.h"

namespace bm {

class CarTriggers;
struct LoosePropPool;
struct RaceState;
struct TrafficCar;
struct TrafficRecord;
class TrafficVehicleEvents;

// What a traffic car's destruction tells the race: the car of that slot
// (the offender) blew the traffic car up and is credited with the points
// that were left of it (0 or more); a car that a player drives counts one
// traffic car destroyed in the player's statistics (not in split screen).
class TrafficDamageCredit {
public:
    virtual void TrafficCarDestroyed(int32_t offender, int32_t points) = 0;

protected:
    ~TrafficDamageCredit() = default;
};

// Where the traffic cars' damage reaches beyond them; null links do
// nothing.
struct TrafficDamageLinks {
    TrafficVehicleEvents* Events = nullptr;  // the traffic manager
    TrafficDamageCredit* Credit = nullptr;   // the race's damage caused
    LoosePropPool* Props = nullptr;          // where a lost wheel rolls away; null: no piece
};

// What a step of the traffic reads of the race.
struct TrafficStepContext {
    float FrameTime = 0.0f;      // seconds
    float ReplayClock = 0.0f;    // the time stamped on the position histories
    int32_t TrafficDensity = 0;  // the race's traffic share, percent
    RaceState* State = nullptr;  // the race clock and the traffic's start time; null: never starts
    // Where the cars that count as players' are (their bodies' positions,
    // metres): the near test measures from them. The race hands them in.
    std::array<Vec3, kMaxCars> PlayerPositions{};
    int32_t PlayerCount = 0;          // entries of PlayerPositions in use
    CarTriggers* Triggers = nullptr;  // null: no trigger boxes
    VehicleFrame Frame{};             // the body parts' spawn moment and samples
    int32_t ParticleDetail = 3;       // 0 ... 3: the fire and smoke of a burning car
    TrafficDamageLinks Damage;
};

// Before the physics world step.
void UpdateTraffic(TrafficRecord& record, const TrafficStepContext& step);
// After the physics world step.
void StepTrafficPhysics(TrafficRecord& record, const TrafficStepContext& step);

// The steering's smoothing towards SteerTarget and the front wheels'
// angles (Ackermann).
void UpdateSteering(TrafficCar& car, float frameTime);
// Engine, gearbox, clutch and the wheels' drive and brake torques.
void UpdateDrivetrain(TrafficCar& car, float frameTime);
// The torque of the car's engine at an engine speed (rpm) and throttle
// (0 ... 1), Nm: the curve times the throttle less the friction.
float EngineTorque(const TrafficCar& car, float rpm, float throttle);
// The trigger test of one car's last move.
void TestTrafficCarTriggers(TrafficCar& car, CarTriggers& triggers);

}  // namespace bm
