/*
 * Keeps two tables, the loaded trailer types and the trailers hitched to a towing body, and
 * carries their entries from loading to release. AcquireTrailerType fills a type slot from its
 * files, then AttachTo takes a trailer slot and InitBody builds its body, joint, wheels and probes
 * from that type. Each frame UpdateTrailers sets the brakes, sheds dented cargo, steps the body
 * parts and feeds the fire. Releasing a trailer also releases its type, so two trailers must not
 * share a type slot. Models, bounds and drawing use units ten times smaller than the physics,
 * hence the factors 0.1 and 10.
 */
#include "vehicles/trailers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "effects/clouds.h"
#include "gfx/texture_loader.h"
#include "gfx/textures.h"
#include "physics/collision_file.h"
#include "physics/race_physics.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "race/race_tunables.h"
#include "vehicles/car_assets.h"
#include "world/model_records.h"
#include "world/model_table.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

constexpr uint32_t kDummyTrailerHitch = 24;
constexpr uint32_t kDummyTrailerWheel = 20;
constexpr uint32_t kNodeFlagNeverBreaksOff = 1u << 1;
constexpr uint32_t kTrailerGroup = 0x10u;
constexpr uint32_t kTrailerMask = 0xFFu;
constexpr float kTrailerContact = 0.75f;
constexpr float kShapeDensity = 100.0f;
constexpr float kCentreHeightCap = 0.2f;
constexpr float kWheelTravel = 0.2f;
constexpr float kWheelSkid = 5.0f;
constexpr float kCargoDent = 50.0f;
constexpr float kFirstDent = 0.003f;
constexpr float kTrailerDrawDistance = 4000.0f;
// Scales the time between clouds, so a larger value means fewer of them.
constexpr float kFireRate[4] = {1.25f, 1.0f, 0.75f, 0.5f};  // by particle detail

// The first dummy of a kind in the model, null none.
const DummyNode* FirstDummy(const Model& model, uint32_t kind) {
    for (const DummyNode& d : model.dummies)
        if (d.kind == kind) return &d;
    return nullptr;
}

// Compares five characters without regard to case, the terminator included: "Kein" matches,
// "keinen" does not. A shorter name stops at its own terminator, so nothing is read past its end.
bool IsNoTrailer(const char* name) {
    const char* no = "kein";
    for (int i = 0; i < 5; ++i) {
        const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
        if (a != no[i]) return false;
        if (a == '\0') return true;
    }
    return true;
}

// Takes the mass centre of the first shape but holds its height at 0.2 or less; a lower centre
// stays as it is.
Vec3 CentreOffsetOf(const CollisionShape* shapes) {
    if (shapes == nullptr) return {};
    Vec3 c = shapes->massCentre;
    c.y = std::min(c.y, kCentreHeightCap);
    return c;
}

// The wheel's stiffness and damping for the body's mass, times factor.
void TuneWheelSprings(Trailer& t, float factor) {
    const int32_t n = t.Body.wheelCount;
    if (n <= 0) return;
    // Each wheel gets its share of the weight as stiffness. With a mass of 2000, a Gravity of 10,
    // four wheels and factor 1 that is 5000, with a damping of 2500. The value isn't linked to the
    // mass, so this must run again after every change of mass.
    const float stiffness = t.Body.mass * Tunables().Gravity * factor / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        t.WheelStore[i].springRate = stiffness;
        t.WheelStore[i].damping = stiffness * 0.5f;
    }
}

// A trailer on two wheels or fewer weighs half the mass of its shapes.
void HalveMassOnOneAxle(Trailer& t) {
    // Each call halves again, so it must follow a fresh ComputeMassProperties and run once per
    // computation.
    if (t.Body.wheelCount <= 2 && t.Body.mass > 0.0f) t.Body.SetMass(t.Body.mass * 0.5f);
}

// Takes the joint out of the world's list and leaves the joint itself to its owner. A joint that
// isn't listed changes nothing.
void UnlinkJoint(PhysicsWorld& world, const Joint* joint) {
    PhysicsListNode<Joint>* node = world.joints.head;
    while (node != nullptr) {
        if (node->item == joint) {
            PhysicsWorld::EraseListNode(&node, world.joints);
            return;
        }
        node = node->next;
    }
}

}  // namespace

