// The headless race run: the data pack's car on the Demo loop with the track
// pilot against the golden trace, runs that repeat exactly, the comparison's
// summary of a changed value, the input file, and a simulation step that
// allocates nothing.
//
// To rewrite the golden trace after an intended change of the race:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R race_run
//
// and quote the comparison's summary of the old file in the change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/race_views.h"
#include "control/simulation_step.h"
#include "effects/clouds.h"
#include "effects/skid_marks.h"
#include "tests/support/allocation_count.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_input.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"

namespace bm::race_run {
namespace {

constexpr const char* kGolden = BM_GOLDEN_DIR "/demo_pilot.trace";
constexpr const char* kGoldenSetBack = BM_GOLDEN_DIR "/demo_setback.trace";
constexpr const char* kGoldenTowing = BM_GOLDEN_DIR "/demo_towing.trace";
constexpr const char* kGoldenMissionEvents = BM_GOLDEN_DIR "/demo_m01.events";
constexpr const char* kGoldenCareerMissionEvents = BM_GOLDEN_DIR "/demo_mission1.events";
// The start's fly-by (1.6 s), its countdown and one lap of the loop at the
// pilot's 20 m/s.
constexpr int32_t kLapFrames = 1800;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RaceRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::CopyDataPack(dir.path()));
        options.gameFolder = dir.path();
        options.pilot = true;
        options.pilotSpeed = 20.0f;
        options.frames = 300;
        options.seed = 11;
    }
    test::TempDir dir;
    RaceRunOptions options;
};

// The trace against a golden file; with BM_UPDATE_GOLDEN set the file is
// rewritten (and the test skipped) instead.
void CompareWithGolden(const char* path, const std::string& trace) {
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        const std::string old = ReadText(path);
        std::ofstream(path, std::ios::binary) << trace;
        std::printf("rewrote %s; before: %s\n", path,
                    DescribeDifference(CompareTraces(old, trace, 0.0)).c_str());
        GTEST_SKIP() << "golden trace rewritten";
    }
    const std::string golden = ReadText(path);
    ASSERT_FALSE(golden.empty()) << "no golden trace " << path << " (BM_UPDATE_GOLDEN=1 writes it)";
    const TraceDifference d = CompareTraces(golden, trace, 0.0);
    EXPECT_TRUE(d.same) << DescribeDifference(d);
}

TEST_F(RaceRunTest, ThePackCarOnTheDemoLoopFollowsTheGoldenTrace) {
    options.frames = kLapFrames;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(run.framesRun, options.frames);
    CompareWithGolden(kGolden, run.trace);
    EXPECT_NE(run.trace.find(" event call OnLapDone(car0,1)"), std::string::npos)
        << "the pilot lapped the loop";
}

// The first frames of the golden lap from the cockpit, the rear-view
// mirror drawn from the end of the fly-by on: the mirror changes nothing the
// race reads. The run's trace equals the same run's without the mirror (its
// car's mirror taken away before every frame), and apart from the camera
// lines (and the hashes over them) the golden lap's.
class MirrorSwitch final : public RaceRunObserver {
public:
    explicit MirrorSwitch(bool mirror) : mirror_(mirror) {}
    void BeforeFrame(int32_t) override {
        if (!mirror_) Cars()[0].CockpitHasMirror = 0;
    }
    void AfterFrame(int32_t) override { drawn += CurrentRaceViews().MirrorRendered[0] ? 1 : 0; }
    int32_t drawn = 0;

private:
    bool mirror_;
};

// The trace's lines but those of the camera and the hashes, up to the end
// of a frame's block.
std::string WithoutCamera(const std::string& trace, int32_t lastFrame) {
    std::istringstream in(trace);
    std::string line, out;
    const std::string end = std::to_string(lastFrame) + " hash ";
    while (std::getline(in, line)) {
        if (line.rfind(end, 0) == 0) break;
        if (line.find(" camera ") != std::string::npos || line.find(" hash ") != std::string::npos) continue;
        out += line + "\n";
    }
    return out;
}

TEST_F(RaceRunTest, TheCockpitMirrorChangesNothingTheRaceReads) {
    options.camera = 3;
    options.frames = 70;
    MirrorSwitch withMirror(true), without(false);
    options.observer = &withMirror;
    const RaceRunResult drawn = RunHeadlessRace(options);
    ASSERT_TRUE(drawn.loaded) << drawn.error;
    options.observer = &without;
    const RaceRunResult plain = RunHeadlessRace(options);
    ASSERT_TRUE(plain.loaded) << plain.error;
    EXPECT_GE(withMirror.drawn, 25) << "the mirror after the fly-by";
    EXPECT_EQ(without.drawn, 0);
    const TraceDifference d = CompareTraces(plain.trace, drawn.trace, 0.0);
    EXPECT_TRUE(d.same) << DescribeDifference(d);
    const std::string golden = WithoutCamera(ReadText(kGolden), options.frames - 1);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(WithoutCamera(drawn.trace, options.frames - 1), golden);
}

