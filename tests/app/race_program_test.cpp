// End-to-end runs of the game on the data pack: the race the front end
// starts, the scripted run with its pictures, and the command line.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

// A game folder that holds the data pack starts a race after the opening
// videos: the race loads on its thread, "LoadReadyRace" reaches the front
// end and race frames run until the window closes; the race is unloaded on
// the way out.
TEST(Program, AGameFolderWithTheDataPackStartsARace) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string log = tree.dir / "log.txt";
    const pid_t game = StartGame(tree.Game(), tree.Environment(log));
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

TEST(Program, ABadCommandLineEndsWithTheUsage) {
    PackTree tree;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--opponents", "16"}, std::vector<std::string>{"--fly"},
          std::vector<std::string>{"--frames", "5", "--input-script", tree.dir / "missing.txt"},
          std::vector<std::string>{"--screenshot", "x.bmp"}}) {
        const std::string log = tree.dir / "bad.txt";
        const pid_t game = StartGame(tree.Game(), tree.Environment(log), args);
        ASSERT_GT(game, 0);
        std::string errors;
        EXPECT_EQ(WaitForExit(game, &errors, kRacePatienceMs), 2) << args[0];
        EXPECT_NE(errors.find("usage: brindlemarch"), std::string::npos) << errors;
    }
}

}  // namespace
}  // namespace bm
