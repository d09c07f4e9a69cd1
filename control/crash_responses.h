#pragma once
// The game's contact callback: every touching body pair of a physics step
// becomes the race's crash response. The two bodies are told apart by their
// kind (1 car, 2 traffic car, 3 static or the level, 4 loose prop, 5
// trailer, 6 train, 7 helicopter) and their owner is found through the
// body's owner link, never through the layout of the owner's record. The
// callback keeps the contact clocks of the cars, passes contacts on to the
// traffic, dents and damages the vehicles with the crash impulse, scores hit
// points of loose props and traffic cars as damage caused, blames car
// collisions and plays the crash sounds.
//
// It runs inside the physics step while the world walks its contacts: it
// never adds or removes bodies or joints there.
//
// Thread rule: main thread (the physics step of the simulation step).

#include <cstdint>

#include "physics/physics_world.h"

namespace bm {

class TrafficVehicleEvents;
struct PlayerStatistics;

// The contact pair as the responses read it: a copy of the physics'
// report, flipped where a handler wants the other body first.
struct CrashReport {
    RigidBody* BodyA = nullptr;
    RigidBody* BodyB = nullptr;  // null: the level geometry
    Vec3 Position;               // metres
    Vec3 Impulse;                // received by body A
    Vec3 RelativeVelocity;       // of A against B, m/s
    Vec3 Normal;                 // from B towards A
    Vec3 Drift;                  // the sliding velocity term handed on to the crash records

    // Impulse, relative velocity, normal and drift negated; the bodies stay.
    void Flip();
};

// The report of the physics in the responses' terms.
CrashReport MakeCrashReport(const ContactReport& report);

// The race around a crash now: the race clock, the damage switch and the
// replay's moment.
struct CrashContext;
CrashContext RaceCrashContext();

// What the responses reach besides the race records; null links do nothing.
struct CrashResponseLinks {
    TrafficVehicleEvents* Traffic = nullptr;  // the traffic manager
    PlayerStatistics* Statistics = nullptr;
};

// The contact callback on one pair.
void OnPhysicsContact(CrashReport& report, const CrashResponseLinks& links);

// The crash impulse of the pair to both bodies: cars, traffic cars and
// trailers (dented while their DentHoldOff is not above 0).
void DistributeCrashImpulse(const CrashReport& report, const CrashResponseLinks& links);

// What a traffic car was touched by: 1 a player-driven car or a traffic
// car, 3 a computer car, 0 static, 4 a loose prop, 5 a trailer, 6 a train
// or helicopter, 0 anything else.
int32_t GetContactPartyClass(int32_t kind, const RigidBody* body);

// The race sample of a crash sound: against static "ko_stein_l" below a
// closing speed of 16, "ko_stein_h" from 16; between vehicles the sample
// pick (0 ... 2) of the "ko_carcar_*_l" set below 12, of the "_h" set from
// 12.
int32_t CrashSample(bool againstStatic, float closingSpeed, int32_t pick);

// The race's contact callback object (the race load installs it with the
// session's statistics); the race's traffic manager hears of the traffic's
// contacts.
class RaceContactHandler final : public ContactCallback {
public:
    void OnContactReport(const ContactReport& report) override;
    void SetStatistics(PlayerStatistics* statistics) { statistics_ = statistics; }

private:
    PlayerStatistics* statistics_ = nullptr;
};
RaceContactHandler& GameContactHandler();

}  // namespace bm
