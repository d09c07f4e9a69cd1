// End-to-end runs of the game executable: an empty data tree in a temporary
// folder, the offscreen video driver, and the sanitizers of the build.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tests/app/game_process.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::ExitCodeOf;
using test::GameTree;
using test::ReadInt32;
using test::StartGame;
using test::WaitForExit;
using test::WaitForLog;

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    pclose(pipe);
    return text;
}

TEST(Program, OnlyAFailureOfTheLeakCheckerItselfCountsAsACleanExit) {
    const std::string checker =
        "Tracer caught signal 11\n==1==LeakSanitizer has encountered a fatal error.\n";
    const std::string leaks = "==1==ERROR: LeakSanitizer: detected memory leaks\n";
    struct Case {
        int code;
        std::string errors;
        int expected;
    };
    for (const Case& c : {Case{0, "", 0}, Case{1, "", 1}, Case{1, leaks, 1}, Case{1, checker, 0},
                          Case{1, leaks + checker, 1}, Case{-1, "", -1}}) {
        EXPECT_EQ(ExitCodeOf(c.code, c.errors), c.expected) << c.code << " " << c.errors;
    }
}

TEST(Program, RunsAFewHundredFramesAndShutsDownCleanlyWhenTheWindowCloses) {
    GameTree tree;
    const std::string log = tree.dir / "log.txt";
    const pid_t game = StartGame(
        tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log, "BM_CLOSE_AFTER_FRAMES=300"});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game), 0) << test::ReadFileText(log);
    const std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find("PlayerName: "), std::string::npos);
    EXPECT_NE(text.find("FirstFrame"), std::string::npos);
    // The shutdown chain ran to its end: the last memory line follows the
    // front end's main loop.
    EXPECT_NE(text.rfind("--- Memory:"), std::string::npos);
    EXPECT_GT(text.rfind("--- Memory:"), text.find("FirstFrame"));
}

// A start that cannot make its window, or the OpenGL context of its render
// device, says so on standard error and in the log and ends with a failure
// status, so that the shell and the scripts that start the game see it.
TEST(Program, AStartWithoutAWindowOrAGlContextFailsWithAMessage) {
    struct Case {
        const char* what;
        std::vector<std::string> environment;
        const char* reason;
        bool gameMainRan;
    };
    const Case cases[] = {
        // SDL's dummy video driver has no OpenGL: no window can be made.
        {"no window", {"SDL_VIDEODRIVER=dummy"}, "The window cannot be created.", false},
        // Mesa offers no context above the version it is told to claim.
        {"no GL 3.3 context",
         {"MESA_GL_VERSION_OVERRIDE=3.0"},
         "The graphics device cannot be created",
         true},
    };
    for (const Case& c : cases) {
        GameTree tree;
        const std::string log = tree.dir / "log.txt";
        std::vector<std::string> environment = {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log,
                                                "BM_CLOSE_AFTER_FRAMES=3"};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        const pid_t game = StartGame(tree.Game(), environment);
        ASSERT_GT(game, 0);
        std::string errors;
        const int code = WaitForExit(game, &errors);
        const std::string text = test::ReadFileText(log);
        if (code == 0 && text.find("FirstFrame") != std::string::npos) {
            // A driver that ignores the variable starts the game; nothing to see.
            std::cerr << c.what << ": the game started anyway on this machine\n";
            continue;
        }
        EXPECT_EQ(code, 1) << c.what << "\n" << text;
        const std::string message =
            std::string("Brindle March: Could not initialize application! ") + c.reason;
        EXPECT_NE(errors.find(message), std::string::npos) << c.what << ": " << errors;
        EXPECT_NE(text.find(message), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.find("FirstFrame"), std::string::npos) << c.what;
        // The game main runs only in a window, and stops at the graphics.
        EXPECT_EQ(text.find("PlayerName") != std::string::npos, c.gameMainRan) << c.what;
        // Headless drivers have no screen for a message box: none is tried
        // (one of the desktop's boxes forks a helper program, which could
        // hang on a lock another thread held at the fork).
        EXPECT_NE(text.find("Window: no message box on a headless video driver"), std::string::npos)
            << c.what << ": " << text;
    }
}

