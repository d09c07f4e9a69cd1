#pragma once
// Loose props: free bodies that were not bodies when the level was loaded.
// A scenery object a car, another prop or an explosion knocked over
// (physics/knocked_scenery.h decides when), or a piece that broke off a car
// or a traffic vehicle. They live in a fixed pool of 128 slots whose bodies
// are registered with the race's physics world; when the pool is full the
// oldest prop is recycled.
//
// A prop record keeps its own copy of the game-side state (position in game
// units, orientation with the body's axes as columns, velocities); the two
// copy functions move it to and from the body. The pool is also what the
// replay stores every recorded frame: 128 records of 60 bytes.
//
// Links: ResetPhysicsWorld points the race's pool at the race's world and
// level (physics/race_physics.h); DestroyPhysicsWorld clears the pool and
// cuts the links. The race load fills the prop model records of the level
// tables (PropModels, PropNodes, the object definitions' masses and sounds,
// physics/level_tables.h) and sets the three crash samples (sounds).
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <span>

#include "physics/moving_object.h"
#include "physics/rigid_body.h"
#include "platform/vec3.h"

namespace bm {

class ByteSource;
struct RenderView;
class ConvexShape;
class LevelGeometry;
class PhysicsWorld;
struct LevelObjectDef;

inline constexpr int32_t kMaxLooseProps = 128;
inline constexpr int32_t kMaxKnockedObjects = 1024;
inline constexpr int32_t kMaxKnockEvents = 2048;
// Bytes of one slot's replay record, and of a recorded frame's records.
inline constexpr size_t kLoosePropRecordSize = 60;
inline constexpr size_t kLoosePropFrameSize = kLoosePropRecordSize * kMaxLooseProps;

// Where a prop came from.
enum : int16_t {
    kPropFromTrackObject = 0,
    kPropFromSceneObject = 1,
    kPropFromDynamicObject = 2,
    kPropSpawnedPiece = 3,
};

// One slot of the pool. The prop answers the moving-object queries as a
// loose scenery object (its LinkState is its serial, so a recycled slot is a
// new object).
class LooseProp final : public MovingObject {
public:
    LooseProp();
    ~LooseProp() override;
    LooseProp(const LooseProp&) = delete;
    LooseProp& operator=(const LooseProp&) = delete;

    [[nodiscard]] int32_t Kind() const override { return kMovingLooseProp; }
    [[nodiscard]] Vec3 Position() const override { return body.position * 10.0f; }
    [[nodiscard]] Vec3 Velocity() const override { return body.velocity; }
    [[nodiscard]] Mat3 Rotation() const override { return body.rotation; }
    [[nodiscard]] float Mass() const override { return body.mass; }
    [[nodiscard]] MovingBounds Bounds() const override { return {nodeBoundsMin, nodeBoundsMax}; }
    [[nodiscard]] int32_t LinkState() const override { return serial; }

    // Every field back to a new slot's value (the body initialised, no owned
    // shape); the body's owner link is kept.
    void Reset();

    // A new slot (and Reset) holds zeros everywhere but the body (initialised)
    // and the orientation (zero too); the spawns fill what they need.
    RigidBody body;
    uint16_t inUse = 0;
    uint16_t resting = 0;     // the body was asleep at the last update
    int16_t looseClass = 0;   // of the object definition; 2 for a spawned piece; 4 raises the box bottom
    int16_t sourceKind = 0;   // kPropFrom…
    int16_t shade = 0;        // copied from the source object
    float shadeValue = 0.0f;  // the same as a float
    float scale = 0.0f;
    Vec3 position;          // game units
    Vec3 previousPosition;  // position before the last copy from the body
    Vec3 velocity;          // m/s, world axes
    // The body's angular velocity in the body's own axes with its x and y
    // components negated.
    Vec3 angularVelocity;
    Mat3 orientation;   // columns: the body's axes (the transpose of the body rotation)
    Vec3 centreOffset;  // game units, model space: centre of mass of the shapes or of the box
    float boxMass = 0.0f;
    Vec3 boxInertia;  // diagonal
    float drag = 0.0f;
    float waterLevel = 0.0f;  // game units; -5000 none
    float splashTime = 0.0f;  // race clock
    float boxRadius = 0.0f;   // model (or node) radius times scale
    // The corners of the box BuildBodyFromModel made, game units, model
    // space: (min x, min y, max z), (max x, min y, max z), (max x, min y, min
    // z), (min x, min y, min z), then the same four at max y.
    Vec3 boxCorners[8];
    // The box of the prop's model (or node), game units, as the model
    // records give it.
    Vec3 boxMin;
    Vec3 boxMax;
    // The box of the prop's node (the first node's for a whole model): what
    // Bounds answers.
    Vec3 nodeBoundsMin;
    Vec3 nodeBoundsMax;
    // The box built for this prop when its model has no collision shapes;
    // the body's shape list then points to it.
    std::unique_ptr<ConvexShape> ownedShape;
    int16_t objectIndex = 0;  // in the source object's list (kinds 0 to 2)
    int16_t model = 0;        // model index, -1 none
    int16_t node = 0;         // -1: the whole model
    int32_t serial = 0;
    int32_t hitSound = 0;  // sample indices, -1 none
    int32_t secondHitSound = 0;
    int32_t owner = 0;   // car credited with the prop, -1 none
    int32_t points = 0;  // damage points of the source object or node
    int32_t pointsLeft = 0;
};

// The sample indices of the crash sounds (the race set-up loads them), -1
// while not loaded.
struct LoosePropSounds {
    int32_t crashHigh = -1;  // "Sounds\ko_carterr_1_h.wav"
    int32_t crashLow = -1;   // "Sounds\ko_carterr_1_l.wav"
    int32_t carCarLow = -1;  // "Sounds\ko_carcar_1_l.wav"
};

// A knock or restore event of the knock history.
struct KnockEvent {
    float time = 0.0f;  // race clock
    uint32_t id = 0;    // knocked id, with bit 31 set for a knock; kCancelledKnockEvent until compacted
};
inline constexpr uint32_t kKnockEventBit = 0x80000000u;
inline constexpr uint32_t kCancelledKnockEvent = 0xFFFFFFFFu;

// The knocked id of a placed object: (list << 24) + index.
inline uint32_t KnockedId(int32_t list, int32_t index) {
    return (static_cast<uint32_t>(list) << 24) + static_cast<uint32_t>(index);
}

// Objects that are down with no prop standing for them, and the history of
// knocks and restores the replay rebuilds them from.
struct KnockedScenery {
    uint32_t KnockedObjects[kMaxKnockedObjects] = {};
    int32_t KnockedObjectCount = 0;
    KnockEvent KnockHistory[kMaxKnockEvents];
    int32_t KnockEventCount = 0;
};

struct LoosePropPool {
    LoosePropPool();
    LoosePropPool(const LoosePropPool&) = delete;
    LoosePropPool& operator=(const LoosePropPool&) = delete;

