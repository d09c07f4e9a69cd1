// The race effects on OpenGL on a generated flat level, each drawn after
// the world pass as the race draws it: one cloud of each kind, the
// particles (sparks with their trails, drops, stones), a large explosion
// 0.3 s after it went off with its fire, sparks and debris, skid marks and
// the driving line across the start line of a closed track, light flares
// at night, the finish banner, a swaying object of the scenery, and the
// scene items of a race (the finish banner, a swaying tree, a waypoint
// with its markers and the navigation marker) drawn by the world pass.
// Each picture is compared with its reference in reference/ (99.5 % of the
// pixels within 3/255 on every colour channel) and with the same frame
// without the effect, which must differ where the effect is. After an
// intended change of a picture remake them with
//
//   BM_UPDATE_REFERENCES=1 SDL_VIDEODRIVER=offscreen
//     build/test/tests/passes/gl/test_passes_gl --gtest_filter='EffectsGlTest.*'
//
// (one command line) and look at the new pictures before committing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "camera/render_view.h"
#include "effects/clouds.h"
#include "effects/explosions.h"
#include "effects/light_flares.h"
#include "effects/particles.h"
#include "effects/skid_marks.h"
#include "passes/cloud_pass.h"
#include "passes/driving_line.h"
#include "passes/explosion_debris_pass.h"
#include "passes/finish_banner.h"
#include "passes/flare_pass.h"
#include "passes/model_pass.h"
#include "passes/particle_pass.h"
#include "passes/scene_items.h"
#include "passes/skid_pass.h"
#include "passes/world_pass.h"
#include "platform/random.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/std_textures.h"
#include "roads/road_state.h"
#include "roads/waypoints.h"
#include "tests/passes/gl/passes_gl_fixture.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/car_flares.h"
#include "world/debris_set.h"
#include "world/light_params.h"
#include "world/model_table.h"
#include "world/scenario.h"