// ---- Types -------------------------------------------------------------------------------

bool TrailerType::Load(const char* name, Texture* sharedShadow) {
    // 1. and 2.
    if (name == nullptr || IsNoTrailer(name)) return false;
    // A name too long for the array is cut here, and the paths below are built from the cut name.
    std::snprintf(Name, sizeof Name, "%s", name);
    const std::string folder = StrFormat("Haenger\\%s", Name);
    const std::string textures = folder + "\\Textures";
    // 3. and 4.
    Model = LoadModel(StrFormat("%s\\%s.mox", folder.c_str(), Name).c_str(), textures.c_str(), true, nullptr,
                      nullptr);
    bm::Model* model = ModelAt(Model);
    if (model == nullptr) {
        Model = -1;
        return false;
    }
    model->vehicle = true;
    std::copy_n(model->bounds, 6, Bounds);
    // 5.
    const DummyNode* hitch = FirstDummy(*model, kDummyTrailerHitch);
    // Without a hitch point the trailer can't be coupled, so the type is refused and the model
    // just loaded is given back.
    if (hitch == nullptr) {
        Release();
        return false;
    }
    for (int k = 0; k < 3; ++k)
        Hitch[k] = hitch->parameters[k] * 0.1f;
    // 6. Cargo nodes may always break off.
    HasLooseCargo = 0;
    for (ModelNode& node : model->nodes) {
        if (node.words[0] != kNodeCargo) continue;
        // Clears the flag in the loaded model itself, so it must happen before InitBody sets up
        // the body parts from that model.
        node.flags &= ~kNodeFlagNeverBreaksOff;
        HasLooseCargo = 1;
    }
    // 7. The collision shapes, kept by the model's slot.
    std::unique_ptr<CollisionShape> shapes =
        ReadCollisionFile(StrFormat("%s\\%s_colli.cpo", folder.c_str(), Name));
    if (shapes != nullptr) {
        BindCollisionShapesToModelSlot(shapes.get(), Model);
        Collision = shapes.get();
        // The model slot takes over ownership; Collision stays a plain pointer into it and is
        // valid as long as the main model is loaded.
        Models.ModelCollisionShapes[Model] = shapes.release();
    }
    // 8.
    if (HasLooseCargo != 0) {
        Collision2 = ReadCollisionFile(StrFormat("%s\\%s_colli2.cpo", folder.c_str(), Name));
        // Shedding needs a second set of shapes to switch to. Without it the type counts as having
        // no loose cargo, and UpdateTrailers skips the dent test.
        if (Collision2 == nullptr) HasLooseCargo = 0;
    }
    // 9.
    ModelLow = LoadModel(StrFormat("%s\\%s_low.mox", folder.c_str(), Name).c_str(), textures.c_str(), false,
                         nullptr, nullptr);
    ModelMed = LoadModel(StrFormat("%s\\%s_med.mox", folder.c_str(), Name).c_str(), textures.c_str(), false,
                         nullptr, nullptr);
    // 10.
    if (Collision == nullptr) {
        // Collision shapes are required, unlike the low and medium models, whose absence the
        // choice of detail level allows for. Release also frees the detail models loaded above.
        Release();
        return false;
    }
    // 11.
    AttachDirtTextures(Model, textures.c_str(), nullptr);
    // 12. Wheels in pairs, left then right, from the wheel dummies on the right.
    WheelModel = LoadModel(StrFormat("%s\\%s_r.mox", folder.c_str(), Name).c_str(), textures.c_str(), false,
                           nullptr, nullptr);
    if (WheelModel < 0)
        WheelModel = LoadModel(StrFormat("%s\\%s_r_l.mox", folder.c_str(), Name).c_str(), textures.c_str(),
                               false, nullptr, nullptr);
    WheelCount = 0;
    if (const bm::Model* wheel = ModelAt(WheelModel)) {
        for (const DummyNode& d : model->dummies) {
            // A dummy on the left is skipped because its wheel comes from mirroring the right one;
            // reading both would double the wheels.
            if (d.kind != kDummyTrailerWheel || !(d.parameters[0] > 0.0f)) continue;
            // Stops before a pair that doesn't fit, so the count stays even.
            if (WheelCount + 2 > kTrailerWheelSlots) break;
            const float* p = d.parameters;
            const float left[3] = {-p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f};
            const float right[3] = {p[0] * 0.1f, p[1] * 0.1f, p[2] * 0.1f};
            // Left goes first, which gives left wheels even indices and right wheels odd ones; the
            // drawing code turns the odd ones round. A dummy at x = 12 gives wheels at -1.2 and
            // 1.2.
            std::copy_n(left, 3, WheelPos[WheelCount++]);
            std::copy_n(right, 3, WheelPos[WheelCount++]);
        }
        // The top of the wheel model serves as its radius, scaled to physics units and made two
        // percent smaller: 5 gives 0.49.
        WheelRadius = wheel->bounds[4] * 0.098f;
    }
    // 13.
    ShadowTexture = AcquireSharedTexture(textures.c_str(), "Shadow.tga", false);
    ShadowShared = 0;
    if (ShadowTexture == nullptr && sharedShadow != nullptr) {
        ShadowTexture = sharedShadow;
        // The type holds its own reference to the borrowed texture. ShadowShared records this,
        // because Release must drop a plain reference here but hand a texture of its own back to
        // the shared store.
        ShadowTexture->AddRef();
        ShadowShared = 1;
    }
    return true;
}

