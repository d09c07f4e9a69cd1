/*
 * Builds small career tables in memory and checks what MissionsCasesData derives from them:
 * releases, the clock, percentages, race results and the location list. Except in the tests of the
 * time format and the id filter, cells go into a DsWriter, its built bytes are read into a
 * TextDatabase, and the career is constructed from that database. The tests then write public
 * fields such as DoneState, CurrentMission or TimeOfDay directly and call the update method that
 * reads them, so the field has to be set before the call. A DoneState of 0 stands for a finished
 * case throughout.
 */
#include "frontend/missions_cases_data.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/game_options.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "tests/support/ds_writer.h"

namespace bm {
namespace {

using test::DsCell;
using test::DsWriter;

// A career of `cases` cases, each released from the start (condition "0"),
// counted, a main case of day 1, with `missionsPerCase` missions each.
DsWriter CareerTables(int cases, int missionsPerCase) {
    DsWriter ds;
    for (int c = 1; c <= cases; ++c) {
        ds.Set(kCareerCaseTable, 1, static_cast<size_t>(c), DsCell::Int(1));
        ds.Set(kCareerCaseTable, 3, static_cast<size_t>(c), DsCell::Int(c));
        ds.Set(kCareerCaseTable, 4, static_cast<size_t>(c), DsCell::Int(0));
        ds.Set(kCareerCaseTable, 5, static_cast<size_t>(c), DsCell::Int(0));
        ds.Set(kCareerCaseTable, 6, static_cast<size_t>(c), DsCell::Int(1));
        ds.Set(kCareerCaseTable, 14, static_cast<size_t>(c), DsCell::Text("0"));
    }
    // The column runs on across the cases, so mission numbers are unique in the whole career: with
    // two missions per case, case 2 owns columns 3 and 4.
    int column = 1;
    for (int c = 1; c <= cases; ++c) {
        for (int m = 0; m < missionsPerCase; ++m, ++column) {
            // Listed in reverse play order: the loader sorts by the order row.
            ds.Set(kCareerMissionTable, kMissionCaseRow, static_cast<size_t>(column), DsCell::Int(c));
            // With two missions per case, column 1 gets order 2 and column 2 gets order 1, so a
            // loader that kept the column order would fail the first test.
            ds.Set(kCareerMissionTable, kMissionOrderRow, static_cast<size_t>(column),
                   DsCell::Int(missionsPerCase - m));
        }
    }
    return ds;
}

// ASSERT_TRUE returns from the function it stands in, which must therefore be void. A failed read
// is recorded as a failure but does not stop the test that called this helper.
void Load(TextDatabase& db, const DsWriter& ds) {
    ASSERT_TRUE(db.Read(ds.Build()));
}

TEST(MissionsCasesData, CaseRecordsCollectTheirMissionsInOrder) {
    TextDatabase db;
    Load(db, CareerTables(3, 2));
    MissionsCasesData career(db);
    ASSERT_EQ(career.Cases.size(), 3u);
    EXPECT_EQ(career.CountedCases, 3);
    const CaseRecord* first = career.FindCase(1);
    ASSERT_EQ(first->MissionCount(), 2);
    EXPECT_EQ(first->Missions[0].Number, 2);  // order 1
    EXPECT_EQ(first->Missions[1].Number, 1);  // order 2
    EXPECT_EQ(career.Day, 1);
    EXPECT_EQ(career.TimeOfDay, kCareerClockStart);
    // Three cases of two missions put six missions on day 1, which share a span of 1000 clock
    // units; integer division makes the step 166.
    EXPECT_EQ(career.TimeStep, 1000 / 6);
    EXPECT_TRUE(career.IsCaseReleased(2));
}

// Cars 1, 2, 3 with the conditions "0", "3,5" and "7,999,8" over eight cases.
TEST(MissionsCasesData, ReleaseConditions) {
    // Eight cases make the ids 3, 5, 7 and 8 real, while 999 matches no case.
    DsWriter ds = CareerTables(8, 1);
    const char* conditions[] = {"0", "3,5", "7,999,8"};
    for (int car = 1; car <= 3; ++car) {
        ds.Set(kCareerCarTable, 1, static_cast<size_t>(car), DsCell::Int(1));
        // Row 5 starts at 0 for all three cars, so car 1 is open after loading because of its
        // condition "0", not because of this cell.
        ds.Set(kCareerCarTable, 5, static_cast<size_t>(car), DsCell::Int(0));
        ds.Set(kCareerCarTable, 6, static_cast<size_t>(car), DsCell::Text(conditions[car - 1]));
    }
    TextDatabase db;
    Load(db, ds);
    MissionsCasesData career(db);
    EXPECT_TRUE(career.IsCarReleased(1));
    EXPECT_FALSE(career.IsCarReleased(2));
    EXPECT_FALSE(career.IsCarReleased(3));

    // The case is marked done before the update, because the conditions are tested against
    // DoneState; the id tells UpdateReleases which case has just finished. The FindCase result is
    // used unchecked, so only ids that exist in the table may be passed.
    auto finish = [&](int32_t id) {
        career.FindCase(id)->DoneState = 0;
        career.UpdateReleases(id);
    };
    finish(3);
    EXPECT_FALSE(career.IsCarReleased(2));  // case 5 not done yet
    finish(5);
    EXPECT_TRUE(career.IsCarReleased(2));
    // An unlock entry holds the kind in the upper 16 bits and the id in the lower 16. Car 1 is
    // absent, as it was already open after loading.
    EXPECT_EQ(career.Unlocked, std::vector<uint32_t>{kUnlockCar << 16 | 2u});

    // 7,999,8: case 8 finishing never releases; case 7 finishing does once
    // case 8 and the first record (standing for 999) are done.
    finish(8);
    EXPECT_FALSE(career.IsCarReleased(3));
    finish(7);
    EXPECT_FALSE(career.IsCarReleased(3));  // the first record is not done
    career.Cases[0].DoneState = 0;
    // Cases 7, 8 and the first record are all done by now, yet naming 8 as the finished case still
    // opens nothing. Only the call with 7, the first number of the condition, does.
    career.UpdateReleases(8);
    EXPECT_FALSE(career.IsCarReleased(3));
    career.UpdateReleases(7);
    EXPECT_TRUE(career.IsCarReleased(3));

    // A locking pass closes everything with a condition.
    career.UpdateReleases(-1);
    // Car 1's condition is "0" and car 2's cases 3 and 5 are still done, yet both close: under -1
    // a condition that is met does not keep a car open.
    EXPECT_FALSE(career.IsCarReleased(1));
    EXPECT_FALSE(career.IsCarReleased(2));
}

// Times count hundredths of an hour: 1326 is 13.26 hours, which rounds up to 13.50 and prints as
// 13:30. Exact quarters stay as they are (1325 gives 13:15), and anything past 75 hundredths
// carries into the next hour (1380 gives 14:00).
TEST(MissionsCasesData, FormatDayTimeRoundsUpToQuarterHours) {
    const struct {
        int32_t time;
        const char* text;
    } cases[] = {
        {1326, "13:30"}, {1380, "14:00"}, {1400, "14:00"}, {1301, "13:15"},
        {1325, "13:15"}, {1350, "13:30"}, {1351, "13:45"}, {1375, "13:45"},
    };
    for (const auto& c : cases) {
        // The buffer starts with other text, so a call that wrote nothing would fail the
        // comparison.
        char text[16] = "x";
        FormatDayTime(c.time, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.time;
    }
    FormatDayTime(1326, nullptr, 16);  // nothing happens
}

TEST(MissionsCasesData, DayNineClockMovesToTheNextFullHour) {
    TextDatabase db;
    Load(db, CareerTables(2, 1));
    MissionsCasesData career(db);
    // UpdateClock takes the day from the state of the cases, so the day after all main cases is
    // reached only once these are done.
    for (CaseRecord& record : career.Cases)
        record.DoneState = 0;
    const struct {
        int32_t before;
        int32_t after;
    } steps[] = {{1350, 1400}, {1400, 1500}, {2000, 2100}, {2100, 1100}};
    // The time is set anew for each step because the steps are no chain. A time already on the
    // full hour still moves on, 1400 to 1500, and 2100, the end of the day, goes back to 1100.
    for (const auto& s : steps) {
        career.TimeOfDay = s.before;
        career.UpdateClock(1);
        EXPECT_EQ(career.Day, kCareerDayAllMainDone);
        EXPECT_EQ(career.TimeOfDay, s.after) << s.before;
    }
}

// Four missions on day 1 make a step of 1000 / 4 = 250. Case 1 at mission index 1 has one mission
// behind it, giving 1350. Once done it counts with both its missions, although CurrentMission
// still says 1, giving 1600.
TEST(MissionsCasesData, ClockOfADayFollowsItsMissions) {
    TextDatabase db;
    Load(db, CareerTables(2, 2));
    MissionsCasesData career(db);
    career.FindCase(1)->CurrentMission = 1;
    career.UpdateClock(0);
    EXPECT_EQ(career.Day, 1);
    EXPECT_EQ(career.TimeOfDay, 1100 + 250);
    career.FindCase(1)->DoneState = 0;
    career.UpdateClock(0);
    EXPECT_EQ(career.TimeOfDay, 1100 + 500);
}

TEST(MissionsCasesData, ShiftedClockWrapsPastMidnight) {
    TextDatabase db;
    Load(db, CareerTables(1, 20));
    MissionsCasesData career(db);
    career.TimeOfDay = 2050;
    // Moving the start from 1100 to 1500 shifts everything by 400. The time becomes 2450 and is
    // stored less 2400 as 50, while ClockEnd keeps its unwrapped value of 2500.
    career.ShiftDayTime(1500);
    EXPECT_EQ(career.TimeOfDay, 50);
    EXPECT_EQ(career.ClockStart, 1500);
    EXPECT_EQ(career.ClockEnd, 2500);
    // The 20th mission of the day on the moved clock: 1500 + 19 x 50 = 2450,
    // stored as 50.
    career.FindCase(1)->CurrentMission = 19;
    career.UpdateClock(0);
    // The shift moves the span without changing its length, so twenty missions still give 1000 /
    // 20 = 50.
    EXPECT_EQ(career.TimeStep, 50);
    EXPECT_EQ(career.TimeOfDay, 50);
}

// Faults of the career data itself: counts of zero in the clock and the
// percentage.
TEST(MissionsCasesData, ZeroCountsKeepTheClockAndGiveNoPercentage) {
    DsWriter ds;
    ds.Set(kCareerCaseTable, 1, 1, DsCell::Int(1));  // one case, no missions
    ds.Set(kCareerCaseTable, 6, 1, DsCell::Int(1));
    TextDatabase db;
    Load(db, ds);
    MissionsCasesData career(db);
    EXPECT_EQ(career.CountedCases, 0);
    // With zero counts there is nothing to divide by: the percentage and the step must come out as
    // 0.
    EXPECT_EQ(career.GetDonePercent(), 0);
    EXPECT_EQ(career.TimeOfDay, kCareerClockStart);
    EXPECT_EQ(career.TimeStep, 0);
    // The time is moved off the start first, so that the check after UpdateClock shows it being
    // put back.
    career.TimeOfDay = 1500;
    career.UpdateClock(0);
    EXPECT_EQ(career.TimeOfDay, kCareerClockStart);

    // This database never reads anything, so the career has no cases at all. FindCase answers
    // null, and the last two calls only have to return without a current case to work on.
    TextDatabase empty;
    MissionsCasesData none(empty);
    EXPECT_TRUE(none.Cases.empty());
    EXPECT_EQ(none.GetDonePercent(), 0);
    EXPECT_EQ(none.FindCase(1), nullptr);
    none.AdvanceMission();
    none.UpdateClock(1);
}

TEST(MissionsCasesData, PercentRatingAndOpenCases) {
    TextDatabase db;
    Load(db, CareerTables(3, 1));
    MissionsCasesData career(db);
    EXPECT_EQ(career.CountOpenCases(), 3);
    career.FindCase(2)->DoneState = 0;
    // One case of three is done: 33.3 percent, cut to 33.
    EXPECT_EQ(career.GetDonePercent(), 33);
    EXPECT_EQ(career.CountOpenCases(), 2);
    EXPECT_EQ(career.GetCaseRating(), 0);
    career.FindCase(1)->Statistics[0] = 7;  // points
    EXPECT_EQ(career.GetCaseRating(), 7);   // no scored entries
    career.FindCase(1)->Statistics[1] = 3;
    // The rating is twice the points per scored entry, rounded by adding half the divisor: (1 +
    // 14) / 3 = 5, where plain division of 14 by 3 would give 4.
    EXPECT_EQ(career.GetCaseRating(), (3 / 2 + 14) / 3);
}

// The result rows of a race: only rows scored and succeeded reach the case;
// the statistics count the race, every decided row and the points.
TEST(MissionsCasesData, RaceResultsGoToTheCaseAndTheStatistics) {
    TextDatabase db;
    Load(db, CareerTables(2, 1));
    GameOptions options;
    MissionsCasesData career(db, &options);
    RaceSetup setup(db);
    const auto row = [](uint8_t scored, uint8_t succeeded, int32_t points) {
        ObjectiveDisplayInfo info;
        info.Scored = scored;
        info.Succeeded = succeeded;
        info.Points = points;
        info.Decided = 1;
        return info;
    };
    setup.ObjectiveResults = {row(1, 1, 3), row(1, 0, 5), row(0, 1, 7), row(1, 1, 2)};
    // CurrentCaseIndex is a position in Cases, not a case id, hence the lookup.
    career.CurrentCaseIndex = career.FindCaseIndex(1);
    career.RecordRaceResults(setup);
    // Only the first and last rows are both scored and succeeded: 3 + 2 = 5 points from two
    // entries. All four rows are decided, so that statistic rises by 4.
    EXPECT_EQ(career.FindCase(1)->Statistics[0], 5);  // points
    EXPECT_EQ(career.FindCase(1)->Statistics[1], 2);  // scored entries
    EXPECT_EQ(options.PlayerStats[kPlayerStatRaces], 1);
    EXPECT_EQ(options.PlayerStats[kPlayerStatCaseOneRaces], 1);
    EXPECT_EQ(options.PlayerStats[kPlayerStatDecidedObjectives], 4);
    EXPECT_EQ(options.PlayerStats[kPlayerStatResultPoints], 5);
    // Another case: no race of case 1; a race without rows counts as a race.
    career.CurrentCaseIndex = career.FindCaseIndex(2);
    setup.ObjectiveResults.clear();
    career.RecordRaceResults(setup);
    EXPECT_EQ(options.PlayerStats[kPlayerStatRaces], 2);
    EXPECT_EQ(options.PlayerStats[kPlayerStatCaseOneRaces], 1);
    EXPECT_EQ(career.FindCase(2)->Statistics[1], 0);
    // Points near the limits saturate instead of wrapping.
    setup.ObjectiveResults = {row(1, 1, INT32_MAX), row(1, 1, INT32_MAX), row(1, 1, -5)};
    // Adding and clamping row by row would end at INT32_MAX - 5 after the last row; the expected
    // INT32_MAX rules that out.
    career.RecordRaceResults(setup);
    EXPECT_EQ(career.FindCase(2)->Statistics[0], INT32_MAX);
    EXPECT_EQ(options.PlayerStats[kPlayerStatResultPoints], INT32_MAX);
    // Without options only the case record changes.
    MissionsCasesData bare(db);
    bare.RecordRaceResults(setup);
    // The row with -5 points counts as a scored entry like the other two.
    EXPECT_EQ(bare.CurrentCase()->Statistics[1], 3);
}

TEST(MissionsCasesData, LocationsOfTheScenarioAreListedAndMarked) {
    DsWriter ds = CareerTables(2, 1);
    ds.Set(kCareerScenarioTable, 2, 4, DsCell::Text("Demo"));
    // Locations 1 ... 3: 1 and 3 in scenario 4, 2 elsewhere; 3 has a marker.
    const int32_t scenario[] = {4, 5, 4};
    const int32_t marker[] = {0, 0, 2};
    for (int l = 1; l <= 3; ++l) {
        ds.Set(kCareerLocationTable, 1, static_cast<size_t>(l), DsCell::Int(1));
        ds.Set(kCareerLocationTable, 2, static_cast<size_t>(l), DsCell::Int(scenario[l - 1]));
        ds.Set(kCareerLocationTable, 3, static_cast<size_t>(l), DsCell::Int(l));
        ds.Set(kCareerLocationTable, 6, static_cast<size_t>(l), DsCell::Int(1));
        ds.Set(kCareerLocationTable, 27, static_cast<size_t>(l), DsCell::Int(marker[l - 1]));
    }
    ds.Set(kCareerCaseTable, 20, 2, DsCell::Int(3));  // case 2 starts at location 3
    TextDatabase db;
    Load(db, ds);
    MissionsCasesData career(db);
    // The current location picks the scenario, so it must be set before the list is built.
    // Location 1 lies in scenario 4, whose name is in column 4, and location 2 is left out; list
    // positions therefore differ from location ids.
    career.CurrentLocation = 1;
    career.BuildLocationList();
    EXPECT_STREQ(career.ScenarioName, "Demo");
    EXPECT_EQ(career.StartLocation, 1);
    ASSERT_EQ(career.Locations.size(), 2u);
    EXPECT_EQ(career.Locations[0].LocationId, 1);
    EXPECT_EQ(career.Locations[1].LocationId, 3);
    EXPECT_EQ(career.Locations[1].Kind, 1);
    EXPECT_EQ(career.Locations[1].Route, 2);
    EXPECT_EQ(career.Locations[1].Marked, 1);
    EXPECT_EQ(career.Locations[0].Marked, 0);
}

// An empty text accepts every car, a plain list accepts only the cars it names, and a leading #
// turns the list round so that it rejects them.
TEST(MissionsCasesData, CarFilterOfACase) {
    const struct {
        const char* text;
        int32_t car;
        bool accepted;
    } cases[] = {
        {"", 5, true}, {"3,5", 5, true}, {"3,5", 4, false}, {"#3,5", 5, false}, {"#3,5", 4, true},
    };
    for (const auto& c : cases) {
        IdFilter filter;
        filter.Parse(c.text);
        EXPECT_EQ(filter.Accepts(c.car), c.accepted) << c.text << " " << c.car;
    }
}

}  // namespace
}  // namespace bm
