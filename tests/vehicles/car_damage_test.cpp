// The damage parameters and the wear of a car: the "damage" reader, broken
// gears, the overall figure, the rate limit, tyres, heat, repair, the gear
// message, and the damage events.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/clouds.h"
#include "platform/random.h"
#include "race/race_info.h"
#include "tests/support/damage_writer.h"
#include "tests/support/race_recorders.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "vehicles/car.h"
#include "vehicles/car_damage.h"
#include "vehicles/exhaust_flames.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Stands in for the race's side of the damage code. It writes nothing back to the car and only
// appends each call to a list, so a test can check how often a link was called and with what. An
// event that must happen once therefore has to be held back by the damage code itself.
class RecordingDamageLinks final : public CarDamageLinks {
public:
    struct EndState {
        int32_t car;
        int16_t reason;
    };
    void AddDamageCaused(Car& car, int32_t points) override { credited.push_back({car.Slot, points}); }
    // The float is left unnamed and is not stored, so the tests here check just the car and the
    // reason of an end state.
    void SetCarEndState(Car& car, int16_t reason, float) override { endStates.push_back({car.Slot, reason}); }
    void RequestActionReplay(int32_t subject, float start, float delay) override {
        replays.push_back({subject, start, delay});
    }
    struct Credit {
        int32_t car;
        int32_t points;
    };
    struct Replay {
        int32_t subject;
        float start;
        float delay;
    };
    std::vector<Credit> credited;
    std::vector<EndState> endStates;
    std::vector<Replay> replays;
};

class DamageTest : public ::testing::Test {
protected:
    // The context holds pointers into this fixture, to the message recorder, the links and the
    // parameters, so all of them live as long as the test that uses them.
    void SetUp() override {
        car.Slot = 0;
        car.GearCount = 5;
        car.MaxRpm = 6000.0f;
        car.EngineRpm = 1000.0f;
        car.MassCopy = 1000.0f;
        car.Gear = 1;
        // At 0.04 s an update, 13 updates make 0.52 s. The rate-limit test and the engine blow
        // timer both count on this step.
        context.FrameTime = 0.04f;
        context.RaceClock = 20.0f;
        context.Hud = &hud;
        context.Links = &links;
        // The update reads the parameters through this pointer, so a file loaded into params takes
        // effect with the next Step.
        context.Frame.Damage = &params;
        // The random sequence starts at the same point in every test, which keeps random spreads
        // and gaps repeatable whatever test ran before.
        SimpleRandomState() = kSimpleRandomStart;
    }

    // One update of the car; the components' previous values are the
    // values before it.
    void Step() { car.UpdateDamage(context); }

    test::TempDir dir;
    DamageParams params;  // the race's parameters: the defaults unless a case loads a file
    Car car;
    test::RecordingRaceHud hud;
    RecordingDamageLinks links;
    CarDamageContext context;
};

