/*
 * Draws the view behind the followed car into the mirror's own target, then puts the device back
 * for the race view. RenderMirrorView asks MirrorViewWanted first and passes the mirror target to
 * RenderRearView, which has PlaceMirrorView set up the camera before it draws. The projection
 * matrix, bound surfaces, colour mask and shadows flag are shared with the race view, so
 * RenderRearView changes them for the drawing and sets them again at the end. A new early return
 * between those two points would leave the race view drawing with the mirror's state.
 */
#include "control/mirror_view.h"

#include <algorithm>
#include <span>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "control/objective_markers.h"
#include "control/race_load.h"
#include "control/race_views.h"
#include "gfx/render_device.h"
#include "passes/car_markers.h"
#include "passes/car_pass.h"
#include "passes/driving_line.h"
#include "passes/exhaust_flame_pass.h"
#include "passes/flare_pass.h"
#include "passes/particle_pass.h"
#include "passes/physics_debug.h"
#include "passes/vehicle_views.h"
#include "passes/world_pass.h"
#include "physics/race_physics.h"
#include "platform/rect.h"
#include "race/race_state.h"
#include "racecamera/race_camera.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/shared_states.h"
#include "vehicles/car.h"

namespace bm {

namespace {

constexpr float kMirrorNear = 2.5f;
// The mirror's view range before the world pass sets the one it drew to.
constexpr float kMirrorVisibleRange = 16384.0f;
constexpr uint32_t kMirrorBlack = 0xFF000000u;
constexpr uint32_t kMirrorClearColourOnly = 0;  // the clear kind of the colour alone

// Negative values are clamped to 0 because the fields are unsigned: an x of -8 would otherwise
// wrap to 4294967288. Serves both the mirror's viewport and the return to the race view's.
Viewport MirrorViewport(const RenderView& view) {
    const RenderView::DeviceViewport& v = view.deviceViewport;
    return Viewport{static_cast<uint32_t>(std::max(v.x, 0)),
                    static_cast<uint32_t>(std::max(v.y, 0)),
                    static_cast<uint32_t>(std::max(v.width, 0)),
                    static_cast<uint32_t>(std::max(v.height, 0)),
                    v.minDepth,
                    v.maxDepth};
}

}  // namespace

bool MirrorViewWanted(const RenderView& view) {
    const RenderTargetSet& targets = RenderTargets;
    // All three are needed: the surfaces are drawn into, and RenderMirrorView reads the size from
    // the texture without another null check.
    if (targets.MirrorTexture == nullptr || targets.MirrorSurface == nullptr ||
        targets.MirrorDepthSurface == nullptr)
        return false;
    const CarArray& cars = Cars();
    const VehicleViewRace race = RaceVehicleView(view);
    const int32_t player = race.PlayerCar;
    // The index is checked before it is used on the car array, and the view's player must also be
    // the array's own player car.
    if (player < 0 || player >= std::min(cars.NumCars, kMaxCars) || player != cars.PlayerCar) return false;
    const Car& car = cars[player];
    return CockpitViewShown(VehicleViewKindOf(view), race, VehicleDrawFactsOf(car)) && car.LookBack == 0 &&
           car.CockpitHasMirror != 0;
}

void PlaceMirrorView(const RenderView& view, int32_t width, int32_t height, RenderView& mirror) {
    // 2. Race view 0 copied, the mirror target's size, flipped, following
    // the view's car.
    CopyCamera(RaceViews[0], mirror);
    // From here on the copied camera is overridden, so these assignments have to stay after
    // CopyCamera or the copy could undo them.
    mirror.projectionDistance = kMirrorNear;
    mirror.viewportX = 0.0f;
    mirror.viewportY = 0.0f;
    mirror.viewportWidth = static_cast<float>(width);
    mirror.viewportHeight = static_cast<float>(height);
    mirror.screenWidth = static_cast<float>(width);
    mirror.screenHeight = static_cast<float>(height);
    mirror.deviceViewport = {0, 0, width, height, 0.0f, 1.0f};
    mirror.mirrored = true;
    mirror.reduced = false;
    mirror.map = false;
    mirror.shadowView = false;
    ComputeViewRect(mirror, IntRect{0, 0, width, height});
    mirror.followedCar = view.followedCar;

    // 5, 6. The camera at the car's rear, looking back.
    std::copy_n(RaceViews[0].velocity, 3, mirror.velocity);
    // Indexes the car array without a check, so view.followedCar must be a valid car index.
    Car& car = Cars()[mirror.followedCar];
    // The camera's last mode is kept in a local that starts at -1 on each call, so nothing is
    // carried over from the previous mirror frame or shared with another view through this
    // pointer.
    int32_t lastMode = -1;
    RaceCameraFrame cameraFrame;
    cameraFrame.LastMode = &lastMode;
    RaceCameraResult cameraResult;
    UpdateRaceCamera(mirror, car, cameraFrame, cameraResult);
    // The projection, frustum planes and frustum origin follow the camera update so that they
    // belong to the rear-facing position and not to the one copied from race view 0.
    UpdateProjection(mirror, ProjectionMatrix, false);
    UpdateFrustumPlanes(mirror);
    std::copy_n(mirror.position, 3, mirror.frustumOrigin);
}

void RenderRearView(const RenderView& view, const RaceViewFrame& frame, RenderView& mirror,
                    RenderTarget* target, DepthSurface* depth, int32_t width, int32_t height) {
    RenderDevice* device = CurrentRenderDevice;
    // Returns before any shared state has been touched, so nothing needs restoring here.
    if (device == nullptr || target == nullptr || depth == nullptr || width <= 0 || height <= 0) return;
    const uint32_t start = ViewTimerMs(frame);
    RaceViewState& state = CurrentRaceViews();

    // 2, 5, 6. The mirror's view, its camera placed; the view's projection
    // is kept to be restored.
    float keptProjection[16];
    // Must come before PlaceMirrorView, which overwrites ProjectionMatrix with the mirror's
    // projection.
    std::copy_n(ProjectionMatrix, 16, keptProjection);
    PlaceMirrorView(view, width, height, mirror);

    // 3. Into the target.
    RenderTarget* keptTarget = device->GetBoundRenderTarget();
    // Both bound surfaces are fetched before the mirror's replace them; they are released at the
    // end once they are bound again.
    DepthSurface* keptDepth = device->GetBoundDepthSurface();
    device->SetRenderTarget(0, target);
    device->SetDepthSurface(depth);
    device->SetViewport(MirrorViewport(mirror));

    // 4.
    SetShadowsFlag(false);
    device->ClearViewport(kMirrorClearColourOnly, kMirrorBlack, 1.0f);
    // The clear has already written alpha 255, and masking alpha out from here keeps the drawing
    // from changing it, so the mirror image stays opaque.
    device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue);

