// The drawn effects on the recording backend: the skid marks (stored and
// being laid, replays, the second view), the light flares (their quads by
// distance and facing, cars not drawn, directional flares released) and the
// explosion debris (the piece matrices, fading pieces).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/explosions.h"
#include "effects/light_flares.h"
#include "effects/skid_marks.h"
#include "gfx/recording/recording_backend.h"
#include "passes/explosion_debris_pass.h"
#include "passes/flare_pass.h"
#include "passes/model_pass.h"
#include "passes/skid_pass.h"
#include "render/dynamic_buffers.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"
#include "world/debris_set.h"

namespace bm {
namespace {

using test::PassesTest;

SkidMark Mark(float z, uint32_t colour, float time = 0.0f) {
    SkidMark m;
    const float corners[4][3] = {
        {1.0f, 0.0f, z}, {-1.0f, 0.0f, z}, {-1.0f, 0.0f, z + 4.0f}, {1.0f, 0.0f, z + 4.0f}};
    for (int k = 0; k < 4; ++k) {
        std::copy_n(corners[k], 3, m.corners[k].position);
        m.corners[k].colour = colour;
    }
    m.time = time;
    return m;
}

void Store(const SkidMark& mark) {
    SkidMarkRing& ring = SkidMarks;
    ring.marks[ring.fillCount++] = mark;
}

TEST(SkidVertices, FourCornersWithTheirColourAndTheSideInU) {
    SkidMark m = Mark(10.0f, 0x80102030u);
    m.corners[2].colour = 0x00000000u;
    SkidVertex v[4];
    WriteSkidQuadVertices(m, v);
    const float u[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(v[k].position[2], m.corners[k].position[2]);
        EXPECT_EQ(v[k].colour, m.corners[k].colour);
        EXPECT_EQ(v[k].colour2, m.corners[k].colour);
        EXPECT_EQ(v[k].uv[0], u[k]);
        EXPECT_EQ(v[k].uv[1], 0.0f);
        EXPECT_EQ(v[k].zero[2], 0.0f);
    }
}

class SkidPassTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        ResetSkidMarks();
        ResetBatchCursors();
        Cars().ResetAll();
        ASSERT_NE(DynamicBuffers.SkidMarkVertexBuffer, nullptr);
    }
    void TearDown() override {
        ResetSkidMarks();
        ResetBatchCursors();
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    // Car 1 lays a quad under its wheel 2.
    static void LayUnderCar() {
        Cars().NumCars = 2;
        SkidBuilder& b = Cars()[1].TrackStrip[2].Builder;
        b.state = kSkidLaying;
        b.mark = Mark(50.0f, 0x60000000u);
        Cars()[0].TrackStrip[0].Builder.state = kSkidStarted;  // a start point only
    }
};

// Nothing shows before the race's first stored mark, not even a quad being
// laid; afterwards the stored marks and the laid quads are one draw, which
// the second view draws again without writing.
TEST_F(SkidPassTest, TheStoredMarksAndTheQuadsBeingLaidAreOneDraw) {
    LayUnderCar();
    Forget();
    DrawSkidMarks(false, inputs_);
    EXPECT_TRUE(Draws().empty());

    Store(Mark(0.0f, 0x80000000u));
    Store(Mark(10.0f, 0x80000000u));
    Forget();
    DrawSkidMarks(false, inputs_);
    std::vector<test::DrawSeen> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexProgram, 39);
    EXPECT_EQ(draws[0].pixelProgram, 51);
    EXPECT_EQ(draws[0].triangles, 6);
    EXPECT_EQ(draws[0].vertexCount, 12);
    EXPECT_EQ(DynamicBuffers.SkidMarkBatch.count, 12);
    EXPECT_EQ(draws[0].PixelConstant("SpurBrightness").at(0), 4.0f) << "by day";
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 1u);
    Forget();
    DrawSkidMarks(true, inputs_);
    draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].triangles, 6);
    EXPECT_EQ(backend_->Count(Call::LockBuffer), 0u) << "the second view writes nothing";
}

// A replay shows the stored marks older than its clock and no quad being
// laid.
TEST_F(SkidPassTest, AReplayShowsTheMarksOlderThanItsClock) {
    LayUnderCar();
    Store(Mark(0.0f, 0x80000000u, 1.0f));
    Store(Mark(10.0f, 0x80000000u, 2.0f));
    Store(Mark(20.0f, 0x80000000u, 1.999f));
    replay_.ReplayPlaying = 1;
    replay_.ReplayTime = 2.0f;
    std::vector<SkidVertex> v(64);
    ASSERT_EQ(FillSkidVertices(inputs_, v.data(), 64), 8);
    EXPECT_EQ(v[0].position[2], 0.0f);
    EXPECT_EQ(v[4].position[2], 20.0f);
    replay_.ReplayPlaying = 0;
    ASSERT_EQ(FillSkidVertices(inputs_, v.data(), 64), 16);
    EXPECT_EQ(v[12].position[2], 50.0f) << "the quad under car 1 last";
    EXPECT_EQ(FillSkidVertices(inputs_, v.data(), 10), 8) << "whole quads that fit";
}

