/*
 * Runs a fixed pool of loose props, each a slot that holds a record in game units and a rigid body
 * in metres. A spawn takes a slot, sets the model, node, loose class and scale, builds the
 * collision shapes from them and then adds the body to the world. Two copy functions carry the
 * state between record and body, and drawing and the byte records read the record alone. Reading
 * byte records fills slots without bodies, which CreateLoosePropBodies supplies afterwards. A body
 * must leave the world before its slot is reset, and LoosePropCount must match the slots in use
 * because drawing stops at it.
 */
#include "physics/loose_props.h"

#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "physics/collision_shape.h"
#include "physics/knocked_scenery.h"
#include "physics/level_tables.h"
#include "physics/physics_world.h"
#include "platform/byte_source.h"
#include "platform/math3d.h"
#include "render/frame_constants.h"

namespace bm {
namespace {

constexpr float kPropFriction = 0.66f;
constexpr float kPropRestitution = 0.33f;
constexpr float kPropDrag = 1.5f;
constexpr float kNoWater = -5000.0f;
// Compared with a squared length, which saves the square root: 4000 · 4000 = 16000000, and 4000
// game units are 400 m.
constexpr float kDrawDistanceSquared = 16000000.0f;  // 4000 game units

// Takes a prop's body out of the world and destroys the box it owns.
void ReleaseBody(LoosePropPool& pool, LooseProp& prop) {
    // The body leaves the world before its box is destroyed, since body.shapes may point at that
    // box. ClearLooseProps comes here for free slots too, so RemoveBody also gets bodies that were
    // never added.
    if (pool.world != nullptr) pool.world->RemoveBody(&prop.body);
    prop.body.shapes = nullptr;
    prop.ownedShape.reset();
}

// Node -1 is the whole model and node 0 its first node; both stand for the placed object. Pieces
// with node 1 and up do not, so losing one leaves the object's state alone.
bool IsWholeObject(const LooseProp& prop) {
    return prop.node < 1 && prop.sourceKind >= kPropFromTrackObject &&
           prop.sourceKind <= kPropFromDynamicObject;
}

// The source kind is cast straight to PlacementList, so the kinds for track, scene and dynamic
// objects must keep the values 0, 1 and 2. Callers check the kind first.
LevelPlacement* SourceObject(const LoosePropPool& pool, const LooseProp& prop) {
    if (pool.level == nullptr) return nullptr;
    return pool.level->Placement(static_cast<PlacementList>(prop.sourceKind), prop.objectIndex);
}

// The next serial, wrapping instead of overflowing.
int32_t NextSerial(LoosePropPool& pool) {
    // The addition is done unsigned because signed overflow is undefined: 2147483647 is followed
    // by -2147483648.
    const int32_t serial = pool.LoosePropSerial;
    pool.LoosePropSerial = static_cast<int32_t>(static_cast<uint32_t>(serial) + 1u);
    return serial;
}

// The lowest free slot, or else the oldest prop recycled; the slot comes back
// reset and in use.
LooseProp& TakeSlot(LoosePropPool& pool, float raceClock) {
    LooseProp* slot = nullptr;
    for (LooseProp& prop : pool.LooseProps) {
        if (prop.inUse == 0) {
            slot = &prop;
            break;
        }
    }
    if (slot != nullptr) {
        // Only a free slot raises the count; a recycled one was counted already.
        if (pool.LoosePropCount < kMaxLooseProps) ++pool.LoosePropCount;
    } else {
        slot = &pool.LooseProps[0];
        for (LooseProp& prop : pool.LooseProps) {
            // Serials are handed out in rising order, so the smallest one marks the oldest prop.
            if (prop.serial < slot->serial) slot = &prop;
        }
        // Must come before Reset, which reinitialises the body and destroys the box while the
        // world could still be using them.
        ReleaseBody(pool, *slot);
        // A whole scenery object stays down without its prop.
        if (IsWholeObject(*slot) && SourceObject(pool, *slot) != nullptr)
            EnterKnockedObject(pool, KnockedId(slot->sourceKind, slot->objectIndex), raceClock);
    }
    slot->Reset();
    slot->serial = NextSerial(pool);
    slot->body.friction = kPropFriction;
    slot->body.restitution = kPropRestitution;
    slot->inUse = 1;
    return *slot;
}

// Only the pointer is handed over; the record's position and motion reach the body through
// CopyObjectStateToBody.
void Register(LoosePropPool& pool, LooseProp& prop) {
    if (pool.world != nullptr) pool.world->AddBody(&prop.body);
}

// A box around the given corners (game units) with the adjustments for thin
// models and raised bottoms; fills the record's box data.
void BuildBox(const LevelGeometry& level, const LoosePropSounds& sounds, LooseProp& record, Vec3 lo, Vec3 hi,
              float radius, float scale, bool useSharedBox) {
    float* los[3] = {&lo.x, &lo.y, &lo.z};
    float* his[3] = {&hi.x, &hi.y, &hi.z};
    // Each side is at least one game unit (0.1 m) after scaling. At scale 2 the limit is 0.5 model
    // units, so a plate from 2.9 to 3.1 grows about its centre to 2.75 to 3.25.
    const float thinnest = 1.0f / scale;
    for (int axis = 0; axis < 3; ++axis) {
        if (*his[axis] - *los[axis] < thinnest) {
            const float centre = (*los[axis] + *his[axis]) * 0.5f;
            *los[axis] = centre - thinnest * 0.5f;
            *his[axis] = centre + thinnest * 0.5f;
        }
    }
    // Class 4 lifts the bottom by a tenth of the height, by at most 2 game units after scaling,
    // and keeps the box at least 0.75 model units high. At scale 1 a height of 30 would give 3,
    // which is cut to 2.
    if (record.looseClass == 4) {
        float h = 0.1f * (hi.y - lo.y);
        if (h * scale > 2.0f) h = 2.0f / scale;
        if (lo.y + h > hi.y - 0.75f) h = hi.y - 0.75f - lo.y;
        lo.y += h;
    }
    // Side lengths in metres with the scale applied; the mass and inertia below need them in this
    // form.
    const Vec3 e{std::fmax((hi.x - lo.x) * scale * 0.1f, 0.1f), std::fmax((hi.y - lo.y) * scale * 0.1f, 0.1f),
                 std::fmax((hi.z - lo.z) * scale * 0.1f, 0.1f)};
    // Mass grows with the square root of the volume: a 2 m cube has 8 m³ and gets 8 · sqrt(400) =
    // 160 kg, while a 1 m cube gets about 57 kg.
    record.boxMass = 8.0f * std::sqrt(50.0f * e.x * e.y * e.z);
    const float k = record.boxMass / 12.0f;
    // Inertia of a solid box about its centre, m/12 times the sum of the two other sides squared.
    // The 2 m cube of 160 kg gets 160/12 · 8, about 107, on each axis.
    record.boxInertia = {k * (e.y * e.y + e.z * e.z), k * (e.x * e.x + e.z * e.z),
                         k * (e.x * e.x + e.y * e.y)};
    // Stays in unscaled model units; CopyObjectStateToBody applies the scale and the 0.1.
    record.centreOffset = (lo + hi) * 0.5f;
    record.boxRadius = radius * scale;
    // Replaces whatever hit sound the caller set before building, so an object definition's own
    // sound has to be written after BuildBodyFromModel.
    record.hitSound = sounds.carCarLow;
    // Bottom four corners first, then the top four in the same order round the box, so corner i +
    // 4 lies above corner i.
    const Vec3 corners[8] = {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z},
                             {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}};
    for (int i = 0; i < 8; ++i)
        record.boxCorners[i] = corners[i];
    if (useSharedBox) {
        ConvexShape& box = level.SharedObjectBox();
        // Corners go in as metres but without the scale, which the body carries in body.scale. The
        // shared box is resized by the next call that uses it, so a record borrowing it is only
        // good for temporary use.
        box.SetBoxFromCorners(lo * 0.1f, hi * 0.1f);
        record.body.shapes = &box;
    } else {
        record.ownedShape = std::make_unique<ConvexShape>();
        record.ownedShape->SetBox({1.0f, 1.0f, 1.0f});
        record.ownedShape->SetBoxFromCorners(lo * 0.1f, hi * 0.1f);
        record.body.shapes = record.ownedShape.get();
    }
}

// Low byte first whatever the host's byte order, so the records have one fixed layout.
void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteF32(uint8_t* p, float v) {
    // Copies the bit pattern, which keeps the value exact: 1.0 is 0x3F800000 and is written as 00
    // 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

LoosePropPool RaceLooseProps;

// --- LooseProp ------------------------------------------------------------------

LooseProp::LooseProp() {
    Reset();
}

LooseProp::~LooseProp() = default;

// Does not touch the world: a registered body has to go through ReleaseBody first. The orientation
// becomes all zeros, which is no rotation, so a real one must be set before CopyObjectStateToBody.
void LooseProp::Reset() {
    body.Init();
    inUse = 0;
    resting = 0;
    looseClass = 0;
    sourceKind = 0;
    shade = 0;
    shadeValue = 0.0f;
    scale = 0.0f;
    position = previousPosition = velocity = angularVelocity = {};
    orientation = ZeroMat3();
    centreOffset = {};
    boxMass = 0.0f;
    boxInertia = {};
    drag = 0.0f;
    waterLevel = 0.0f;
    splashTime = 0.0f;
    boxRadius = 0.0f;
    for (Vec3& corner : boxCorners)
        corner = {};
    nodeBoundsMin = nodeBoundsMax = boxMin = boxMax = {};
    ownedShape.reset();
    objectIndex = 0;
    model = 0;
    node = 0;
    serial = 0;
    hitSound = secondHitSound = 0;
    owner = 0;
    points = pointsLeft = 0;
}

// --- The pool ---------------------------------------------------------------------

LoosePropPool::LoosePropPool() {
    for (int32_t i = 0; i < kMaxLooseProps; ++i) {
        // These back pointers lead into the pool's own array, so the pool must stay at its address
        // while they are used.
        LooseProps[i].body.ownerRecord = &LooseProps[i];
        LooseProps[i].body.ownerIndex = i;
    }
}

LooseProp* LoosePropOfBody(LoosePropPool& pool, const RigidBody& body) {
    const int32_t i = body.ownerIndex;
    if (i < 0 || i >= kMaxLooseProps) return nullptr;
    LooseProp& prop = pool.LooseProps[i];
    // The index alone proves nothing, as a body outside the pool may carry a number in range; the
    // body's address and its owner record must both match the slot.
    return &prop.body == &body && body.ownerRecord == &prop ? &prop : nullptr;
}

// Empties the pool and the knocked lists but leaves the gone marks of the placements as they are;
// ResetLooseProps is the one that stands objects up again.
void ClearLooseProps(LoosePropPool& pool) {
    for (LooseProp& prop : pool.LooseProps) {
        ReleaseBody(pool, prop);
        prop.inUse = 0;
    }
    pool.LoosePropCount = 0;
    pool.AwakeLoosePropCount = 0;
    pool.knocked.KnockedObjectCount = 0;
    pool.knocked.KnockEventCount = 0;
}

// Always returns a prop, recycling the oldest when the pool is full. A missing definition only
// means default sounds, and without a level the body gets no shape.
LooseProp* SpawnLooseProp(LoosePropPool& pool, float raceClock, int32_t objDefIndex, int32_t model,
                          int32_t node, const Vec3& position, const Mat3& orientation, float scale) {
    const LevelObjectDef* def = pool.level != nullptr ? pool.level->ObjectDef(objDefIndex) : nullptr;
    if (pool.level != nullptr) scale = pool.level->CheckedScale(def != nullptr ? objDefIndex : -1, scale);
    LooseProp& prop = TakeSlot(pool, raceClock);
    prop.hitSound = pool.sounds.crashHigh;
    prop.secondHitSound = pool.sounds.crashLow;
    // Set before the body is built because BuildBox reads the loose class.
    prop.looseClass = 2;
    prop.scale = scale;
    prop.model = static_cast<int16_t>(model);
    prop.node = static_cast<int16_t>(node);
    prop.sourceKind = kPropSpawnedPiece;
    prop.drag = kPropDrag;
    if (pool.level != nullptr) BuildBodyFromModel(*pool.level, pool.sounds, prop, scale, false);
    prop.position = prop.previousPosition = position;
    prop.orientation = orientation;
    prop.owner = -1;
    prop.points = prop.pointsLeft = 0;
    prop.shade = 0;
    prop.shadeValue = 0.0f;
    prop.waterLevel = kNoWater;
    prop.splashTime = 0.0f;
    Register(pool, prop);
    // Runs after BuildBodyFromModel, whose box path overwrites hitSound. A sample index of 0 keeps
    // the sound already there.
    if (def != nullptr) {
        if (def->hitSound != 0) prop.hitSound = def->hitSound;
        if (def->secondHitSound != 0) prop.secondHitSound = def->secondHitSound;
    }
    return &prop;
}

// The refusals come before TakeSlot, so a failed call never costs an older prop its slot.
// Position, orientation, source kind and object index stay as Reset left them, for the caller to
// fill in.
LooseProp* SpawnKickedObject(LoosePropPool& pool, float raceClock, int32_t objDefIndex, float scale) {
    if (pool.level == nullptr) return nullptr;
    const LevelObjectDef* def = pool.level->ObjectDef(objDefIndex);
    if (def == nullptr || def->looseClass < 0) return nullptr;
    scale = pool.level->CheckedScale(objDefIndex, scale);
    LooseProp& prop = TakeSlot(pool, raceClock);
    prop.scale = scale;
    prop.looseClass = def->looseClass;
    prop.model = def->model;
    prop.node = -1;
    prop.drag = kPropDrag;
    BuildBodyFromModel(*pool.level, pool.sounds, prop, scale, false);
    // Inertia is proportional to mass, so it is scaled by the same ratio: a box measured at 160 kg
    // with a defined mass of 80 keeps half its inertia.
    if (def->mass > 0) {
        const float mass = static_cast<float>(def->mass);
        // A model with collision shapes measured no box: its inertia stays 0.
        if (prop.boxMass > 0.0f) prop.boxInertia = prop.boxInertia * (mass / prop.boxMass);
        prop.boxMass = mass;
    }
    // Taken as they are, even when 0, unlike in SpawnLooseProp.
    prop.hitSound = def->hitSound;
    prop.secondHitSound = def->secondHitSound;
    prop.waterLevel = kNoWater;
    prop.owner = -1;
    prop.points = prop.pointsLeft = 0;
    prop.splashTime = 0.0f;
    Register(pool, prop);
    return &prop;
}

// Reads model, node and looseClass from the record, so these must be set first. The model's
// collision list wins; a box is built only where there is none.
void BuildBodyFromModel(const LevelGeometry& level, const LoosePropSounds& sounds, LooseProp& record,
                        float scale, bool useSharedBox) {
    // Cleared first so that the early returns for a missing model or node leave a body without
    // shapes, not with an old pointer.
    record.body.shapes = nullptr;
    // Written as a negation so that NaN also falls back to 1.
    if (!(std::isfinite(scale) && scale > 0.0f)) scale = 1.0f;
    const PropModel* model = level.PropModelAt(record.model);
    if (model == nullptr) return;
    const PropNode* node = nullptr;
    if (record.node >= 0) {
        node = level.PropNodeAt(*model, record.node);
        if (node == nullptr) return;
    }
    // What the prop answers as its bounds: its node's box (the first node's
    // for a whole model); the model's or node's own box decides whether
    // wheels touch it.
    const PropNode* boundsNode = node != nullptr ? node : level.PropNodeAt(*model, 0);
    record.nodeBoundsMin = boundsNode != nullptr ? boundsNode->boundsMin : model->boundsMin;
    record.nodeBoundsMax = boundsNode != nullptr ? boundsNode->boundsMax : model->boundsMax;
    record.boxMin = node != nullptr ? node->boundsMin : model->boundsMin;
    record.boxMax = node != nullptr ? node->boundsMax : model->boundsMax;

    const std::span<const CollisionShape* const> lists = level.tables().ModelCollisionShapes;
    // A negative model number turns into a huge unsigned index and fails the size test.
    const CollisionShape* head =
        static_cast<size_t>(record.model) < lists.size() ? lists[static_cast<size_t>(record.model)] : nullptr;
    const CollisionShape* list = nullptr;
    if (head != nullptr) {
        if (node == nullptr) {
            // A node without a valid child list leaves list null and gets a box from its own
            // bounds.
            list = head;
        } else if (node->collisionGroup >= 0 &&
                   static_cast<size_t>(node->collisionGroup) < head->children.size()) {
            list = head->children[static_cast<size_t>(node->collisionGroup)].get();
        }
    }
    if (list != nullptr) {
        // The list is borrowed from the level, so it must outlive the body. No box is measured on
        // this path: boxMass, boxInertia and hitSound keep their values.
        record.body.shapes = list;
        // Metres to game units, the unit BuildBox uses for this field as well.
        record.centreOffset = list->massCentre * 10.0f;
        return;
    }
    BuildBox(level, sounds, record, record.boxMin, record.boxMax,
             node != nullptr ? node->radius : model->radius, scale, useSharedBox);
}

// Needs the shapes in place, as the mass is computed here. Position goes from game units to metres
// (50 becomes 5), while velocity is copied unchanged.
void CopyObjectStateToBody(LooseProp& record) {
    RigidBody& body = record.body;
    body.position = record.position * 0.1f;
    body.scale = record.scale;
    body.velocity = record.velocity;
    body.rotation = Transposed(record.orientation);
    const Vec3& a = record.angularVelocity;
    // The x and y components change sign and the vector is turned into the body's frame;
    // CopyBodyStateToObject undoes both steps in reverse order.
    body.angularVelocity = MulTransposed(body.rotation, Vec3{-a.x, -a.y, a.z});
    // An offset of 20 model units at scale 2 becomes 20 · 0.2 = 4 m.
    body.centreOfMass = record.centreOffset * (record.scale * 0.1f);
    MatrixToQuaternion(body.orientation, body.rotation.m);
    body.drag = record.drag;
    body.kind = 4;
    body.collisionGroup = 8;
    body.collisionMask = 0xFFu;
    body.ComputeMassProperties(100.0f, 0.5f);
    // Uses the model's or node's raw bounds in game units, not the thickened box: a plate 0.4
    // thick at scale 2 measures 0.8 and is left out for wheels. The mass test relies on
    // ComputeMassProperties having run.
    const Vec3 extent = record.boxMax - record.boxMin;
    const float smallest = std::fmin(extent.x, std::fmin(extent.y, extent.z)) * record.scale;
    body.wheelsCollide = body.mass >= 40.0f && smallest >= 1.0f ? 1 : 0;
    body.UpdateDerived();
}

void CopyBodyStateToObject(LooseProp& record) {
    const RigidBody& body = record.body;
    // Saved before the position is overwritten, so it holds the place from the previous copy.
    record.previousPosition = record.position;
    record.position = body.position * 10.0f;
    record.orientation = Transposed(body.rotation);
    record.velocity = body.velocity;
    const Vec3 w = Mul(body.rotation, body.angularVelocity);
    record.angularVelocity = {-w.x, -w.y, w.z};
}

void SubmitLoosePropsForRender(const LoosePropPool& pool, const RenderView& view) {
    const Vec3 viewPosition{view.position[0], view.position[1], view.position[2]};
    int32_t seen = 0;
    for (const LooseProp& prop : pool.LooseProps) {
        // Stops once the counted props have been seen; a count that is too low would leave props
        // in later slots undrawn.
        if (seen >= pool.LoosePropCount) break;
        if (prop.inUse == 0) continue;
        ++seen;
        // The negated test also skips a prop whose position is NaN.
        if (!(LengthSquared(prop.position - viewPosition) < kDrawDistanceSquared)) continue;
        const int32_t index = QueueModelInstance(view, prop.position.x, prop.position.y, prop.position.z,
                                                 prop.scale, prop.model, prop.orientation.m, 0.0f, prop.node,
                                                 nullptr, nullptr, DrawKind::LooseProp);
        // The prop keeps the shade of the object it came from.
        if (index >= 0) DrawList.Entries[index].shade = prop.shadeValue;
    }
}

void ResetLooseProps(LoosePropPool& pool, const LoosePropClocks& clocks) {
    // The props first: their objects stand again unless the knocked list or
    // the history says otherwise.
    for (LooseProp& prop : pool.LooseProps) {
        if (prop.inUse == 0) continue;
        if (IsWholeObject(prop)) {
            if (LevelPlacement* object = SourceObject(pool, prop)) object->gone = 0;
        }
        ReleaseBody(pool, prop);
    }
    // Must follow the loop above, which clears the gone marks; done earlier, marks set here would
    // be wiped.
    if (!clocks.replaying)
        RestoreKnockedScenery(pool, clocks.raceClock, Vec3{}, true);
    else
        RebuildKnockedSceneryForReplay(pool, clocks.replayClock);
    for (LooseProp& prop : pool.LooseProps)
        prop.inUse = 0;
    pool.LoosePropCount = 0;
    pool.AwakeLoosePropCount = 0;
}

// Gives bodies to slots that ReadLoosePropRecords filled. A prop using a level shape list owns no
// box, so it is simply pointed at its list again, and the count is taken afresh from the slots.
void CreateLoosePropBodies(LoosePropPool& pool) {
    int32_t count = 0;
    for (LooseProp& prop : pool.LooseProps) {
        if (prop.inUse == 0) continue;
        ++count;
        if (prop.ownedShape == nullptr && pool.level != nullptr)
            BuildBodyFromModel(*pool.level, pool.sounds, prop, prop.scale, false);
        Register(pool, prop);
    }
    pool.LoosePropCount = count;
}

// Record i belongs to slot i, so free slots are written as well. A buffer shorter than a full
// frame is left untouched.
void WriteLoosePropRecords(const LoosePropPool& pool, std::span<uint8_t> out) {
    if (out.size() < kLoosePropFrameSize) return;
    for (int32_t i = 0; i < kMaxLooseProps; ++i) {
        const LooseProp& prop = pool.LooseProps[i];
        uint8_t* p = out.data() + static_cast<size_t>(i) * kLoosePropRecordSize;
        std::memset(p, 0, kLoosePropRecordSize);
        // The state word stays 0, which makes the reader skip the record; only the orientation is
        // filled in.
        if (prop.inUse == 0 || prop.sourceKind > kPropSpawnedPiece) {
            const Mat3 identity;
            for (int k = 0; k < 9; ++k)
                WriteF32(p + 24 + 4 * k, identity.m[k]);
            continue;
        }
        // 1 is an awake prop, 2 a resting one; 0 is kept for an empty slot.
        WriteU16(p, static_cast<uint16_t>(1 + prop.resting));
        // A spawned piece has no placement, so its model number is stored. For the other kinds the
        // reader finds model and scale through the placement.
        const int16_t index = prop.sourceKind == kPropSpawnedPiece ? prop.model : prop.objectIndex;
        WriteU16(p + 2, static_cast<uint16_t>(index));
        WriteU16(p + 4, static_cast<uint16_t>(prop.node));
        WriteU16(p + 6, static_cast<uint16_t>(prop.sourceKind));
        WriteF32(p + 8, prop.position.x);
        WriteF32(p + 12, prop.position.y);
        WriteF32(p + 16, prop.position.z);
        WriteF32(p + 20, prop.shadeValue);
        for (int k = 0; k < 9; ++k)
            WriteF32(p + 24 + 4 * k, prop.orientation.m[k]);
    }
}

bool ReadLoosePropRecords(LoosePropPool& pool, ByteSource& records) {
    // Slots still holding a prop let it go first, so that no body stays
    // registered for a slot that now only shows a record.
    for (LooseProp& prop : pool.LooseProps) {
        if (prop.inUse != 0) ReleaseBody(pool, prop);
        prop.inUse = 0;
    }
    pool.LoosePropCount = 0;
    // The size is checked before the first record is used; on failure the pool is already empty.
    if (!RecordsFit(records, kMaxLooseProps, kLoosePropRecordSize)) return false;
    const bool read =
        ReadRecords(records, kMaxLooseProps, kLoosePropRecordSize, [&](const uint8_t* p, uint64_t i) {
            const uint16_t state = LoadU16(p);
            const int16_t index = LoadI16(p + 2);
            const int16_t node = LoadI16(p + 4);
            const int16_t kind = LoadI16(p + 6);
            // The kind is checked before it is cast to PlacementList below.
            if (state == 0 || state > 2 || kind < kPropFromTrackObject || kind > kPropSpawnedPiece) return;
            if (pool.level == nullptr) return;
            const LevelGeometry& level = *pool.level;
            int32_t model = index;
            float scale = 1.0f;
            LevelPlacement* object = nullptr;
            if (kind != kPropSpawnedPiece) {
                object = level.Placement(static_cast<PlacementList>(kind), index);
                const LevelObjectDef* def = object != nullptr ? level.ObjectDef(object->def) : nullptr;
                if (def == nullptr) return;
                model = def->model;
                scale = level.CheckedScale(object->def, object->scale);
            }
            const PropModel* propModel = level.PropModelAt(model);
            // Node -1, the whole model, is allowed; other nodes must exist in the model.
            if (propModel == nullptr || node < -1 || node >= propModel->nodeCount) return;

            LooseProp& prop = pool.LooseProps[i];
            prop.inUse = 1;
            prop.resting = state == 2 ? 1 : 0;
            ++pool.LoosePropCount;
            prop.shadeValue = LoadF32(p + 20);
            prop.position = {LoadF32(p + 8), LoadF32(p + 12), LoadF32(p + 16)};
            for (int k = 0; k < 9; ++k)
                prop.orientation.m[k] = LoadF32(p + 24 + 4 * k);
            prop.sourceKind = kind;
            prop.node = node;
            prop.model = static_cast<int16_t>(model);
            prop.scale = scale;
            if (object != nullptr) {
                prop.objectIndex = index;
                // The same node test as IsWholeObject: the prop now stands for the placement,
                // which is marked gone.
                if (node < 1) object->gone = 1;
            }
        });
    if (!read) {
        // A read that breaks off may have filled some slots. They are freed again, and since no
        // body was registered here, clearing the marks is enough.
        for (LooseProp& prop : pool.LooseProps)
            prop.inUse = 0;
        pool.LoosePropCount = 0;
    }
    return read;
}

}  // namespace bm
