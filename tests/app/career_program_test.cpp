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
// The last mission's run: a bound as well (the chase is about 1,200 frames
// after the race is ready at frame 61).
constexpr int kLastRunFrames = 3000;
// The middle mission's run: a bound (the checkpoint run is about 1,850
// frames).
constexpr int kMiddleRunFrames = 3500;
// The runs of the later missions: the track pilot on the pack's mission seed,
// the races run without being drawn (no picture is taken in them; the first
// start draws the career's races).
const std::vector<std::string> kUndrawnMissionRun = {"--pilot", "--seed", "11", "--draw-for-pictures"};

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
    // Writes the career back as the game saves it (the name becomes the
    // one the main menu continues).
    bool Save() {
        SaveName save;
        save.Name = name;
        return SaveSavegame(frontEnd->Saves, save, *frontEnd);
    }
    test::ScopedCurrentDir cwd;
    std::string name;
    test::FakeWindowSystem windows;
    std::unique_ptr<FrontEnd> frontEnd;
    bool loaded = false;
};

// The first start on a fresh pack: the opening videos play to their end
// (the pack holds the first two; the third is missing and skipped), then the
// main menu: a new career under a typed name; the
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
// The second start continues the saved career from the main menu into the
// career menu (its picture), the third from there into that next mission.
TEST(Program, ACareerIsPlayedFromTheMainMenuSavedAndContinuedAfterARestart) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string config = "home/Korvane/BrindleMarch/Config.ini";
    const std::string quiet = test::ReadFileText(tree.dir / config);
    tree.dir.Write(config, "[Resolution]\r\nFullScreen=0\r\nWinXres=320\r\n[Videos]\r\nPlayVideos=1\r\n");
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
                                      "ready2+560 menu=cancel\n" +
                                          test::QuitFromMainMenu("ready2", 620),
                                      kFirstRunFrames);
    ExpectInOrder(
        first,
        {"Video: Videos\\NVX.wmv", "Video: Videos\\Korvane.wmv", "FirstFrame",
         "Mission 7 of case 3: \"Demo\" track 1, race mode 20, 1 cars", "FrontEndEvent: LoadReadyRace",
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

    // The later starts without the videos.
    tree.dir.Write(config, quiet);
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

// A mission in the middle of the case, from a career saved before it: the
// pilot wins the checkpoint run; its results offer the next mission and
// the hub, and their confirm goes on: the stop that saves the career, then
// the chase through the Town loads. The savegame written in that stop
// holds the case at its last mission; the chase is left through the pause
// menu, and the career menu and the main menu lead to the quit question.
// The keys count from the frames the races were left in and ready in.
TEST(Program, AWonMissionGoesOnToTheNextThroughTheSavingStop) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    {
        SavedCareer career(tree, "Tester");
        CaseRecord* record = career.Case(3);
        ASSERT_NE(record, nullptr);
        record->Started = 1;
        record->SecondFlag = 1;
        record->CurrentMission = 2;
        ASSERT_TRUE(career.Save());
    }
    const std::string log =
        test::RunMenuGame(tree, "middle",
                          "# the main menu: continue the savegame\n"
                          "10 menu=confirm\n"
                          "# the career menu: go on with the career\n"
                          "60 menu=confirm\n"
                          "# the results: on to the next mission\n"
                          "left1+60 menu=confirm\n"
                          "# the chase: the pause menu's quit, and yes\n"
                          "ready2+100 menu=cancel\n"
                          "ready2+110 menu=down\nready2+114 menu=down\n"
                          "ready2+118 menu=down\nready2+122 menu=down\n"
                          "ready2+130 menu=confirm\n"
                          "ready2+136 menu=left\n"
                          "ready2+140 menu=confirm\n"
                          "# the career menu, then the main menu's quit question\n"
                          "ready2+160 menu=cancel\n" +
                              test::QuitFromMainMenu("ready2", 220),
                          kMiddleRunFrames, kUndrawnMissionRun, 2 * test::kRacePatienceMs);
    ExpectInOrder(log, {"Mission 5 of case 3: \"Demo\"", "Scripted run: race ready at frame ",
                        "Scripted run: race left at frame ", "Results: mission 5 of case 3 won",
                        "Mission 6 of case 3: \"Town\"", "Scripted run: race ready at frame ",
                        "FrontEndEvent: EngineMenu"});
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{});
    EXPECT_EQ(log.find("menu frames"), std::string::npos) << "the quit question ended the game\n" << log;
    const SavedCareer saved(tree, "Tester");
    ASSERT_TRUE(saved.loaded);
    const CaseRecord* record = saved.Case(3);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->CurrentMission, 3) << "saved before the last mission";
    EXPECT_FALSE(record->Done());
}

