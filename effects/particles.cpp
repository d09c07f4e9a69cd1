/*
 * Moves particles between a free list and one list per emitter, all chained through next. During
 * the race EmitParticle creates a particle and logs it, and UpdateParticles ages and moves the
 * live ones; in replay, ReplayParticles creates them again from the log and advances them with the
 * same Step. rebuildTime links the two modes: the live update sets it negative, which tells the
 * next replay frame that particles still alive came from the race.
 */
#include "effects/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"

namespace bm {

ParticlePool Particles;

namespace {

// The three emitters: sparks with trails and additive blending, drops and
// stones.
ParticleEmitter EmitterSettings(int32_t kind, float gravity) {
    ParticleEmitter e;
    switch (kind) {
        case kParticleSparks:
            e.trailPoints = 8;
            e.trailLength = 2.0f;
            e.fadeTime = 256;
            e.dragBase = 0.1f;
            e.gravity = -gravity * 0.5f;
            e.additive = 1;
            break;
        case kParticleWaterDrops:
            e.fadeTime = 32;
            e.gravity = -gravity;
            break;
        default:
            e.fadeTime = 256;
            e.gravity = -gravity;
            break;
    }
    return e;
}

// Every particle freed and the emitter lists emptied; the settings stay.
void ClearPool(ParticlePool& pool) {
    for (int32_t i = 0; i < kParticleCapacity; ++i)
        pool.particles[i].next = static_cast<int16_t>(i + 1 < kParticleCapacity ? i + 1 : -1);
    pool.freeHead = 0;
    for (ParticleEmitter& e : pool.emitters) {
        e.head = -1;
        e.pointCount = 0;
    }
    pool.budget = pool.budget + pool.liveCount;
    pool.liveCount = 0;
    ++pool.generation;
}

void Create(ParticlePool& pool, const ParticleDescriptor& d) {
    const int32_t index = pool.freeHead;
    if (index < 0 || d.emitter >= kParticleEmitters) return;
    Particle& p = pool.particles[index];
    pool.freeHead = p.next;
    for (int i = 0; i < 3; ++i) {
        p.position[i] = d.position[i];
        p.velocity[i] = d.velocity[i];
    }
    p.size = d.size;
    p.colour = d.colour;
    p.lifetime = d.lifetime;
    ParticleEmitter& e = pool.emitters[d.emitter];
    p.next = static_cast<int16_t>(e.head);
    e.head = index;
    ++pool.liveCount;
    --pool.budget;
}

// Whole milliseconds of a step, saturated to 32 bits.
int32_t Milliseconds(float dt) {
    // Cuts the fraction: a step of 1/60 s takes 16 ms off a lifetime, not 16.67.
    const double ms = std::trunc(static_cast<double>(dt) * 1000.0);
    return static_cast<int32_t>(std::clamp(ms, 0.0, 2147483647.0));
}

// Steps every live particle by dt seconds.
void Step(ParticlePool& pool, float dt) {
    const int32_t ms = Milliseconds(dt);
    ParticleEmitter& sparks = pool.emitters[kParticleSparks];
    for (int32_t i = sparks.head, n = 0; i >= 0 && n < kParticleCapacity; i = pool.particles[i].next, ++n) {
        Particle& p = pool.particles[i];
        // Rising sparks get their gravity here and again in the main loop: with 9.8 passed to the
        // reset, -4.9 twice while rising and once while falling.
        if (p.velocity[1] > 0.0f) p.velocity[1] += sparks.gravity * dt;
    }
    for (ParticleEmitter& e : pool.emitters) {
        // Raising to dt makes drag independent of the step length: with base 0.1, two half-second
        // steps keep 0.316 each, together 0.1 like one full second.
        const float drag = std::pow(e.dragBase, dt);
        int32_t previous = -1;
        int32_t i = e.head;
        for (int32_t n = 0; i >= 0 && n < kParticleCapacity; ++n) {
            Particle& p = pool.particles[i];
            // Saved before the free list takes over p.next.
            const int32_t next = p.next;
            p.lifetime = p.lifetime > INT32_MIN + ms ? p.lifetime - ms : INT32_MIN;
            if (p.lifetime <= 0) {
                if (previous < 0) {
                    e.head = next;
                } else {
                    pool.particles[previous].next = static_cast<int16_t>(next);
                }
                p.next = static_cast<int16_t>(pool.freeHead);
                pool.freeHead = i;
                --pool.liveCount;
                ++pool.budget;
            } else {
                p.velocity[1] = (p.velocity[1] + e.gravity * dt) * drag;
                p.velocity[0] *= drag;
                p.velocity[2] *= drag;
                for (int k = 0; k < 3; ++k)
                    p.position[k] += p.velocity[k] * dt * 10.0f;
                // Advances past survivors only, so a run of expired particles is unlinked from the
                // same predecessor.
                previous = i;
            }
            i = next;
        }
    }
    ++pool.generation;
}

}  // namespace

void ResetParticles(float gravity, bool drawable) {
    ParticlePool& pool = Particles;
    for (int32_t k = 0; k < kParticleEmitters; ++k)
        pool.emitters[k] = EmitterSettings(k, gravity);
    pool.liveCount = 0;
    pool.budget = 0;
    // Both counters are zeroed above because ClearPool adds the live count to the budget; the real
    // budget can be set only after it.
    ClearPool(pool);
    pool.budget = drawable ? kParticleCapacity : 0;
    pool.historyCount = 0;
    pool.rebuildTime = -1.0f;
}

void EmitParticle(const ParticleDescriptor& d, const EffectMoment& at) {
    ParticlePool& pool = Particles;
    const uint32_t r = SimpleRandom() & 1023u;
    // With a budget of 512 or more every draw passes; with 256 the limit is 512 of 1024, about
    // half; with 0 none does, which also keeps the history empty in a race without point sprites.
    if (static_cast<int64_t>(r) >= 2 * static_cast<int64_t>(pool.budget)) return;
    if (d.emitter >= kParticleEmitters) return;
    Create(pool, d);
    if (pool.historyCount < kParticleHistoryCapacity) pool.history[pool.historyCount++] = {at.raceClock, d};
}

void UpdateParticles(const EffectStep& step) {
    ParticlePool& pool = Particles;
    pool.rebuildTime = -1.0f;
    if (pool.liveCount == 0 || !(step.frameTime > 0.0f)) return;
    Step(pool, step.frameTime);
}

void PruneParticleHistory(float oldestTime) {
    ParticlePool& pool = Particles;
    int32_t kept = 0;
    for (int32_t i = 0; i < pool.historyCount; ++i) {
        // kept never passes i, so compacting in place overwrites no record still to be read.
        if (pool.history[i].time >= oldestTime) pool.history[kept++] = pool.history[i];
    }
    pool.historyCount = kept;
}

void ReplayParticles(float t) {
    ParticlePool& pool = Particles;
    const float last = pool.rebuildTime;
    const bool live = pool.liveCount > 0;
    // Live particles go forward only from a replay time at or before t; after the race's own
    // update last is -1, so they are cleared below.
    if ((live && last >= 0.0f && last <= t) || (!live && last < t)) {
        for (int32_t i = 0; i < pool.historyCount && pool.budget > 0; ++i) {
            const ParticleHistoryRecord& r = pool.history[i];
            // The window includes its start but not its end, so consecutive frames create a record
            // once: 10.00 to 10.02 takes a record stamped 10.00 and leaves one stamped 10.02 to
            // the next frame.
            if (last <= r.time && r.time < t) Create(pool, r.descriptor);
        }
        // The rebuild time moves on also when nothing is live, so that a
        // particle created later starts with the age of one frame.
        pool.rebuildTime = t;
        if (pool.liveCount > 0) Step(pool, t - last);
        return;
    }
    ClearPool(pool);
    pool.rebuildTime = t;
}

}  // namespace bm
