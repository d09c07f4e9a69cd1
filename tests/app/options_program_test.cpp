// The options page end to end: two settings changed in the game's options
// page take effect at once on the display (the window and the device made
// for the new size, the pages drawn again in it), are written into
// "Config.ini" with every other line kept, and survive a restart of the
// game: the second start opens in the new window and its options page shows
// them. (The pictures stay off the main menu, which shows the user's name.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/game_process.h"
#include "tests/app/pack_tree.h"
#include "tests/app/screen_bitmap.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::kRacePatienceMs;
using test::PackTree;
using test::ReadScreenBitmap;
using test::StartGame;
using test::WaitForExit;

// The main menu's focus starts on "New career": three steps down reach the
// options.
constexpr const char* kToTheOptions =
    "10 menu=down\n"
    "14 menu=down\n"
    "18 menu=down\n"
    "24 menu=confirm\n";

// One scripted run of the menus: its picture, of the expected size, against
// its reference, and its log, which names no failure.
void RunMenus(PackTree& tree, const std::string& name, const std::string& input, const char* frames,
              int32_t width, int32_t height) {
    SCOPED_TRACE(name);
    tree.dir.Write(name + ".txt", input);
    const std::string log = tree.dir / (name + "-log.txt");
    const std::string picture = tree.dir / (name + ".bmp");
    // The pictures in English, whatever the machine's language.
    std::vector<std::string> environment = tree.Environment(log);
    environment.push_back("LANG=en_GB.UTF-8");
    const pid_t game = StartGame(tree.Game(), environment,
                                 {"--menu-run", "--input-script", tree.dir / (name + ".txt"), "--frames",
                                  frames, "--screenshot", picture});
    EXPECT_GT(game, 0);
    if (game <= 0) return;
    EXPECT_EQ(WaitForExit(game, nullptr, kRacePatienceMs), 0) << test::ReadFileText(log);
    const std::string text = test::ReadFileText(log);
    EXPECT_NE(text.find(std::string("Scripted run: ") + frames + " menu frames"), std::string::npos) << text;
    for (const char* failure : {"failed", "cannot", "could not", "not written"})
        EXPECT_EQ(text.find(failure), std::string::npos) << failure << "\n" << text;
    test::Picture actual;
    EXPECT_TRUE(ReadScreenBitmap(picture, &actual)) << text;
    EXPECT_EQ(actual.width, width);
    EXPECT_EQ(actual.height, height);
    if (actual.width == width && actual.height == height)
        (void)test::CompareWithReferenceIn(actual, "tests/app/reference", name.c_str());
}

TEST(Program, OptionsChangedInTheOptionsPageSurviveARestart) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    // A wide window 320 pixels across, a comment and keys the page does not
    // own.
    const std::string config = tree.DataHome() + "/Korvane/BrindleMarch/Config.ini";
    tree.dir.Write("home/Korvane/BrindleMarch/Config.ini",
                   "; written by hand\r\n"
                   "[Resolution]\r\nFullScreen=0\r\nWideWindow=1\r\nWinXres=320\r\nCarShadow3D=2\r\n"
                   "[Videos]\r\nPlayVideos=0\r\n");

    // The first start: the display mode set to the 4:3 window and the window
    // one step wider (the stored 320, then 512, 608 ...); back to the main
    // menu, and the options page again, now in the new window.
    RunMenus(tree, "options_applied",
             std::string(kToTheOptions) +
                 "# the display mode: from the wide window to the 4:3 one\n"
                 "44 menu=confirm\n50 menu=down\n56 menu=confirm\n"
                 "# the window size: from 320 to 512 pixels across\n"
                 "62 menu=down\n66 menu=down\n72 menu=confirm\n78 menu=down\n84 menu=confirm\n"
                 "# back: the settings are applied\n"
                 "94 menu=cancel\n"
                 "# the options again\n"
                 "110 menu=down\n114 menu=down\n118 menu=down\n124 menu=confirm\n",
             "160", 512, 384);
    const std::string written = test::ReadFileText(config);
    for (const char* line : {"; written by hand\r\n", "FullScreen=0\r\n", "WideWindow=0\r\n",
                             "WinXres=512\r\n", "CarShadow3D=2\r\n", "[Videos]\r\nPlayVideos=0\r\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;

    // The second start opens in that window; its options page, on the
    // window size, lists the 4:3 sizes with 512 x 384 ticked.
    RunMenus(tree, "options_restarted", std::string(kToTheOptions) + "44 menu=down\n48 menu=down\n", "70",
             512, 384);
    EXPECT_EQ(test::ReadFileText(config), written) << "the second start changed nothing";
}

}  // namespace
}  // namespace bm
