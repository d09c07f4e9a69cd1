// The race for two players through the game executable on a fresh data
// pack: the keyboard's player and a second player on the menu run's virtual
// controller choose their cars on the class-and-car page and race one lap
// in split screen, each car driven by the track pilot; the finished race
// shows its results, which lead back through the race's options and the
// career menu to the main menu, whose quit question ends the game. The log
// holds no error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/menu_run.h"
#include "tests/app/pack_tree.h"
#include "tests/app/screen_bitmap.h"

namespace bm {
namespace {

using test::PackTree;

// The new career's career menu leads to the race for several players: its
// options (one lap) and the pack's track open the class-and-car page, where
// the keyboard's player (panel 1) and the pad's (panel 2) join; the second
// takes the class's next car and the next paint, the first gets ready (the
// page's picture, the two cars turning in their previews), then the
// second: the race loads with both cars, and the pilot drives each of them
// round the loop (the race's picture, the two views one over the other).
// Both finish and set their lap times; the race's end opens the results
// (their picture: both players with their times), whose confirm leads to
// the race's options, from there to the career menu, which unloads the
// race, and on to the main menu. The race is drawn only in the second
// before each picture (--draw-for-pictures), the rest of its lap is run
// without being drawn.
TEST(Program, TwoPlayersChooseTheirCarsRaceALapInSplitScreenAndSeeTheResults) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string log = test::RunMenuGame(
        tree, "split",
        "# the main menu: new career, the name typed over the default\n"
        "10 menu=confirm\n"
        "20 type=Tester\n"
        "26 menu=confirm\n"
        "# the career menu: the race for several players, its options\n"
        "# (the laps down to one) and the pack's track\n"
        "80 menu=down\n"
        "84 menu=down\n"
        "90 menu=confirm\n"
        "94 menu=down\n97 menu=down\n100 menu=down\n103 menu=down\n"
        "106 menu=left\n109 menu=left\n"
        "114 menu=confirm\n"
        "120 menu=confirm\n"
        "# the class-and-car page\n"
        "130 menu=confirm\n"
        "134 pad1=confirm\n"
        "140 pad1=down\n"
        "146 pad1=pagedown\n"
        "154 menu=confirm\n"
        "184 picture=class_car_page.bmp\n"
        "190 pad1=confirm\n"
        "# the race, one lap of about 1,500 frames after the countdown,\n"
        "# then the results\n"
        "500 picture=split_race.bmp\n"
        "2120 picture=split_results.bmp\n"
        "2150 menu=confirm\n"
        "# the race's options and the career menu back to the main menu,\n"
        "# then its quit question: yes\n"
        "2180 menu=cancel\n"
        "2210 menu=cancel\n"
        "2260 menu=down\n2264 menu=down\n2268 menu=down\n2272 menu=down\n2276 menu=down\n2280 menu=down\n"
        "2290 menu=confirm\n"
        "2296 menu=left\n"
        "2300 menu=confirm\n",
        2500, {"--pilot", "--draw-for-pictures"}, 3 * test::kRacePatienceMs);
    test::ExpectInOrder(log, {"Port #2: Virtual pad 1", "Split-screen race: 2 players",
                              "FrontEndEvent: LoadReadyRace", "Lap record: car ", "FrontEndEvent: QuitRace"});
    EXPECT_EQ(log.find("FrontEndEvent: EngineMenu"), std::string::npos) << "left through the pause menu\n"
                                                                        << log;
    for (const char* car : {"Lap record: car 0, ", "Lap record: car 1, "})
        EXPECT_NE(log.find(car), std::string::npos) << car << "\n" << log;
    EXPECT_EQ(test::ErrorLines(log), std::vector<std::string>{});
    // The career menu unloaded the race; the quit question ended the game
    // before its last frame.
    EXPECT_EQ(test::NumberAfter(log, "Race frames"), -1) << log;
    EXPECT_EQ(log.find("menu frames"), std::string::npos) << log;
    for (const std::string& name :
         {std::string("class_car_page"), std::string("split_race"), std::string("split_results")}) {
        test::Picture actual;
        ASSERT_TRUE(test::ReadScreenBitmap(tree.Game() + "/" + name + ".bmp", &actual)) << name << "\n"
                                                                                        << log;
        static_cast<void>(test::CompareWithReferenceIn(actual, "tests/app/reference", name));
    }
}

}  // namespace
}  // namespace bm