// Watches the player's car leave the track and come back: the frames it
// stood off the track, its set-backs and whether it stands on the track
// after the last one.
class SetBackWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t frame) override {
        const Car& car = Cars()[0];
        if (car.OnTrack == 0) ++offTrackFrames;
        if (car.RespawnDone != 0 && !placed) {
            ++setBacks;
            placedFrame = frame;
            placedZ = car.Pos[2];
        }
        placed = car.RespawnDone != 0;
        onTrackAtEnd = car.OnTrack != 0;
    }
    int32_t offTrackFrames = 0;
    int32_t setBacks = 0;
    int32_t placedFrame = -1;
    float placedZ = 0.0f;
    bool placed = false;
    bool onTrackAtEnd = false;
};

TEST_F(RaceRunTest, ThePackCarThatLeavesTheDemoTrackIsSetBackOnIt) {
    // Full throttle straight on from the start: the road bends away and the
    // car drives on across the meadow until it is far enough off the track,
    // then brakes to a stand there (rolling on, it would wander over the
    // meadow's slopes; held longer, the brake would reverse it); after the
    // grace period and the countdown it stands on the road again.
    const std::string input = dir.path() + "/away.txt";
    std::ofstream(input) << "0-380 throttle=1\n380-420 brake=1\n";
    options.pilot = false;
    options.inputFile = input;
    options.frames = 700;
    options.traceEvery = 10;
    SetBackWatch watch;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_GT(watch.offTrackFrames, 50);
    EXPECT_EQ(watch.setBacks, 1);
    EXPECT_TRUE(watch.onTrackAtEnd);
    CompareWithGolden(kGoldenSetBack, run.trace);
}

TEST_F(RaceRunTest, ARunRepeatsExactlyAfterAnUnloadAndTwoRunsAgree) {
    options.frames = 150;
    std::string out;
    std::string err;
    options.runs = 2;  // load, run, unload, load, run
    EXPECT_EQ(RaceRunMain(options, out, err), 0) << err;
    options.runs = 1;
    options.writePack = false;
    const RaceRunResult a = RunHeadlessRace(options);
    const RaceRunResult b = RunHeadlessRace(options);
    ASSERT_TRUE(a.loaded && b.loaded);
    EXPECT_EQ(a.trace, b.trace);
    // Another seed draws other numbers.
    options.seed = 12;
    const RaceRunResult c = RunHeadlessRace(options);
    EXPECT_NE(c.trace, a.trace);
}

// A race restarted on the main thread is the race a fresh load starts: 200
// frames of the pilot's race, the reload, 200 frames against a fresh
// load's first 200 (without the load's own "LoadReadyRace").
TEST_F(RaceRunTest, AReloadedRaceRunsAsAFreshLoad) {
    options.frames = 200;
    const RaceRunResult fresh = RunHeadlessRace(options);
    ASSERT_TRUE(fresh.loaded) << fresh.error;
    options.writePack = false;
    options.reloadAfter = 200;
    const RaceRunResult reloaded = RunHeadlessRace(options);
    ASSERT_TRUE(reloaded.loaded) << reloaded.error;
    EXPECT_TRUE(reloaded.leftovers.None()) << reloaded.leftovers.Describe();
    std::string expected = fresh.trace;
    const std::string loadReady = "0 event post LoadReadyRace(0)\n";
    const size_t at = expected.find(loadReady);
    ASSERT_NE(at, std::string::npos);
    expected.erase(at, loadReady.size());
    const TraceDifference d = CompareTraces(expected, reloaded.trace, 0.0);
    EXPECT_TRUE(d.same) << DescribeDifference(d);
}

// Counts the clouds a run spawned (the unload empties the pool).
class CountsClouds final : public RaceRunObserver {
public:
    void AfterFrame(int32_t) override { spawned = std::max(spawned, Clouds.spawnTotal); }
    int32_t spawned = 0;
};

// A long race leaves nothing behind that changes the next one: four
// computer cars raise dust on the loop's gravel shoulder, and the second
// race draws the same numbers as the first. (While the race load kept the
// clouds of the last race, a second race of 650 frames or more after one of
// 1000 drew other numbers.)
TEST_F(RaceRunTest, TwoLongRacesInOneProcessGiveTheSameTrace) {
    options.pilot = false;
    options.computer = true;
    options.opponents = 3;
    options.seed = 4;
    options.frames = 1000;
    options.traceEvery = 10;
    options.runs = 2;
    CountsClouds clouds;
    options.observer = &clouds;
    std::string out;
    std::string err;
    EXPECT_EQ(RaceRunMain(options, out, err), 0) << err;
    EXPECT_GT(clouds.spawned, 0) << "the race raised dust";
}

// Loads one model of the pack in the first frame and keeps it.
class KeepsAModel final : public RaceRunObserver {
public:
    void AfterFrame(int32_t frame) override {
        if (frame == 0)
            slot = LoadModel("Scenarios\\Demo\\V1\\Objects\\Laterne.mox",
                             "Scenarios\\Demo\\V1\\Objects\\Textures", false, nullptr, nullptr);
    }
    int32_t slot = -1;
};

