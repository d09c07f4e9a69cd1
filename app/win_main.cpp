#include "app/win_main.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_args.h"
#include "app/game_main.h"
#include "app/sdl_game_platform.h"
#include "app/window_proc.h"
#include "frontend/front_end.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/sdl/sdl_pump.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window/single_instance.h"
#include "platform/window/window_rect.h"
#include "platform/window/window_state.h"
#include "platform/window/working_folder.h"
#include "race/race_tunables.h"

namespace bm {
namespace {

// The window placement of the configuration that ReadConfig read.
WindowRectParams ConfiguredWindowParams() {
    WindowRectParams params;
    params.windowed = Config.Windowed;
    params.centerWindow = Config.DoCenterWindow;
    params.screenResWidth = Config.Xres;
    params.screenResHeight = Config.Yres;
    params.windowWidth = Config.WinXres;
    params.windowHeight = Config.WinYres;
    return params;
}

// Run options for tests and measurements, read from the environment:
// BM_CLOSE_AFTER_FRAMES=n closes the window after n presented frames, the
// same way as the player closing it (used by the end-to-end tests and the
// start-up measurement); BM_SCREENSHOT_AT_FRAME=n saves the picture that the
// render device presented as frame n to "FramePicture.bmp" in the game
// folder (used by the end-to-end test). The first presented frame is logged.
class RunOptions final : public FrameListener {
public:
    void OnFramePresented(uint64_t frame) override {
        if (frame == 1) LogLine("FirstFrame\n");
        if (screenshotAtFrame != 0 && frame == screenshotAtFrame && CurrentRenderDevice != nullptr) {
            const bool saved = CurrentRenderDevice->SaveScreenshot("FramePicture.bmp");
            LogLine("FramePicture: %s\n", saved ? "saved" : "failed");
        }
        if (closeAfterFrames != 0 && frame == closeAfterFrames) PostMainWindowClose();
    }

    uint64_t closeAfterFrames = 0;
    uint64_t screenshotAtFrame = 0;
};

uint64_t ReadFrameNumber(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long frames = std::strtoull(text, &end, 10);
    return errno == 0 && end != nullptr && *end == '\0' ? frames : 0;
}

RunOptions ReadRunOptions() {
    RunOptions options;
    options.closeAfterFrames = ReadFrameNumber("BM_CLOSE_AFTER_FRAMES");
    options.screenshotAtFrame = ReadFrameNumber("BM_SCREENSHOT_AT_FRAME");
    return options;
}

// A start that cannot go on: why, on standard error and in the log, then
// the message box; the exit code to end with.
int FailStart(const char* reason) {
    ReportLine("%s: Could not initialize application! %s\n", kWindowTitle, reason);
    ShowErrorMessage("Error", "Could not initialize application!");
    return kStartFailedExitCode;
}

}  // namespace

int WinMain(int argc, const char* const* argv) {
    GameArgs args;
    std::string argsError;
    if (!ParseGameArgs(argc, argv, args, argsError) || !LoadInputScript(args, argsError)) {
        std::fprintf(stderr, "%s: %s\n%s", kWindowTitle, argsError.c_str(), GameArgsUsage());
        return 2;
    }
    // Single instance: a second start asks the running one to come to the
    // front and ends before anything else is set up, saying so.
    SingleInstance instance;
    const std::string dataFolder = GetDataFolder();
    if (instance.ClaimInFolder(dataFolder) == SingleInstance::Claim::AnotherRuns) {
        const bool raised = SingleInstance::AskRunningInstanceToRaise(dataFolder);
        const char* outcome = raised ? "its window was brought to the front" : "it did not answer";
        LogLine("SingleInstance: another copy runs for %s; %s\n", dataFolder.c_str(), outcome);
        std::fprintf(stderr, "%s is already running for the data folder %s; %s.\n", kWindowTitle,
                     dataFolder.c_str(), outcome);
        // A scripted run was asked for frames and a picture that it cannot
        // give: its caller hears of it through the exit status.
        return args.Scripted() ? kStartFailedExitCode : 0;
    }

    // Process set-up. The millisecond clock and sleeps are precise on this
    // system, so there is no timer resolution to raise.
    if (!StartWindowSystem()) return FailStart("The window system cannot be started.");
    ChooseWorkingFolder();

    QuitRequested = false;
    ReadConfig();
    Tunables().TakeProjection(Config);
    RunOptions runOptions = ReadRunOptions();

    WindowRectParams params = ConfiguredWindowParams();
    GetDesktopSize(&params.desktopWidth, &params.desktopHeight);
    params.frame = MainWindowFrame();
    const bool fullScreen = !Config.Windowed;
    if (!CreateMainWindow(kWindowTitle, ComputeWindowRect(params), &WindowProc)) {
        const int code = FailStart("The window cannot be created.");
        StopWindowSystem();
        return code;
    }
    ShowMainWindow(fullScreen);
    instance.StartServing([] { PostRaiseRequest(); });

    PumpPendingMessages();

    SdlGamePlatform platform;
    int code = 0;
    if (!GameMain(platform, nullptr, &runOptions, &args)) {
        code = FailStart("The graphics device cannot be created: the game needs OpenGL 3.3 (core profile).");
    }

    instance.StopServing();
    DestroyMainWindow();
    StopWindowSystem();
    return code;
}

}  // namespace bm