// Also the way out for a load that fails halfway, so each handle is tested before it is freed and
// reset afterwards. Collision is just cleared, since its shapes went with the main model;
// Collision2 is owned here.
void TrailerType::Release() {
    if (ShadowTexture != nullptr) {
        if (ShadowShared != 0)
            RefCounted::Release(ShadowTexture);
        else
            ReleaseSharedTexture(ShadowTexture);
    }
    ShadowTexture = nullptr;
    ShadowShared = 0;
    for (int32_t* slot : {&Model, &ModelMed, &ModelLow, &WheelModel}) {
        if (*slot >= 0) FreeModel(*slot, true);  // the main model's slot deletes Collision
        *slot = -1;
    }
    Collision = nullptr;
    Collision2.reset();
    WheelCount = 0;
    HasLooseCargo = 0;
}

// Takes the first free slot, or appends one while there is room. It doesn't look for a type
// already loaded under the same name, so each call yields a slot of its own. The result is -1 for
// no trailer, a full table or a failed load.
int32_t AcquireTrailerType(const char* name, Texture* sharedShadow) {
    if (name == nullptr || IsNoTrailer(name)) return -1;
    TrailerTables& tables = Trailers();
    int32_t slot = -1;
    for (int32_t i = 0; i < tables.TypeCount && slot < 0; ++i)
        if (tables.Types[static_cast<size_t>(i)].Free != 0) slot = i;
    if (slot < 0) {
        if (tables.TypeCount >= kMaxTrailerTypes) return -1;
        slot = tables.TypeCount++;
    }
    TrailerType& type = tables.Types[static_cast<size_t>(slot)];
    type.Free = 0;
    if (!type.Load(name, sharedShadow)) {
        // The slot goes back to free but TypeCount stays raised; a later call finds the slot in
        // the search above.
        type.Free = 1;
        return -1;
    }
    return slot;
}

// ---- Trailers ----------------------------------------------------------------------------

Vec3 TrailerMovingObject::Position() const {
    return trailer_->Body.position * 10.0f;
}
Vec3 TrailerMovingObject::Velocity() const {
    return trailer_->Body.velocity;
}
Mat3 TrailerMovingObject::Rotation() const {
    return trailer_->Body.rotation;
}
float TrailerMovingObject::Mass() const {
    return trailer_->Body.mass;
}
MovingBounds TrailerMovingObject::Bounds() const {
    if (trailer_->Type == nullptr) return {};
    const float* b = trailer_->Type->Bounds;
    return {Vec3{b[0], b[1], b[2]}, Vec3{b[3], b[4], b[5]}};
}

Trailer::Trailer() {
    Body.kind = kTrailerBodyKind;
    // The body points back at this object, so a trailer must stay at its address while the body is
    // in use.
    Body.ownerRecord = this;
}

Trailer::~Trailer() {
    delete Coupling;
}

TrailerTables& Trailers() {
    // Built on the first call; all users share this one instance.
    static TrailerTables tables;
    return tables;
}

