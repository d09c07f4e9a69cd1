/*
 * Builds the three event programs and plays them for up to 32 explosions at once. InitExplosions
 * fills the program arrays; Start claims a free slot and points it at the first event;
 * UpdateExplosions then moves that pointer forward as the age passes the event times, and RunEvent
 * turns an event into a cloud, spark, debris piece or sound. The slots share the programs and only
 * read them, so what differs between two explosions is their position, orientation, scale, age and
 * impulse. The programs must be built before the first explosion starts.
 */
#include "effects/explosions.h"

#include <algorithm>
#include <cmath>

#include "audio/sound_system.h"
#include "effects/clouds.h"
#include "physics/race_physics.h"
#include "platform/config.h"
#include "platform/random.h"
#include "platform/sorts.h"

namespace bm {

// Slots hold pointers into the program arrays, and the physics world links to the impulses inside
// the slots, so this object has to stay at one address.
ExplosionState Explosions;

namespace {

float R() {
    return SimpleRandomFloat();
}

float Length(float x, float y, float z) {
    return std::sqrt(x * x + y * y + z * z);
}

// Fire events of the small and large programs: draws r1 to r3 for a
// direction whose length the caller's k divides by.
struct FireDirection {
    float a, b, c;
};
FireDirection FireDraws() {
    // Separate statements give a, b and c their draws in this order. The vertical part runs from
    // -0.4 to 1, so the fire leans upward.
    const float a = 2.0f * R() - 1.0f;
    const float b = 1.4f * R() - 0.4f;
    const float c = 2.0f * R() - 1.0f;
    return {a, b, c};
}

// k / |(a, b, c)|, 0 for a zero vector.
float Per(float k, float a, float b, float c) {
    const float length = Length(a, b, c);
    return length > 0.0f ? k / length : 0.0f;
}

// The sparks of the small and large programs; speed (m, s0) per detail.
int32_t AddSparks(ExplosionEvent* events, int32_t n, int32_t count, float speedScale, float speedBase,
                  int32_t detail) {
    // The tables are indexed unchecked here and in the builders; InitExplosions clamps the detail
    // to 0 ... 3 first.
    static constexpr float kSizeScale[4] = {0.5f, 0.5f, 0.75f, 0.75f};
    static constexpr float kSizeBase[4] = {1.0f, 1.0f, 1.25f, 1.5f};
    for (int32_t i = 0; i < count; ++i) {
        ExplosionEvent& e = events[n++];
        e = ExplosionEvent{};
        e.type = kEventSpark;
        const float a = 2.0f * R() - 1.0f;
        const float b = R() + 0.25f;
        const float c = 2.0f * R() - 1.0f;
        const float k = Per(speedScale * R() + speedBase, a, b, c);
        e.direction[0] = k * a;
        e.direction[1] = k * b;
        e.direction[2] = k * c;
        // A spark starts a twentieth of its velocity away from the centre: at speed 40 that is 2
        // units. The direction serves this offset and the speed; SpawnExplosionSpark draws a new
        // heading of its own.
        for (int j = 0; j < 3; ++j)
            e.offset[j] = 0.05f * e.direction[j];
        e.size = kSizeScale[detail] * R() + kSizeBase[detail];
        e.time = 0.0f;
        e.param = 0.5f * R() + 0.25f;
    }
    return n;
}

ExplosionEvent DebrisEvent() {
    ExplosionEvent e;
    e.type = kEventDebris;
    e.size = 1.0f;
    return e;
}

void BuildSmall(ExplosionEvent* events, int32_t detail) {
    static constexpr int32_t kFire[4] = {20, 20, 30, 40};
    static constexpr int32_t kSparks[4] = {4, 5, 6, 7};
    // At the highest detail this makes 1 + 40 + 7 events and the end marker, 49 of the 100 places.
    // Larger tables must still fit the room.
    int32_t n = 0;
    events[n++] = DebrisEvent();
    for (int32_t i = 0; i < kFire[detail]; ++i) {
        ExplosionEvent& e = events[n++];
        e = ExplosionEvent{};
        e.type = kEventFire;
        const FireDirection d = FireDraws();
        const float k = Per(0.5f * R() + 1.0f, d.a, d.b, d.c);
        e.direction[0] = k * d.a;
        e.direction[1] = k * d.b;
        e.direction[2] = k * d.c;
        e.size = R() + 1.75f;
        e.time = R();
        e.param = 4.0f * R() + 2.0f;
        e.offset[0] = e.direction[0];
        // Later fire starts higher, 5 units per second of delay: an event at 0.5 s begins 2.5
        // units further up.
        e.offset[1] = e.direction[1] + 5.0f * e.time;
        e.offset[2] = e.direction[2];
    }
    n = AddSparks(events, n, kSparks[detail], 20.0f, 40.0f, detail);
    // The walk in UpdateExplosions stops at the first event not yet due, so the times must ascend.
    // The end marker is added after the sort, because its time of 0 would let it move to the front
    // and cut the program short.
    SortExplosionEvents(events, n);
    events[n] = ExplosionEvent{};
}

void BuildLarge(ExplosionEvent* events, int32_t detail) {
    static constexpr int32_t kFire[4] = {60, 60, 90, 120};
    static constexpr int32_t kInner[4] = {40, 40, 60, 80};
    static constexpr int32_t kSparks[4] = {7, 8, 10, 12};
    // At most 1 + 120 + 12 events and the end marker, 134 of the 200 places.
    int32_t n = 0;
    events[n++] = DebrisEvent();
    for (int32_t j = 0; j < kFire[detail]; ++j) {
        ExplosionEvent& e = events[n++];
        e = ExplosionEvent{};
        e.type = kEventFire;
        const FireDirection d = FireDraws();
        const float k = Per(0.75f * R() + 1.5f, d.a, d.b, d.c);
        e.direction[0] = k * d.a;
        e.direction[1] = k * d.b;
        e.direction[2] = k * d.c;
        // Squaring crowds the fire towards the end of the 1.5 s: a draw of 0.5 gives 1.5 - 0.375 =
        // 1.125 s, not 0.75.
        const float u = 1.0f - R();
        e.time = 1.5f - 1.5f * u * u;
        e.size = R() + 1.75f;
        e.param = 5.0f * R() + 3.0f;
        for (int i = 0; i < 3; ++i)
            e.offset[i] = e.direction[i];
        // The last third of the fire forms a wider and later part, 2.5 times as far out and half a
        // second behind. The time has to change before the height below is derived from it, which
        // lifts these clouds by 5 more units.
        if (j >= kInner[detail]) {
            e.offset[0] *= 2.5f;
            e.offset[2] *= 2.5f;
            e.time += 0.5f;
        }
        e.offset[1] = e.direction[1] + 10.0f * e.time;
        // Clouds near the ground burn out sooner. The factor reaches 1 at height 5, so there is no
        // jump there, and is 0.4 at height 0; the lowest possible offset, -2.25, still gives 0.13,
        // so lifetimes stay positive.
        if (e.offset[1] < 5.0f) e.param *= 0.12f * e.offset[1] + 0.4f;
    }
    n = AddSparks(events, n, kSparks[detail], 25.0f, 50.0f, detail);
    SortExplosionEvents(events, n);
    events[n] = ExplosionEvent{};
}

void BuildWater(ExplosionEvent* events, float gravity) {
    // One sound, 398 drops and 100 sprays plus the end marker fill the 500 places exactly, so one
    // more event needs a larger kWaterProgramRoom. No sort is needed: drops run from 0 to just
    // under 0.5 s and sprays from 0.5 s on, both in ascending order.
    int32_t n = 0;
    ExplosionEvent sound;
    sound.type = kEventWaterSound;
    sound.size = 8.0f;
    events[n++] = sound;
    for (int32_t i = 0; i < 398; ++i) {
        ExplosionEvent& e = events[n++];
        e = ExplosionEvent{};
        e.type = kEventWaterDrops;
        const auto fi = static_cast<float>(i);
        float x = 2.0f * R() - 1.0f;
        float z = 2.0f * R() - 1.0f;
        float rho = std::sqrt(x * x + z * z);
        // Draws from the corners of the square are pulled back onto the unit circle.
        if (rho > 1.0f) {
            x /= rho;
            z /= rho;
            rho = 1.0f;
        }
        // Falls from 4 for the first drop to about 0.51 for the last. It stays above 0, which also
        // keeps the length divided by below from being 0.
        const float y = 4.0f - 0.00879397f * fi;
        // x and z grow with y / (4 sqrt(rho)); at the centre (rho 0) they stay 0.
        if (rho > 0.0f) {
            const float spread = y / (4.0f * std::sqrt(rho));
            x *= spread;
            z *= spread;
        }
        // Dividing by this leaves a direction of length 1 / (the two factors): 2 to 1.25 for the
        // first drop and about 0.67 to 0.42 for the last, so the column starts fast and ends
        // slowly.
        const float length = Length(x, y, z) * (0.5f + 0.0025125628f * fi) * (0.6f * R() + 1.0f);
        e.direction[0] = x / length;
        e.direction[1] = y / length;
        e.direction[2] = z / length;
        e.size = 2.0f * (R() + 1.0f);
        e.time = 0.0012562814f * fi;
        const float reach = 4.0f + 0.030150754f * fi;
        e.offset[0] = reach * e.direction[0];
        e.offset[1] = 0.0f;
        e.offset[2] = reach * e.direction[2];
        // The lifetime follows the upward throw and the gravity: an upward part of 2 at gravity 12
        // gives 4 s plus 0.5 to 1.5 s. The program therefore has to be rebuilt when the gravity
        // changes.
        e.param = R() + 24.0f * e.direction[1] / gravity + 0.5f;
    }
    for (int32_t i = 0; i < 100; ++i) {
        ExplosionEvent& e = events[n++];
        e = ExplosionEvent{};
        e.type = kEventWaterSpray;
        const float x = 2.0f * R() - 1.0f;
        const float z = 2.0f * R() - 1.0f;
        // The spray is a flat ring that gains speed: the direction has length 0.25 for the first
        // cloud, 0.4 for number 25 and nearly 1 for the last. The starting distance is 8 times
        // that, from 2 to almost 8 units.
        const float length =
            std::sqrt(x * x + z * z) * (4.0f - 3.0f * std::sqrt(0.01f * static_cast<float>(i)));
        const float k = length > 0.0f ? 1.0f / length : 0.0f;
        e.direction[0] = x * k;
        e.direction[2] = z * k;
        for (int j = 0; j < 3; ++j)
            e.offset[j] = 8.0f * e.direction[j];
        e.size = 3.0f * R() + 1.0f;
        e.time = 0.5f + 0.005f * static_cast<float>(i);
        e.param = 3.0f * R() + 5.0f;
    }
    events[n] = ExplosionEvent{};
}

const ExplosionEvent* ProgramStart(ExplosionProgram program) {
    switch (program) {
        case ExplosionProgram::Small:
            return Explosions.programs.small;
        case ExplosionProgram::Large:
            return Explosions.programs.large;
        case ExplosionProgram::Water:
            return Explosions.programs.water;
    }
    // Reached by a value outside the enum; Start then does nothing and ProgramLength returns 0.
    return nullptr;
}

void Start(const float position[3], const float orientation[9], float scale, ExplosionProgram program,
           float delay, float strength, float radius) {
    ExplosionState& s = Explosions;
    const ExplosionEvent* start = ProgramStart(program);
    if (s.count >= kExplosionCapacity || start == nullptr) return;
    Explosion* slot = nullptr;
    for (Explosion& e : s.slots) {
        if (e.active == 0) {
            slot = &e;
            break;
        }
    }
    if (slot == nullptr) return;
    Explosion& e = *slot;
    e.program = start;
    std::copy_n(position, 3, e.position);
    std::copy_n(orientation, 9, e.orientation);
    e.scale = scale;
    // A delay counts as negative age, so the events, whose times begin at 0, wait without a timer
    // of their own.
    e.age = delay > 0.0f ? -delay : 0.0f;
    // Overwriting the impulse is possible because a slot is freed only once its impulse has run
    // out or been taken out of the world.
    e.impulse = ExplosionImpulse{};
    // A tenth turns game units into metres, and the wave sits 1 m below the centre: a height of 30
    // units becomes 2 m.
    e.impulse.position = Vec3{position[0] * 0.1f, position[1] * 0.1f - 1.0f, position[2] * 0.1f};
    e.impulse.timeLeft = 0.2f;
    e.impulse.strength = strength;
    e.impulse.radius = radius;
    e.active = 1;
    PhysicsWorld* world = RacePhysics.RacePhysicsWorld;
    // A delayed impulse is linked by UpdateExplosions when the age crosses 0. The two conditions
    // exclude each other, so it is not linked twice.
    if (world != nullptr && !(delay > 0.0f)) world->AddExplosion(&e.impulse);
    ++s.count;
}

// M v for a matrix stored row by row.
void Rotate(const float m[9], const float v[3], float out[3]) {
    // The result is written while v is still being read, so out must be a different array.
    for (int i = 0; i < 3; ++i)
        out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
}

void RunEvent(const Explosion& x, const ExplosionEvent& e, const EffectStep& step) {
    // Stands in when the step brings no table, so the sound events need no null check.
    static const RaceSamples kNoSamples;
    const RaceSamples& samples = step.samples != nullptr ? *step.samples : kNoSamples;
    const float s = x.scale;
    float p[3];
    float d[3];
    Rotate(x.orientation, e.offset, p);
    Rotate(x.orientation, e.direction, d);
    // Scale acts on place, motion and cloud or spark size, but not on lifetimes or the volume of a
    // sound. Only the offset gets the explosion's position added.
    for (int i = 0; i < 3; ++i) {
        p[i] = x.position[i] + s * p[i];
        d[i] *= s;
    }
    switch (e.type) {
        case kEventFire:
        case kEventWaterDrops:
        case kEventWaterSpray:
            SpawnExplosionCloud(step.moment, e.type, p, d, s * e.size, e.param);
            break;
        case kEventSpark:
            SpawnExplosionSpark(p, Length(d[0], d[1], d[2]), s * e.size, e.param);
            break;
        case kEventDebris: {
            const float still[3] = {0.0f, 0.0f, 0.0f};
            SpawnDebrisPiece(p, still, x.orientation, 1.0f, step.moment);
            PlayExplosionSound(samples, p, e.size, false);
            break;
        }
        case kEventWaterSound:
            PlayExplosionSound(samples, p, e.size, true);
            break;
        default:
            break;
    }
}

}  // namespace

void InitExplosions(int32_t particleDetail, float gravity) {
    ExplosionState& s = Explosions;
    const int32_t detail = std::clamp(particleDetail, 0, 3);
    s.particleDetail = detail;
    // The builders draw random numbers, so changing their order changes the programs a given
    // random sequence yields.
    BuildSmall(s.programs.small, detail);
    BuildLarge(s.programs.large, detail);
    BuildWater(s.programs.water, gravity);
    // Explosions still running point into the arrays just rewritten; stopping them here clears
    // those pointers before another update can follow them.
    StopExplosions();
}

void StopExplosions() {
    ExplosionState& s = Explosions;
    PhysicsWorld* world = RacePhysics.RacePhysicsWorld;
    // Goes through every slot, not just the active ones, and ignores whether an impulse was found.
    // It has to happen while the world still exists, since the world links to memory inside the
    // slots.
    for (Explosion& e : s.slots) {
        // An impulse that has run out is no longer in the world.
        if (world != nullptr) static_cast<void>(world->RemoveExplosion(&e.impulse));
        e.active = 0;
        e.program = nullptr;
    }
    s.count = 0;
    s.debris.sparkCount = 0;
    s.debris.liveCount = 0;
    s.debris.historyCount = 0;
}

void SetShockWave(float strength, float range) {
    // Explosions already started keep the strength and range copied into their impulse; new values
    // count from the next start.
    Explosions.shockWaveStrength = std::max(strength, 0.0f);
    Explosions.shockWaveRange = std::max(range, 1.0f);
}

void AddExplosion(const float position[3], const float orientation[9], float scale, ExplosionProgram program,
                  float delay) {
    Start(position, orientation, scale, program, delay, Explosions.shockWaveStrength,
          Explosions.shockWaveRange);
}

void AddVehicleExplosion(const float position[3], const float orientation[9], float scale,
                         ExplosionProgram program, float delay) {
    Start(position, orientation, scale, program, delay, 2.0f * Explosions.shockWaveStrength,
          1.5f * Explosions.shockWaveRange);
}

void UpdateExplosions(const EffectStep& step) {
    const float dt = step.frameTime;
    if (!(dt > 0.0f)) return;
    ExplosionState& s = Explosions;
    PhysicsWorld* world = RacePhysics.RacePhysicsWorld;
    // Taken before the loop because s.count drops as explosions end. With three active and the
    // first ending, a live count of 2 would stop the loop before the third was visited.
    const int32_t active = s.count;
    int32_t visited = 0;
    for (Explosion& x : s.slots) {
        if (visited >= active) break;
        if (x.active == 0) continue;
        ++visited;
        const float before = x.age;
        x.age += dt;
        // Links the wave in the one step where the age passes 0. A start without delay begins at
        // 0, so it fails the first test.
        if (before < 0.0f && x.age >= 0.0f && world != nullptr) world->AddExplosion(&x.impulse);
        if (x.age < 0.0f) continue;
        // Catches up on whatever fell due, so a long step may run many events. The end marker has
        // time 0 and is thus due as soon as the walk reaches it.
        while (x.program != nullptr && x.program->time <= x.age) {
            const ExplosionEvent& e = *x.program;
            if (e.type < 0) {
                // The slot stays taken until its impulse has run out, as the world may still hold
                // it. Until then the program rests on the end marker and is tested again next
                // step.
                if (x.impulse.timeLeft <= 0.0f) {
                    x.active = 0;
                    x.program = nullptr;
                    --s.count;
                }
                break;
            }
            RunEvent(x, e, step);
            ++x.program;
        }
    }
    // Runs after the events, so new sparks and debris pieces take their first step at once, and
    // runs without any active explosion too, since both outlive the one that made them.
    UpdateExplosionSparks(dt, step.gravity, s.particleDetail, step.moment);
    AgeDebrisPieces(dt);
}

void SpawnExplosionCloud(const EffectMoment& at, int32_t type, const float position[3],
                         const float direction[3], float size, float lifetime) {
    switch (type) {
        case kEventFire: {
            // One bit picks between the two fire kinds. The trail clouds of the sparks come
            // through here as well.
            const int32_t kind = (Random() & 1u) == 0 ? kCloudFireLarge : kCloudFire;
            SpawnCloud(at, position, direction, size, 1.0f, lifetime, 0xFFFFFFu, kind);
            break;
        }
        case kEventWaterDrops:
            SpawnCloud(at, position, direction, size, 1.0f, lifetime, 0xE0F0FFu, kCloudWaterDrops);
            break;
        case kEventWaterSpray:
            SpawnCloud(at, position, direction, size * 0.25f, 7.0f, lifetime, 0xE0F0FFu, kCloudWaterSpray);
            break;
        default:
            break;
    }
}

void PlayExplosionSound(const RaceSamples& samples, const float position[3], float volume, bool water) {
    int32_t sample;
    if (water) {
        sample = samples.samples[kRaceExplosionWater];
    } else {
        // Picks one of three samples that must lie side by side in the table from kRaceExplosion1.
        // The draw comes before the request for a voice, so the random sequence does not depend on
        // whether one is spare.
        const uint32_t state = SimpleRandomStep();
        sample = samples.samples[kRaceExplosion1 + static_cast<int32_t>((state >> 12) % 3u)];
    }
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, kVoice3D);
    // Without a voice the sound is dropped; the calls below need a valid one.
    if (voice < 0) return;
    if (SoundSystem::State().enabled)
        SoundSystem::SetVoicePosition(voice, position[0] * 0.1f, position[1] * 0.1f, position[2] * 0.1f);
    SoundSystem::SetVoiceVolume(voice, 0.5f * SoundLevels.EffectLevel.load() * volume);
    SoundSystem::SetVoiceDistance(voice, 60.0f);
}

void SortExplosionEvents(ExplosionEvent* events, int32_t count) {
    HeapSortBy(events, count, [](const ExplosionEvent& e) { return e.time; });
}

int32_t ProgramLength(ExplosionProgram program) {
    const ExplosionEvent* e = ProgramStart(program);
    const int32_t room = program == ExplosionProgram::Small   ? kSmallProgramRoom
                         : program == ExplosionProgram::Large ? kLargeProgramRoom
                                                              : kWaterProgramRoom;
    int32_t n = 0;
    // The room is tested before the event is read, so the count stays inside the array even
    // without an end marker. At detail 1 the small program gives 1 + 20 + 5 = 26.
    while (e != nullptr && n < room && e[n].type >= 0)
        ++n;
    return n;
}

}  // namespace bm