// Each case loads a small text and checks one field through a pointer to member. The cases can
// share params because a load begins with the defaults, so nothing set by one case is left for the
// next.
TEST_F(DamageTest, TheDamageFileSetsTheParameters) {
    struct Case {
        const char* name;
        std::string text;
        float DamageParams::*field;
        float expected;
    };
    // These give the expected value for lines that must have no effect, such as a keyword without
    // a value or one in lower case.
    const DamageParams defaults;
    // The last case shows the conversion of the tyre distance. A distance of 150 km becomes 0.1 /
    // 150 points per metre, so 150000 m add up to 100 points, a worn-out tyre.
    const std::vector<Case> cases = {
        {"a keyword and its value", "DAM_TEMP_COOL, 0.05\r\n", &DamageParams::TempCool, 0.05f},
        {"blanks separate too", "DAM_TEMP_MAX 140\r\n", &DamageParams::TempMax, 140.0f},
        {"quotes are removed before the fields are cut", "\"DAM_TEMP_COOL 0.07\"\r\n",
         &DamageParams::TempCool, 0.07f},
        {"quotes around the value", "DAM_BRAKE_COOL, \"0.25\"\r\n", &DamageParams::BrakeCool, 0.25f},
        {"DAM_CRASH_ANIM sets the gearbox crash factor", "DAM_CRASH_ANIM, 0.7\r\n",
         &DamageParams::CrashGearbox, 0.7f},
        {"DAM_CRASH_GEAR sets the body-part factor", "DAM_CRASH_GEAR, 0.9\r\n", &DamageParams::CrashBodyPart,
         0.9f},
        {"a later line overrides", "DAM_TEMP_GEAR, 6\r\nDAM_TEMP_GEAR, 7\r\n", &DamageParams::TempGear, 7.0f},
        {"a keyword without value keeps the field", "DAM_TEMP_GEAR\r\n", &DamageParams::TempGear,
         defaults.TempGear},
        {"keywords are case-sensitive", "dam_temp_gear, 9\r\n", &DamageParams::TempGear, defaults.TempGear},
        {"an unknown keyword skips its line", "DAM_NOTHING, 1\r\nDAM_TEMP_HEAT, 0.02\r\n",
         &DamageParams::TempHeat, 0.02f},
        {"a line of blanks ends the reading", "DAM_TEMP_HEAT, 0.02\r\n   \r\nDAM_TEMP_GEAR, 9\r\n",
         &DamageParams::TempGear, defaults.TempGear},
        {"the lines before the blank line stay", "DAM_TEMP_HEAT, 0.02\r\n   \r\nDAM_TEMP_GEAR, 9\r\n",
         &DamageParams::TempHeat, 0.02f},
        {"a negative value", "DAM_TEMP_MIN, -5.5\r\n", &DamageParams::TempMin, -5.5f},
        {"the tyre distance becomes the wear per metre", "DAM_TIRE_DIST, 150\r\n",
         &DamageParams::TyreWearPerMetre, 0.1f / 150.0f},
    };
    for (const Case& c : cases) {
        LoadDamageParams(params, dir.Write("damage", c.text));
        EXPECT_FLOAT_EQ(params.*c.field, c.expected) << c.name;
    }
}

TEST_F(DamageTest, WithoutAFileTheDefaultsHold) {
    // The value must differ from the default of 0.04. Otherwise a load that left the parameters
    // untouched when the file is missing would pass as well.
    LoadDamageParams(params, dir.Write("damage", "DAM_TEMP_COOL, 0.5\r\n"));
    LoadDamageParams(params, dir / "missing");
    const DamageParams& p = params;
    EXPECT_EQ(p.TempCool, 0.04f) << "every load starts from the defaults";
    EXPECT_EQ(p.TyreWearPerMetre, 0.1f / 300.0f);
    EXPECT_EQ(p.CrashGearbox, 0.5f);
    EXPECT_EQ(p.CrashBodyPart, 0.25f);
}

// Keeps two sources of the same numbers in step: the damage file written into the data pack and
// the defaults in the struct. Whoever changes one of them has to change the other.
TEST_F(DamageTest, ThePacksFileGivesTheDefaults) {
    std::vector<datapack::PackFile> files;
    datapack::AddDamageFile(files);
    for (const datapack::PackFile& file : files) {
        if (file.path != "damage") continue;
        LoadDamageParams(params, dir.Write("damage", file.bytes));
        const DamageParams& p = params;
        const DamageParams defaults;
        // Walks the struct as a row of floats beginning at TempCool. The first kDamageParamCount
        // fields must therefore stay floats, one after the other, in the order of kDamageKeywords,
        // which names the field that differs.
        for (int32_t k = 0; k < kDamageParamCount; ++k)
            EXPECT_FLOAT_EQ((&p.TempCool)[k], (&defaults.TempCool)[k]) << kDamageKeywords[k];
        return;
    }
    // Reached when the loop found no entry with the path "damage", since a match returns from the
    // test. Without it a pack that lacks the file would pass.
    ADD_FAILURE() << "the pack has no damage file";
}

// Raises the gearbox damage one point at a time with second gear engaged. Of five gears four
// break, at 75, 80, 85 and 90, and the further rise to 100 breaks no more.
TEST_F(DamageTest, GearsBreakEveryFivePointsAndOneStaysWhole) {
    car.Gear = 2;
    std::vector<float> breaksAt;
    for (float damage = 70.0f; damage <= 100.0f; damage += 1.0f) {
        const int16_t before = car.BrokenGearCount;
        // The previous value is set along with the damage so that the update sees no rise.
        // Otherwise the limit of 30 points in half a second would cut the first value of 70.
        car.GearboxDamage = car.GearboxComponent.PrevValue = damage;
        Step();
        if (car.BrokenGearCount != before) breaksAt.push_back(damage);
        // The array starts with reverse, then neutral, so gear g is found at index g + 1 and
        // second gear at index 3.
        EXPECT_EQ(car.BrokenGear[car.Gear + 1], 0) << "the current gear never breaks";
    }
    EXPECT_EQ(breaksAt, (std::vector<float>{75.0f, 80.0f, 85.0f, 90.0f}));
    int whole = 0;
    for (int32_t g = 1; g <= 5; ++g)
        whole += car.BrokenGear[g + 1] == 0 ? 1 : 0;
    EXPECT_EQ(whole, 1);
    EXPECT_EQ(hud.messages.size(), 4u) << "one message per broken gear";
}