Trailer* TrailerOfBody(const RigidBody& body) {
    // The kind is tested before the cast, because the owner pointer of another kind of body need
    // not be a trailer.
    if (body.kind != kTrailerBodyKind) return nullptr;
    return static_cast<Trailer*>(body.ownerRecord);
}

// Turns a stored index into a trailer, with null for -1, for an index past the end and for a freed
// slot, so callers need one test.
Trailer* TrailerAt(int32_t index) {
    if (index < 0 || index >= Trailers().TrailerCount) return nullptr;
    Trailer& t = Trailers().Trailers[static_cast<size_t>(index)];
    return t.Free != 0 ? nullptr : &t;
}

// Works on a slot of the table, not on the object it is named after, and returns that slot's index
// or -1. The hitch is given in the towing body's own coordinates, in physics units.
int32_t Trailer::AttachTo(int32_t typeIndex, RigidBody& tow, const float hitch[3]) {
    TrailerTables& tables = Trailers();
    if (typeIndex < 0 || typeIndex >= tables.TypeCount ||
        tables.Types[static_cast<size_t>(typeIndex)].Free != 0)
        return -1;
    int32_t slot = -1;
    for (int32_t i = 0; i < tables.TrailerCount && slot < 0; ++i)
        if (tables.Trailers[static_cast<size_t>(i)].Free != 0) slot = i;
    if (slot < 0) {
        if (tables.TrailerCount >= kMaxTrailers) return -1;
        slot = tables.TrailerCount++;
    }
    Trailer& t = tables.Trailers[static_cast<size_t>(slot)];
    t.Free = 0;
    t.TypeIndex = typeIndex;
    t.Body.ownerIndex = slot;
    t.InitBody(tables.Types[static_cast<size_t>(typeIndex)], tow, hitch, false);
    return slot;
}

