/*
 * Runs the setup of free races and split-screen races against small text tables built in memory. A
 * test describes drivers and cars in SetupTables, loads them into the fixture's database,
 * constructs a RaceSetup from it and then inspects the slots the setup filled. The tables must be
 * loaded before the construction, since the opponent list is already there right after it. The
 * shuffle draws from a global random state, which the fixture puts back around a test. The sorting
 * helper and the car filter are tested on their own at the end.
 */
#include "race/race_setup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/random.h"
#include "platform/text/text_database.h"
#include "tests/support/ds_writer.h"
#include "tests/support/race_recorders.h"

namespace bm {
namespace {

using test::DsCell;
using test::DsWriter;

constexpr int32_t kLanguage = 3;

// The tables the setup reads, cell by cell: drivers (9), tracks (13),
// scenarios (15), cars (23) and the UI text of the player's name.
struct SetupTables {
    // Driver ids run from 1 to this number; 0 leaves the driver rows without ids.
    int32_t drivers = 5;
    // Cars by id: {class, exists, for opponents}.
    struct CarRow {
        int32_t id;
        int32_t classValue;
        int32_t exists = 1;
        int32_t forOpponents = 1;
    };
    std::vector<CarRow> cars;

    // Rows hold one property and columns hold the id, so the car with id 3 has its class in row 4,
    // cell 3. Cell 0 of the names row is a label, which is why driver ids start at 1.
    std::vector<uint8_t> Build() const {
        DsWriter ds;
        ds.Table(0, "Texte").Row(kLanguage).At(25, DsCell::Text("Player"));
        test::DsTable& driverTable = ds.Table(9, "Fahrer");
        test::DsRow& names = driverTable.Row(2).At(0, DsCell::Text("names"));
        test::DsRow& colours = driverTable.Row(3);
        for (int32_t id = 1; id <= drivers; ++id) {
            names.At(static_cast<size_t>(id), DsCell::Text("Driver " + std::to_string(id)));
            // The colour is 100 + id, so a test can tell from a slot's colour which driver it came
            // from.
            colours.At(static_cast<size_t>(id), DsCell::Int(100 + id));
        }
        test::DsTable& tracks = ds.Table(13, "Strecken");
        tracks.Row(2).At(4, DsCell::Int(2));  // track 4 lies in scenario 2
        // Stored as text on purpose: the setup has to turn "7" into the track number 7.
        tracks.Row(3).At(4, DsCell::Text("7"));
        ds.Table(15, "Szenarien").Row(2).At(2, DsCell::Text("Demo"));
        test::DsTable& carTable = ds.Table(23, "Autos");
        // The highest id, found first because the cars need not be listed in order. Without cars
        // it stays 0 and the row gets just a zero in cell 0.
        int32_t last = 0;
        for (const CarRow& c : cars)
            last = std::max(last, c.id);
        test::DsRow& exists = carTable.Row(1).At(static_cast<size_t>(last), DsCell::Int(0));
        test::DsRow& classes = carTable.Row(4);
        test::DsRow& opponents = carTable.Row(7);
        for (const CarRow& c : cars) {
            exists.At(static_cast<size_t>(c.id), DsCell::Int(c.exists));
            classes.At(static_cast<size_t>(c.id), DsCell::Int(c.classValue));
            opponents.At(static_cast<size_t>(c.id), DsCell::Int(c.forOpponents));
        }
        return ds.Build();
    }
};

class RaceSetupTest : public ::testing::Test {
protected:
    // The generator's state outlives a test. Starting from the same value makes the expected
    // shuffle independent of the tests that ran before, and TearDown does the same for those that
    // follow.
    void SetUp() override { SimpleRandomState().store(kSimpleRandomStart); }
    void TearDown() override { SimpleRandomState().store(kSimpleRandomStart); }

    // A failed ASSERT_TRUE leaves this helper but not the test that called it, so the test would
    // go on with a database in which no language was selected.
    void Load(const SetupTables& tables) {
        db_.Clear();
        ASSERT_TRUE(db_.Read(tables.Build()));
        db_.SelectLanguage(kLanguage);
    }

    FreeRaceOptions Options(int32_t opponents, bool otherCars) const {
        FreeRaceOptions o;
        o.Opponents = opponents;
        o.OpponentsInOtherCars = otherCars;
        o.Laps = 3;
        return o;
    }

