// The race load and unload with the data pack's Demo: the order of the load,
// the minimum times with an injected clock, failures at the scenario and at
// a car, the unload (twice, during a load), the car swap's tables, the
// marker models, the hand-over of the level to the physics and the race
// sounds.
#include "tests/control/race_load_fixture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "control/menu_over_race.h"
#include "control/race_frame.h"
#include "control/race_sounds.h"
#include "control/race_water.h"
#include "passes/headlights_env_cube.h"
#include "passes/rotor_disc.h"
#include "physics/entity_grid.h"
#include "physics/level_queries.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/std_textures.h"
#include "tests/support/damage_writer.h"
#include "tests/support/object_writers.h"
#include "tests/support/race_model_writers.h"
#include "tests/support/road_writers.h"
#include "tests/support/wav_writer.h"
#include "vehicles/car_damage.h"
#include "world/dynamic_objects.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

TEST_F(RaceLoadTest, AFullLoadLoadsTheWorldTheCarsAndStartsTheRace) {
    dir.Write("Sounds/fa_wind.wav", MonoWav16(std::vector<int16_t>(64, 100), 48000));
    RaceInfo.CarCount = 3;
    RaceInfo.PlayerCar = 1;
    RaceInfo.Cars[1].Model = 1;  // the driver model a free race gives every car
    RaceInfoAtStart = RaceInfo;
    LoadRaceNow(session, false);
    EXPECT_EQ(LoadFailed.load(), 0);
    EXPECT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(LoaderBusy.load(), 0);
    EXPECT_EQ(RaceUnloaded.load(), 0);
    ASSERT_EQ(Cars().NumCars, 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Car& car = Cars()[i];
        EXPECT_STREQ(car.CarData.ModelName, i % 2 == 0 ? "Kestrel" : "Kestrel6");
        EXPECT_GE(car.ModelIndex, 0);
        EXPECT_EQ(car.Body.nodeIndex >= 0, true) << "the body is in the race's world";
        EXPECT_TRUE(Roads().cars[static_cast<size_t>(i)].routePlan.Allocated());
        EXPECT_EQ(Roads().cars[static_cast<size_t>(i)].linkCosts.size(),
                  static_cast<size_t>(Roads().net.linkCount()));
        EXPECT_EQ(car.CockpitModel >= 0, i == 1) << "only the player's car has its cockpit";
        EXPECT_EQ(car.ArmsModel >= 0, i == 1) << "and the arms of its driver model";
        // With three participants only the player's car has the engine
        // sets, its intake, load and gear samples, and the wind.
        EXPECT_EQ(car.EngineSample[5] >= 0, i == 1);
        EXPECT_EQ(car.GearSample[0] >= 0, i == 1);
        EXPECT_EQ(car.SimpleEngineSample >= 0, i != 1);
        EXPECT_GE(car.HornSample, 0) << "every car of the pack has a horn";
        EXPECT_EQ(car.EngineVoice[0] >= 0, i == 1);
        EXPECT_EQ(car.SimpleEngineVoice >= 0, i != 1);
        EXPECT_EQ(car.FurtherVoice[0] >= 0, i == 1) << "the wind";
    }
    // The two cars of one model share their samples.
    EXPECT_EQ(Cars()[0].SimpleEngineSample, Cars()[2].SimpleEngineSample);
    // The race start ran: the phase machine waits at the grid.
    EXPECT_EQ(CurrentRaceState().RacePhase, kPhaseStart);
    EXPECT_EQ(CurrentRaceState().RaceMode, kModeSingleRace);
    EXPECT_NE(Cars()[0].Flags & kCarHeldAtStart, 0u);
    // The mission script heard of the end of the load, in order.
    EXPECT_EQ(script.Names(),
              (std::vector<std::string>{"InitDialogFunctions", "OnLoadingDone", "StartTrafficLights"}));
    // The race models: the pack's markers are loaded, the models it does
    // not have stay -1.
    for (const RaceModel k :
         {kModelCheckpoint, kModelCheckpointBox, kModelNaviPoint, kModelWaypointSecond, kModelWaypointVariant,
          kModelLocation, kModelRepair, kModelChangePoint, kModelCollectable, kModelArrow1, kModelArrow2})
        EXPECT_GE(CurrentRaceLoad().Models[k], 0) << kRaceModelFiles[k];
    EXPECT_EQ(CurrentRaceLoad().Models[kModelIdealLine], -1);
    EXPECT_GE(CurrentRaceLoad().DebrisModel, 0);
}

