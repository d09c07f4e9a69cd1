// The shadow pass, the headlight cones and the environment cube on OpenGL,
// against references computed on the processor:
//   - a floating box over flat ground casts its shadow where a ray from
//     the ground towards the sun meets the box, in each of the four
//     cascades;
//   - the headlight cone term on a plane matches the cone formula;
//   - six coloured walls around a car, drawn into the environment cube,
//     are found again by sampling the cube in their directions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "camera/view_math.h"
#include "passes/headlights_env_cube.h"
#include "passes/shadow_cascades.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/screen_view.h"
#include "render/std_textures.h"
#include "tests/passes/gl/passes_gl_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::ModelBuilder;
using test::Normalise;
using test::PassesGlTest;
using test::Picture;
using test::WorldLevelBuilder;

// Both scene tests draw at this size and index the read-back as rows of 160 pixels with four bytes
// each, so the pixel at x, y starts at byte (y * 160 + x) * 4.
constexpr int32_t kPictureWidth = 160;
constexpr int32_t kPictureHeight = 120;

// An axis-aligned box in world units; lo must not exceed hi on an axis.
struct Box {
    float lo[3];
    float hi[3];
};

// A negative margin shrinks the box and must stay below its half size. Past that the corners
// cross, and because RayHitsBox sorts its two distances per axis it could take the crossed box for
// a real one again.
Box Grown(const Box& b, float margin) {
    Box g = b;
    for (int i = 0; i < 3; ++i) {
        g.lo[i] -= margin;
        g.hi[i] += margin;
    }
    return g;
}

// Whether the ray o + t d (t in (0, tMax)) meets the box.
bool RayHitsBox(const float o[3], const float d[3], const Box& b, float tMax) {
    // The range [t0, t1] is the part of the ray still inside each slab tested so far. For o = (0,
    // 0, 0), d = (0, 1, 0) and a box from y = 2 to 4 around the axis it ends as [2, 4] with tMax
    // 10, but with tMax 1 the range is empty and the box is missed.
    float t0 = 0.0f;
    float t1 = tMax;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to the slab would divide by almost zero. It either starts outside the
        // slab and never enters it, or lies inside and leaves the range as it is.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < b.lo[i] || o[i] > b.hi[i]) return false;
            continue;
        }
        float a = (b.lo[i] - o[i]) / d[i];
        float c = (b.hi[i] - o[i]) / d[i];
        // A negative direction component reaches the hi side first, so the entry and exit
        // distances are put in order.
        if (a > c) std::swap(a, c);
        t0 = std::max(t0, a);
        t1 = std::min(t1, c);
        if (t0 > t1) return false;
    }
    return true;
}

// The world ray of a pixel of a view placed with PlaceCamera (the device's
// pixel centres lie on whole positions).
void PixelRay(const RenderView& view, int32_t x, int32_t y, float d[3]) {
    // No half pixel is added: x = 80 of 160 gives sx = 0, exactly the view axis, and x = 0 gives
    // the left edge, minus half the extent. y runs downwards, so y = 0 is the top edge with a
    // positive sy.
    const float sx =
        (static_cast<float>(x) / view.viewportWidth * 2.0f - 1.0f) * view.horizontalExtent * 0.5f;
    const float sy = (1.0f - static_cast<float>(y) / view.viewportHeight * 2.0f) * view.verticalExtent * 0.5f;
    const float* m = view.orientation;
    const float n = view.projectionDistance;
    // The result is not of unit length. Its component along the forward axis is exactly the
    // projection distance, which the shadow test relies on to turn a ray parameter into a view
    // depth.
    for (int i = 0; i < 3; ++i)
        d[i] = m[i * 3] * sx + m[i * 3 + 1] * sy + m[i * 3 + 2] * n;
}

// Shares the ground and box builders between the tests and undoes the global state they change.
class ShadowsGlTest : public PassesGlTest {
protected:
    // The cars, the shadow state and the cube schedule are globals that would otherwise leak into
    // the next test; they are reset before the base fixture takes down its own part.
    void TearDown() override {
        Cars().ResetAll();
        ShadowPass = ShadowPassState{};
        ShadowSwitch = ShadowSwitchState{};
        CubeFaceSchedule = -1;
        PassesGlTest::TearDown();
    }

