#pragma once
// Trailers: a second body that a car tows on a ball coupling. A trailer type
// ("Haenger\<name>\": the model in three levels of detail, the wheel model,
// the collision shapes with and without the cargo, the shadow texture, the
// wheel positions and the hitch) is loaded once per request; a trailer is
// one towed instance with its own body, wheels, four ground probes, coupling
// joint and body part set. A trailer brakes with its tractor, sheds its
// cargo at its first dent (the cargo nodes break off and the body takes its
// second collision set) and burns after its car blew up.
//
// Both tables hold 64 records. A trailer's body names the trailer as its
// owner (kind 5, ownerRecord = the Trailer, ownerIndex = its slot). Every
// trailer is freed through one release (ReleaseTrailer for one car's
// trailer, FreeAllTrailers at the unload), so each slot, type and joint is
// given back once.
//
// Units: metres in the body's frame for the hitch and the wheels, game units
// (ten to the metre) for the model's box.
//
// Thread rule: the race loading thread creates the types and trailers while
// the main thread does not run the race; afterwards the main thread alone.

#include <array>
#include <cstdint>
#include <memory>

#include "physics/collision_shape.h"
#include "physics/moving_object.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_crash.h"

namespace bm {

class Texture;
struct CarArray;
struct CarAssets;
struct RenderView;
struct Trailer;

inline constexpr int32_t kMaxTrailerTypes = 64;
inline constexpr int32_t kMaxTrailers = 64;
inline constexpr int32_t kTrailerWheelSlots = 8;
inline constexpr int32_t kTrailerProbes = 4;
inline constexpr int32_t kTrailerBodyKind = 5;

// What a car's handling and state update read of the trailer it tows.
struct TowedTrailer {
    float Mass = 0.0f;  // kg
    Wheel* Wheels = nullptr;
    int32_t WheelCount = 0;
};

// The draw-list entries a trailer queued in its last render preparation.
struct TrailerDrawEntries {
    int32_t Level = -1;  // detail level drawn: 0 full, 1 medium, 2 low; -1 nothing queued
    int32_t Body = -1;   // -1: none (the list was full)
    int32_t FirstWheel = -1;
    int32_t WheelCount = 0;
};

struct TrailerType {
    char Name[64] = {};
    int32_t Model = -1;
    int32_t ModelMed = -1;
    int32_t ModelLow = -1;
    int32_t WheelModel = -1;
    Texture* ShadowTexture = nullptr;
    uint8_t ShadowShared = 0;  // the shared default shadow texture (one reference of it)
    int32_t WheelCount = 0;
    float WheelPos[kTrailerWheelSlots][3] = {};
    const CollisionShape* Collision = nullptr;   // kept by the main model's slot
    std::unique_ptr<CollisionShape> Collision2;  // the body after its cargo fell off; null none
    float Hitch[3] = {};
    float Bounds[6] = {};  // of the main model, game units
    uint8_t HasLooseCargo = 0;
    float WheelRadius = 0.0f;  // metres
    uint8_t Free = 1;

    // Loads the type of the name; false (and nothing kept) for "kein" in any
    // case, or without the main model, its hitch dummy (kind 24) or its
    // "_colli.cpo". sharedShadow is the vehicles' default shadow texture
    // (null: none) taken when the type has no "Shadow.tga".
    [[nodiscard]] bool Load(const char* name, Texture* sharedShadow);
    // Gives back the models, the shadow texture and the shapes; the slot's
    // Free flag is left as it is.
    void Release();
};

class TrailerMovingObject final : public MovingObject {
public:
    explicit TrailerMovingObject(const Trailer& trailer) : trailer_(&trailer) {}
    [[nodiscard]] int32_t Kind() const override { return 2; }
    [[nodiscard]] Vec3 Position() const override;
    [[nodiscard]] Vec3 Velocity() const override;
    [[nodiscard]] Mat3 Rotation() const override;
    [[nodiscard]] float Mass() const override;
    [[nodiscard]] MovingBounds Bounds() const override;
    // 1 while coupled to a traffic car, else 0 (no traffic tows yet).
    [[nodiscard]] int32_t LinkState() const override { return 0; }

private:
    const Trailer* trailer_;
};

struct Trailer {
    Trailer();
    ~Trailer();
    Trailer(const Trailer&) = delete;
    Trailer& operator=(const Trailer&) = delete;