TEST_F(DamageTest, TheOverallFigure) {
    // As the previous value matches, the rate limit does not cut the 100. A dead engine alone
    // takes the overall figure to 100 and marks the car as failed.
    car.EngineDamage = car.EngineComponent.PrevValue = 100.0f;
    Step();
    EXPECT_EQ(car.Damage, 100.0f);
    EXPECT_NE(car.Flags & kCarFailed, 0u);

    Car other;
    other.GearCount = 5;
    other.MaxRpm = 6000.0f;
    other.GearboxDamage = other.ChassisDamage = other.HullDamage = other.BrakeDamage = 100.0f;
    other.GearboxComponent.PrevValue = other.ChassisComponent.PrevValue = 100.0f;
    other.HullComponent.PrevValue = other.BrakeComponent.PrevValue = 100.0f;
    other.BrokenGearCount = 4;  // no more gears to break
    other.UpdateDamage(context);
    // A component at 100 still leaves a factor of 0.02 in the product. Four of them give 0.02^4 =
    // 1.6e-7, whose sixth root is about 0.074, and the figure is rounded down to 92. That is below
    // 100, so the car has not failed.
    EXPECT_EQ(other.Damage, std::floor((1.0 - std::pow(std::pow(0.02, 4), 1.0 / 6.0)) * 100.0));
    EXPECT_EQ(other.Flags & kCarFailed, 0u);

    Car fresh;
    fresh.UpdateDamage(context);
    EXPECT_EQ(fresh.Damage, 0.0f) << "a product of exactly 1 gives 0";
}

TEST_F(DamageTest, AComponentGainsAtMostThirtyPointsInHalfASecond) {
    car.HullDamage = 80.0f;
    Step();
    EXPECT_EQ(car.HullDamage, 30.0f) << "the rest is lost";
    // This would make 40, but the first step has used all 30 points of the window, so the whole
    // rise is taken back.
    car.HullDamage += 10.0f;
    Step();
    EXPECT_EQ(car.HullDamage, 30.0f) << "the allowance is used up";
    for (int i = 0; i < 13; ++i)
        Step();  // 0.52 s later every bin has left the window
    car.HullDamage += 10.0f;
    Step();
    EXPECT_FLOAT_EQ(car.HullDamage, 40.0f);
    // The count of one also shows that the later rise of 10 points, allowed in full, asks for no
    // second replay.
    ASSERT_EQ(links.replays.size(), 1u) << "a rise of more than 20 asks for an action replay";
    EXPECT_EQ(links.replays[0].subject, 2);
    EXPECT_EQ(links.replays[0].delay, 3.0f);
}

// While one tyre still holds, the worst wear is shown as 99 even though a burst tyre stands at
// 100. The reading of 100 is kept for the case that all four are gone.
TEST_F(DamageTest, TheWorstTyreReadsHundredOnlyWhenAllHaveBurst) {
    car.TyreWear[0] = 100.0f;
    Step();
    EXPECT_EQ(car.TyreBurst[0], 1);
    EXPECT_EQ(car.WorstTyreWear, 99.0f);
    for (int w = 1; w < 4; ++w)
        car.TyreWear[w] = 120.0f;
    Step();
    EXPECT_EQ(car.WorstTyreWear, 100.0f);
    EXPECT_EQ(car.TyreWear[1], 100.0f) << "capped";
}

TEST_F(DamageTest, ThreeHundredKilometresWearATyreOut) {
    car.Flags = 0x1u;  // only wheel 0 on the ground
    // Each pass covers 150 km, which at the default of 0.1 / 300 points per metre adds 50 points,
    // so two passes reach 100. Both ends of the path are set anew so that the second update covers
    // the same distance as the first.
    for (int half = 0; half < 2; ++half) {
        car.PrevPos[2] = 0.0f;
        car.Pos[2] = 1500000.0f;  // 150 km in game units
        Step();
    }
    EXPECT_NEAR(car.TyreWear[0], 100.0f, 0.01f);
    EXPECT_EQ(car.TyreWear[1], 0.0f) << "a wheel in the air does not wear";
}

