/*
 * Checks the camera's projection, view matrix, frustum planes, screen rectangles and aspect ratio
 * against values worked out by hand. Most tests fill a RenderView, run one function and read the
 * results back from the view. The off-centre projection and the view matrix are read from the
 * globals ProjectionMatrix and ViewMatrix instead, so these must be read before the next call
 * overwrites them. Where a formula would only repeat the code, the tests send points through the
 * matrix or the planes and check where they land. Several tests end with a view that is not set
 * up, or an empty rectangle, which must still give finite numbers.
 */
#include "camera/view_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/config.h"
#include "platform/math3d.h"

namespace bm {
namespace {

// The projection distance of 2 and the field width of 1 are fixed here, and the expected values in
// the projection test are built on them. A test that needs another field width sets it afterwards.
RenderView MakeView(float x, float y, float width, float height, float screenWidth, float screenHeight) {
    RenderView view;
    view.viewportX = x;
    view.viewportY = y;
    view.viewportWidth = width;
    view.viewportHeight = height;
    view.screenWidth = screenWidth;
    view.screenHeight = screenHeight;
    view.projectionDistance = 2.0f;
    view.fieldWidth = 1.0f;
    return view;
}

// (x, y, z, w) of a point through a projection matrix (row vector).
void Project(const float m[16], float x, float y, float z, float* ndcX, float* ndcY) {
    // The matrix is stored row by row with the translation in elements 12 to 15. For the
    // projections built here w equals z, so a point needs a depth other than 0.
    const float px = x * m[0] + y * m[4] + z * m[8] + m[12];
    const float py = x * m[1] + y * m[5] + z * m[9] + m[13];
    const float pw = x * m[3] + y * m[7] + z * m[11] + m[15];
    *ndcX = px / pw;
    *ndcY = py / pw;
}

TEST(ViewMath, UpdateProjection) {
    // Without keepHorizontal the vertical extent stays at 0.75 of the field width and the
    // horizontal one follows the aspect: 0.75 * 1280 / 720 = 1.3333. With it the horizontal extent
    // stays 1 and the vertical one follows: 720 / 1280 = 0.5625. A portrait view narrows the same
    // way: 0.75 * 640 / 960 = 0.5.
    struct Case {
        float width, height;
        bool keepHorizontal;
        float horizontal, vertical;
    } cases[] = {
        {1280, 720, false, 1.3333334f, 0.75f},
        {1024, 768, false, 1.0f, 0.75f},
        {1280, 720, true, 1.0f, 0.5625f},
        {640, 960, false, 0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        RenderView view = MakeView(0, 0, c.width, c.height, c.width, c.height);
        float m[16];
        // Filled with a value that no expected element has, so an element the function forgets to
        // write shows up, zeros included.
        for (float& v : m)
            v = 9.0f;
        EXPECT_EQ(&UpdateProjection(view, m, c.keepHorizontal), &view);
        EXPECT_EQ(view.horizontalExtent, c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(view.verticalExtent, c.vertical) << c.width << "x" << c.height;
        // Pixels per unit of extent. For 1280 x 720 both come to 960 (1280 / 1.3333 and 720 /
        // 0.75), so the picture is not stretched.
        EXPECT_EQ(view.pixelScaleX, c.width / c.horizontal);
        EXPECT_EQ(view.pixelScaleY, c.height / c.vertical);
        for (int i = 0; i < 16; ++i) {
            float expected = 0.0f;
            // The projection distance over half the extent: 2 / 0.6667 = 3 for the first case.
            if (i == 0) expected = 2.0f / (c.horizontal / 2.0f);
            if (i == 5) expected = 2.0f / (c.vertical / 2.0f);
            // The far plane is 16384 and the near plane 2, and 16382 is their difference. Element
            // 11 copies z into w, and the division by w then makes the depth run from 0 to 1.
            if (i == 10) expected = 16384.0f / 16382.0f;
            if (i == 11) expected = 1.0f;
            if (i == 14) expected = -(16384.0f / 16382.0f) * 2.0f;
            EXPECT_EQ(m[i], expected) << "element " << i;
        }
        // Depth 0 at the near plane, 1 at the far plane.
        const float nearDepth = (2.0f * m[10] + m[14]) / 2.0f;
        const float farDepth = (16384.0f * m[10] + m[14]) / 16384.0f;
        EXPECT_NEAR(nearDepth, 0.0f, 1e-6f);
        EXPECT_NEAR(farDepth, 1.0f, 1e-6f);
    }
    // Without a matrix only the view changes; a view that is not set up gets
    // finite values.
    RenderView empty;
    UpdateProjection(empty, nullptr, false);
    float m[16];
    UpdateProjection(empty, m, true);
    // One sum covers all four fields, because a single infinity or NaN among them makes the sum
    // non-finite too.
    EXPECT_TRUE(
        std::isfinite(empty.horizontalExtent + empty.verticalExtent + empty.pixelScaleX + empty.pixelScaleY));
    for (float v : m)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(ViewMath, OffCenterProjectionTilesTheView) {
    RenderView view = MakeView(0, 0, 1280, 720, 1280, 720);
    view.fieldWidth = 1.5f;
    float centred[16];
    UpdateProjection(view, centred, true);
    // The four numbers are left, top, right and bottom as fractions of the view. The whole view
    // has to give the centred matrix exactly, so the comparison has no tolerance.
    SetOffCenterProjection(view, 0.0f, 0.0f, 1.0f, 1.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ProjectionMatrix[i], centred[i]) << "whole view, element " << i;

    // The top-left quarter (y downward) maps its part of the view to the whole
    // clip range: x' = 2x + 1, y' = 2y − 1.
    SetOffCenterProjection(view, 0.0f, 0.0f, 0.5f, 0.5f);
    // Tiling changes the matrix but not the extents, which still describe the whole view: 720 *
    // 1.5 / 1280 = 0.84375.
    EXPECT_EQ(view.horizontalExtent, 1.5f);
    EXPECT_EQ(view.verticalExtent, 720.0f * 1.5f / 1280.0f);
    const float points[][3] = {{-1.0f, 0.5f, 10.0f}, {-3.0f, 2.0f, 40.0f}, {0.0f, 0.0f, 5.0f}};
    for (const auto& p : points) {
        float x, y, tx, ty;
        Project(centred, p[0], p[1], p[2], &x, &y);
        Project(ProjectionMatrix, p[0], p[1], p[2], &tx, &ty);
        // The view's centre (0, 0) shows the idea: it is the bottom-right corner of the top-left
        // quarter and so lands at (1, -1).
        EXPECT_NEAR(tx, 2.0f * x + 1.0f, 1e-5f);
        EXPECT_NEAR(ty, 2.0f * y - 1.0f, 1e-5f);
    }
    // The bottom-right quarter: x' = 2x − 1, y' = 2y + 1.
    SetOffCenterProjection(view, 0.5f, 0.5f, 1.0f, 1.0f);
    for (const auto& p : points) {
        float x, y, tx, ty;
        Project(centred, p[0], p[1], p[2], &x, &y);
        Project(ProjectionMatrix, p[0], p[1], p[2], &tx, &ty);
        // Here the view's centre is the top-left corner of the tile and lands at (-1, 1).
        EXPECT_NEAR(tx, 2.0f * x - 1.0f, 1e-5f);
        EXPECT_NEAR(ty, 2.0f * y + 1.0f, 1e-5f);
    }
    // Left equals right and top equals bottom, so a plain division by the tile's size would divide
    // by zero.
    SetOffCenterProjection(view, 0.5f, 0.5f, 0.5f, 0.5f);
    for (float v : ProjectionMatrix)
        EXPECT_TRUE(std::isfinite(v)) << "empty rectangle";
}

TEST(ViewMath, BuildViewMatrix) {
    RenderView view;
    // A rotation about all three axes, because with a simple one a transposed matrix could still
    // pass.
    MatrixFromEuler(0.3f, 1.0f, -0.4f, view.orientation);
    view.position[0] = 100.0f;
    view.position[1] = 20.0f;
    view.position[2] = -50.0f;
    const float* r = view.orientation;
    // The argument is the eye position the matrix is expected to use. Passing it in lets the same
    // check serve the normal view and the shadow view.
    auto check = [&](const float eye[3]) {
        BuildViewMatrix(view);
        // The eye maps to the origin, eye + forward to (0, 0, 1), eye + right to (1, 0, 0).
        for (int axis = -1; axis < 3; ++axis) {
            float p[3] = {eye[0], eye[1], eye[2]};
            if (axis >= 0) {
                // The orientation holds its axes in columns: elements 0, 3 and 6 are right, 1, 4
                // and 7 up, 2, 5 and 8 forward. Axis -1 skips this step and tests the eye itself,
                // which must map to the origin.
                for (int k = 0; k < 3; ++k)
                    p[k] += r[k * 3 + axis];
            }
            for (int j = 0; j < 3; ++j) {
                const float v = p[0] * ViewMatrix[j] + p[1] * ViewMatrix[4 + j] + p[2] * ViewMatrix[8 + j] +
                                ViewMatrix[12 + j];
                EXPECT_NEAR(v, axis == j ? 1.0f : 0.0f, 1e-4f) << "axis " << axis << " component " << j;
            }
        }
        // The last column must be 0, 0, 0, 1, or w would no longer stay 1 for a transformed point.
        for (int i : {3, 7, 11})
            EXPECT_EQ(ViewMatrix[i], 0.0f);
        EXPECT_EQ(ViewMatrix[15], 1.0f);
    };
    check(view.position);
    view.alternatePosition[0] = -7.0f;
    view.alternatePosition[1] = 3.0f;
    view.alternatePosition[2] = 12.0f;
    // A shadow view looks from the alternative position. The normal position keeps its old values,
    // so using the wrong one fails.
    view.shadowView = true;
    check(view.alternatePosition);
}

TEST(ViewMath, FrustumPlanes) {
    RenderView view;
    // Half the width is 1 at distance 1, so the side planes stand at 45 degrees and their normals
    // are made of sqrt(0.5). Half the height is 0.75, the slope's length is sqrt(1 + 0.75 * 0.75)
    // = 1.25, and the normals are 1 / 1.25 = 0.8 and 0.75 / 1.25 = 0.6.
    view.projectionDistance = 1.0f;
    view.horizontalExtent = 2.0f;
    view.verticalExtent = 1.5f;
    UpdateFrustumPlanes(view);
    const float h = std::sqrt(0.5f);
    // Five normals of three numbers: forward, then the left, right, top and bottom planes, with
    // the sides leaning inwards.
    const float expected[15] = {0, 0, 1, h, 0, h, -h, 0, h, 0, -0.8f, 0.6f, 0, 0.8f, 0.6f};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(view.frustum[i], expected[i], 1e-5f) << i;

    UpdateOrthoFrustumPlanes(view);
    // Parallel side planes have no forward part. Within each pair the signs come in the opposite
    // order from the perspective planes, so a slot does not point the same way in both.
    const float ortho[15] = {0, 0, 1, -1, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(view.frustum[i], ortho[i]) << i;
}

// Points inside the view window at the projection distance pass all five
// planes; points beyond an edge fail one. Also for mirrored rotations.
TEST(ViewMath, FrustumNormalsPointInward) {
    const float rotations[][3] = {{0, 0, 0}, {0.4f, -1.3f, 2.0f}, {-2.5f, 0.2f, 0.9f}};
    for (bool mirrored : {false, true}) {
        for (const auto& angles : rotations) {
            float m4[16], rotation[16];
            Matrix4FromEuler(angles[0], angles[1], angles[2], m4);
            // Mirroring reverses the handedness of the axes, which would turn a normal built from
            // a cross product outwards. The view's mirrored flag must therefore agree with the
            // rotation stored in it.
            if (mirrored) {
                ExtractMirroredRotationMatrix4(rotation, m4);
            } else {
                ExtractRotationMatrix4(rotation, m4);
            }
            RenderView view;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    view.orientation[i * 3 + j] = rotation[i * 4 + j];
            view.mirrored = mirrored;
            view.projectionDistance = 1.5f;
            view.horizontalExtent = 2.4f;
            view.verticalExtent = 1.35f;
            UpdateFrustumPlanes(view);

            const float* o = view.orientation;
            auto signedDistances = [&](float a, float b, float depth, float out[5]) {
                float p[3];
                for (int k = 0; k < 3; ++k) {
                    // A point at a multiple of the projection distance along the forward axis. The
                    // factors 1.2 and 0.675 are half the extents 2.4 and 1.35, so a or b at 1 or
                    // -1 lies exactly on an edge, whatever the depth.
                    p[k] = depth * (1.5f * o[k * 3 + 2] + a * 1.2f * o[k * 3] + b * 0.675f * o[k * 3 + 1]);
                }
                for (int plane = 0; plane < 5; ++plane) {
                    const float* n = view.frustum + plane * 3;
                    out[plane] = n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
                }
            };
            const char* what = mirrored ? "mirrored" : "plain";
            float d[5];
            // A grid of nine points reaching to 90 percent of the way to the edges, all strictly
            // inside.
            for (float a : {-0.9f, 0.0f, 0.9f}) {
                for (float b : {-0.9f, 0.0f, 0.9f}) {
                    signedDistances(a, b, 3.0f, d);
                    for (float v : d)
                        EXPECT_GT(v, 0.0f) << what << " inside " << a << "," << b;
                }
            }
            // Beyond the left, right, bottom and top edges (a: right axis, b: up axis).
            const float outside[4][2] = {{-1.2f, 0}, {1.2f, 0}, {0, -1.2f}, {0, 1.2f}};
            // Each point is 20 percent beyond one edge and centred on the other axis. Exactly one
            // plane may reject it; a second failure would mean that another normal is turned the
            // wrong way.
            for (const auto& ab : outside) {
                signedDistances(ab[0], ab[1], 2.0f, d);
                int failing = 0;
                for (float v : d)
                    failing += v < 0.0f;
                EXPECT_EQ(failing, 1) << what << " outside " << ab[0] << "," << ab[1];
            }
            for (int i = 0; i < 15; ++i)
                EXPECT_TRUE(std::isfinite(view.frustum[i]));
        }
    }
    // A view that is not set up gets finite (zero) side normals.
    RenderView empty;
    UpdateFrustumPlanes(empty);
    for (float v : empty.frustum)
        EXPECT_TRUE(std::isfinite(v));
}

TEST(ViewMath, ComputeViewRectFullHd) {
    RenderView view = MakeView(0, 0, 1920, 1080, 1920, 1080);
    // The safe border is 5 percent of the screen, 96 pixels across and 54 down. The result is the
    // left edge of the safe area in screen pixels.
    EXPECT_EQ(ComputeViewRect(view, {0, 0, 1920, 1080}), 96);
    // The visible rectangle stays 4 pixels inside the view on each side.
    EXPECT_EQ(view.screenRect.left, 4);
    EXPECT_EQ(view.screenRect.top, 4);
    EXPECT_EQ(view.screenRect.right, 1916);
    EXPECT_EQ(view.screenRect.bottom, 1076);
    const HudScreen& hud = view.hud;
    EXPECT_EQ(hud.viewWidth, 1920.0f);
    EXPECT_EQ(hud.viewHeight, 1080.0f);
    // The layout is 600 units high and widens with the aspect: 600 * 1920 / 1080 = 1066.67. One
    // unit is then 1080 / 600 = 1.8 pixels, and the safe and inner rectangles in units are the
    // pixel values divided by that.
    EXPECT_EQ(hud.layoutWidth, 1066.6666f);
    EXPECT_EQ(hud.layoutHeight, 600.0f);
    EXPECT_FLOAT_EQ(hud.unitScaleX, 1.8f);
    EXPECT_FLOAT_EQ(hud.unitScaleY, 1.8f);
    EXPECT_EQ(hud.safePixels.left, 96.0f);
    EXPECT_EQ(hud.safePixels.top, 54.0f);
    EXPECT_EQ(hud.safePixels.right, 1824.0f);
    EXPECT_EQ(hud.safePixels.bottom, 1026.0f);
    EXPECT_FLOAT_EQ(hud.safe.left, 96.0f / 1.8f);
    EXPECT_FLOAT_EQ(hud.safe.bottom, 1026.0f / 1.8f);
    EXPECT_EQ(hud.innerPixels.right, 1916.0f);
    EXPECT_FLOAT_EQ(hud.inner.top, 4.0f / 1.8f);
}

TEST(ViewMath, ComputeViewRectSplitAndClipped) {
    // The safe area is measured from the view's corner, screenRect from the screen's. In the
    // quadrant the screen's safe right edge 1824 becomes 1824 - 960 = 864, and left is 0 because
    // the screen's left border lies outside the view; the result stays in screen pixels, 960. The
    // border is rounded up: 5 percent of 1024 is 51.2 and gives 52, and 12.8 gives 13. A clip that
    // reaches further in than the border wins, as 100 does over 96.
    struct Case {
        float x, y, width, height, screenWidth, screenHeight;
        IntRect clip;
        int32_t result;
        IntRect screenRect;
        FloatRect safePixels;
        float layoutWidth, layoutHeight;
    } cases[] = {
        // clang-format off
        // x, y, width, height, screen size, clip, result, screenRect, safePixels, layout size
        // Bottom-right quadrant of a 1920 × 1080 screen.
        {960, 540, 960, 540, 1920, 1080, {0, 0, 1920, 1080}, 960,
         {964, 544, 1916, 1076}, {0, 0, 864, 486}, 533.3333f, 300.0f},
        // Full screen clipped to a smaller area.
        {0, 0, 1920, 1080, 1920, 1080, {100, 80, 1800, 1000}, 100,
         {100, 80, 1800, 1000}, {100, 80, 1800, 1000}, 1066.6666f, 600.0f},
        // A portrait screen: the reference grows in height (800 × 1000).
        {0, 0, 1024, 1280, 1024, 1280, {0, 0, 1024, 1280}, 52,
         {4, 4, 1020, 1276}, {52, 64, 972, 1216}, 800.0f, 1000.0f},
        // A tiny screen: the safe border is at least 4 pixels.
        {0, 0, 40, 30, 40, 30, {0, 0, 40, 30}, 4,
         {4, 4, 36, 26}, {4, 4, 36, 26}, 800.0f, 600.0f},
        // A mirror target of its own size.
        {0, 0, 256, 128, 256, 128, {0, 0, 256, 128}, 13,
         {4, 4, 252, 124}, {13, 7, 243, 121}, 1200.0f, 600.0f},
        // clang-format on
    };
    for (const Case& c : cases) {
        RenderView view = MakeView(c.x, c.y, c.width, c.height, c.screenWidth, c.screenHeight);
        EXPECT_EQ(ComputeViewRect(view, c.clip), c.result) << c.width << "x" << c.height;
        EXPECT_EQ(view.screenRect.left, c.screenRect.left);
        EXPECT_EQ(view.screenRect.top, c.screenRect.top);
        EXPECT_EQ(view.screenRect.right, c.screenRect.right);
        EXPECT_EQ(view.screenRect.bottom, c.screenRect.bottom);
        EXPECT_EQ(view.hud.safePixels.left, c.safePixels.left);
        EXPECT_EQ(view.hud.safePixels.top, c.safePixels.top);
        EXPECT_EQ(view.hud.safePixels.right, c.safePixels.right);
        EXPECT_EQ(view.hud.safePixels.bottom, c.safePixels.bottom);
        EXPECT_FLOAT_EQ(view.hud.layoutWidth, c.layoutWidth);
        EXPECT_FLOAT_EQ(view.hud.layoutHeight, c.layoutHeight);
    }
    // A view before the screen set-up: no infinities or NaNs.
    RenderView empty;
    ComputeViewRect(empty, {0, 0, 0, 0});
    const HudScreen& hud = empty.hud;
    for (float v : {hud.layoutWidth, hud.layoutHeight, hud.unitScaleX, hud.unitScaleY, hud.inner.left,
                    hud.inner.right, hud.safe.top, hud.safe.bottom}) {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(ViewMath, ScreenAspect) {
    // The resolution is global, so it is saved here and put back at the end for the tests that
    // follow.
    const int32_t savedX = Config.Xres, savedY = Config.Yres;
    Config.Xres = 1280;
    Config.Yres = 720;
    EXPECT_EQ(GetScreenAspect(), 1280.0f / 720.0f);
    // A height of zero gives 4:3 instead of a division by zero.
    Config.Yres = 0;
    EXPECT_EQ(GetScreenAspect(), 4.0f / 3.0f);
    Config.Xres = savedX;
    Config.Yres = savedY;
}

}  // namespace
}  // namespace bm