// Sets up the whole trailer, and the order matters: the shapes give the mass, the mass gives the
// springs, and UpdateCoupling needs the joint, the type and the wheels. With outsideWorld the body
// and joint join no world and World stays null, so Release has nothing to take out.
void Trailer::InitBody(TrailerType& type, RigidBody& tow, const float hitch[3], bool outsideWorld) {
    // 1.
    Body.Init();
    Body.kind = kTrailerBodyKind;
    Body.ownerRecord = this;
    Body.collisionGroup = kTrailerGroup;
    Body.collisionMask = kTrailerMask;
    Body.friction = kTrailerContact;
    PhysicsWorld* world = outsideWorld ? nullptr : RacePhysics.RacePhysicsWorld;
    World = world;
    if (world != nullptr) world->AddBody(&Body);
    // 2.
    delete Coupling;
    Coupling = new Joint{};
    Coupling->bodyA = &tow;
    Coupling->bodyB = &Body;
    Coupling->type = 0;
    Coupling->enabled = 1;
    Coupling->anchorA = Vec3{hitch[0], hitch[1], hitch[2]};
    Coupling->anchorB = Vec3{type.Hitch[0], type.Hitch[1], type.Hitch[2]};
    if (world != nullptr) world->AddJoint(Coupling);
    // 3.
    Type = &type;
    Body.shapes = type.Collision;
    Body.scale = 1.0f;
    Body.ComputeMassProperties(kShapeDensity, 1.0f);
    // Set after the mass computation so that the capped centre is the one that remains.
    Body.centreOfMass = CentreOffsetOf(type.Collision);
    // 4. Wheels.
    const int32_t wheels = std::clamp(type.WheelCount, 0, kTrailerWheelSlots);
    Body.wheels = WheelStore;
    Body.wheelCount = wheels;
    for (int32_t i = 0; i < wheels; ++i) {
        Wheel& w = WheelStore[i];
        w = Wheel{};
        w.attachment = Vec3{type.WheelPos[i][0], type.WheelPos[i][1], type.WheelPos[i][2]};
        w.axle = Vec3{1.0f, 0.0f, 0.0f};
        w.suspensionAxis = Vec3{0.0f, 1.0f, 0.0f};
        w.radius = type.WheelRadius;
        // The wheel starts hanging fully out, at its droop limit, with 0.4 of travel up to the
        // bump limit.
        w.restLength = -kWheelTravel;
        w.bumpLength = kWheelTravel;
        w.droopLength = -kWheelTravel;
        w.brakeTorque = 0.0f;
        w.skidScale = kWheelSkid;
        w.grip = 1.0f;
        w.spinInertia = type.WheelRadius * 10.0f;
        w.length = -kWheelTravel;
    }
    TuneWheelSprings(*this, 1.0f);
    for (int32_t i = 0; i < wheels; ++i)
        WheelStore[i].Update(Body, 0.0f);
    // 5. Ground probes at the model's corners, reaching over the wheels'
    // travel; a type without wheels takes its box's height instead.
    float lowest = type.Bounds[1] * 0.1f;
    float highest = type.Bounds[4] * 0.1f;
    if (wheels > 0) {
        lowest = 1.0e30f;
        highest = -1.0e30f;
        for (int32_t i = 0; i < wheels; ++i) {
            const Wheel& w = WheelStore[i];
            // Covers the wheel from full droop to full bump. An attachment at height 0 with radius
            // 0.5 gives -0.7 here and 0.7 below, so the probe length becomes 1.4 + 1 = 2.4.
            lowest = std::min(lowest, w.attachment.y + w.restLength - w.radius);
            highest = std::max(highest, w.attachment.y + w.bumpLength + w.radius);
        }
    }
    // The probes stand inside the box: at 85 percent of its x bounds and 75 percent of its z
    // bounds, converted to physics units.
    const float xs[2] = {type.Bounds[0] * 0.085f, type.Bounds[3] * 0.085f};
    const float zs[2] = {type.Bounds[5] * 0.075f, type.Bounds[2] * 0.075f};
    for (int32_t p = 0; p < kTrailerProbes; ++p) {
        RayProbe& probe = GroundProbes[p];
        probe = RayProbe{};
        // Bit 0 of p picks the side and the next bit the end, so probes 0 and 1 are at the front,
        // 2 and 3 at the rear.
        probe.origin = Vec3{xs[p & 1], highest, zs[p >> 1]};
        probe.direction = Vec3{0.0f, -1.0f, 0.0f};
        probe.length = highest - lowest + 1.0f;
    }
    Body.probes = GroundProbes;
    Body.probeCount = kTrailerProbes;
    // 6.
    HalveMassOnOneAxle(*this);
    // Repeated because the mass may just have been halved; the first springs would be twice too
    // stiff for a trailer on one axle.
    TuneWheelSprings(*this, 1.0f);
    // 7. and 8.
    BodyParts.Init(type.Model, &Body);
    Deformation = DeformationHistory{};
    Deformation.DeformationFactor = Tunables().DefoTrail;
    Deformation.StrengthFactor = 12.0f;
    Deformation.ModelIndex = type.Model;
    Deformation.BodyParts = &BodyParts;
    Deformation.Body = &Body;
    Deformation.Budget = &RaceDentSnapshots();
    BrakeFactor = 0.0f;
    WaterLevel = -5000.0f;
    SplashTime = 0.0f;
    DentHoldOff = 0.0f;
    CargoShed = 0;
    BurnTime = FireTimer = SmokeTimer = 0.0f;
    UpdateCoupling(0.0f);
    // 9.
    Length = hitch[2] - (type.Hitch[2] - type.Bounds[2] * 0.1f);
    DrawDistance = kTrailerDrawDistance;
    // Height times width in physics units, times 0.2: a box 30 high and 25 wide gives 3 * 2.5 *
    // 0.2 = 1.5.
    Body.drag = (type.Bounds[4] - type.Bounds[1]) * 0.1f * (type.Bounds[3] - type.Bounds[0]) * 0.1f * 0.2f;
    const bm::Model* model = ModelAt(type.Model);
    FullHitPoints = HitPoints = model != nullptr ? model->objValue : 0;
}

