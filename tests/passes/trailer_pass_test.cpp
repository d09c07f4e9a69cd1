// The trailers in a world pass: the detail level and the models a trailer
// queues, its tractor's preparation deciding whether it is drawn, and its
// ground shadow.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/formats.h"
#include "gfx/recording/recording_backend.h"
#include "passes/car_pass.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {
namespace {

using test::PassesTest;

enum : int32_t { kTrailerMain = 4, kTrailerMed = 5, kTrailerLow = 6, kTrailerWheel = 7, kTractorBody = 8 };

// The box trailer's extent (game units): 18 wide, 56 long with its drawbar.
constexpr float kTrailerBox[6] = {-9.0f, 0.0f, -40.0f, 9.0f, 12.0f, 16.0f};

// One trailer in slot 0 of type 0, coupled, standing at the origin facing
// +z, with two wheels and a three-node body part set; the camera 200 units
// behind it.
class TrailerDrawTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        for (Model* m : {&main_, &med_, &low_, &wheel_, &tractor_}) {
            std::copy_n(kTrailerBox, 6, m->bounds);
            m->nodes.resize(1);
        }
        Models.ModelTable[kTrailerMain] = &main_;
        Models.ModelTable[kTrailerMed] = &med_;
        Models.ModelTable[kTrailerLow] = &low_;
        Models.ModelTable[kTrailerWheel] = &wheel_;
        Models.ModelTable[kTractorBody] = &tractor_;
        TrailerTables& tables = Trailers();
        TrailerType& type = tables.Types[0];
        type.Model = kTrailerMain;
        type.ModelMed = kTrailerMed;
        type.ModelLow = kTrailerLow;
        type.WheelModel = kTrailerWheel;
        std::copy_n(kTrailerBox, 6, type.Bounds);
        type.Free = 0;
        tables.TypeCount = 1;
        Trailer& t = trailer();
        t.Free = 0;
        t.Type = &type;
        t.TypeIndex = 0;
        t.Visible = 1;
        t.Body.Init();
        t.Body.UpdateDerived();
        t.Coupling = new Joint{};
        t.Coupling->enabled = 1;
        t.Body.wheelCount = 2;
        t.WheelStore[0].centre = Vec3{-0.8f, 0.3f, -2.6f};
        t.WheelStore[1].centre = Vec3{0.8f, 0.3f, -2.6f};
        t.BodyParts.NodeCount = 3;
        t.ShadeFactor = 0.25f;
        tables.TrailerCount = 1;
        Look(200.0f);
    }
    void TearDown() override {
        Trailer& t = trailer();
        delete t.Coupling;
        t.Coupling = nullptr;
        t.Type = nullptr;
        t.TypeIndex = -1;
        t.Free = 1;
        t.Visible = 0;
        t.BodyParts = BodyPartSet{};
        t.Body.wheelCount = 0;
        for (RayProbe& p : t.GroundProbes)
            p = RayProbe{};
        Trailers().Types[0] = TrailerType{};
        Trailers().TypeCount = 0;
        Trailers().TrailerCount = 0;
        for (int32_t slot : {kTrailerMain, kTrailerMed, kTrailerLow, kTrailerWheel, kTractorBody})
            Models.ModelTable[slot] = nullptr;
        Cars().ResetAll();
        PassesTest::TearDown();
    }
    static Trailer& trailer() { return Trailers().Trailers[0]; }
    static TrailerType& type() { return Trailers().Types[0]; }
    // The camera at the distance behind the trailer, looking at it.
    static void Look(float distance) {
        test::PlaceCamera(RaceViews[0], 0.0f, 0.0f, -distance, 0.0f, 0.0f, 1.0f);
    }
    Model main_, med_, low_, wheel_, tractor_;
};