namespace bm {
namespace {

using test::ModelBuilder;
using test::Picture;

constexpr int32_t kEffectsWidth = 320;
constexpr int32_t kEffectsHeight = 240;
constexpr float kEffectsPi = 3.14159265f;
constexpr float kEffectsDegree = kEffectsPi / 180.0f;

class EffectsGlTest : public test::PassesGlTest {
protected:
    void SetUp() override {
        PassesGlTest::SetUp();
        savedRandom_ = SimpleRandomState().load();
        SimpleRandomState() = 1;
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        ResetEffectPools();
        ResetParticles(12.0f, true);
        Cars().ResetAll();
        CurrentReplayState() = ReplayState{};
    }
    void TearDown() override {
        for (int32_t slot = 0; slot < kDebrisSetSlots; ++slot)
            FreeDebrisModel(slot);
        ResetEffectPools();
        ResetParticles(12.0f, true);
        StopExplosions();
        CurrentReplayState() = ReplayState{};
        Roads().cars[0] = CarRoads{};
        Roads().waypoints = WaypointRoutes{};
        SimpleRandomState().store(savedRandom_);
        PassesGlTest::TearDown();
        cwd_.reset();
    }
    // The pack (the effects' textures), the graphics and a camera at
    // (0, 20, -60) looking along +z.
    bool Start() {
        if (!test::CopyDataPack(dir_.path())) return false;
        if (!StartGraphics(kEffectsWidth, kEffectsHeight)) return false;
        RenderView& view = RaceViews[0];
        test::PlaceCamera(view, 0.0f, 20.0f, -60.0f, 0.0f, 0.0f, 1.0f, kEffectsWidth, kEffectsHeight);
        PushTarget(kEffectsWidth, kEffectsHeight);
        return true;
    }
    // The generated level of the scenery's pictures: flat grey ground at
    // height 0 over 4 x 4 cells about the origin, what place adds (scene
    // objects), the sun from the given direction and the sky, ready for the
    // world pass.
    template <typename Place>
    void FlatLevel(Place place, std::array<float, 3> sun = {-0.4f, 0.7f, -0.6f}) {
        test::WorldLevelBuilder level(4, 4);
        Texture* grey = MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFF808080u), true);
        const int16_t ground = level.AddMaterial(1, {level.AddTexture(grey), -1, -1, -1});
        for (int32_t z = 0; z < 4; ++z) {
            for (int32_t x = 0; x < 4; ++x)
                level.AddHeightfield(
                    x, z, 2, [](float, float) { return 0.0f; }, ground);
        }
        place(level);
        level.Finish();
        const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
        for (int i = 0; i < 3; ++i)
            Scenario.SunDirection[i] = sun[i] / length;
        PrepareWorldRendering();
    }
    // A night's light: a dark sky, a faint moon for the sun, little ambient
    // light and a dark fog.
    static void Night() {
        LightingValues& l = Lighting;
        l.SunLevel = 0.3f;
        l.AmbLevel = 0.5f;
        l.SkyLevel = 0.35f;
        l.SkyCol1R = 0.16f;
        l.SkyCol1G = 0.22f;
        l.SkyCol1B = 0.45f;
        l.SkyCol2R = 0.03f;
        l.SkyCol2G = 0.05f;
        l.SkyCol2B = 0.20f;
        l.FogColR = 0.05f;
        l.FogColG = 0.06f;
        l.FogColB = 0.12f;
    }
    // A frame of the level through the world pass of view 0, then what draw
    // draws over it.
    template <typename Draw>
    Picture LevelFrame(Draw draw) {
        ResetBatchCursors();
        RenderWorld(RaceViews[0], inputs_, true);
        draw();
        return ReadTarget(target_);
    }
    // The square of the picture that a world-space square of half-width h
    // about a point covers (the camera sees 160 pixels per unit at distance
    // 1).
    static IntRect ScreenSquare(float x, float y, float z, float h) {
        const float d = z + 60.0f;
        const float scale = 160.0f / d;
        const float cx = 160.0f + x * scale, cy = 120.0f - (y - 20.0f) * scale;
        const float r = h * scale;
        return {static_cast<int32_t>(std::ceil(cx - r)), static_cast<int32_t>(std::ceil(cy - r)),
                static_cast<int32_t>(std::floor(cx + r)), static_cast<int32_t>(std::floor(cy + r))};
    }
    // The same square for a camera at eye looking along forward (level,
    // no roll).
    static IntRect ScreenSquareFrom(const float eye[3], const float forward[3], const float at[3], float h) {
        float f[3] = {forward[0], forward[1], forward[2]};
        test::Normalise(f);
        float right[3] = {f[2], 0.0f, -f[0]};
        test::Normalise(right);
        const float up[3] = {f[1] * right[2] - f[2] * right[1], f[2] * right[0] - f[0] * right[2],
                             f[0] * right[1] - f[1] * right[0]};
        const float d[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
        const float depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
        const float scale = 160.0f / depth;
        const float cx = 160.0f + (d[0] * right[0] + d[1] * right[1] + d[2] * right[2]) * scale;
        const float cy = 120.0f - (d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) * scale;
        const float r = h * scale;
        return {static_cast<int32_t>(std::ceil(cx - r)), static_cast<int32_t>(std::ceil(cy - r)),
                static_cast<int32_t>(std::floor(cx + r)), static_cast<int32_t>(std::floor(cy + r))};
    }
    // A tree of two boxes: a brown trunk 90 units high and a green crown 24
    // across over it, up to 105 units.
    static int32_t TreeModel() {
        ModelBuilder b;
        const int32_t trunk = b.AddMaterial(test::MakeMaterial(0, 0, 0, 0x704828));
        const int32_t crown = b.AddMaterial(test::MakeMaterial(0, 0, 0, 0x30A030));
        b.AddNode(-1);
        const float trunkCentre[3] = {0.0f, 45.0f, 0.0f};
        const float trunkHalf[3] = {2.0f, 45.0f, 2.0f};
        const float crownCentre[3] = {0.0f, 95.0f, 0.0f};
        const float crownHalf[3] = {12.0f, 10.0f, 12.0f};
        b.AddBox(0, trunk, trunkCentre, trunkHalf);
        b.AddBox(0, crown, crownCentre, crownHalf);
        return b.Install();
    }
    // A closed track of 64 segments on a circle of radius 40 about (0, 0,
    // 20), run from its start line at (0, 0, -20) towards +x,
    // every segment advising 30; returns the segments' length.
    static float CircleTrack() {
        TrackRoads& track = Roads().track;
        constexpr int32_t kSegments = 64;
        constexpr float kRadius = 40.0f;
        const float step = 2.0f * kEffectsPi * kRadius / kSegments;
        track.count = kSegments;
        track.closed = true;
        track.segments.resize(kSegments + 1);
        for (int32_t i = 0; i <= kSegments; ++i) {
            const float angle = 2.0f * kEffectsPi * static_cast<float>(i) / kSegments;
            TrackSegment& seg = track.segments[static_cast<size_t>(i)];
            seg.position[0] = kRadius * std::sin(angle);
            seg.position[2] = 20.0f - kRadius * std::cos(angle);
            // The side axis points out of the circle; row by row.
            seg.orientation[0] = std::sin(angle);
            seg.orientation[6] = -std::cos(angle);
            seg.distance = static_cast<float>(i) * step;
            seg.advisedSpeed = 30.0f;
        }
        track.RoadLength = kSegments * step;
        return step;
    }
    // The mean gain of brightness (the three channels' sum, 0 to 765) of
    // one picture over another of the same size in an area.
    static double MeanGain(const Picture& a, const Picture& b, const IntRect& area) {
        double sum = 0.0;
        int32_t n = 0;
        for (int32_t y = std::max(area.top, 0); y < std::min(area.bottom, a.height); ++y) {
            for (int32_t x = std::max(area.left, 0); x < std::min(area.right, a.width); ++x) {
                const size_t i =
                    (static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)) * 4;
                for (size_t c = 0; c < 3; ++c)
                    sum += int{a.bgra[i + c]} - int{b.bgra[i + c]};
                ++n;
            }
        }
        return n > 0 ? sum / n : 0.0;
    }
    void Compare(const Picture& actual, const char* name) {
        if (!test::CompareWithReference(actual, name)) GTEST_SKIP() << "wrote the reference picture " << name;
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    uint32_t savedRandom_ = 0;
    // The race's records the passes read through the inputs.
    RaceState race_;
    ReplayState replay_;
    RaceTimeState raceTime_;
    WorldPassInputs inputs_ = test::WithRaceRecords(race_, replay_, raceTime_);
};

Cloud PlacedCloud(uint16_t kind, float x, float y, float size, float age, uint32_t colour) {
    Cloud c;
    c.kind = kind;
    c.position[0] = c.startPosition[0] = x;
    c.position[1] = c.startPosition[1] = y;
    c.startSize = size;
    c.growth = 0.0f;
    c.lifetime = 4.0f;
    c.age = age;
    c.colour = colour;
    return c;
}

// Nine clouds in three rows over the level: smoke, heavy smoke, emitter
// smoke; spray, drops, fire; large fire, embers, a burning part. Soft
// puffs: a smoke cloud leaves the corners of its square to what lies
// behind it.
TEST_F(EffectsGlTest, OneCloudOfEachKind) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    const Picture plain = LevelFrame([] {});
    const uint32_t colours[9] = {0x909090u, 0x404040u, 0xB0B0B0u, 0xE0F0FFu, 0xC0D8FFu,
                                 0xFFFFFFu, 0xFFFFFFu, 0xFFC080u, 0xFFFFFFu};
    for (int32_t k = 0; k < 9; ++k) {
        const float x = -30.0f + 30.0f * static_cast<float>(k % 3);
        const float y = 44.0f - 20.0f * static_cast<float>(k / 3);
        Clouds.clouds[k] = PlacedCloud(static_cast<uint16_t>(k + 1), x, y, 8.0f, 0.4f, colours[k]);
    }
    Clouds.liveCount = 9;
    const Picture p = LevelFrame([] { DrawClouds(RaceViews[0], 1000.0f); });
    for (int32_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(testing::Message() << "kind " << k + 1);
        const Cloud& c = Clouds.clouds[k];
        const IntRect square = ScreenSquare(c.position[0], c.position[1] + 0.666f * 8.0f, 0.0f, 8.0f);
        const int32_t area = (square.right - square.left) * (square.bottom - square.top);
        const int32_t changed = ChangedPixels(p, plain, square);
        EXPECT_GT(changed, c.kind == kCloudEmbers ? area / 20 : area / 8) << "the cloud shows";
        if (c.kind == kCloudSmoke || c.kind == kCloudEmitterSmoke || c.kind == kCloudHeavySmoke) {
            EXPECT_LT(changed, area * 9 / 10) << "a puff, not a square";
            const IntRect corner{square.left, square.top, square.left + 3, square.top + 3};
            EXPECT_EQ(ChangedPixels(p, plain, corner), 0) << "the square's corner shows what lies behind";
        }
    }
    Compare(p, "effects_clouds");
}