// The decoding library comes with the media module, loaded when the first
// video or track opens: the game itself does not link it, and a game whose
// module is missing (a copy of the executable in a folder of its own) still
// reaches its front end, saying that there is no video or music. The opening
// video is a file that is no video, so that the player asks for the module.
TEST(Program, AStartWithoutTheMediaModuleReachesTheFrontEndAndSaysSo) {
    const std::string linked = CommandOutput(std::string("ldd ") + BM_GAME_EXECUTABLE);
    EXPECT_NE(linked.find("libc.so"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libavcodec"), std::string::npos) << linked;
    EXPECT_EQ(linked.find("libavformat"), std::string::npos) << linked;

    GameTree tree;
    tree.dir.Write("game/Videos/NVX.wmv", "not a video");
    const std::filesystem::path alone = tree.dir / "alone";
    std::filesystem::create_directories(alone);
    const std::filesystem::path copy = alone / "brindlemarch";
    std::error_code linkError;
    std::filesystem::create_hard_link(BM_GAME_EXECUTABLE, copy, linkError);
    if (linkError) std::filesystem::copy_file(BM_GAME_EXECUTABLE, copy);
    const std::string moduleMessage = "Media: the decoders cannot be loaded, no video or music";
    struct Case {
        std::string executable;
        bool withModule;
    };
    for (const Case& c : {Case{BM_GAME_EXECUTABLE, true}, Case{copy.string(), false}}) {
        const std::string log = tree.dir / (c.withModule ? "with.txt" : "without.txt");
        const pid_t game = StartGame(
            tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log, "BM_CLOSE_AFTER_FRAMES=3"}, {},
            c.executable);
        ASSERT_GT(game, 0);
        EXPECT_EQ(WaitForExit(game), 0) << c.executable << "\n" << test::ReadFileText(log);
        const std::string text = test::ReadFileText(log);
        EXPECT_NE(text.find("Video: cannot open Videos\\NVX.WMV"), std::string::npos) << text;
        EXPECT_NE(text.find("FirstFrame"), std::string::npos) << text;
        EXPECT_EQ(text.find(moduleMessage) != std::string::npos, !c.withModule) << c.executable << "\n"
                                                                                << text;
    }
}

TEST(Program, TheWindowTakesItsSizeFromTheConfiguration) {
    GameTree tree;
    const std::string log = tree.dir / "log.txt";
    tree.dir.Write("home/Korvane/BrindleMarch/Config.ini",
                   "[Resolution]\r\nFullScreen=0\r\nWinXres=640\r\nWideWindow=1\r\n");
    const pid_t game = StartGame(
        tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log, "BM_CLOSE_AFTER_FRAMES=3"});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game), 0);
    // A wide window: 640 x 640 * 9 / 16.
    EXPECT_NE(test::ReadFileText(log).find("Window: client area 640x360"), std::string::npos)
        << test::ReadFileText(log);
    const std::string fullScreenLog = tree.dir / "full.txt";
    tree.dir.Write("home/Korvane/BrindleMarch/Config.ini", "[Resolution]\r\nXres=1024\r\nYres=768\r\n");
    const pid_t second = StartGame(tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(),
                                                 "BM_LOG=" + fullScreenLog, "BM_CLOSE_AFTER_FRAMES=3"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(WaitForExit(second), 0);
    EXPECT_NE(test::ReadFileText(fullScreenLog).find("Window: client area 1024x768"), std::string::npos);
}

TEST(Program, TheWindowShowsFramesPresentedThroughTheRenderDevice) {
    GameTree tree;
    const std::string log = tree.dir / "log.txt";
    tree.dir.Write("home/Korvane/BrindleMarch/Config.ini",
                   "[Resolution]\r\nFullScreen=0\r\nWinXres=640\r\nWideWindow=1\r\n");
    const pid_t game = StartGame(tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log,
                                               "BM_SCREENSHOT_AT_FRAME=5", "BM_CLOSE_AFTER_FRAMES=10"});
    ASSERT_GT(game, 0);
    ASSERT_EQ(WaitForExit(game), 0) << test::ReadFileText(log);
    EXPECT_NE(test::ReadFileText(log).find("FramePicture: saved"), std::string::npos)
        << test::ReadFileText(log);
    // The device's last presented picture: the configured back buffer, the
    // front end's black clear.
    const std::string bitmap = test::ReadFileText(tree.dir / "game/FramePicture.bmp");
    ASSERT_GT(bitmap.size(), 54u);
    EXPECT_EQ(bitmap.substr(0, 2), "BM");
    EXPECT_EQ(ReadInt32(bitmap, 18), 640);
    EXPECT_EQ(std::abs(ReadInt32(bitmap, 22)), 360);
    const auto pixels = static_cast<size_t>(ReadInt32(bitmap, 10));
    ASSERT_LT(pixels, bitmap.size());
    EXPECT_EQ(bitmap.find_first_not_of('\0', pixels), std::string::npos);
}