RenderView FlareCamera(bool mirrored = false) {
    RenderView view;
    view.projectionDistance = 1.0f;
    view.mirrored = mirrored;
    return view;  // at the origin looking along +z
}

LightFlare Flare(float z, float size = 2.0f, uint32_t colour = 0xFF80C0FFu) {
    LightFlare f;
    f.position[2] = z;
    f.direction[2] = -1.0f;  // shining at the camera
    f.size = size;
    f.colour = colour;
    f.owner = -1;
    return f;
}

// The pull towards the camera, the size and the light by the distance.
TEST(FlareQuad, PulledGrownAndDimmedByItsDistance) {
    struct Case {
        float z;
        bool drawn;
        float k;      // the pull
        float scale;  // the growth
    };
    const float far = 1000.0f;
    const Case cases[] = {
        {0.5f, false, 0.0f, 1.0f},  // before the near plane
        {1.0f, true, 0.0f, 1.0f},   // at it: not pulled
        {11.0f, true, 0.5f - 0.5f / 11.0f, 1.0f},
        {40.0f, true, 0.25f, 1.0f},
        {far, true, 10.0f / far, std::sqrt(far * 0.009f)},
    };
    const RenderView view = FlareCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        FlareVertex v[4];
        ASSERT_EQ(BuildFlareQuad(Flare(c.z), view, v), c.drawn);
        if (!c.drawn) continue;
        const float h = (1.0f - c.k) * 2.0f * c.scale;
        const float centre = c.z - c.k * c.z;
        EXPECT_NEAR(v[0].position[0], -h, 1e-4f * c.z);
        EXPECT_NEAR(v[0].position[1], h, 1e-4f * c.z);
        EXPECT_NEAR(v[2].position[0], h, 1e-4f * c.z);
        EXPECT_NEAR(v[2].position[1], -h, 1e-4f * c.z);
        EXPECT_NEAR(v[1].position[2], centre, 1e-4f * c.z);
        EXPECT_EQ(v[0].colour >> 24, static_cast<uint32_t>(255.0f / std::sqrt(c.scale)));
        EXPECT_EQ(v[0].colour & 0xFFFFFFu, 0x80C0FFu);
        EXPECT_EQ(v[2].uv[0], 1.0f);
        EXPECT_EQ(v[2].uv[1], 1.0f);
    }
}

TEST(FlareQuad, ALampPointingAwayShowsNoneAndAMirrorFlipsTheQuad) {
    FlareVertex v[4];
    LightFlare away = Flare(40.0f);
    away.direction[2] = 1.0f;
    EXPECT_FALSE(BuildFlareQuad(away, FlareCamera(), v));
    LightFlare side = Flare(40.0f);
    side.direction[2] = 0.0f;
    side.direction[0] = 1.0f;  // across the view: facing 0
    EXPECT_FALSE(BuildFlareQuad(side, FlareCamera(), v));
    LightFlare slanted = Flare(40.0f);
    slanted.direction[0] = 0.6f;
    slanted.direction[2] = -0.8f;
    ASSERT_TRUE(BuildFlareQuad(slanted, FlareCamera(), v));
    EXPECT_EQ(v[0].colour >> 24, static_cast<uint32_t>(255.0f * 0.8f));
    ASSERT_TRUE(BuildFlareQuad(Flare(40.0f), FlareCamera(true), v));
    EXPECT_GT(v[0].position[0], 0.0f) << "the first corner on the right in a mirror";
}

class FlarePassTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        ResetFlarePool();
        ResetBatchCursors();
        Cars().ResetAll();
    }
    void TearDown() override {
        ResetFlarePool();
        ResetBatchCursors();
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    // A flare 100 units ahead of the fixture's camera, shining at it.
    static void Queue(int16_t owner, int32_t list = 3) {
        const float at[3] = {0.0f, 100.0f, -1900.0f};
        const float towards[3] = {0.0f, 0.0f, -1.0f};
        AddLightFlare(at, towards, 2.0f, 0xFFFFFFFFu, owner, list, RaceViews[0].position);
    }
};

// A car's flares show while the car is drawn; the directional ones go back
// to the free list after the draw, the others stay for the next view.
TEST_F(FlarePassTest, ADrawShowsTheFlaresOfDrawnCarsAndReleasesTheDirectionalOnes) {
    Cars().NumCars = 2;
    Cars()[0].QueuedForDraw = 1;
    Queue(0);
    Queue(1);  // car 1 is not drawn
    Queue(kDirectionalFlareOwner, 1);
    Queue(-1, 2);
    Forget();
    DrawLightFlares(RaceViews[0], Cars());
    const std::vector<test::DrawSeen> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexProgram, 37);
    EXPECT_EQ(draws[0].pixelProgram, 39);
    EXPECT_EQ(draws[0].triangles, 6);
    EXPECT_EQ(DynamicBuffers.FlareBatch.count, 12);
    EXPECT_EQ(FlareListLength(1), 0) << "the directional flare left";
    EXPECT_EQ(FlareListLength(2), 1);
    EXPECT_EQ(FlareListLength(3), 2);
    EXPECT_EQ(FlareListLength(0), kFlareCapacity - 3);
    // With nothing queued nothing is drawn.
    ClearFlareLists();
    Forget();
    DrawLightFlares(RaceViews[0], Cars());
    EXPECT_TRUE(Draws().empty());
}