// A mirror the last race's mission asked for is gone when the next race has
// loaded (with the letterbox bars); a mission that asks for it again while
// the load finishes keeps it.
TEST_F(RaceLoadTest, TheMissionsMirrorRequestEndsWithItsRace) {
    for (const bool askedAgain : {false, true}) {
        SCOPED_TRACE(askedAgain ? "asked again" : "not asked");
        RaceMenuState& menu = CurrentRaceMenuState();
        menu.Display.MirrorShown = 1;
        menu.LetterboxShown = 1;
        script.atLoadingDone = askedAgain ? +[] { CurrentRaceMenuState().Display.MirrorShown = 1; } : nullptr;
        LoadRaceNow(session, false);
        EXPECT_EQ(RaceReady.load(), 1);
        EXPECT_EQ(menu.Display.MirrorShown, askedAgain ? 1 : 0);
        EXPECT_EQ(menu.LetterboxShown, 0);
        UnloadRace(session, false);
    }
    script.atLoadingDone = nullptr;
    CurrentRaceMenuState().Display.MirrorShown = 0;
}

// The HUD's race state is reset before the mission's load functions run,
// on a load and on a restart: a HUD the last race's mission switched off
// shows again, and a mission that switches it off while the load finishes
// keeps it off.
TEST_F(RaceLoadTest, TheHudIsResetBeforeTheMissionsLoadFunctions) {
    RecordingRaceHud hud;
    session.Hud = &hud;
    static RecordingRaceHud* watchedHud = nullptr;
    static int32_t resetsAtLoadingDone = -1;
    watchedHud = &hud;
    script.atLoadingDone = +[] { resetsAtLoadingDone = watchedHud->resets; };
    LoadRaceNow(session, false);
    EXPECT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(resetsAtLoadingDone, 1) << "the load";
    ReloadRace(session);
    EXPECT_EQ(resetsAtLoadingDone, 2) << "the restart";
    EXPECT_EQ(hud.resets, 2);
    UnloadRace(session, false);
    script.atLoadingDone = nullptr;
    session.Hud = nullptr;
    watchedHud = nullptr;
}

// Damaged data files of the race: the damage model's tuning and a car's
// collision file. Each is refused or defaulted with a log line that names
// the file, and the race loads.
TEST_F(RaceLoadTest, DamagedFilesAreNamedInTheLogAndTheRaceGoesOn) {
    const std::string colli = "Autos/Kestrel/Kestrel_colli.cpo";
    const std::string intact = ReadFileText(dir / colli);
    ASSERT_GT(intact.size(), 64u);
    // The game's tuning with one value replaced.
    const auto tuning = [](const char* keyword, const char* value) {
        std::vector<DamageEntry> entries = GameDamageEntries();
        for (DamageEntry& e : entries)
            if (e.keyword == keyword) e.value = value;
        return WriteDamageFile(entries);
    };
    const std::string full = WriteDamageFile(GameDamageEntries());
    const DamageParams defaults;
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        const char* logged;
        float DamageParams::*field;  // null: none to check
        float expected;
    };
    const Case cases[] = {
        {"a garbled value", "damage", tuning("DAM_TEMP_COOL", "4e-2"), "damage: DAM_TEMP_COOL value \"4e-2\"",
         &DamageParams::TempCool, defaults.TempCool},
        {"NaN", "damage", tuning("DAM_TEMP_HEAT", "NaN"), "damage: DAM_TEMP_HEAT value \"NaN\"",
         &DamageParams::TempHeat, defaults.TempHeat},
        {"1e38", "damage", tuning("DAM_CRASH_HULL", "100000000000000000000000000000000000000"),
         "damage: DAM_CRASH_HULL value", &DamageParams::CrashHull, defaults.CrashHull},
        {"a tyre distance of 0", "damage", tuning("DAM_TIRE_DIST", "0"), "damage: DAM_TIRE_DIST value \"0\"",
         &DamageParams::TyreWearPerMetre, 0.1f / 300.0f},
        {"a file cut in half", "damage", full.substr(0, full.size() / 2), "damage: 14 of 26 keywords not set",
         nullptr, 0.0f},
        {"a collision file cut in half", colli, intact.substr(0, intact.size() / 2),
         "Autos\\Kestrel\\Kestrel_colli.cpo: ", nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write(c.file, c.bytes);
        log.clear();
        LoadRaceNow(session, false);
        EXPECT_EQ(RaceReady.load(), 1);
        EXPECT_TRUE(Logged(c.logged));
        if (c.field != nullptr) {
            EXPECT_EQ(CurrentRaceLoad().Damage.*c.field, c.expected);
        }
        EXPECT_TRUE(std::isfinite(CurrentRaceLoad().Damage.TyreWearPerMetre));
        UnloadRace(session, false);
        dir.Write("damage", full);
        dir.Write(colli, intact);
    }
}