    LooseProp LooseProps[kMaxLooseProps];
    // Slots filled since the last clear (the pool never frees one slot on its
    // own, so outside replays the filled slots are 0 .. LoosePropCount - 1).
    int32_t LoosePropCount = 0;
    int32_t LoosePropSerial = 0;      // the next serial
    int32_t AwakeLoosePropCount = 0;  // props awake at the last update
    LoosePropSounds sounds;
    KnockedScenery knocked;

    // Links, not owned: the world the bodies are registered with (null: none
    // is), and the level whose objects and models the props come from.
    PhysicsWorld* world = nullptr;
    const LevelGeometry* level = nullptr;
};

// The race's pool.
extern LoosePropPool RaceLooseProps;

// The pool slot whose body this is (by the body's owner link), null when the
// body is no prop of this pool.
LooseProp* LoosePropOfBody(LoosePropPool& pool, const RigidBody& body);

// Frees every slot (their bodies leave the world, their owned boxes are
// destroyed), zeroes the counters and forgets the knocked objects and the
// knock history (race load).
void ClearLooseProps(LoosePropPool& pool);

// A piece of a model (node -1: the whole model) at a position (game units)
// with an orientation (columns: the piece's axes) and a scale, registered
// with the world. objDefIndex (-1 none) gives its sounds. Never null: when
// the pool is full the oldest prop is recycled. raceClock stamps the knock
// event of a recycled whole object.
LooseProp* SpawnLooseProp(LoosePropPool& pool, float raceClock, int32_t objDefIndex, int32_t model,
                          int32_t node, const Vec3& position, const Mat3& orientation, float scale);
// A whole scenery object, registered with the world; the caller sets the
// placement and the rest and then calls CopyObjectStateToBody. Null when the
// object definition does not exist or is not kickable.
LooseProp* SpawnKickedObject(LoosePropPool& pool, float raceClock, int32_t objDefIndex, float scale);

// Gives a record's body its shapes and fills the record's box data from
// record.model, record.node and record.looseClass: the model's collision
// list (or the node's group of it), or else a box around the model (or
// node) bounds, either the record's own (ownedShape) or, with useSharedBox,
// the level's shared object box. A scale that is not positive and finite
// counts as 1 (logged once per object definition).
void BuildBodyFromModel(const LevelGeometry& level, const LoosePropSounds& sounds, LooseProp& record,
                        float scale, bool useSharedBox);

// The record's state into its body (and the body's mass, collision fields
// and derived state), and back.
void CopyObjectStateToBody(LooseProp& record);
void CopyBodyStateToObject(LooseProp& record);

// Queues every prop closer than 4000 game units to the view in the model
// draw list (render/frame_constants.h).
void SubmitLoosePropsForRender(const LoosePropPool& pool, const RenderView& view);

// What ResetLooseProps needs of the race.
struct LoosePropClocks {
    float raceClock = 0.0f;
    bool replaying = false;    // a replay plays: the knocked objects come from the history
    float replayClock = 0.0f;  // the time of the replay frame
};

// Puts every knocked object back (or, during a replay, rebuilds the gone
// flags from the history), takes every prop's body out of the world and
// frees every slot (restarts, race end, before each replay frame).
void ResetLooseProps(LoosePropPool& pool, const LoosePropClocks& clocks);
// Registers the bodies of the filled slots again after a replay or rewind,
// each with the body state it kept.
void CreateLoosePropBodies(LoosePropPool& pool);

// The replay records of all 128 slots (kLoosePropFrameSize bytes).
void WriteLoosePropRecords(const LoosePropPool& pool, std::span<uint8_t> out);
// Fills the slots from the next frame of records of the source (after
// ResetLooseProps; no body is created). False, with every slot free, when
// the source holds less than one frame; a damaged record leaves its slot
// free.
[[nodiscard]] bool ReadLoosePropRecords(LoosePropPool& pool, ByteSource& records);

}  // namespace bm