TEST_F(DamageTest, TheLoadHeatNeedsMoreThrottleWithDamageOff) {
    struct Case {
        bool damageOn;
        float throttle;
        bool heats;
    };
    // The same throttle of 0.15 heats with damage on and does not with damage off. The other two
    // cases fix the far sides: 0.25 is enough with damage off, and 0.05 is too little with damage
    // on.
    const Case cases[] = {
        {true, 0.15f, true}, {false, 0.15f, false}, {false, 0.25f, true}, {true, 0.05f, false}};
    for (const Case& c : cases) {
        // A new car for each case keeps the temperature of one case out of the next. Top gear at
        // maximum revs gives the full load heat.
        Car hot;
        hot.GearCount = 5;
        hot.MaxRpm = 6000.0f;
        hot.Gear = 5;
        hot.EngineRpm = 6000.0f;
        hot.Throttle = c.throttle;
        hot.EngineTemp = 0.5f;
        context.DamageOn = c.damageOn;
        hot.UpdateDamage(context);
        // Cooling takes 0.04 x dt; the load heat at full revs 0.01 x dt.
        const float cooled = 0.5f - 0.04f * context.FrameTime;
        // With a step of 0.04 s cooling alone goes from 0.5 to 0.4984, and the load heat adds back
        // 0.0004. The engine still cools when it heats, so the comparison is with the cooled value
        // and not with 0.5.
        if (c.heats) {
            EXPECT_GT(hot.EngineTemp, cooled) << c.damageOn << " " << c.throttle;
        } else {
            EXPECT_EQ(hot.EngineTemp, cooled) << c.damageOn << " " << c.throttle;
        }
    }
}

// The values lie beyond the usual caps, or at the point where the engine fails the car, so a step
// that still ran would show as a cut value, a burst tyre, a new overall figure or the failed flag.
TEST_F(DamageTest, NoDamageFreezesTheValues) {
    car.NoDamage = 1;
    car.HullDamage = 150.0f;
    car.TyreWear[0] = 120.0f;
    car.EngineDamage = 100.0f;
    Step();
    EXPECT_EQ(car.HullDamage, 150.0f) << "no cap";
    EXPECT_EQ(car.TyreBurst[0], 0);
    EXPECT_EQ(car.Damage, 0.0f) << "not recomputed";
    EXPECT_EQ(car.Flags & kCarFailed, 0u);
}

TEST_F(DamageTest, DamagePointsGoToTheCarThatCaused) {
    car.PointsValue = car.PointsLeft = 200;
    // Exactly the 30 points that the rate limit lets through, so the update works with the value
    // set here.
    car.HullDamage = 30.0f;
    car.DamagePointsPending = 1;
    Step();
    // Worked out from the figure the update has just stored, so the check does not depend on how
    // that figure is made. A figure of 25 would leave 150 of 200 points and credit 50.
    const int32_t left = static_cast<int32_t>(std::floor((1.0f - car.Damage * 0.01f) * 200.0f));
    ASSERT_EQ(links.credited.size(), 1u);
    EXPECT_EQ(links.credited[0].points, 200 - left);
    EXPECT_EQ(car.PointsLeft, left);
    EXPECT_EQ(car.DamagePointsPending, 0);
}

// Starts from a car with damage of many kinds and checks that Repair clears it. It also checks
// what Repair takes from elsewhere: the points from the model's objValue and the nitro from
// RaceInfo.
TEST_F(DamageTest, RepairMakesEverythingWhole) {
    Model model;
    model.objValue = 250;
    model.nodes.resize(1);
    const int32_t slot = 4000;
    Models.ModelTable[slot] = &model;
    car.ModelIndex = slot;
    car.HasSiren = 1;
    car.Slot = 2;
    RaceInfo.Nitro = 0.75f;
    car.TyreBurst[1] = 1;
    car.BrokenGear[3] = 1;
    car.BrokenGearCount = 1;
    car.EngineDamage = 60.0f;
    car.Wrecked = 1;
    car.EndReason = 3;
    car.EngineBlowTime = 4.0f;
    car.PointsLeft = 10;
    car.NoDamage = 1;
    car.Repair(ReplayMoment{});
    // The model is a local variable and the table outlives the test, so the entry is cleared
    // before the model is gone. The nitro setting is put back for the tests that follow.
    Models.ModelTable[slot] = nullptr;
    car.ModelIndex = -1;
    RaceInfo.Nitro = 0.0f;
    EXPECT_EQ(car.TyreBurst[1], 0);
    EXPECT_EQ(car.BrokenGear[3], 0);
    EXPECT_EQ(car.BrokenGearCount, 0);
    EXPECT_EQ(car.EngineDamage, 0.0f);
    EXPECT_EQ(car.Wrecked, 0);
    EXPECT_EQ(car.EndReason, 0);
    EXPECT_EQ(car.EngineBlowTime, -1.0f);
    EXPECT_EQ(car.PointsValue, 250);
    EXPECT_EQ(car.PointsLeft, 250) << "the car can be scored again";
    EXPECT_EQ(car.NitroAmount, 0.75f);
    // The phase depends on the slot: slot 2 gives 1 - 2 x 0.0237 = 0.9526.
    EXPECT_FLOAT_EQ(car.SirenPhase, 1.0f - 2.0f * 0.0237f);
    EXPECT_EQ(car.NoDamage, 1) << "repair leaves the cheat alone";
}

