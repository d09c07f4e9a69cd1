#pragma once
// Explosions: a short, scripted burst at a point of the race world - fire
// and water clouds, invisible sparks that lay fire trails, a set of flying
// debris, a sound and one shock wave that pushes the bodies around it. Each
// explosion plays one of three effect programs, lists of time-stamped events
// that InitExplosions builds with random variation at every race load; the
// explosion walks its program as its age grows and performs each event when
// it falls due. The shock wave is an ExplosionImpulse embedded in the
// record and linked into the race's physics world while it runs.
//
// The sparks and debris pieces the events leave behind are kept here too
// (effects/explosion_debris.h).
//
// Positions and directions are game units (y up), times seconds; the shock
// wave is in metres.
//
// Main thread only, but for InitExplosions at race load on the loading
// thread while the main thread does not run the race.

#include <cstdint>

#include "effects/effect_step.h"
#include "effects/explosion_debris.h"
#include "physics/physics_world.h"

namespace bm {

inline constexpr int32_t kExplosionCapacity = 32;

// Event types.
enum ExplosionEventType : int32_t {
    kEventEnd = -1,
    kEventFire = 0,         // a fire cloud
    kEventWaterDrops = 3,   // a water-drops cloud
    kEventWaterSpray = 4,   // a water-spray cloud
    kEventSpark = 8,        // a spark
    kEventDebris = 16,      // one debris piece and an explosion sound
    kEventWaterSound = 17,  // the water-explosion sound
};

struct ExplosionEvent {
    int32_t type = kEventEnd;
    float offset[3] = {};     // from the centre in the explosion's frame, before scaling
    float direction[3] = {};  // motion of what it spawns, before scaling
    float size = 0.0f;        // size of what it spawns; the volume factor of a sound
    float time = 0.0f;        // the explosion's age at which it runs
    float param = 0.0f;       // lifetime of the cloud or spark
};

enum class ExplosionProgram : int32_t { Small = 0, Large = 1, Water = 2 };
inline constexpr int32_t kSmallProgramRoom = 100;
inline constexpr int32_t kLargeProgramRoom = 200;
inline constexpr int32_t kWaterProgramRoom = 500;

struct ExplosionPrograms {
    ExplosionEvent small[kSmallProgramRoom];
    ExplosionEvent large[kLargeProgramRoom];
    ExplosionEvent water[kWaterProgramRoom];
};

struct Explosion {
    const ExplosionEvent* program = nullptr;  // the next event to run
    float position[3] = {};
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // world = M v
    float scale = 1.0f;
    float age = 0.0f;  // negative while a delay runs
    ExplosionImpulse impulse;
    uint8_t active = 0;
};

struct ExplosionState {
    ExplosionPrograms programs;
    Explosion slots[kExplosionCapacity];
    int32_t count = 0;           // active slots
    int32_t particleDetail = 1;  // "ParticleDetail" of the programs, 0 ... 3
    // The shock wave of the car tuning values: strength (never below 0) and
    // range (never below 1); SetShockWave keeps them there.
    float shockWaveStrength = 40.0f;
    float shockWaveRange = 12.0f;
    ExplosionDebris debris;
};
extern ExplosionState Explosions;

// Race load and reload: the three programs built for the detail (0 ... 3)
// and the race gravity, every slot freed (a shock wave still linked into the
// race's physics world is taken out of it first), the sparks and debris
// pieces gone.
void InitExplosions(int32_t particleDetail, float gravity);

// Every slot freed (a shock wave still linked into the race's physics world
// taken out of it first), the sparks and debris pieces gone; the programs
// stay. Draws no random number.
void StopExplosions();

// The tuning values of the shock wave ("SWaveStr", "SWaveRnge").
void SetShockWave(float strength, float range);

// Starts an explosion (nothing when 32 are live). Its shock wave has the
// tuning strength and range; a vehicle explosion's is twice as strong and
// half as wide again. With no delay the shock wave reaches the world at
// once, the events run from the next update.
void AddExplosion(const float position[3], const float orientation[9], float scale, ExplosionProgram program,
                  float delay);
void AddVehicleExplosion(const float position[3], const float orientation[9], float scale,
                         ExplosionProgram program, float delay);

// Once per simulation step after the physics step; nothing while paused.
void UpdateExplosions(const EffectStep& step);

// A cloud event (types 0, 3, 4) as one cloud; other types make none.
void SpawnExplosionCloud(const EffectMoment& at, int32_t type, const float position[3],
                         const float direction[3], float size, float lifetime);

// One explosion sound of the race's samples at a place (game units); volume
// is the event's factor.
void PlayExplosionSound(const RaceSamples& samples, const float position[3], float volume, bool water);

// Sorts a run of events by time, ascending.
void SortExplosionEvents(ExplosionEvent* events, int32_t count);

// The events of a program before its end marker.
int32_t ProgramLength(ExplosionProgram program);

}  // namespace bm
