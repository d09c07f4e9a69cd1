/*
 * Fits the four shadow windows to the camera's depth slices and draws the shadow casters into
 * them. RenderShadowMaps drives the frame: it calls ComputeShadowCascades once, then reads back
 * the records that call left in ShadowPass.Cascades, one quadrant of the map after another. The
 * same call uploads the matrices for the receiving programs, so the quadrant layout is worked out
 * in both functions and must agree. The record in ShadowPass.History chosen by the followed car
 * carries the light axes and window sizes from one call to the next.
 */
#include "passes/shadow_cascades.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/view_math.h"
#include "effects/light_flares.h"
#include "gfx/render_device.h"
#include "passes/car_pass.h"
#include "passes/world_pass.h"
#include "passes/world_pass_state.h"
#include "platform/vec3.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/screen_view.h"
#include "render/shader_constants.h"
#include "render/shared_states.h"
#include "vehicles/car_limits.h"
#include "world/scenario.h"

namespace bm {

// The zeroed histories matter: a zero reference axis gives a dot product of 0, below the keep
// limit, so the first use of a record always rebuilds its basis and windows before their zero
// sizes could be used.
ShadowPassState ShadowPass;

namespace {

// u, v and d as the columns of a 3 x 3 matrix stored row by row.
void StoreColumns(float* m, const Vec3& u, const Vec3& v, const Vec3& d) {
    // The axes end up in elements 0, 3, 6 (u), 1, 4, 7 (v) and 2, 5, 8 (d), the layout in which
    // MatrixColumn reads them back when a basis is kept.
    const float rows[9] = {u.x, v.x, d.x, u.y, v.y, d.y, u.z, v.z, d.z};
    std::memcpy(m, rows, sizeof(rows));
}

}  // namespace

// An index of -1 or one at or beyond kMaxCars falls to the shared record. The car records end at
// 15, so kMaxCars must not grow past 16 without enlarging the history array too.
int32_t ShadowHistoryIndex(int32_t followedCar) {
    return followedCar >= 0 && followedCar < kMaxCars ? followedCar : kShadowSharedHistory;
}

// With near = 1 the five depths are 1, 151, 601, 2401 and 9601. The far-plane limit only takes
// effect on slice 4 once near exceeds 6784.
float ShadowSliceDepth(int32_t i, float near) {
    if (i <= 0) return near;
    // 150 x 4^(i-1) beyond the near plane: the depth at which the programs'
    // log2((d - near)/150)/2 + 1 reaches i.
    const float depth = kShadowSliceUnit * std::ldexp(1.0f, 2 * (i - 1)) + near;
    return std::min(depth, kShadowFarPlane);
}

// With near = 1, a depth of 301 gives x = 2, log2 = 1 and c = 1.5, so cascade 1; 151 gives exactly
// 1, the start of cascade 1. The boundaries match ShadowSliceDepth, and both must change together.
int32_t ShadowCascadeForDepth(float depth, const float selCascade[4]) {
    const float x = depth * selCascade[0] + selCascade[1];
    // The programs' guard: at or before the near plane the logarithm has no
    // value (minus infinity at it, not a number before it); cascade 0.
    const float c = x > 0.0f ? std::log2(x) * selCascade[2] + selCascade[3] : 0.0f;
    // The cast cuts off the fraction, so the upper limit stays just under 4: a depth past the last
    // slice still gives 3, a valid cascade index.
    return static_cast<int32_t>(std::clamp(c, 0.0f, 3.9999f));
}

// Runs in a fixed order: light axes, camera constants, slice corners, then per cascade the window,
// its record and its atlas rows. The view needs a non-zero projectionDistance and viewportHeight,
// since both are divisors.
void ComputeShadowCascades(const RenderView& view) {
    ShadowPassState& state = ShadowPass;
    const int32_t historyIndex = ShadowHistoryIndex(view.followedCar);
    ShadowCascadeHistory& history = state.History[historyIndex];
    state.HistoryIndex = historyIndex;

    // 2. The camera's axes and the direction the light travels.
    const Vec3 x = Normalised(MatrixColumn(view.orientation, 0));
    const Vec3 y = Normalised(MatrixColumn(view.orientation, 1));
    const Vec3 z = Normalised(MatrixColumn(view.orientation, 2));
    const Vec3 lightVec{SunDirection[0], SunDirection[1], SunDirection[2]};
    Vec3 d = Normalised(lightVec * -1.0f);

    // 3. The right axis of the light space, with its fallbacks.
    Vec3 u = Cross(z, d);
    // Both vectors are unit length, so the cross product shrinks to nothing when the camera looks
    // along the light. World up replaces the camera's forward axis then, and for a vertical light,
    // where that fails as well, the world x axis is used.
    if (Dot(u, u) < 0.000001f) {
        u = Cross(Vec3{0.0f, 1.0f, 0.0f}, d);
        if (Dot(u, u) < 0.000001f) u = {1.0f, 0.0f, 0.0f};
    }
    u = Normalised(u);

    // 4. Keep the basis while the right axis stays close to the kept one.
    const Vec3 reference{history.referenceAxis[0], history.referenceAxis[1], history.referenceAxis[2]};
    Vec3 v;
    // 0.95 is the cosine of about 18 degrees, so smaller turns of the right axis reuse the stored
    // basis.
    const bool rebuilt = Dot(u, reference) < kShadowAxisKeep;
    if (rebuilt) {
        v = Normalised(Cross(d, u));
        StoreColumns(history.basis, u, v, d);
        history.referenceAxis[0] = u.x;
        history.referenceAxis[1] = u.y;
        history.referenceAxis[2] = u.z;
    } else {
        // All three axes come from the record, d included. The corners must be measured in the
        // same space as the kept windows, or the texel grid would turn with the camera and the
        // shadow edges would crawl.
        u = MatrixColumn(history.basis, 0);
        v = MatrixColumn(history.basis, 1);
        d = MatrixColumn(history.basis, 2);
    }
    state.BasisRebuilt = rebuilt;

    // 5. The camera-space matrix (three rows: the programs never read the
    // fourth, (0, 0, 0, 1)), the light direction and the cascade choice.
    const Vec3 p{view.position[0], view.position[1], view.position[2]};
    const float near = view.projectionDistance;
    float* mtx = state.ShadowMtx;
    const Vec3 axes[3] = {x, y, z};
    for (int r = 0; r < 3; ++r) {
        mtx[r * 4] = axes[r].x;
        mtx[r * 4 + 1] = axes[r].y;
        mtx[r * 4 + 2] = axes[r].z;
        mtx[r * 4 + 3] = -Dot(axes[r], p);
    }
    SetVertexConstant("ShadowMtx", mtx, 3);
    const float shadowDir[4] = {-lightVec.x, -lightVec.y, -lightVec.z, 0.0f};
    SetVertexConstant("ShadowDir", shadowDir, 1);
    const float selCascade[4] = {1.0f / kShadowSliceUnit, -near / kShadowSliceUnit,
                                 std::log(2.0f) / std::log(4.0f), 1.0f};
    SetPixelConstant("SelCascade", selCascade, 1);

    // 6. The corners of the five slice planes, in world space and in light
    // coordinates.
    const float tanV = 0.5f * 0.75f * view.fieldWidth / near;
    const float tanH = tanV * view.viewportWidth / view.viewportHeight;
    constexpr float kCornerSigns[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}};
    Vec3 world[kShadowCascadeCount + 1][4];
    Vec3 light[kShadowCascadeCount + 1][4];
    for (int32_t i = 0; i <= kShadowCascadeCount; ++i) {
        const float depth = ShadowSliceDepth(i, near);
        state.SliceDepths[i] = depth;
        for (int k = 0; k < 4; ++k) {
            // The ray's part along z is exactly 1, so multiplying by depth lands on the slice
            // plane itself and not at that distance from the eye.
            const Vec3 ray = z + (x * (kCornerSigns[k][0] * tanH) + y * (kCornerSigns[k][1] * tanV));
            const Vec3 corner = p + ray * depth;
            world[i][k] = corner;
            light[i][k] = {Dot(corner, u), Dot(corner, v), Dot(corner, d)};
        }
    }

