/*
 * Keeps the sparks and debris pieces that explosions leave behind, in fixed arrays inside
 * Explosions.debris. UpdateExplosionSparks moves a spark, lays fire clouds along the path it
 * covered and then ages it. Debris pieces sit in two lists: the live one, aged per step, and a
 * history stamped with the race clock, from which RestoreDebrisForReplay rebuilds the live one.
 * Valid entries are packed at the front of their arrays, so the counts alone tell what is in use.
 */
#include "effects/explosion_debris.h"

#include <algorithm>
#include <cmath>

#include "effects/explosions.h"
#include "platform/random.h"

namespace bm {

namespace {

// Seconds of life of the trail clouds, in turn.
constexpr float kTrailLifetimes[16] = {4, 5, 4, 6, 4, 5, 4, 7, 4, 5, 4, 6, 4, 5, 4, 7};

ExplosionDebris& Debris() {
    return Explosions.debris;
}

// One trail cloud at a point: a jitter of a sixteenth of the size each way.
void EmitTrailCloud(const EffectMoment& moment, ExplosionSpark& s, const float point[3], float cloudSize,
                    float lifetimeFactor) {
    // The offset from the path is half the jitter, while the full jitter becomes the cloud's
    // direction, so a cloud drifts towards the side it was displaced to. With size 1.6 the jitter
    // stays within 0.2 and the offset within 0.1.
    float jitter[3];
    for (float& j : jitter)
        j = s.size / 8.0f * (2.0f * SimpleRandomFloat() - 1.0f);
    const float at[3] = {point[0] + jitter[0] / 2.0f, point[1] + jitter[1] / 2.0f,
                         point[2] + jitter[2] / 2.0f};
    SpawnExplosionCloud(moment, kEventFire, at, jitter, cloudSize,
                        kTrailLifetimes[s.trailCycle] * lifetimeFactor);
    s.trailCycle = (s.trailCycle + 1) % 16;
}

// One step of a spark: its motion, then its trail.
void StepSpark(const EffectMoment& moment, ExplosionSpark& s, float dt, float gravity, float p, float q) {
    float* v = s.velocity;
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Drag grows with speed and is full from 50 units per second. As p is 0.1 to the power dt,
    // drag alone leaves a spark that fast a tenth of its velocity per second, however long the
    // steps are.
    const float k = std::min(0.02f * speed, 1.0f);
    const float f = k * (1.0f - p);
    float w[3];
    for (int i = 0; i < 3; ++i)
        w[i] = v[i] - f * v[i];
    w[1] -= 4.0f * gravity * dt;
    const float old[3] = {s.position[0], s.position[1], s.position[2]};
    for (int i = 0; i < 3; ++i) {
        // The mean of old and new velocity moves the spark, so v may be replaced only after this
        // line.
        s.position[i] += dt / 2.0f * (v[i] + w[i]);
        v[i] = w[i];
    }

    const float d[3] = {s.position[0] - old[0], s.position[1] - old[1], s.position[2] - old[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A spark that does not move lays nothing and keeps its remainder.
    if (!(distance > 0.0f)) return;
    const float size = s.size;
    float remainder = s.trailRemainder;
    // In the last second clouds shrink with the fourth root of the time left: 0.0625 s gives half
    // size. The max keeps a negative base, and so a NaN, out of pow.
    const float cloudSize = s.lifetime < 1.0f ? size * std::pow(std::max(s.lifetime, 0.0f), 0.25f) : size;
    const float lifetimeFactor = s.age < 1.0f ? (s.age + 1.0f) / 2.0f : 1.0f;
    float left;
    if (remainder <= distance) {
        left = distance - remainder;
        const float spacing = q * size;
        float point[3];
        const float first = 4.0f * q * remainder / distance;
        for (int i = 0; i < 3; ++i)
            point[i] = old[i] + first * d[i];
        EmitTrailCloud(moment, s, point, cloudSize, lifetimeFactor);
        // Bounded by the distance: a spacing of 0 or less lays no more.
        if (spacing > 0.0f) {
            const float step = spacing / distance;
            while (left >= spacing) {
                for (int i = 0; i < 3; ++i)
                    point[i] += step * d[i];
                EmitTrailCloud(moment, s, point, cloudSize, lifetimeFactor);
                left -= spacing;
            }
        }
        remainder = spacing - left;
    } else {
        // A move too short to reach the next cloud just counts down: remainder 0.5 and distance
        // 0.2 leave 0.3.
        left = distance;
    }
    s.trailRemainder = remainder - left;
}

}  // namespace

float TrailSpacing(int32_t particleDetail) {
    static constexpr float kSpacing[4] = {0.75f, 0.75f, 0.625f, 0.5f};
    return kSpacing[std::clamp(particleDetail, 0, 3)];
}

void SpawnExplosionSpark(const float position[3], float speed, float size, float lifetime) {
    ExplosionDebris& d = Debris();
    // Checked before the draws, so a full pool takes nothing from the random sequence.
    if (d.sparkCount >= kSparkCapacity) return;
    const float r1 = SimpleRandomFloat();
    const float r2 = SimpleRandomFloat();
    const float r3 = SimpleRandomFloat();
    const float r4 = SimpleRandomFloat();
    float u[3] = {2.0f * r3 - 1.0f, r2 + 0.25f, 2.0f * r1 - 1.0f};
    const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);  // at least 0.25
    ExplosionSpark& s = d.sparks[d.sparkCount++];
    s = ExplosionSpark{};
    for (int i = 0; i < 3; ++i) {
        s.velocity[i] = speed * (0.4f + 0.8f * r4) * u[i] / length;
        s.position[i] = position[i];
    }
    s.size = size;
    s.lifetime = lifetime;
    s.trailRemainder = 0.25f * size;
}

void UpdateExplosionSparks(float dt, float gravity, int32_t particleDetail, const EffectMoment& moment) {
    ExplosionDebris& d = Debris();
    const float p = std::pow(0.1f, dt);
    const float q = TrailSpacing(particleDetail);
    int32_t i = 0;
    while (i < d.sparkCount) {
        ExplosionSpark& s = d.sparks[i];
        StepSpark(moment, s, dt, gravity, p, q);
        s.age += dt;
        s.lifetime -= dt;
        if (s.lifetime <= 0.0f) {
            s = d.sparks[--d.sparkCount];  // the last one is handled next, in this slot
            continue;
        }
        ++i;
    }
}

void AgeDebrisPieces(float dt) {
    ExplosionDebris& d = Debris();
    int32_t kept = 0;
    for (int32_t i = 0; i < d.liveCount; ++i) {
        DebrisPiece piece = d.live[i];
        piece.age += dt;
        if (piece.age >= kDebrisLifetime) continue;
        d.live[kept++] = piece;
    }
    d.liveCount = kept;
}

void SpawnDebrisPiece(const float position[3], const float velocity[3], const float orientation[9],
                      float scale, const EffectMoment& at) {
    ExplosionDebris& d = Debris();
    if (d.liveCount >= kDebrisPieceCapacity) return;
    DebrisPiece piece;
    piece.setIndex = 0;
    std::copy_n(position, 3, piece.position);
    std::copy_n(velocity, 3, piece.velocity);
    std::copy_n(orientation, 9, piece.orientation);
    piece.scale = scale;
    piece.age = 0.0f;
    d.live[d.liveCount++] = piece;
    // A piece the live list refuses is not recorded either, but a full history still lets a piece
    // fly.
    if (d.historyCount < kDebrisHistoryCapacity) {
        piece.age = at.raceClock;
        d.history[d.historyCount++] = piece;
    }
}

float DebrisAlpha(float age) {
    // Both cases meet at 1 for an age of 2, and 2.5 gives 0.5. The live list is kept below 3 s, so
    // its pieces stay above 0.
    return age > 2.0f ? kDebrisLifetime - age : 1.0f;
}

void PruneDebrisHistory(float time) {
    ExplosionDebris& d = Debris();
    int32_t kept = 0;
    for (int32_t i = 0; i < d.historyCount; ++i) {
        if (d.history[i].age + kDebrisLifetime < time) continue;
        d.history[kept++] = d.history[i];
    }
    d.historyCount = kept;
}

void RestoreDebrisForReplay(float replayClock) {
    ExplosionDebris& d = Debris();
    d.liveCount = 0;
    for (int32_t i = 0; i < d.historyCount && d.liveCount < kDebrisPieceCapacity; ++i) {
        const float a = replayClock - d.history[i].age;
        // With the clock at 12, an entry from 10.5 returns at age 1.5; one from 8 is over and one
        // from 13 is yet to come. The history is left as it is, so the clock may also jump
        // backwards.
        if (!(a >= 0.0f && a < kDebrisLifetime)) continue;
        DebrisPiece piece = d.history[i];
        piece.age = a;
        d.live[d.liveCount++] = piece;
    }
}

}  // namespace bm