// Over the level, sparks fly with a trail of brightening points, drops and
// stones are one point each.
TEST_F(EffectsGlTest, SparksWithTrailsDropsAndStones) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    const Picture plain = LevelFrame([] {});
    for (int32_t i = 0; i < 6; ++i) {
        ParticleDescriptor d;
        d.lifetime = 2000;
        d.position[0] = -30.0f + 4.0f * static_cast<float>(i);
        d.position[1] = 40.0f;
        d.velocity[0] = 12.0f;
        d.velocity[1] = 6.0f - 3.0f * static_cast<float>(i);
        d.size = 1.2f;
        d.colour = 0xFFFFC060u;
        d.emitter = kParticleSparks;
        for (int32_t tries = 0; tries < 8 && Particles.liveCount == 3 * i; ++tries)
            EmitParticle(d, EffectMoment{});
        d.emitter = kParticleWaterDrops;
        d.position[1] = 25.0f;
        d.colour = 0xC0C0E0FFu;
        for (int32_t tries = 0; tries < 8 && Particles.liveCount == 3 * i + 1; ++tries)
            EmitParticle(d, EffectMoment{});
        d.emitter = kParticleStones;
        d.position[1] = 14.0f;
        d.colour = 0xFF806040u;
        d.size = 2.0f;
        for (int32_t tries = 0; tries < 8 && Particles.liveCount == 3 * i + 2; ++tries)
            EmitParticle(d, EffectMoment{});
    }
    ASSERT_EQ(Particles.liveCount, 18);
    UpdateParticles(EffectStep{{0.1f, nullptr}, 0.1f, 12.0f});
    const Picture p = LevelFrame([] { DrawParticles(RaceViews[0]); });
    EXPECT_GT(ChangedPixels(p, plain, ScreenSquare(-15.0f, 40.0f, 0.0f, 25.0f)), 40) << "the sparks";
    EXPECT_GT(ChangedPixels(p, plain, ScreenSquare(-15.0f, 25.0f, 0.0f, 25.0f)), 6) << "the drops";
    EXPECT_GT(ChangedPixels(p, plain, ScreenSquare(-15.0f, 14.0f, 0.0f, 25.0f)), 6) << "the stones";
    Compare(p, "effects_particles");
}