    // The lower limits keep the texel size and the half-texel offset from dividing by zero when
    // the map size is 0.
    const int32_t half = std::max(RenderTargets.ShadowMapSize / 2, 1);
    const float size = static_cast<float>(std::max(RenderTargets.ShadowMapSize, 1));
    const float* grid = Scenario.ShadowGeo.lightRotation;
    const Vec3 pLight{Dot(p, u), Dot(p, v), Dot(p, d)};
    for (int32_t c = 0; c < kShadowCascadeCount; ++c) {
        // 7. The extent of the slice's eight corners in light space.
        float lo[3] = {light[c][0].x, light[c][0].y, light[c][0].z};
        float hi[3] = {lo[0], lo[1], lo[2]};
        for (int32_t i = c; i <= c + 1; ++i) {
            for (int k = 0; k < 4; ++k) {
                const float l[3] = {light[i][k].x, light[i][k].y, light[i][k].z};
                for (int a = 0; a < 3; ++a) {
                    if (l[a] < lo[a]) lo[a] = l[a];
                    if (l[a] > hi[a]) hi[a] = l[a];
                }
            }
        }
        // d grows away from the sun, so zmax is the far side of the box and zmin, which becomes
        // depth 0, lies at least 16384 units nearer the sun.
        const float zmax = hi[2];
        // The depth range reaches at least to the far distance towards the
        // light, so that casters between the sun and the slice are caught.
        const float zmin = std::min(lo[2], zmax - kShadowFarPlane);

        // 8. The window size: kept while the slice fits it with slack.
        const float spanX = hi[0] - lo[0];
        const float spanY = hi[1] - lo[1];
        float* extent = history.extents[c];
        float* texel = history.texelSizes[c];
        const float fitX = spanX / extent[0];
        const float fitY = spanY / extent[1];
        // A span of 1000 gets a window of about 1053.5, which is kept while the span stays between
        // about 950.6 and 1049.4. A rebuilt basis always needs new sizes, because the spans are
        // then measured along other axes.
        const bool keep = !rebuilt && fitX >= kShadowFitLow && fitX <= kShadowFitHigh &&
                          fitY >= kShadowFitLow && fitY <= kShadowFitHigh;
        if (!keep) {
            extent[0] = spanX * kShadowWindowSlack;
            extent[1] = spanY * kShadowWindowSlack;
            texel[0] = extent[0] / static_cast<float>(half);
            texel[1] = extent[1] / static_cast<float>(half);
        }
        const float width = extent[0];
        const float height = extent[1];

        // 9. The window centred on the slice, its corner on a whole texel.
        const float x0 = std::floor((lo[0] - (width - spanX) * 0.5f) / texel[0] + 0.5f) * texel[0];
        const float x1 = x0 + width;
        const float y0 = std::floor((lo[1] - (height - spanY) * 0.5f) / texel[1] + 0.5f) * texel[1];
        const float y1 = y0 + height;
        const float w = x1 - x0;
        const float h = y1 - y0;
        const float depthRange = zmax - zmin;

        // 10. The cascade record and its three rows.
        ShadowCascade& cascade = state.Cascades[c];
        StoreColumns(cascade.basis, u, v, d);
        // The eye sits in the middle of the window on the zmin plane, which is why the projection
        // below needs no translation.
        const Vec3 eye = u * ((x0 + x1) * 0.5f) + v * ((y0 + y1) * 0.5f) + d * zmin;
        cascade.eye[0] = eye.x;
        cascade.eye[1] = eye.y;
        cascade.eye[2] = eye.z;
        std::fill_n(cascade.projection, 16, 0.0f);
        // Half the window's width maps to 1, and the depth runs from 0 at the eye to 1 at zmax.
        cascade.projection[0] = 2.0f / w;
        cascade.projection[5] = 2.0f / h;
        cascade.projection[10] = 1.0f / depthRange;
        cascade.projection[15] = 1.0f;

        // Cascades 0 and 1 take the upper two quadrants, 2 and 3 the lower two. RenderShadowMaps
        // places its viewports by the same two bits of c.
        const float column = 0.5f * static_cast<float>(c & 1);
        const float row = 0.5f * static_cast<float>((c >> 1) & 1);
        float* m = state.ShadowMats + c * 12;
        // The factor is 0.5 because a window fills half the atlas in each direction. sv is
        // negative because v runs down the texture while light space y runs up.
        const float su = 0.5f / w;
        const float sv = -0.5f / h;
        const float sd = 1.0f / depthRange;
        m[0] = su * Dot(x, u);
        m[1] = su * Dot(y, u);
        m[2] = su * Dot(z, u);
        // Camera-space points are relative to the camera, so the pLight term puts its position
        // back. A point at x0 lands on column plus half a texel, one at x1 exactly 0.5 further.
        m[3] = su * pLight.x + (0.5f / size + column - 0.5f * x0 / w);
        m[4] = sv * Dot(x, v);
        m[5] = sv * Dot(y, v);
        m[6] = sv * Dot(z, v);
        // Measured from y1, the window's top edge, which lands on the quadrant's first row.
        m[7] = sv * pLight.y + (0.5f / size + row + 0.5f * y1 / h);
        m[8] = sd * Dot(x, d);
        m[9] = sd * Dot(y, d);
        m[10] = sd * Dot(z, d);
        // The last term equals -zmin / depthRange, so the whole row gives (depth - zmin) /
        // depthRange, the same value the cascade's projection writes.
        m[11] = sd * pLight.z + zmin / (zmin - zmax);

        // 11. The footprint in the plane of the shadow caster grid.
        float g[4] = {};
        for (int32_t i = c; i <= c + 1; ++i) {
            for (int k = 0; k < 4; ++k) {
                const Vec3 q = world[i][k];
                const float gx = grid[0] * q.x + grid[1] * q.y + grid[2] * q.z;
                const float gy = grid[3] * q.x + grid[4] * q.y + grid[5] * q.z;
                // The first corner sets all four bounds; starting from the zeros would pull the
                // grid's origin into each footprint.
                if (i == c && k == 0) {
                    g[0] = g[2] = gx;
                    g[1] = g[3] = gy;
                }
                g[0] = std::min(g[0], gx);
                g[1] = std::min(g[1], gy);
                g[2] = std::max(g[2], gx);
                g[3] = std::max(g[3], gy);
            }
        }
        std::copy_n(g, 4, cascade.gridBounds);
    }
    // 12.
    SetPixelConstant("ShadowMats", state.ShadowMats, kShadowCascadeCount * 3);
}

