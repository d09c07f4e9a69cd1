// The race load and unload with the data pack's Demo: the order of the load,
// the minimum times with an injected clock, failures at the scenario and at
// a car, the unload (twice, during a load), the car swap's tables, the
// marker models, the hand-over of the level to the physics and the race
// sounds.
#include "tests/race/control/race_load_fixture.h"

#include <algorithm>

#include "physics/entity_grid.h"
#include "physics/level_queries.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "race/control/race_sounds.h"
#include "render/passes/headlights_env_cube.h"
#include "tests/support/wav_writer.h"

namespace bm::test {
namespace {

TEST_F(RaceLoadTest, AFullLoadLoadsTheWorldTheCarsAndStartsTheRace) {
    RaceInfo.CarCount = 3;
    RaceInfo.PlayerCar = 1;
    RaceInfoAtStart = RaceInfo;
    LoadRaceNow(false);
    EXPECT_EQ(LoadFailed.load(), 0);
    EXPECT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(LoaderBusy.load(), 0);
    EXPECT_EQ(RaceUnloaded.load(), 0);
    EXPECT_EQ(Cars().NumCars, 3);
    EXPECT_EQ(cars.Slots("load"), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(cars.Slots("cockpit"), (std::vector<int32_t>{1})) << "only the player's car";
    EXPECT_EQ(cars.Slots("sounds"), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(cars.Slots("voices"), (std::vector<int32_t>{0, 1, 2}));
    // The sounds of every car come before any car's voices.
    const auto calls = cars.Calls();
    const auto firstVoice =
        std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.what == "voices"; });
    const auto lastSound =
        std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.what == "sounds"; });
    EXPECT_LE(lastSound.base() - calls.begin(), firstVoice - calls.begin());
    // The race start ran: the phase machine waits at the grid.
    EXPECT_EQ(CurrentRaceState().RacePhase, kPhaseStart);
    EXPECT_EQ(CurrentRaceState().RaceMode, kModeSingleRace);
    EXPECT_NE(Cars()[0].Flags & kCarHeldAtStart, 0u);
    // The mission script heard of the end of the load, in order.
    std::vector<std::string> names;
    for (const auto& c : script.calls)
        names.push_back(c.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"InitDialogFunctions", "OnLoadingDone", "StartTrafficLights"}));
    // The race models: the markers the pack does not have stay -1.
    EXPECT_EQ(CurrentRaceLoad().Models[kModelCheckpoint], -1);
    EXPECT_GE(CurrentRaceLoad().DebrisModel, 0);
}

TEST_F(RaceLoadTest, ACarCountOfZeroLoadsOneCar) {
    RaceInfo.CarCount = 0;
    LoadRaceNow(false);
    EXPECT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(Cars().NumCars, 1);
    EXPECT_EQ(cars.Slots("load"), (std::vector<int32_t>{0}));
}

TEST_F(RaceLoadTest, TheLoadsWaitForTheirMinimumTime) {
    struct Case {
        bool swap;
        uint32_t msPerCar;  // two cars
        uint32_t slept;
    };
    const Case cases[] = {
        {false, 750, 2500},  // a 1.5-s load waits 2.5 s
        {false, 3000, 0},    // a 6-s load does not wait
        {true, 100, 800},    // a swap of two cars waits to 1 s
        {true, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msPerCar);
        if (c.swap) {
            LoadRaceNow(false);
            ASSERT_EQ(RaceReady.load(), 1);
            for (CarSetup& setup : RaceInfo.Cars)
                setup.Colour = 1;  // both cars change
            PrevRaceInfo = RaceInfoAtStart;
        }
        cars.msPerCar = c.msPerCar;
        clock.now = 0xFFFFFF00u;  // the clock wraps during the load
        LoadRaceNow(c.swap);
        EXPECT_EQ(LoadFailed.load(), 0);
        EXPECT_EQ(CurrentRaceLoad().LastSleepMs, c.slept);
        EXPECT_EQ(CurrentRaceLoad().LastLoadMs, 2 * c.msPerCar);
        UnloadRace(false);
        cars.msPerCar = 10;
    }
}

