// The passes of the race effects on the recording backend: the cloud
// billboards and their draw, the particle points and their draws.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/clouds.h"
#include "effects/particles.h"
#include "gfx/recording/recording_backend.h"
#include "passes/cloud_pass.h"
#include "passes/model_pass.h"
#include "passes/particle_pass.h"
#include "platform/random.h"
#include "render/dynamic_buffers.h"
#include "tests/passes/passes_fixture.h"
#include "world/light_params.h"

namespace bm {
namespace {

using test::PassesTest;

constexpr float kRight[3] = {1.0f, 0.0f, 0.0f};
constexpr float kUp[3] = {0.0f, 1.0f, 0.0f};
constexpr float kBack[3] = {0.0f, 0.0f, -1.0f};

Cloud MakeCloud(uint16_t kind, float age = 0.0f) {
    Cloud c;
    c.kind = kind;
    c.position[0] = 0.0f;
    c.position[1] = 100.0f;
    c.position[2] = 0.0f;
    c.startSize = 2.0f;
    c.growth = 1.0f;
    c.lifetime = 4.0f;
    c.age = age;
    c.colour = 0x405060u;
    return c;
}

uint32_t AlphaAt(const Cloud& c, float distance, float fadeStart = 800.0f, float fadeScale = 1.0f / 200.0f) {
    CloudVertex v[4];
    BuildCloudBillboard(c, kRight, kUp, kBack, distance, fadeStart, fadeScale, v);
    return v[0].colour >> 24;
}

// Clouds fade in from 20 to 30 units and out over the last fifth of the
// range; burning parts show however near.
TEST(CloudBillboard, OpacityByDistanceAgeAndKind) {
    struct Case {
        uint16_t kind;
        float age, distance;
        uint32_t alpha;
    };
    const Case cases[] = {
        {kCloudSmoke, 0.0f, 19.0f, 0},        {kCloudSmoke, 0.0f, 25.0f, 84},
        {kCloudSmoke, 0.0f, 35.0f, 168},      {kCloudSmoke, 2.0f, 35.0f, 126},
        {kCloudSmoke, 0.0f, 900.0f, 84},      {kCloudSmoke, 0.0f, 1000.0f, 0},
        {kCloudBurningPart, 0.0f, 5.0f, 255}, {kCloudBurningPart, 4.0f, 5.0f, 191},
        {kCloudFire, 0.0f, 25.0f, 168},       {kCloudFire, 0.0f, 35.0f, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AlphaAt(MakeCloud(c.kind, c.age), c.distance), c.alpha)
            << "kind " << c.kind << " age " << c.age << " at " << c.distance;
}

// The corners turn with the angle about the centre, which stands two
// thirds of the size above the cloud; all four share colour and tangent.
TEST(CloudBillboard, CornersTurnWithTheAngle) {
    Cloud c = MakeCloud(kCloudSmoke);
    CloudVertex v[4];
    BuildCloudBillboard(c, kRight, kUp, kBack, 50.0f, 800.0f, 0.005f, v);
    // Angle 0: size 2, corners (-2, 2), (2, 2), (2, -2), (-2, -2) about the centre.
    const float want[4][2] = {{-2.0f, 2.0f}, {2.0f, 2.0f}, {2.0f, -2.0f}, {-2.0f, -2.0f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].position[0], want[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].position[1], 100.0f + 1.332f + want[k][1]) << k;
        EXPECT_EQ(v[k].normal[2], -1.0f);
        EXPECT_EQ(v[k].colour, v[0].colour);
        EXPECT_EQ(v[k].tangent, v[0].tangent);
    }
    EXPECT_EQ(v[0].uv[0], 0.875f);
    EXPECT_EQ(v[2].uv[1], 0.75f);
    EXPECT_EQ(v[0].mask, 0x00FF0000u);
    EXPECT_EQ(v[0].shading, 0x000000FFu);
    // A quarter turn moves the first corner to where the second was.
    c.angle = 1.5707964f;
    CloudVertex turned[4];
    BuildCloudBillboard(c, kRight, kUp, kBack, 50.0f, 800.0f, 0.005f, turned);
    EXPECT_NEAR(turned[0].position[0], 2.0f, 1e-5f);
    EXPECT_NEAR(turned[0].position[1], 100.0f + 1.332f + 2.0f, 1e-5f);
    // A mirrored view passes the negated right axis: the picture flips.
    const float left[3] = {-1.0f, 0.0f, 0.0f};
    c.angle = 0.0f;
    CloudVertex mirrored[4];
    BuildCloudBillboard(c, left, kUp, kBack, 50.0f, 800.0f, 0.005f, mirrored);
    EXPECT_FLOAT_EQ(mirrored[0].position[0], 2.0f);
}

TEST(CloudBillboard, FireGlowsAndBurningPartsAnimate) {
    CloudVertex v[4];
    BuildCloudBillboard(MakeCloud(kCloudFire, 0.4f), kRight, kUp, kBack, 50.0f, 800.0f, 0.005f, v);
    // t = 0.1: normal-map weight clamp(3.6) = 1, glow 0.8, fire flag.
    EXPECT_EQ(v[0].shading, 0xFF000000u | 204u << 8 | 255u);
    EXPECT_EQ(v[0].uv[0], 0.0f);
    Cloud part = MakeCloud(kCloudBurningPart, 0.0f);
    part.lifetime = 0.15625f;  // 64 x 0.15625 = 10: frame 10, second row, third column
    BuildCloudBillboard(part, kRight, kUp, kBack, 50.0f, 800.0f, 0.005f, v);
    EXPECT_EQ(v[0].uv[0], 0.25f);
    EXPECT_EQ(v[0].uv[1], 0.25f);
    EXPECT_EQ(v[2].uv[0], 0.375f);
}

class CloudPassTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        ResetEffectPools();
        ResetBatchCursors();
        ASSERT_NE(DynamicBuffers.CloudVertexBuffer, nullptr);
        ASSERT_NE(DynamicBuffers.QuadIndexBuffer, nullptr);
    }
    void TearDown() override {
        ResetEffectPools();
        ResetBatchCursors();
        PassesTest::TearDown();
    }
    // A live cloud at a position (the camera is at (0, 100, -2000) looking
    // along +z).
    static void Place(int32_t slot, float x, float y, float z, uint16_t kind = kCloudSmoke) {
        Cloud c = MakeCloud(kind);
        c.position[0] = x;
        c.position[1] = y;
        c.position[2] = z;
        Clouds.clouds[slot] = c;
        ++Clouds.liveCount;
    }
};