TEST_F(RaceRunTest, EveryRunGivesBackWhatItsLoadTookAndARunThatKeepsSomethingFails) {
    options.frames = 60;
    options.opponents = 3;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();

    // A model loaded during the run and never freed is found, and the
    // program fails on it.
    options.writePack = false;
    KeepsAModel keeps;
    options.observer = &keeps;
    const RaceRunResult kept = RunHeadlessRace(options);
    ASSERT_GE(keeps.slot, 0);
    EXPECT_EQ(kept.leftovers.models, 1);
    EXPECT_FALSE(kept.leftovers.physicsWorld);
    EXPECT_FALSE(kept.leftovers.None());
    FreeModel(keeps.slot, true);
    keeps.slot = -1;
    std::string out;
    std::string err;
    options.runs = 2;
    EXPECT_EQ(RaceRunMain(options, out, err), 1);
    EXPECT_NE(err.find("run 1 left behind: "), std::string::npos) << err;
    EXPECT_NE(err.find("1 model(s)"), std::string::npos) << err;
    FreeModel(keeps.slot, true);
}

// The lowest the player's car's up axis came after any step, and how far
// along the track it got.
class UprightWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t /*frame*/) override {
        const CarArray& cars = Cars();
        if (cars.PlayerCar < 0 || cars.PlayerCar >= cars.NumCars) return;
        lowestUp = std::fmin(lowestUp, cars[cars.PlayerCar].Rot[4]);
        distance = cars[cars.PlayerCar].TotalDistance;
    }
    float lowestUp = 1.0f;
    float distance = 0.0f;
};

// Slow frames (a software renderer draws about five a second): the frame
// entry hands out up to 0.2 s a frame and the physics steps at most 1/20 s
// of it. Whatever the frame time, the pilot drives a minute of physics time
// on its wheels and gets past half the loop (a lap is about 10500 units).
TEST_F(RaceRunTest, ThePilotDrivesOnItsWheelsAtAnyFrameTime) {
    struct Case {
        int32_t frameMs;
        int32_t frames;  // 60 s of physics time
    };
    for (const Case& c : {Case{40, 1500}, Case{83, 1200}, Case{120, 1200}, Case{200, 1200}}) {
        SCOPED_TRACE(c.frameMs);
        UprightWatch watch;
        options.observer = &watch;
        options.frameMs = c.frameMs;
        options.frames = c.frames;
        options.noTrace = true;
        const RaceRunResult run = RunHeadlessRace(options);
        options.writePack = false;
        ASSERT_TRUE(run.loaded) << run.error;
        EXPECT_GT(watch.lowestUp, 0.7f) << "the car tipped over";
        EXPECT_GT(watch.distance, 5000.0f) << "the car did not get far";
    }
}

TEST_F(RaceRunTest, TheComparisonNamesTheFirstChangedFrameAndField) {
    options.frames = 40;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    // Change the car's gear in frame 30, and drop the events of frame 0.
    std::string changed = run.trace;
    const size_t line = changed.find("\n30 car0 ");
    ASSERT_NE(line, std::string::npos);
    const size_t gear = changed.find(" Gear=", line);
    ASSERT_NE(gear, std::string::npos);
    changed.replace(gear, 7, " Gear=7");
    const TraceDifference d = CompareTraces(run.trace, changed, 0.0);
    EXPECT_FALSE(d.same);
    EXPECT_EQ(d.frame, 30);
    EXPECT_EQ(d.subject, "car0");
    EXPECT_EQ(d.field, "Gear");
    EXPECT_EQ(d.actual, "7");
    EXPECT_EQ(d.differingFrames, 1);
    const std::string summary = DescribeDifference(d);
    EXPECT_NE(summary.find("frame 30, car0 Gear"), std::string::npos) << summary;
    // The program: the golden file on disk, the exit code and the summary.
    const std::string goldenPath = dir.path() + "/changed.trace";
    std::ofstream(goldenPath, std::ios::binary) << changed;
    options.compareFile = goldenPath;
    options.writePack = false;
    std::string out;
    std::string err;
    EXPECT_EQ(RaceRunMain(options, out, err), 1) << err;
    EXPECT_NE(out.find("frame 30, car0 Gear: golden 7"), std::string::npos) << out;
    EXPECT_TRUE(CompareTraces(run.trace, run.trace, 0.0).same);
}

// The command line names the player's car by its folder, as the game's
// does; a folder that holds no car of the table ends the run with a message.
TEST_F(RaceRunTest, TheCommandLineNamesTheCarByItsFolder) {
    const std::string game = dir.path();
    const char* argv[] = {"bm_race_run", "--game", game.c_str(), "--car", "Kestrel6", "--frames", "1"};
    RaceRunOptions parsed;
    std::string error;
    ASSERT_TRUE(ParseRaceRunArgs(7, argv, parsed, error)) << error;
    EXPECT_EQ(parsed.carFolder, "Kestrel6");
    RaceRunResult run = RunHeadlessRace(parsed);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_NE(run.trace.find(" car 2 "), std::string::npos) << run.trace.substr(0, 200);

    parsed.carFolder = "Nowhere";
    run = RunHeadlessRace(parsed);
    EXPECT_FALSE(run.loaded);
    EXPECT_NE(run.error.find("\"Nowhere\""), std::string::npos) << run.error;
}

