#pragma once
// What explosions leave behind: sparks, invisible points thrown out of the
// fireball that fly under drag and strong gravity and lay a trail of fire
// clouds, and debris pieces, each one debris set (world/debris_set.h) that
// the debris pass animates from the time since the explosion. Pieces live 3
// seconds; a time-stamped history of them lets the replay show them again.
// UpdateExplosions advances both (effects/explosions.h).
//
// Main thread only.

#include <cstdint>

#include "effects/effect_step.h"

namespace bm {

inline constexpr int32_t kSparkCapacity = 64;
inline constexpr int32_t kDebrisPieceCapacity = 32;
inline constexpr int32_t kDebrisHistoryCapacity = 256;
inline constexpr float kDebrisLifetime = 3.0f;

struct ExplosionSpark {
    float position[3] = {};
    float velocity[3] = {};  // game units per second
    float size = 0.0f;       // size of the trail clouds and base of their spacing
    float lifetime = 0.0f;   // seconds left
    float age = 0.0f;
    float trailRemainder = 0.0f;  // governs where the next trail cloud goes
    int32_t trailCycle = 0;       // 0 ... 15, into the trail lifetimes
};

struct DebrisPiece {
    int32_t setIndex = 0;
    float position[3] = {};  // where the set's pieces start
    float velocity[3] = {};  // drift of the whole set
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // row by row
    float scale = 1.0f;
    float age = 0.0f;  // live list: seconds since it appeared; history: race clock when it appeared
};

struct ExplosionDebris {
    ExplosionSpark sparks[kSparkCapacity];
    int32_t sparkCount = 0;
    DebrisPiece live[kDebrisPieceCapacity];
    int32_t liveCount = 0;
    DebrisPiece history[kDebrisHistoryCapacity];
    int32_t historyCount = 0;
};

// The trail cloud spacing factor of a "ParticleDetail" (clamped to 0 ... 3).
float TrailSpacing(int32_t particleDetail);

// A spark of a spark event: random direction (always a little upward),
// speed from the event's. Nothing when 64 live.
void SpawnExplosionSpark(const float position[3], float speed, float size, float lifetime);
// Moves the sparks, lays their trails and drops the spent ones.
void UpdateExplosionSparks(float dt, float gravity, int32_t particleDetail, const EffectMoment& moment);
// Ages the pieces; a piece goes at 3 s.
void AgeDebrisPieces(float dt);
// A piece of a debris event, also kept in the history (when the live list
// has room).
void SpawnDebrisPiece(const float position[3], const float velocity[3], const float orientation[9],
                      float scale, const EffectMoment& at);
// The opacity a piece is drawn with at an age: full for 2 s, then fading
// out over its last second.
float DebrisAlpha(float age);
// Drops the history entries that ended before the time.
void PruneDebrisHistory(float time);
// The live pieces of the replay time, from the history.
void RestoreDebrisForReplay(float replayClock);

}  // namespace bm