// At night over the level: lamps at three distances (40, 100 and 460
// units) shine at the camera, the farthest small and faint; one of a car
// that is not drawn stays dark, and a lamp pointing away shows nothing.
TEST_F(EffectsGlTest, LightFlaresAtNight) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    Night();
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    const Picture plain = LevelFrame([] {});
    const float towards[3] = {0.0f, 0.0f, -1.0f};
    const float away[3] = {0.0f, 0.0f, 1.0f};
    const float* camera = RaceViews[0].position;
    const float near[3] = {-20.0f, 20.0f, -20.0f};
    const float mid[3] = {0.0f, 30.0f, 40.0f};
    const float far[3] = {30.0f, 20.0f, 400.0f};
    const float hidden[3] = {20.0f, 5.0f, 0.0f};
    const float back[3] = {-20.0f, 3.0f, 0.0f};
    ResetFlarePool();
    AddLightFlare(near, towards, 3.0f, 0xFFFFE0A0u, -1, 3, camera);
    AddLightFlare(mid, towards, 4.0f, 0xFFFF4020u, -1, 3, camera);
    AddLightFlare(far, towards, 4.0f, 0xFFA0C0FFu, -1, 3, camera);
    Cars().NumCars = 1;
    AddLightFlare(hidden, towards, 4.0f, 0xFFFFFFFFu, 0, 3, camera);
    AddLightFlare(back, away, 4.0f, 0xFFFFFFFFu, -1, 3, camera);
    const Picture p = LevelFrame([] { DrawLightFlares(RaceViews[0], Cars()); });
    const IntRect nearSquare = ScreenSquare(-20.0f, 20.0f, -20.0f, 3.0f);
    const IntRect midSquare = ScreenSquare(0.0f, 30.0f, 40.0f, 4.0f);
    const IntRect farSquare = ScreenSquare(30.0f, 20.0f, 400.0f, 8.0f);
    const int32_t nearLit = ChangedPixels(p, plain, nearSquare);
    const int32_t midLit = ChangedPixels(p, plain, midSquare);
    const int32_t farLit = ChangedPixels(p, plain, farSquare);
    EXPECT_GT(nearLit, 20) << "the near lamp";
    EXPECT_GT(midLit, 10) << "the middle lamp";
    EXPECT_GT(farLit, 2) << "the far lamp";
    EXPECT_GT(nearLit, midLit) << "nearer lamps show larger";
    EXPECT_GT(midLit, farLit);
    EXPECT_EQ(ChangedPixels(p, plain, ScreenSquare(20.0f, 5.0f, 0.0f, 4.0f)), 0) << "the car is not drawn";
    EXPECT_EQ(ChangedPixels(p, plain, ScreenSquare(-20.0f, 3.0f, 0.0f, 4.0f)), 0) << "the lamp points away";
    // Nothing but the three lamps changes (their squares and two pixels
    // around them).
    auto grown = [](const IntRect& r) { return IntRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2}; };
    const int32_t all = ChangedPixels(p, plain, {0, 0, kEffectsWidth, kEffectsHeight});
    EXPECT_EQ(all, ChangedPixels(p, plain, grown(nearSquare)) + ChangedPixels(p, plain, grown(midSquare)) +
                       ChangedPixels(p, plain, grown(farSquare)))
        << "only the lamps";
    Compare(p, "effects_flares");
}

// A large explosion on the level 0.3 s after it went off: fire clouds, the
// sparks' trails and the pack's debris set flying apart.
TEST_F(EffectsGlTest, ALargeExplosionAfterAThirdOfASecond) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    const int32_t set = LoadDebrisModel();
    ASSERT_GE(set, 0) << "the pack's debris set";
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    const Picture plain = LevelFrame([] {});
    InitExplosions(3, 12.0f);
    const float at[3] = {0.0f, 10.0f, 40.0f};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    AddExplosion(at, identity, 2.5f, ExplosionProgram::Large, 0.0f);
    ReplayState& clock = CurrentReplayState();
    for (int32_t step = 0; step < 10; ++step) {
        clock.RaceClock += 0.03f;
        const EffectStep s{{clock.RaceClock, nullptr}, 0.03f, 12.0f};
        UpdateEmitters(s, EmitterOwners{});
        UpdateParticles(s);
        UpdateExplosions(s);
    }
    ASSERT_GT(Clouds.liveCount, 0);
    const Picture p = LevelFrame([] {
        WorldPassInputs inputs;
        BeginObjectPass(RaceViews[0], inputs, false);
        DrawExplosionDebris(12.0f);
        EndObjectPass();
        DrawClouds(RaceViews[0], 1000.0f);
        DrawLightFlares(RaceViews[0], Cars());
        DrawParticles(RaceViews[0]);
    });
    const IntRect fireball = ScreenSquare(0.0f, 12.0f, 40.0f, 10.0f);
    const int32_t area = (fireball.right - fireball.left) * (fireball.bottom - fireball.top);
    EXPECT_GT(ChangedPixels(p, plain, fireball), area / 3) << "the fireball";
    Compare(p, "effects_explosion");
}

