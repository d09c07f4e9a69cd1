// Explosions: the programs, the walk of an explosion through its program,
// its shock wave in the physics world, its sound, and the sparks and debris
// pieces it leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/sound_settings.h"
#include "physics/physics_world.h"
#include "tests/audio/sound_fixture.h"
#include "tests/effects/effects_fixture.h"

namespace bm {
namespace {

using test::EffectsTest;

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kOrigin[3] = {0.0f, 0.0f, 0.0f};

int32_t CountType(ExplosionProgram program, int32_t type) {
    const ExplosionEvent* e = program == ExplosionProgram::Small   ? Explosions.programs.small
                              : program == ExplosionProgram::Large ? Explosions.programs.large
                                                                   : Explosions.programs.water;
    int32_t n = 0;
    for (int32_t i = 0; i < ProgramLength(program); ++i)
        n += e[i].type == type ? 1 : 0;
    return n;
}

const ExplosionEvent* Events(ExplosionProgram program) {
    return program == ExplosionProgram::Small   ? Explosions.programs.small
           : program == ExplosionProgram::Large ? Explosions.programs.large
                                                : Explosions.programs.water;
}

using ExplosionTest = EffectsTest;

// The events before the end marker by detail: the small program 1 + fire +
// sparks, the large one the same with more of both, the water one always
// 499; small and large sorted by time, every program ended by its marker.
TEST_F(ExplosionTest, TheProgramsHoldTheirEventsForTheDetail) {
    struct Case {
        int32_t detail;
        int32_t smallFire, smallSparks, largeFire, largeSparks;
    };
    const Case cases[] = {{0, 20, 4, 60, 7}, {1, 20, 5, 60, 8}, {2, 30, 6, 90, 10}, {3, 40, 7, 120, 12}};
    for (const Case& c : cases) {
        InitExplosions(c.detail, 12.0f);
        EXPECT_EQ(ProgramLength(ExplosionProgram::Small), 1 + c.smallFire + c.smallSparks) << c.detail;
        EXPECT_EQ(ProgramLength(ExplosionProgram::Large), 1 + c.largeFire + c.largeSparks) << c.detail;
        EXPECT_EQ(ProgramLength(ExplosionProgram::Water), 499) << c.detail;
        EXPECT_EQ(CountType(ExplosionProgram::Small, kEventFire), c.smallFire);
        EXPECT_EQ(CountType(ExplosionProgram::Small, kEventSpark), c.smallSparks);
        EXPECT_EQ(CountType(ExplosionProgram::Small, kEventDebris), 1);
        EXPECT_EQ(CountType(ExplosionProgram::Large, kEventFire), c.largeFire);
        EXPECT_EQ(CountType(ExplosionProgram::Water, kEventWaterDrops), 398);
        EXPECT_EQ(CountType(ExplosionProgram::Water, kEventWaterSpray), 100);
        EXPECT_EQ(CountType(ExplosionProgram::Water, kEventWaterSound), 1);
        for (ExplosionProgram p :
             {ExplosionProgram::Small, ExplosionProgram::Large, ExplosionProgram::Water}) {
            const ExplosionEvent* e = Events(p);
            const int32_t n = ProgramLength(p);
            for (int32_t i = 1; i < n; ++i)
                EXPECT_LE(e[i - 1].time, e[i].time) << static_cast<int>(p) << " event " << i;
            EXPECT_EQ(e[n].type, kEventEnd);
            EXPECT_EQ(e[n].time, 0.0f);
        }
    }
    EXPECT_EQ(Events(ExplosionProgram::Water)[0].size, 8.0f);
}

// Every draw at exactly one half (the state 2^31 stays there) puts the water
// drops at the centre of their disc: their sideways parts stay 0 instead of
// becoming 0 / 0, and the spray likewise.
TEST_F(ExplosionTest, DropsAtTheCentreOfTheWaterDiscStayFinite) {
    SeedSimpleRandom(0x80000000u);
    ASSERT_EQ(SimpleRandomFloat(), 0.5f);
    InitExplosions(3, 12.0f);
    const ExplosionEvent* e = Events(ExplosionProgram::Water);
    for (int32_t i = 0; i < ProgramLength(ExplosionProgram::Water); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(e[i].direction[k])) << i;
            EXPECT_TRUE(std::isfinite(e[i].offset[k])) << i;
        }
        EXPECT_TRUE(std::isfinite(e[i].param)) << i;
        if (e[i].type == kEventWaterDrops || e[i].type == kEventWaterSpray) {
            EXPECT_EQ(e[i].direction[0], 0.0f) << i;
            EXPECT_EQ(e[i].direction[2], 0.0f) << i;
        }
    }
    EXPECT_GT(e[1].direction[1], 0.0f);
}

