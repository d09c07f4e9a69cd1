#pragma once
// Smoke and fire clouds: the soft camera-facing puffs of tyre smoke and
// dust, exhaust and damage smoke, water spray and drops, fire, embers and
// burning parts. Other parts spawn them one at a time (SpawnCloud); every
// emitter dummy placed in the scenario or in the model of a scene object or
// vehicle spawns them at its own rate (CollectEmitterDummies at race load,
// UpdateEmitters every step). A cloud moves along a closed-form path that
// depends only on its fields and its age (CloudPositionAt), so the replay
// rebuilds the live clouds for any time from the records of the spawns
// (RebuildCloudsFromRecords). The cloud pass draws them (passes).
//
// Coordinates are game units (y up), times seconds of the race clock.
//
// Threads: CollectEmitterDummies runs on the race loading thread while the
// main thread does not run the race; everything else on the main thread.

#include <cstdint>
#include <span>

#include "effects/effect_step.h"

namespace bm {

inline constexpr int32_t kCloudCapacity = 2048;
inline constexpr int32_t kEmitterCapacity = 2048;
inline constexpr float kCloudLimit = 15.0f;  // the cap of lifetimes, growth factors and most sizes

// Cloud kinds.
enum CloudKind : uint16_t {
    kCloudFree = 0,
    kCloudSmoke = 1,         // tyre smoke, dust, damage smoke: decelerating
    kCloudHeavySmoke = 2,    // ballistic, strong gravity (no caller spawns it)
    kCloudEmitterSmoke = 3,  // emitter dummies: decelerating with a drift
    kCloudWaterSpray = 4,    // decelerating, spins five times as fast
    kCloudWaterDrops = 5,    // ballistic, strong gravity
    kCloudFire = 6,          // fast decelerating, slow spin
    kCloudFireLarge = 7,     // like 6, its size not capped
    kCloudEmbers = 8,        // ballistic, rising
    kCloudBurningPart = 9,   // ballistic, weak gravity, animated
};
inline constexpr uint16_t kLastCloudKind = 9;

struct Cloud {
    uint16_t kind = kCloudFree;  // 0 the slot is free
    float position[3] = {};      // current centre
    float startPosition[3] = {};
    float direction[3] = {};  // unit direction of travel (the given vector when its length is 0)
    float speed = 0.0f;       // length of the given direction x 10
    float startSize = 0.0f;   // half-width of the billboard at birth
    float lifetime = 0.0f;
    float age = 0.0f;
    float growth = 0.0f;          // growth of the size over the life
    float startAngle = 0.0f;      // billboard rotation at spawn, radians
    float angle = 0.0f;           // current rotation in [0, 2 pi)
    float spin = 0.0f;            // radians per second
    float startTime = 0.0f;       // race clock at spawn
    float cameraDistance = 0.0f;  // written by the cloud pass for the view it draws
    uint32_t colour = 0;          // 0x00RRGGBB tint
};

// An emitter dummy as the emitters read it (the fields of the owner's
// dummy record): puff half-width, seconds between puffs, puff lifetime,
// colour 0x00RRGGBB, direction (its length sets the speed) and position in
// the owner's frame.
struct EmitterNode {
    float size = 0.0f;
    float interval = 0.0f;
    float lifetime = 0.0f;
    uint32_t colour = 0;
    float direction[3] = {};
    float position[3] = {};
};

// Who owns emitters, in the order the collection visits them.
enum EmitterOwnerKind : uint32_t {
    kEmitterScenario = 0,  // the scenario's own dummy list (owner index = the dummy's index)
    kEmitterSceneObject = 1,
    kEmitterTrackObject = 2,
    kEmitterDynamicObject = 3,
    kEmitterPathObject = 4,
    kEmitterCar = 5,
    kEmitterTrafficCar = 6,
    kEmitterTrailer = 7,
    kEmitterTrain = 8,
    kEmitterHelicopter = 9,
};
inline constexpr int32_t kEmitterOwnerKinds = 10;

// Where an owner stands when its emitter fires: a local vector v goes to
// rotation·v (row by row: world.x = r0 v.x + r1 v.y + r2 v.z), positions are
// then scaled and moved to the position; directions are only rotated.
struct EmitterPlacement {
    float rotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {};
    float scale = 1.0f;
};

// The owners of one kind, as the owning layer sees them (the scenario world
// for kinds 0 to 4, the vehicles and the traffic for the others).
class EmitterOwnerSource {
public:
    // Owners of this kind; their indices are 0 ... count - 1.
    virtual int32_t OwnerCount() const = 0;
    // The emitter dummies of an owner, in the order of its model, at most
    // room of them into out; the number written. 0 for an owner that is left
    // out (no model, a model without dummies, a released trailer ...).
    virtual int32_t EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const = 0;
    // At a firing: false when the owner does not emit now (knocked loose,
    // off the throttle, not in use ...); else its placement.
    virtual bool Placement(int32_t owner, EmitterPlacement& out) const = 0;

protected:
    ~EmitterOwnerSource() = default;
};

// One source per owner kind; null: that kind has no owners.
struct EmitterOwners {
    const EmitterOwnerSource* sources[kEmitterOwnerKinds] = {};
};

struct EmitterRef {
    uint32_t ownerKind = 0;
    uint32_t ownerIndex = 0;
    float nextTime = 0.0f;  // race clock of the next firing
    EmitterNode node;
};

struct CloudPool {
    Cloud clouds[kCloudCapacity];
    int32_t liveCount = 0;
    int32_t spawnTotal = 0;  // spawns since the race load (statistics)
    EmitterRef emitters[kEmitterCapacity];
    int32_t emitterCount = 0;
};
extern CloudPool Clouds;

// Starts one cloud unless the budget (2048 divided by the number of race
// views, at least one view counted) is used up or no slot among the first
// budget slots is free; stamped with the moment's race clock and handed to
// its recorder. Lifetimes, growth factors and sizes (but the size of kind 7)
// above 15 are cut to 15; kinds outside 1 to 9 start nothing.
void SpawnCloud(const EffectMoment& at, const float position[3], const float direction[3], float startSize,
                float growth, float lifetime, uint32_t colour, int32_t kind);

// The race load: every cloud freed, the counters 0; also the light-flare
// pool rebuilt and the skid-mark ring emptied.
void ResetEffectPools();

// Builds the emitter list from the owners (race loading thread, after the
// scenario and every vehicle are loaded) and draws every emitter's first
// firing time (a fraction of its interval).
void CollectEmitterDummies(const EmitterOwners& owners);

// The restart of a race: every cloud freed and every emitter's timer 0. The
// restart then collects the emitters again (CollectEmitterDummies), which
// draws their first firings as at load (the race clock starts again at 0).
void RestartClouds();

// Once per simulation step: lets the due emitters fire, then ages, moves and
// frees the clouds.
void UpdateEmitters(const EffectStep& step, const EmitterOwners& owners);

// The position of a cloud at an age (its motion rule) and its rotation.
void CloudPositionAt(const Cloud& cloud, float age, float gravity, float out[3]);
float CloudAngleAt(const Cloud& cloud, float age);

// Packs a vector of components in [-1, 1] into bytes 0 to 2 (x lowest):
// floor(v x 127.5 + 128); byte 3 is 0.
uint32_t PackUnitVector(const float v[3]);

// The replay's record of one spawn, 32 bytes little-endian:
//   0  f32     start time
//   4  u8      lifetime x 16
//   5  3 x i8  direction x 120
//   8  i8      start angle x 16
//   9  i8      spin x 200, before its kind's factor (x5 kind 4, x0.3 kinds 6, 7)
//   10 u8      start size x 16 (kind 7: x 4)
//   11 u8      growth x 16
//   12 i32     speed x 16384
//   16 u32     colour in the low 24 bits, kind in the high 8
//   20 3 x f32 start position
// Scaled values are truncated toward zero and saturate at their field's
// range.
inline constexpr int32_t kCloudRecordSize = 32;
struct CloudRecord {
    uint8_t bytes[kCloudRecordSize] = {};
};
CloudRecord EncodeCloudRecord(const Cloud& cloud);
// The spawn a record describes (age 0, at its start); false for a kind
// outside 1 to 9.
[[nodiscard]] bool DecodeCloudRecord(const CloudRecord& record, Cloud& out);

// Replaces the pool by the clouds that the records leave alive at the time
// t (start time <= t < start time + lifetime), each aged and placed by its
// motion rule; records of other kinds are dropped, and at most 2048 clouds
// are kept.
void RebuildCloudsFromRecords(std::span<const CloudRecord> records, float t, float gravity);

}  // namespace bm