TEST_F(RaceLoadTest, AMissingScenarioOrCarFailsTheLoadWithoutWaiting) {
    for (const bool missingScenario : {true, false}) {
        SCOPED_TRACE(missingScenario);
        if (missingScenario)
            std::strcpy(RaceInfo.ScenarioName, "Nowhere");
        else
            RaceInfo.Cars[1].CarId = kMissingCar;
        RaceInfoAtStart = RaceInfo;
        clock.slept = 0;
        LoadRaceNow(false);
        EXPECT_EQ(LoadFailed.load(), 1);
        EXPECT_EQ(RaceReady.load(), 0);
        EXPECT_EQ(LoaderBusy.load(), 0);
        EXPECT_EQ(clock.slept.load(), 0u);
        if (missingScenario) {
            EXPECT_EQ(RacePhysics.RacePhysicsWorld, nullptr) << "destroyed by the load";
        }
        // What the race frame entry does after a failure.
        UnloadRace(false);
        ExpectEverythingGivenBack();
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.Cars[1].CarId = 2;
    }
}

TEST_F(RaceLoadTest, UnloadingTwiceUnloadsOnce) {
    LoadRaceNow(false);
    ASSERT_EQ(RaceReady.load(), 1);
    UnloadRace(false);
    ExpectEverythingGivenBack();
    cars.Clear();
    UnloadRace(false);
    EXPECT_TRUE(cars.Calls().empty()) << "nothing was released again";
    ExpectEverythingGivenBack();
    // And a second load after the unload works the same.
    LoadRaceNow(false);
    EXPECT_EQ(RaceReady.load(), 1);
}

TEST_F(RaceLoadTest, AnUnloadDuringALoadWaitsForTheLoader) {
    std::atomic<bool> gate{false};
    cars.gate = &gate;
    // The unload's first poll lets the loader's cars load.
    clock.onSleep = [&gate] { gate = true; };
    StartRaceLoading(false);
    while (clock.sleeps.load() == 0 && LoaderBusy.load() != 0) {
        UnloadRace(false);  // waits: its polls release the gate
    }
    FinishRaceLoading();
    cars.gate = nullptr;
    const auto calls = cars.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().what, "load");
    EXPECT_EQ(calls.back().what, "release trailer") << "the unload's releases came after the whole load";
    EXPECT_EQ(RaceUnloaded.load(), 1);
}