// A race world with an empty level, stepped by hand.
class ExplosionWorldTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        world_ = std::make_unique<PhysicsWorld>();
        RacePhysics.RacePhysicsWorld = world_.get();
    }
    void TearDown() override {
        RacePhysics.RacePhysicsWorld = nullptr;
        world_.reset();
        EffectsTest::TearDown();
    }
    int32_t ImpulsesInWorld() const {
        int32_t n = 0;
        for (auto* node = world_->explosions.head; node != nullptr; node = node->next)
            ++n;
        return n;
    }
    void Update(float dt) { UpdateExplosions(Step(0.0f, dt)); }
    std::unique_ptr<PhysicsWorld> world_;
};

// Delayed by 0.5 s nothing happens for 0.5 s; in the step whose age passes
// 0 the shock wave reaches the world and the events of time 0 run.
TEST_F(ExplosionWorldTest, ADelayedExplosionStaysSilentUntilItsDelayHasRun) {
    AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.5f);
    EXPECT_EQ(Explosions.count, 1);
    EXPECT_EQ(ImpulsesInWorld(), 0);
    for (int i = 0; i < 3; ++i)
        Update(0.125f);
    EXPECT_EQ(ImpulsesInWorld(), 0);
    EXPECT_EQ(Explosions.debris.liveCount, 0);
    EXPECT_EQ(Explosions.debris.sparkCount, 0);
    EXPECT_EQ(Clouds.spawnTotal, 0);
    Update(0.125f);  // age 0
    EXPECT_EQ(ImpulsesInWorld(), 1);
    EXPECT_EQ(Explosions.debris.liveCount, 1);
    EXPECT_EQ(Explosions.debris.sparkCount, CountType(ExplosionProgram::Small, kEventSpark));
}

// Without a delay the shock wave goes to the world at once, the events of
// time 0 wait for the next update.
TEST_F(ExplosionWorldTest, AnUndelayedExplosionRunsItsFirstEventsInTheNextUpdate) {
    AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.0f);
    EXPECT_EQ(ImpulsesInWorld(), 1);
    EXPECT_EQ(Explosions.debris.liveCount, 0);
    Update(0.001f);
    EXPECT_EQ(Explosions.debris.liveCount, 1);
    EXPECT_EQ(Explosions.debris.history[0].setIndex, 0);
}

TEST_F(ExplosionWorldTest, APausedStepChangesNothing) {
    AddExplosion(kOrigin, kIdentity, 2.0f, ExplosionProgram::Large, 0.0f);
    for (int i = 0; i < 10; ++i)
        Update(0.05f);
    ASSERT_GT(Explosions.debris.sparkCount, 0);
    const auto state = std::make_unique<ExplosionState>(Explosions);
    const int32_t clouds = Clouds.spawnTotal;
    const uint32_t random = SimpleRandomState().load();
    Update(0.0f);
    Update(-0.1f);
    EXPECT_EQ(std::memcmp(state.get(), &Explosions, sizeof Explosions), 0);
    EXPECT_EQ(Clouds.spawnTotal, clouds);
    EXPECT_EQ(SimpleRandomState().load(), random);
}