TEST_F(TrailerDrawTest, TheDetailLevelFollowsDistanceDamageAndTheModelsTheTypeHas) {
    struct Case {
        const char* name;
        float distance;
        bool coupled;
        bool dented;
        float scorch;
        bool med;
        bool low;
        int32_t level;  // -1: nothing queued
        int32_t model;
    };
    const Case cases[] = {
        {"near", 200.0f, true, false, 0.0f, true, true, 0, kTrailerMain},
        {"middle", 300.0f, true, false, 0.0f, true, true, 1, kTrailerMed},
        {"far", 1100.0f, true, false, 0.0f, true, true, 2, kTrailerLow},
        {"torn off, middle", 300.0f, false, false, 0.0f, true, true, 0, kTrailerMain},
        {"torn off, far", 3900.0f, false, false, 0.0f, true, true, 0, kTrailerMain},
        {"no medium model", 300.0f, true, false, 0.0f, false, true, 0, kTrailerMain},
        {"no medium model, far", 1100.0f, true, false, 0.0f, false, true, 2, kTrailerLow},
        {"no low model, far", 1100.0f, true, false, 0.0f, true, false, 1, kTrailerMed},
        {"dented, middle", 1100.0f, true, true, 0.0f, true, true, 0, kTrailerMain},
        {"dented, far", 1600.0f, true, true, 0.0f, true, true, 2, kTrailerLow},
        {"dented, far, no low model", 1600.0f, true, true, 0.0f, true, false, 0, kTrailerMain},
        {"blackened, middle", 1100.0f, true, false, 0.01f, true, true, 0, kTrailerMain},
        {"blackened, far", 1600.0f, true, false, 0.3f, true, true, 2, kTrailerLow},
        {"barely blackened, middle", 1100.0f, true, false, 0.009f, true, true, 2, kTrailerLow},
        {"beyond the draw distance", 4100.0f, true, false, 0.0f, true, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetModelDrawList();
        Look(c.distance);
        trailer().Coupling->enabled = c.coupled ? 1 : 0;
        trailer().BodyParts.Nodes[2].DentAmount = c.dented ? 0.01f : 0.0f;
        ModelAt(type().Model)->scorch = c.scorch;
        type().ModelMed = c.med ? kTrailerMed : -1;
        type().ModelLow = c.low ? kTrailerLow : -1;
        const TrailerDrawEntries e = trailer().PrepareRender(RaceViews[0], true);
        EXPECT_EQ(e.Level, c.level);
        if (c.level < 0) {
            EXPECT_EQ(DrawList.Count, 0);
            continue;
        }
        ASSERT_GE(e.Body, 0);
        const DrawListEntry& body = DrawList.Entries[e.Body];
        EXPECT_EQ(body.model, c.model);
        EXPECT_EQ(body.kind, DrawKind::TrailerOrTraffic);
        EXPECT_EQ(body.shade, 0.25f);
        EXPECT_EQ(body.nodeStates != nullptr, c.level == 0) << "posed by its body parts at full detail only";
        EXPECT_EQ(e.WheelCount, c.level == 2 ? 0 : 2);
        EXPECT_EQ(DrawList.Count, 1 + e.WheelCount);
    }
}

TEST_F(TrailerDrawTest, WheelsStandAtTheirCentresAndThoseOnTheRightAreTurnedHalfAround) {
    trailer().WheelStore[1].detached = 1;
    trailer().Body.wheelCount = 4;
    trailer().WheelStore[2].centre = Vec3{-0.8f, 0.3f, -1.9f};
    trailer().WheelStore[3].centre = Vec3{0.8f, 0.3f, -1.9f};
    const TrailerDrawEntries e = trailer().PrepareRender(RaceViews[0], true);
    ASSERT_EQ(e.WheelCount, 3) << "a detached wheel is not drawn";
    const DrawListEntry& left = DrawList.Entries[e.FirstWheel];
    const DrawListEntry& right = DrawList.Entries[e.FirstWheel + 2];
    EXPECT_EQ(left.model, kTrailerWheel);
    EXPECT_FLOAT_EQ(left.position[0], -8.0f);
    EXPECT_FLOAT_EQ(left.position[2], -26.0f);
    EXPECT_FLOAT_EQ(right.position[0], 8.0f);
    EXPECT_FLOAT_EQ(right.position[2], -19.0f);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float turned[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(left.orientation[k], identity[k]) << k;
        EXPECT_EQ(right.orientation[k], turned[k]) << k;
    }
    EXPECT_EQ(right.shade, 0.25f);

    // Turned a quarter about the vertical (forward along -x): the model is
    // drawn with the body's axes as the rows of its orientation, and the
    // right-hand wheels turned about their own vertical axis.
    ResetModelDrawList();
    const float s = std::sqrt(0.5f);
    const float quarter[4] = {0.0f, s, 0.0f, s};
    std::copy_n(quarter, 4, trailer().Body.orientation);
    trailer().Body.UpdateDerived();
    trailer().WheelStore[3].worldRotation = trailer().Body.rotation;
    const TrailerDrawEntries turnedEntries = trailer().PrepareRender(RaceViews[0], true);
    const float* o = DrawList.Entries[turnedEntries.Body].orientation;
    const float axes[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // right, up, forward
    const float* w = DrawList.Entries[turnedEntries.FirstWheel + 2].orientation;
    const float wheelAxes[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(o[k], axes[k], 1e-6f) << k;
        EXPECT_NEAR(w[k], wheelAxes[k], 1e-6f) << k;
    }

    // Not marked by its tractor, or a free slot: nothing.
    ResetModelDrawList();
    trailer().Visible = 0;
    EXPECT_EQ(trailer().PrepareRender(RaceViews[0], true).Level, -1);
    trailer().Visible = 1;
    trailer().Free = 1;
    EXPECT_EQ(trailer().PrepareRender(RaceViews[0], true).Level, -1);
    trailer().Free = 0;
    EXPECT_EQ(DrawList.Count, 0);
}

// The preparation of a pass: the trailer is drawn as far as its tractor is.
TEST_F(TrailerDrawTest, ATrailerIsDrawnWhenItsTractorIsPreparedInThePass) {
    Cars().NumCars = 1;
    Car& car = Cars()[0];
    car.Active = 1;
    car.BodyEnabled = 1;
    car.ModelIndex = kTractorBody;
    car.BoundingRadius = 30.0f;
    car.TrailerIndex = 0;
    car.Pos[2] = 30.0f;
    car.Flags = kCarWheelContactBits;
    struct Case {
        const char* name;
        float carX;         // the car's sideways offset
        float placement;    // its PlacementTimer
        int32_t leftOut;    // the player's car, driven from its cockpit (-1 none)
        bool trailerDrawn;  // its Visible mark and its models queued
        bool carDecals;     // the car's shadow drawn in the pass
    };
    const Case cases[] = {
        {"in view", 0.0f, 0.0f, -1, true, true},
        {"the view sits in its cockpit", 0.0f, 0.0f, 0, false, false},
        {"the car blinks after a placement", 0.0f, 0.1f, -1, false, true},
        {"the car beside the view", 600.0f, 0.0f, -1, true, true},
        {"the car beyond the draw limit", 3000.0f, 0.0f, -1, false, false},
    };
    inputs_.CarDrawLimit = 2500.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetModelDrawList();
        trailer().Visible = 1;
        trailer().DrawDistance = 4000.0f;
        car.Pos[0] = c.carX;
        car.PlacementTimer = c.placement;
        VehicleViewRace race;
        race.PlayerCar = c.leftOut;
        race.SlotPlayer[0] = 0;
        race.PlayerCameraMode[0] = kViewModeCockpit;
        PrepareVehicles(RaceViews[0], inputs_, race);
        EXPECT_EQ(trailer().Visible != 0, c.trailerDrawn);
        int32_t trailerEntries = 0;
        for (int32_t i = 0; i < DrawList.Count; ++i)
            trailerEntries += DrawList.Entries[i].model == kTrailerMain ? 1 : 0;
        EXPECT_EQ(trailerEntries, c.trailerDrawn ? 1 : 0);
        if (c.leftOut < 0 && c.carX < 1000.0f) {
            EXPECT_EQ(trailer().DrawDistance, 2500.0f) << "the tractor's draw limit";
        }
        Forget();
        SubmitCarsForRender(RaceViews[0], inputs_);
        EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), c.carDecals ? 1u : 0u);
    }
}

