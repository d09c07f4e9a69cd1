/*
 * Turns a view's position, orientation, field width and viewport into the matrices, extents,
 * frustum planes and HUD layout geometry used to draw it. UpdateProjection or
 * SetOffCenterProjection first derives the extents and pixel scales; UpdateFrustumPlanes reads
 * those extents, so it has to follow. BuildViewMatrix and SetOffCenterProjection write the shared
 * globals ViewMatrix and ProjectionMatrix, while UpdateProjection writes whichever matrix its
 * caller passes. ComputeViewRect needs just the viewport, the screen size and a clip rectangle.
 */
#include "camera/view_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/config.h"
#include "platform/math3d.h"

namespace bm {

float ViewMatrix[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                        0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
float ProjectionMatrix[16] = {};

namespace {

constexpr float kFarPlane = 16384.0f;

// a / b, or 0 for a zero divisor: views that are not set up yet (zero
// viewport, screen or field width) get zero extents and scales instead of
// infinities and NaNs.
float Quotient(float a, float b) {
    return b != 0.0f ? a / b : 0.0f;
}

// Truncation toward zero, saturated far outside any screen size so that the
// conversion and the pixel arithmetic after it stay defined.
int32_t TruncToInt(float v) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    if (std::isnan(v)) return 0;
    if (!(v > -kLimit)) return -static_cast<int32_t>(kLimit);
    if (!(v < kLimit)) return static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(v);
}

struct Vec3 {
    float x, y, z;
};

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Stores v normalised (a zero vector stays zero) at frustum[slot].
void StoreNormal(float* frustum, int slot, const Vec3& v) {
    const float lengthSq = v.x * v.x + v.y * v.y + v.z * v.z;
    const float inv = lengthSq > 0.0f ? 1.0f / std::sqrt(lengthSq) : 0.0f;
    frustum[slot] = v.x * inv;
    frustum[slot + 1] = v.y * inv;
    frustum[slot + 2] = v.z * inv;
}

void StoreVector(float* frustum, int slot, const Vec3& v) {
    frustum[slot] = v.x;
    frustum[slot + 1] = v.y;
    frustum[slot + 2] = v.z;
}

Vec3 Column(const float m[9], int c) {
    return {m[c], m[3 + c], m[6 + c]};
}

// a · s + b · t
Vec3 Combine(const Vec3& a, float s, const Vec3& b, float t) {
    return {a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t};
}

void StoreExtents(RenderView& view, float horizontal, float vertical) {
    view.horizontalExtent = horizontal;
    view.verticalExtent = vertical;
    view.pixelScaleX = Quotient(view.viewportWidth, horizontal);
    view.pixelScaleY = Quotient(view.viewportHeight, vertical);
}

// The depth terms shared by every projection.
void SetDepthRange(float m[16], float nearDistance) {
    // A point at view depth z gets w = z from m[11] and so the depth (z · m[10] + m[14]) / z,
    // which is 0 at the near distance and 1 at kFarPlane. For a near distance of 1.2, m[10] is
    // about 1.00007 and m[14] about -1.20009.
    m[10] = Quotient(kFarPlane, kFarPlane - nearDistance);
    m[11] = 1.0f;
    m[14] = -m[10] * nearDistance;
}

}  // namespace

float GetScreenAspect() {
    if (Config.Yres == 0) return 4.0f / 3.0f;
    return static_cast<float>(Config.Xres) / static_cast<float>(Config.Yres);
}

void BuildViewMatrix(const RenderView& view) {
    const float* p = view.shadowView ? view.alternatePosition : view.position;
    const float* r = view.orientation;
    float* m = ViewMatrix;
    for (int i = 0; i < 3; ++i) {
        m[i * 4] = r[i * 3];
        m[i * 4 + 1] = r[i * 3 + 1];
        m[i * 4 + 2] = r[i * 3 + 2];
        m[i * 4 + 3] = 0.0f;
    }
    // The eye point is rotated into the view's axes and negated, so that the eye itself maps to
    // the origin. With the identity orientation an eye at (10, 2, 5) gives the last row (-10, -2,
    // -5, 1).
    for (int j = 0; j < 3; ++j)
        m[12 + j] = -(p[0] * r[j] + p[1] * r[3 + j] + p[2] * r[6 + j]);
    m[15] = 1.0f;
}

void UpdateOrthoFrustumPlanes(RenderView& view) {
    const Vec3 right = Column(view.orientation, 0);
    const Vec3 up = Column(view.orientation, 1);
    float* f = view.frustum;
    StoreVector(f, kFrustumForward, Column(view.orientation, 2));
    StoreVector(f, kFrustumLeft, {-right.x, -right.y, -right.z});
    StoreVector(f, kFrustumRight, right);
    StoreVector(f, kFrustumTop, up);
    StoreVector(f, kFrustumBottom, {-up.x, -up.y, -up.z});
}

void UpdateFrustumPlanes(RenderView& view) {
    const Vec3 right = Column(view.orientation, 0);
    const Vec3 up = Column(view.orientation, 1);
    const Vec3 forward = Column(view.orientation, 2);
    const float n = view.projectionDistance;
    float halfWidth = view.horizontalExtent / 2.0f;
    const float halfHeight = view.verticalExtent / 2.0f;
    // The cross products below assume right × up = forward. A mirrored
    // rotation has the opposite handedness: the left and right planes swap
    // sides (negated half-width) and the top and bottom planes take the right
    // axis with the opposite sign.
    Vec3 crossRight = right;
    if (view.mirrored) {
        halfWidth = -halfWidth;
        crossRight = {-right.x, -right.y, -right.z};
    }
    // Directions from the eye to the middles of the window's four edges.
    const Vec3 leftEdge = Combine(forward, n, right, -halfWidth);
    const Vec3 rightEdge = Combine(forward, n, right, halfWidth);
    const Vec3 topEdge = Combine(forward, n, up, halfHeight);
    const Vec3 bottomEdge = Combine(forward, n, up, -halfHeight);

    // Each side normal is the cross product of an edge direction and the axis running along that
    // edge, with the operands ordered so that the result points inward. With the identity
    // orientation, n = 1.2 and a horizontal extent of 2, the left edge direction is (-1, 0, 1.2)
    // and its normal about (0.77, 0, 0.64).
    float* f = view.frustum;
    StoreVector(f, kFrustumForward, forward);
    StoreNormal(f, kFrustumLeft, Cross(up, leftEdge));
    StoreNormal(f, kFrustumRight, Cross(rightEdge, up));
    StoreNormal(f, kFrustumTop, Cross(crossRight, topEdge));
    StoreNormal(f, kFrustumBottom, Cross(bottomEdge, crossRight));
}

RenderView& UpdateProjection(RenderView& view, float matrix[16], bool keepHorizontal) {
    const float n = view.projectionDistance;
    const float f = view.fieldWidth;
    const float w = view.viewportWidth;
    const float h = view.viewportHeight;
    if (matrix != nullptr) std::memset(matrix, 0, 16 * sizeof(float));

    float horizontal, vertical;
    // For a field width of 2 and a 1280 × 720 viewport, keepHorizontal gives a window of 2 ×
    // 1.125. The other branch fixes the height at 1.5 and widens the window to about 2.67, so a
    // split or wide viewport changes what is seen at the sides and not above or below.
    if (keepHorizontal) {
        horizontal = f;
        vertical = Quotient(h * f, w);
    } else {
        vertical = 0.75f * f;
        horizontal = Quotient(vertical * w, h);
    }
    StoreExtents(view, horizontal, vertical);

    // Without a matrix the call still refreshes the extents and pixel scales, which is enough for
    // UpdateFrustumPlanes.
    if (matrix != nullptr) {
        matrix[0] = Quotient(n, horizontal / 2.0f);
        matrix[5] = Quotient(n, vertical / 2.0f);
        SetDepthRange(matrix, n);
    }
    return view;
}

RenderView& SetOffCenterProjection(RenderView& view, float x0, float y0, float x1, float y1) {
    const float n = view.projectionDistance;
    const float horizontal = view.fieldWidth;
    const float vertical = Quotient(view.viewportHeight * view.fieldWidth, view.viewportWidth);
    StoreExtents(view, horizontal, vertical);

    float* m = ProjectionMatrix;
    std::memset(m, 0, 16 * sizeof(float));
    // A part of the view is magnified to fill the whole picture and shifted by m[8] and m[9]. For
    // the left half (0, 0, 0.5, 1), m[0] doubles and m[8] is 1, so the view's centre line lands on
    // the right edge of the picture. The divisors of m[8] and m[9] have opposite signs because y0
    // and y1 run downward while the view's up axis runs upward.
    m[0] = Quotient(n, (x1 - x0) * horizontal / 2.0f);
    m[5] = Quotient(n, (y1 - y0) * vertical / 2.0f);
    m[8] = Quotient(x0 + x1 - 1.0f, x0 - x1);
    m[9] = Quotient(y0 + y1 - 1.0f, y1 - y0);
    SetDepthRange(m, n);
    return view;
}

int32_t ComputeViewRect(RenderView& view, const IntRect& clip) {
    const int32_t originX = TruncToInt(view.viewportX);
    const int32_t originY = TruncToInt(view.viewportY);
    const int32_t endX = TruncToInt(static_cast<float>(originX) + view.viewportWidth);
    const int32_t endY = TruncToInt(static_cast<float>(originY) + view.viewportHeight);

    // 1. The viewport inset by 4 pixels, clipped.
    IntRect& inset = view.screenRect;
    inset.left = std::max(originX + 4, clip.left);
    inset.top = std::max(originY + 4, clip.top);
    inset.right = std::min(endX - 4, clip.right);
    inset.bottom = std::min(endY - 4, clip.bottom);

    // 2. The safe area of the screen: 5 % in on each side, at least 4 pixels.
    const float sw = view.screenWidth;
    const float sh = view.screenHeight;
    // Left and top round up and right and bottom round down, so that rounding never eats into the
    // margin. A screen 1366 pixels wide has its margins at 68.3 and 1297.7, which become 69 and
    // 1297. The 4-pixel minimum takes over on screens less than 80 pixels across.
    const int32_t safeLeft = std::max(TruncToInt(std::ceil(std::max(0.05f * sw, 4.0f))), clip.left);
    const int32_t safeTop = std::max(TruncToInt(std::ceil(std::max(0.05f * sh, 4.0f))), clip.top);
    const int32_t safeRight = std::min(TruncToInt(std::floor(std::min(0.95f * sw, sw - 4.0f))), clip.right);
    const int32_t safeBottom = std::min(TruncToInt(std::floor(std::min(0.95f * sh, sh - 4.0f))), clip.bottom);

    // 3. The reference screen of the layout units: 800 × 600 widened or
    //    heightened to the screen's aspect.
    float refWidth = 800.0f;
    float refHeight = 600.0f;
    if (sw > 0.0f && sh > 0.0f) {
        // Only one side of the reference grows, which keeps layout units square on screen. At 1920
        // × 1080 the reference is about 1066.7 × 600, or 1.8 pixels per unit on both axes; at 1280
        // × 1024 it is 800 × 640, or 1.6 pixels per unit.
        if (sw / sh >= 4.0f / 3.0f) {
            refWidth = 600.0f * sw / sh;
        } else {
            refHeight = 800.0f * sh / sw;
        }
    }
    HudScreen& hud = view.hud;
    hud.viewWidth = view.viewportWidth;
    hud.viewHeight = view.viewportHeight;
    hud.layoutWidth = Quotient(view.viewportWidth * refWidth, sw);
    hud.layoutHeight = Quotient(view.viewportHeight * refHeight, sh);
    hud.unitScaleX = sw / refWidth;
    hud.unitScaleY = sh / refHeight;

    const float unitsPerPixelX = Quotient(refWidth, sw);
    const float unitsPerPixelY = Quotient(refHeight, sh);
    auto relative = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, FloatRect& pixels,
                        FloatRect& units) {
        pixels.left = static_cast<float>(left - originX);
        pixels.top = static_cast<float>(top - originY);
        pixels.right = static_cast<float>(right - originX);
        pixels.bottom = static_cast<float>(bottom - originY);
        units.left = pixels.left * unitsPerPixelX;
        units.top = pixels.top * unitsPerPixelY;
        units.right = pixels.right * unitsPerPixelX;
        units.bottom = pixels.bottom * unitsPerPixelY;
    };

