#pragma once
// Point-sprite particles: sparks, water drops and flying stones. Three
// fixed emitters say how each sort moves and looks; the cars, the body
// deformation and gun hits emit particles one at a time (EmitParticle),
// thinned out as the pool fills. Particles fall, slow down by drag and fade
// over their last milliseconds; the particle pass draws them, sparks with
// trails (passes). Every emission is kept in a time-stamped history
// from which rewind and replay rebuild the particles (ReplayParticles).
//
// Positions are game units, velocities metres per second (a step moves a
// particle by velocity x time x 10), lifetimes milliseconds.
//
// Main thread only, but for ResetParticles at race load on the loading
// thread while the main thread does not run the race.

#include <cstdint>

#include "effects/effect_step.h"

namespace bm {

inline constexpr int32_t kParticleCapacity = 1024;
inline constexpr int32_t kParticleEmitters = 3;
inline constexpr int32_t kParticleHistoryCapacity = 16384;
inline constexpr int32_t kParticlePointCapacity = 8192;  // points of one fill

enum ParticleEmitterKind : uint16_t {
    kParticleSparks = 0,
    kParticleWaterDrops = 1,
    kParticleStones = 2,
};

struct Particle {
    float position[3] = {};
    float velocity[3] = {};
    float size = 0.0f;     // point size in world units
    uint32_t colour = 0;   // ARGB; alpha the full opacity
    int32_t lifetime = 0;  // milliseconds left
    int16_t next = -1;     // the next record of the same list; -1 ends it
};

// What EmitParticle is given, and what the history keeps.
struct ParticleDescriptor {
    uint16_t emitter = kParticleSparks;
    uint16_t lifetime = 0;  // milliseconds
    float position[3] = {};
    float velocity[3] = {};
    float size = 0.0f;
    uint32_t colour = 0;
};

struct ParticleEmitter {
    int32_t head = -1;       // its live particles, newest first
    int32_t pointCount = 0;  // points written for it by the last fill
    int32_t trailPoints = 1;
    float trailLength = 0.0f;
    int32_t fadeTime = 256;  // milliseconds; a power of two
    float dragBase = 1.0f;   // the velocity keeps dragBase^dt
    float gravity = 0.0f;    // m/s², negative down
    uint8_t additive = 0;
};

struct ParticleHistoryRecord {
    float time = 0.0f;  // race clock at the emission
    ParticleDescriptor descriptor;
};

struct ParticlePool {
    Particle particles[kParticleCapacity];
    int32_t freeHead = -1;
    int32_t liveCount = 0;
    int32_t budget = 0;  // 1024 minus the live count; 0 for a race without point sprites
    ParticleEmitter emitters[kParticleEmitters];
    ParticleHistoryRecord history[kParticleHistoryCapacity];
    int32_t historyCount = 0;
    float rebuildTime = -1.0f;  // the replay time the particles were last rebuilt for; -1 none
    // Raised by every change the drawing must see (its vertices are written
    // again when it differs from the one they were written for).
    uint32_t generation = 0;
};
extern ParticlePool Particles;

// The race load and restart: every particle freed, the emitter table set for
// the gravity (m/s²), the history emptied. Without point sprites
// (drawable false) the budget stays 0 for the race.
void ResetParticles(float gravity, bool drawable);

// Emits at most one particle: a draw of ten random bits must be below twice
// the budget. The emission is kept in the history, stamped with the moment's
// race clock, while it has room.
void EmitParticle(const ParticleDescriptor& descriptor, const EffectMoment& at);

// Once per simulation step.
void UpdateParticles(const EffectStep& step);

// Drops the history records older than the given race time.
void PruneParticleHistory(float oldestTime);

// Once per replay frame, for the replay time: plays the particles forward
// from the last rebuild, or clears them when the time moved backward or the
// race was running until now.
void ReplayParticles(float replayTime);

}  // namespace bm
