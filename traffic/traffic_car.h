#pragma once
// The traffic car record as far as the crash responses read and write it:
// its body (kind 2, owned by this record), its index in the traffic
// manager, its reaction to a hit, the car that hit it last and its hit
// points; its explosion request (the script's Explode); and what the
// crash responses tell the traffic. The traffic
// library builds the rest of the record around these fields when it comes;
// until then no race has a traffic car.
//
// Thread rule: main thread.

#include <cstdint>

#include "physics/rigid_body.h"
#include "vehicles/car_crash.h"

namespace bm {

struct TrafficCar {
    // A record whose body names it as its owner (kind 2).
    TrafficCar();
    TrafficCar(const TrafficCar&) = delete;
    TrafficCar& operator=(const TrafficCar&) = delete;

    RigidBody Body;
    int32_t Index = -1;        // in the traffic manager
    float HitStrength = 0.0f;  // above 0 while it reacts to a hit
    int32_t LastHitter = -1;   // car slot, -1 none
    float LastHitPos[3] = {};  // game units
    float LastHitTime = 0.0f;  // race clock
    uint8_t HitFlag = 0;
    int32_t FullHitPoints = 0;
    int32_t HitPoints = 0;
    float TypeMass = 1000.0f;     // kg, of its vehicle type
    int32_t TrailerIndex = -1;    // the trailer it tows (vehicles/trailers.h), -1 none
    float ExplosionDelay = 0.0f;  // seconds (the script's Explode)
    uint8_t ExplodeRequest = 0;   // the traffic blows the car up after the delay
};

// The traffic car a body of kind 2 belongs to, else null.
TrafficCar* TrafficCarOfBody(const RigidBody& body);

// What the crash responses tell the traffic.
class TrafficContactEvents {
public:
    virtual ~TrafficContactEvents() = default;
    // Event 5 (contact), 4 (its trailer was touched) or 3 (its trailer was
    // torn off) for the traffic car of that index, with a value and the
    // party class of what touched it (0 for a torn-off trailer).
    virtual void OnVehicleEvent(int32_t index, int32_t event, float value, int32_t partyClass) = 0;
    // Dents the traffic car.
    virtual void ReportCollision(TrafficCar& car, const CrashInfo& crash) = 0;
    // The traffic car reacts to a hit at a closing speed.
    virtual void OnHit(TrafficCar& car, float closingSpeed) = 0;
};

}  // namespace bm
