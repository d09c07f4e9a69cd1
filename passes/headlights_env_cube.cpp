/*
 * Sets the headlight cone constants for a view's car and renders the world around the first race
 * view's car into the environment cube. The cone part turns the car's pose and lamp state into
 * rows that are uploaded with the matching beam texture. The cube part builds a square 90-degree
 * view at the car, points it along one face after another, has RenderWorld draw it and then gives
 * the device its former targets and race view 0's viewport back. CubeFaceSchedule carries the
 * first face step from one cube pass to the next.
 */
#include "passes/headlights_env_cube.h"

#include <algorithm>
#include <cstring>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "effects/light_flares.h"
#include "gfx/render_device.h"
#include "passes/world_cars.h"
#include "passes/world_pass.h"
#include "passes/world_pass_state.h"
#include "platform/config.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/shader_constants.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_control.h"
#include "vehicles/car_light_state.h"
#include "vehicles/car_motion.h"

namespace bm {

int32_t CubeFaceSchedule = -1;

namespace {

constexpr uint16_t kFullBeamShown = 1;  // bit 0 of the light flags
constexpr float kCubeNear = 0.5f;
constexpr float kFarPlane = 16384.0f;

// Negative values are raised to 0 before the conversion, since an x of -8 would otherwise turn
// into a huge unsigned number.
Viewport DeviceViewportOf(const RenderView& view) {
    const RenderView::DeviceViewport& v = view.deviceViewport;
    return Viewport{static_cast<uint32_t>(std::max(0, v.x)),
                    static_cast<uint32_t>(std::max(0, v.y)),
                    static_cast<uint32_t>(std::max(0, v.width)),
                    static_cast<uint32_t>(std::max(0, v.height)),
                    v.minDepth,
                    v.maxDepth};
}

}  // namespace

CubeSteps ChooseCubeSteps(int32_t schedule, int32_t envMode) {
    // A schedule outside the two halves (the race load's -1) draws all six.
    if (schedule >= 0 && schedule <= kCubeStepCount - 3 && envMode < 2) return {schedule, 3};
    return {0, kCubeStepCount};
}

int32_t NextCubeSchedule(CubeSteps steps) {
    // Steps {0, 3} lead to 3, {3, 3} reach 6 and wrap to 0, and {0, 6} wrap to 0 too, so a full
    // pass is followed by the first half.
    const int32_t next = steps.first + steps.count;
    return next >= kCubeStepCount ? 0 : next;
}

bool HeadlightConeRows(std::optional<HeadlightCar> car, float rows[16], bool* fullBeam) {
    // Both outputs are cleared before the early returns, so a caller can upload them whatever the
    // result.
    std::fill_n(rows, 16, 0.0f);
    *fullBeam = false;
    if (!car) return false;
    const CarMotion& motion = *car;
    const CarControl& control = *car;
    const CarLightState& lights = *car;
    const CarAssets& assets = *car;
    *fullBeam = (lights.LightFlags & kFullBeamShown) != 0;
    // Full beam shown in the light flags turns the cones on by itself, even with LightMode 0.
    const bool enabled = control.LightMode != 0 || (lights.LightFlags & kFullBeamShown) != 0;
    if (!enabled) return false;
    const float* r = motion.Rot;
    // Rot holds the car's axes as columns; they are written out as rows.
    for (int axis = 0; axis < 3; ++axis) {
        rows[axis * 4] = r[axis];
        rows[axis * 4 + 1] = r[3 + axis];
        rows[axis * 4 + 2] = r[6 + axis];
    }
    // The lamp position is given in the car's frame: it is turned by Rot and moved by the car's
    // position.
    const float* o = assets.HeadlightPos;
    for (int i = 0; i < 3; ++i)
        rows[12 + i] = r[i * 3] * o[0] + r[i * 3 + 1] * o[1] + r[i * 3 + 2] * o[2] + motion.Pos[i];
    rows[15] = 1.0f;
    return true;
}

// Checks the followed index before reading the car list; an invalid one passes on an empty car,
// which switches the cones off.
void SetHeadlightConeConstants(
    const RenderView& view,
    CarPartsList<const CarMotion, const CarControl, const CarLightState, const CarAssets> cars) {
    std::optional<HeadlightCar> car;
    if (view.followedCar >= 0 && view.followedCar < kMaxCars) car.emplace(cars[view.followedCar]);
    SetHeadlightConeConstants(car);
}

void SetHeadlightConeConstants(std::optional<HeadlightCar> car) {
    float rows[16];
    bool fullBeam = false;
    const bool enabled = HeadlightConeRows(car, rows, &fullBeam);
    // Uploaded when the cones are off as well, so the rows of the last car do not stay behind. The
    // first three rows are the axes and the fourth is the apex.
    SetPixelConstant("LightConeMat", rows, 3);
    SetPixelConstant("LightConePos", rows + 12, 1);
    SetPixelBool("LightConeEnable", enabled);
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    device->SetTexture(11, fullBeam ? StdTextures.Headlight2Texture : StdTextures.HeadlightTexture);
    device->SetSamplerState(11, SharedStates.SamplerBilinearClamp);
}

void RenderEnvironmentCube(const WorldPassInputs& inputs) {
    RenderDevice* device = CurrentRenderDevice;
    const RenderTargetSet& targets = RenderTargets;
    CubeTexture* cube = targets.EnvironmentCubeTexture;
    DepthSurface* cubeDepth = targets.EnvironmentCubeDepthSurface;
    // These returns leave CubeFaceSchedule alone, so the pass that draws all six faces after a
    // race load waits until the cube can be drawn.
    if (device == nullptr || Config.EnvMode <= 0 || cube == nullptr || cubeDepth == nullptr) return;
    const int32_t carIndex = RaceViews[0].followedCar;
    // No valid car to surround.
    if (inputs.Cars == nullptr || carIndex < 0 || carIndex >= kMaxCars) return;
    const CarMotion& car = (*inputs.Cars)[carIndex];

    // 2, 3.
    SetShadowsFlag(false);
    for (uint32_t stage = 0; stage <= 6; ++stage)
        device->SetTexture(stage, nullptr);

    // 4. The cube view at the car.
    const int32_t edge = cube->width();
    const auto edgeFloat = static_cast<float>(edge);
    RenderView view;
    std::copy_n(car.Pos, 3, view.position);
    std::copy_n(car.Pos, 3, view.alternatePosition);
    view.followedCar = carIndex;
    view.projectionDistance = kCubeNear;
    view.fieldWidth = 1.0f;
    view.horizontalExtent = 1.0f;
    view.verticalExtent = 1.0f;
    view.screenRect = {};
    view.viewportWidth = edgeFloat;
    view.viewportHeight = edgeFloat;
    view.screenWidth = edgeFloat;
    view.screenHeight = edgeFloat;
    view.deviceViewport = {0, 0, edge, edge, 0.0f, 1.0f};
    // BeginObjectPass gives a reduced view the static environment cube. Without this the models
    // could sample the very cube whose face is being drawn.
    view.reduced = true;
    view.mirrored = false;
    view.map = false;
    view.shadowView = false;

    // 5.
    RenderTarget* keptTarget = device->GetBoundRenderTarget();
    DepthSurface* keptDepth = device->GetBoundDepthSurface();
    // The faces' alpha is left unwritten; the full mask returns after the loop.
    device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue);

