#include "tools/scene_view/scene_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "gfx/cube_maps.h"
#include "gfx/gl/gl_backend.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/math3d.h"
#include "platform/sdl/sdl_pump.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/working_folder.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
#include "render/passes/headlights_env_cube.h"
#include "render/passes/shadow_cascades.h"
#include "render/passes/sky_ball.h"
#include "render/passes/world_level.h"
#include "render/passes/world_pass.h"
#include "render/post_effects.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "render/screenshots.h"
#include "roads/road_state.h"
#include "roads/scenario_roads.h"
#include "world/path_objects.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm::sceneview {
namespace {

// The camera's circle: around the bus shelter, the kiosk and the crate,
// starting on the west side with the balloon's path in sight (game units,
// ten to the metre).
constexpr float kCentre[3] = {0.0f, 0.0f, -270.0f};
constexpr float kStartAngle = -1.57f;  // radians about the vertical, 0 towards +z
constexpr float kRadius = 220.0f;
constexpr float kStartHeight = 45.0f;
constexpr float kLookHeight = 5.0f;    // the point looked at, above the centre
constexpr float kOrbitSpeed = 0.12f;   // radians per second
constexpr float kTurnSpeed = 1.2f;     // radians per second with Left or Right held
constexpr float kClimbSpeed = 200.0f;  // units per second with Up or Down held
constexpr float kMinHeight = 20.0f;
constexpr float kMaxHeight = 2000.0f;
constexpr float kProjectionDistance = 1.2f;  // a little narrower than 90 degrees
constexpr float kMaxFrameTime = 0.2f;
// The first frame counts as a long one, so that the exposure starts adapted
// to the scene rather than climbing from its start value.
constexpr float kFirstFrameTime = 1.0f;

// What the window procedure learns; main thread only (the pump calls the
// procedure on it).
struct ViewerInput {
    bool quit = false;
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};
ViewerInput g_input;

void ViewerWindowProc(const WindowMessage& message) {
    const bool down = message.kind == WindowMessageKind::KeyDown;
    switch (message.kind) {
        case WindowMessageKind::Close:
            g_input.quit = true;
            break;
        case WindowMessageKind::KeyDown:
        case WindowMessageKind::KeyUp:
            switch (message.virtualKey) {
                case vk::Escape:
                    if (down) g_input.quit = true;
                    break;
                case vk::Left:
                    g_input.left = down;
                    break;
                case vk::Right:
                    g_input.right = down;
                    break;
                case vk::Up:
                    g_input.up = down;
                    break;
                case vk::Down:
                    g_input.down = down;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

struct Orbit {
    float angle = kStartAngle;
    float height = kStartHeight;

    void Advance(float seconds, const ViewerInput& input) {
        angle += seconds * kOrbitSpeed;
        if (input.left) angle -= seconds * kTurnSpeed;
        if (input.right) angle += seconds * kTurnSpeed;
        if (input.up) height += seconds * kClimbSpeed;
        if (input.down) height -= seconds * kClimbSpeed;
        height = std::clamp(height, kMinHeight, kMaxHeight);
        angle = std::remainder(angle, 6.2831855f);
    }
};

// Race view 0 over the whole window at the orbit's place, looking at the
// centre of the circle, as a race camera leaves it for the passes.
void PlaceView(RenderView& view, const Orbit& orbit, int32_t width, int32_t height) {
    const float eye[3] = {kCentre[0] + kRadius * std::sin(orbit.angle), kCentre[1] + orbit.height,
                          kCentre[2] + kRadius * std::cos(orbit.angle)};
    std::copy_n(view.position, 3, view.previousPosition);
    std::copy_n(eye, 3, view.position);
    MatrixFromDirection(view.orientation, kCentre[0] - eye[0], kCentre[1] + kLookHeight - eye[1],
                        kCentre[2] - eye[2]);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    view.projectionDistance = kProjectionDistance;
    view.fieldWidth = 2.0f;
    view.viewportX = 0.0f;
    view.viewportY = 0.0f;
    view.viewportWidth = w;
    view.viewportHeight = h;
    view.screenWidth = w;
    view.screenHeight = h;
    view.deviceViewport = {0, 0, width, height, 0.0f, 1.0f};
    UpdateProjection(view, ProjectionMatrix, false);
    UpdateFrustumPlanes(view);
    std::copy_n(view.position, 3, view.frustumOrigin);
}

// One frame of race view 0: the shadow cascades and the world into the scene
// target, the post-processing into the back buffer, then the present.
void DrawFrame() {
    RenderDevice* device = CurrentRenderDevice;
    BeginFrame();
    CurrentView = &RaceViews[0];
    BindSceneTarget();
    ShadowSwitch.ShadowsEnabled = true;
    SetHeadlightConeConstants();
    SetShadowsFlag(false);
    RenderShadowMaps();
    SetShadowsFlag(true);
    RenderWorld(true);
    SetShadowsFlag(false);
    device->SetRenderTarget(0, device->back_buffer());
    device->SetDepthSurface(device->default_depth_surface());
    ApplyPostEffects(0, CurrentPostEffectInputs());
    PresentFrame();
}

bool SaveLastFrame(const std::string& path) {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    if (CurrentRenderDevice == nullptr || !CurrentRenderDevice->ReadFrontBuffer(&width, &height, &pixels))
        return false;
    return WriteScreenBitmap(path, width, height, pixels);
}

// The scenario and everything the viewer made for it, released in reverse.
class LoadedScene {
public:
    LoadedScene() : roads_(Roads()) {}
    LoadedScene(const LoadedScene&) = delete;
    LoadedScene& operator=(const LoadedScene&) = delete;

    bool Load(int32_t variant) {
        RaceInfo.ScenarioVariant = variant;
        loaded_ = true;
        if (!LoadScenario("Demo", 0, roads_)) return false;
        PrepareWorldRendering();
        return WorldLevel.loaded;
    }

    ~LoadedScene() {
        if (!loaded_) return;
        ReleaseWorldRendering();
        ReleaseSkyBall();
        UnloadScenario(false, roads_);
        ReleaseColorMasks();
        ReleaseCrossCubeMap();
        RaceInfo = RaceInfoBlock{};
    }

private:
    ScenarioRoads roads_;
    bool loaded_ = false;
};

// The window and the graphics, released in reverse.
class Display {
public:
    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool Open(int32_t width, int32_t height) {
        if (!StartWindowSystem()) return false;
        windowSystem_ = true;
        ChooseWorkingFolder();
        Config.Windowed = true;
        Config.Xres = Config.WinXres = width;
        Config.Yres = Config.WinYres = height;
        Config.DoCenterWindow = true;
        int32_t desktopWidth = 0;
        int32_t desktopHeight = 0;
        GetDesktopSize(&desktopWidth, &desktopHeight);
        const WindowRect rect{std::max(0, (desktopWidth - width) / 2),
                              std::max(0, (desktopHeight - height) / 2), width, height};
        if (!CreateMainWindow("Brindle March - scene view", rect, &ViewerWindowProc)) return false;
        window_ = true;
        ShowMainWindow(false);
        PumpPendingMessages();
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(MainWindow);
        if (!backend) return false;
        if (!LoadStdTextures(std::move(backend), windows_)) return false;
        graphics_ = true;
        // The post chain of a race of one view.
        CreateBloomTargets(false, 1, false);
        return true;
    }

    ~Display() {
        if (graphics_) ShutdownGraphics();
        if (window_) DestroyMainWindow();
        if (windowSystem_) StopWindowSystem();
    }

private:
    SdlWindowSystem windows_;
    bool windowSystem_ = false;
    bool window_ = false;
    bool graphics_ = false;
};

}  // namespace

int RunSceneView(const SceneViewOptions& options) {
    g_input = ViewerInput{};
    // The screenshot's path as given on the command line, before the working
    // folder changes to the game data.
    std::string screenshot;
    if (!options.screenshot.empty()) {
        std::error_code ec;
        screenshot = std::filesystem::absolute(options.screenshot, ec).string();
        if (ec) screenshot = options.screenshot;
    }
    Display display;
    if (!display.Open(options.width, options.height)) {
        std::fprintf(stderr, "bm_scene_view: no window or OpenGL device could be made\n");
        return kExitNoDisplay;
    }
    LoadedScene scene;
    if (!scene.Load(options.variant)) {
        std::fprintf(stderr,
                     "bm_scene_view: the scenario \"Demo\" (variant %d) did not load; is the data pack in "
                     "the current folder or the executable's folder?\n",
                     options.variant);
        return kExitFailed;
    }

    Orbit orbit;
    float& frameTime = CurrentFrameTime().FrameTime;
    double last = PreciseSeconds();
    for (int64_t frame = 0; options.frames == 0 || frame < options.frames; ++frame) {
        PumpPendingMessages();
        if (g_input.quit) break;
        const double now = PreciseSeconds();
        frameTime = frame == 0 ? kFirstFrameTime : std::min(static_cast<float>(now - last), kMaxFrameTime);
        last = now;
        if (frame > 0) orbit.Advance(frameTime, g_input);
        PlaceView(RaceViews[0], orbit, options.width, options.height);
        UpdatePathObjects();
        DrawFrame();
    }
    frameTime = 0.0f;

    if (!screenshot.empty() && !SaveLastFrame(screenshot)) {
        std::fprintf(stderr, "bm_scene_view: could not write %s\n", screenshot.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace bm::sceneview