// The ground under the trailer through its four probes: 0 front left, 1
// front right, 2 rear left, 3 rear right (metres).
void HitTrailerGround(Trailer& t, const Vec3 hits[4]) {
    for (int32_t i = 0; i < kTrailerProbes; ++i) {
        t.GroundProbes[i].hit = 1;
        t.GroundProbes[i].hitPoint = hits[i];
    }
}

void ExpectTrailerVertexAt(const CarDecalVertex& v, const Vec3& p) {
    EXPECT_NEAR(v.position[0], p.x, 1e-4f);
    EXPECT_NEAR(v.position[1], p.y, 1e-4f);
    EXPECT_NEAR(v.position[2], p.z, 1e-4f);
}

TEST_F(TrailerDrawTest, TheShadowCoversTheBoxOnTheGroundUnderTheProbes) {
    struct Case {
        const char* name;
        float quaternion[4];  // the body's orientation
        bool mirrored;        // the probes' sides swapped (the trailer on its roof)
        Vec3 corner0;         // front left, game units
        Vec3 corner3;         // rear right
    };
    const float s = std::sqrt(0.5f);
    // The trailer stands at (1, 0.5, 2) m, its probes hit flat ground at y 0,
    // 1 m ahead and 3 m behind it and 0.5 m to either side. The quad's middle
    // is theirs, 0.2 above the ground; its corners reach the box's ends
    // along the trailer's length (z 16 ahead of the middle of the box, 40
    // behind it; 9 to each side).
    const Case cases[] = {
        {"straight", {0, 0, 0, 1}, false, {1.0f, 0.2f, 38.0f}, {19.0f, 0.2f, -18.0f}},
        // Turned a quarter about the vertical: forward is -x, its right +z.
        {"turned", {0, s, 0, s}, false, {-18.0f, 0.2f, 1.0f}, {38.0f, 0.2f, 19.0f}},
        // On its roof: the ground's normal from the swapped probes points
        // down and is turned up, so the quad lies on the ground, not below.
        {"on its roof", {0, 0, 1, 0}, true, {1.0f, 0.2f, 38.0f}, {19.0f, 0.2f, -18.0f}},
    };
    const Vec3 hits[4] = {{0.5f, 0.0f, 3.0f}, {1.5f, 0.0f, 3.0f}, {0.5f, 0.0f, -1.0f}, {1.5f, 0.0f, -1.0f}};
    const Vec3 mirrored[4] = {hits[1], hits[0], hits[3], hits[2]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trailer& t = trailer();
        t.Body.position = Vec3{1.0f, 0.5f, 2.0f};
        std::copy_n(c.quaternion, 4, t.Body.orientation);
        t.Body.UpdateDerived();
        HitTrailerGround(t, c.mirrored ? mirrored : hits);
        const TrailerShadow shadow = BuildTrailerShadow(t);
        ASSERT_TRUE(shadow.shadow);
        ExpectTrailerVertexAt(shadow.vertices[0], c.corner0);
        ExpectTrailerVertexAt(shadow.vertices[3], c.corner3);
        ExpectTrailerVertexAt(shadow.vertices[4], Vec3{10.0f, 0.2f, 10.0f});
        // The corners' texture coordinates and the black of the quad.
        const float uv[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5f, 0.5f}};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(shadow.vertices[k].u, uv[k][0]);
            EXPECT_EQ(shadow.vertices[k].v, uv[k][1]);
            EXPECT_EQ(shadow.vertices[k].colour, 0xFF000000u);
        }
    }
}