    // 6.
    const CubeSteps steps = ChooseCubeSteps(CubeFaceSchedule, Config.EnvMode);
    device->SetDepthSurface(cubeDepth);

    for (int32_t step = steps.first; step < steps.first + steps.count; ++step) {
        const CubeFace& face = CubeFaceOrientations[step];
        // 7.1, 7.2: a square view of 90 degrees.
        std::memcpy(view.orientation, face.rotation, sizeof(view.orientation));
        view.verticalExtent = view.viewportHeight * view.fieldWidth / view.viewportWidth;
        view.pixelScaleX = edgeFloat / view.horizontalExtent;
        view.pixelScaleY = edgeFloat / view.verticalExtent;
        float* m = ProjectionMatrix;
        std::fill_n(m, 16, 0.0f);
        // A half extent of 0.5 at distance 0.5 gives a factor of 1, a half angle of 45 degrees.
        // The depth terms map z 0.5 to 0 and z 16384 to 1.
        m[0] = view.projectionDistance / 0.5f;
        m[5] = view.projectionDistance / 0.5f;
        m[10] = kFarPlane / (kFarPlane - view.projectionDistance);
        m[11] = 1.0f;
        m[14] = -view.projectionDistance * m[10];
        // 7.3.
        UpdateFrustumPlanes(view);
        // 7.4.
        RenderTarget* target = cube->GetFaceRenderTarget(face.face);
        if (target != nullptr) device->SetRenderTarget(0, target);
        device->SetDepthSurface(cubeDepth);
        device->SetViewport(DeviceViewportOf(view));
        // 7.5.
        RenderWorld(view, inputs, false);
        // The cube's faces show no flares.
        MarkPass("ReleaseDirectionalFlares");
        // DrawLightFlares would normally remove the directional flares. It is not called for a
        // face, so they would otherwise stay queued and show up in a later view.
        ReleaseDirectionalFlares();
        // 7.6.
        RefCounted::Release(target);
    }

    // 8.
    device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
    device->SetDepthSurface(keptDepth);
    if (keptTarget != nullptr) device->SetRenderTarget(0, keptTarget);
    RefCounted::Release(keptDepth);
    RefCounted::Release(keptTarget);

    // 9. (The caller makes race view 0 its current view again.)
    device->SetViewport(DeviceViewportOf(RaceViews[0]));

    // 10.
    CubeFaceSchedule = NextCubeSchedule(steps);
}

}  // namespace bm