// A car just past the start line of a closed track on the level (a circle
// of 64 segments, radius 40, about (0, 0, 20); the start line at (0, 0,
// -20)), seen from behind the line and above: the skid marks of two wheels
// drifting out of the bend cross the line - the stored marks fading in
// where the slide began, the quads still being laid under the car - and
// the driving line runs over the line without a gap, yellow at the advised
// speed, fading in behind its reference point 200 units ahead of the car
// and out at its end.
TEST_F(EffectsGlTest, SkidMarksAndTheDrivingLineAcrossTheStartLineOfAClosedTrack) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    const float eye[3] = {0.0f, 70.0f, -75.0f};
    const float forward[3] = {0.0f, -70.0f, 75.0f};
    test::PlaceCamera(RaceViews[0], eye[0], eye[1], eye[2], forward[0], forward[1], forward[2], kEffectsWidth,
                      kEffectsHeight);
    const float step = CircleTrack();
    Cars().NumCars = 1;
    Cars()[0].Speed = 30.0f;
    RaceViews[0].followedCar = 0;
    Roads().cars[0].trackPosition.segment = 2;
    Roads().cars[0].trackPosition.distance = 2.0f * step;
    const Picture plain = LevelFrame([] {});

    // The two wheels' strips, 3 units wide and 14 apart, 0.1 above the
    // ground as the wheels lay them, drifting outwards by 12 units over 50
    // degrees: stored in quads of 5 degrees from 40 degrees before the line
    // to 10 after it, the first quad fading in; the quads being laid reach
    // on to 16 degrees.
    auto radius = [](int32_t wheel, float degrees) {
        return 40.0f + 14.0f * static_cast<float>(wheel) + (degrees + 40.0f) * 0.24f;
    };
    auto quad = [&](int32_t wheel, float from, float to, uint32_t start, uint32_t end) {
        SkidMark m;
        for (int k = 0; k < 4; ++k) {
            const float degrees = k == 0 || k == 1 ? from : to;
            const float r = radius(wheel, degrees) + (k == 0 || k == 3 ? 1.5f : -1.5f);
            m.corners[k].position[0] = r * std::sin(degrees * kEffectsDegree);
            m.corners[k].position[1] = 0.1f;
            m.corners[k].position[2] = 20.0f - r * std::cos(degrees * kEffectsDegree);
            m.corners[k].colour = k < 2 ? start : end;
        }
        return m;
    };
    constexpr uint32_t kSkid = 0xB2000000u;
    int32_t stored = 0;
    for (int32_t wheel = 0; wheel < 2; ++wheel) {
        for (int32_t q = 0; q < 10; ++q) {
            const float from = -40.0f + 5.0f * static_cast<float>(q);
            SkidMarks.marks[stored++] = quad(wheel, from, from + 5.0f, q == 0 ? 0u : kSkid, kSkid);
        }
        SkidBuilder& b = Cars()[0].TrackStrip[wheel].Builder;
        b.state = kSkidLaying;
        b.mark = quad(wheel, 10.0f, 16.0f, kSkid, kSkid);
    }
    SkidMarks.fillCount = stored;
    const Picture marks = LevelFrame([] {});
    RaceInfo.IdealLine = 1;
    const Picture p = LevelFrame([] {});
    RaceInfo.IdealLine = 0;
    Roads().cars[0] = CarRoads{};

    auto near = [&](float r, float degrees, float h) {
        const float angle = degrees * kEffectsDegree;
        const float at[3] = {r * std::sin(angle), 0.0f, 20.0f - r * std::cos(angle)};
        return ScreenSquareFrom(eye, forward, at, h);
    };
    for (int32_t wheel = 0; wheel < 2; ++wheel) {
        SCOPED_TRACE(testing::Message() << "wheel " << wheel);
        EXPECT_GT(ChangedPixels(marks, plain, near(radius(wheel, -20.0f), -20.0f, 1.0f)), 4)
            << "stored marks";
        EXPECT_GT(ChangedPixels(marks, plain, near(radius(wheel, 13.0f), 13.0f, 1.0f)), 4)
            << "the quad being laid";
        EXPECT_EQ(ChangedPixels(marks, plain, near(radius(wheel, 30.0f), 30.0f, 2.0f)), 0)
            << "nothing ahead of the car";
    }
    // The ribbon: over the start line, and not in its gap on the far left
    // (from 233 to 279 degrees).
    EXPECT_GT(ChangedPixels(p, marks, near(36.0f, 0.0f, 1.5f)), 10) << "the ribbon over the start line";
    EXPECT_GT(ChangedPixels(p, marks, near(40.0f, 90.0f, 3.0f)), 10) << "the ribbon on the right";
    EXPECT_EQ(ChangedPixels(p, marks, near(40.0f, 256.0f, 3.0f)), 0) << "the gap behind the car";
    EXPECT_EQ(ChangedPixels(p, marks, near(radius(1, 0.0f), 0.0f, 1.0f)), 0) << "the outer wheel's marks";
    Compare(p, "effects_skid_marks_driving_line");
}