TEST_F(CloudPassTest, OnlyCloudsInFrontBeyondTwentyAndWithinRangeAreDrawn) {
    Place(0, 0.0f, 100.0f, -1900.0f);                      // 100 ahead
    Place(5, 0.0f, 100.0f, -2100.0f);                      // behind
    Place(9, 0.0f, 100.0f, -1990.0f);                      // 10 ahead: too near
    Place(12, 0.0f, 100.0f, -1990.0f, kCloudBurningPart);  // burning parts show however near
    Place(20, 0.0f, 100.0f, -900.0f);                      // beyond the range of 1000
    Place(30, 50.0f, 100.0f, -1500.0f);                    // 500 ahead
    Forget();
    DrawClouds(RaceViews[0], 1000.0f);
    const std::vector<test::DrawSeen> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexProgram, 38);
    EXPECT_EQ(draws[0].pixelProgram, 40);
    EXPECT_EQ(draws[0].triangles, 6);
    EXPECT_EQ(DynamicBuffers.CloudBatch.count, 12);
    EXPECT_FLOAT_EQ(Clouds.clouds[0].cameraDistance, 100.0f);
    EXPECT_NEAR(Clouds.clouds[30].cameraDistance, std::sqrt(500.0f * 500.0f + 2500.0f), 1e-3f);
    // A second view of the frame writes after the first.
    DrawClouds(RaceViews[0], 1000.0f);
    EXPECT_EQ(DynamicBuffers.CloudBatch.first, 12);
}

