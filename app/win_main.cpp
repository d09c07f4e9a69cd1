#include "app/win_main.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/game_main.h"
#include "app/window_proc.h"
#include "frontend/front_end.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/sdl/sdl_pump.h"
#include "platform/sdl/sdl_window.h"
#include "platform/single_instance.h"
#include "platform/window_rect.h"
#include "platform/window_state.h"
#include "platform/working_folder.h"

namespace bm {
namespace {

// The window placement of the configuration that ReadConfig read.
WindowRectParams ConfiguredWindowParams() {
    WindowRectParams params;
    params.windowed = Windowed;
    params.centerWindow = DoCenterWindow;
    params.screenResWidth = Xres;
    params.screenResHeight = Yres;
    params.windowWidth = WinXres;
    params.windowHeight = WinYres;
    return params;
}

// Run options for tests and measurements, read from the environment:
// BM_CLOSE_AFTER_FRAMES=n closes the window after n presented frames, the
// same way as the player closing it (used by the end-to-end tests and the
// start-up measurement); BM_SCREENSHOT_AT_FRAME=n saves the picture that the
// render device presented as frame n to "FramePicture.bmp" in the game
// folder (used by the end-to-end test). The first presented frame is logged.
uint64_t g_closeAfterFrames = 0;
uint64_t g_screenshotAtFrame = 0;

void OnFramePresented(uint64_t frame) {
    if (frame == 1) LogLine("FirstFrame\n");
    if (g_screenshotAtFrame != 0 && frame == g_screenshotAtFrame && CurrentRenderDevice != nullptr) {
        const bool saved = CurrentRenderDevice->SaveScreenshot("FramePicture.bmp");
        LogLine("FramePicture: %s\n", saved ? "saved" : "failed");
    }
    if (g_closeAfterFrames != 0 && frame == g_closeAfterFrames) PostMainWindowClose();
}

uint64_t ReadFrameNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long frames = std::strtoull(text, &end, 10);
    return errno == 0 && end != nullptr && *end == '\0' ? frames : 0;
}

void ReadRunOptions() {
    g_closeAfterFrames = ReadFrameNumber("BM_CLOSE_AFTER_FRAMES");
    g_screenshotAtFrame = ReadFrameNumber("BM_SCREENSHOT_AT_FRAME");
}

void ShowStartFailure() {
    ShowErrorMessage("Error", "Could not initialize application!");
}

}  // namespace

int WinMain() {
    // Single instance: a second start asks the running one to come to the
    // front and ends before anything else is set up.
    SingleInstance instance;
    const std::string dataFolder = GetDataFolder();
    if (instance.ClaimInFolder(dataFolder) == SingleInstance::Claim::AnotherRuns) {
        SingleInstance::AskRunningInstanceToRaise(dataFolder);
        return 0;
    }

    // Process set-up. The millisecond clock and sleeps are precise on this
    // system, so there is no timer resolution to raise.
    if (!StartWindowSystem()) {
        ShowStartFailure();
        return 0;
    }
    ChooseWorkingFolder();

    QuitRequested = false;
    ReadConfig();
    ReadRunOptions();

    WindowRectParams params = ConfiguredWindowParams();
    GetDesktopSize(&params.desktopWidth, &params.desktopHeight);
    params.frame = MainWindowFrame();
    const bool fullScreen = !Windowed;
    if (!CreateMainWindow(kWindowTitle, ComputeWindowRect(params), &WindowProc)) {
        ShowStartFailure();
        StopWindowSystem();
        return 0;
    }
    ShowMainWindow(fullScreen);
    instance.StartServing([] { PostRaiseRequest(); });

    PumpPendingMessages();

    SetFramePresentedObserver(&OnFramePresented);
    GameMain();
    SetFramePresentedObserver(nullptr);

    instance.StopServing();
    DestroyMainWindow();
    StopWindowSystem();
    return 0;
}

}  // namespace bm
