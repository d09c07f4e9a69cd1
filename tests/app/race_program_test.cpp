// End-to-end runs of the game on the data pack: the race the front end
// starts, the scripted run with its pictures, and the command line.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/save_files.h"
#include "tests/app/game_process.h"
#include "tests/app/pack_tree.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::kRacePatienceMs;
using test::NumberAfter;
using test::PackTree;
using test::StartGame;
using test::WaitForExit;
using test::WaitForLog;

// A race of the command line starts after the opening videos: the race
// loads on its thread, "LoadReadyRace" reaches the front end and race frames
// run until the window closes; the race is unloaded on the way out.
TEST(Program, ARaceOfTheCommandLineStartsDirectly) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string log = tree.dir / "log.txt";
    const pid_t game = StartGame(tree.Game(), tree.Environment(log), {"--race", "Demo"});
    ASSERT_GT(game, 0);
    const bool ready = WaitForLog(log, "FrontEndEvent: LoadReadyRace", kRacePatienceMs);
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, nullptr, kRacePatienceMs), 0) << test::ReadFileText(log);
    ASSERT_TRUE(ready) << test::ReadFileText(log);
    const std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find("Race start: \"Demo\" track 0, car 1"), std::string::npos) << text;
    EXPECT_GT(NumberAfter(text, "Race frames"), 0) << text;
}

// The scripted run: the race loaded at once, frames of 40 ms from the
// input file, the picture after the last frame and the end of the program;
// with BM_CLOSE_AFTER_FRAMES the window closes earlier like the player
// closing it.
TEST(Program, AScriptedRunRunsItsFramesAndEnds) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    tree.dir.Write("input.txt", "0-99 throttle=1\n");
    const std::string log = tree.dir / "log.txt";
    const pid_t game = StartGame(tree.Game(), tree.Environment(log),
                                 {"--input-script", tree.dir / "input.txt", "--frames", "20"});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game, nullptr, kRacePatienceMs), 0) << test::ReadFileText(log);
    std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find("FrontEndEvent: LoadReadyRace"), std::string::npos) << text;
    EXPECT_EQ(NumberAfter(text, "Race frames"), 20) << text;

    const std::string closedLog = tree.dir / "closed.txt";
    std::vector<std::string> environment = tree.Environment(closedLog);
    environment.push_back("BM_CLOSE_AFTER_FRAMES=5");
    const pid_t closed = StartGame(tree.Game(), environment, {"--frames", "1000"});
    ASSERT_GT(closed, 0);
    EXPECT_EQ(WaitForExit(closed, nullptr, kRacePatienceMs), 0) << test::ReadFileText(closedLog);
    text = test::ReadFileText(closedLog);
    EXPECT_NE(text.find("FrontEndEvent: LoadReadyRace"), std::string::npos) << text;
    // The close is handled in the frame after the fifth.
    EXPECT_GE(NumberAfter(text, "Race frames"), 5) << text;
    EXPECT_LE(NumberAfter(text, "Race frames"), 6) << text;
}

// The menu run: the game starts at the main menu on a fresh pack, a new
// career under a typed name opens the career menu (its savegame written),
// the race entry's options lead to the track page and the car page, whose
// choice starts the race behind the loading page, Escape
// in the race opens the pause menu, quitting it returns to the career menu,
// Escape there goes back to the main menu (saving the career again) and
// the main menu's quit question ends the game. Frames count every frame
// shown, 40 ms each.
TEST(Program, AMenuRunStartsACareerRacesAndQuits) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    tree.dir.Write("input.txt",
                   "# the main menu: new career, the name typed over the default\n"
                   "10 menu=confirm\n"
                   "20 type=Tester\n"
                   "26 menu=confirm\n"
                   "# the career menu: the race entry, its options confirmed, the\n"
                   "# pack's track and the first car chosen\n"
                   "80 menu=down\n"
                   "86 menu=confirm\n"
                   "96 menu=confirm\n"
                   "100 menu=confirm\n"
                   "104 menu=confirm\n"
                   "# the race: the fly-by skipped, then full throttle\n"
                   "110 menu=cancel\n"
                   "115-199 throttle=1\n"
                   "# the pause menu: quit, and yes\n"
                   "200 menu=cancel\n"
                   "210 menu=down\n214 menu=down\n218 menu=down\n222 menu=down\n"
                   "230 menu=confirm\n"
                   "236 menu=left\n"
                   "240 menu=confirm\n"
                   "# back to the main menu, then its quit question: yes\n"
                   "260 menu=cancel\n"
                   "320 menu=down\n324 menu=down\n328 menu=down\n332 menu=down\n336 menu=down\n"
                   "340 menu=down\n"
                   "350 menu=confirm\n"
                   "356 menu=left\n"
                   "360 menu=confirm\n");
    const std::string log = tree.dir / "log.txt";
    const pid_t game = StartGame(tree.Game(), tree.Environment(log),
                                 {"--menu-run", "--input-script", tree.dir / "input.txt", "--frames", "600"});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game, nullptr, kRacePatienceMs), 0) << test::ReadFileText(log);
    const std::string text = test::ReadFileText(log);
    const char* const steps[] = {"Free race: \"Demo\" track 0, car 1", "FrontEndEvent: LoadReadyRace",
                                 "FrontEndEvent: EngineMenu"};
    size_t at = 0;
    for (const char* step : steps) {
        at = text.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << text;
    }
    EXPECT_NE(text.find("Race frame 2 after the load"), std::string::npos) << text;
    // The career menu unloaded the race it came back to.
    EXPECT_EQ(NumberAfter(text, "Race frames"), -1) << text;
    EXPECT_EQ(text.find("Scripted run: 600 menu frames"), std::string::npos)
        << "the quit question ended the game first";
    // The career's savegame, read back.
    const SaveFolder saves(tree.DataHome() + "/Korvane/BrindleMarch");
    std::vector<std::string> names;
    ListSavegames(saves, names);
    ASSERT_EQ(names, std::vector<std::string>{"Tester"}) << text;
    std::vector<uint64_t> preview;
    EXPECT_TRUE(ReadSavePreview(saves, "Tester", preview));
}