// Puts the trailer behind its towing body at the given angle in radians about the vertical axis,
// and switches the joint on again. The trailer's own motion is replaced by that of the towing
// body, so this is a placement and not a step of the simulation.
void Trailer::UpdateCoupling(float angle) {
    if (Coupling == nullptr || Type == nullptr) return;
    // 1.
    Body.collisionMask = kTrailerMask;
    Coupling->enabled = 1;
    // 2.
    const RigidBody& tow = *Coupling->bodyA;
    Body.position = tow.position;
    Body.velocity = tow.velocity;
    Body.angularVelocity = tow.angularVelocity;
    // 3.
    const float turn[4] = {0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)};
    MultiplyQuaternions(tow.orientation, turn, Body.orientation);
    NormalizeQuaternion(Body.orientation);
    // Needed before the anchors are compared, as their world offsets depend on the new
    // orientation.
    Body.UpdateDerived();
    // 4. The anchors brought together.
    Body.position += (tow.position + tow.WorldOffset(Coupling->anchorA)) -
                     (Body.position + Body.WorldOffset(Coupling->anchorB));
    Body.UpdateDerived();
    // 5.
    InShadow = CentreInStaticShadow() ? 1 : 0;
    // Jumps to the full value, since a trailer that was just placed has no earlier shade to fade
    // from.
    ShadeFactor = static_cast<float>(InShadow);
    // 6.
    for (int32_t i = 0; i < Body.wheelCount; ++i)
        WheelStore[i].Update(Body, 0.0f);
}

bool Trailer::CentreInStaticShadow() const {
    if (Type == nullptr) return false;
    const Vec3 up = Body.WorldOffset(Vec3{0.0f, 1.0f, 0.0f});
    const float half = (Type->Bounds[1] + Type->Bounds[4]) * 0.5f;
    // Goes from the body's origin to half the box's height along the trailer's own up axis, so a
    // tipped trailer is still tested at its middle. Bounds of -5 and 35 give 15.
    const Vec3 centre = Body.position * 10.0f + up * half;
    return IsInStaticShadow(centre.x, centre.y, centre.z);
}

void UpdateTrailerShadeFactors(float frameTime) {
    TrailerTables& tables = Trailers();
    for (int32_t i = 0; i < tables.TrailerCount; ++i) {
        Trailer& t = tables.Trailers[static_cast<size_t>(i)];
        if (t.Free != 0 || t.Visible == 0 || t.Type == nullptr) continue;
        t.InShadow = t.CentreInStaticShadow() ? 1 : 0;
        // A full fade takes 0.6 seconds at rest and gets shorter with speed: 0.4 seconds at 2.2,
        // and 0.2 from 4.4 upward. The cap of 0.4 keeps the divisor from reaching zero.
        const float rate = frameTime / (0.6f - std::min(Length(t.Body.velocity) * 0.09090909f, 0.4f));
        if (t.InShadow != 0) {
            t.ShadeFactor = std::min(t.ShadeFactor + rate, 1.0f);
        } else {
            t.ShadeFactor = std::max(t.ShadeFactor - rate, 0.0f);
        }
    }
}

// Changes between the shapes with and without cargo, and keeps mass, springs and cargo nodes in
// step with them. Asking for the state already held does nothing.
void Trailer::SwitchCollisionSet(bool shed) {
    if ((CargoShed != 0) == shed) return;
    CargoShed = shed ? 1 : 0;
    if (Type == nullptr || Type->HasLooseCargo == 0 || Type->Collision2 == nullptr) return;
    Body.shapes = shed ? Type->Collision2.get() : Type->Collision;
    Body.ComputeMassProperties(kShapeDensity, 1.0f);
    // Lighter on one axle, as at the creation: the cargo taken back gives
    // the trailer its first mass again.
    HalveMassOnOneAxle(*this);
    // Both states use the mass centre of the first set, so shedding the cargo doesn't shift it.
    Body.centreOfMass = CentreOffsetOf(Type->Collision);
    Body.UpdateDerived();
    // After a switch, in either direction, the springs are twice as stiff for the mass as those
    // InitBody sets.
    TuneWheelSprings(*this, 2.0f);
    // Shed cargo nodes get a dent far above kFirstDent. Taking the cargo back clears it, or the
    // dent test in UpdateTrailers would shed it again at once.
    for (int32_t n = 0; n < BodyParts.NodeCount; ++n)
        if (BodyParts.Nodes[n].Kind == kNodeCargo) BodyParts.Nodes[n].DentAmount = shed ? kCargoDent : 0.0f;
}