TEST_F(RaceLoadTest, ACarCountOfZeroLoadsOneCar) {
    RaceInfo.CarCount = 0;
    LoadRaceNow(session, false);
    EXPECT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(Cars().NumCars, 1);
    EXPECT_GE(Cars()[0].ModelIndex, 0);
    EXPECT_LT(Cars()[1].ModelIndex, 0);
}

// The post chain follows the race's view layout: one view, two players one
// above the other, side by side.
TEST_F(RaceLoadTest, TheLoadBuildsThePostChainForTheRacesViews) {
    struct Case {
        const char* name;
        uint8_t splitScreen;
        bool sideBySide;
        int32_t level;
    };
    const Case cases[] = {
        {"one view", 0, false, 1}, {"two above each other", 1, false, 3}, {"two side by side", 1, true, 2}};
    for (const Case& c : cases) {
        RaceInfo.SplitScreen = RaceInfoAtStart.SplitScreen = c.splitScreen;
        Switches.SplitSideBySide = c.sideBySide;
        LoadRaceNow(session, false);
        ASSERT_EQ(RaceReady.load(), 1) << c.name;
        EXPECT_EQ(RenderTargets.PostChainLevel, c.level) << c.name;
        EXPECT_NE(RenderTargets.BloomLevels[0][0].texture, nullptr) << c.name;
        UnloadRace(session, false);
    }
    Switches.SplitSideBySide = false;
}

TEST_F(RaceLoadTest, WithTwoParticipantsBothCarsHaveTheEngineSets) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_GE(Cars()[i].EngineSample[0], 0) << i;
        EXPECT_EQ(Cars()[i].SimpleEngineSample, -1) << i;
    }
}

// The clock stands still but for the time the script's end-of-load call
// spends (a car swap calls no script: it takes no time).
TEST_F(RaceLoadTest, TheLoadsWaitForTheirMinimumTime) {
    struct Case {
        bool swap;
        double loadSeconds;
        uint32_t slept;
    };
    const Case cases[] = {
        {false, 1.5, 2500},  // a 1.5-s load waits 2.5 s
        {false, 6.0, 0},     // a 6-s load does not wait
        {false, 3.9996, 0},  // 3999.6 ms round to the minimum
        {true, 0.0, 1000},   // a swap waits to 1 s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadSeconds);
        if (c.swap) {
            LoadRaceNow(session, false);
            ASSERT_EQ(RaceReady.load(), 1);
            for (CarSetup& setup : RaceInfo.Cars)
                setup.Colour = 1;  // both cars change
            PrevRaceInfo = RaceInfoAtStart;
        }
        script.loadSeconds = c.loadSeconds;
        const double before = clock.Seconds();
        LoadRaceNow(session, c.swap);
        EXPECT_EQ(LoadFailed.load(), 0);
        EXPECT_EQ(CurrentRaceLoad().LastSleepMs, c.slept);
        EXPECT_EQ(CurrentRaceLoad().LastLoadMs, static_cast<uint32_t>(c.loadSeconds * 1000.0 + 0.5));
        EXPECT_NEAR(clock.Seconds() - before, c.loadSeconds + c.slept * 0.001, 1e-6);
        UnloadRace(session, false);
        script.loadSeconds = 0.0;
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
        const int64_t sleeps = clock.Sleeps();
        LoadRaceNow(session, false);
        EXPECT_EQ(LoadFailed.load(), 1);
        EXPECT_EQ(RaceReady.load(), 0);
        EXPECT_EQ(LoaderBusy.load(), 0);
        EXPECT_EQ(clock.Sleeps(), sleeps);
        if (missingScenario) {
            EXPECT_EQ(RacePhysics.RacePhysicsWorld, nullptr) << "destroyed by the load";
        }
        // What the race frame entry does after a failure.
        UnloadRace(session, false);
        ExpectEverythingGivenBack();
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.Cars[1].CarId = 2;
        // The failed car's assets went back with the unload.
        EXPECT_EQ(Cars()[0].ModelIndex, -1);
    }
}