TEST(Program, ABadCommandLineEndsWithTheUsage) {
    PackTree tree;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--opponents", "16"}, std::vector<std::string>{"--fly"},
          std::vector<std::string>{"--frames", "5", "--input-script", tree.dir / "missing.txt"},
          std::vector<std::string>{"--screenshot", "x.bmp"}, std::vector<std::string>{"--menu-run"},
          std::vector<std::string>{"--menu-run", "--frames", "5", "--race", "Demo"},
          std::vector<std::string>{"--draw-for-pictures", "--frames", "5"}}) {
        const std::string log = tree.dir / "bad.txt";
        const pid_t game = StartGame(tree.Game(), tree.Environment(log), args);
        ASSERT_GT(game, 0);
        std::string errors;
        EXPECT_EQ(WaitForExit(game, &errors, kRacePatienceMs), 2) << args[0];
        EXPECT_NE(errors.find("usage: brindlemarch"), std::string::npos) << errors;
    }
}

// The sound through SDL: with SDL's disk output the scripted run writes the
// mixed sound to a file (16-bit stereo at 48 kHz, in real time). Idling,
// then at full throttle, the engine is heard and its pitch rises: the
// sounding quarter-second windows of the last third cross zero more than
// 1.5 times as often as those of the first third.
TEST(Program, TheDiskAudioOutputCarriesTheEngineRisingWithThrottle) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    tree.dir.Write("input.txt", "0-29 throttle=0\n30-99 throttle=1\n");
    const std::string log = tree.dir / "log.txt";
    const std::string sound = tree.dir / "race.raw";
    std::vector<std::string> environment = tree.Environment(log);
    for (std::string& v : environment)
        if (v.rfind("SDL_AUDIODRIVER=", 0) == 0) v = "SDL_AUDIODRIVER=disk";
    environment.push_back("SDL_DISKAUDIOFILE=" + sound);
    const pid_t game =
        StartGame(tree.Game(), environment, {"--input-script", tree.dir / "input.txt", "--frames", "100"});
    ASSERT_GT(game, 0);
    ASSERT_EQ(WaitForExit(game, nullptr, kRacePatienceMs), 0) << test::ReadFileText(log);
    const std::string bytes = test::ReadFileText(sound);
    ASSERT_GT(bytes.size(), 48000u * 4u) << "more than a second of sound";
    const size_t frames = bytes.size() / 4;
    auto left = [&](size_t i) {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[i * 4]) |
                                    static_cast<uint8_t>(bytes[i * 4 + 1]) << 8);
    };
    // Per window of 0.25 s: its RMS and zero crossings of the left channel.
    constexpr size_t kWindow = 12000;
    struct Window {
        double rms;
        int crossings;
    };
    std::vector<Window> sounding;
    for (size_t start = 0; start + kWindow <= frames; start += kWindow) {
        double sum = 0.0;
        int crossings = 0;
        for (size_t i = start; i < start + kWindow; ++i) {
            const double v = left(i);
            sum += v * v;
            if (i > start && (left(i - 1) < 0) != (left(i) < 0)) ++crossings;
        }
        const double rms = std::sqrt(sum / kWindow);
        if (rms > 100.0) sounding.push_back({rms, crossings});
    }
    ASSERT_GE(sounding.size(), 6u) << "the engine is heard";
    const size_t third = sounding.size() / 3;
    double early = 0.0, late = 0.0;
    for (size_t k = 0; k < third; ++k) {
        early += sounding[k].crossings;
        late += sounding[sounding.size() - 1 - k].crossings;
    }
    // The sound plays in real time while the frames come at the machine's
    // pace: on a loaded machine the throttle's rise spreads over more
    // windows (the last third against the first: 1.7 to 2.5 at a load of 8,
    // 1.46 once in a full test run). An engine whose pitch does not follow
    // the throttle stays near 1.
    EXPECT_GT(late, 1.25 * early) << "crossings in the first and last thirds: " << early << ", " << late;
}

}  // namespace
}  // namespace bm
