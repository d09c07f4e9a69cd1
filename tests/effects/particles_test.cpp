// The particle pool: thinning, motion, lifetimes, the history and the
// rebuild for the replay.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/effects/effects_fixture.h"

namespace bm {
namespace {

using test::EffectsTest;

ParticleDescriptor Descriptor(uint16_t emitter, uint16_t lifetime, float vy = 0.0f, float vx = 0.0f) {
    ParticleDescriptor d;
    d.emitter = emitter;
    d.lifetime = lifetime;
    d.velocity[0] = vx;
    d.velocity[1] = vy;
    d.size = 1.0f;
    d.colour = 0xFFFFFFFFu;
    return d;
}

// A SimpleRandom state whose next draw has the given low ten bits.
uint32_t StateForLowBits(uint32_t bits) {
    for (uint32_t s = 1;; s += 2) {
        if (((s * 52137u) >> 8 & 1023u) == bits) return s;
    }
}

// Emits particles (the pool takes every one while at least half is free)
// and returns the live particles' lifetimes of an emitter, newest first.
std::vector<int32_t> Lifetimes(uint16_t emitter) {
    std::vector<int32_t> out;
    for (int32_t i = Particles.emitters[emitter].head; i >= 0 && out.size() <= kParticleCapacity;
         i = Particles.particles[i].next)
        out.push_back(Particles.particles[i].lifetime);
    return out;
}

const Particle& Newest(uint16_t emitter) {
    return Particles.particles[Particles.emitters[emitter].head];
}

void FillLive(int32_t count) {
    for (int32_t i = 0; Particles.liveCount < count && i < 100000; ++i)
        EmitParticle(Descriptor(kParticleStones, 30000), EffectMoment{});
}

using ParticleTest = EffectsTest;

// With 600 live (budget 424) an emission needs a ten-bit draw below 848;
// with 1024 live none succeeds.
TEST_F(ParticleTest, EmissionsThinOutAsThePoolFills) {
    FillLive(600);
    ASSERT_EQ(Particles.liveCount, 600);
    ASSERT_EQ(Particles.budget, 424);
    struct Case {
        uint32_t bits;
        bool emitted;
    };
    for (const Case c : {Case{847, true}, Case{848, false}, Case{1023, false}, Case{0, true}}) {
        const int32_t before = Particles.liveCount;
        SeedSimpleRandom(StateForLowBits(c.bits));
        EmitParticle(Descriptor(kParticleSparks, 100), Now());
        EXPECT_EQ(Particles.liveCount - before, c.emitted ? 1 : 0) << c.bits;
    }
    FillLive(1024);
    ASSERT_EQ(Particles.liveCount, 1024);
    SeedSimpleRandom(StateForLowBits(0));
    EmitParticle(Descriptor(kParticleSparks, 100), Now());
    EXPECT_EQ(Particles.liveCount, 1024);
}

TEST_F(ParticleTest, WithoutPointSpritesNothingIsEmitted) {
    ResetParticles(12.0f, false);
    for (int i = 0; i < 100; ++i)
        EmitParticle(Descriptor(kParticleSparks, 100), Now());
    EXPECT_EQ(Particles.liveCount, 0);
    EXPECT_EQ(Particles.budget, 0);
}

TEST_F(ParticleTest, AnEmitterOutsideTheThreeIsRefused) {
    EmitParticle(Descriptor(3, 100), Now());
    EmitParticle(Descriptor(0xFFFF, 100), Now());
    EXPECT_EQ(Particles.liveCount, 0);
    EXPECT_EQ(Particles.budget, kParticleCapacity);
}

// A rising spark (G = 12) loses 12 m/s² (gravity twice, then drag), a
// falling one gains 6; sparks lose 0.1^dt of their speed to drag, drops and
// stones keep their horizontal speed.
TEST_F(ParticleTest, SparksRiseAgainstDoubleGravityAndSlowDown) {
    const float dt = 0.05f;
    const double drag = std::pow(0.1, 0.05);
    struct Case {
        uint16_t emitter;
        float vy;
        double wantVy;
        double wantVx;
    };
    const Case cases[] = {
        {kParticleSparks, 10.0f, (10.0 - 6.0 * 0.05 - 6.0 * 0.05) * drag, 5.0 * drag},
        {kParticleSparks, -10.0f, (-10.0 - 6.0 * 0.05) * drag, 5.0 * drag},
        {kParticleWaterDrops, 10.0f, 10.0 - 12.0 * 0.05, 5.0},
        {kParticleStones, -10.0f, -10.0 - 12.0 * 0.05, 5.0},
    };
    for (const Case& c : cases) {
        ResetParticles(12.0f, true);
        SeedSimpleRandom(StateForLowBits(0));
        EmitParticle(Descriptor(c.emitter, 1000, c.vy, 5.0f), Now());
        UpdateParticles(Step(0.0f, dt));
        const Particle& p = Newest(c.emitter);
        EXPECT_NEAR(p.velocity[1], c.wantVy, 1e-4) << c.emitter << " " << c.vy;
        EXPECT_NEAR(p.velocity[0], c.wantVx, 1e-5) << c.emitter;
        EXPECT_NEAR(p.position[0], p.velocity[0] * dt * 10.0f, 1e-4);
        EXPECT_EQ(p.lifetime, 950);
    }
}

TEST_F(ParticleTest, ALifetimeRunsOutInWholeMilliseconds) {
    EmitParticle(Descriptor(kParticleStones, 40), Now());
    EmitParticle(Descriptor(kParticleStones, 41), Now());
    UpdateParticles(Step(0.0f, 0.0405f));  // 40 ms
    EXPECT_EQ(Lifetimes(kParticleStones), std::vector<int32_t>{1});
    EXPECT_EQ(Particles.liveCount, 1);
    EXPECT_EQ(Particles.budget, kParticleCapacity - 1);
    // Paused: nothing changes.
    UpdateParticles(Step(0.0f, 0.0f));
    EXPECT_EQ(Lifetimes(kParticleStones), std::vector<int32_t>{1});
}

// Lifetimes of up to 65535 ms live their whole length, and a step of more
// than 32.767 s (the replay rebuild's) ends every particle.
TEST_F(ParticleTest, LongLifetimesAndLongStepsAreCountedIn32Bits) {
    EmitParticle(Descriptor(kParticleStones, 60000), Now());
    UpdateParticles(Step(0.0f, 0.5f));
    EXPECT_EQ(Lifetimes(kParticleStones), std::vector<int32_t>{59500});
    EmitParticle(Descriptor(kParticleSparks, 30000), Now());
    UpdateParticles(Step(0.0f, 40.0f));  // 40,000 ms: -25,536 in 16 bits
    EXPECT_TRUE(Lifetimes(kParticleSparks).empty());
    EXPECT_EQ(Lifetimes(kParticleStones), std::vector<int32_t>{19500});
}

TEST_F(ParticleTest, TheHistoryKeepsEmissionsAndIsPrunedByTime) {
    for (int i = 0; i < 5; ++i) {
        clock_ = static_cast<float>(i);
        EmitParticle(Descriptor(kParticleSparks, static_cast<uint16_t>(100 + i)), Now());
    }
    ASSERT_EQ(Particles.historyCount, 5);
    EXPECT_EQ(Particles.history[3].time, 3.0f);
    EXPECT_EQ(Particles.history[3].descriptor.lifetime, 103);
    PruneParticleHistory(2.0f);
    ASSERT_EQ(Particles.historyCount, 3);
    EXPECT_EQ(Particles.history[0].time, 2.0f);
    EXPECT_EQ(Particles.history[2].time, 4.0f);
}

// A full history stops recording, not emitting.
TEST_F(ParticleTest, AFullHistoryStillEmits) {
    Particles.historyCount = kParticleHistoryCapacity;
    EmitParticle(Descriptor(kParticleSparks, 100), Now());
    EXPECT_EQ(Particles.liveCount, 1);
    EXPECT_EQ(Particles.historyCount, kParticleHistoryCapacity);
}

// ---- Replay --------------------------------------------------------------------------

// The race recorded emissions at 1 s, 2 s and 3 s of 500 ms each.
class ParticleReplayTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        for (int i = 1; i <= 3; ++i) {
            clock_ = static_cast<float>(i);
            SeedSimpleRandom(StateForLowBits(0));
            EmitParticle(Descriptor(kParticleStones, 500, 0.0f, static_cast<float>(i)), Now());
        }
        UpdateParticles(Step(3.0f, 0.1f));  // the race runs on
    }