// The finish banner 90 units ahead, standing on the level: a chequered band
// 40 units high and 50 across, scrolled by half a repeat, about a third
// opaque at this distance.
TEST_F(EffectsGlTest, TheFinishBannerAcrossTheRoad) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    const Picture plain = LevelFrame([] {});
    const float frame[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const Picture p = LevelFrame([&] {
        BeginObjectPass(RaceViews[0], inputs_, false);
        DrawFinishBanner(frame, 0.0f, 0.0f, 30.0f, -25.0f, 25.0f, 0.25f);
        EndObjectPass();
    });
    const IntRect band = ScreenSquare(0.0f, 20.0f, 30.0f, 18.0f);
    const int32_t area = (band.right - band.left) * (band.bottom - band.top);
    EXPECT_GT(ChangedPixels(p, plain, band), area / 2) << "the banner";
    EXPECT_EQ(ChangedPixels(p, plain, ScreenSquare(0.0f, 60.0f, 30.0f, 8.0f)), 0) << "nothing above it";
    Compare(p, "effects_finish_banner");
}

// A tree of the scenery's swaying class (4) on the level, 100 units ahead:
// upright at clock 0, and at the clocks where its sway about the forward
// axis is largest it leans its crown to the left and to the right; its
// foot stays put.
TEST_F(EffectsGlTest, ASwayingTreeAtFixedClocks) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    const int32_t model = TreeModel();
    ASSERT_GE(model, 0);
    // At x = 0.25, z = 40 the sway about the forward axis is
    // 0.04 sin(3 t) for class 4: largest at t = pi / 6 and pi / 2.
    FlatLevel([&](test::WorldLevelBuilder& level) {
        const int16_t swaying = level.AddObjectDef(static_cast<int16_t>(model), 4, 110.0f);
        level.AddSceneObject(swaying, 0.25f, 0.0f, 40.0f);
    });
    ASSERT_TRUE(WorldLevel.loaded);
    test::PlaceCamera(RaceViews[0], 0.0f, 55.0f, -60.0f, 0.0f, 0.0f, 1.0f, kEffectsWidth, kEffectsHeight);
    auto at = [&](float clock) {
        inputs_.EffectClock = clock;
        return LevelFrame([] {});
    };
    const Picture upright = at(0.0f);
    const Picture left = at(kEffectsPi / 6.0f);
    const Picture right = at(kEffectsPi / 2.0f);
    // The crown's middle across the picture: the mean column of its green.
    auto crownColumn = [](const Picture& p) {
        double sum = 0.0;
        int32_t n = 0;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* px = p.bgra.data() + (static_cast<size_t>(y) * p.width + x) * 4;
                if (px[1] > px[2] + 20 && px[1] > px[0] + 20) {
                    sum += x;
                    ++n;
                }
            }
        }
        return n > 0 ? sum / n : -1.0;
    };
    const double middle = crownColumn(upright);
    ASSERT_GT(middle, 150.0) << "the crown in the middle of the picture";
    ASSERT_LT(middle, 170.0);
    EXPECT_LT(crownColumn(left), middle - 3.0) << "leaning to the left";
    EXPECT_GT(crownColumn(right), middle + 3.0) << "leaning to the right";
    // The crown (about 95 units up: rows 34 to 74) moves, the foot (rows
    // 200 to 208, less than a pixel) hardly.
    EXPECT_GT(ChangedPixels(left, upright, {100, 30, 220, 80}), 100) << "the crown moves";
    EXPECT_LE(ChangedPixels(left, upright, {100, 200, 220, 208}), 8) << "the foot stays";
    Compare(left, "effects_swaying_tree");
}