// Without a device or depth surface it returns before touching any state, so neither the constants
// nor stage 7 change. Otherwise it saves the bound surfaces, draws four quadrants and restores the
// surfaces before it binds the map for reading.
void RenderShadowMaps(const RenderView& camera, const WorldPassInputs& inputs, const VehicleViewRace& race) {
    RenderDevice* device = CurrentRenderDevice;
    const RenderTargetSet& targets = RenderTargets;
    if (device == nullptr || targets.ShadowDepthSurface == nullptr) return;
    const int32_t half = std::max(targets.ShadowMapSize / 2, 1);
    const auto halfSize = static_cast<uint32_t>(half);
    const auto halfFloat = static_cast<float>(half);

    // 2. The shadow view: an orthographic box per cascade.
    RenderView shadowView;
    std::copy_n(camera.position, 3, shadowView.position);
    shadowView.projectionDistance = camera.projectionDistance;
    shadowView.fieldWidth = 1.0f;
    shadowView.horizontalExtent = 1.0f;
    shadowView.verticalExtent = 1.0f;
    shadowView.screenRect = {};
    shadowView.viewportWidth = halfFloat;
    shadowView.viewportHeight = halfFloat;
    shadowView.screenWidth = halfFloat;
    shadowView.screenHeight = halfFloat;
    shadowView.deviceViewport = {0, 0, half, half, 0.0f, 1.0f};
    shadowView.followedCar = 0;
    shadowView.mirrored = false;
    shadowView.reduced = false;
    shadowView.map = false;
    shadowView.shadowView = true;

    // 3. Keep what is bound.
    device->SetTexture(7, nullptr);
    RenderTarget* keptTarget = device->GetBoundRenderTarget();
    DepthSurface* keptDepth = device->GetBoundDepthSurface();

    // 4, 5.
    device->SetColorWriteMask(0);
    // Must come before the loop, which takes each window, eye and basis from the records filled
    // here.
    ComputeShadowCascades(camera);

    for (int32_t c = 0; c < kShadowCascadeCount; ++c) {
        const ShadowCascade& cascade = ShadowPass.Cascades[c];
        // 6.1, 6.2: the cascade's quadrant.
        device->SetRenderTarget(0, targets.ShadowColourTarget);
        device->SetDepthSurface(targets.ShadowDepthSurface);
        const int32_t qx = (c & 1) != 0 ? half : 0;
        const int32_t qy = (c & 2) != 0 ? half : 0;
        // The view's own viewport fields and the device viewport have to name the same quadrant,
        // the one ShadowMats points to for this cascade.
        shadowView.deviceViewport = {qx, qy, half, half, 0.0f, 1.0f};
        shadowView.viewportX = static_cast<float>(qx);
        shadowView.viewportY = static_cast<float>(qy);
        const Viewport viewport{
            static_cast<uint32_t>(qx), static_cast<uint32_t>(qy), halfSize, halfSize, 0.0f, 1.0f};
        device->SetViewport(viewport);
        shadowView.shadowCascade = c;

        // 6.3: the box and the casters' texel size.
        const float w = 2.0f / cascade.projection[0];
        const float h = 2.0f / cascade.projection[5];
        shadowView.horizontalExtent = w;
        shadowView.verticalExtent = h;
        const float mode[4] = {w / halfFloat, h / halfFloat, std::max(w / halfFloat, h / halfFloat), 0.0f};
        SetVertexConstant("ShadowMode", mode, 1);

        // 6.4: projection, eye and axes of the cascade.
        std::copy_n(cascade.projection, 16, ProjectionMatrix);
        std::copy_n(cascade.eye, 3, shadowView.alternatePosition);
        std::copy_n(cascade.eye, 3, shadowView.frustumOrigin);
        std::copy_n(cascade.basis, 9, shadowView.orientation);
        // Comes after the extents, origin and axes of this cascade are in place, since the planes
        // are built from the view; earlier, casters would be culled against the previous cascade's
        // box.
        UpdateOrthoFrustumPlanes(shadowView);

        // 6.5: the quadrant's depth to 1 (and its colour to white).
        device->CommitState();
        // Limited to this quadrant, so the cascades already drawn survive. It also runs with
        // shadows switched off, which leaves a map of depth 1 without casters.
        device->Clear(viewport, 4, 0xFFFFFFFFu, 1.0f);

        // 6.6: the casters.
        if (ShadowSwitch.ShadowsEnabled) {
            PrepareVehicles(shadowView, inputs, race);
            RenderWorld(shadowView, inputs, false);
            // The shadow views show no flares.
            MarkPass("ReleaseDirectionalFlares");
            ReleaseDirectionalFlares();
        }
    }

    // 7.
    const float lightMode[4] = {SunDirection[0], SunDirection[1], SunDirection[2], 0.0f};
    SetVertexConstant("ShadowMode", lightMode, 1);

    // 8.
    device->SetDepthSurface(keptDepth);
    if (keptTarget != nullptr) device->SetRenderTarget(0, keptTarget);
    // The two getters hand over references, given back here once the surfaces are bound again.
    RefCounted::Release(keptDepth);
    RefCounted::Release(keptTarget);

    // 9.
    const RenderView& first = RaceViews[0];
    device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
    const RenderView::DeviceViewport& v = first.deviceViewport;
    // A negative value would turn into a huge number when cast to unsigned, so each field is
    // raised to 0 first.
    device->SetViewport(Viewport{static_cast<uint32_t>(std::max(0, v.x)),
                                 static_cast<uint32_t>(std::max(0, v.y)),
                                 static_cast<uint32_t>(std::max(0, v.width)),
                                 static_cast<uint32_t>(std::max(0, v.height)), v.minDepth, v.maxDepth});

    // 10.
    device->SetTexture(7, targets.ShadowMapTexture);
    device->SetSamplerState(7, SharedStates.SamplerTrilinearClamp);
}

}  // namespace bm