    // Flat ground at height 0 over a grid of n x n chunks: one material of
    // class 1 with a plain texture of grey g; every vertex lit by the
    // baked shade and with the full shadow-bias factor.
    void FlatGround(WorldLevelBuilder& level, int32_t n, uint32_t grey) {
        // The multiplication copies the grey byte into red, green and blue: 0x60 becomes
        // 0xFF606060. A grey above 0xFF would spill into the neighbouring channels.
        Texture* texture =
            MakeTexture(4, 4, std::vector<uint32_t>(16, 0xFF000000u | grey * 0x010101u), false);
        const int16_t material = level.AddMaterial(1, {level.AddTexture(texture), -1, -1, -1});
        for (int32_t cz = 0; cz < n; ++cz) {
            for (int32_t cx = 0; cx < n; ++cx) {
                // Centres the grid on the origin for an even n: with n = 16 the chunks run from
                // -8192 to 8192, with n = 4 from -2048 to 2048. The integer division would leave
                // an odd n off centre.
                const float x0 = static_cast<float>(cx - n / 2) * 1024.0f;
                const float z0 = static_cast<float>(cz - n / 2) * 1024.0f;
                std::vector<test::LevelVertexValues> v(4);
                const float corners[4][2] = {{0, 0}, {1024, 0}, {0, 1024}, {1024, 1024}};
                for (int k = 0; k < 4; ++k) {
                    v[static_cast<size_t>(k)].position[0] = x0 + corners[k][0];
                    v[static_cast<size_t>(k)].position[2] = z0 + corners[k][1];
                    v[static_cast<size_t>(k)].uv[0] = corners[k][0] / 1024.0f;
                    v[static_cast<size_t>(k)].uv[1] = corners[k][1] / 1024.0f;
                    v[static_cast<size_t>(k)].weights = 0xFFFF0000u;  // shade 1, bias factor 1
                }
                // The two triangles share the diagonal between corners 1 and 2 and wind the same
                // way, with the cross product of their edges pointing up, so both halves of the
                // square face the same side.
                level.AddTriangles(cx, cz, material, v, {0, 2, 1, 1, 2, 3});
            }
        }
    }

    // A model of one box of the given half size and colour.
    int16_t BoxModel(const float half[3], uint32_t colour) {
        // The box is centred on the model's origin, so the position given to the scene object is
        // also the centre of the box that the processor check uses.
        ModelBuilder b;
        const int32_t material = b.AddMaterial(test::MakeMaterial(0, 0, 0, colour));
        b.AddNode(-1);
        const float centre[3] = {0.0f, 0.0f, 0.0f};
        b.AddBox(0, material, centre, half);
        return static_cast<int16_t>(b.Install());
    }
};

// ---- Shadows ------------------------------------------------------------------