    RigidBody Body;  // kind 5; owner: this trailer
    TrailerMovingObject Moving{*this};
    Joint* Coupling = nullptr;      // owned; in the world's joint list while the trailer is in the world
    PhysicsWorld* World = nullptr;  // the world it was added to; null outside
    Wheel WheelStore[kTrailerWheelSlots];
    RayProbe GroundProbes[kTrailerProbes];
    TrailerType* Type = nullptr;
    int32_t TypeIndex = -1;
    float BrakeFactor = 0.0f;
    float Length = 0.0f;  // metres, negative: the rear end behind the tractor's hitch
    float DrawDistance = 4000.0f;
    int32_t InShadow = 0;
    float ShadeFactor = 0.0f;
    uint8_t Visible = 0;
    BodyPartSet BodyParts;
    DeformationHistory Deformation;
    uint8_t CargoShed = 0;
    float WaterLevel = -5000.0f;
    float SplashTime = 0.0f;  // race clock up to which the water's splashes were thrown
    float DentHoldOff = 0.0f;
    int32_t FullHitPoints = 0;
    int32_t HitPoints = 0;
    float FireTimer = 0.0f;
    float SmokeTimer = 0.0f;
    float BurnTime = 0.0f;
    uint8_t Free = 1;

    // Takes a trailer slot for the type, coupled to the towing body at its
    // hitch (metres, the body's frame) and added to the race's world; the
    // slot or -1 (no such type, or every slot taken).
    static int32_t AttachTo(int32_t typeIndex, RigidBody& tow, const float hitch[3]);
    // Sets the trailer up; outsideWorld keeps the body and the joint out of
    // the race's world (the car preview).
    void InitBody(TrailerType& type, RigidBody& tow, const float hitch[3], bool outsideWorld);
    // Couples the trailer again and puts it at its tractor, turned by the
    // angle (radians) about the vertical axis.
    void UpdateCoupling(float angle);
    // Sheds the cargo (true) or takes it back (false).
    void SwitchCollisionSet(bool shed);
    // The fire of a burning trailer for one step, its clouds spawned at the
    // moment.
    void UpdateFire(float frameTime, int32_t particleDetail, const EffectMoment& moment);
    // Queues the trailer's models for a render pass of the view when its
    // tractor's preparation marked it Visible and it is within DrawDistance:
    // the body at a detail level chosen by distance and damage (posed by the
    // body part set at full detail), and the wheels unless the low model is
    // drawn. skipLightQuery: no scenario light (the car preview).
    TrailerDrawEntries PrepareRender(const RenderView& view, bool skipLightQuery);
    // Whether the middle of the body's height lies in the scenario's static
    // shadow.
    [[nodiscard]] bool CentreInStaticShadow() const;
    // Out of the world, the joint deleted, the body parts and the type's
    // reference given back; the slot Free. Nothing for a free slot.
    void Release();
};

// The process-wide tables.
struct TrailerTables {
    std::array<TrailerType, kMaxTrailerTypes> Types;
    int32_t TypeCount = 0;  // slots in use, growing until FreeAllTrailers
    std::array<Trailer, kMaxTrailers> Trailers;
    int32_t TrailerCount = 0;
};
TrailerTables& Trailers();

// The trailer a body belongs to: the body's owner when it is a trailer's
// body (kind 5), else null.
Trailer* TrailerOfBody(const RigidBody& body);
// The trailer of a slot, null for -1, a slot outside the table or a free one.
Trailer* TrailerAt(int32_t index);

// Loads a trailer type of the name into the first free type slot (or a new
// one); its index, or -1 ("kein", a failed load, or 64 types in use). Every
// call loads a copy of its own.
int32_t AcquireTrailerType(const char* name, Texture* sharedShadow = nullptr);

// Once per simulation step after the cars: braking, the cargo, the body
// parts and the fire of every trailer, with the race frame's records.
void UpdateTrailers(float frameTime, const VehicleFrame& frame, int32_t particleDetail = 3);

// Once per drawn frame: every Visible trailer's ShadeFactor fades towards
// whether it stands in the static shadow (InShadow), in 0.6 s at rest and
// down to 0.2 s at speed.
void UpdateTrailerShadeFactors(float frameTime);

// Uncouples and frees the one trailer a car tows: its coupling off, its body
// out of the world, its joint deleted, its type released and its slot free,
// each once; the car's TrailerIndex -1. Nothing when the car tows none. The
// car swap and FreeAllTrailers both release through it.
void ReleaseTrailer(CarAssets& car);
// Frees every trailer and type of the race (the race unload): the cars'
// trailers through ReleaseTrailer, then whatever else is left
// (FreeTrailerTables; vehicles/car.cpp).
void FreeAllTrailers(CarArray& cars);
// Frees every trailer and type left in the tables, whoever tows them.
void FreeTrailerTables();

// The towed trailer of a car as its handling reads it; Mass 0 when none.
TowedTrailer TowedTrailerOf(const CarAssets& car);

}  // namespace bm
