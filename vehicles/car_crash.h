#pragma once
// Crash damage: what a crash does to a vehicle. DeformBodyMesh throws the
// sparks of a contact and measures the crash strength of a vehicle's
// velocity change; Car::ApplyCrash (vehicles/car.h) turns the strength into
// the car's crash shake and component damage and lets wheels break off;
// Car::ApplyImpactWear is the component damage of an impulse that reached a
// car through its trailer.
//
// Thread rule: main thread, inside the physics step's contact walk.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class RigidBody;
struct BodyPartSet;

// A crash as one vehicle felt it (built per damaged body, on the stack).
struct CrashInfo {
    Vec3 LocalPoint;  // contact point minus the body position, game units
    Vec3 DeltaV;      // the body's velocity change, game units per second
    Vec3 Normal;      // the contact normal
    Vec3 Tangent;     // sliding velocity at the contact, normal component removed
};

// The deformation state of one deformable vehicle (car, trailer, traffic
// vehicle).
struct DeformationHistory {
    float SparkTime = 0.0f;          // race time up to which sparks have been emitted
    float DeformationFactor = 0.0f;  // how easily the vehicle deforms
    float StrengthFactor = 2.0f;     // crash strength per unit of impact speed
    int32_t ModelIndex = -1;         // the body model, -1 none
    BodyPartSet* BodyParts = nullptr;
    RigidBody* Body = nullptr;
    float RearAxleZ = 0.0f;  // model z of the rear and front axles
    float FrontAxleZ = 0.0f;
};

// The race around a crash.
struct CrashContext {
    float RaceClock = 0.0f;  // seconds since the race start
    bool DamageOn = true;    // the damage switch
};

// Sparks along a sliding contact, then the crash strength of the velocity
// change: 0 without a body model or below the dent and scrape thresholds
// (unless force), else StrengthFactor x |DeltaV|.
float DeformBodyMesh(const CrashInfo& crash, DeformationHistory& history, bool force, bool noDamage,
                     const CrashContext& context);

// Rows x, y, z of a right-handed frame: x along a, y in the plane of a and b
// on b's side.
void BuildOrthonormalBasis(const Vec3& a, const Vec3& b, Vec3 rows[3]);

}  // namespace bm
