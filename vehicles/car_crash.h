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
#include "vehicles/deformation_history.h"
#include "vehicles/vehicle_frame.h"

namespace bm {

struct LoosePropPool;
struct Model;

// A crash as one vehicle felt it (built per damaged body, on the stack).
struct CrashInfo {
    Vec3 LocalPoint;  // contact point minus the body position, game units
    Vec3 DeltaV;      // the body's velocity change, game units per second
    Vec3 Normal;      // the contact normal
    Vec3 Tangent;     // sliding velocity at the contact, normal component removed
};

// The race around a crash.
struct CrashContext {
    float RaceClock = 0.0f;  // seconds since the race start
    bool DamageOn = true;    // the damage switch
    // The replay: its playback takes no dent amounts; while it records, a
    // dent is stored as a snapshot of its time.
    ReplayMoment Replay;
    // Where a wheel that breaks off goes as a loose prop; without a pool no
    // wheel breaks off.
    LoosePropPool* Props = nullptr;
    // The sparks' moment and the race's damage parameters.
    VehicleFrame Frame{};
};

// Sparks along a sliding contact, then the crash strength of the velocity
// change: 0 without a body model or below the dent and scrape thresholds
// (unless force), else StrengthFactor x |DeltaV|. With damage on and
// noDamage clear the body mesh is dented around the contact point: the
// model's CPU vertices move (each at most 1.5 k from its rest position in
// the overhangs and 0.75 k between the axles, k = sqrt(DeformationFactor) x
// 0.6 + 0.4) and their range is marked for the upload before the next draw
// (UploadDentedVertices); the dummies near the hit are pushed aside and
// hidden when pushed far (a dummy's position is the translation of its
// transform, its rest position worldPosition); glass panes crack and break;
// the hit nodes' body parts take dent amounts; while the replay records,
// the dented mesh goes into the history (DeformationHistory::RecordDent).
//
// Gun hits pass force: they dent at any strength.
float DeformBodyMesh(const CrashInfo& crash, DeformationHistory& history, bool force, bool noDamage,
                     const CrashContext& context);

// Writes the vertices a dent changed into the model's vertex buffer (main
// thread, before the model is drawn); the range is clear afterwards.
void UploadDentedVertices(Model& model);

// Rows x, y, z of a right-handed frame: x along a, y in the plane of a and b
// on b's side.
void BuildOrthonormalBasis(const Vec3& a, const Vec3& b, Vec3 rows[3]);

}  // namespace bm