// The slot of an explosion whose events have all run is freed in the first
// update after the world has counted its 0.2 s shock wave down, not before.
TEST_F(ExplosionWorldTest, TheSlotIsFreedOnceTheShockWaveHasRunOut) {
    AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.0f);
    for (int i = 0; i < 40; ++i)
        Update(0.1f);  // every event has run; the world was not stepped
    EXPECT_EQ(Explosions.count, 1);
    EXPECT_EQ(Explosions.slots[0].program->type, kEventEnd);
    int32_t steps = 0;
    while (ImpulsesInWorld() > 0 && steps < 10) {
        world_->Step(1.0f / 12.0f);
        ++steps;
        if (ImpulsesInWorld() > 0) {
            Update(0.01f);
            EXPECT_EQ(Explosions.count, 1) << "after " << steps << " world steps";
        }
    }
    EXPECT_EQ(steps, 3);  // 0.2 s in steps of 1/12 s
    Update(0.01f);
    EXPECT_EQ(Explosions.count, 0);
    EXPECT_EQ(Explosions.slots[0].active, 0);
}

TEST_F(ExplosionWorldTest, VehicleExplosionsPushTwiceAsHardAndHalfAsFarAgain) {
    const float at[3] = {100.0f, 50.0f, -30.0f};
    AddExplosion(at, kIdentity, 5.0f, ExplosionProgram::Small, 0.0f);
    AddVehicleExplosion(at, kIdentity, 8.0f, ExplosionProgram::Large, 0.0f);
    const ExplosionImpulse& plain = Explosions.slots[0].impulse;
    const ExplosionImpulse& vehicle = Explosions.slots[1].impulse;
    EXPECT_EQ(plain.strength, 40.0f);
    EXPECT_EQ(plain.radius, 12.0f);
    EXPECT_EQ(vehicle.strength, 80.0f);
    EXPECT_EQ(vehicle.radius, 18.0f);
    EXPECT_FLOAT_EQ(vehicle.position.x, 10.0f);
    EXPECT_FLOAT_EQ(vehicle.position.y, 4.0f);  // a metre below the centre
    EXPECT_FLOAT_EQ(vehicle.position.z, -3.0f);
    EXPECT_FLOAT_EQ(vehicle.timeLeft, 0.2f);
    SetShockWave(-5.0f, 0.25f);
    AddExplosion(at, kIdentity, 5.0f, ExplosionProgram::Small, 0.0f);
    EXPECT_EQ(Explosions.slots[2].impulse.strength, 0.0f);
    EXPECT_EQ(Explosions.slots[2].impulse.radius, 1.0f);
}

TEST_F(ExplosionWorldTest, AThirtyThirdExplosionIsDropped) {
    for (int i = 0; i < kExplosionCapacity + 1; ++i)
        AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.0f);
    EXPECT_EQ(Explosions.count, kExplosionCapacity);
    EXPECT_EQ(ImpulsesInWorld(), kExplosionCapacity);
}

// A reload while shock waves are still in the world takes them out, so the
// world never holds a pointer into a slot that is used again.
TEST_F(ExplosionWorldTest, AReloadTakesTheShockWavesOutOfTheWorld) {
    AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.0f);
    AddVehicleExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Large, 0.0f);
    Update(0.05f);
    ASSERT_EQ(ImpulsesInWorld(), 2);
    InitExplosions(1, 12.0f);
    EXPECT_EQ(ImpulsesInWorld(), 0);
    EXPECT_EQ(Explosions.count, 0);
    EXPECT_EQ(Explosions.debris.liveCount, 0);
    EXPECT_EQ(Explosions.debris.sparkCount, 0);
    AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.0f);
    EXPECT_EQ(ImpulsesInWorld(), 1);
    for (int i = 0; i < 5; ++i) {
        world_->Step(1.0f / 12.0f);
        Update(1.0f / 12.0f);
    }
    EXPECT_EQ(ImpulsesInWorld(), 0);
}

TEST_F(ExplosionTest, WithoutARaceWorldTheEffectsRunAndTheSlotStays) {
    AddExplosion(kOrigin, kIdentity, 1.0f, ExplosionProgram::Small, 0.0f);
    for (int i = 0; i < 40; ++i)
        UpdateExplosions(Step(0.0f, 0.1f));
    EXPECT_GT(Clouds.spawnTotal, 0);
    EXPECT_EQ(Explosions.count, 1);
}