// A text is used as a format if it holds exactly one plain integer conversion, with "%%" allowed
// beside it. In the other cases it is copied as it stands and the gear is added after a space.
// This matters because "%s" or "%n" would make printf treat the gear number as a pointer.
TEST(GearBrokenText, OnlyOneIntegerConversionIsAFormat) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Gear %d broken", "Gear 3 broken"},
        {"Gear %2d broken", "Gear  3 broken"},
        {"Gear %i", "Gear 3"},
        {"100%% sure: gear %d", "100% sure: gear 3"},
        {"Gear %s broken", "Gear %s broken 3"},
        {"Gear %n", "Gear %n 3"},
        {"%d and %d", "%d and %d 3"},
        {"no number", "no number 3"},
        {"trailing %", "trailing % 3"},
        {"%ld", "%ld 3"},
    };
    for (const Case& c : cases) {
        char out[64];
        FormatGearBrokenText(c.text, 3, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
}

// ---- The damage events ------------------------------------------------------

class DamageEventTest : public DamageTest {
protected:
    // The base set-up comes first as it fills the context. The effect pools are global, so they
    // are reset here to let each test count its clouds from zero.
    void SetUp() override {
        DamageTest::SetUp();
        model.nodes.resize(1);
        model.bounds[2] = -20.0f;
        Models.ModelTable[kSlot] = &model;
        car.ModelIndex = kSlot;
        ResetEffectPools();
    }
    // The model is a member of the fixture and the table is global, so the entry has to go before
    // the fixture is destroyed.
    void TearDown() override {
        Models.ModelTable[kSlot] = nullptr;
        DamageTest::TearDown();
    }
    // Writes the position both to worldPosition and to the translation in the transform, elements
    // 12 to 14, so that the code under test finds the same place whichever it reads.
    void AddDummy(uint32_t kind, float x, float y, float z) {
        DummyNode d;
        d.kind = kind;
        d.worldPosition[0] = d.transform[12] = x;
        d.worldPosition[1] = d.transform[13] = y;
        d.worldPosition[2] = d.transform[14] = z;
        model.dummies.push_back(d);
    }
    static constexpr int32_t kSlot = 4001;
    Model model;
};

// Calls the event five times in a row. The end state, the message and the puff come once, while
// the blow timer runs on: it starts at 8 and loses 0.04 in each call, the first included, which
// leaves 7.8.
TEST_F(DamageEventTest, TheEngineFailsOnce) {
    AddDummy(16, 0.0f, 5.0f, 15.0f);
    car.EngineDamage = 100.0f;
    for (int i = 0; i < 5; ++i)
        EngineFailureEvent(car, context);
    ASSERT_EQ(links.endStates.size(), 1u);
    EXPECT_EQ(links.endStates[0].reason, 3);
    EXPECT_EQ(hud.messages.size(), 1u);
    EXPECT_EQ(car.Indicator, 3);
    EXPECT_NE(model.dummies[0].value & kDummyHidden, 0) << "the bonnet is gone";
    EXPECT_FLOAT_EQ(car.EngineBlowTime, 8.0f - 5.0f * context.FrameTime);
    EXPECT_EQ(Clouds.spawnTotal, 1) << "one big puff; the car has no exhausts";
}

// In race mode 17 an engine at 40 is enough. The event itself raises engine and hull to 100 and
// reports reason 5, where a worn-out engine reports 3.
TEST_F(DamageEventTest, ASpeedRaceBlowsAWorkingEngineUp) {
    context.RaceMode = 17;
    car.EngineDamage = 40.0f;
    EngineFailureEvent(car, context);
    ASSERT_EQ(links.endStates.size(), 1u);
    EXPECT_EQ(links.endStates[0].reason, 5);
    EXPECT_EQ(car.EngineDamage, 100.0f);
    EXPECT_EQ(car.HullDamage, 100.0f);
}

TEST_F(DamageEventTest, WithoutAnEngineDummyThePuffIsAtTheOrigin) {
    car.Pos[0] = 100.0f;
    car.EngineDamage = 100.0f;
    EngineFailureEvent(car, context);
    ASSERT_EQ(Clouds.spawnTotal, 1);
    bool found = false;
    // The test does not know which entry of the pool was taken, so it looks through all of them.
    // The found flag makes it fail if no entry is in use.
    for (const Cloud& cloud : Clouds.clouds)
        if (cloud.kind != kCloudFree) {
            EXPECT_EQ(cloud.position[0], 100.0f);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST_F(DamageEventTest, ExhaustPuffsFollowTheParticleDetail) {
    AddDummy(1, 0.0f, 2.0f, -18.0f);
    car.Exhaust[0].Dummy = 0;
    car.ExhaustCount = 1;
    car.EngineDamage = 100.0f;
    struct Case {
        int32_t detail;
        float minGap;
        float maxGap;
    };
    for (const Case c : {Case{3, 0.1f, 0.15f}, Case{0, 0.25f, 0.375f}}) {
        // Puts the blow timer back to its idle value so that the event starts afresh for the
        // second detail level. The puff timer and the pools are reset for the same reason.
        car.EngineBlowTime = -1.0f;
        car.Exhaust[0].PuffTimer = 0.0f;
        context.ParticleDetail = c.detail;
        context.FrameTime = 0.01f;
        ResetEffectPools();
        EngineFailureEvent(car, context);
        const int32_t first = Clouds.spawnTotal;
        int32_t steps = 0;
        // The bound of 100 steps is 1 s, well beyond the longest gap. If no puff comes, the loop
        // ends and the upper limit below fails.
        while (Clouds.spawnTotal == first && steps < 100) {
            UpdateCarExhaustFlames(car, context.FrameTime);
            EngineFailureEvent(car, context);
            ++steps;
        }
        const float gap = static_cast<float>(steps) * context.FrameTime;
        // The gap is counted in steps of 0.01 s, so it can be off by one step. The margin of 0.011
        // covers that and a little rounding.
        EXPECT_GE(gap, c.minGap - 0.011f) << "detail " << c.detail;
        EXPECT_LE(gap, c.maxGap + 0.011f) << "detail " << c.detail;
    }
}

TEST_F(DamageEventTest, TheEngineSmokeRisesFromTheEngineOrTrailsFromTheExhausts) {
    AddDummy(16, 0.0f, 5.0f, 15.0f);
    AddDummy(1, 0.0f, 2.0f, -18.0f);
    car.EngineDamage = 95.0f;
    struct Case {
        float speed;
        float z;
    };
    // The two dummies lie at z 15 and z -18, so the position of the puff tells which one was used:
    // the engine at a standstill, the exhaust at speed 10.
    for (const Case c : {Case{0.0f, 15.0f}, Case{10.0f, -18.0f}}) {
        ResetEffectPools();
        car.Speed = c.speed;
        car.SmokePuffTime = 0.0f;
        EngineSmoke(car, context);
        ASSERT_EQ(Clouds.spawnTotal, 1) << c.speed;
        for (const Cloud& cloud : Clouds.clouds) {
            if (cloud.kind != kCloudFree) {
                EXPECT_EQ(cloud.position[2], c.z) << c.speed;
            }
        }
    }
}

// Both bursts leave a cloud, hence two in the pool. The message count stays at one because the
// second burst happens with the computer-driven flag set.
TEST_F(DamageEventTest, ATyreBurstsWithAMessageForThePlayerOnly) {
    TyreBurstEvent(car, 2, context);
    EXPECT_EQ(car.TyreBurst[2], 1);
    EXPECT_EQ(hud.messages.size(), 1u);
    car.Flags |= kCarComputerDriven;
    TyreBurstEvent(car, 3, context);
    EXPECT_EQ(hud.messages.size(), 1u);
    EXPECT_EQ(Clouds.spawnTotal, 2);
}

}  // namespace
}  // namespace bm