// The case's last mission, from a career saved before it: the main menu
// continues the savegame and the career menu goes on with the case, whose
// chase through the Town the pilot wins. The race's end opens the results
// (their picture: the mission accomplished, one button), whose confirm
// closes the case on the unlocks page (its picture: the case it releases),
// which saves the career; its confirm leads to the career hub (its
// picture: the career's ratings), whose Escape leads to the career menu and
// that one's to the main menu, which saves again, and its quit question
// ends the game. Every key after the race counts from the frame the race
// was left in. The savegame read back holds the case solved and the case
// it releases. The run starts the random generators as the pack's mission
// runs do (seed 11): the chase is the same on every run of a seed, and on
// seed 1 the pilot, turning hard for the fleeing car at the first corner,
// runs into a house front and stays there. Its pictures are of the pages
// after the chase, which is not drawn.
TEST(Program, TheCasesLastMissionClosesTheCaseOnTheUnlocksPageAndTheHub) {
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    {
        SavedCareer career(tree, "Tester");
        CaseRecord* record = career.Case(3);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->MissionCount(), 4);
        record->Started = 1;
        record->SecondFlag = 1;
        record->CurrentMission = 3;
        ASSERT_TRUE(career.Save());
        ASSERT_FALSE(career.frontEnd->Career->IsCaseReleased(2));
    }
    const std::string log = test::RunMenuGame(tree, "last",
                                              "# the main menu: continue the savegame\n"
                                              "10 menu=confirm\n"
                                              "# the career menu: go on with the career\n"
                                              "60 menu=confirm\n"
                                              "# the results once they have come in, then on\n"
                                              "left1+40 picture=case_results.bmp\n"
                                              "left1+60 menu=confirm\n"
                                              "# the unlocks page once saved, then the hub\n"
                                              "left1+110 picture=case_unlocks.bmp\n"
                                              "left1+130 menu=confirm\n"
                                              "left1+180 picture=career_hub.bmp\n"
                                              "# the career menu and the main menu (saving the\n"
                                              "# career), then its quit question: yes\n"
                                              "left1+200 menu=cancel\n"
                                              "left1+230 menu=cancel\n" +
                                                  test::QuitFromMainMenu("left1", 290),
                                              kLastRunFrames, kUndrawnMissionRun, 2 * test::kRacePatienceMs);
    ExpectInOrder(log, {"Mission 6 of case 3: \"Town\"", "FrontEndEvent: LoadReadyRace",
                        "Scripted run: race ready at frame ", "Scripted run: race left at frame ",
                        "FrontEndEvent: QuitRace", "Results: mission 6 of case 3 won",
                        "Screenshot: case_results.bmp saved", "Screenshot: case_unlocks.bmp saved",
                        "Screenshot: career_hub.bmp saved"});
    EXPECT_EQ(log.find("Mission 7 of case 3"), std::string::npos) << log;
    EXPECT_EQ(ErrorLines(log), std::vector<std::string>{});
    EXPECT_EQ(log.find("menu frames"), std::string::npos) << "the quit question ended the game\n" << log;
    {
        const SavedCareer saved(tree, "Tester");
        ASSERT_TRUE(saved.loaded);
        const CaseRecord* record = saved.Case(3);
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->Done()) << record->DoneState;
        EXPECT_EQ(record->CurrentMission, 0) << "a solved case starts again at its first mission";
        EXPECT_TRUE(saved.frontEnd->Career->IsCaseReleased(2)) << "released by the case";
    }
    for (const char* name : {"case_results", "case_unlocks", "career_hub"}) {
        test::Picture actual;
        ASSERT_TRUE(test::ReadScreenBitmap(tree.Game() + "/" + name + ".bmp", &actual)) << name << "\n"
                                                                                        << log;
        static_cast<void>(test::CompareWithReferenceIn(actual, "tests/app/reference", name));
    }
}

}  // namespace
}  // namespace bm