TEST_F(FlarePassTest, ADrawShowsAtMost512Flares) {
    for (int32_t i = 0; i < 600; ++i)
        Queue(-1);
    DrawLightFlares(RaceViews[0], Cars());
    EXPECT_EQ(DynamicBuffers.FlareBatch.count, 4 * kFlaresPerDraw);
}

// Every piece starts at the centre, flies along its velocity (scaled),
// turns about its spin axis and falls by 2.5 g t², whatever the scale.
TEST(DebrisPieces, FlyTurnAndFall) {
    DebrisSet set;
    set.pieceCount = 2;
    set.pieceVelocity[0][0] = 10.0f;
    set.pieceSpin[1][1] = 1.5707964f;  // a quarter turn a second about y
    const float centre[3] = {100.0f, 50.0f, -20.0f};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m[kMaxDebrisPieces][12];
    DebrisPieceMatrices(set, centre, 2.0f, identity, 1.0f, 12.0f, m);
    // Piece 0: 10 x 2 x 1 along x, no turn, scaled by 2, 30 down.
    const float want0[12] = {2, 0, 0, 120, 0, 2, 0, 20, 0, 0, 2, -20};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(m[0][i], want0[i], 1e-4f) << i;
    // Piece 1: a quarter turn about y maps x to -z.
    EXPECT_NEAR(m[1][0], 0.0f, 1e-5f);
    EXPECT_NEAR(m[1][8], -2.0f, 1e-5f);
    EXPECT_NEAR(m[1][3], 100.0f, 1e-5f);
    EXPECT_NEAR(m[1][7], 20.0f, 1e-5f);
    // Turned by the orientation: the flight along x goes along z.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    DebrisPieceMatrices(set, centre, 1.0f, turned, 0.5f, 12.0f, m);
    EXPECT_NEAR(m[0][3], 100.0f, 1e-5f);
    EXPECT_NEAR(m[0][11], -25.0f, 1e-5f);
    EXPECT_NEAR(m[0][7], 50.0f - 7.5f, 1e-5f);
}

class DebrisPassTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        StopExplosions();
        auto* set = new DebrisSet;
        set->pieceCount = 3;
        set->vertexCount = 12;
        set->triangleCount = 6;
        const std::vector<uint8_t> vertices(12 * 40, 0);
        const std::vector<uint16_t> indices(18, 0);
        set->vertexBuffer = CurrentRenderDevice->CreateVertexBuffer(ResourceUsage::Managed, vertices.data(),
                                                                    static_cast<uint32_t>(vertices.size()));
        set->indexBuffer = CurrentRenderDevice->CreateIndexBuffer(
            false, ResourceUsage::Managed, indices.data(), static_cast<uint32_t>(indices.size() * 2));
        DebrisSets.slots[0] = set;
        DebrisSets.usedSlots = 1;
    }
    void TearDown() override {
        FreeDebrisModel(0);
        StopExplosions();
        PassesTest::TearDown();
    }
};

// Each live piece draws its set once inside the model pass, fully opaque
// for two seconds and fading over its last one; nothing in a shadow view.
TEST_F(DebrisPassTest, EachLivePieceDrawsItsSetFadingAtTheEnd) {
    const float at[3] = {0.0f, 100.0f, -1900.0f};
    const float still[3] = {};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SpawnDebrisPiece(at, still, identity, 1.0f, EffectMoment{});
    SpawnDebrisPiece(at, still, identity, 1.0f, EffectMoment{});
    ASSERT_EQ(Explosions.debris.liveCount, 2);
    Explosions.debris.live[1].age = 2.5f;
    BeginObjectPass(RaceViews[0], inputs_, false);
    Forget();
    DrawExplosionDebris(12.0f);
    const std::vector<test::DrawSeen> draws = Draws();
    EndObjectPass();
    ASSERT_EQ(draws.size(), 2u);
    for (const test::DrawSeen& d : draws) {
        EXPECT_EQ(d.vertexProgram, 17);
        EXPECT_EQ(d.triangles, 6);
        EXPECT_EQ(d.VertexConstant("TruemmerMats").size(), 192u * 4u);
    }
    const std::vector<float> full = draws[0].PixelConstant("RsoDiffColors");
    const std::vector<float> fading = draws[1].PixelConstant("RsoDiffColors");
    ASSERT_GE(full.size(), 4u);
    ASSERT_GE(fading.size(), 4u);
    EXPECT_FLOAT_EQ(fading[3], full[3] * 0.5f);

    RenderView shadow = RaceViews[0];
    shadow.shadowView = true;
    BeginObjectPass(shadow, inputs_, false);
    Forget();
    DrawExplosionDebris(12.0f);
    EXPECT_TRUE(Draws().empty());
    EndObjectPass();
}

}  // namespace
}  // namespace bm