// Events land at the centre plus the scaled, turned offset.
TEST_F(ExplosionTest, EventsArePlacedInTheExplosionsFrame) {
    // A quarter turn about y: the program's x becomes -z.
    const float turn[9] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    const float at[3] = {100.0f, 10.0f, 50.0f};
    ExplosionEvent* e = Explosions.programs.water;
    e[0] = ExplosionEvent{};
    e[0].type = kEventWaterDrops;
    e[0].offset[0] = 2.0f;
    e[0].direction[0] = 1.0f;
    e[0].size = 1.5f;
    e[0].param = 3.0f;
    e[1] = ExplosionEvent{};
    AddExplosion(at, turn, 4.0f, ExplosionProgram::Water, 0.0f);
    UpdateExplosions(Step(0.0f, 0.01f));
    ASSERT_EQ(recorder_.clouds.size(), 1u);
    const Cloud& c = recorder_.clouds[0];
    EXPECT_EQ(c.kind, kCloudWaterDrops);
    EXPECT_FLOAT_EQ(c.startPosition[0], 100.0f);
    EXPECT_FLOAT_EQ(c.startPosition[2], 42.0f);
    EXPECT_FLOAT_EQ(c.direction[2], -1.0f);
    EXPECT_FLOAT_EQ(c.speed, 40.0f);
    EXPECT_FLOAT_EQ(c.startSize, 6.0f);
    EXPECT_FLOAT_EQ(c.lifetime, 3.0f);
    EXPECT_EQ(c.colour, 0xE0F0FFu);
}

TEST_F(ExplosionTest, CloudEventsMakeTheirKindOfCloud) {
    const float d[3] = {0.0f, 1.0f, 0.0f};
    SpawnExplosionCloud(Now(), kEventWaterSpray, kOrigin, d, 8.0f, 5.0f);
    SpawnExplosionCloud(Now(), kEventWaterDrops, kOrigin, d, 8.0f, 5.0f);
    for (int i = 0; i < 40; ++i)
        SpawnExplosionCloud(Now(), kEventFire, kOrigin, d, 8.0f, 5.0f);
    SpawnExplosionCloud(Now(), kEventSpark, kOrigin, d, 8.0f, 5.0f);
    ASSERT_EQ(recorder_.clouds.size(), 42u);
    EXPECT_EQ(recorder_.clouds[0].kind, kCloudWaterSpray);
    EXPECT_EQ(recorder_.clouds[0].startSize, 2.0f);
    EXPECT_EQ(recorder_.clouds[0].growth, 7.0f);
    EXPECT_EQ(recorder_.clouds[1].kind, kCloudWaterDrops);
    EXPECT_EQ(recorder_.clouds[1].growth, 1.0f);
    int32_t large = 0;
    for (size_t i = 2; i < recorder_.clouds.size(); ++i) {
        const Cloud& c = recorder_.clouds[i];
        EXPECT_TRUE(c.kind == kCloudFire || c.kind == kCloudFireLarge);
        EXPECT_EQ(c.colour, 0xFFFFFFu);
        large += c.kind == kCloudFireLarge ? 1 : 0;
    }
    EXPECT_GT(large, 5);
    EXPECT_LT(large, 35);
}

// ---- Sound ----------------------------------------------------------------------

class ExplosionSoundTest : public test::SoundTest {
protected:
    void SetUp() override {
        test::SoundTest::SetUp();
        test::ResetEffects();
        ASSERT_TRUE(Start());
        const std::vector<int16_t> pcm(4800, 1000);
        for (int i = 0; i < 3; ++i)
            samples_.samples[kRaceExplosion1 + i] =
                Load("Sounds/expl_" + std::to_string(i + 1) + ".wav", pcm, false);
        samples_.samples[kRaceExplosionWater] = Load("Sounds/expl_w.wav", pcm, false);
        SoundLevels.EffectLevel.store(0.8f);
    }
    void TearDown() override {
        test::ResetEffects();
        test::SoundTest::TearDown();
    }
    RaceSamples samples_;  // the race's table of the cases
};