// The effects of a race before (a test or a race that was not unloaded) are
// gone at the load, the pools are ready for the race, and whatever the race
// left in them, a shock wave in the physics world too, goes with the unload.
TEST_F(RaceLoadTest, TheLoadReadiesTheEffectsAndTheUnloadLeavesNone) {
    const float at[3] = {10.0f, 2.0f, -5.0f};
    const float up[3] = {0.0f, 1.0f, 0.0f};
    const float identity[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const EffectMoment now;  // no recorder
    auto fillEffects = [&] {
        SpawnCloud(now, at, up, 2.0f, 1.0f, 5.0f, 0x808080u, kCloudSmoke);
        SkidBuilder builder;
        builder.state = kSkidLaying;
        builder.mark.corners[0].colour = 0x80000000u;
        AddSkidMark(builder, now);
        ParticleDescriptor spark;
        spark.lifetime = 500;
        spark.size = 1.0f;
        for (int32_t i = 0; i < 64 && Particles.liveCount == 0; ++i)
            EmitParticle(spark, now);
        AddExplosion(at, identity, 1.0f, ExplosionProgram::Large, 0.0f);
        SpawnExplosionSpark(at, 10.0f, 2.0f, 1.0f);
        SpawnDebrisPiece(at, up, identity, 1.0f, now);
        const float camera[3] = {0.0f, 0.0f, 0.0f};
        AddLightFlare(at, up, 1.0f, 0xFFFFFFFFu, 0, 3, camera);
    };
    ResetParticles(12.0f, true);
    fillEffects();
    ASSERT_GT(Clouds.liveCount, 0);
    ASSERT_GT(Particles.liveCount, 0);

    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(Clouds.liveCount, 0);
    EXPECT_EQ(SkidMarks.fillCount, 0);
    EXPECT_EQ(FlareListLength(0), kFlareCapacity);
    EXPECT_EQ(Particles.liveCount, 0);
    EXPECT_EQ(Particles.budget, kParticleCapacity) << "the race draws point sprites";
    EXPECT_EQ(Explosions.count, 0);
    EXPECT_EQ(Explosions.debris.sparkCount, 0);
    EXPECT_GT(ProgramLength(ExplosionProgram::Large), 0) << "the programs are built";

    fillEffects();
    EXPECT_EQ(Explosions.count, 1);
    EXPECT_EQ(Clouds.liveCount, 1);
    EXPECT_EQ(SkidMarks.fillCount, 1);
    ASSERT_NE(RacePhysics.RacePhysicsWorld, nullptr);
    EXPECT_TRUE(RacePhysics.RacePhysicsWorld->RemoveExplosion(&Explosions.slots[0].impulse))
        << "the shock wave is in the race's world";
    AddExplosion(at, identity, 1.0f, ExplosionProgram::Large, 0.0f);
    UnloadRace(session, false);
    ExpectEverythingGivenBack();
}

TEST_F(RaceLoadTest, UnloadingTwiceUnloadsOnce) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    UnloadRace(session, false);
    ExpectEverythingGivenBack();
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Cars()[i].HornSample, -1) << "no car keeps a freed sample";
        EXPECT_EQ(Cars()[i].EngineVoice[0], -1);
        EXPECT_FALSE(Roads().cars[static_cast<size_t>(i)].routePlan.Allocated()) << "freed";
    }
    UnloadRace(session, false);
    ExpectEverythingGivenBack();
    // And a second load after the unload works the same.
    LoadRaceNow(session, false);
    EXPECT_EQ(RaceReady.load(), 1);
}