    // 5. The player's car of the rest of the frame's drawing.
    state.FramePlayerCar = mirror.followedCar;

    // 7. The world behind the car, without the car itself.
    PrepareVehicles(mirror, frame.World, RaceVehicleView(mirror));
    UpdateDrivingLineColours(mirror, state.RoadLights, Cars());
    float visibleRange = kMirrorVisibleRange;
    // RenderWorld receives the range by pointer and may replace the starting value; the flames,
    // clouds and flares below use the result, so they have to be drawn after it.
    RenderWorld(mirror, frame.World, false, &visibleRange);
    DrawPhysicsDebugBoxes(std::span<const RigidBody* const>(RacePhysics.debugBoxBodies));
    const RaceLoadState& load = CurrentRaceLoad();
    const FlameModels flameModels{load.Models[kModelFlame], load.Models[kModelFire]};
    DrawCarExhaustFlames(Cars(), mirror, frame.World, flameModels, visibleRange);
    DrawCloudsAndFlares(mirror, visibleRange, Cars());
    DrawParticles(mirror);

    // 8 to 10. The car markers (the icons also during the start fly-by,
    // unlike the view's) and the objectives' target markers.
    const CarMarkerFrame markers = CarMarkerFrameOf(mirror, frame.RaceClock, load);
    if (CarMarkerIconMode(markers.raceMode)) DrawCarMarkerIcons(Cars(), mirror, frame.World, markers);
    DrawObjectiveTargetMarkers(mirror, frame.World, markers.iconModels, frame.RaceClock);
    DrawCarMarkers(Cars(), mirror, frame.World, markers);
    // Added to the running total rather than assigned. The span covers placing the camera and
    // drawing, but not the restoring below.
    state.MirrorMilliseconds += ViewTimerMs(frame) - start;

    // 11. Back to the view.
    device->SetColorWriteMask(kColorWriteRed | kColorWriteGreen | kColorWriteBlue | kColorWriteAlpha);
    // Set to true outright, not to a value kept from before, so the race view is expected to draw
    // with shadows on.
    SetShadowsFlag(true);
    device->SetDepthSurface(keptDepth);
    // With no target bound beforehand the mirror's stays bound, whereas the depth surface is put
    // back even when it was null.
    if (keptTarget != nullptr) device->SetRenderTarget(0, keptTarget);
    RefCounted::Release(keptDepth);
    RefCounted::Release(keptTarget);
    std::copy_n(keptProjection, 16, ProjectionMatrix);
    // Rebuilt from the view's own fields instead of being read back from the device, as is the
    // cull state below, which depends on whether the view is flipped.
    device->SetViewport(MirrorViewport(view));
    device->SetRasterizerState(view.mirrored ? SharedStates.CullCw : SharedStates.CullCcw);
}

bool RenderMirrorView(const RenderView& view, const RaceViewFrame& frame) {
    if (CurrentRenderDevice == nullptr || !MirrorViewWanted(view)) return false;
    const RenderTargetSet& targets = RenderTargets;
    // A fresh view for each call, so no camera state of the mirror survives from one frame to the
    // next.
    RenderView mirror;
    RenderRearView(view, frame, mirror, targets.MirrorSurface, targets.MirrorDepthSurface,
                   targets.MirrorTexture->width(), targets.MirrorTexture->height());
    return true;
}

}  // namespace bm