    // 4. The inset rectangle relative to the viewport.
    relative(inset.left, inset.top, inset.right, inset.bottom, hud.innerPixels, hud.inner);

    // 5. The safe area within the viewport.
    const int32_t left = std::max(originX, safeLeft);
    // Only edges near the screen border are pulled in; an edge shared with a neighbouring view
    // keeps no margin. For the right half of a 1920-pixel screen with a clip covering all of it,
    // left stays at 960, the viewport origin, while right moves from 1920 to 1824.
    const int32_t top = std::max(originY, safeTop);
    const int32_t right = std::min(endX, safeRight);
    const int32_t bottom = std::min(endY, safeBottom);
    relative(left, top, right, bottom, hud.safePixels, hud.safe);

    return left;
}

void PlaceLookAtView(RenderView& view, const float eye[3], const float target[3], int32_t width,
                     int32_t height) {
    // Has to run before the new eye point is stored, or the previous position would equal the new
    // one.
    std::copy_n(view.position, 3, view.previousPosition);
    std::copy_n(eye, 3, view.position);
    MatrixFromDirection(view.orientation, target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    view.projectionDistance = 1.2f;
    view.fieldWidth = 2.0f;
    view.viewportX = 0.0f;
    view.viewportY = 0.0f;
    view.viewportWidth = w;
    view.viewportHeight = h;
    view.screenWidth = w;
    view.screenHeight = h;
    view.deviceViewport = {0, 0, width, height, 0.0f, 1.0f};
    // The field width and viewport above must be set by now, and the extents derived here are what
    // the frustum planes are built from.
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
    std::copy_n(view.position, 3, view.frustumOrigin);
}

}  // namespace bm