// The load is held at its end until the unload has begun to wait (its
// first poll sleeps on the clock); the unload then releases the whole load.
TEST_F(RaceLoadTest, AnUnloadDuringALoadWaitsForTheLoader) {
    std::atomic<bool> gate{false};
    script.gate = &gate;
    const int64_t sleeps = clock.Sleeps();
    StartRaceLoading(session, false);
    std::thread opener([&] {
        while (clock.Sleeps() == sleeps)
            std::this_thread::yield();
        gate = true;
    });
    UnloadRace(session, false);
    opener.join();
    FinishRaceLoading();
    EXPECT_EQ(script.Names(),
              (std::vector<std::string>{"InitDialogFunctions", "OnLoadingDone", "StartTrafficLights"}))
        << "the load ran to its end";
    EXPECT_EQ(RaceUnloaded.load(), 1);
    EXPECT_EQ(LoaderBusy.load(), 0);
    ExpectEverythingGivenBack();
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
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    PrevRaceInfo = RaceInfo;
    RaceInfo.CarCount = 4;
    RaceInfo.Cars[1].Colour = 7;
    RaceInfoAtStart = RaceInfo;
    ASSERT_TRUE(CanSwapCars(RaceInfo));
    // A mark that a reload clears.
    for (int32_t i = 0; i < 6; ++i)
        Cars()[i].Odometer = 100.0f + static_cast<float>(i);
    LoadRaceNow(session, true);
    EXPECT_EQ(LoadFailed.load(), 0);
    EXPECT_EQ(RaceReady.load(), 1) << "the race stayed loaded";
    EXPECT_EQ(Cars().NumCars, 4);
    for (int32_t i : {0, 2, 3})
        EXPECT_EQ(Cars()[i].Odometer, 100.0f + static_cast<float>(i)) << "kept " << i;
    const Car& reloaded = Cars()[1];
    EXPECT_EQ(reloaded.Odometer, 0.0f);
    EXPECT_EQ(reloaded.Colour, 7);
    EXPECT_GE(reloaded.ModelIndex, 0);
    EXPECT_GE(reloaded.Body.nodeIndex, 0) << "in the world";
    EXPECT_GE(reloaded.SimpleEngineVoice, 0) << "its voices started";
    for (int32_t i : {4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Cars()[i].ModelIndex, -1);
        EXPECT_EQ(Cars()[i].HornSample, -1);
        EXPECT_EQ(Cars()[i].SimpleEngineVoice, -1);
        EXPECT_LT(Cars()[i].Body.nodeIndex, 0) << "out of the world";
    }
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
    LoadRaceNow(session, false);
    PrevRaceInfo = RaceInfo;
    RaceInfo.Cars[1].CarId = kMissingCar;
    RaceInfo.Cars[2].Colour = 5;
    LoadRaceNow(session, true);
    EXPECT_EQ(LoadFailed.load(), 1);
    EXPECT_EQ(Cars()[2].ModelIndex, -1) << "released and not loaded again";
    EXPECT_GE(Cars()[3].ModelIndex, 0) << "kept";
    EXPECT_EQ(LoaderBusy.load(), 0);
    EXPECT_NE(CurrentRaceMenuState().LoadState, 2);
}

TEST_F(RaceLoadTest, ASwapToATrackThatDoesNotLoadFails) {
    RaceInfo.CarCount = 2;
    RaceInfoAtStart = RaceInfo;
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    PrevRaceInfo = RaceInfo;
    // Another track of the scenario, whose roads file is damaged.
    RaceInfo.Track = 1;
    RaceInfo.Cars[1].Colour = 5;
    RaceInfoAtStart = RaceInfo;
    ASSERT_TRUE(CanSwapCars(RaceInfo));
    dir.Write("Scenarios/Demo/V1/Tracks/Demo_01.trk", "not a track");
    LoadRaceNow(session, true);
    EXPECT_EQ(LoadFailed.load(), 1);
    EXPECT_GE(Cars()[1].ModelIndex, 0) << "the cars were swapped before";
    EXPECT_NE(CurrentRaceMenuState().LoadState, 2);
}

TEST_F(RaceLoadTest, TheLevelIsHandedToThePhysicsAndTakenBack) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    ASSERT_TRUE(RaceLevel.loaded());
    EXPECT_EQ(RaceLevel.halfWidth(), Scenario.GX);
    EXPECT_EQ(CubeFaceSchedule, -1);
    EXPECT_NE(Scenario.TrackObjects, nullptr);
    ASSERT_TRUE(Roads().track.loaded());
    // A ray down from above a track point hits the level at the road.
    const TrackSegment& s = Roads().track.segments[3];
    const bm::Vec3 origin{s.position[0] * 0.1f, s.position[1] * 0.1f + 50.0f, s.position[2] * 0.1f};
    float distance = 1000.0f;
    ASSERT_TRUE(RayCastLevel(RaceLevel, origin, bm::Vec3{0.0f, -1.0f, 0.0f}, distance));
    EXPECT_NEAR(distance, 50.0f, 2.0f);
    EXPECT_EQ(CurrentRaceState().StartSegment, 0) << "a closed track";
    // The loose props come from this level, in this world, with the
    // models' records; the entity grid has room for the race.
    EXPECT_EQ(RaceLooseProps.level, &RaceLevel);
    EXPECT_EQ(RaceLooseProps.world, RacePhysics.RacePhysicsWorld);
    EXPECT_NE(RaceLevel.tables().PropModels.size(), 0u);
    EXPECT_EQ(RaceEntityGrid.capacity, 848);
    // The level raises the water levels of the race's own records.
    EXPECT_EQ(RacePhysics.bodyOwners, &RaceBodyOwners());
    UnloadRace(session, false);
    EXPECT_FALSE(RaceLevel.loaded());
    EXPECT_EQ(Scenario.TrackObjects, nullptr);
    EXPECT_EQ(RaceEntityGrid.capacity, 0);
    EXPECT_EQ(RaceLooseProps.world, nullptr);
}