TEST_F(ShadowsGlTest, AFloatingBoxCastsItsShadowWhereTheSunRaySaysInEachCascade) {
    if (!StartGraphics(kPictureWidth, kPictureHeight)) GTEST_SKIP() << "no OpenGL";
    // A finer shadow map than the fixture's, so that the far cascade's
    // texels stay well below the box.
    ReleaseShadowTargets();
    Config.ShadowMapSize = 1024;
    CreateShadowTargets();
    ASSERT_NE(RenderTargets.ShadowDepthSurface, nullptr);
    PushTarget(kPictureWidth, kPictureHeight);

    // Points from the ground towards the sun, so a ground point is shadowed if a ray along this
    // vector meets the box.
    float sun[3] = {-0.35f, 0.8f, -0.45f};
    Normalise(sun);
    const float pitch = 35.0f * 3.14159265f / 180.0f;
    const float forward[3] = {0.0f, -std::sin(pitch), std::cos(pitch)};
    for (int32_t cascade = 0; cascade < kShadowCascadeCount; ++cascade) {
        SCOPED_TRACE("cascade " + std::to_string(cascade));
        test::ResetWorldState();
        // The texel sizes read further down must come from this cascade's own render, not from the
        // history of the previous round.
        ShadowPass = ShadowPassState{};
        // The view centre looks at the ground point G = 0 from the middle of
        // the cascade's slice.
        const float depth = 0.5f * (ShadowSliceDepth(cascade, 1.0f) + ShadowSliceDepth(cascade + 1, 1.0f));
        // The box scales with the view distance, so it covers a similar part of the picture in
        // each cascade. At depth 100 its half size is 12 and its centre height 47, which leaves
        // the underside 35 above the ground.
        const float half = 0.12f * depth;
        // Dividing the wanted height by sun[1] gives the distance along the sun ray. The centre
        // then lies on the ray from the origin to the sun, so the middle of the shadow falls on
        // the origin, where the camera looks.
        const float lift = (0.35f * depth + half) / sun[1];
        const float centre[3] = {sun[0] * lift, sun[1] * lift, sun[2] * lift};
        const Box box{{centre[0] - half, centre[1] - half, centre[2] - half},
                      {centre[0] + half, centre[1] + half, centre[2] + half}};

        WorldLevelBuilder level(16, 16);
        FlatGround(level, 16, 0x60);
        const float halves[3] = {half, half, half};
        const int16_t model = BoxModel(halves, 0x808080);
        ASSERT_GE(model, 0);
        // The factor 1.8 is just above the square root of 3, the ratio of a cube's half diagonal
        // to its half side, so a sphere of this radius encloses the box.
        const int16_t def = level.AddObjectDef(model, 0, half * 1.8f);
        level.AddSceneObject(def, centre[0], centre[1], centre[2]);
        level.Finish();
        // The renderer gets the same vector that the processor check traces along; a difference
        // between the two would shift the expected shadow.
        std::copy_n(sun, 3, Scenario.SunDirection);
        PrepareWorldRendering();
        ASSERT_TRUE(WorldLevel.loaded);

        RenderView& view = RaceViews[0];
        // Stepping back from the origin by depth along the view direction puts the ground point at
        // the picture centre at exactly that depth, inside the cascade under test.
        test::PlaceCamera(view, -forward[0] * depth, -forward[1] * depth, -forward[2] * depth, forward[0],
                          forward[1], forward[2], kPictureWidth, kPictureHeight);
        ShadowSwitch.ShadowsEnabled = true;
        // The maps are drawn with the flag off and the world with it on. The maps have to come
        // first, since the world pass reads them.
        SetShadowsFlag(false);
        RenderShadowMaps(RaceViews[0], WorldPassInputs{});
        SetShadowsFlag(true);
        RenderWorld(view, WorldPassInputs{}, true);
        const Picture p = ReadTarget(target_);

        // Classify every ground pixel on the processor, leaving out those
        // within three texels of the cascade (of the box's edge) and those
        // whose view meets the box.
        const float sel[4] = {1.0f / 150.0f, -view.projectionDistance / 150.0f, 0.5f, 1.0f};
        std::vector<int> lit, shadowed;
        std::vector<std::array<int32_t, 2>> litAt, shadowedAt;
        int inCascade = 0;
        for (int32_t y = 0; y < kPictureHeight; ++y) {
            for (int32_t x = 0; x < kPictureWidth; ++x) {
                float d[3];
                PixelRay(view, x, y, d);
                if (d[1] >= -1e-4f) continue;  // the sky
                // Solves height + t * d[1] = 0 for the point where the ray reaches the ground.
                // With a height of 50 and d[1] = -0.5, t is 100.
                const float t = -view.position[1] / d[1];
                const float g[3] = {view.position[0] + t * d[0], 0.0f, view.position[2] + t * d[2]};
                const float along = t * view.projectionDistance;  // depth along the forward axis
                // The picture also shows ground in neighbouring cascades, so the cascade is found
                // per pixel and the margin follows the texel size that applies there.
                const int32_t c = ShadowCascadeForDepth(along, sel);
                const float texel =
                    std::max(ShadowPass.History[0].texelSizes[c][0], ShadowPass.History[0].texelSizes[c][1]);
                const float margin = 3.0f * texel + 1.0f;
                // The range ends at t, the ground hit, so only a box in front of the ground hides
                // it. The grown box also drops pixels whose colour may be mixed with the box's
                // edge.
                if (RayHitsBox(view.position, d, Grown(box, margin), t)) continue;
                // A pixel counts as shadowed only if its ray meets even the shrunken box, and as
                // lit only if it misses even the grown one.
                const bool surelyShadowed = RayHitsBox(g, sun, Grown(box, -margin), 1e9f);
                const bool surelyLit = !RayHitsBox(g, sun, Grown(box, margin), 1e9f);
                // Both are false in the rim between the two boxes, where filtering and texel size
                // decide the result; such pixels are left out.
                if (surelyShadowed == surelyLit) continue;
                // Offset 1 is green in the BGRA read-back. The ground is grey, so one channel is
                // enough.
                const int value = p.bgra[static_cast<size_t>((y * kPictureWidth + x) * 4 + 1)];
                // Counted apart so that the test cannot pass on pixels from the neighbouring
                // cascades alone.
                if (c == cascade) ++inCascade;
                (surelyShadowed ? shadowed : lit).push_back(value);
                (surelyShadowed ? shadowedAt : litAt).push_back({x, y});
            }
        }
        // These are assertions because the median below reads an element and must not get an empty
        // list.
        ASSERT_GE(shadowed.size(), 30u);
        ASSERT_GE(lit.size(), 30u);
        EXPECT_GT(inCascade, 60);
        // Takes the list by value because nth_element reorders it. For an even count it returns
        // the upper of the two middle values.
        auto median = [](std::vector<int> v) {
            std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        const int litMedian = median(lit);
        const int shadowMedian = median(shadowed);
        // Integer form of "the shadow is below 80 percent of the lit value": with a lit median of
        // 100 the shadow must be at most 79.
        EXPECT_LT(shadowMedian * 5, litMedian * 4) << litMedian << " " << shadowMedian;
        // Halfway between the medians, so 100 and 40 give 70, and a lit pixel at 70 or below
        // counts as wrong.
        const int threshold = (litMedian + shadowMedian) / 2;
        size_t wrongLit = 0, wrongShadowed = 0;
        for (int v : lit)
            wrongLit += v <= threshold ? 1u : 0u;
        for (int v : shadowed)
            wrongShadowed += v > threshold ? 1u : 0u;
        // At most one percent may be wrong: of 250 pixels 2 pass, since 200 is not above 250, and
        // 3 fail.
        EXPECT_LE(wrongLit * 100, lit.size()) << wrongLit << " of " << lit.size() << " lit pixels are dark";
        EXPECT_LE(wrongShadowed * 100, shadowed.size())
            << wrongShadowed << " of " << shadowed.size() << " shadowed pixels are bright";
        ReleaseWorldRendering();
    }
}

// ---- Headlight cones ------------------------------------------------------------

// The pattern texture: red = u v at the texel centres (a product that
// bilinear filtering reproduces), read with clamped bilinear filtering.
constexpr uint32_t kPatternSize = 32;

// Rounded to whole 255ths like the uploaded bytes, so the reference carries the same rounding
// error as the texture. Texel (0, 0) becomes 0 and texel (31, 31) becomes 247 / 255.
float PatternTexel(uint32_t i, uint32_t j) {
    const float u = (static_cast<float>(i) + 0.5f) / kPatternSize;
    const float v = (static_cast<float>(j) + 0.5f) / kPatternSize;
    return std::round(u * v * 255.0f) / 255.0f;
}

float SamplePattern(float u, float v) {
    // Subtracting 0.5 puts texel centres on whole numbers: u = 0.5 gives 15.5, an even mix of
    // texels 15 and 16. The clamp repeats the edge texel beyond the outer centres.
    const float x = std::clamp(u * kPatternSize - 0.5f, 0.0f, kPatternSize - 1.0f);
    const float y = std::clamp(v * kPatternSize - 0.5f, 0.0f, kPatternSize - 1.0f);
    // Capped at 30 so that the neighbour i + 1 exists. At the right edge x = 31 gives i = 30 and
    // fx = 1, which takes texel 31 in full.
    const auto i = std::min(static_cast<uint32_t>(x), kPatternSize - 2);
    const auto j = std::min(static_cast<uint32_t>(y), kPatternSize - 2);
    const float fx = x - static_cast<float>(i);
    const float fy = y - static_cast<float>(j);
    const float top = PatternTexel(i, j) * (1 - fx) + PatternTexel(i + 1, j) * fx;
    const float bottom = PatternTexel(i, j + 1) * (1 - fx) + PatternTexel(i + 1, j + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// The cone term at a world point with normal n, for a car frame given as
// the cone rows (right, up, forward, apex).
float ConeTerm(const float rows[16], const float w[3], const float n[3]) {
    // The offset from the apex is projected on the three axes, giving right, up and forward
    // distances in l. This needs the axes to be of unit length and at right angles, and n to be a
    // unit vector.
    const float rel[3] = {w[0] - rows[12], w[1] - rows[13], w[2] - rows[14]};
    float l[3];
    for (int r = 0; r < 3; ++r)
        l[r] = rows[r * 4] * rel[0] + rows[r * 4 + 1] * rel[1] + rows[r * 4 + 2] * rel[2];
    // Points at or behind the apex get no light. The test also keeps len above zero for the
    // divisions below.
    if (l[2] <= 0.0f) return 0.0f;
    // The cone widens with distance. At 40 units ahead s is 2, and the spot's edge, where p has
    // length 1, lies 40 units to the side but only 20 up or down.
    const float s = 1.0f + 0.025f * std::fabs(l[2]);
    const float p[2] = {0.05f * l[0] / s, 0.1f * l[1] / s};
    // Maps p from -1..1 to texture coordinates 0..1, with the vertical one flipped so that up in
    // the beam is v = 0.
    const float pattern =
        SamplePattern(std::clamp(0.5f + 0.5f * p[0], 0.0f, 1.0f), std::clamp(0.5f - 0.5f * p[1], 0.0f, 1.0f));
    // Fades to zero at the unit circle and thins out with distance through the division by s.
    const float spot = std::clamp(1.0f - (p[0] * p[0] + p[1] * p[1]), 0.0f, 1.0f) / s * pattern;
    const float len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    // Distance falloff of the glow: 1 at the apex and one half at 20 units.
    const float a = 20.0f / (len + 20.0f);
    const float k1 = l[2] / len;
    const float k2 = l[2] / std::sqrt(p[0] * p[0] + p[1] * p[1] + l[2] * l[2]);
    // Unlike the spot, the glow has neither the pattern nor an outer edge, so ground ahead of the
    // car but outside the spot is still brightened.
    const float glow = 4.0f * (k1 * k1 * a + k2 * k2 * a * a);
    float toLight[3] = {-rel[0], -rel[1], -rel[2]};
    Normalise(toLight);
    const float ndl = std::clamp(n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2], 0.0f, 1.0f);
    // Softens the angle falloff: ndl = 0.5 still gives 0.75 of the light.
    return (15.0f * spot + glow) * (1.0f - (1.0f - ndl) * (1.0f - ndl));
}

TEST_F(ShadowsGlTest, TheConeTermOnALitPlaneMatchesItsFormula) {
    if (!StartGraphics(kPictureWidth, kPictureHeight)) GTEST_SKIP() << "no OpenGL";
    constexpr uint32_t kGrey = 0x30;
    WorldLevelBuilder level(4, 4);
    FlatGround(level, 4, kGrey);
    level.Finish();
    Scenario.SunDirection[1] = -1.0f;  // the sun below the ground: only the cones light it
    PrepareWorldRendering();

    std::vector<uint32_t> pattern(kPatternSize * kPatternSize);
    for (uint32_t j = 0; j < kPatternSize; ++j) {
        for (uint32_t i = 0; i < kPatternSize; ++i) {
            // PatternTexel is already a whole number of 255ths, so this recovers the exact byte
            // and the texture matches the reference.
            const auto red = static_cast<uint32_t>(std::lround(PatternTexel(i, j) * 255.0f));
            pattern[j * kPatternSize + i] = 0xFF000000u | red << 16;
        }
    }
    Texture* patternTexture = MakeTexture(kPatternSize, kPatternSize, pattern, false);
    // The texture table is shared, so the previous entry is kept and put back once both frames are
    // drawn.
    Texture* keptDipped = StdTextures.HeadlightTexture;
    StdTextures.HeadlightTexture = patternTexture;

    // The car 40 units above the ground, turned a little, beam apex ahead.
    Car& car = Cars().Cars[2];
    car.Pos[0] = 30.0f;
    car.Pos[1] = 40.0f;
    car.Pos[2] = -100.0f;
    // A turn other than zero makes swapped rows and columns show up; the identity matrix would
    // hide them.
    const float yaw = 0.2f;
    const float rotation[9] = {std::cos(yaw), 0.0f,           std::sin(yaw), 0.0f,         1.0f,
                               0.0f,          -std::sin(yaw), 0.0f,          std::cos(yaw)};
    std::copy_n(rotation, 9, car.Rot);
    car.HeadlightPos[2] = 10.0f;
    car.LightMode = 1;

    RenderView& view = RaceViews[0];
    test::PlaceCamera(view, 30.0f, 300.0f, -250.0f, 0.0f, -1.0f, 0.9f, kPictureWidth, kPictureHeight);
    // Must name the car set up above, index 2, because the cone constants are set from this view.
    view.followedCar = 2;
    PushTarget(kPictureWidth, kPictureHeight);

    // Only the light mode differs between two calls, so the difference of the pictures is the cone
    // light alone. The constants are set anew before each draw so that they follow the mode.
    auto frame = [&](uint16_t mode) {
        car.LightMode = mode;
        SetHeadlightConeConstants(RaceViews[0], Cars());
        RenderWorld(view, WorldPassInputs{}, true);
        return ReadTarget(target_);
    };
    const Picture off = frame(0);
    const Picture on = frame(1);
    float rows[16];
    bool fullBeam = false;
    // Called after the lit frame, while the light mode is still 1, so the rows describe the beam
    // that was drawn.
    ASSERT_TRUE(HeadlightConeRows(car, rows, &fullBeam));
    StdTextures.HeadlightTexture = keptDipped;

    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float albedo = static_cast<float>(kGrey) / 255.0f;
    int checked = 0, bright = 0, worst = 0;
    for (int32_t y = 0; y < kPictureHeight; ++y) {
        for (int32_t x = 0; x < kPictureWidth; ++x) {
            float d[3];
            PixelRay(view, x, y, d);
            if (d[1] >= -1e-4f) continue;
            const float t = -view.position[1] / d[1];
            const float g[3] = {view.position[0] + t * d[0], 0.0f, view.position[2] + t * d[2]};
            const size_t at = static_cast<size_t>((y * kPictureWidth + x) * 4 + 1);
            const int base = off.bgra[at];
            // The cone light is added to the unlit frame. With a base of 20 and a grey of 0x30,
            // which is 48, a cone term of 1.5 gives 20 + 72 = 92. Green is compared although the
            // pattern is red only, since the pattern acts as a single factor on the light.
            const float expected = static_cast<float>(base) + 255.0f * albedo * ConeTerm(rows, g, up);
            if (expected > 250.0f) continue;  // the target clamps
            const int measured = on.bgra[at];
            worst = std::max(
                worst, static_cast<int>(std::lround(std::fabs(static_cast<float>(measured) - expected))));
            ++checked;
            bright += measured > base + 10 ? 1 : 0;
        }
    }
    // More than 9600 pixels must be compared and more than 480 clearly brightened; otherwise a
    // small error could simply mean that little was tested.
    EXPECT_GT(checked, kPictureWidth * kPictureHeight / 2);
    EXPECT_GT(bright, kPictureWidth * kPictureHeight / 40) << "the beam lights the plane";
    EXPECT_LE(worst, 3);
}

// ---- Environment cube -------------------------------------------------------------

TEST_F(ShadowsGlTest, SixWallsAreFoundInTheCubeByDirection) {
    if (!StartGraphics(kPictureWidth, kPictureHeight)) GTEST_SKIP() << "no OpenGL";
    ReleaseEnvironmentCube();
    Config.CubeMapSize = 32;
    Config.EnvMode = 2;
    CreateEnvironmentCube();
    ASSERT_NE(RenderTargets.EnvironmentCubeTexture, nullptr);

    // Walls of a room around the car, one colour per direction (+X, -X,
    // +Y, -Y, +Z, -Z), each with a white marker towards the positive ends
    // of its other two axes.
    const uint32_t colours[6] = {0xC00000, 0x00C000, 0x0000C0, 0xC0C000, 0xC000C0, 0x00C0C0};
    constexpr float kRoom = 200.0f;
    ModelBuilder b;
    b.AddNode(-1);
    const int32_t white = b.AddMaterial(test::MakeMaterial(0, 0, 0, 0xFFFFFF));
    for (int face = 0; face < 6; ++face) {
        // Faces pair up per axis with the positive side first: face 3 is axis 1 with sign -1, the
        // -Y wall.
        const int axis = face / 2;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        float centre[3] = {0.0f, 0.0f, 0.0f};
        float half[3] = {kRoom + 10.0f, kRoom + 10.0f, kRoom + 10.0f};
        // The wall fills 200 to 210 along its axis and reaches 210 on the other two, so the walls
        // overlap at the corners and leave no gaps.
        centre[axis] = sign * (kRoom + 5.0f);
        half[axis] = 5.0f;
        b.AddBox(0, b.AddMaterial(test::MakeMaterial(0, 0, 0, colours[face])), centre, half);
        float marker[3] = {0.5f * kRoom, 0.5f * kRoom, 0.5f * kRoom};
        float markerHalf[3] = {0.25f * kRoom, 0.25f * kRoom, 0.25f * kRoom};
        // The marker covers 50 to 150 on the other two axes and 198 to 200 in depth, so it stands
        // just in front of the wall as seen from the centre.
        marker[axis] = sign * (kRoom - 1.0f);
        markerHalf[axis] = 1.0f;
        b.AddBox(0, white, marker, markerHalf);
    }
    const int32_t model = b.Install();
    ASSERT_GE(model, 0);
    WorldLevelBuilder level(4, 4);
    FlatGround(level, 4, 0x60);
    // High enough that the lowest wall, at 190, stays clear of the ground.
    const float room[3] = {100.0f, 400.0f, 100.0f};
    // The room's outer corners lie about 364 units from its centre, so 400 encloses them.
    const int16_t def = level.AddObjectDef(static_cast<int16_t>(model), 0, kRoom * 2.0f);
    level.AddSceneObject(def, room[0], room[1], room[2]);
    level.Finish();
    float sun[3] = {0.3f, 0.8f, 0.5f};
    Normalise(sun);
    std::copy_n(sun, 3, Scenario.SunDirection);
    PrepareWorldRendering();

    Car& car = Cars().Cars[0];
    // The car stands at the centre of the room, so each wall is seen straight on along its axis.
    std::copy_n(room, 3, car.Pos);
    RaceViews[0].followedCar = 0;
    test::PlaceCamera(RaceViews[0], 0.0f, 100.0f, 0.0f, 0.0f, 0.0f, 1.0f, kPictureWidth, kPictureHeight);
    WorldPassInputs inputs;
    inputs.DynamicEnvironmentCube = true;
    inputs.Cars = &test::RaceWorldCars();
    // All six walls are sampled after a single call, so a schedule that starts at -1 has to fill
    // each face in that call and then stand at 0.
    CubeFaceSchedule = -1;
    RenderEnvironmentCube(inputs);
    EXPECT_EQ(CubeFaceSchedule, 0);

    // A program that samples the cube in one direction.
    RenderDevice* device = CurrentRenderDevice;
    // The name and slot must agree with the texture set on slot 0 and with the constant that the
    // sampling function sets.
    static const ShaderConstantDesc pixelConstants[] = {SamplerConstant("Cube", 0),
                                                        FloatConstant("Direction", 0)};
    static const char pixelSource[] = R"(
uniform samplerCube Cube;
void main() {
    // Scaled up: the walls facing away from the sun are dim.
    bm_Output(vec4(min(texture(Cube, Direction.xyz).rgb * 8.0, vec3(1.0)), 1.0));
}
)";
    static const char vertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
void main() {
    bm_SetPosition(vec4(inPosition, 1.0));
}
)";
    PixelShader* sampler =
        device->CreatePixelShader(MakeShaderCode(ShaderStage::Pixel, pixelSource, pixelConstants));
    ShaderCode vertexCode;
    vertexCode.stage = ShaderStage::Vertex;
    vertexCode.source = vertexSource;
    VertexShader* vertex = device->CreateVertexShader(vertexCode);
    const VertexElement elements[] = {{0, 0, 0, 3, 0}, {kVertexElementEnd, 0, 0, 0, 0}};
    VertexDeclaration* layout = device->CreateVertexDeclaration(elements);
    ASSERT_NE(sampler, nullptr);
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(layout, nullptr);
    device->SetTexture(0, RenderTargets.EnvironmentCubeTexture);
    device->SetSamplerState(0, device->default_sampler_state());
    device->SetBlendState(device->default_blend_state());
    device->SetDepthStencilState(device->default_depth_stencil_state());
    device->SetRasterizerState(device->default_rasterizer_state());
    device->SetViewport(Viewport{0, 0, kPictureWidth, kPictureHeight, 0.0f, 1.0f});
    // Six vertices of three floats, two triangles that cover the whole target; this is where the
    // stride of 12 bytes in the draw call comes from.
    const float quad[18] = {-1, -1, 0.5f, -1, 1, 0.5f, 1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
    auto sample = [&](const float direction[3]) {
        // The direction need not be of unit length, since a cube lookup depends only on the ratios
        // of its components.
        const float row[4] = {direction[0], direction[1], direction[2], 0.0f};
        SetPixelShaderConstant(device, "Direction", row, 1);
        device->ClearViewport(4, 0xFF000000u, 1.0f);
        device->SetVertexDeclaration(layout);
        device->SetVertexShader(vertex);
        device->SetPixelShader(sampler);
        device->DrawUserPrimitives(0, 2, quad, 12);
        const Picture p = ReadTarget(target_);
        // The whole picture gets one colour, so the centre pixel stands for it. Its bytes are BGRA
        // and are returned as red, green, blue.
        const size_t at = static_cast<size_t>((kPictureHeight / 2 * kPictureWidth + kPictureWidth / 2) * 4);
        return std::array<float, 3>{static_cast<float>(p.bgra[at + 2]), static_cast<float>(p.bgra[at + 1]),
                                    static_cast<float>(p.bgra[at])};
    };
    // The nearest of the seven colours by direction in colour space.
    auto nearest = [&](const std::array<float, 3>& c) {
        std::vector<uint32_t> palette(colours, colours + 6);
        palette.push_back(0xFFFFFF);
        int best = -1;
        float bestCos = -2.0f;
        // The cosine ignores brightness, so a dim (30, 0, 0) matches the red wall as well as (192,
        // 0, 0) does. Black gives 0 for each entry and would end up as index 0.
        const float cl = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (size_t k = 0; k < palette.size(); ++k) {
            const float q[3] = {static_cast<float>((palette[k] >> 16) & 0xFF),
                                static_cast<float>((palette[k] >> 8) & 0xFF),
                                static_cast<float>(palette[k] & 0xFF)};
            const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
            const float cosine = (c[0] * q[0] + c[1] * q[1] + c[2] * q[2]) / (cl * ql + 1e-6f);
            if (cosine > bestCos) {
                bestCos = cosine;
                best = static_cast<int>(k);
            }
        }
        return best;
    };
    PushTarget(kPictureWidth, kPictureHeight);
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const float sign = face % 2 == 0 ? 1.0f : -1.0f;
        // The negative side axes point at bare wall, about 60 units from its middle and away from
        // the marker, which lies on the positive side.
        float toWallOther[3] = {-0.3f, -0.3f, -0.3f};
        toWallOther[axis] = sign;
        // At the wall's distance of 200 this reaches 100 on both side axes, the middle of the
        // marker.
        float toMarker[3] = {0.5f, 0.5f, 0.5f};
        toMarker[axis] = sign;
        // Beside the marker: the first other axis positive, the second negative.
        float toWallMixed[3];
        // If the face were mirrored along the axis that is negative here, this direction would
        // land on the marker and read white.
        toWallMixed[axis] = sign;
        toWallMixed[(axis + 1) % 3] = axis == 2 ? -0.5f : 0.5f;
        toWallMixed[(axis + 2) % 3] = axis == 2 ? 0.5f : -0.5f;
        const auto wall = sample(toWallOther);
        // Checked before the colour, because nearest would report a black sample as wall 0.
        EXPECT_GT(wall[0] + wall[1] + wall[2], 60.0f) << face;
        EXPECT_EQ(nearest(wall), face) << "wall " << face;
        EXPECT_EQ(nearest(sample(toWallMixed)), face) << "wall beside the marker " << face;
        EXPECT_EQ(nearest(sample(toMarker)), 6) << "marker " << face;
    }
    // The device lets go of the shaders and the layout before the test gives up its references to
    // them.
    device->UnbindAll();
    RefCounted::Release(sampler);
    RefCounted::Release(vertex);
    RefCounted::Release(layout);
}

}  // namespace
}  // namespace bm