void Trailer::UpdateFire(float frameTime, int32_t particleDetail, const EffectMoment& moment) {
    if (Body.enabled == 0 || !(BurnTime > 0.0f)) return;
    // 1.
    const int32_t points = std::max(1, -static_cast<int32_t>(Length / 4.0f));
    const float spacing = Length / static_cast<float>(points) * -10.0f;
    const Vec3 forward = Body.WorldOffset(Vec3{0.0f, 0.0f, 1.0f});
    const Vec3 right = Body.WorldOffset(Vec3{1.0f, 0.0f, 0.0f});
    const Vec3 at = Body.position * 10.0f;
    // Point i of the row along the body, moved by a sideways and b lengthways.
    const auto alongBody = [&](int32_t i, float a, float b) {
        // Centres the row on the body's position: two points 55 apart lie at -27.5 and 27.5.
        const float offset =
            static_cast<float>(i) * spacing - 0.5f * static_cast<float>(points - 1) * spacing;
        return at + forward * (offset + 5.0f * b) - right * (5.0f * a);
    };
    // 2.
    const float r = kFireRate[std::clamp(particleDetail, 0, 3)];
    // Stays 0 until the last four seconds, then climbs to 1 and stretches the pauses between
    // clouds, so the fire thins out. With one second left it is 0.75.
    const float late = BurnTime < 4.0f ? 1.0f - BurnTime * 0.25f : 0.0f;
    // 3. Fire.
    FireTimer -= frameTime;
    // A long frame can owe several bursts, and the loop makes up for each. The step added is
    // positive at every detail level, so it ends. At r = 1 it grows from 0.05 to 0.2 seconds as
    // the fire dies.
    while (FireTimer < 0.0f) {
        FireTimer += r * 0.05f + late * r * 0.15f;
        for (int32_t i = 0; i < points; ++i) {
            // The numbers are drawn in separate statements because C++ doesn't fix the order in
            // which call arguments are evaluated.
            const float a = SimpleRandomFloat() * 2.0f - 1.0f;
            const float b = SimpleRandomFloat() * 2.0f - 1.0f;
            const float u1 = SimpleRandomFloat();
            const float u2 = SimpleRandomFloat();
            const float u3 = SimpleRandomFloat();
            const float size = 10.0f + 5.0f * u1;
            // Larger flames start lower: size 10 is raised by 8.34, size 15 by about 5.
            const Vec3 p = alongBody(i, a, b) + Vec3{0.0f, 15.0f - 0.666f * size, 0.0f};
            const float position[3] = {p.x, p.y, p.z};
            const float direction[3] = {a, -0.5f * u2, b};
            SpawnCloud(moment, position, direction, size, 0.0f, 1.0f + 0.5f * u3, 0xffa020u, 8);
        }
    }
    // 4. Smoke.
    SmokeTimer -= frameTime;
    while (SmokeTimer < 0.0f) {
        SmokeTimer += r * 0.15f + late * r * 0.35f;
        for (int32_t i = 0; i < points; ++i) {
            const float a = SimpleRandomFloat() * 4.0f - 2.0f;
            const float b = SimpleRandomFloat() * 4.0f - 2.0f;
            const float u1 = SimpleRandomFloat();
            const float u2 = SimpleRandomFloat();
            const float u3 = SimpleRandomFloat();
            const Vec3 p = alongBody(i, a, b) + Vec3{0.0f, 20.0f, 0.0f};
            const float position[3] = {p.x, p.y, p.z};
            const float direction[3] = {a, 2.0f + 4.0f * u1, b};
            SpawnCloud(moment, position, direction, 5.0f + 10.0f * u2, 2.0f, 0.5f + 4.5f * u3, 0x101010u, 1);
        }
    }
    // 5. The fire blackens the main model up to a third.
    if (bm::Model* model = ModelAt(Type != nullptr ? Type->Model : -1)) {
        // Grows by half a unit per second until 0.3 is reached, which takes 0.6 seconds from 0;
        // the last step may end slightly above.
        if (model->scorch < 0.3f) model->scorch = std::min(1.0f, model->scorch + frameTime * 0.5f);
    }
    // 6.
    BurnTime -= frameTime;
}