// Objects a script adds after the load stand in the physics' level from
// the next step on (a ray down onto the road hits the added object), and
// clearing them takes them out again.
TEST_F(RaceLoadTest, ObjectsAScriptAddsAfterTheLoadStandInThePhysicsLevel) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    // A fixed object definition with collision shapes.
    int32_t def = -1;
    for (int32_t d = 0; d < static_cast<int32_t>(Scenario.ObjectDefs.size()) && def < 0; ++d) {
        const LevelObjectDef* level = RaceLevel.ObjectDef(d);
        if (level != nullptr && level->looseClass == -1 && level->model >= 0 &&
            RaceLevel.ShapeList(*level) != nullptr)
            def = d;
    }
    ASSERT_GE(def, 0);
    const TrackSegment& s = Roads().track.segments[3];
    test::DynData dyn;
    dyn.typeNames = {Scenario.ObjectDefs[static_cast<size_t>(def)].name};
    test::DynRecordData record;
    std::copy_n(s.position, 3, record.position);
    dyn.records = {record};
    dir.Write(std::string("Scenarios/") + Scenario.ScenarioName + "/V" +
                  std::to_string(Scenario.ScenarioVariant) + "/Dyn/Extra.dyn",
              test::WriteDyn(dyn));
    const bm::Vec3 origin{s.position[0] * 0.1f, s.position[1] * 0.1f + 50.0f, s.position[2] * 0.1f};
    auto hitsAddedObject = [&] {
        float distance = 1000.0f;
        int32_t list = -1;
        int32_t index = -1;
        return RayCastObjects(RaceLevel, origin, bm::Vec3{0.0f, -1.0f, 0.0f}, distance, list, index) &&
               list == 2;
    };
    ASSERT_TRUE(AddObjects("Extra"));
    EXPECT_FALSE(hitsAddedObject()) << "not before the next step";
    RefreshRaceLevelObjects();
    EXPECT_TRUE(hitsAddedObject());
    ClearObjects();
    RefreshRaceLevelObjects();
    EXPECT_FALSE(hitsAddedObject());
    UnloadRace(session, false);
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
        LoadRaceNow(session, false);
        EXPECT_EQ(CurrentRaceLoad().DynamicEnvironmentCube, c.cube) << c.envMode << " " << int{c.split};
        EXPECT_EQ(CubeFaceSchedule, -1) << "all six faces first";
        UnloadRace(session, false);
    }
    Config.EnvMode = envMode;
}

// A model textured "rotor.tga" shows the rotor disc from the full load on:
// its material holds the disc's render texture in place of the loaded
// image; the unload gives the material its image back and releases the
// disc (the fixture's end finds every texture and resource given back).
// A race whose models use no "rotor.tga" keeps no disc.
TEST_F(RaceLoadTest, AModelTexturedRotorTgaShowsTheRotorDiscUntilTheUnload) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(RotorDisc.Target, nullptr) << "no model uses \"rotor.tga\"";
    EXPECT_EQ(RotorDisc.Image, nullptr);
    UnloadRace(session, false);

    // The exhaust flame's model, its material a body material textured
    // "rotor.tga".
    dir.Write("stdstuff/flame.MTL",
              MtlText({"; rotor", "#1", "MatClass 0 1 3 0", "Diffuse 0xFFFFFF", "Tex1Name rotor.tga"}));
    dir.Write("stdstuff/Textures/rotor.PTX", FlameTexture());
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    ASSERT_NE(RotorDisc.Target, nullptr);
    ASSERT_NE(RotorDisc.Image, nullptr);
    EXPECT_EQ(RotorDisc.Angle, 0.0f);
    const Model* flame = ModelAt(CurrentRaceLoad().Models[kModelFlame]);
    ASSERT_NE(flame, nullptr);
    ASSERT_FALSE(flame->materials.empty());
    EXPECT_EQ(flame->materials[0].textures[0], RotorDisc.Target);
    UnloadRace(session, false);
    EXPECT_EQ(RotorDisc.Target, nullptr);
    EXPECT_EQ(RotorDisc.Image, nullptr);
}

