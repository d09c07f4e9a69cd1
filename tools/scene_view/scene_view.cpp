/*
 * Runs the viewer from opening the window to the exit code. RunSceneView opens a Display, loads a
 * SceneLoad, then repeats for each frame: pump the messages, set the frame time, place race view
 * 0, draw. The window procedure and the loop share g_input, which is filled while messages are
 * pumped and read right after. The Display is declared before the SceneLoad, so on return the
 * scene is released first, while the window and the graphics still exist.
 */
#include "tools/scene_view/scene_view.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "gfx/gl/gl_backend.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/sdl/sdl_pump.h"
#include "platform/sdl/sdl_window.h"
#include "platform/sdl/sdl_window_system.h"
#include "platform/window/virtual_keys.h"
#include "platform/window/working_folder.h"
#include "race/frame_time.h"
#include "render/render_frame.h"
#include "render/render_targets.h"
#include "tools/scene_view/scene_frame.h"
#include "world/scenario_loader.h"

namespace bm::sceneview {
namespace {

// Upper bound in seconds for the frames after the first: after a stall of 3 s the path objects and
// the camera move on by 0.2 s instead of jumping.
constexpr float kMaxFrameTime = 0.2f;
// The first frame counts as a long one, so that the exposure starts adapted
// to the scene rather than climbing from its start value.
constexpr float kFirstFrameTime = 1.0f;

// What the window procedure learns; main thread only (the pump calls the
// procedure on it).
struct ViewerInput {
    // Stays set once raised; only the reset at the start of RunSceneView clears it.
    bool quit = false;
    // The four directions keep their state between messages, from key-down to key-up, so a held
    // key goes on moving the camera in frames that bring no message.
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
};
ViewerInput g_input;

void ViewerWindowProc(const WindowMessage& message) {
    // True for a press and false for a release, so one assignment per arrow key below both sets
    // and clears its flag.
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

// The window and the graphics, released in reverse.
class Display {
public:
    Display() = default;
    // A copy would release the same window and graphics a second time in its destructor.
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Each stage raises its flag only once it has succeeded. A false return therefore leaves the
    // earlier stages to the destructor, and the caller has nothing to undo.
    bool Open(int32_t width, int32_t height) {
        if (!StartWindowSystem()) return false;
        windowSystem_ = true;
        // Relative paths from the command line no longer resolve as typed after this call, which
        // is why RunSceneView makes the screenshot's path absolute before it opens the display.
        ChooseWorkingFolder();
        Config.Windowed = true;
        Config.Xres = Config.WinXres = width;
        Config.Yres = Config.WinYres = height;
        Config.DoCenterWindow = true;
        int32_t desktopWidth = 0;
        int32_t desktopHeight = 0;
        GetDesktopSize(&desktopWidth, &desktopHeight);
        // Centres the window: 1024x768 on a 1920x1080 desktop lands at (448, 156). A window larger
        // than the desktop would get a negative offset, so that is held at 0.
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

    // Undoes the stages in reverse and skips those never reached: when no backend could be made,
    // only the window and the window system are released.
    ~Display() {
        if (graphics_) ShutdownGraphics();
        if (window_) DestroyMainWindow();
        if (windowSystem_) StopWindowSystem();
    }

private:
    // Handed to LoadStdTextures by name; as a member it outlives the ShutdownGraphics call in the
    // destructor's body.
    SdlWindowSystem windows_;
    bool windowSystem_ = false;
    bool window_ = false;
    bool graphics_ = false;
};

}  // namespace

int RunSceneView(const SceneViewOptions& options) {
    // Without this reset a second run in the same process would start with quit still set and draw
    // nothing. It comes before Open, which already pumps messages.
    g_input = ViewerInput{};
    // The screenshot's path as given on the command line, before the working
    // folder changes to the game data.
    std::string screenshot;
    if (!options.screenshot.empty()) {
        // This overload reports a failure in ec instead of throwing; the path is then used as it
        // was given.
        std::error_code ec;
        screenshot = std::filesystem::absolute(options.screenshot, ec).string();
        if (ec) screenshot = options.screenshot;
    }
    Display display;
    if (!display.Open(options.width, options.height)) {
        std::fprintf(stderr, "bm_scene_view: no window or OpenGL device could be made\n");
        return kExitNoDisplay;
    }
    SceneLoad scene;
    if (!scene.Load(options.variant)) {
        const ScenarioLoadFailure failure = LastScenarioLoadFailure();
        if (!failure.file.empty()) {
            std::fprintf(stderr, "bm_scene_view: the scenario \"Demo\" (variant %d) did not load: %s %s\n",
                         options.variant, failure.file.c_str(), failure.reason.c_str());
        } else {
            std::fprintf(stderr, "bm_scene_view: the scenario \"Demo\" (variant %d) did not load: %s\n",
                         options.variant, failure.reason.c_str());
        }
        return kExitFailed;
    }

    OrbitCamera orbit;
    // A reference to the shared frame time, not a copy: the path objects and the post chain read
    // the value written here during DrawSceneFrame.
    float& frameTime = CurrentFrameTime().FrameTime;
    double last = PreciseSeconds();
    for (int64_t frame = 0; options.frames == 0 || frame < options.frames; ++frame) {
        PumpPendingMessages();
        if (g_input.quit) break;
        const double now = PreciseSeconds();
        frameTime = frame == 0 ? kFirstFrameTime : std::min(static_cast<float>(now - last), kMaxFrameTime);
        last = now;
        if (options.camera) {
            // The first three numbers are the eye, the last three the point looked at.
            const std::array<float, 6>& c = *options.camera;
            PlaceSceneView(c.data(), c.data() + 3, options.width, options.height);
        } else {
            // Frame 0 is left out because its one-second time would turn the circle by 0.12
            // radians before the first picture; the camera thus starts exactly at OrbitCamera's
            // initial angle.
            if (frame > 0) orbit.Advance(frameTime, g_input.left, g_input.right, g_input.up, g_input.down);
            orbit.Place(options.width, options.height);
        }
        DrawSceneFrame();
    }
    frameTime = 0.0f;

    // Must run while display and scene are alive, since the picture is read back from the render
    // device.
    if (!screenshot.empty() && !SaveLastFrame(screenshot)) {
        std::fprintf(stderr, "bm_scene_view: could not write %s\n", screenshot.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace bm::sceneview
