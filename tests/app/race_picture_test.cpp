// The scripted run's pictures: the pack's car on the Demo loop and in the
// streets of the Town, against reference pictures.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/app/pack_tree.h"
#include "tests/app/screen_bitmap.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::kRacePatienceMs;
using test::PackTree;
using test::ReadScreenBitmap;
using test::StartGame;
using test::WaitForExit;

// The pack's car on the Demo loop after 100 frames of 40 ms with the
// throttle open, from the chase camera, by day and at night (headlights,
// lamps and flares), and the six-wheel car with the pack's trailer in tow
// (the trailer's crates lit, its wheels and its ground shadow); and the
// pack's car standing at the start seen from its cockpit by day and at
// night, lit and post-processed as the player sees it (the camera key
// pressed twice: far chase, then the cockpit; the steering held at full
// left lock); against reference pictures.
// And the pack's car driving off along the Town's ring, past the houses,
// the pavements and the street lamps towards the level crossing, by day and
// at night (lit windows, the lamps and their light on the street); and a
// Town race 16 s on, the track pilot at the wheel, with the town's traffic
// on the street beside and ahead of the player's car.
// The HUD: the rear-view mirror at the top centre by day and at night (its
// key pressed); the instrument cluster in every picture from the chase camera
// (it fades out in the cockpit); the start countdown's "3" 3.12 s after the
// start of the race; and in the first mission of the career the script's
// message after three seconds on its event plate.
struct PictureRun {
    const char* name;
    const char* hour;
    const char* car;  // null: the race's own
    const char* input;
    const char* scenario = nullptr;  // null: the launch's own ("Demo")
    const char* frames = "100";
    const char* mission = nullptr;  // null: the free race
    bool pilot = false;             // the track pilot drives (no input script)
};

constexpr const char* kDriving = "0-39 throttle=1\n40-99 throttle=0.6 steer=0\n";
// The same with the mirror key (a race key, read before the step) pressed
// in frame 10.
constexpr const char* kDrivingMirror =
    "0-39 throttle=1\n40-99 throttle=0.6 steer=0\n10 throttle=1 actions=400\n";
constexpr const char* kCockpit = "0-99 steer=-1\n70 steer=-1 actions=4\n72 steer=-1 actions=4\n";
const PictureRun kPictureRuns[] = {
    {"race_day", "12", nullptr, kDrivingMirror},
    {"race_night", "22", nullptr, kDrivingMirror},
    {"race_towing", "12", "Kestrel6", kDriving},
    {"race_cockpit", "12", nullptr, kCockpit},
    {"race_cockpit_night", "22", nullptr, kCockpit},
    {"town_day", "12", nullptr, kDriving, "Town"},
    {"town_night", "22", nullptr, kDriving, "Town"},
    {"race_countdown", "12", nullptr, kDriving, nullptr, "78"},
    {"mission_message", "12", nullptr, kDriving, nullptr, "140", "1"},
    {"town_traffic", "12", nullptr, nullptr, "Town", "400", nullptr, true},
};

// One game run per case (ctest spreads the cases over its shards).
class ScriptedRunPicture : public ::testing::TestWithParam<PictureRun> {};

TEST_P(ScriptedRunPicture, ShowsTheCarOnTheDemoLoop) {
    const PictureRun& c = GetParam();
    PackTree tree;
    ASSERT_TRUE(tree.pack);
    const std::string log = tree.dir / "log.txt";
    const std::string picture = tree.dir / "race.bmp";
    std::vector<std::string> arguments = {"--seed", "3"};
    if (c.input != nullptr) {
        tree.dir.Write("input.txt", c.input);
        arguments.insert(arguments.end(), {"--input-script", tree.dir / "input.txt"});
    }
    if (c.pilot) arguments.emplace_back("--pilot");
    arguments.insert(arguments.end(), {"--frames", c.frames, "--hour", c.hour, "--screenshot", picture});
    if (c.mission != nullptr) arguments.insert(arguments.end(), {"--mission", c.mission});
    if (c.car != nullptr) arguments.insert(arguments.end(), {"--car", c.car});
    if (c.scenario != nullptr) arguments.insert(arguments.end(), {"--race", c.scenario});
    const pid_t game = StartGame(tree.Game(), tree.Environment(log), arguments);
    ASSERT_GT(game, 0);
    ASSERT_EQ(WaitForExit(game, nullptr, kRacePatienceMs), 0) << test::ReadFileText(log);
    test::Picture actual;
    ASSERT_TRUE(ReadScreenBitmap(picture, &actual)) << test::ReadFileText(log);
    EXPECT_EQ(actual.width, 320);
    EXPECT_EQ(actual.height, 240);
    if (!test::CompareWithReferenceIn(actual, "tests/app/reference", c.name)) return;  // rewritten
}

INSTANTIATE_TEST_SUITE_P(Program, ScriptedRunPicture, ::testing::ValuesIn(kPictureRuns),
                         [](const testing::TestParamInfo<PictureRun>& run) {
                             return std::string(run.param.name);
                         });

}  // namespace
}  // namespace bm