// The water's bump map comes with every full load (the animation offsets
// start again at 0), stays through a car swap and goes with the unload; a
// pack without it still loads the race, with the offsets left alone.
TEST_F(RaceLoadTest, EveryFullLoadLoadsTheWaterBumpMapAndTheUnloadGivesItBack) {
    const auto bumpId = [] {
        const Texture* t = StdTextures.WaterBumpTexture;
        return t != nullptr ? t->base_texture()->id() : 0u;
    };
    StdTextures.WaterAnimOffsets[1] = 0.25f;
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    const uint32_t first = bumpId();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(StdTextures.WaterBumpTexture->width(), static_cast<int32_t>(kWaterBumpSize));
    EXPECT_GT(StdTextures.WaterBumpTexture->levels(), 1) << "with its mip levels";
    EXPECT_FALSE(StdTextures.WaterBumpTexture->srgb()) << "read linearly";
    EXPECT_EQ(StdTextures.WaterAnimOffsets[1], 0.0f);

    PrevRaceInfo = RaceInfo;
    RaceInfo.Cars[1].Colour = 7;
    RaceInfoAtStart = RaceInfo;
    ASSERT_TRUE(CanSwapCars(RaceInfo));
    LoadRaceNow(session, true);
    EXPECT_EQ(bumpId(), first) << "a car swap keeps it";

    UnloadRace(session, false);
    EXPECT_EQ(StdTextures.WaterBumpTexture, nullptr);
    LoadRaceNow(session, false);
    EXPECT_NE(bumpId(), 0u);
    EXPECT_NE(bumpId(), first) << "loaded again";
    UnloadRace(session, false);

    ASSERT_TRUE(std::filesystem::remove(dir / "stdstuff/wasserbump.PTX"));
    StdTextures.WaterAnimOffsets[1] = 0.25f;
    LoadRaceNow(session, false);
    EXPECT_EQ(LoadFailed.load(), 0);
    EXPECT_EQ(RaceReady.load(), 1) << "the race loads without it";
    EXPECT_EQ(StdTextures.WaterBumpTexture, nullptr);
    EXPECT_EQ(StdTextures.WaterAnimOffsets[1], 0.25f);
    StdTextures.WaterAnimOffsets[1] = 0.0f;
}

TEST_F(RaceLoadTest, TheRoadNetworkAsksForTrainsAndHelicopters) {
    LoadRaceNow(session, false);
    ASSERT_GE(Roads().net.nodeCount(), 2);
    EXPECT_EQ(RaceTraffic().Loads.TrainListsRead, 1);
    EXPECT_EQ(RaceTraffic().Loads.HeliListsRead, 1);
}

TEST_F(RaceLoadTest, ARoadNetworkOfOneNodeAsksForNoTrains) {
    // One node and a short road that leaves it and comes back.
    RoadNetWriter net;
    net.AddNode(0.0f, 0.0f, 0.0f);
    net.AddRoad(0, 0);
    net.GroupLinks();
    dir.Write("Scenarios/Demo/V1/Tracks/Roads.net", net.Build());
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    EXPECT_EQ(Roads().net.nodeCount(), 1);
    EXPECT_EQ(RaceTraffic().Loads.TrainListsRead, 0);
    EXPECT_EQ(RaceTraffic().Loads.HeliListsRead, 0);
}

// A looping car voice needs two free voices: with 47 of the 48 busy none
// starts.
TEST_F(RaceLoadTest, FortySevenBusyVoicesStartNoCarVoice) {
    LoadRaceNow(session, false);
    ASSERT_EQ(RaceReady.load(), 1);
    Car& car = Cars()[0];
    ReleaseCarSounds(car);
    EXPECT_EQ(car.EngineVoice[0], -1);
    EXPECT_EQ(car.EngineSample[0], -1);
    LoadCarSounds(car, RaceInfo);
    ASSERT_GE(car.EngineSample[0], 0);
    std::vector<int32_t> busy;
    for (const SoundVoice& v : SoundSystem::State().voices)
        busy.push_back(v.active != 0 ? 1 : 0);
    const int32_t already = static_cast<int32_t>(std::count(busy.begin(), busy.end(), 1));
    std::vector<int32_t> started;
    for (int32_t k = already; k < kVoiceCount - 1; ++k) {
        started.push_back(SoundSystem::PlaySample(car.HornSample, kPlayLoop, kVoice3D));
        ASSERT_GE(started.back(), 0);
    }
    StartCarVoices(car, RaceInfo);
    for (int16_t voice : car.EngineVoice)
        EXPECT_EQ(voice, -1);
    EXPECT_EQ(car.FurtherVoice[0], -1) << "no wind";
    EXPECT_EQ(car.FurtherVoice[1], -1) << "no load";
    // With two free the first one starts.
    SoundSystem::StopVoice(started.back());
    StartCarVoices(car, RaceInfo);
    EXPECT_GE(car.EngineVoice[0], 0);
    EXPECT_EQ(car.EngineVoice[1], -1);
}