TEST(RaceTrace, TheToleranceAcceptsSmallDifferencesOfNumbersOnly) {
    TraceWriter a;
    TraceWriter b;
    for (TraceWriter* w : {&a, &b}) {
        w->BeginFrame(0);
        w->BeginLine("car0");
        w->Float("Speed", w == &a ? 10.0f : 10.0001f);
        w->Int("Gear", 2);
        w->EndLine();
        w->Event(w == &a ? "call OnLapDone(car0,2)" : "call OnLapDone(car0,3)");
        w->EndFrame();
    }
    const TraceDifference exact = CompareTraces(a.Text(), b.Text(), 0.0);
    EXPECT_EQ(exact.field, "Speed");
    const TraceDifference tolerant = CompareTraces(a.Text(), b.Text(), 1e-4);
    EXPECT_EQ(tolerant.subject, "event") << "events compare exactly";
    EXPECT_EQ(tolerant.differingFrames, 1);
    EXPECT_FALSE(CompareTraces("0 car0 x=1\n", "garbage\n", 0.0).error.empty());
}

TEST(RaceInput, TheInputFileHoldsRangesOfControls) {
    std::vector<InputRange> ranges;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript("# start\n0-9 throttle=1\n5 steer=-0.5 actions=40\n20-30 brake=2\n", ranges, error))
        << error;
    EXPECT_EQ(ScriptedInput(ranges, 3), (InputState{0.0f, 1.0f, 0.0f, 0, 0}));
    EXPECT_EQ(ScriptedInput(ranges, 5), (InputState{-0.5f, 0.0f, 0.0f, 0x40, 0}));
    EXPECT_EQ(ScriptedInput(ranges, 12), InputState{});
    EXPECT_EQ(ScriptedInput(ranges, 25).brake, 1.0f) << "clamped";
    const char* bad[] = {"x throttle=1\n", "5-3 throttle=1\n", "1-2 throttle=abc\n", "1 speed=3\n",
                         "1 actions=zz\n"};
    for (const char* text : bad) {
        std::vector<InputRange> r;
        EXPECT_FALSE(ParseInputScript(text, r, error)) << text;
        EXPECT_NE(error.find("input line 1"), std::string::npos) << error;
    }
}

// The menu run's keys: held keys by frame, typed text in the first frame
// of its range, and Return or Escape typed where confirm or cancel is
// pressed.
TEST(InputScript, MenuKeysAndTypedText) {
    std::vector<InputRange> ranges;
    std::string error;
    ASSERT_TRUE(ParseInputScript("10 menu=down\n20-22 menu=confirm\n30 type=Tester\n31 menu=up+cancel\n",
                                 ranges, error))
        << error;
    EXPECT_EQ(ScriptedInput(ranges, 10).menuKeys, kMenuKeyDown);
    EXPECT_EQ(ScriptedInput(ranges, 21).menuKeys, kMenuKeyConfirm);
    EXPECT_EQ(ScriptedInput(ranges, 31).menuKeys, kMenuKeyUp | kMenuKeyCancel);
    EXPECT_EQ(ScriptedInput(ranges, 11).menuKeys, 0u);
    struct Case {
        int32_t frame;
        const char* typed;
    };
    for (const Case c : {Case{10, ""}, Case{20, "\r"}, Case{21, ""}, Case{30, "Tester"}, Case{31, "\x1b"}})
        EXPECT_EQ(ScriptedTyping(ranges, c.frame), c.typed) << c.frame;
    for (const char* text : {"1 menu=jump\n", "1 menu=\n", "1 type=\n", "1 menu=up+\n"}) {
        std::vector<InputRange> r;
        EXPECT_FALSE(ParseInputScript(text, r, error)) << text;
        EXPECT_NE(error.find("input line 1"), std::string::npos) << error;
    }
}

// The virtual controllers' keys of the menu run: held by frame beside the
// keyboard's, never typed; the run plugs in as many pads as the highest one
// named. Pictures are written after the first frame of their range.
TEST(InputScript, PadKeysAndPictures) {
    std::vector<InputRange> ranges;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript("10 menu=confirm pad2=confirm\n12-13 pad1=left+cancel\n"
                         "20 picture=page.bmp\n20-30 pad2=down picture=race.bmp\n31 pad2=pageup+pagedown\n",
                         ranges, error))
        << error;
    EXPECT_EQ(ScriptedPadCount(ranges), 2);
    const InputState ten = ScriptedInput(ranges, 10);
    EXPECT_EQ(ten.menuKeys, kMenuKeyConfirm);
    EXPECT_EQ(ten.padKeys[0], 0u);
    EXPECT_EQ(ten.padKeys[1], kMenuKeyConfirm);
    EXPECT_EQ(ScriptedInput(ranges, 13).padKeys[0], kMenuKeyLeft | kMenuKeyCancel);
    EXPECT_EQ(ScriptedInput(ranges, 13).menuKeys, 0u);
    EXPECT_EQ(ScriptedInput(ranges, 25).padKeys[1], kMenuKeyDown);
    EXPECT_EQ(ScriptedTyping(ranges, 10), "\r") << "the keyboard's confirm types, the pad's does not";
    EXPECT_EQ(ScriptedTyping(ranges, 12), "");
    EXPECT_EQ(ScriptedPictures(ranges, 20), (std::vector<std::string>{"page.bmp", "race.bmp"}));
    EXPECT_EQ(ScriptedPictures(ranges, 21), std::vector<std::string>{});
    EXPECT_EQ(ScriptedInput(ranges, 31).padKeys[1], kMenuKeyPageUp | kMenuKeyPageDown);
    ranges.clear();
    ASSERT_TRUE(ParseInputScript("1 menu=up\n", ranges, error));
    EXPECT_EQ(ScriptedPadCount(ranges), 0);
    for (const char* text : {"1 pad0=up\n", "1 pad4=up\n", "1 pad1=jump\n", "1 picture=\n", "1 pads=up\n"}) {
        std::vector<InputRange> r;
        EXPECT_FALSE(ParseInputScript(text, r, error)) << text;
        EXPECT_NE(error.find("input line 1"), std::string::npos) << error;
    }
}