// The water program's volume 8 gives 4 x the effects volume; the voice sits
// at the place in metres with a reference distance of 60.
TEST_F(ExplosionSoundTest, TheWaterSoundPlaysAtFourTimesTheEffectsVolume) {
    const float at[3] = {100.0f, 20.0f, -50.0f};
    const uint32_t random = SimpleRandomState().load();
    PlayExplosionSound(samples_, at, 8.0f, true);
    EXPECT_EQ(SimpleRandomState().load(), random);  // no draw for the water sound
    int32_t voice = -1;
    for (int32_t v = 0; v < kVoiceCount; ++v)
        if (Voice(v).active != 0) voice = v;
    ASSERT_GE(voice, 0);
    EXPECT_EQ(Voice(voice).sampleId, samples_.samples[kRaceExplosionWater]);
    EXPECT_FLOAT_EQ(Voice(voice).volume, 4.0f * 0.8f);
    EXPECT_FLOAT_EQ(Voice(voice).referenceDistance, 60.0f * 2.5f);  // the mixer keeps 2.5 x the distance
    EXPECT_FLOAT_EQ(Voice(voice).sourcePosition[0], 10.0f);
    EXPECT_FLOAT_EQ(Voice(voice).sourcePosition[2], -5.0f);
    EXPECT_EQ(Voice(voice).kind, kVoice3D);
}

// One of the three explosion sounds by bits 12 to 31 of the next state, the
// draw taken even when nothing can play.
TEST_F(ExplosionSoundTest, TheExplosionSoundIsChosenByTheNextState) {
    const float at[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t seed : {1u, 77u, 123456u, 0xDEADBEEFu}) {
        SimpleRandomState().store(seed);
        const uint32_t next = seed * 52137u;
        PlayExplosionSound(samples_, at, 1.0f, false);
        EXPECT_EQ(SimpleRandomState().load(), next);
        int32_t sample = -1;
        for (int32_t v = 0; v < kVoiceCount; ++v) {
            if (Voice(v).active != 0) {
                sample = Voice(v).sampleId;
                SoundSystem::StopVoice(v);
            }
        }
        EXPECT_EQ(sample, samples_.samples[kRaceExplosion1 + static_cast<int32_t>((next >> 12) % 3u)])
            << seed;
    }
    SimpleRandomState().store(5u);
    PlayExplosionSound(RaceSamples{}, at, 1.0f, false);
    EXPECT_EQ(SimpleRandomState().load(), 5u * 52137u);
}

// ---- Sparks -------------------------------------------------------------------------

using SparkTest = EffectsTest;

// One spark flying along z at a speed that covers d units in the step
// (gravity 0, so the drag alone slows it).
void SparkAlongZ(float size, float distance, float dt, float lifetime = 2.0f, float age = 0.0f) {
    Explosions.debris.sparkCount = 0;
    SpawnExplosionSpark(kOrigin, 100.0f, size, lifetime);
    ExplosionSpark& s = Explosions.debris.sparks[0];
    const float p = std::pow(0.1f, dt);
    // Fast sparks keep p of their speed: the step moves dt / 2 (1 + p) v.
    const float v = distance / (dt / 2.0f * (1.0f + p));
    s.velocity[0] = s.velocity[1] = 0.0f;
    s.velocity[2] = v;
    s.age = age;
}

// The points of the trail clouds along z (the jitter undone).
std::vector<float> TrailPoints(const std::vector<Cloud>& clouds) {
    std::vector<float> out;
    for (const Cloud& c : clouds) {
        const float j = c.direction[2] * c.speed / 10.0f;
        out.push_back(c.startPosition[2] - j / 2.0f);
    }
    return out;
}