TEST_F(CloudPassTest, AFrameQueuesAtMost2048Billboards) {
    for (int32_t i = 0; i < 2048; ++i)
        Place(i, 0.0f, 100.0f, -1900.0f + static_cast<float>(i % 100));
    DrawClouds(RaceViews[0], 1000.0f);
    EXPECT_EQ(DynamicBuffers.CloudBatch.count, 4 * 2048);
    Forget();
    DrawClouds(RaceViews[0], 1000.0f);
    EXPECT_TRUE(Draws().empty());
    // The present starts the count again.
    ResetBatchCursors();
    Forget();
    DrawClouds(RaceViews[0], 1000.0f);
    EXPECT_EQ(Draws().size(), 1u);
}

// The clouds' sky light follows the scene's light set: the day's set gives
// the day's light; the night set of the pack (a dim blue sky light on the
// objects) a quarter of it, so that tyre smoke does not glow at night.
TEST_F(CloudPassTest, TheCloudsSkyLightFollowsTheLightSet) {
    const LightingValues saved = Lighting;
    Place(0, 0.0f, 100.0f, -1900.0f);
    Lighting = LightingValues{};
    EXPECT_FLOAT_EQ(CloudSkyLight(Lighting), 1.0f);
    Forget();
    DrawClouds(RaceViews[0], 1000.0f);
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<float> day = Draws()[0].PixelConstant("WolkAmbient");
    Lighting.AmbObHR = 0.35f;
    Lighting.AmbObHG = 0.45f;
    Lighting.AmbObHB = 0.8f;
    Lighting.AmbLObj = 0.05f;
    const float night = CloudSkyLight(Lighting);
    EXPECT_GT(night, 0.2f);
    EXPECT_LT(night, 0.35f);
    Forget();
    DrawClouds(RaceViews[0], 1000.0f);
    ASSERT_EQ(Draws().size(), 1u);
    const std::vector<float> dark = Draws()[0].PixelConstant("WolkAmbient");
    Lighting = saved;
    ASSERT_EQ(day.size(), dark.size());
    ASSERT_GE(day.size(), 3u);
    EXPECT_NEAR(day[2], 0.368f + ModelPass.AmbientBoost[2], 1e-5f);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_LT(dark[c] - ModelPass.AmbientBoost[c], 0.35f * (day[c] - ModelPass.AmbientBoost[c])) << c;
}

ParticleDescriptor Spark(float vx, uint16_t lifetime = 1000) {
    ParticleDescriptor d;
    d.emitter = kParticleSparks;
    d.lifetime = lifetime;
    d.position[1] = 10.0f;
    d.velocity[0] = vx;
    d.size = 0.5f;
    d.colour = 0xFFFFC080u;
    return d;
}

class ParticlePointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRandom_ = SimpleRandomState().load();
        ResetParticles(12.0f, true);
    }
    void TearDown() override {
        ResetParticles(12.0f, true);
        SimpleRandomState().store(savedRandom_);
    }
    uint32_t savedRandom_ = 0;
};

// A spark at rest: eight points 10/7 apart along no motion, its alpha
// rising 1/8 ... 8/8 towards the head.
TEST_F(ParticlePointsTest, ASparkIsATrailOfEightPointsBrighteningToItsHead) {
    EmitParticle(Spark(0.0f), EffectMoment{});
    ASSERT_EQ(Particles.liveCount, 1);
    std::vector<PointSpriteVertex> points(64);
    ASSERT_EQ(FillParticlePoints(Particles, points.data(), 64), 8);
    for (uint32_t j = 0; j < 8; ++j) {
        EXPECT_EQ(points[j].colour >> 24, 255u * (j + 1) / 8) << j;
        EXPECT_EQ(points[j].colour & 0xFFFFFFu, 0xFFC080u);
        EXPECT_EQ(points[j].position[1], 10.0f);
    }
    EXPECT_EQ(Particles.emitters[kParticleSparks].pointCount, 8);
    // A fast spark: the trail is two units long behind it.
    ResetParticles(12.0f, true);
    EmitParticle(Spark(20.0f), EffectMoment{});
    ASSERT_EQ(FillParticlePoints(Particles, points.data(), 64), 8);
    EXPECT_NEAR(points[7].position[0] - points[0].position[0], 2.0f, 1e-5f);
    // In its last 256 ms a spark fades: at 128 ms half.
    Particles.particles[Particles.emitters[kParticleSparks].head].lifetime = 128;
    FillParticlePoints(Particles, points.data(), 64);
    EXPECT_EQ(points[7].colour >> 24, 127u);
}