TEST_F(TrailerDrawTest, TheShadowLiesAlongASlopeAndNeedsEveryProbeOnTheGround) {
    Trailer& t = trailer();
    // Ground rising 1 in 4 towards +z: the quad's length runs up the slope,
    // lifted 0.2 along the slope's normal.
    const Vec3 slope[4] = {
        {-0.5f, 0.25f, 1.0f}, {0.5f, 0.25f, 1.0f}, {-0.5f, -0.75f, -3.0f}, {0.5f, -0.75f, -3.0f}};
    HitTrailerGround(t, slope);
    const TrailerShadow shadow = BuildTrailerShadow(t);
    ASSERT_TRUE(shadow.shadow);
    const float k = 1.0f / std::sqrt(17.0f);
    const Vec3 n{0.0f, 4.0f * k, -k};
    const Vec3 along{0.0f, k, 4.0f * k};
    // The probes' middle (0, -2.5, -10) moved back by the box's middle (-12
    // along the slope).
    const Vec3 centre = Vec3{0.0f, -2.5f, -10.0f} + n * 0.2f + along * 12.0f;
    ExpectTrailerVertexAt(shadow.vertices[0], centre + Vec3{-9.0f, 0.0f, 0.0f} + along * 16.0f);
    ExpectTrailerVertexAt(shadow.vertices[3], centre + Vec3{9.0f, 0.0f, 0.0f} + along * -40.0f);

    for (int32_t miss = 0; miss < kTrailerProbes; ++miss) {
        SCOPED_TRACE(miss);
        HitTrailerGround(t, slope);
        t.GroundProbes[miss].hit = 0;
        EXPECT_FALSE(BuildTrailerShadow(t).shadow);
    }
    HitTrailerGround(t, slope);
    t.Type = nullptr;
    EXPECT_FALSE(BuildTrailerShadow(t).shadow);
    t.Type = &type();
}

TEST_F(TrailerDrawTest, EveryTrailerInUseLaysItsShadowWithItsTypesTexture) {
    Texture* texture =
        CurrentRenderDevice->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    ASSERT_NE(texture, nullptr);
    type().ShadowTexture = texture;
    const Vec3 flat[4] = {{-0.5f, 0.0f, 1.0f}, {0.5f, 0.0f, 1.0f}, {-0.5f, 0.0f, -3.0f}, {0.5f, 0.0f, -3.0f}};
    HitTrailerGround(trailer(), flat);
    struct Case {
        const char* name;
        bool visible;
        bool free;
        bool allHits;
        size_t draws;
    };
    const Case cases[] = {
        {"drawn", true, false, true, 1},
        // Its car's trailer lays its shadow also when it is not drawn.
        {"not drawn in this view", false, false, true, 1},
        {"a free slot", true, true, true, 0},
        {"a wheel in the air", true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trailer().Visible = c.visible ? 1 : 0;
        trailer().Free = c.free ? 1 : 0;
        trailer().GroundProbes[3].hit = c.allHits ? 1 : 0;
        Forget();
        SubmitTrailersForRender();
        EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), c.draws);
        if (c.draws > 0) {
            EXPECT_EQ(backend_->bound_texture(0), texture->base_texture()->id());
        }
    }
    trailer().Free = 0;
    type().ShadowTexture = nullptr;
    RefCounted::Release(texture);
}

}  // namespace
}  // namespace bm