TEST(CarSwap, TheTablesKeepLoadAndRemoveByCarColourAndModel) {
    struct Case {
        int32_t oldCount;
        int32_t newCount;
        std::vector<int32_t> states;  // per slot up to max(old, new)
    };
    RaceInfoBlock previous;
    RaceInfoBlock next;
    for (int32_t i = 0; i < 6; ++i) {
        previous.Cars[i].CarId = next.Cars[i].CarId = 10 + i;
        previous.Cars[i].Colour = next.Cars[i].Colour = 3;
        previous.Cars[i].Model = next.Cars[i].Model = 1;
    }
    next.Cars[1].CarId = 99;          // another car
    next.Cars[2].Colour = 4;          // another colour
    next.Cars[3].Model = 2;           // another driver model
    next.Cars[0].PlateText[0] = 'X';  // a plate alone keeps the car
    const Case cases[] = {
        {6, 4, {kCarKeep, kCarLoad, kCarLoad, kCarLoad, kCarRemove, kCarRemove}},
        {4, 6, {kCarKeep, kCarLoad, kCarLoad, kCarLoad, kCarLoad, kCarLoad}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldCount);
        next.CarCount = c.newCount;
        for (CarSetup& setup : next.Cars)
            setup.LoadState = -1;
        PlanCarSwap(next, previous, c.oldCount);
        for (size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(next.Cars[i].LoadState, c.states[i]) << i;
    }
}

TEST_F(RaceLoadTest, ACarSwapReloadsOnlyTheChangedCars) {
    RaceInfo.CarCount = 6;
    RaceInfoAtStart = RaceInfo;
    LoadRaceNow(false);
    ASSERT_EQ(RaceReady.load(), 1);
    PrevRaceInfo = RaceInfo;
    RaceInfo.CarCount = 4;
    RaceInfo.Cars[1].Colour = 7;
    RaceInfoAtStart = RaceInfo;
    ASSERT_TRUE(CanSwapCars(RaceInfo));
    cars.Clear();
    LoadRaceNow(true);
    EXPECT_EQ(LoadFailed.load(), 0);
    EXPECT_EQ(RaceReady.load(), 1) << "the race stayed loaded";
    EXPECT_EQ(Cars().NumCars, 4);
    EXPECT_EQ(cars.Slots("release sounds"), (std::vector<int32_t>{1, 4, 5}));
    EXPECT_EQ(cars.Slots("load"), (std::vector<int32_t>{1}));
    EXPECT_EQ(cars.Slots("voices"), (std::vector<int32_t>{1}));
    EXPECT_EQ(CurrentRaceMenuState().LoadState, 2);
    // Another scenario name, or the other version of the day, needs a full load.
    RaceInfoBlock other = RaceInfo;
    other.Track = 3;
    EXPECT_TRUE(CanSwapCars(other));
    other.DayTime = 22;
    other.ScenarioVariant = -1;
    EXPECT_FALSE(CanSwapCars(other));
    std::strcpy(other.ScenarioName, "demo");
    other.DayTime = 12;
    EXPECT_FALSE(CanSwapCars(other)) << "names compare exactly";
}

TEST_F(RaceLoadTest, AFailedCarInASwapLoadsNoFurtherCarButFinishesTheSwap) {
    RaceInfo.CarCount = 4;
    RaceInfoAtStart = RaceInfo;
    LoadRaceNow(false);
    PrevRaceInfo = RaceInfo;
    RaceInfo.Cars[1].CarId = kMissingCar;
    RaceInfo.Cars[2].CarId = 33;
    cars.Clear();
    LoadRaceNow(true);
    EXPECT_EQ(LoadFailed.load(), 1);
    EXPECT_EQ(cars.Slots("load"), (std::vector<int32_t>{1}));
    EXPECT_EQ(LoaderBusy.load(), 0);
    EXPECT_NE(CurrentRaceMenuState().LoadState, 2);
}

TEST_F(RaceLoadTest, TheLevelIsHandedToThePhysicsAndTakenBack) {
    LoadRaceNow(false);
    ASSERT_EQ(RaceReady.load(), 1);
    ASSERT_TRUE(RaceLevel.loaded());
    EXPECT_EQ(RaceLevel.halfWidth(), Scenario.GX);
    EXPECT_EQ(CubeFaceSchedule, -1);
    EXPECT_NE(Scenario.TrackObjects, nullptr);
    ASSERT_TRUE(Roads().track.loaded());
    // A ray down from above a track point hits the level at the road.
    const TrackSegment& s = Roads().track.segments[3];
    const Vec3 origin{s.position[0] * 0.1f, s.position[1] * 0.1f + 50.0f, s.position[2] * 0.1f};
    float distance = 1000.0f;
    ASSERT_TRUE(RayCastLevel(RaceLevel, origin, Vec3{0.0f, -1.0f, 0.0f}, distance));
    EXPECT_NEAR(distance, 50.0f, 2.0f);
    EXPECT_EQ(CurrentRaceState().StartSegment, 0) << "a closed track";
    // The loose props come from this level, in this world, with the
    // models' records; the entity grid has room for the race.
    EXPECT_EQ(RaceLooseProps.level, &RaceLevel);
    EXPECT_EQ(RaceLooseProps.world, RacePhysics.RacePhysicsWorld);
    EXPECT_NE(RaceLevel.tables().PropModels.size(), 0u);
    EXPECT_EQ(RaceEntityGrid.capacity, 848);
    UnloadRace(false);
    EXPECT_FALSE(RaceLevel.loaded());
    EXPECT_EQ(Scenario.TrackObjects, nullptr);
    EXPECT_EQ(RaceEntityGrid.capacity, 0);
    EXPECT_EQ(RaceLooseProps.world, nullptr);
}

TEST_F(RaceLoadTest, TheDynamicEnvironmentCubeNeedsOneScreenAndTheSetting) {
    const int32_t envMode = Config.EnvMode;
    struct Case {
        int32_t envMode;
        uint8_t split;
        bool cube;
    };
    for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{2, 1, false}}) {
        Config.EnvMode = c.envMode;
        RaceInfo.SplitScreen = c.split;
        RaceInfoAtStart = RaceInfo;
        CubeFaceSchedule = 3;
        LoadRaceNow(false);
        EXPECT_EQ(CurrentRaceLoad().DynamicEnvironmentCube, c.cube) << c.envMode << " " << int{c.split};
        EXPECT_EQ(CubeFaceSchedule, -1) << "all six faces first";
        UnloadRace(false);
    }
    Config.EnvMode = envMode;
}

