// The career played through the game executable on a fresh data pack: the
// menus walked by the menu run's keys, the races driven by the track pilot,
// the career saved between missions and continued after a restart of the
// program. The first run leaves through the menus and the main menu's quit
// question, the others end by themselves after their frames; no log holds an
// error.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/save_files.h"
#include "frontend/savegame.h"
#include "tests/app/game_process.h"
#include "tests/app/menu_run.h"
#include "tests/app/pack_tree.h"
#include "tests/app/screen_bitmap.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::ErrorLines;
using test::ExpectInOrder;
using test::PackTree;

// The first run's frames: a bound only; the run ends by itself through the
// main menu's quit question some frames before.
constexpr int kFirstRunFrames = 1600;

// Runs the game through the input file for the frames with the track
// pilot, with the picture of the last frame when given; its log. The patience
// grows with the frames: the first run draws two races, one of three cars.
std::string RunGame(const PackTree& tree, const std::string& name, const std::string& input, int frames,
                    const std::string& picture = {}) {
    std::vector<std::string> more = {"--pilot"};
    if (!picture.empty()) more.insert(more.end(), {"--screenshot", picture});
    const int patience = frames > 800 ? 2 * test::kRacePatienceMs : test::kRacePatienceMs;
    return test::RunMenuGame(tree, name, input, frames, more, patience);
}

// The case as the savegame of the name holds it (the pack's texts read from
// the game folder).
struct SavedCareer {
    SavedCareer(const PackTree& tree, const std::string& nameIn) : cwd(tree.Game()), name(nameIn) {
        frontEnd = std::make_unique<FrontEnd>(windows);
        frontEnd->Saves = SaveFolder{tree.DataHome() + "/Korvane/BrindleMarch"};
        ResetGameState(*frontEnd, name.c_str());
        SaveName save;
        save.Name = name;
        loaded = LoadSavegame(frontEnd->Saves, save, *frontEnd);
    }
    CaseRecord* Case(int32_t id) const {
        const int32_t index = frontEnd->Career->FindCaseIndex(id);
        return index >= 0 ? &frontEnd->Career->Cases[static_cast<size_t>(index)] : nullptr;
    }
    test::ScopedCurrentDir cwd;
    std::string name;
    test::FakeWindowSystem windows;
    std::unique_ptr<FrontEnd> frontEnd;
    bool loaded = false;
};

// The first start on a fresh pack: a new career under a typed name; the
// career menu's first entry starts the first case's first mission, the
// drive through the gate north of the start, which the pilot drives and
// wins; the race's end opens the results (passed over for the career's
// first mission), the stop that saves the career, and the next mission, the
// race against the computer drivers, loads (the keys in it count from the
// frame it is ready in, however long its load took). On the same scenery
// only its cars load, and its race starts afresh as a restart does: its
// triggers are read again and its rewind ring holds its own cars (a frame
// the ring cannot store is an error of the log). Once that race runs, the
// pause menu's quit leads back to the career menu, whose Escape saves the
// career and leads to the main menu, whose quit question ends the game.
// The second start continues the saved career from the main menu into the career menu
// (its picture), the third from there into that next mission.
TEST(Program, ACareerIsPlayedFromTheMainMenuSavedAndContinuedAfterARestart) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string first = RunGame(tree, "first",
                                      "# the main menu: new career, the name typed over the default\n"
                                      "10 menu=confirm\n"
                                      "20 type=Tester\n"
                                      "26 menu=confirm\n"
                                      "# the career menu: go on with the career\n"
                                      "80 menu=confirm\n"
                                      "# the second mission, well after its fly-by and\n"
                                      "# countdown: the pause menu's quit, and yes\n"
                                      "ready2+500 menu=cancel\n"
                                      "ready2+510 menu=down\nready2+514 menu=down\n"
                                      "ready2+518 menu=down\nready2+522 menu=down\n"
                                      "ready2+530 menu=confirm\n"
                                      "ready2+536 menu=left\n"
                                      "ready2+540 menu=confirm\n"
                                      "# the career menu back to the main menu (saving the\n"
                                      "# career), then its quit question: yes\n"
                                      "ready2+560 menu=cancel\n"
                                      "ready2+620 menu=down\nready2+624 menu=down\nready2+628 menu=down\n"
                                      "ready2+632 menu=down\nready2+636 menu=down\nready2+640 menu=down\n"
                                      "ready2+650 menu=confirm\n"
                                      "ready2+656 menu=left\n"
                                      "ready2+660 menu=confirm\n",
                                      kFirstRunFrames);
    ExpectInOrder(
        first,
        {"Mission 7 of case 3: \"Demo\" track 1, race mode 20, 1 cars", "FrontEndEvent: LoadReadyRace",
         "Scripted run: race ready at frame ", "Scripted run: race left at frame ", "FrontEndEvent: QuitRace",
         "Results: mission 7 of case 3 won", "Mission 4 of case 3: \"Demo\" track 0, race mode 1, 3 cars",
         "Car swap: ", "Triggers: loaded Scenarios\\Demo\\V1\\Demo.trg", "FrontEndEvent: LoadReadyRace",
         "Scripted run: race ready at frame ", "FrontEndEvent: EngineMenu"});
    EXPECT_EQ(ErrorLines(first), std::vector<std::string>{});
    // The career menu unloaded the race; the quit question ended the game
    // before the run's last frame.
    EXPECT_EQ(test::NumberAfter(first, "Race frames"), -1) << first;
    EXPECT_EQ(first.find("menu frames"), std::string::npos) << first;
    {
        const SavedCareer saved(tree, "Tester");
        ASSERT_TRUE(saved.loaded);
        const CaseRecord* record = saved.Case(3);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->CurrentMission, 1) << "saved before the second mission";
        EXPECT_EQ(record->SecondFlag, 1) << "the first mission won";
    }

    const std::string picture = tree.dir / "career_menu.bmp";
    const std::string second = RunGame(tree, "second",
                                       "# the main menu: continue the savegame\n"
                                       "10 menu=confirm\n",
                                       60, picture);
    EXPECT_NE(second.find("Scripted run: 60 menu frames"), std::string::npos) << second;
    EXPECT_EQ(second.find("Mission "), std::string::npos) << second;
    EXPECT_EQ(ErrorLines(second), std::vector<std::string>{});
    test::Picture actual;
    ASSERT_TRUE(test::ReadScreenBitmap(picture, &actual)) << second;
    static_cast<void>(test::CompareWithReferenceIn(actual, "tests/app/reference", "career_menu_continued"));

    const std::string third = RunGame(tree, "third",
                                      "# the main menu: continue the savegame\n"
                                      "10 menu=confirm\n"
                                      "# the career menu: go on with the career\n"
                                      "60 menu=confirm\n",
                                      200);
    ExpectInOrder(third, {"Mission 4 of case 3: \"Demo\" track 0, race mode 1, 3 cars",
                          "FrontEndEvent: LoadReadyRace", "Scripted run: 200 menu frames"});
    EXPECT_EQ(third.find("Mission 7 of case 3"), std::string::npos) << third;
    EXPECT_EQ(ErrorLines(third), std::vector<std::string>{});
}

}  // namespace
}  // namespace bm
