// The career played through the game executable on a fresh data pack: the
// menus walked by the menu run's keys, the races driven by the track pilot,
// the career saved between missions and continued after a restart of the
// program. Each run ends by itself after its frames; its log holds no error.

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

// The first run's frames: the menus, the first mission's load, start,
// drive and end, the stop that saves, and the next mission's load.
constexpr int kFirstRunFrames = 800;

// Runs the game through the input file for the frames with the track
// pilot, with the picture of the last frame when given; its log.
std::string RunGame(const PackTree& tree, const std::string& name, const std::string& input, int frames,
                    const std::string& picture = {}) {
    std::vector<std::string> more = {"--pilot"};
    if (!picture.empty()) more.insert(more.end(), {"--screenshot", picture});
    return test::RunMenuGame(tree, name, input, frames, more);
}

// The case as the savegame of the name holds it (the pack's texts read from
// the game folder).
struct SavedCareer {
    SavedCareer(const PackTree& tree, const std::string& name) : cwd(tree.Game()) {
        frontEnd = std::make_unique<FrontEnd>(windows);
        frontEnd->Saves = SaveFolder{tree.DataHome() + "/Korvane/BrindleMarch"};
        ResetGameState(*frontEnd, name.c_str());
        SaveName save;
        save.Name = name;
        loaded = LoadSavegame(frontEnd->Saves, save, *frontEnd);
    }
    const CaseRecord* Case(int32_t id) const {
        const int32_t index = frontEnd->Career->FindCaseIndex(id);
        return index >= 0 ? &frontEnd->Career->Cases[static_cast<size_t>(index)] : nullptr;
    }
    test::ScopedCurrentDir cwd;
    test::FakeWindowSystem windows;
    std::unique_ptr<FrontEnd> frontEnd;
    bool loaded = false;
};

// The first start on a fresh pack: a new career under a typed name; the
// career menu's first entry starts the first case's first mission, the
// drive through the gate north of the start, which the pilot drives and
// wins; the race's end opens the results (passed over for the career's
// first mission), the stop that saves the career, and the next mission, the
// race against the computer drivers, loads (the frame each race is ready in
// is logged, for input files that time keys in a race). On the same scenery
// only its cars load, and its race starts afresh as a restart does: its
// triggers are read again and its rewind ring holds its own cars (a frame
// the ring cannot store is an error of the log). The second
// start continues the saved career from the main menu into the career menu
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
                                      "80 menu=confirm\n",
                                      kFirstRunFrames);
    ExpectInOrder(
        first,
        {"Mission 7 of case 3: \"Demo\" track 1, race mode 20, 1 cars", "FrontEndEvent: LoadReadyRace",
         "Scripted run: race ready at frame ", "FrontEndEvent: QuitRace", "Results: mission 7 of case 3 won",
         "Mission 4 of case 3: \"Demo\" track 0, race mode 1, 3 cars",
         "Car swap: ", "Triggers: loaded Scenarios\\Demo\\V1\\Demo.trg", "FrontEndEvent: LoadReadyRace",
         "Scripted run: race ready at frame ", "Scripted run: " + std::to_string(kFirstRunFrames)});
    EXPECT_EQ(ErrorLines(first), std::vector<std::string>{});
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