    // The horizontal speeds of the live stones, which name their emission.
    static std::vector<float> Live() {
        std::vector<float> out;
        for (int32_t i = Particles.emitters[kParticleStones].head; i >= 0; i = Particles.particles[i].next)
            out.push_back(Particles.particles[i].velocity[0]);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The first replay frame after the race clears the particles; the frames
// that follow create the emissions as playback passes them, each aged by the
// time since its frame began.
TEST_F(ParticleReplayTest, PlayingForwardCreatesTheEmissionsItPasses) {
    ReplayParticles(0.5f);  // the race was running: cleared
    EXPECT_EQ(Particles.liveCount, 0);
    ReplayParticles(1.0f);  // an emission at exactly T appears in the next frame
    EXPECT_TRUE(Live().empty());
    ReplayParticles(1.2f);
    EXPECT_EQ(Live(), std::vector<float>{1.0f});
    EXPECT_EQ(Lifetimes(kParticleStones), std::vector<int32_t>{300});  // stepped by 0.2 s
    ReplayParticles(1.6f);
    EXPECT_TRUE(Live().empty());
    ReplayParticles(2.0f);  // a frame with nothing live still moves the rebuild time on
    ReplayParticles(2.125f);
    EXPECT_EQ(Live(), std::vector<float>{2.0f});
    EXPECT_EQ(Lifetimes(kParticleStones), std::vector<int32_t>{375});
    ReplayParticles(2.6f);
    ReplayParticles(3.05f);
    EXPECT_EQ(Live(), std::vector<float>{3.0f});
}

TEST_F(ParticleReplayTest, SeekingBackwardClearsAndPlaysOnFromThere) {
    ReplayParticles(0.5f);
    ReplayParticles(1.9f);
    ReplayParticles(2.2f);
    EXPECT_EQ(Live(), std::vector<float>{2.0f});
    ReplayParticles(0.9f);  // backward
    EXPECT_EQ(Particles.liveCount, 0);
    ReplayParticles(1.1f);
    EXPECT_EQ(Live(), std::vector<float>{1.0f});
}

// Seeking backward while nothing is live still starts from the new time.
TEST_F(ParticleReplayTest, SeekingBackwardWithNothingLiveStartsFromTheNewTime) {
    ReplayParticles(0.5f);
    ReplayParticles(5.0f);  // everything has ended
    EXPECT_EQ(Particles.liveCount, 0);
    ReplayParticles(1.9f);
    ReplayParticles(2.1f);
    EXPECT_EQ(Live(), std::vector<float>{2.0f});
}

// From the race's own state with nothing live, one rebuild creates every
// emission before T and steps it by T + 1 seconds: every particle ends,
// also one of 65 s.
TEST_F(ParticleReplayTest, ARebuildFromTheRaceEndsTheShortLivedParticles) {
    ResetParticles(12.0f, true);
    for (int i = 0; i < 3; ++i)
        Particles.history[Particles.historyCount++] = {90.0f + static_cast<float>(i),
                                                       Descriptor(kParticleSparks, 65000)};
    ReplayParticles(100.0f);
    EXPECT_EQ(Particles.liveCount, 0);
    EXPECT_EQ(Particles.budget, kParticleCapacity);
    EXPECT_EQ(Particles.rebuildTime, 100.0f);
}

}  // namespace
}  // namespace bm