TEST_F(RaceLoadTest, TheRoadNetworkAsksForTrainsAndHelicopters) {
    LoadRaceNow(false);
    ASSERT_GE(Roads().net.nodeCount(), 2);
    EXPECT_EQ(CurrentTrafficLoads().TrainListsRead, 1);
    EXPECT_EQ(CurrentTrafficLoads().HeliListsRead, 1);
}

TEST_F(RaceLoadTest, DenseFogLeavesTheAsphaltRollingSoundUnloaded) {
    for (const char* name : {"Sounds/rb_asph.wav", "Sounds/rb_gras.wav", "Sounds/waypoint.wav"})
        dir.Write(name, MonoWav16(std::vector<int16_t>(64, 100), 48000));
    for (const int32_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        RaceInfo.EnvironmentMode = mode;
        RaceInfoAtStart = RaceInfo;
        LoadRaceNow(false);
        const RaceSamples& s = CurrentRaceSamples();
        EXPECT_EQ(s.samples[kRaceRollAsphalt] >= 0, mode != 3);
        EXPECT_GE(s.samples[kRaceRollGrass], 0);
        EXPECT_EQ(s.samples[kRaceRollGravel], -1) << "not in the pack";
        EXPECT_GE(s.waypoint, 0);
        for (int32_t entry : s.waypointSounds)
            EXPECT_EQ(entry, s.waypoint);
        EXPECT_EQ(s.samples[kRaceWaypoint2], s.waypoint) << "shared by name";
        EXPECT_EQ(RaceLooseProps.sounds.crashHigh, s.samples[kRacePieceHitHigh]);
        UnloadRace(false);
    }
}

// The colour masks and the environment cube stay from one load to the next
// (each load releases the previous ones): the counts after every unload are
// those after the first.
TEST_F(RaceLoadTest, OneHundredLoadsAndUnloadsGiveEverythingBack) {
    int32_t textures = -1;
    int32_t resources = -1;
    for (int cycle = 0; cycle < 100; ++cycle) {
        LoadRaceNow(false);
        ASSERT_EQ(RaceReady.load(), 1) << cycle;
        UnloadRace(cycle % 2 == 0);
        ASSERT_EQ(Models.UsedSlots, 0) << cycle;
        if (cycle == 0) {
            textures = LoadedTextureCount();
            resources = device_->registered_count();
        }
        ASSERT_EQ(LoadedTextureCount(), textures) << cycle;
        ASSERT_EQ(device_->registered_count(), resources) << cycle;
    }
}

// The loader thread and the main thread share only the flags: while the
// loader runs, the main thread keeps its frame's records (the option
// switches and the sound levels) to itself, and applies the options once it
// sees the load done. Meant for ThreadSanitizer.
TEST_F(RaceLoadTest, ALoadOnTheLoaderThreadLeavesTheMainThreadsRecordsAlone) {
    StartRaceLoading(false);
    int frames = 0;
    while (LoaderBusy.load(std::memory_order_acquire) != 0) {
        Switches.SpeedInMph = (frames % 2) == 0;  // the main thread's frame writes them
        SoundLevels.EffectLevel = 0.5f;
        ++frames;
        std::this_thread::yield();
    }
    FinishRaceLoading();
    ASSERT_EQ(RaceReady.load(std::memory_order_acquire), 1);
    Switches.SpeedInMph = false;  // what the main thread's apply does, after the load
    EXPECT_EQ(Cars().NumCars, 2);
    EXPECT_TRUE(RaceLevel.loaded());
    SoundLevels.Reset();
}

}  // namespace
}  // namespace bm::test