TEST_F(ParticlePointsTest, DropsAndStonesAreOnePointFadingOverTheirFadeTime) {
    ParticleDescriptor drop = Spark(0.0f);
    drop.emitter = kParticleWaterDrops;
    drop.colour = 0xC0E0F0FFu;
    EmitParticle(drop, EffectMoment{});
    ParticleDescriptor stone = drop;
    stone.emitter = kParticleStones;
    EmitParticle(stone, EffectMoment{});
    ASSERT_EQ(Particles.liveCount, 2);
    std::vector<PointSpriteVertex> points(16);
    ASSERT_EQ(FillParticlePoints(Particles, points.data(), 16), 2);
    EXPECT_EQ(points[0].colour, 0xC0E0F0FFu);
    // A drop fades over 32 ms, a stone over 256 ms.
    Particles.particles[Particles.emitters[kParticleWaterDrops].head].lifetime = 16;
    Particles.particles[Particles.emitters[kParticleStones].head].lifetime = 64;
    FillParticlePoints(Particles, points.data(), 16);
    EXPECT_EQ(points[0].colour >> 24, 0xC0u / 2);
    EXPECT_EQ(points[1].colour >> 24, 0xC0u / 4);
    EXPECT_EQ(points[1].colour & 0xFFFFFFu, 0xE0F0FFu);
}

TEST_F(ParticlePointsTest, TheFillStopsAtItsRoom) {
    for (int i = 0; i < 3; ++i)
        EmitParticle(Spark(1.0f), EffectMoment{});
    ASSERT_EQ(Particles.liveCount, 3);
    std::vector<PointSpriteVertex> points(20);
    EXPECT_EQ(FillParticlePoints(Particles, points.data(), 20), 16);
    EXPECT_EQ(Particles.emitters[kParticleSparks].pointCount, 16);
}

class ParticlePassTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        savedRandom_ = SimpleRandomState().load();
        ResetParticles(12.0f, true);
        ResetBatchCursors();
    }
    void TearDown() override {
        ResetParticles(12.0f, true);
        ResetBatchCursors();
        SimpleRandomState().store(savedRandom_);
        PassesTest::TearDown();
    }
    uint32_t savedRandom_ = 0;
};

// The points are written once a frame and drawn per emitter: the sparks
// added, the drops blended after them; later views reuse the points until
// the particles change or the frame ends.
TEST_F(ParticlePassTest, PointsAreWrittenOncePerFrameAndDrawnPerEmitter) {
    EmitParticle(Spark(1.0f), EffectMoment{});
    ParticleDescriptor drop = Spark(0.0f);
    drop.emitter = kParticleWaterDrops;
    EmitParticle(drop, EffectMoment{});
    ASSERT_EQ(Particles.liveCount, 2);
    Forget();
    DrawParticles(RaceViews[0]);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitive), 2u);
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 1u);
    EXPECT_EQ(DynamicBuffers.PointSpriteBatch.count, 9);
    DrawParticles(RaceViews[0]);  // a second view of the frame
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 1u);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitive), 4u);
    UpdateParticles(EffectStep{{1.0f, nullptr}, 0.01f, 12.0f});
    DrawParticles(RaceViews[0]);
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 2u);
    ResetBatchCursors();  // the present of the frame
    DrawParticles(RaceViews[0]);
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 3u);
}

}  // namespace
}  // namespace bm
