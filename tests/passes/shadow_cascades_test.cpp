/*
 * Checks how four shadow cascades are fitted to a camera and how their depth is drawn into the
 * quadrants of one shadow map. ComputeShadowCascades takes the view and SunDirection, reuses or
 * rebuilds the light basis and windows stored in a history record, and fills ShadowPass and the
 * shader constants; RenderShadowMaps also clears the quadrants, draws them if shadows are on and
 * restores the device. ShadowPass, ShadowSwitch and SunDirection are globals, and the stored
 * history makes a result depend on earlier calls. Tests therefore clear ShadowPass when they need
 * a fresh fit, and call twice when they check what is kept.
 */
#include "passes/shadow_cascades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/math3d.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/screen_view.h"
#include "render/shared_states.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::PassesTest;

constexpr float kPi = 3.14159265f;

// Stores a unit vector pointing towards the sun; the light itself travels along its negative,
// which is what the basis uses as third axis. The input must not be zero, since it is divided by
// its length.
void SetSun(float x, float y, float z) {
    const float length = std::sqrt(x * x + y * y + z * z);
    SunDirection[0] = x / length;
    SunDirection[1] = y / length;
    SunDirection[2] = z / length;
}

// A camera at a height looking horizontally at a yaw (radians from +z
// towards +x).
void PlaceYaw(RenderView& view, float yaw, float x = 0.0f, float z = 0.0f) {
    test::PlaceCamera(view, x, 200.0f, z, std::sin(yaw), 0.0f, std::cos(yaw));
}

// Column j of a row-by-row 3 x 3 matrix.
std::array<float, 3> Column(const float* m, int j) {
    // Orientations and light bases keep their axes in the columns, so this is how the tests read
    // one axis out of them.
    return {m[j], m[3 + j], m[6 + j]};
}

class ShadowCascadesTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        // Cleared before and after a test, because a stored basis and window would otherwise be
        // reused by the next test's first call.
        ShadowPass = ShadowPassState{};
        ShadowSwitch = ShadowSwitchState{};
        SetSun(-0.3f, 0.8f, 0.4f);
        // RenderShadowMaps does nothing without this surface, so its absence is reported here
        // rather than as a failure in the tests of the pass.
        ASSERT_NE(RenderTargets.ShadowDepthSurface, nullptr);
    }
    void TearDown() override {
        ShadowPass = ShadowPassState{};
        ShadowSwitch = ShadowSwitchState{};
        PassesTest::TearDown();
    }

    // A shader constant register holds four floats, so rows is a number of registers and must not
    // exceed what the constant has. An unknown name gives an empty vector, which a caller has to
    // check before indexing.
    static std::vector<float> VertexValues(const char* name, int rows) {
        const ShaderConstant* c = FindVertexShaderConstant(name);
        if (c == nullptr) return {};
        return {c->values, c->values + rows * 4};
    }
    static std::vector<float> PixelValues(const char* name, int rows) {
        const ShaderConstant* c = FindPixelShaderConstant(name);
        if (c == nullptr) return {};
        return {c->values, c->values + rows * 4};
    }

    // The record used by the latest ComputeShadowCascades. It is a live reference: a test that
    // compares before and after must copy the record first.
    const ShadowCascadeHistory& History() const { return ShadowPass.History[ShadowPass.HistoryIndex]; }

    // The camera-space point of a world point (the "ShadowMtx" rows), and
    // its (u, v, w) in the atlas by cascade c's "ShadowMats" rows.
    static std::array<float, 3> CameraSpace(const float p[3]) {
        // Each row is a camera axis followed by its offset, so the fourth element is added without
        // a factor.
        const float* m = ShadowPass.ShadowMtx;
        std::array<float, 3> q{};
        for (int r = 0; r < 3; ++r)
            q[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
        return q;
    }
    static std::array<float, 3> Atlas(const std::array<float, 3>& q, int c) {
        // A cascade takes 12 floats, three rows of four. The input is the camera-space point from
        // CameraSpace, not the world point.
        const float* m = ShadowPass.ShadowMats + c * 12;
        std::array<float, 3> uvw{};
        for (int r = 0; r < 3; ++r)
            uvw[r] = m[r * 4] * q[0] + m[r * 4 + 1] * q[1] + m[r * 4 + 2] * q[2] + m[r * 4 + 3];
        return uvw;
    }
};

