// The race for two players through the game executable on a fresh data
// pack: the keyboard's player and a second player on the menu run's virtual
// controller choose their cars on the class-and-car page and race in split
// screen; quitting the race leads back to the main menu, whose quit
// question ends the game. The log holds no error.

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
// options and the pack's track open the class-and-car page, where the
// keyboard's player (panel 1) and the pad's (panel 2) join; the second
// takes the class's next car and the next paint, the first gets ready (the
// page's picture, the two cars turning in their previews), then the
// second: the race loads with both cars. Both drive a few seconds after
// the countdown (the race's picture, the two views one over the other);
// the pause menu's quit leaves the race, and two steps back reach the main
// menu (the race's options, if shown, lead back to the career menu, which
// unloads the race and leads to the main menu).
TEST(Program, TwoPlayersChooseTheirCarsAndRaceInSplitScreen) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string log = test::RunMenuGame(
        tree, "split",
        "# the main menu: new career, the name typed over the default\n"
        "10 menu=confirm\n"
        "20 type=Tester\n"
        "26 menu=confirm\n"
        "# the career menu: the race for several players, its options\n"
        "# and the pack's track\n"
        "80 menu=down\n"
        "84 menu=down\n"
        "90 menu=confirm\n"
        "100 menu=confirm\n"
        "106 menu=confirm\n"
        "# the class-and-car page\n"
        "116 menu=confirm\n"
        "120 pad1=confirm\n"
        "126 pad1=down\n"
        "132 pad1=pagedown\n"
        "140 menu=confirm\n"
        "170 picture=class_car_page.bmp\n"
        "176 pad1=confirm\n"
        "# the race: both drive after the countdown, then the pause\n"
        "# menu's quit, and yes\n"
        "270-359 throttle=1\n"
        "350 picture=split_race.bmp\n"
        "360 menu=cancel\n"
        "370 menu=down\n374 menu=down\n378 menu=down\n382 menu=down\n"
        "390 menu=confirm\n"
        "396 menu=left\n"
        "400 menu=confirm\n"
        "# back to the main menu, then its quit question: yes\n"
        "420 menu=cancel\n"
        "450 menu=cancel\n"
        "500 menu=down\n504 menu=down\n508 menu=down\n512 menu=down\n516 menu=down\n520 menu=down\n"
        "530 menu=confirm\n"
        "536 menu=left\n"
        "540 menu=confirm\n",
        700);
    test::ExpectInOrder(log, {"Port #2: Virtual pad 1", "Split-screen race: 2 players",
                              "FrontEndEvent: LoadReadyRace", "FrontEndEvent: EngineMenu"});
    EXPECT_EQ(test::ErrorLines(log), std::vector<std::string>{});
    // The career menu unloaded the race; the quit question ended the game
    // before its last frame.
    EXPECT_EQ(test::NumberAfter(log, "Race frames"), -1) << log;
    EXPECT_EQ(log.find("menu frames"), std::string::npos) << log;
    for (const std::string& name : {std::string("class_car_page"), std::string("split_race")}) {
        test::Picture actual;
        ASSERT_TRUE(test::ReadScreenBitmap(tree.Game() + "/" + name + ".bmp", &actual)) << name << "\n"
                                                                                        << log;
        static_cast<void>(test::CompareWithReferenceIn(actual, "tests/app/reference", name));
    }
}

}  // namespace
}  // namespace bm
