/*
 * Keeps the shared pool of smoke, spray and fire puffs: they start on request or from emitters,
 * move by formula, and are freed when their lifetime ends. Live spawns go through one routine,
 * which applies the budget and hands the finished cloud to the recorder. Motion depends on the
 * fields set at birth and the age, so the live step and the rebuild from records share the same
 * functions. Emitters refer to their owners by kind and index, so the update needs the owners
 * numbered as they were at collection.
 */
#include "effects/clouds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "effects/effect_recorder.h"
#include "effects/light_flares.h"
#include "effects/skid_marks.h"
#include "platform/random.h"

namespace bm {

// liveCount must equal the number of slots whose kind is not free: spawning tests it against the
// budget and the update stops its scan by it.
CloudPool Clouds;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

float Fraction() {
    return SimpleRandomFloat();
}

// The spin factor of a kind: fire turns slowly, spray fast.
float SpinFactor(uint16_t kind) {
    // No factor may be 0, since EncodeCloudRecord divides by it.
    if (kind == kCloudWaterSpray) return 5.0f;
    if (kind == kCloudFire || kind == kCloudFireLarge) return 0.3f;
    return 1.0f;
}

// Frees a slot of the pool.
void Free(Cloud& c) {
    // Only for a live cloud: freeing a slot twice would lower liveCount twice.
    c.kind = kCloudFree;
    --Clouds.liveCount;
}

// The first free slot among the first `budget` slots, -1 none.
int32_t FreeSlot(int32_t budget) {
    for (int32_t i = 0; i < budget; ++i) {
        if (Clouds.clouds[i].kind == kCloudFree) return i;
    }
    return -1;
}

void Spawn(const float position[3], const float direction[3], float startSize, float growth, float lifetime,
           uint32_t colour, int32_t kind, const EffectMoment& at) {
    if (kind < 1 || kind > kLastCloudKind) return;
    // Two views give 1024 clouds, so the total drawn over all views stays within 2048.
    const int32_t budget = kCloudCapacity / std::max(ViewCount, 1);
    CloudPool& pool = Clouds;
    if (pool.liveCount >= budget) return;
    const int32_t slot = FreeSlot(budget);
    if (slot < 0) return;
    ++pool.spawnTotal;
    ++pool.liveCount;
    Cloud& c = pool.clouds[slot];
    c.kind = static_cast<uint16_t>(kind);
    // The cap of 15 also fits the record's bytes: 15 x 16 = 240.
    c.lifetime = std::min(lifetime, kCloudLimit);
    c.growth = std::min(growth, kCloudLimit);
    c.startSize = kind == kCloudFireLarge ? startSize : std::min(startSize, kCloudLimit);
    for (int i = 0; i < 3; ++i)
        c.position[i] = c.startPosition[i] = position[i];
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // The speed comes from the length before the direction is normalised: (0, 3, 4) gives speed 50
    // and direction (0, 0.6, 0.8).
    c.speed = length * 10.0f;
    for (int i = 0; i < 3; ++i)
        c.direction[i] = length > 0.0f ? direction[i] / length : direction[i];
    const auto a = static_cast<int32_t>(SimpleRandom() % 2000u);
    const auto b = static_cast<int32_t>(SimpleRandom() % 2000u);
    // The draw 0 to 1999 gives -2 pi up to just under 2 pi; the spin below lies within 0.63 rad/s
    // before its factor. Both fit the record's signed bytes: 6.28 x 16 = 100 and 0.628 x 200 =
    // 125.
    c.startAngle = c.angle = static_cast<float>(a - 1000) * kTwoPi / 1000.0f;
    c.spin = static_cast<float>(b - 1000) * kTwoPi / 10000.0f * SpinFactor(c.kind);
    c.age = 0.0f;
    c.startTime = at.raceClock;
    c.colour = colour & 0xFFFFFFu;
    c.cameraDistance = 0.0f;
    if (at.recorder != nullptr) at.recorder->RecordCloud(c);
}

// The emitter's colour channel moved by the low four bits of a draw, -8 ... 7.
uint32_t JitterChannel(uint32_t colour, int shift) {
    const auto channel = static_cast<int32_t>((colour >> shift) & 0xFFu);
    const auto jitter = static_cast<int32_t>(SimpleRandom() % 16u) - 8;
    // Clamping keeps a channel from spilling into its neighbour: 250 + 7 becomes 255, not 257.
    return static_cast<uint32_t>(std::clamp(channel + jitter, 0, 255)) << shift;
}

void FireEmitter(const EmitterRef& e, const EmitterPlacement& p, const EffectMoment& at) {
    const EmitterNode& n = e.node;
    const float* r = p.rotation;
    const float s = p.scale;
    float position[3];
    float direction[3];
    for (int i = 0; i < 3; ++i) {
        position[i] =
            (r[i * 3] * n.position[0] + r[i * 3 + 1] * n.position[1] + r[i * 3 + 2] * n.position[2]) * s +
            p.position[i];
        direction[i] =
            r[i * 3] * n.direction[0] + r[i * 3 + 1] * n.direction[1] + r[i * 3 + 2] * n.direction[2];
    }
    for (float& v : position)
        v += (Fraction() - 0.5f) * s * 0.1f;
    // Jitter is added before scaling, so it grows with the owner. Without jitter, a unit direction
    // at scale 1 has length 0.5 here, which Spawn turns into speed 5.
    for (float& v : direction)
        v = s * 0.5f * (v + (Fraction() - 0.5f) * 0.1f);
    const float size = (0.85f + 0.3f * Fraction()) * n.size * s;
    // Separate statements fix the order of the draws: red, green, blue.
    uint32_t colour = JitterChannel(n.colour, 16);
    colour |= JitterChannel(n.colour, 8);
    colour |= JitterChannel(n.colour, 0);
    const float lifetime = (0.85f + 0.3f * Fraction()) * n.lifetime;
    Spawn(position, direction, size, 7.0f, lifetime, colour, kCloudEmitterSmoke, at);
}

// Little-endian fields of the records.
template <typename T>
void Store(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A scaled value truncated toward zero and saturated to [low, high]; NaN
// gives 0.
int64_t Saturate(float value, float scale, int64_t low, int64_t high) {
    // Worked in double because a float cannot hold INT32_MAX exactly. NaN must be caught before
    // the cast, which is undefined for it.
    const double v = std::trunc(static_cast<double>(value) * static_cast<double>(scale));
    if (std::isnan(v)) return 0;
    return static_cast<int64_t>(std::clamp(v, static_cast<double>(low), static_cast<double>(high)));
}

}  // namespace

void SpawnCloud(const EffectMoment& at, const float position[3], const float direction[3], float startSize,
                float growth, float lifetime, uint32_t colour, int32_t kind) {
    Spawn(position, direction, startSize, growth, lifetime, colour, kind, at);
}

void ResetEffectPools() {
    CloudPool& pool = Clouds;
    for (Cloud& c : pool.clouds)
        c.kind = kCloudFree;
    pool.liveCount = 0;
    pool.spawnTotal = 0;
    ResetFlarePool();
    ResetSkidMarks();
}

void CollectEmitterDummies(const EmitterOwners& owners) {
    CloudPool& pool = Clouds;
    pool.emitterCount = 0;
    EmitterNode nodes[kEmitterCapacity];
    for (uint32_t kind = 0; kind < kEmitterOwnerKinds; ++kind) {
        const EmitterOwnerSource* source = owners.sources[kind];
        if (source == nullptr) continue;
        const int32_t count = source->OwnerCount();
        for (int32_t owner = 0; owner < count && pool.emitterCount < kEmitterCapacity; ++owner) {
            const int32_t room = kEmitterCapacity - pool.emitterCount;
            // The clamp keeps a source's negative or too large count from running past the buffer
            // or the list.
            const int32_t found = std::clamp(source->EmitterNodes(owner, nodes, room), 0, room);
            for (int32_t k = 0; k < found; ++k) {
                EmitterRef& e = pool.emitters[pool.emitterCount++];
                e.ownerKind = kind;
                e.ownerIndex = static_cast<uint32_t>(owner);
                e.node = nodes[k];
            }
        }
    }
    // These are absolute clock times, so they presume a race clock starting at 0; the spread keeps
    // emitters of equal interval from firing together.
    for (int32_t i = 0; i < pool.emitterCount; ++i)
        pool.emitters[i].nextTime = Fraction() * pool.emitters[i].node.interval;
}

// Unlike ResetEffectPools, this leaves spawnTotal, the flares and the skid marks as they are.
void RestartClouds() {
    CloudPool& pool = Clouds;
    for (Cloud& c : pool.clouds)
        c.kind = kCloudFree;
    pool.liveCount = 0;
    for (int32_t i = 0; i < pool.emitterCount; ++i)
        pool.emitters[i].nextTime = 0.0f;
}

void UpdateEmitters(const EffectStep& step, const EmitterOwners& owners) {
    CloudPool& pool = Clouds;
    const float now = step.moment.raceClock;
    for (int32_t i = 0; i < pool.emitterCount; ++i) {
        EmitterRef& e = pool.emitters[i];
        if (e.nextTime > now) continue;
        // Set before the owner is asked, so an owner that does not emit now simply misses this
        // puff. Counting from now rather than from the old time gives at most one puff per step,
        // with no burst to catch up after a long step.
        e.nextTime = now + e.node.interval * (0.85f + 0.3f * Fraction());
        const EmitterOwnerSource* source =
            e.ownerKind < kEmitterOwnerKinds ? owners.sources[e.ownerKind] : nullptr;
        EmitterPlacement placement;
        if (source == nullptr || !source->Placement(static_cast<int32_t>(e.ownerIndex), placement)) continue;
        FireEmitter(e, placement, step.moment);
    }
    // A copy, because Free lowers liveCount during the scan. With three live clouds and the first
    // one freed, the changed count of 2 would end the loop before the third.
    const int32_t live = pool.liveCount;
    int32_t seen = 0;
    for (int32_t i = 0; i < kCloudCapacity && seen < live; ++i) {
        Cloud& c = pool.clouds[i];
        if (c.kind == kCloudFree) continue;
        ++seen;
        c.age += step.frameTime;
        // Written as a negation so that a NaN lifetime also frees the cloud.
        if (!(c.age < c.lifetime)) {
            Free(c);
            continue;
        }
        // Computed from the start position each time, so no error builds up over the steps.
        CloudPositionAt(c, c.age, step.gravity, c.position);
        c.angle = CloudAngleAt(c, c.age);
    }
}

void CloudPositionAt(const Cloud& c, float t, float gravity, float out[3]) {
    const float* p0 = c.startPosition;
    const float* d = c.direction;
    const float v = c.speed;
    auto decelerating = [&](float along) {
        for (int i = 0; i < 3; ++i)
            out[i] = p0[i] + d[i] * along;
    };
    auto ballistic = [&](float fall) {
        out[0] = p0[0] + d[0] * v * t;
        out[1] = p0[1] + (d[1] * v + fall * gravity * t) * t;
        out[2] = p0[2] + d[2] * v * t;
    };
    switch (c.kind) {
        case kCloudSmoke:
        case kCloudWaterSpray:
            // The path's derivative at t = 0 is v, then falls as v / (1 + 5t); after one second
            // the cloud has gone about 0.36 v.
            decelerating(v * 0.2f * std::log(1.0f + 5.0f * t));
            break;
        case kCloudEmitterSmoke: {
            decelerating(v * 0.2f * std::log(1.0f + 5.0f * t));
            // Both branches give 1 with slope 1 at t = 2, so the drift speeds up and then runs on
            // evenly without a jerk. At t = 3, w = 2 moves the puff 20 along x and 40 up.
            float w = t < 2.0f ? 0.25f * t * t : t - 1.0f;
            // The factor is 1 at size 5, so larger puffs drift faster without a jump at the limit.
            if (c.startSize > 5.0f) w = c.startSize * w * 0.2f;
            out[0] += 10.0f * w;
            out[1] += 20.0f * w;
            break;
        }
        case kCloudHeavySmoke:
        case kCloudWaterDrops:
            // The factor multiplies gravity x t squared, so -5 means a fall at ten times gravity;
            // a positive factor rises.
            ballistic(-5.0f);
            break;
        case kCloudFire:
        case kCloudFireLarge:
            decelerating(v * 0.05f * std::log(1.0f + 20.0f * t));
            break;
        case kCloudEmbers:
            ballistic(2.5f);
            break;
        case kCloudBurningPart:
            ballistic(-2.0f);
            break;
        default:
            std::copy_n(c.position, 3, out);
            break;
    }
}

float CloudAngleAt(const Cloud& c, float t) {
    // fmod keeps the sign of its first operand, so a negative angle needs a full turn added: -pi/2
    // becomes 3 pi/2.
    float angle = std::fmod(c.startAngle + c.spin * t, kTwoPi);
    if (angle < 0.0f) angle += kTwoPi;
    return angle;
}

uint32_t PackUnitVector(const float v[3]) {
    uint32_t packed = 0;
    for (int i = 0; i < 3; ++i) {
        // -1 gives 0, 0 gives 128 and 1 gives 255; NaN is packed like 0.
        const float b = std::floor(v[i] * 127.5f + 128.0f);
        packed |= static_cast<uint32_t>(std::isnan(b) ? 128.0f : std::clamp(b, 0.0f, 255.0f)) << (8 * i);
    }
    return packed;
}

CloudRecord EncodeCloudRecord(const Cloud& c) {
    CloudRecord r;
    uint8_t* b = r.bytes;
    Store(b + 0, c.startTime);
    b[4] = static_cast<uint8_t>(Saturate(c.lifetime, 16.0f, 0, 255));
    for (int i = 0; i < 3; ++i)
        b[5 + i] = static_cast<uint8_t>(static_cast<int8_t>(Saturate(c.direction[i], 120.0f, -128, 127)));
    b[8] = static_cast<uint8_t>(static_cast<int8_t>(Saturate(c.startAngle, 16.0f, -128, 127)));
    // The kind's factor is divided out to stay in range: spray at 3 rad/s stores 0.6 x 200 = 120,
    // and decoding multiplies by 5 again.
    b[9] =
        static_cast<uint8_t>(static_cast<int8_t>(Saturate(c.spin / SpinFactor(c.kind), 200.0f, -128, 127)));
    b[10] = static_cast<uint8_t>(Saturate(c.startSize, c.kind == kCloudFireLarge ? 4.0f : 16.0f, 0, 255));
    b[11] = static_cast<uint8_t>(Saturate(c.growth, 16.0f, 0, 255));
    // The cast sets the stored width: Saturate returns 64 bits, which would run on into the colour
    // word.
    Store(b + 12, static_cast<int32_t>(Saturate(c.speed, 16384.0f, INT32_MIN, INT32_MAX)));
    Store(b + 16, (c.colour & 0xFFFFFFu) | static_cast<uint32_t>(c.kind & 0xFFu) << 24);
    for (int i = 0; i < 3; ++i)
        Store(b + 20 + 4 * i, c.startPosition[i]);
    return r;
}

bool DecodeCloudRecord(const CloudRecord& r, Cloud& c) {
    const uint8_t* b = r.bytes;
    const uint32_t word = Load<uint32_t>(b + 16);
    const uint32_t kind = word >> 24;
    // Checked before anything is written, so a rejected record leaves the output untouched.
    if (kind < 1 || kind > kLastCloudKind) return false;
    c = Cloud{};
    c.kind = static_cast<uint16_t>(kind);
    c.colour = word & 0xFFFFFFu;
    c.startTime = Load<float>(b + 0);
    c.lifetime = static_cast<float>(b[4]) / 16.0f;
    for (int i = 0; i < 3; ++i)
        c.direction[i] = static_cast<float>(static_cast<int8_t>(b[5 + i])) / 120.0f;
    c.startAngle = c.angle = static_cast<float>(static_cast<int8_t>(b[8])) / 16.0f;
    // Needs the kind set above, as SpinFactor reads it.
    c.spin = static_cast<float>(static_cast<int8_t>(b[9])) / 200.0f * SpinFactor(c.kind);
    c.startSize = static_cast<float>(b[10]) / (c.kind == kCloudFireLarge ? 4.0f : 16.0f);
    c.growth = static_cast<float>(b[11]) / 16.0f;
    c.speed = static_cast<float>(Load<int32_t>(b + 12)) / 16384.0f;
    for (int i = 0; i < 3; ++i)
        c.position[i] = c.startPosition[i] = Load<float>(b + 20 + 4 * i);
    return true;
}

void RebuildCloudsFromRecords(std::span<const CloudRecord> records, float t, float gravity) {
    CloudPool& pool = Clouds;
    for (Cloud& c : pool.clouds)
        c.kind = kCloudFree;
    pool.liveCount = 0;
    for (const CloudRecord& record : records) {
        // The whole capacity counts here, not the budget per view; when it is full, the later
        // records are dropped.
        if (pool.liveCount >= kCloudCapacity) break;
        Cloud c;
        if (!DecodeCloudRecord(record, c)) continue;
        // Start 10 with lifetime 2 is alive at 10 but not at 12. The lifetime was truncated to
        // sixteenths, so a rebuilt cloud can end slightly earlier than the live one did.
        if (!(c.startTime <= t && t < c.startTime + c.lifetime)) continue;
        c.age = t - c.startTime;
        CloudPositionAt(c, c.age, gravity, c.position);
        c.angle = CloudAngleAt(c, c.age);
        pool.clouds[pool.liveCount++] = c;
    }
}

}  // namespace bm