// The scene items of a race on the level, drawn by the world pass: the
// finish banner across the road at the finish segment 210 units ahead, a
// tree of the swaying class leaning to the left, a point of the waypoint
// route with the pack's markers (the checkpoint gate, the post turned by
// the clock and the arrow above aiming at the next point ahead to the
// right) and the navigation marker hovering before the banner.
TEST_F(EffectsGlTest, TheFinishBannerASwayingTreeAndAWaypointOnTheLevel) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    auto load = [](const char* file) {
        return LoadModel(file, "stdstuff\\Textures", false, nullptr, nullptr);
    };
    SceneMarkerInputs& m = inputs_.Markers;
    const int32_t gate = load("stdstuff\\checkpoint1.mox");
    m.WaypointSecond = load("stdstuff\\waypoint1.mox");
    m.WaypointArrow = load("stdstuff\\waypoint1_pf.mox");
    m.NaviPoint = load("stdstuff\\navipoint.mox");
    ASSERT_GE(gate, 0);
    ASSERT_GE(m.WaypointSecond, 0);
    ASSERT_GE(m.WaypointArrow, 0);
    ASSERT_GE(m.NaviPoint, 0);
    const int32_t tree = TreeModel();
    ASSERT_GE(tree, 0);
    // The tree at x = 0.25 (mod 1) sways as in ASwayingTreeAtFixedClocks.
    const float treeAt[3] = {60.25f, 0.0f, 50.0f};
    // The sun from the left, behind the camera: the markers show lit faces
    // to the camera, the tree its lit left side.
    FlatLevel(
        [&](test::WorldLevelBuilder& level) {
            const int16_t swaying = level.AddObjectDef(static_cast<int16_t>(tree), 4, 110.0f);
            level.AddSceneObject(swaying, treeAt[0], treeAt[1], treeAt[2]);
        },
        {-0.7f, 0.6f, -0.4f});
    ASSERT_TRUE(WorldLevel.loaded);
    ASSERT_EQ(Scenario.SceneObjects.size(), 1u);
    // A straight road along +z: segments every 90 units from z = 0, 25
    // units either side; the finish at segment 1.
    TrackRoads& track = Roads().track;
    track.count = 3;
    track.segments.resize(4);
    for (int32_t i = 0; i < 4; ++i) {
        TrackSegment& seg = track.segments[static_cast<size_t>(i)];
        seg.position[2] = 90.0f * static_cast<float>(i);
        seg.orientation[0] = seg.orientation[4] = seg.orientation[8] = 1.0f;
        seg.distance = 90.0f * static_cast<float>(i);
        seg.leftEdge = -250;
        seg.rightEdge = 250;
    }
    track.RoadLength = 270.0f;
    const float eye[3] = {0.0f, 35.0f, -120.0f};
    const float forward[3] = {0.0f, -0.12f, 1.0f};
    test::PlaceCamera(RaceViews[0], eye[0], eye[1], eye[2], forward[0], forward[1], forward[2], kEffectsWidth,
                      kEffectsHeight);
    Scenario.SceneObjects[0].hidden = 1;
    RaceInfo.BannerOff = 1;
    const Picture plain = LevelFrame([] {});

    Scenario.SceneObjects[0].hidden = 0;
    RaceInfo.BannerOff = 0;
    race_.FinishSegment = 1;
    WaypointEntry point;
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::copy_n(identity, 9, point.orientation);
    point.position[0] = -55.0f;
    point.position[2] = 60.0f;
    point.markerModel = static_cast<uint16_t>(gate);
    point.secondMarkerModel = static_cast<uint16_t>(m.WaypointSecond);
    point.value0 = 1.0f;
    point.hasNext = 1;
    point.nextPosition[0] = 300.0f;
    point.nextPosition[2] = 400.0f;
    Roads().waypoints.entries = {point};
    const float naviAt[3] = {20.0f, 0.0f, 10.0f};
    std::copy_n(naviAt, 3, m.NaviPosition);
    m.NaviAlpha = 1.0f;
    inputs_.EffectClock = kEffectsPi / 6.0f;
    replay_.RaceClock = 0.6f;
    const Picture p = LevelFrame([] {});
    Roads().waypoints = WaypointRoutes{};

    auto square = [&](float x, float y, float z, float h) {
        const float at[3] = {x, y, z};
        return ScreenSquareFrom(eye, forward, at, h);
    };
    const IntRect banner = square(0.0f, 20.0f, 90.0f, 18.0f);
    const int32_t bannerArea = (banner.right - banner.left) * (banner.bottom - banner.top);
    EXPECT_GT(ChangedPixels(p, plain, banner), bannerArea / 2) << "the banner";
    EXPECT_GT(ChangedPixels(p, plain, square(treeAt[0], 95.0f, treeAt[2], 10.0f)), 100) << "the crown";
    EXPECT_GT(ChangedPixels(p, plain, square(treeAt[0], 40.0f, treeAt[2], 3.0f)), 10) << "the trunk";
    EXPECT_GT(ChangedPixels(p, plain, square(-55.0f, 10.0f, 60.0f, 20.0f)), 150) << "the gate and the post";
    EXPECT_GT(ChangedPixels(p, plain, square(-55.0f, 78.0f, 60.0f, 12.0f)), 50) << "the arrow above";
    EXPECT_GT(ChangedPixels(p, plain, square(naviAt[0], 40.0f, naviAt[2], 10.0f)), 50)
        << "the navigation marker";
    EXPECT_EQ(ChangedPixels(p, plain, {0, 0, kEffectsWidth, 20}), 0) << "nothing higher";
    Compare(p, "effects_scene_items");
}