// Ranges counted from the menu run's events: they hold nothing until their
// event's n-th time has come, then the frames after it, for the keys, the
// typing and the pictures alike; a later line still wins.
TEST(InputScript, RangesCountFromTheRunsEvents) {
    std::vector<InputRange> ranges;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript("ready1+5 menu=confirm\n"
                         "left2+30-32 menu=confirm picture=results.bmp\n"
                         "40 menu=down\n"
                         "ready2+1 type=Name\n"
                         "left2+31 menu=up\n",
                         ranges, error))
        << error;
    ASSERT_EQ(ranges.size(), 5u);
    EXPECT_EQ(ranges[1].event, ScriptEvent::Left);
    EXPECT_EQ(ranges[1].occurrence, 2);
    EXPECT_EQ(ScriptedInput(ranges, 5).menuKeys, 0u) << "before any event";
    EXPECT_EQ(ScriptedInput(ranges, 40).menuKeys, kMenuKeyDown);

    ScriptEvents events;
    events.Mark(ScriptEvent::Ready, 100);
    events.Mark(ScriptEvent::Left, 500);
    EXPECT_EQ(events.FrameOf(ScriptEvent::Left, 1), 500);
    EXPECT_EQ(events.FrameOf(ScriptEvent::Left, 2), -1);
    EXPECT_EQ(events.FrameOf(ScriptEvent::None, 1), -1);
    EXPECT_EQ(ScriptedInput(ranges, 104, events).menuKeys, 0u);
    EXPECT_EQ(ScriptedInput(ranges, 105, events).menuKeys, kMenuKeyConfirm);
    EXPECT_EQ(ScriptedInput(ranges, 106, events).menuKeys, 0u);
    EXPECT_EQ(ScriptedInput(ranges, 530, events).menuKeys, 0u) << "the first race's end is not the second's";
    EXPECT_EQ(ScriptedTyping(ranges, 105, events), "\r");

    events.Mark(ScriptEvent::Ready, 700);
    events.Mark(ScriptEvent::Left, 1200);
    int32_t first = 0;
    int32_t last = 0;
    ASSERT_TRUE(RangeFrames(ranges[1], events, first, last));
    EXPECT_EQ(first, 1230);
    EXPECT_EQ(last, 1232);
    EXPECT_EQ(ScriptedInput(ranges, 1229, events).menuKeys, 0u);
    EXPECT_EQ(ScriptedInput(ranges, 1230, events).menuKeys, kMenuKeyConfirm);
    EXPECT_EQ(ScriptedInput(ranges, 1231, events).menuKeys, kMenuKeyUp) << "the later line wins";
    EXPECT_EQ(ScriptedInput(ranges, 1232, events).menuKeys, kMenuKeyConfirm);
    EXPECT_EQ(ScriptedTyping(ranges, 701, events), "Name");
    EXPECT_EQ(ScriptedTyping(ranges, 1230, events), "\r");
    EXPECT_EQ(ScriptedTyping(ranges, 1232, events), "\r") << "pressed again after the up";
    EXPECT_EQ(ScriptedPictures(ranges, 1230, events), std::vector<std::string>{"results.bmp"});
    EXPECT_EQ(ScriptedPictures(ranges, 30, events), std::vector<std::string>{});

    for (const char* text : {"left0+5 menu=up\n", "left+5 menu=up\n", "left2+0 menu=up\n",
                             "gone1+5 menu=up\n", "ready1-5 menu=up\n", "ready1+ menu=up\n",
                             "ready1+5-3 menu=up\n", "ready1+-5 menu=up\n", "left1+x menu=up\n"}) {
        std::vector<InputRange> r;
        EXPECT_FALSE(ParseInputScript(text, r, error)) << text;
        EXPECT_NE(error.find("input line 1"), std::string::npos) << error;
    }
}