// The first cloud q S from the start along the motion, then
// floor((D - S/4) / (q S)) more, each q S further on; spacing by detail.
TEST_F(SparkTest, TheTrailStartsOneSpacingOutAndKeepsItsSpacing) {
    struct Case {
        int32_t detail;
        float size;
        float distance;
        float spacing;  // q S
    };
    const Case cases[] = {
        {1, 4.0f, 10.5f, 3.0f},                          // q 0.75: at 3, then floor(9.5 / 3) = 3 more
        {0, 4.0f, 10.5f, 3.0f}, {2, 4.0f, 10.5f, 2.5f},  // q 0.625: 3 more
        {3, 4.0f, 10.5f, 2.0f},                          // q 0.5: 4 more
        {1, 8.0f, 3.0f, 6.0f},                           // the first cloud lies beyond the new position
    };
    for (const Case& c : cases) {
        recorder_.clouds.clear();
        ResetEffectPools();
        SparkAlongZ(c.size, c.distance, 0.05f);
        UpdateExplosionSparks(0.05f, 0.0f, c.detail, Now());
        const std::vector<float> points = TrailPoints(recorder_.clouds);
        const int32_t more = static_cast<int32_t>(std::floor((c.distance - c.size / 4.0f) / c.spacing));
        ASSERT_EQ(static_cast<int32_t>(points.size()), 1 + std::max(more, 0)) << c.detail << " " << c.size;
        for (size_t k = 0; k < points.size(); ++k)
            EXPECT_NEAR(points[k], c.spacing * static_cast<float>(k + 1), 1e-3) << c.detail << " cloud " << k;
        EXPECT_NEAR(Explosions.debris.sparks[0].position[2], c.distance, 1e-3);
    }
}

TEST_F(SparkTest, AShortMoveOnlyShrinksTheRemainder) {
    SparkAlongZ(4.0f, 0.4f, 0.05f);
    ASSERT_FLOAT_EQ(Explosions.debris.sparks[0].trailRemainder, 1.0f);
    UpdateExplosionSparks(0.05f, 0.0f, 1, Now());
    EXPECT_TRUE(recorder_.clouds.empty());
    const ExplosionSpark& s = Explosions.debris.sparks[0];
    ASSERT_GT(s.position[2], 0.3f);
    ASSERT_LT(s.position[2], 1.0f);
    EXPECT_NEAR(s.trailRemainder, 1.0f - s.position[2], 1e-5);
}

// A step in which the spark does not move lays nothing and keeps its
// remainder (the first cloud's place divides by the distance).
TEST_F(SparkTest, ASparkThatDoesNotMoveLaysNothing) {
    SparkAlongZ(4.0f, 0.0f, 0.05f);
    Explosions.debris.sparks[0].trailRemainder = -0.5f;
    UpdateExplosionSparks(0.05f, 0.0f, 1, Now());
    EXPECT_TRUE(recorder_.clouds.empty());
    EXPECT_EQ(Explosions.debris.sparks[0].trailRemainder, -0.5f);
    EXPECT_TRUE(std::isfinite(Explosions.debris.sparks[0].position[2]));
}

// The trail clouds live 4, 5, 4, 6, 4, 5, 4, 7 seconds in turn, times
// (age + 1) / 2 in the spark's first second.
TEST_F(SparkTest, TrailLifetimesFollowTheirTable) {
    SparkAlongZ(2.0f, 18.0f, 0.05f, 5.0f, 1.0f);  // q S = 1.5: twelve clouds
    UpdateExplosionSparks(0.05f, 0.0f, 1, Now());
    const float table[12] = {4, 5, 4, 6, 4, 5, 4, 7, 4, 5, 4, 6};
    ASSERT_EQ(recorder_.clouds.size(), 12u);
    for (size_t k = 0; k < 12; ++k)
        EXPECT_EQ(recorder_.clouds[k].lifetime, table[k]) << k;
    EXPECT_EQ(Explosions.debris.sparks[0].trailCycle, 12);
    recorder_.clouds.clear();
    SparkAlongZ(2.0f, 3.0f, 0.05f, 5.0f, 0.5f);
    UpdateExplosionSparks(0.05f, 0.0f, 1, Now());
    ASSERT_FALSE(recorder_.clouds.empty());
    EXPECT_FLOAT_EQ(recorder_.clouds[0].lifetime, 4.0f * 0.75f);
}