// Undoes InitBody and frees the slot; a second call returns at once. The joint leaves the world's
// list before it is deleted, or the list would keep a dead pointer.
void Trailer::Release() {
    if (Free != 0) return;
    if (Coupling != nullptr) Coupling->enabled = 0;
    // Only out of the world it was added to while that world still exists
    // (the race unload destroys the world before it frees the trailers).
    if (World != nullptr && World == RacePhysics.RacePhysicsWorld) {
        World->RemoveBody(&Body);
        if (Coupling != nullptr) UnlinkJoint(*World, Coupling);
    }
    delete Coupling;
    Coupling = nullptr;
    World = nullptr;
    Deformation = DeformationHistory{};
    BodyParts.Init(-1, nullptr);
    // The shapes belong to the type released further down, so the body must let go of them first.
    Body.shapes = nullptr;
    Body.wheels = nullptr;
    Body.wheelCount = 0;
    Body.probes = nullptr;
    Body.probeCount = 0;
    TrailerTables& tables = Trailers();
    if (TypeIndex >= 0 && TypeIndex < tables.TypeCount) {
        TrailerType& type = tables.Types[static_cast<size_t>(TypeIndex)];
        if (type.Free == 0) {
            type.Release();
            type.Free = 1;
        }
    }
    Type = nullptr;
    TypeIndex = -1;
    Free = 1;
}

void UpdateTrailers(float frameTime, const VehicleFrame& frame, int32_t particleDetail) {
    TrailerTables& tables = Trailers();
    for (int32_t i = 0; i < tables.TrailerCount; ++i) {
        Trailer& t = tables.Trailers[static_cast<size_t>(i)];
        if (t.Free != 0 || t.Type == nullptr) continue;
        // 1.
        const int32_t wheels = t.Body.wheelCount;
        if (wheels > 0) {
            // The brake torque follows the weight on each wheel. Mass 2000, Gravity 10, four
            // wheels and BrakeFactor 0.5 give k = 2500, and a wheel of grip 1 and radius 0.5 gets
            // 1250.
            const float k = t.Body.mass * Tunables().Gravity / static_cast<float>(wheels) * t.BrakeFactor;
            for (int32_t w = 0; w < wheels; ++w)
                t.WheelStore[w].brakeTorque = t.WheelStore[w].grip * t.WheelStore[w].radius * k;
        }
        // 2. The first dent sheds the cargo.
        if (t.Type->HasLooseCargo != 0 && t.CargoShed == 0) {
            bool dented = false;
            for (int32_t n = 0; n < t.BodyParts.NodeCount && !dented; ++n)
                dented = t.BodyParts.Nodes[n].DentAmount >= kFirstDent;
            // Done before the body parts step, so that step already sees the dents set on the
            // cargo nodes. CargoShed then keeps this test from running again.
            if (dented) t.SwitchCollisionSet(true);
        }
        // 3. and 4.
        t.BodyParts.Step(frameTime, 0.0f, t.WaterLevel, frame);
        t.UpdateFire(frameTime, particleDetail, frame.Effects);
    }
}

void ReleaseTrailer(CarAssets& car) {
    if (Trailer* t = TrailerAt(car.TrailerIndex)) t->Release();
    // Cleared in any case, because the freed slot may later hold a trailer that isn't this car's.
    car.TrailerIndex = -1;
}

void FreeTrailerTables() {
    TrailerTables& tables = Trailers();
    // Trailers go first, as each frees its own type; the loop after it catches types that no
    // trailer took.
    for (int32_t i = 0; i < tables.TrailerCount; ++i)
        tables.Trailers[static_cast<size_t>(i)].Release();
    tables.TrailerCount = 0;
    for (int32_t i = 0; i < tables.TypeCount; ++i) {
        TrailerType& type = tables.Types[static_cast<size_t>(i)];
        if (type.Free == 0) type.Release();
        type.Free = 1;
    }
    tables.TypeCount = 0;
}

TowedTrailer TowedTrailerOf(const CarAssets& car) {
    TowedTrailer towed;
    if (Trailer* t = TrailerAt(car.TrailerIndex)) {
        towed.Mass = t->Body.mass;
        // Points into the trailer's own wheels and isn't a copy, so the result must not be kept
        // past the trailer's release. A car without a trailer gets the default record.
        towed.Wheels = t->WheelStore;
        towed.WheelCount = t->Body.wheelCount;
    }
    return towed;
}

}  // namespace bm