// A menu run drawing its races for its pictures: a frame draws when a
// picture comes in it or within the frames ahead, counted from the run's
// events once they have come.
TEST(InputScript, APictureAheadIsSeenFromItsLeadFrames) {
    std::vector<InputRange> ranges;
    std::string error;
    ASSERT_TRUE(
        ParseInputScript("100 picture=menu.bmp\n"
                         "150-160 menu=down\n"
                         "ready1+600 picture=race.bmp\n",
                         ranges, error))
        << error;
    const struct {
        int32_t frame;
        bool ready;  // the race was ready at frame 200
        bool ahead;
    } cases[] = {{74, false, false},  {75, false, true},   {100, false, true}, {101, false, false},
                 {150, false, false}, {790, false, false}, {774, true, false}, {775, true, true},
                 {800, true, true},   {801, true, false}};
    for (const auto& c : cases) {
        ScriptEvents seen;
        if (c.ready) seen.Mark(ScriptEvent::Ready, 200);
        EXPECT_EQ(PictureAhead(ranges, c.frame, 25, seen), c.ahead) << c.frame << (c.ready ? " ready" : "");
    }
}

// The ground under the player's car after each frame: frames with all four
// wheels on the road's asphalt (surface class 0 without drag) and on the
// meadow (class 1), and whether each showed the surface's drag on every
// wheel.
class GroundWatch final : public RaceRunObserver {
public:
    void AfterFrame(int32_t) override {
        const Car& car = Cars()[0];
        int32_t onAsphalt = 0, onMeadow = 0;
        bool asphaltDrag = true, meadowDrag = true;
        for (int32_t w = 0; w < 4; ++w) {
            const GroundContact& contact = car.GroundContact[w];
            if (contact.Valid == 0) return;
            const float drag = car.Wheels[w].rollingResistance;
            if (contact.SurfaceClass == 0 && contact.SurfaceFactor == 0.0f) {
                ++onAsphalt;
                asphaltDrag = asphaltDrag && drag == 0.0f;
            } else if (contact.SurfaceClass == 1) {
                ++onMeadow;
                meadowDrag = meadowDrag && std::fabs(drag - 0.08f) < 1e-6f;
            }
        }
        if (onAsphalt == 4) {
            ++asphaltFrames;
            asphaltRight = asphaltRight && asphaltDrag;
        }
        if (onMeadow == 4) {
            ++meadowFrames;
            meadowRight = meadowRight && meadowDrag;
        }
    }
    int32_t asphaltFrames = 0;
    int32_t meadowFrames = 0;
    bool asphaltRight = true;
    bool meadowRight = true;
};

TEST_F(RaceRunTest, ACarDrivenOffTheRoadRollsOntoTheMeadow) {
    // Full throttle straight on from the start (after the fly-by's 40
    // frames): the road bends away after about 160 m and the car rolls on
    // across the shoulder onto the meadow.
    const std::string input = dir.path() + "/straight.txt";
    std::ofstream(input) << "0-300 throttle=1\n";
    options.pilot = false;
    options.inputFile = input;
    options.frames = 600;
    options.noTrace = true;
    GroundWatch watch;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_GT(watch.asphaltFrames, 200);
    EXPECT_GT(watch.meadowFrames, 50);
    EXPECT_TRUE(watch.asphaltRight) << "no drag on the road";
    EXPECT_TRUE(watch.meadowRight) << "the meadow's drag on every wheel";
}

// The race's wheels know their ground: braking hard on the meadow the car
// lays skid marks, its wheels raise dust, and the dust clouds age and go
// again.
class EffectWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t) override {
        marks = std::max(marks, SkidMarks.total);
        maxClouds = std::max(maxClouds, Clouds.liveCount);
        if (Clouds.liveCount < lastClouds) cloudsWent = true;
        lastClouds = Clouds.liveCount;
    }
    int32_t marks = 0;
    int32_t maxClouds = 0;
    int32_t lastClouds = 0;
    bool cloudsWent = false;
};

TEST_F(RaceRunTest, OnTheMeadowTheWheelsLaySkidMarksAndRaiseDust) {
    const std::string input = dir.path() + "/brake.txt";
    std::ofstream(input) << "0-260 throttle=1\n400-480 throttle=1 steer=-1\n480-560 brake=1\n";
    options.pilot = false;
    options.inputFile = input;
    options.frames = 620;
    options.noTrace = true;
    EffectWatch watch;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_GT(watch.marks, 0) << "skid marks";
    EXPECT_GT(watch.maxClouds, 0) << "dust";
    EXPECT_TRUE(watch.cloudsWent) << "clouds go at the end of their life";
}

// On the road the wheels lay marks too (the road's asphalt slides like the
// default ground of a level): the launch at full throttle once the
// countdown releases the car (about frame 140), and a hard stop, while
// every wheel stands on the asphalt.
class AsphaltMarkWatch final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t) override { before_ = SkidMarks.total; }
    void AfterFrame(int32_t) override {
        const Car& car = Cars()[0];
        for (int32_t w = 0; w < 4; ++w) {
            const GroundContact& contact = car.GroundContact[w];
            if (contact.Valid == 0 || contact.SurfaceClass != 0 || contact.SurfaceFactor != 0.0f) return;
        }
        ++asphaltFrames;
        if (SkidMarks.total > before_) ++markFrames;
    }
    int32_t asphaltFrames = 0;
    int32_t markFrames = 0;

private:
    int32_t before_ = 0;
};