// The traffic at night on the level, seen from the camera at (0, 20, -60):
// the pack's compact coming towards the camera on the left with its
// headlights on (their flares and the long cone), the saloon driving away
// on the right, braking and indicating left (its red lamps and the amber
// one), and the van further on coming towards the camera with its lights
// off (its lamps glowing dim and the short, weaker cone of a dark race);
// each car's shadow under it. Each car stands on its four wheels posed from
// its own state.
class TrafficLightsGlTest : public EffectsGlTest {
protected:
    class FlareList final : public LightFlareSink {
    public:
        void AddFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                      int16_t owner, int32_t list) override {
            AddLightFlare(position, direction, size, colour, owner, list, RaceViews[0].position);
        }
    };
    // The kinds' types and one car of each, placed at x, z facing +z
    // (towards +1) or -z, with light bits.
    struct Placed {
        const char* kind;
        float x;
        float z;
        float facing;
        uint16_t lights;
    };
    bool LoadCars(TrafficRecord& record, const std::vector<Placed>& cars) {
        const auto n = static_cast<int32_t>(cars.size());
        record.Types = std::make_unique<TrafficVehicleType[]>(static_cast<size_t>(n));
        record.Cars = std::make_unique<TrafficCar[]>(static_cast<size_t>(n));
        record.TrafficCapacity = n;
        record.TrafficViewRange = 1800.0f;
        for (int32_t i = 0; i < n; ++i) {
            const Placed& p = cars[static_cast<size_t>(i)];
            if (!LoadTrafficVehicleType(record, p.kind)) return false;
            SetupTrafficCar(record, i, i, true);
            TrafficCar& car = record.Cars[i];
            const TrafficVehicleType& type = record.Types[i];
            car.Active = 1;
            car.LightBits = p.lights;
            car.IndicatorPhase = 0.25f;
            car.Position[0] = p.x;
            car.Position[1] = type.WheelRadius - type.FrontY;
            car.Position[2] = p.z;
            Mat3 o;
            o.m[0] = p.facing;
            o.m[8] = p.facing;
            car.Orientation = o;
            for (int32_t w = 0; w < 4; ++w) {
                car.WheelOnGround[w] = 1;
                car.WheelSuspension[w] = 0.0f;
            }
        }
        record.LoadedTrafficCount = record.ActiveTrafficCount = n;
        return true;
    }
};

TEST_F(TrafficLightsGlTest, TrafficAtNightWithConesAndFlares) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    Night();
    Scenario.NightFlag = true;
    FlatLevel([](test::WorldLevelBuilder&) {});
    ASSERT_TRUE(WorldLevel.loaded);
    TrafficRecord record;
    ASSERT_TRUE(
        LoadCars(record, {{"compact", -25.0f, 40.0f, -1.0f, kTrafficHeadlightsLit},
                          {"saloon", 25.0f, 70.0f, 1.0f, kTrafficBrakeLightsLit | kTrafficLeftIndicatorLit},
                          {"van", -5.0f, 190.0f, -1.0f, 0}}));
    race_.TrafficStarted = 1;
    inputs_.CarNightLights = true;
    ASSERT_NE(StdTextures.LightConeTexture, nullptr) << "the pack's \"LightCone.tga\"";
    const Picture plain = LevelFrame([] {});

    TrafficDrawFrame frame;
    frame.started = true;
    frame.replay = true;
    frame.dark = true;
    std::copy_n(RaceViews[0].position, 3, frame.camera);
    inputs_.Traffic = &record;
    ResetModelDrawList();
    QueueTrafficCarModels(record, RaceViews[0], frame);
    EXPECT_EQ(DrawList.Count, 3 * 5) << "three bodies on four wheels each";
    ResetFlarePool();
    FlareList flares;
    AddTrafficFlares(record, frame, flares);
    EXPECT_GT(FlareListLength(3), 6);
    const Picture p = LevelFrame([] { DrawLightFlares(RaceViews[0], Cars()); });
    inputs_.Traffic = nullptr;

    // The compact's cone lies on the ground between it and the camera.
    const IntRect coneSquare = ScreenSquare(-25.0f, 0.0f, -15.0f, 4.0f);
    EXPECT_GT(ChangedPixels(p, plain, coneSquare), 20) << "the compact's cone";
    // The pack's pool of light: soft where it begins at the lamps, at its
    // brightest a little ahead of them, fading towards the camera and to its
    // sides, and lighting the ground without washing it out to white.
    auto gain = [&](float x, float z) { return MeanGain(p, plain, ScreenSquare(x, 0.0f, z, 1.5f)); };
    const double atLamps = gain(-25.0f, 15.0f), ahead = gain(-25.0f, 0.0f), further = gain(-25.0f, -30.0f),
                 aside = gain(-10.0f, 0.0f);
    EXPECT_GT(ahead, 1.5 * atLamps) << "soft where it begins";
    EXPECT_GT(ahead, 1.4 * further) << "fading with distance";
    EXPECT_GT(further, 30.0) << "reaching on";
    EXPECT_GT(ahead, 3.0 * aside) << "fading to its sides";
    EXPECT_LT(ahead, 450.0) << "not white";
    // The saloon's brake lights glow red at its back.
    const IntRect saloonSquare = ScreenSquare(25.0f, 6.0f, 50.0f, 10.0f);
    int32_t red = 0;
    for (int32_t y = std::max(saloonSquare.top, 0); y < std::min(saloonSquare.bottom, kEffectsHeight); ++y) {
        for (int32_t x = std::max(saloonSquare.left, 0); x < std::min(saloonSquare.right, kEffectsWidth);
             ++x) {
            const uint8_t* px =
                p.bgra.data() + (static_cast<size_t>(y) * kEffectsWidth + static_cast<size_t>(x)) * 4;
            red += px[2] > 160 && px[2] > px[1] + 60 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 4) << "the saloon's brake lights";
    Scenario.NightFlag = false;
    Compare(p, "traffic_night");
}

}  // namespace
}  // namespace bm