TEST_F(ShadowCascadesTest, TheFirstCallRebuildsAndTheSameViewKeeps) {
    PlaceYaw(RaceViews[0], 0.3f);
    ComputeShadowCascades(RaceViews[0]);
    EXPECT_TRUE(ShadowPass.BasisRebuilt);
    // A copy, as the second call below works on the same record.
    const ShadowCascadeHistory first = History();
    // The reference axis needs a part in the ground plane, since later calls measure the view's
    // turn against it.
    EXPECT_NE(
        first.referenceAxis[0] * first.referenceAxis[0] + first.referenceAxis[2] * first.referenceAxis[2],
        0.0f);
    for (int c = 0; c < kShadowCascadeCount; ++c)
        EXPECT_GT(first.extents[c][0], 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    EXPECT_FALSE(ShadowPass.BasisRebuilt);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(History().basis[i], first.basis[i]);
    // Right after a fit the slice spans 243/256 of its window: kept.
    for (int c = 0; c < kShadowCascadeCount; ++c) {
        EXPECT_EQ(History().extents[c][0], first.extents[c][0]);
        EXPECT_EQ(History().extents[c][1], first.extents[c][1]);
    }
}

TEST_F(ShadowCascadesTest, TheBasisIsOrthonormalWithTheLightAsItsThirdAxis) {
    PlaceYaw(RaceViews[0], 1.1f);
    ComputeShadowCascades(RaceViews[0]);
    const float* b = ShadowPass.Cascades[0].basis;
    // U and V span the shadow map's plane and D is the direction of the light.
    const auto u = Column(b, 0), v = Column(b, 1), d = Column(b, 2);
    EXPECT_NEAR(Dot3(u.data(), u.data()), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3(v.data(), v.data()), 1.0f, 1e-5f);
    EXPECT_NEAR(Dot3(u.data(), v.data()), 0.0f, 1e-5f);
    EXPECT_NEAR(Dot3(u.data(), d.data()), 0.0f, 1e-5f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(d[i], -SunDirection[i], 1e-5f);
}

TEST_F(ShadowCascadesTest, FallbackAxesWhenTheLightRunsAlongTheView) {
    // Light along the camera's forward axis: U = (0, 1, 0) x D.
    const float f[3] = {0.6f, 0.0f, 0.8f};
    // With the view and the light parallel, their cross product is zero and gives no usable U, so
    // another axis has to stand in for the view.
    test::PlaceCamera(RaceViews[0], 0.0f, 100.0f, 0.0f, f[0], f[1], f[2]);
    SetSun(-f[0], -f[1], -f[2]);
    ComputeShadowCascades(RaceViews[0]);
    auto u = Column(History().basis, 0);
    // (0, 1, 0) x (0.6, 0, 0.8) = (0.8, 0, -0.6).
    EXPECT_NEAR(u[0], 0.8f, 1e-5f);
    EXPECT_NEAR(u[1], 0.0f, 1e-5f);
    EXPECT_NEAR(u[2], -0.6f, 1e-5f);

    // Light and view both along the world's y axis: U = (1, 0, 0).
    ShadowPass = ShadowPassState{};
    RenderView& view = RaceViews[0];
    const float down[9] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f};  // forward (0, -1, 0)
    std::copy_n(down, 9, view.orientation);
    // Now D is (0, -1, 0), so the first fallback, (0, 1, 0) x D, is zero as well and the fixed
    // axis is used.
    SetSun(0.0f, 1.0f, 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    u = Column(History().basis, 0);
    EXPECT_EQ(u[0], 1.0f);
    EXPECT_EQ(u[1], 0.0f);
    EXPECT_EQ(u[2], 0.0f);
    // Normalising a zero vector would spread NaN into these matrices, so all their values are
    // checked.
    for (float value : ShadowPass.ShadowMats)
        EXPECT_TRUE(std::isfinite(value));
}

TEST_F(ShadowCascadesTest, TenDegreesKeepTheBasisTwentyRebuild) {
    SetSun(0.0f, 1.0f, 0.0f);  // straight down: U turns with the camera's yaw
    PlaceYaw(RaceViews[0], 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    const ShadowCascadeHistory kept = History();

    // Ten degrees, and a sun that has moved meanwhile: the stored basis
    // with its stored light direction stays.
    PlaceYaw(RaceViews[0], 10.0f * kPi / 180.0f);
    // The sun moves without a turn of the view large enough to rebuild. If the new light were
    // taken with the old axes, the basis would no longer be orthogonal.
    SetSun(0.1f, 1.0f, 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    EXPECT_FALSE(ShadowPass.BasisRebuilt);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(History().basis[i], kept.basis[i]);
        EXPECT_EQ(ShadowPass.Cascades[2].basis[i], kept.basis[i]);
    }

    // Twenty degrees from the reference axis: rebuilt.
    PlaceYaw(RaceViews[0], 20.0f * kPi / 180.0f);
    ComputeShadowCascades(RaceViews[0]);
    EXPECT_TRUE(ShadowPass.BasisRebuilt);
    const auto d = Column(History().basis, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(d[i], -SunDirection[i], 1e-6f);
}

TEST_F(ShadowCascadesTest, TheWindowIsKeptInsideTheBandAndRefittedOutside) {
    PlaceYaw(RaceViews[0], 0.4f);
    ComputeShadowCascades(RaceViews[0]);
    // Not const, because the cases write their own window into the stored record. The followed car
    // does not change, so later calls use the same record.
    ShadowCascadeHistory& history = ShadowPass.History[ShadowPass.HistoryIndex];
    const float fitted = history.extents[1][0];
    // A fresh fit makes the window wider than the slice by the slack factor; dividing by it gives
    // the slice's own span back.
    const float span = fitted / kShadowWindowSlack;
    struct Case {
        float share;  // the slice's span / the kept width
        bool kept;
    };
    const Case cases[] = {{0.95f, true},   {0.9025f, true}, {0.996f, true},
                          {0.901f, false}, {0.997f, false}, {0.5f, false}};
    for (const Case& c : cases) {
        // A share of 0.5 stores a window twice as wide as the slice, and 0.997 one with hardly any
        // margin. Both are fitted again, the first because it wastes texels and the second because
        // the slice nearly fills it.
        const float width = span / c.share;
        history.extents[1][0] = width;
        // A value no fit would give here: if it is still there after the call, the window was kept
        // and not computed again to the same size.
        history.texelSizes[1][0] = 7.0f;
        ComputeShadowCascades(RaceViews[0]);
        if (c.kept) {
            EXPECT_FLOAT_EQ(history.extents[1][0], width) << c.share;
            EXPECT_EQ(history.texelSizes[1][0], 7.0f) << c.share;
        } else {
            EXPECT_NEAR(history.extents[1][0], fitted, fitted * 1e-5f) << c.share;
            // A cascade has half of the shadow map's side for itself, so the texel size is the
            // window divided by that half.
            EXPECT_NEAR(history.texelSizes[1][0],
                        fitted / static_cast<float>(RenderTargets.ShadowMapSize / 2), 1e-3f)
                << c.share;
        }
    }
}

TEST_F(ShadowCascadesTest, SliceDepthsAndTheFarCap) {
    // The slices start at 0, 150, 600, 2400 and 9600 beyond the near distance, four times farther
    // from the second on.
    const float near1[5] = {1.0f, 151.0f, 601.0f, 2401.0f, 9601.0f};
    RaceViews[0].projectionDistance = 1.0f;
    PlaceYaw(RaceViews[0], 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    for (int i = 0; i <= 4; ++i) {
        EXPECT_EQ(ShadowSliceDepth(i, 1.0f), near1[i]) << i;
        EXPECT_EQ(ShadowPass.SliceDepths[i], near1[i]) << i;
    }
    // 6784 + 9600 is exactly the cap of 16384. From 7000 the sum would be 16600, which is cut to
    // the same value, while slice 3 at 7000 + 2400 stays below it.
    EXPECT_EQ(ShadowSliceDepth(4, 6784.0f), 16384.0f);
    EXPECT_EQ(ShadowSliceDepth(4, 7000.0f), 16384.0f);
    EXPECT_EQ(ShadowSliceDepth(3, 7000.0f), 9400.0f);
    const std::vector<float> sel = PixelValues("SelCascade", 1);
    ASSERT_EQ(sel.size(), 4u);
    // The first two values turn a depth into (depth - near) / 150. At depth 601 that is 4; half of
    // log2(4), times the third value, plus the fourth gives 2, the cascade that starts there.
    EXPECT_FLOAT_EQ(sel[0], 0.006666667f);
    EXPECT_FLOAT_EQ(sel[1], -1.0f / 150.0f);
    EXPECT_EQ(sel[2], 0.5f);
    EXPECT_EQ(sel[3], 1.0f);
}

TEST_F(ShadowCascadesTest, EachFollowedCarHasItsRecordAndTheRestShareOne) {
    // Cars 0 to 15 have records of their own. Any other number, negative ones included, uses
    // record 16, so the index stays inside the array.
    const int32_t cases[][2] = {{0, 0}, {5, 5}, {15, 15}, {16, 16}, {17, 16}, {-1, 16}, {1000, 16}};
    for (const auto& c : cases) {
        // Cleared per case, so a nonzero window in any record can only come from this case's call.
        ShadowPass = ShadowPassState{};
        RaceViews[0].followedCar = c[0];
        PlaceYaw(RaceViews[0], 0.2f);
        ComputeShadowCascades(RaceViews[0]);
        EXPECT_EQ(ShadowPass.HistoryIndex, c[1]) << c[0];
        EXPECT_NE(ShadowPass.History[c[1]].extents[0][0], 0.0f) << c[0];
        for (int k = 0; k < kShadowHistoryCount; ++k) {
            if (k != c[1]) {
                EXPECT_EQ(ShadowPass.History[k].extents[0][0], 0.0f) << c[0] << " " << k;
            }
        }
    }
}

TEST_F(ShadowCascadesTest, TheCascadeChosenByDepth) {
    RaceViews[0].projectionDistance = 1.0f;
    PlaceYaw(RaceViews[0], 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    const std::vector<float> sel = PixelValues("SelCascade", 1);
    const float near = 1.0f;
    struct Case {
        float depth;
        int32_t cascade;
    };
    // Depths at or before the near distance, and NaN, have no usable logarithm and must give
    // cascade 0. The depth of 15001 is past the last slice, which ends at 9601, and still gives 3.
    const Case cases[] = {
        {near + 149.0f, 0},  {near + 151.0f, 1},   {near + 601.0f, 2},
        {near + 2401.0f, 3}, {near + 15000.0f, 3}, {near, 0},
        {near - 0.5f, 0},    {-100.0f, 0},         {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ShadowCascadeForDepth(c.depth, sel.data()), c.cascade) << c.depth;
}

// Random points of slice c land in quadrant c with depth in [0, 1], and the
// shadow view of the cascade puts them on the same texel (the device's
// viewport mapping of a quadrant), so the pass and the lookup agree.
TEST_F(ShadowCascadesTest, PointsOfASliceRoundTripIntoTheirQuadrant) {
    // A fixed seed makes the same points come up in every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float yaws[] = {0.0f, 0.7f, 2.5f, -1.9f};
    const float S = static_cast<float>(RenderTargets.ShadowMapSize);
    for (float yaw : yaws) {
        ShadowPass = ShadowPassState{};
        RenderView& view = RaceViews[0];
        PlaceYaw(view, yaw, 300.0f, -700.0f);
        ComputeShadowCascades(RaceViews[0]);
        // Half the view's height and width at depth 1, the width following from the viewport's
        // shape.
        const float tanV = 0.5f * 0.75f * view.fieldWidth / view.projectionDistance;
        const float tanH = tanV * view.viewportWidth / view.viewportHeight;
        const auto x = Column(view.orientation, 0), y = Column(view.orientation, 1),
                   z = Column(view.orientation, 2);
        for (int c = 0; c < kShadowCascadeCount; ++c) {
            const ShadowCascade& cascade = ShadowPass.Cascades[c];
            for (int n = 0; n < 200; ++n) {
                const float depth =
                    ShadowPass.SliceDepths[c] +
                    (ShadowPass.SliceDepths[c + 1] - ShadowPass.SliceDepths[c]) * unit(random);
                // From -1 to 1 across the view, so the points reach right up to the edges of the
                // slice, where a window fitted too tightly would fail first.
                const float sx = 2.0f * unit(random) - 1.0f;
                const float sy = 2.0f * unit(random) - 1.0f;
                float p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = view.position[i] + depth * (z[i] + sx * tanH * x[i] + sy * tanV * y[i]);
                const auto q = CameraSpace(p);
                EXPECT_NEAR(q[2], depth, depth * 1e-4f);
                const auto uvw = Atlas(q, c);
                // Bit 0 of the cascade picks the right half and bit 1 the lower half: cascade 2
                // starts at (0, 0.5) and cascade 3 at (0.5, 0.5).
                const float u0 = 0.5f * static_cast<float>(c & 1);
                const float v0 = 0.5f * static_cast<float>((c >> 1) & 1);
                EXPECT_GE(uvw[0], u0) << c;
                EXPECT_LE(uvw[0], u0 + 0.5f) << c;
                EXPECT_GE(uvw[1], v0) << c;
                EXPECT_LE(uvw[1], v0 + 0.5f) << c;
                EXPECT_GE(uvw[2], -1e-5f) << c;
                EXPECT_LE(uvw[2], 1.0f + 1e-5f) << c;

                // The shadow view: view matrix from the basis and the eye,
                // then the projection, then the quadrant's viewport (top
                // row first).
                const auto u = Column(cascade.basis, 0), v = Column(cascade.basis, 1),
                           d = Column(cascade.basis, 2);
                float rel[3];
                for (int i = 0; i < 3; ++i)
                    rel[i] = p[i] - cascade.eye[i];
                // Just the diagonal of the projection is needed: it is orthographic, and the eye
                // lies in the middle of the window at depth 0, so the eye carries the whole
                // offset.
                const float cx = Dot3(rel, u.data()) * cascade.projection[0];
                const float cy = Dot3(rel, v.data()) * cascade.projection[5];
                const float cz = Dot3(rel, d.data()) * cascade.projection[10];
                const float half = S / 2.0f;
                const float px = (cx + 1.0f) * 0.5f * half + u0 * S;
                // Clip y points up while rows count down, so y is turned round: cy = 1 falls on
                // the quadrant's first row.
                const float py = (1.0f - cy) * 0.5f * half + v0 * S;
                // A depth texel i holds the point that maps to pixel
                // centre i; the lookup reads texel centre (i + 0.5) / S.
                EXPECT_NEAR(uvw[0] * S, px + 0.5f, 2e-3f * S) << c;
                EXPECT_NEAR(uvw[1] * S, py + 0.5f, 2e-3f * S) << c;
                EXPECT_NEAR(uvw[2], cz, 1e-4f) << c;
            }
        }
    }
}

TEST_F(ShadowCascadesTest, AOneUnitMoveShiftsEachWindowByWholeTexels) {
    PlaceYaw(RaceViews[0], 0.5f);
    ComputeShadowCascades(RaceViews[0]);
    // The window's lower corner along U and V: the eye's coordinate is the centre, and 2 /
    // projection is the full width.
    auto corner = [](int c) {
        const ShadowCascade& cascade = ShadowPass.Cascades[c];
        const auto u = Column(cascade.basis, 0);
        const auto v = Column(cascade.basis, 1);
        const float w = 2.0f / cascade.projection[0];
        const float h = 2.0f / cascade.projection[5];
        return std::array<float, 2>{Dot3(cascade.eye, u.data()) - w / 2.0f,
                                    Dot3(cascade.eye, v.data()) - h / 2.0f};
    };
    std::array<float, 2> before[kShadowCascadeCount];
    for (int c = 0; c < kShadowCascadeCount; ++c)
        before[c] = corner(c);
    PlaceYaw(RaceViews[0], 0.5f, 1.0f, 0.0f);
    ComputeShadowCascades(RaceViews[0]);
    // Corners measured along different axes could not be compared, so the test stops here if the
    // basis changed.
    ASSERT_FALSE(ShadowPass.BasisRebuilt);
    for (int c = 0; c < kShadowCascadeCount; ++c) {
        const auto after = corner(c);
        const float* texel = History().texelSizes[c];
        for (int a = 0; a < 2; ++a) {
            // The move need not be a whole number of texels, but the window's shift must be.
            // Otherwise the same ground would fall between texels from frame to frame and shadow
            // edges would shimmer.
            const float steps = (after[a] - before[c][a]) / texel[a];
            EXPECT_NEAR(steps, std::round(steps), 0.02f) << c << " " << a;
        }
    }
}

TEST_F(ShadowCascadesTest, ShadowMtxHasThreeRowsAndTheConstantsAreSet) {
    RenderView& view = RaceViews[0];
    PlaceYaw(view, 0.9f, 50.0f, 70.0f);
    ComputeShadowCascades(RaceViews[0]);
    const std::vector<float> mtx = VertexValues("ShadowMtx", 3);
    ASSERT_EQ(mtx.size(), 12u);
    ASSERT_EQ(FindVertexShaderConstant("ShadowMtx")->registerCount, 3);
    for (int r = 0; r < 3; ++r) {
        // The rows are the camera's axes, which are columns of the orientation. The offset is
        // minus the camera's position along that axis, so the camera itself maps to the origin.
        const auto axis = Column(view.orientation, r);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(mtx[static_cast<size_t>(r * 4 + i)], axis[i], 1e-6f);
        EXPECT_NEAR(mtx[static_cast<size_t>(r * 4 + 3)], -Dot3(axis.data(), view.position), 1e-3f);
    }
    const std::vector<float> dir = VertexValues("ShadowDir", 1);
    // The shader gets the direction in which the light travels, hence the opposite sign.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dir[static_cast<size_t>(i)], -SunDirection[i]);
    const std::vector<float> mats = PixelValues("ShadowMats", 12);
    // Four cascades of 12 floats fill the 12 registers.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(mats[static_cast<size_t>(i)], ShadowPass.ShadowMats[i]);
}

// ---- The pass -------------------------------------------------------------------

std::vector<RecordedCall> CallsOf(const std::vector<RecordedCall>& calls, Call kind) {
    // Calls recorded into a state block are left out, so that the counts cover just what was
    // issued outside one.
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : calls) {
        if (c.call == kind && !c.inStateBlock) out.push_back(c);
    }
    return out;
}

TEST_F(ShadowCascadesTest, WithoutTheDepthSurfaceNothingChanges) {
    PlaceYaw(RaceViews[0], 0.2f);
    // Shadows are switched on, so the missing surface alone is what stops the pass.
    ShadowSwitch.ShadowsEnabled = true;
    const std::vector<float> before = VertexValues("ShadowMode", 1);
    const uint32_t counter = FindPixelShaderConstant("ShadowMats")->changeCounter;
    DepthSurface* depth = RenderTargets.ShadowDepthSurface;
    RenderTargets.ShadowDepthSurface = nullptr;
    Forget();
    RenderShadowMaps(RaceViews[0], inputs_);
    // Put back before the checks, so that the shared targets are whole again whatever they find.
    RenderTargets.ShadowDepthSurface = depth;
    EXPECT_EQ(backend_->calls().size(), 0u);
    EXPECT_EQ(VertexValues("ShadowMode", 1), before);
    EXPECT_EQ(FindPixelShaderConstant("ShadowMats")->changeCounter, counter);
    EXPECT_EQ(ShadowPass.History[0].extents[0][0], 0.0f);
    EXPECT_TRUE(PassMarkers.Markers.empty());
}

TEST_F(ShadowCascadesTest, ThePassClearsFourQuadrantsAndRestoresTheDevice) {
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "shadows on" : "shadows off");
        ShadowPass = ShadowPassState{};
        ShadowSwitch.ShadowsEnabled = enabled;
        PassMarkers.Recording = true;
        PassMarkers.Clear();
        RenderView& view = RaceViews[0];
        PlaceYaw(view, 0.2f);
        view.deviceViewport = {0, 0, 320, 240, 0.0f, 1.0f};
        RenderDevice* device = CurrentRenderDevice;
        RenderTarget* target = device->render_target(0);
        DepthSurface* depth = device->GetBoundDepthSurface();
        // The getter adds a reference, which is given back at once; the pointer is kept for the
        // comparison after the pass.
        RefCounted::Release(depth);
        RenderView other;
        other = view;
        Forget();
        RenderShadowMaps(other, inputs_);
        // Committed before the calls are read, so that states set at the end of the pass have
        // reached the backend when they are checked.
        device->CommitState();
        const std::vector<RecordedCall> calls = backend_->calls();

        const uint32_t half = static_cast<uint32_t>(RenderTargets.ShadowMapSize / 2);
        const std::vector<RecordedCall> clears = CallsOf(calls, Call::Clear);
        ASSERT_EQ(clears.size(), 4u);
        // The arguments from index 4 are left, top, right and bottom. Depth 1 and white stand for
        // the farthest depth, so a quadrant without casters shadows nothing.
        for (uint32_t c = 0; c < 4; ++c) {
            const int64_t x = (c & 1) != 0 ? half : 0;
            const int64_t y = (c & 2) != 0 ? half : 0;
            EXPECT_EQ(clears[c].args[1], static_cast<int64_t>(kClearTarget | kClearZBuffer));
            EXPECT_EQ(clears[c].args[2], 0xFFFFFFFFll);
            EXPECT_EQ(clears[c].args[4], x);
            EXPECT_EQ(clears[c].args[5], y);
            EXPECT_EQ(clears[c].args[6], x + half);
            EXPECT_EQ(clears[c].args[7], y + half);
            EXPECT_EQ(clears[c].floats, std::vector<float>{1.0f});
        }
        // Colour writes off during the pass, on again after it.
        bool off = false;
        for (const RecordedCall& c : CallsOf(calls, Call::SetRenderState)) {
            if (c.args[0] == static_cast<int64_t>(RenderState::ColorWriteEnable) && c.args[1] == 0)
                off = true;
        }
        EXPECT_TRUE(off);
        // 15 is all four colour channels.
        EXPECT_EQ(backend_->render_state(RenderState::ColorWriteEnable), 15u);

        const int worlds = static_cast<int>(std::count(PassMarkers.Markers.begin(), PassMarkers.Markers.end(),
                                                       std::string("BeginWorldPass")));
        // With shadows off the quadrants are still cleared but no world pass runs, so lookups find
        // an empty map and not an old one.
        EXPECT_EQ(worlds, enabled ? 4 : 0);
        const int flares = static_cast<int>(std::count(PassMarkers.Markers.begin(), PassMarkers.Markers.end(),
                                                       std::string("ReleaseDirectionalFlares")));
        EXPECT_EQ(flares, enabled ? 4 : 0);

        // Afterwards: race view 0's viewport, the previous target and depth
        // surface, the shadow map on stage 7.
        EXPECT_EQ(device->GetViewport(), (Viewport{0, 0, 320, 240, 0.0f, 1.0f}));
        EXPECT_EQ(device->render_target(0), target);
        DepthSurface* after = device->GetBoundDepthSurface();
        EXPECT_EQ(after, depth);
        RefCounted::Release(after);
        EXPECT_EQ(device->bound_texture(7), RenderTargets.ShadowMapTexture);
        EXPECT_EQ(device->bound_sampler_state(7), SharedStates.SamplerTrilinearClamp);
        // During the pass this constant holds a cascade's texel sizes. Afterwards it must hold the
        // sun's direction with 0 as its fourth value, or later draws would read the texel sizes.
        const std::vector<float> mode = VertexValues("ShadowMode", 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(mode[static_cast<size_t>(i)], SunDirection[i]);
        EXPECT_EQ(mode[3], 0.0f);
        // The cascades and constants are set either way.
        EXPECT_NE(ShadowPass.History[0].extents[3][0], 0.0f);
    }
}

TEST_F(ShadowCascadesTest, EachCascadeDrawsIntoItsQuadrantWithItsTexelSize) {
    // A level with ground in the view so that the shadow views draw.
    test::WorldLevelBuilder level(4, 4);
    const int16_t material = level.AddMaterial(1);
    for (int32_t z = 0; z < 4; ++z) {
        for (int32_t x = 0; x < 4; ++x)
            level.AddHeightfield(
                x, z, 3, [](float, float) { return 0.0f; }, material);
    }
    level.Finish();
    // The level has to be finished before its rendering is prepared, and both have to happen
    // before the pass.
    PrepareWorldRendering();
    ShadowSwitch.ShadowsEnabled = true;
    PlaceYaw(RaceViews[0], 0.3f);
    Forget();
    RenderShadowMaps(RaceViews[0], inputs_);
    const std::vector<test::DrawSeen> draws = Draws();
    ASSERT_GE(draws.size(), 4u);
    // Every shadow draw sees a comparison-free caster program and the
    // cascade's texel size in "ShadowMode".
    const float half = static_cast<float>(RenderTargets.ShadowMapSize / 2);
    int matched = 0;
    for (const test::DrawSeen& d : draws) {
        const std::vector<float> mode = d.VertexConstant("ShadowMode");
        // Draws whose program does not use the constant are passed over. The count checked after
        // the loop makes sure that this did not skip them all.
        if (mode.empty()) continue;
        bool found = false;
        for (int c = 0; c < kShadowCascadeCount; ++c) {
            const float w = 2.0f / ShadowPass.Cascades[c].projection[0];
            // The window's width over the quadrant's side is the size of one texel in world units.
            if (std::fabs(mode[0] - w / half) <= 1e-4f * w) found = true;
        }
        EXPECT_TRUE(found);
        // The third value is the larger of the two texel sizes, for windows that are not square.
        EXPECT_EQ(mode[2], std::max(mode[0], mode[1]));
        ++matched;
    }
    EXPECT_GT(matched, 0);
    // No caster reads a comparison sampler; the draws of the pass record it.
    for (const RecordedCall& c : CallsOf(backend_->calls(), Call::DrawIndexedPrimitive))
        EXPECT_EQ(c.args[kComparisonArg], 0);
}

// The player's car casts no shadow while its camera sits in the cockpit;
// in its other views (the bumper's too, which hides its body from the view
// itself) and without a player's car every car in the cascades does.
TEST_F(ShadowCascadesTest, TheCarOfTheCockpitViewCastsNoShadow) {
    ShadowSwitch.ShadowsEnabled = true;
    PlaceYaw(RaceViews[0], 0.0f);
    Cars().ResetAll();
    Cars().NumCars = 2;
    for (int32_t i = 0; i < 2; ++i) {
        Car& car = Cars()[i];
        car.Active = 1;
        car.BodyEnabled = 1;
        // The diagonal alone makes an identity rotation, given that the reset left the other
        // elements at zero.
        car.Rot[0] = car.Rot[4] = car.Rot[8] = 1.0f;
        car.Pos[0] = 10.0f * static_cast<float>(i);
        car.Pos[1] = 200.0f;
        car.Pos[2] = 3000.0f;  // in the last cascade, whose pass decides ViewCulled
    }
    struct Case {
        int32_t playerCar;
        int32_t mode;  // the player's camera mode
        int32_t culled[2];
    };
    // Culled is -1 and drawn is 0. The third case moves the player to car 1, so a rule that simply
    // hid car 0 would fail.
    const Case cases[] = {{-1, kViewModeCockpit, {0, 0}},
                          {0, kViewModeCockpit, {-1, 0}},
                          {1, kViewModeCockpit, {0, -1}},
                          {0, kViewModeBumper, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player's car " << c.playerCar << ", mode " << c.mode);
        // Made anew for each case, so that the slot of an earlier player's car does not stay
        // assigned.
        VehicleViewRace race;
        race.PlayerCar = c.playerCar;
        // Car number to player number: the car belongs to player 0, whose camera mode is set on
        // the next line. The test for -1 keeps the index inside the array.
        if (c.playerCar >= 0) race.SlotPlayer[c.playerCar] = 0;
        race.PlayerCameraMode[0] = c.mode;
        RenderShadowMaps(RaceViews[0], inputs_, race);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(Cars()[i].ViewCulled, c.culled[i]) << "car " << i;
    }
    // The fixture's own TearDown clears just the shadow state, so the cars are reset here.
    Cars().ResetAll();
}

}  // namespace
}  // namespace bm