TEST_F(RaceRunTest, OnTheAsphaltTheWheelsLaySkidMarks) {
    const std::string input = dir.path() + "/road.txt";
    std::ofstream(input) << "0-240 throttle=1\n240-300 brake=1\n";
    options.pilot = false;
    options.inputFile = input;
    options.frames = 300;
    options.noTrace = true;
    AsphaltMarkWatch watch;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_GT(watch.asphaltFrames, 100);
    EXPECT_GT(watch.markFrames, 0) << "marks laid with all four wheels on the asphalt";
}

// Counts the allocations made inside the simulation steps of a run, after
// the race has settled into its frames: the race's own phases from frame 5
// on, and the physics world's step (which grows its scratch arrays to the
// largest contact count it has seen) once the car has settled.
class StepAllocations final : public RaceRunObserver, public SimulationStepObserver {
public:
    void BeforeFrame(int32_t frame) override { frame_ = frame; }
    void AfterStep(int32_t) override { Count(nullptr); }
    void AfterFrame(int32_t) override { Count(nullptr); }
    void OnPhase(int32_t phase) override {
        if (frame_ < 5) return;
        Count(phase == 5 ? &physics : &race);
    }
    int64_t race = 0;
    int64_t physics = 0;
    int32_t physicsFrom = 100;

private:
    void Count(int64_t* into) {
        test::CountAllocations(false);
        if (counted_ != nullptr) *counted_ += test::Allocations() - start_;
        counted_ = into == &physics && frame_ < physicsFrom ? nullptr : into;
        start_ = test::Allocations();
        test::CountAllocations(counted_ != nullptr);
    }
    int32_t frame_ = 0;
    int64_t* counted_ = nullptr;
    int64_t start_ = 0;
};

TEST_F(RaceRunTest, TheSimulationStepAllocatesNothing) {
    StepAllocations observer;
    options.observer = &observer;
    options.noTrace = true;
    options.frames = 300;
    SetSimulationStepObserver(&observer);
    const RaceRunResult run = RunHeadlessRace(options);
    SetSimulationStepObserver(nullptr);
    test::CountAllocations(false);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(observer.race, 0) << "the race's phases of the step";
    EXPECT_EQ(observer.physics, 0) << "the world step once settled";
}

// Watches the six-wheel car and its trailer: the trailer stays coupled and
// close behind the car, and the car is set back when it leaves the track.
class TowingWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t) override {
        const Car& car = Cars()[0];
        const Trailer* trailer = TrailerAt(car.TrailerIndex);
        if (trailer == nullptr) {
            ++frames_without;
            return;
        }
        coupledAlways = coupledAlways && trailer->Coupling != nullptr && trailer->Coupling->enabled != 0;
        const Vec3 d = trailer->Body.position * 10.0f - Vec3{car.Pos[0], car.Pos[1], car.Pos[2]};
        farthest = std::max(farthest, std::sqrt(Dot(d, d)));
        if (car.RespawnDone != 0 && !placed) ++setBacks;
        placed = car.RespawnDone != 0;
        eastmost = std::max(eastmost, car.Pos[0]);
    }
    int32_t frames_without = 0;
    bool coupledAlways = true;
    float farthest = 0.0f;
    int32_t setBacks = 0;
    bool placed = false;
    float eastmost = -1.0e9f;
};

TEST_F(RaceRunTest, TheSixWheelCarTowsThePackTrailerRoundTheLoopAndIsSetBackWhenItLeavesIt) {
    // The pilot at 30 m/s takes the loop's bends too fast with the trailer:
    // the car leaves the track and is set back, then tows on.
    options.car = 2;
    options.pilotSpeed = 30.0f;
    options.frames = 1500;
    options.traceEvery = 10;
    TowingWatch watch;
    options.observer = &watch;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(watch.frames_without, 0) << "the car tows the pack's trailer";
    EXPECT_TRUE(watch.coupledAlways);
    EXPECT_LT(watch.farthest, 80.0f) << "the trailer hangs behind the car (game units)";
    EXPECT_GE(watch.setBacks, 1);
    EXPECT_GT(watch.eastmost, 2000.0f) << "round the loop's far bend";
    CompareWithGolden(kGoldenTowing, run.trace);
}

// The events of a trace: its lines of the race's calls, posts and the
// script's texts.
std::string EventLines(const std::string& trace) {
    std::istringstream in(trace);
    std::string events;
    for (std::string line; std::getline(in, line);)
        if (line.find(" event ") != std::string::npos) events += line + "\n";
    return events;
}

TEST_F(RaceRunTest, ThePackMissionRunsItsCallbacksTimerAndTexts) {
    options.frames = kLapFrames;
    options.script = "Missions\\m01.lua";
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::string events = EventLines(run.trace);
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGoldenMissionEvents, std::ios::binary) << events;
        GTEST_SKIP() << "golden events rewritten";
    }
    EXPECT_EQ(events, ReadText(kGoldenMissionEvents));
    // A mission file that is not there fails the run.
    options.script = "Missions\\m99.lua";
    options.frames = 1;
    options.writePack = false;
    EXPECT_FALSE(RunHeadlessRace(options).loaded);
}