TEST(Program, ATerminationSignalClosesTheGameLikeTheWindow) {
    GameTree tree;
    const std::string log = tree.dir / "log.txt";
    const pid_t game = StartGame(tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log});
    ASSERT_GT(game, 0);
    ASSERT_TRUE(WaitForLog(log, "FirstFrame"));
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game), 0) << test::ReadFileText(log);
}

// Without a sound device (here ALSA asked for a card that does not exist)
// the game says so once, in one line, and runs silent: the sound library's
// own complaints go to the log, not to the player.
TEST(Program, WithoutASoundDeviceTheGameSaysSoInOneLine) {
    GameTree tree;
    const std::string log = tree.dir / "log.txt";
    const pid_t game =
        StartGame(tree.Game(), {"XDG_DATA_HOME=" + tree.DataHome(), "BM_LOG=" + log,
                                "BM_CLOSE_AFTER_FRAMES=3", "SDL_AUDIODRIVER=alsa", "ALSA_CARD=BmNoSuchCard"});
    ASSERT_GT(game, 0);
    std::string errors;
    EXPECT_EQ(WaitForExit(game, &errors), 0) << test::ReadFileText(log);
    const std::string line = "Brindle March: no sound device could be opened; the game runs without sound.\n";
    const size_t at = errors.find(line);
    EXPECT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "said once";
    EXPECT_EQ(errors.find("ALSA"), std::string::npos) << errors;
    EXPECT_NE(test::ReadFileText(log).find("FirstFrame"), std::string::npos);
}

TEST(Program, ASecondStartRaisesTheFirstAndEndsAtOnce) {
    GameTree tree;
    const std::string firstLog = tree.dir / "first.txt";
    const std::string secondLog = tree.dir / "second.txt";
    const std::string dataHome = "XDG_DATA_HOME=" + tree.DataHome();
    const pid_t first = StartGame(tree.Game(), {dataHome, "BM_LOG=" + firstLog});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForLog(firstLog, "FirstFrame"));

    const pid_t second = StartGame(tree.Game(), {dataHome, "BM_LOG=" + secondLog, "BM_CLOSE_AFTER_FRAMES=1"});
    ASSERT_GT(second, 0);
    std::string errors;
    EXPECT_EQ(WaitForExit(second, &errors), 0);
    // The second start set nothing up (no names, no frames), but said why:
    // one line on standard error and one in the log.
    const std::string text = test::ReadFileText(secondLog);
    EXPECT_EQ(text.find("PlayerName"), std::string::npos);
    EXPECT_NE(errors.find("Brindle March is already running for the data folder " + tree.DataHome() +
                          "/Korvane/BrindleMarch; its window was brought to the front.\n"),
              std::string::npos)
        << errors;
    EXPECT_NE(text.find("SingleInstance: another copy runs for "), std::string::npos) << text;
    EXPECT_TRUE(WaitForLog(firstLog, "SingleInstance: raise request"));

    // A scripted run cannot run its frames beside the first copy: it says
    // so and fails, so that its caller does not take the missing picture
    // for a result.
    const pid_t scripted = StartGame(tree.Game(), {dataHome, "BM_LOG=" + secondLog}, {"--frames", "5"});
    ASSERT_GT(scripted, 0);
    errors.clear();
    EXPECT_EQ(WaitForExit(scripted, &errors), 1);
    EXPECT_NE(errors.find("Brindle March is already running for the data folder "), std::string::npos)
        << errors;

    // Another data folder is another installation: it starts on its own.
    const pid_t other = StartGame(tree.Game(), {"XDG_DATA_HOME=" + (tree.dir / "other"),
                                                "BM_LOG=" + secondLog, "BM_CLOSE_AFTER_FRAMES=2"});
    ASSERT_GT(other, 0);
    EXPECT_EQ(WaitForExit(other), 0);
    EXPECT_NE(test::ReadFileText(secondLog).find("FirstFrame"), std::string::npos);

    kill(first, SIGTERM);
    EXPECT_EQ(WaitForExit(first), 0) << test::ReadFileText(firstLog);
}

}  // namespace
}  // namespace bm