TEST_F(RaceLoadTest, DenseFogLeavesTheAsphaltRollingSoundUnloaded) {
    for (const char* name : {"Sounds/rb_asph.wav", "Sounds/rb_gras.wav", "Sounds/waypoint.wav"})
        dir.Write(name, MonoWav16(std::vector<int16_t>(64, 100), 48000));
    for (const int32_t mode : {0, 3}) {
        SCOPED_TRACE(mode);
        RaceInfo.EnvironmentMode = mode;
        RaceInfoAtStart = RaceInfo;
        LoadRaceNow(session, false);
        const RaceSamples& s = CurrentRaceSamples();
        EXPECT_EQ(s.samples[kRaceRollAsphalt] >= 0, mode != 3);
        EXPECT_GE(s.samples[kRaceRollGrass], 0);
        EXPECT_GE(s.samples[kRaceRollGravel], 0);
        EXPECT_GE(s.samples[kRaceHitGlass], 0) << "the pack has every collision sound";
        EXPECT_GE(s.waypoint, 0);
        for (int32_t entry : s.waypointSounds)
            EXPECT_EQ(entry, s.waypoint);
        EXPECT_EQ(s.samples[kRaceWaypoint2], s.waypoint) << "shared by name";
        EXPECT_EQ(RaceLooseProps.sounds.crashHigh, s.samples[kRacePieceHitHigh]);
        UnloadRace(session, false);
    }
}

// The colour masks and the environment cube stay from one load to the next
// (each load releases the previous ones): the counts after every unload are
// those after the first.
TEST_F(RaceLoadTest, OneHundredLoadsAndUnloadsGiveEverythingBack) {
    int32_t textures = -1;
    int32_t resources = -1;
    for (int cycle = 0; cycle < 100; ++cycle) {
        LoadRaceNow(session, false);
        ASSERT_EQ(RaceReady.load(), 1) << cycle;
        UnloadRace(session, cycle % 2 == 0);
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
    StartRaceLoading(session, false);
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

// The loading page: while the loader runs (held here before its end), the
// frame entry on the main thread draws the post-processing once, on the
// device the loader makes its resources on; the loader's end is taken at a
// later frame. The warm-up waits for the loader to have built the race's
// post chain: here, as on a renderer that draws on the processor, the load
// releases the screen's chain and makes a smaller one, and a warm-up drawing
// on the chain being released would bind freed textures. Meant for
// ThreadSanitizer too.
TEST_F(RaceLoadTest, TheLoadingPageWarmsThePostProcessingOnceWhileTheLoaderRuns) {
    CreateSceneTargets();
    ASSERT_NE(RenderTargets.SceneTexture, nullptr);
    CreatePostTargetChain(1);
    struct SoftwareDefaults {
        bool kept = Config.SoftwareRendererDefaults;
        SoftwareDefaults() { Config.SoftwareRendererDefaults = true; }
        ~SoftwareDefaults() { Config.SoftwareRendererDefaults = kept; }
    } software;
    ExposureRestart = false;
    CurrentRaceFrame().PostWarmedUp = 0;
    std::atomic<bool> gate{false};
    script.gate = &gate;
    StartRaceLoading(session, false);
    // Frames until the warm-up (the bound only keeps a broken load from
    // hanging the test). The loader raises the exposure restart while it
    // builds the chain; lowered after that, the flag shows the warm-up's end.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (CurrentRaceFrame().PostWarmedUp == 0 && std::chrono::steady_clock::now() < giveUp) {
        if (LoaderPostChainBuilt()) ExposureRestart = false;
        RunRaceModeFrame(session);
        std::this_thread::yield();
    }
    EXPECT_EQ(CurrentRaceFrame().PostWarmedUp, 1);
    EXPECT_EQ(RenderTargets.PostChainLevel, 4) << "the warm-up drew on the race's chain";
    EXPECT_EQ(LoaderBusy.load(), 1) << "while the loader runs";
    EXPECT_TRUE(ExposureRestart.load()) << "the warm-up ran through to the composite";
    ExposureRestart = false;
    for (int frame = 0; frame < 3; ++frame)
        RunRaceModeFrame(session);
    EXPECT_FALSE(ExposureRestart.load()) << "once per load";
    gate = true;
    while (LoaderBusy.load(std::memory_order_acquire) != 0)
        std::this_thread::yield();
    FinishRaceLoading();
    EXPECT_EQ(RaceReady.load(), 1);
    script.gate = nullptr;
    CurrentRaceFrame().PostWarmedUp = 0;
    ExposureRestart = false;
    ReleaseSceneTargets();
}

}  // namespace
}  // namespace bm::test