TEST_F(SparkTest, SparksFlyUpwardUnderDragAndFourTimesTheGravity) {
    for (int i = 0; i < 200; ++i)
        SpawnExplosionSpark(kOrigin, 100.0f, 1.0f, 0.5f);
    EXPECT_EQ(Explosions.debris.sparkCount, kSparkCapacity);
    for (int i = 0; i < kSparkCapacity; ++i) {
        const float* v = Explosions.debris.sparks[i].velocity;
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        EXPECT_GT(v[1], 0.0f);
        EXPECT_GE(speed, 40.0f - 1e-3f);
        EXPECT_LE(speed, 120.0f + 1e-3f);
    }
    // A slow spark (k = 0.02 x 10 = 0.2) loses 0.2 (1 - 0.1^dt) of its speed
    // and falls by 4 G dt.
    ExplosionSpark& s = Explosions.debris.sparks[0];
    s.velocity[0] = 10.0f;
    s.velocity[1] = 0.0f;
    s.velocity[2] = 0.0f;
    Explosions.debris.sparkCount = 1;
    UpdateExplosionSparks(0.1f, 12.0f, 1, Now());
    EXPECT_NEAR(s.velocity[0], 10.0f - 0.2f * (1.0f - std::pow(0.1f, 0.1f)) * 10.0f, 1e-4);
    EXPECT_NEAR(s.velocity[1], -4.8f, 1e-5);
    // Spent sparks go; the last one takes their slot.
    for (int i = 0; i < 10; ++i)
        UpdateExplosionSparks(0.1f, 12.0f, 1, Now());
    EXPECT_EQ(Explosions.debris.sparkCount, 0);
}

// ---- Debris pieces ----------------------------------------------------------------

using DebrisTest = EffectsTest;

TEST_F(DebrisTest, APieceIsDrawnWholeForTwoSecondsAndGoneAtThree) {
    EXPECT_EQ(DebrisAlpha(0.0f), 1.0f);
    EXPECT_EQ(DebrisAlpha(2.0f), 1.0f);
    EXPECT_EQ(DebrisAlpha(2.5f), 0.5f);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    SpawnDebrisPiece(kOrigin, still, kIdentity, 1.0f, Now());
    AgeDebrisPieces(2.75f);
    EXPECT_EQ(Explosions.debris.liveCount, 1);
    AgeDebrisPieces(0.25f);
    EXPECT_EQ(Explosions.debris.liveCount, 0);
}

// The history stamps pieces with the race clock; a replay frame shows a
// piece of its first three seconds with its age.
TEST_F(DebrisTest, TheReplayShowsThePiecesOfTheirFirstThreeSeconds) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    const float at[3] = {5.0f, 6.0f, 7.0f};
    clock_ = 10.0f;
    SpawnDebrisPiece(at, still, kIdentity, 1.0f, Now());
    clock_ = 11.5f;
    SpawnDebrisPiece(kOrigin, still, kIdentity, 1.0f, Now());
    ASSERT_EQ(Explosions.debris.historyCount, 2);
    EXPECT_EQ(Explosions.debris.history[0].age, 10.0f);
    struct Case {
        float time;
        std::vector<float> ages;
    };
    const Case cases[] = {{11.0f, {1.0f}}, {12.0f, {2.0f, 0.5f}}, {13.0f, {1.5f}}, {9.9f, {}}, {15.0f, {}}};
    for (const Case& c : cases) {
        RestoreDebrisForReplay(c.time);
        std::vector<float> ages;
        for (int32_t i = 0; i < Explosions.debris.liveCount; ++i)
            ages.push_back(Explosions.debris.live[i].age);
        EXPECT_EQ(ages, c.ages) << c.time;
    }
    RestoreDebrisForReplay(11.0f);
    EXPECT_EQ(Explosions.debris.live[0].position[0], 5.0f);
    PruneDebrisHistory(13.2f);  // the first ended at 13
    ASSERT_EQ(Explosions.debris.historyCount, 1);
    EXPECT_EQ(Explosions.debris.history[0].age, 11.5f);
}

TEST_F(DebrisTest, AFullLiveListDropsThePieceAndDoesNotRecordIt) {
    const float still[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kDebrisPieceCapacity + 3; ++i)
        SpawnDebrisPiece(kOrigin, still, kIdentity, 1.0f, Now());
    EXPECT_EQ(Explosions.debris.liveCount, kDebrisPieceCapacity);
    EXPECT_EQ(Explosions.debris.historyCount, kDebrisPieceCapacity);
}

}  // namespace
}  // namespace bm