    FrontEndTextDatabase db_;
    test::RecordingMissionScript script_;
};

TEST_F(RaceSetupTest, TheOpponentListHoldsAtMost32Drivers) {
    struct Case {
        int32_t drivers;
        int32_t count;
    };
    // 40 drivers are cut to 32, and an empty table gives an empty list. Before any shuffle the ids
    // stand in table order, 1 at index 0.
    for (const Case c : {Case{40, 32}, Case{1, 1}, Case{0, 0}}) {
        SetupTables tables;
        tables.drivers = c.drivers;
        Load(tables);
        RaceSetup setup(db_);
        ASSERT_EQ(setup.OpponentCount, c.count) << c.drivers;
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(setup.OpponentIds[i], i + 1);
    }
    // One driver: the shuffle leaves the list and the generator alone.
    SetupTables one;
    one.drivers = 1;
    Load(one);
    RaceSetup setup(db_);
    setup.ShuffleOpponents();
    EXPECT_EQ(setup.OpponentIds[0], 1);
    EXPECT_EQ(SimpleRandomState().load(), kSimpleRandomStart);
}

TEST_F(RaceSetupTest, TheShuffleSwapsTwiceTheCountWithTheProgramsGenerator) {
    Load(SetupTables{});
    RaceSetup setup(db_);
    setup.ShuffleOpponents();
    // Five ids: ten swaps of two draws each, from the start state 7.
    const std::vector<int32_t> ids(setup.OpponentIds, setup.OpponentIds + 5);
    // Both values pin the exact sequence of draws, so a change in the number or order of draws
    // fails here. Ten real swaps could not end in a single exchanged pair, so at least one of them
    // drew the same index twice and changed nothing.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 5, 4}));
    EXPECT_EQ(SimpleRandomState().load(), 739324007u);
}

TEST_F(RaceSetupTest, ResetGivesTheDefaultsAndKeepsTheRest) {
    Load(SetupTables{});
    RaceSetup setup(db_);
    // Laps is the value that has to survive Reset; the goals and the contact size set below have
    // to go back to their defaults.
    setup.Laps = 9;
    setup.GoalSet[4] = 1;
    setup.GoalValues[4] = 7;
    setup.ContactSize = 3.0f;
    setup.Reset();
    EXPECT_EQ(setup.Laps, 9);
    EXPECT_EQ(setup.GoalSet[4], 0);
    EXPECT_EQ(setup.GoalValues[4], 0);
    EXPECT_EQ(setup.ContactSize, 1.2f);
    EXPECT_EQ(setup.WaypointObj, 5);
    EXPECT_EQ(setup.FlyingFinish, 1);
    EXPECT_EQ(setup.RaceMode, kModeSingleRace);
    // Grid keys count down as slots count up: slot 0 has 16 - 0 = 16 and slot 15 has 16 - 15 = 1.
    // The default names count from 1.
    EXPECT_EQ(setup.Slots[0].GridKey, 16);
    EXPECT_EQ(setup.Slots[15].GridKey, 1);
    EXPECT_EQ(setup.Slots[0].Name, "Driver #1");
    EXPECT_EQ(setup.Slots[15].Name, "Driver #16");
}

TEST_F(RaceSetupTest, AFreeRaceWithoutOpponentsHasThePlayerAlone) {
    Load(SetupTables{});
    RaceSetup setup(db_);
    // Track 4 leads to scenario 2 through row 2 of the track table, and cell 2 of the scenario
    // table then gives "Demo". Row 3 holds the track number 7 for the same column.
    setup.ChosenTrack = 4;
    setup.ChosenCar = 3;
    setup.ChosenColour = 2;
    setup.SetupFreeRace(Options(0, false), script_);
    EXPECT_EQ(script_.clears, 1) << "a fresh mission script state first";
    EXPECT_EQ(setup.CarCount, 1);
    EXPECT_EQ(setup.PlayerSlot, 0);
    EXPECT_EQ(setup.Slots[0].StartPos, 1);
    EXPECT_EQ(setup.Slots[0].Car, 3);
    EXPECT_EQ(setup.Slots[0].Driver, 1);
    EXPECT_EQ(setup.Slots[0].Color, 2);
    EXPECT_EQ(setup.Slots[0].Name, "Player");
    EXPECT_EQ(setup.Scenario, "Demo");
    EXPECT_EQ(setup.Track, 7);
    EXPECT_EQ(setup.RaceMode, kModeSingleRace);
}

TEST_F(RaceSetupTest, OpponentsTakeTheCandidatesAlternatelyBelowAndAbove) {
    // Sorted by class: A (1), B (2), P (3, the player's), C (4), D (5).
    SetupTables tables;
    // From class 200 the window covers 100 to 500, so car 1 is just inside. The nearest car below
    // (150) comes first, then the nearest above (250), then the next below (100); with three
    // opponents car 5 is not reached.
    tables.cars = {{1, 100}, {2, 150}, {3, 200}, {4, 250}, {5, 300}};
    Load(tables);
    RaceSetup setup(db_);
    setup.ChosenCar = 3;
    setup.SetupFreeRace(Options(3, true), script_);
    ASSERT_EQ(setup.CarCount, 4);
    EXPECT_EQ(setup.Slots[0].Car, 3);
    EXPECT_EQ(setup.Slots[1].Car, 2) << "B";
    EXPECT_EQ(setup.Slots[2].Car, 4) << "C";
    EXPECT_EQ(setup.Slots[3].Car, 1) << "A";
}

TEST_F(RaceSetupTest, TheClassWindowReachesFrom100BelowTo300Above) {
    struct Case {
        int32_t classValue;
        bool accepted;
    };
    // Both ends of the window belong to it: for class 500 that is 400 to 800, and 399 and 801 are
    // out. A refused car leaves the player's own car 1 as the choice for the opponent.
    const Case cases[] = {{400, true}, {399, false}, {800, true}, {801, false}};
    for (const Case& c : cases) {
        // The player's car 1 of class 500 and one other car.
        SetupTables tables;
        tables.cars = {{1, 500}, {2, c.classValue}};
        Load(tables);
        RaceSetup setup(db_);
        setup.ChosenCar = 1;
        setup.SetupFreeRace(Options(1, true), script_);
        EXPECT_EQ(setup.Slots[1].Car, c.accepted ? 2 : 1) << c.classValue;
    }
}

TEST_F(RaceSetupTest, CarsThatAreNotForOpponentsOrFilteredOutStayAside) {
    SetupTables tables;
    // The classes are all 100, so the class window cannot be what rejects a car here. Columns are
    // id, class, exists and for opponents.
    tables.cars = {{1, 100}, {2, 100, 1, 0}, {3, 100, 0, 1}, {4, 100}};
    Load(tables);
    RaceSetup setup(db_);
    setup.ChosenCar = 1;
    setup.CarFilter.Ids = {1, 2, 3};
    setup.SetupFreeRace(Options(2, true), script_);
    // Car 2 is not for opponents, car 3 does not exist, car 4 is filtered:
    // the player's car is the only candidate.
    EXPECT_EQ(setup.Slots[1].Car, 1);
    EXPECT_EQ(setup.Slots[2].Car, 1);
}

TEST_F(RaceSetupTest, AChosenCarTheTableLacksIsTheOnlyCandidate) {
    Load(SetupTables{});  // no car table at all
    RaceSetup setup(db_);
    setup.ChosenCar = 9;
    // Without a class for car 9 there is nothing to compare with, so the opponents drive the same
    // car as the player.
    setup.SetupFreeRace(Options(3, true), script_);
    for (int32_t i = 0; i < setup.CarCount; ++i)
        EXPECT_EQ(setup.Slots[i].Car, 9) << i;
}

TEST_F(RaceSetupTest, MoreSlotsThanOpponentsReuseTheShuffledIds) {
    SetupTables tables;
    tables.drivers = 2;
    Load(tables);
    RaceSetup setup(db_);
    setup.SetupFreeRace(Options(4, false), script_);
    ASSERT_EQ(setup.CarCount, 5);
    for (int32_t i = 1; i < 5; ++i) {
        // The slot number itself is the index, wrapped by the two known drivers: slot 1 takes
        // index 1, slot 2 index 0, slot 3 index 1 again. Reading the ids after the setup gives
        // their shuffled order.
        const int32_t id = setup.OpponentIds[i % 2];
        EXPECT_EQ(setup.Slots[i].Driver, id) << i;
        EXPECT_EQ(setup.Slots[i].Name, "Driver " + std::to_string(id));
        EXPECT_EQ(setup.Slots[i].Color, 100 + id);
    }
    // The grid: the last slot on position 1, the player last.
    EXPECT_EQ(setup.Slots[4].StartPos, 1);
    EXPECT_EQ(setup.Slots[1].StartPos, 4);
    EXPECT_EQ(setup.Slots[0].StartPos, 5);
}

TEST_F(RaceSetupTest, NoDriverTableGivesDriverOneWithoutName) {
    SetupTables tables;
    tables.drivers = 0;
    Load(tables);
    RaceSetup setup(db_);
    // With no ids to pick from, the opponent slots fall back to driver 1 instead of wrapping an
    // index by zero.
    setup.SetupFreeRace(Options(2, false), script_);
    EXPECT_EQ(setup.Slots[1].Driver, 1);
    EXPECT_EQ(setup.Slots[2].Driver, 1);
    EXPECT_EQ(setup.Slots[1].Color, 0);
    EXPECT_EQ(setup.Slots[1].Name, "") << "a missing cell reads as no text";
}

TEST_F(RaceSetupTest, TheParticipantsFitTheRaceWhateverTheOptionSays) {
    Load(SetupTables{});
    RaceSetup setup(db_);
    // 40 opponents plus the player are cut to the race's capacity, and a negative number counts as
    // none. The second call on the same object shows that the earlier count does not carry over.
    setup.SetupFreeRace(Options(40, false), script_);
    EXPECT_EQ(setup.CarCount, kRaceCarCount);
    setup.SetupFreeRace(Options(-5, false), script_);
    EXPECT_EQ(setup.CarCount, 1);
}

TEST_F(RaceSetupTest, TheFreeRaceOptions) {
    struct Case {
        int32_t difficulty;
        int32_t traffic;
        bool night;
        bool nitro;
        int32_t strength;
        int32_t trafficPercent;
        int32_t dayTime;
        float nitroAmount;
    };
    // Difficulty 0, 1, 2 gives strength 65, 75, 100, and traffic 0 to 3 gives 0, 40, 70, 100
    // percent. Values outside are pulled to the nearest end: difficulty 9 acts as 2 and -3 as 0,
    // traffic 8 as 3. Night means hour 24, otherwise 12.
    const Case cases[] = {
        {0, 0, false, false, 65, 0, 12, 0.0f},   {1, 1, true, true, 75, 40, 24, 1.0f},
        {2, 2, false, true, 100, 70, 12, 1.0f},  {9, 3, false, false, 100, 100, 12, 0.0f},
        {-3, 8, true, false, 65, 100, 24, 0.0f},
    };
    Load(SetupTables{});
    for (const Case& c : cases) {
        RaceSetup setup(db_);
        FreeRaceOptions o = Options(1, false);
        o.Difficulty = c.difficulty;
        o.Traffic = c.traffic;
        o.Night = c.night;
        o.Nitro = c.nitro;
        o.IdealLine = true;
        // Set beforehand to show that a free race switches a leftover mission off.
        setup.Mission = 1;
        setup.SetupFreeRace(o, script_);
        EXPECT_EQ(setup.OppStrength, c.strength) << c.difficulty;
        EXPECT_EQ(setup.Traffic, c.trafficPercent) << c.traffic;
        EXPECT_EQ(setup.DayTime, c.dayTime);
        EXPECT_EQ(setup.Nitro, c.nitroAmount);
        EXPECT_EQ(setup.Arcade, 50);
        EXPECT_EQ(setup.Laps, 3);
        EXPECT_EQ(setup.IdealLine, 1);
        EXPECT_EQ(setup.Mission, 0);
    }
}

TEST_F(RaceSetupTest, AFreeRaceClearsTheGoalsAndTheCarriedCars) {
    Load(SetupTables{});
    RaceSetup setup(db_);
    setup.GoalSet[3] = 1;
    setup.GoalValues[3] = 600;
    // Carried marks from an earlier race must go too, for the player's pose as well as for an
    // opponent's.
    setup.StartPoses[0].Carried = 1;
    setup.StartPoses[1].Carried = 1;
    setup.SetupFreeRace(Options(1, false), script_);
    EXPECT_EQ(setup.GoalSet[3], 0);
    EXPECT_EQ(setup.GoalValues[3], 0);
    EXPECT_EQ(setup.StartPoses[0].Carried, 0);
    EXPECT_EQ(setup.StartPoses[1].Carried, 0);
}

TEST_F(RaceSetupTest, ASplitScreenRaceFromAListOfCars) {
    Load(SetupTables{});
    RaceSetup setup(db_);
    setup.ChosenTrack = 4;
    // An entry is controller, car, colour. Slots are filled in list order, so the entry {2, 11, 5}
    // lands in slot 0 with driver 2 + 1 = 3, car 11 and colour 5.
    const SplitRaceEntry entries[] = {{2, 11, 5}, {0, 12, 6}, {1, 13, 7}};
    FreeRaceOptions o = Options(0, false);
    o.Difficulty = 2;
    setup.SetupRaceFromCarList(entries, 3, o, script_);
    EXPECT_EQ(script_.clears, 1);
    EXPECT_EQ(setup.CarCount, 3);
    EXPECT_EQ(setup.PlayerSlot, 2) << "the controller of the first entry";
    EXPECT_EQ(setup.RaceMode, kModeSplitRace);
    // Difficulty 2 gives 95 here, while the same difficulty gives 100 in a free race.
    EXPECT_EQ(setup.OppStrength, 95);
    EXPECT_EQ(setup.Scenario, "Demo");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(setup.Slots[i].Driver, entries[i].Controller + 1);
        EXPECT_EQ(setup.Slots[i].Car, entries[i].Car);
        EXPECT_EQ(setup.Slots[i].Color, entries[i].Colour);
        EXPECT_EQ(setup.Slots[i].StartPos, 3 - i);
        EXPECT_EQ(setup.Slots[i].Name, "Driver #" + std::to_string(i + 1)) << "names are not touched";
    }
    // More entries than a race holds, and none at all.
    std::vector<SplitRaceEntry> many(20, SplitRaceEntry{0, 1, 0});
    setup.SetupRaceFromCarList(many.data(), 20, o, script_);
    EXPECT_EQ(setup.CarCount, kRaceCarCount);
    // A null list is allowed together with a count of 0 and leaves a race without cars, unlike a
    // free race, which has at least the player.
    setup.SetupRaceFromCarList(nullptr, 0, o, script_);
    EXPECT_EQ(setup.CarCount, 0);
}

TEST(InsertionSortIntPairs, IsStable) {
    // The two pairs with key 5 must keep their order, a before c; a sort that is not stable could
    // exchange them unnoticed by a check of the keys alone.
    IntKeyPair pairs[] = {{5, 'a'}, {3, 'b'}, {5, 'c'}};
    InsertionSortIntPairs(3, pairs);
    EXPECT_EQ(pairs[0].key, 3);
    EXPECT_EQ(pairs[0].value, 'b');
    EXPECT_EQ(pairs[1].value, 'a');
    EXPECT_EQ(pairs[2].value, 'c');
}

TEST(IdFilter, AnEmptyFilterAcceptsEveryCar) {
    IdFilter filter;
    EXPECT_TRUE(filter.Accepts(7));
    filter.Ids = {3, 4};
    EXPECT_TRUE(filter.Accepts(4));
    EXPECT_FALSE(filter.Accepts(7));
}

TEST(IdFilter, ParseAndAcceptTable) {
    const struct {
        const char* text;
        std::vector<int32_t> ids;
        bool exclude;
        std::vector<int32_t> accepted;
        std::vector<int32_t> refused;
    } cases[] = {
        {"3,1,2", {1, 2, 3}, false, {1, 2, 3}, {4, 0}},
        {"#5", {5}, true, {1, 4, 6}, {5}},
        {"", {}, false, {1, 99}, {}},
        {nullptr, {}, false, {7}, {}},
        {"0,7", {7}, false, {7}, {0}},
        {"#12, 3x4", {12, 34}, true, {3, 4}, {12, 34}},
        {"#", {}, false, {1, 12}, {}},
        {"#,,0", {}, false, {3}, {}},
        {"99999999999", {INT32_MAX}, false, {INT32_MAX}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "null");
        IdFilter filter;
        // Old contents that Parse has to replace, even when the text is null or empty.
        filter.Ids = {42};
        filter.Exclude = true;
        filter.Parse(c.text);
        EXPECT_EQ(filter.Ids, c.ids);
        EXPECT_EQ(filter.Exclude, c.exclude);
        for (const int32_t id : c.accepted)
            EXPECT_TRUE(filter.Accepts(id)) << id;
        for (const int32_t id : c.refused)
            EXPECT_FALSE(filter.Accepts(id)) << id;
    }
    // Parse does not leave this state behind for "#", so it is set by hand.
    IdFilter excludesNothing;
    excludesNothing.Exclude = true;
    EXPECT_TRUE(excludesNothing.Accepts(3)) << "an exclusion without ids accepts every id";
}

}  // namespace
}  // namespace bm