// A mission script ends the race with its result: the player's car
// finishes at once, the ending runs (4 s once every car is out) and the race
// is left; the setup keeps the script's result for the results page. A
// second call once the race is ending changes nothing.
TEST_F(RaceRunTest, AMissionScriptEndsTheRaceWithItsResult) {
    std::ofstream(dir.path() + "/Missions/finish.lc", std::ios::binary)
        << "function OnLoadingDone()\n"
           "  Engine.CreateTimer(Finish, 6, 'finish')\n"
           "  Engine.CreateTimer(Again, 7, 'again')\n"
           "end\n"
           "function Finish(what)\n"
           "  RaceInfos:FinishRace(true)\n"
           "  return false\n"
           "end\n"
           "function Again(what)\n"
           "  RaceInfos:FinishRace(false)\n"
           "  Say('again')\n"
           "  return false\n"
           "end\n";
    options.frames = 320;
    options.script = "Missions\\finish.lua";
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::string events = EventLines(run.trace);
    const size_t finish = events.find("event script FinishRace success\n");
    const size_t again = events.find("event script TextOut \"again\"");
    const size_t quit = events.find("event post QuitRace(0)\n");
    ASSERT_NE(finish, std::string::npos) << events;
    ASSERT_NE(again, std::string::npos) << events;
    ASSERT_NE(quit, std::string::npos) << "the race is left after its ending\n" << events;
    EXPECT_LT(finish, again);
    EXPECT_LT(again, quit);
    EXPECT_EQ(events.find("FinishRace failure"), std::string::npos) << "the race was already ending";
    // The frame numbers: the ending lasts 4 s (100 frames of 40 ms).
    const int32_t finishFrame = std::stoi(events.substr(events.rfind('\n', finish) + 1));
    const int32_t quitFrame = std::stoi(events.substr(events.rfind('\n', quit) + 1));
    EXPECT_NEAR(quitFrame - finishFrame, 100, 2);
    EXPECT_EQ(run.missionPassed, 1);
    EXPECT_EQ(run.missionPassedFixed, 1);
}

// The career's first mission as the front end starts it: the mission loader
// runs its script and fills the race from its StartParams (a free-mode
// drive), the race load reads the Demo's trigger file, and the pilot drives
// through the gate: its OnEnter calls the mission's PassGate, which wins it.
TEST_F(RaceRunTest, TheCareersFreeDriveMission) {
    options.frames = 500;
    options.mission = 1;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::string events = EventLines(run.trace);
    EXPECT_NE(events.find("event trigger Gate OnEnter Cars[0]\n"), std::string::npos)
        << "the pilot drives through the gate";
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(kGoldenCareerMissionEvents, std::ios::binary) << events;
        GTEST_SKIP() << "golden events rewritten";
    }
    EXPECT_EQ(events, ReadText(kGoldenCareerMissionEvents));
    // A mission that no case holds fails the run.
    options.mission = 77;
    options.frames = 1;
    options.writePack = false;
    EXPECT_FALSE(RunHeadlessRace(options).loaded);
}

// Free mode drives a route of the scenario's waypoint file: track n is
// route n - 1. The Town's one route is track 1; track 0 names no route, and
// the failed load says so instead of blaming the track files (which free
// mode does not read).
TEST_F(RaceRunTest, FreeModeInTheTownDrivesItsWaypointRouteAndTrackZeroNamesNone) {
    options.scenario = "Town";
    options.mode = 20;
    options.frames = 5;
    options.track = 0;
    RaceRunResult run = RunHeadlessRace(options);
    EXPECT_FALSE(run.loaded);
    EXPECT_EQ(run.error, "the race did not load: Scenarios\\Town\\V1\\Town.wyp has no route for track 0");
    options.track = 1;
    run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(run.framesRun, 5);
}

// The four missions of the career's first case load as the front end
// starts them and run with the pilot: the drive through the gate, which the
// pilot wins, the race against two computer drivers on the Demo, the
// checkpoint run, and the chase through the Town, whose script sets its
// three objectives once the race is loaded.
TEST_F(RaceRunTest, TheFirstCasesFourMissionsLoadAndRun) {
    const struct {
        int32_t mission;
        int32_t frames;
        std::vector<std::string> events;
        uint8_t passed;
    } missions[] = {
        {7, 260, {"event trigger Gate OnEnter Cars[0]", "event script FinishRace success"}, 1},
        {4, 60, {}, 0},
        {5, 60, {}, 0},
        {6,
         60,
         {"event script SetObjective \"Catch\" DmgOpp car1", "event script SetObjective \"Clock\" Time car0",
          "event script SetObjective \"Whole\" DmgPlayer car0"},
         0},
    };
    for (const auto& m : missions) {
        SCOPED_TRACE(m.mission);
        options.mission = m.mission;
        options.frames = m.frames;
        const RaceRunResult run = RunHeadlessRace(options);
        ASSERT_TRUE(run.loaded) << run.error;
        EXPECT_EQ(run.framesRun, options.frames);
        const std::string events = EventLines(run.trace);
        for (const std::string& e : m.events) {
            EXPECT_NE(events.find(e), std::string::npos) << e << "\n" << events;
        }
        EXPECT_EQ(run.missionPassed, m.passed);
        options.writePack = false;
    }
}

}  // namespace
}  // namespace bm::race_run
