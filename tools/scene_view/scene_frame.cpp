#include "tools/scene_view/scene_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/cube_maps.h"
#include "gfx/render_device.h"
#include "passes/headlights_env_cube.h"
#include "passes/shadow_cascades.h"
#include "passes/sky_ball.h"
#include "passes/world_level.h"
#include "passes/world_pass.h"
#include "platform/math3d.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "render/post_effects.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "render/screenshots.h"
#include "roads/road_state.h"
#include "world/grass.h"
#include "world/path_objects.h"
#include "world/race_environment.h"
#include "world/scenario.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm::sceneview {
namespace {

// The grass range of a race of one player.
constexpr float kGrassRange = 1536.0f;

// The camera's circle: around the bus shelter, the kiosk and the crate,
// starting on the west side with the balloon's path in sight (game units,
// ten to the metre).
constexpr float kCentre[3] = {0.0f, 0.0f, -270.0f};
constexpr float kRadius = 220.0f;
constexpr float kLookHeight = 5.0f;    // the point looked at, above the centre
constexpr float kOrbitSpeed = 0.12f;   // radians per second
constexpr float kTurnSpeed = 1.2f;     // radians per second with Left or Right held
constexpr float kClimbSpeed = 200.0f;  // units per second with Up or Down held
constexpr float kMinHeight = 20.0f;
constexpr float kMaxHeight = 2000.0f;

}  // namespace

SceneLoad::SceneLoad() : roads_(Roads()) {}

bool SceneLoad::Load(int32_t variant) {
    RaceInfo.ScenarioVariant = variant;
    loaded_ = true;
    // The sky section of the race (its lighting set and clouds), as a race
    // load chooses it: the first one.
    Scenario.SkyVariant = -1;
    AdvanceSkyIndex();
    if (!LoadScenario("Demo", 0, roads_)) return false;
    // The fog and scene flags of the race's environment, as a race load
    // sets them.
    ApplyRaceEnvironment();
    PrepareWorldRendering();
    return WorldLevel.loaded;
}

SceneLoad::~SceneLoad() {
    if (!loaded_) return;
    ReleaseWorldRendering();
    ReleaseSkyBall();
    UnloadScenario(false, roads_);
    ReleaseColorMasks();
    ReleaseCrossCubeMap();
    ClearRaceInfo(RaceInfo);
}

void PlaceSceneView(const float eye[3], const float target[3], int32_t width, int32_t height) {
    PlaceLookAtView(RaceViews[0], eye, target, width, height);
}

void OrbitCamera::Advance(float seconds, bool left, bool right, bool up, bool down) {
    angle += seconds * kOrbitSpeed;
    if (left) angle -= seconds * kTurnSpeed;
    if (right) angle += seconds * kTurnSpeed;
    if (up) height += seconds * kClimbSpeed;
    if (down) height -= seconds * kClimbSpeed;
    height = std::clamp(height, kMinHeight, kMaxHeight);
    angle = std::remainder(angle, 6.2831855f);
}

void OrbitCamera::Place(int32_t screenWidth, int32_t screenHeight) const {
    const float eye[3] = {kCentre[0] + kRadius * std::sin(angle), kCentre[1] + height,
                          kCentre[2] + kRadius * std::cos(angle)};
    const float target[3] = {kCentre[0], kCentre[1] + kLookHeight, kCentre[2]};
    PlaceSceneView(eye, target, screenWidth, screenHeight);
}

void PrepareSceneFrame() {
    UpdatePathObjects(CurrentFrameTime().FrameTime, RaceViews[0]);
    const RenderView* views[1] = {&RaceViews[0]};
    CullPlanting(views, 1, kGrassRange);
}

void DrawSceneShadows() {
    BeginFrame();
    BindSceneTarget(RaceViews[0]);
    ShadowSwitch.ShadowsEnabled = true;
    SetHeadlightConeConstants(std::nullopt);  // no race: no car, the cones off
    SetShadowsFlag(false);
    RenderShadowMaps(RaceViews[0], WorldPassInputs{});  // no race: the inputs' defaults
}

void DrawSceneWorld() {
    BindSceneTarget(RaceViews[0]);
    SetShadowsFlag(true);
    RenderWorld(RaceViews[0], WorldPassInputs{}, true);
    SetShadowsFlag(false);
}

void DrawScenePost() {
    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    device->SetDepthSurface(device->default_depth_surface());
    PostEffectInputs post = ScenarioPostEffectInputs();
    post.FrameTime = CurrentFrameTime().FrameTime;
    PostEffectsOf(RaceViews[0], 0, post);
}

void PresentSceneFrame() {
    PresentFrame();
}

void DrawSceneFrame() {
    PrepareSceneFrame();
    DrawSceneShadows();
    DrawSceneWorld();
    DrawScenePost();
    PresentSceneFrame();
}

bool SaveLastFrame(const std::string& path) {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    if (CurrentRenderDevice == nullptr || !CurrentRenderDevice->ReadFrontBuffer(&width, &height, &pixels))
        return false;
    return WriteScreenBitmap(path, width, height, pixels);
}

}  // namespace bm::sceneview
