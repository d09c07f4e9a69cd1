/*
 * Checks the helpers that turn database rows into what the front end shows: cell conversion,
 * grouped numbers, the car list by class, and the statistics row. The first three tests build
 * their input in memory, run one helper and compare the result with a table of cases. The
 * statistics tests share a fixture whose database, options, career and save folder are handed over
 * through StatSources; each formatted statistic lands in a row of that same database and is read
 * back from there. The playlist is global, so the last test puts it back.
 */
#include "frontend/data_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/playlist.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/save_files.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "tests/support/career_tables.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::DsCell;

TEST(DataLists, CellToIntTable) {
    test::DsWriter ds;
    // The heading takes cell 0, so the cases start at 1. Floats are cut towards zero (-2.7 gives
    // -2, not -3), text gives its leading digits ("12abc" gives 12, "x4" gives 0), and the raw
    // cell gives 0, not its 99.
    ds.Table(5).Row(1).Text("heading").Int(-7).Float(-2.7f).Float(3.9f).Text("12abc").Text("").Text("x4").Raw(
        3, 99);
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    DbRow& row = db.GetTable(5).GetRow(1);
    const struct {
        int32_t index;
        int32_t value;
    } cases[] = {{1, -7}, {2, -2}, {3, 3}, {4, 12}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CellToInt(row, c.index), c.value) << "cell " << c.index;
    EXPECT_EQ(CellToInt(db.GetTable(5).GetRow(2), 1), 0) << "a missing row";

    // A write replaces the type as well as the value: cell 4 held the text "12abc" until now.
    SetRowCellInt(row, 4, 31);
    EXPECT_EQ(row.GetCell(4).type(), kDbCellInt);
    EXPECT_EQ(CellToInt(row, 4), 31);
    SetRowCellText(row, 1, "42 cars");
    EXPECT_STREQ(row.GetCell(1).GetText(), "42 cars");
    SetRowCellText(row, 1, nullptr);
    EXPECT_STREQ(row.GetCell(1).GetText(), "");
    // Missing cells are the shared empty cell, which is never written.
    SetRowCellInt(row, 9, 5);
    SetRowCellText(db.GetTable(5).GetRow(2), 1, "no");
    EXPECT_EQ(row.CellCount(), 8);
    // Lookups that find no cell share this one, so a stray write would show up in later reads of
    // other missing cells.
    EXPECT_EQ(GetEmptyCell().GetInt(), 0);
    EXPECT_STREQ(GetEmptyCell().GetText(), ">>LEER<<");
}

// Groups of three digits are split by dots and the sign is dropped. INT64_MIN is the edge case:
// its magnitude is one more than INT64_MAX, so it cannot be negated as an int64_t.
TEST(DataLists, GroupedNumbers) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {-1234567, "1.234.567"},
        {100000, "100.000"},
        {INT64_MAX, "9.223.372.036.854.775.807"},
        {INT64_MIN, "9.223.372.036.854.775.808"},
    };
    for (const auto& c : cases) {
        // The longest case has 19 digits and 6 dots, so with the terminator the text needs 26
        // characters.
        char buffer[kGroupedNumberSize];
        EXPECT_STREQ(FormatGroupedNumber(c.value, buffer), c.text);
    }
}

// The pack of CareerTables: cars 1 and 3 in class 2 (car 3 first by its
// order), car 2 in class 1, car 4 without class; cars 1 and 3 released.
TEST(DataLists, CarClassListSelection) {
    TextDatabase db;
    ASSERT_TRUE(db.Read(test::CareerTables().Build()));
    // A plain list lets only the named ids through; a leading # lets through all but the named
    // ones.
    IdFilter onlyFour;
    onlyFour.Parse("4");
    IdFilter notThree;
    notThree.Parse("#3");
    // Cars that do not qualify stay in the list but move behind the classes, so the entry count is
    // 4 in each case. When the wanted car cannot be chosen, the selection falls on car 3, the
    // first entry of the second class.
    const struct {
        const char* what;
        const IdFilter* filter;
        int32_t wanted;
        bool releasedOnly;
        std::vector<int32_t> order;  // car ids of the entries
        int32_t classCount;
        int32_t currentClass;
        int32_t selected;  // within the current class
    } cases[] = {
        {"the wanted car", nullptr, 1, false, {2, 3, 1, 4}, 2, 1, 1},
        {"a wanted car that is not released", nullptr, 2, false, {2, 3, 1, 4}, 2, 1, 0},
        {"no wanted car", nullptr, 0, false, {2, 3, 1, 4}, 2, 1, 0},
        {"released only", nullptr, 1, true, {3, 1, 4, 2}, 1, 0, 1},
        {"every car filtered out", &onlyFour, 1, false, {4, 2, 3, 1}, 0, 0, 0},
        {"an exclusion", &notThree, 1, false, {2, 1, 4, 3}, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CarClassList list;
        list.Build(db, c.filter, c.wanted, c.releasedOnly);
        ASSERT_EQ(list.EntryCount, 4);
        std::vector<int32_t> order;
        for (const CarListEntry& e : list.Entries)
            order.push_back(e.CarId);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(list.ClassCount, c.classCount);
        EXPECT_EQ(list.CurrentClass, c.currentClass);
        // With every classed car filtered out there is no class to index, though currentClass is
        // still 0.
        if (c.classCount > 0) {
            // Selected counts from the class's FirstEntry, not from the start of Entries: for
            // wanted car 1, FirstEntry 1 plus Selected 1 is entry 2.
            EXPECT_EQ(list.Classes[static_cast<size_t>(c.currentClass)].Selected, c.selected);
        }
    }
    CarClassList list;
    list.Build(db, nullptr, 1, false);
    EXPECT_EQ(list.Classes[0].ClassId, 1);
    EXPECT_EQ(list.Classes[1].ClassId, 2);
    EXPECT_EQ(list.Classes[1].CarCount, 2);
    EXPECT_EQ(list.Classes[1].FirstEntry, 1);
    EXPECT_EQ(list.Entries[1].Name, "Car 3");
    EXPECT_EQ(list.Entries[1].Make, "Make 3");
    EXPECT_EQ(list.Entries[1].Value4, 30);
    EXPECT_EQ(list.Entries[3].Available, 0) << "car 4 has no class";
    // After Clear only EntryCount tells that the list is empty.
    list.Clear();
    EXPECT_EQ(list.EntryCount, 0);
    EXPECT_EQ(list.ClassCount, 2) << "kept until the next build";
}

// Member order matters: folder is built from dir's path, and career, declared last, is destroyed
// before the db and options it was made from.
class StatisticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.Read(test::CareerTables().Build()));
        career = std::make_unique<MissionsCasesData>(db, &options);
    }
    DbRow& Row() { return db.GetTable(kStatisticsTable).GetRow(kStatisticsRow); }
    // MendPlaylist keeps its default here; a caller that wants the playlist changed must set it.
    StatSources Sources() {
        StatSources s{db, options};
        s.Career = career.get();
        s.Save = &save;
        s.Saves = &folder;
        return s;
    }

    test::TempDir dir;
    SaveFolder folder{dir.path()};
    TextDatabase db;
    GameOptions options;
    SaveName save;
    std::unique_ptr<MissionsCasesData> career;
};

TEST_F(StatisticsTest, EveryStatistic) {
    dir.Write("SavedGame/Grenz84v7.sav", std::string("x"));
    dir.Write("SavedGame/Grenz84v7_41.sav", std::string("x"));
    save.Name = "Zone";
    career->FindCase(2)->DoneState = 0;
    career->TimeOfDay = 1430;
    // Times are written as hours times 100 plus minutes, and hours past midnight run on: 2600 is
    // shown as 2:00 by statistic 19.
    career->ShiftDayTime(1600);  // the clock's end is 2600 now
    db.GetCell(13, 8, 3).SetInt(1);
    db.GetCell(23, 8, 1).SetInt(2);
    // A null text marks an integer statistic; the value beside a text is not checked. Statistic 2
    // has its own test below.
    const struct {
        int32_t statistic;
        int32_t value;     // an integer statistic
        const char* text;  // a text statistic
    } cases[] = {
        {1, 2, nullptr},  {3, 1, nullptr},  {4, 0, "19:30"},  {5, 3, nullptr},  {6, 1, nullptr},
        {7, 0, "33 %"},   {8, 3, nullptr},  {9, 2, nullptr},  {10, 3, nullptr}, {11, 2, nullptr},
        {12, 2, nullptr}, {13, 1, nullptr}, {14, 0, "Zone"},  {15, 2, nullptr}, {18, 0, "16:00"},
        {19, 0, "2:00"},  {20, 0, "30"},    {21, 1, nullptr}, {22, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statistic);
        FormatStatValue(Sources(), c.statistic, Row());
        // A statistic's number is also the index of the cell it is written to.
        const DbCell& cell = Row().GetCell(c.statistic);
        if (c.text != nullptr) {
            EXPECT_EQ(cell.type(), kDbCellText);
            EXPECT_STREQ(cell.GetText(), c.text);
        } else {
            EXPECT_EQ(cell.type(), kDbCellInt);
            EXPECT_EQ(cell.GetInt(), c.value);
        }
    }
    for (const int32_t other : {0, 23, -1}) {
        FormatStatValue(Sources(), other, Row());
        // The cells run from 0 to 22, so storing a statistic 23 would add a 24th.
        EXPECT_EQ(Row().CellCount(), 23);
    }
    save.Name.clear();
    FormatStatValue(Sources(), 14, Row());
    EXPECT_STREQ(Row().GetCell(14).GetText(), "");
}

// Counting the playlist changes it only when the statistics page asks.
TEST_F(StatisticsTest, OnlyThePageMendsThePlaylist) {
    Playlist& playlist = MusicPlaylist();
    // The copy is restored by the last line. The checks use EXPECT, because a failed ASSERT would
    // return early and leave the changed playlist to later tests.
    const Playlist kept = playlist;
    const std::string present = dir.Write("Music/One.wma", std::string("x"));
    // Gone.wma is never written to disk, and the present track is listed twice to show that
    // duplicates count separately: 2 of 3.
    playlist.Tracks = {present, dir / "Music/Gone.wma", present};
    playlist.Position = 1;
    FormatStatValue(Sources(), 2, Row());
    EXPECT_EQ(Row().GetCell(2).GetInt(), 2);
    EXPECT_EQ(playlist.Tracks.size(), 3u) << "not from other callers";
    EXPECT_EQ(playlist.Position, 1);
    StatSources page = Sources();
    page.MendPlaylist = true;
    FormatStatValue(page, 2, Row());
    EXPECT_EQ(Row().GetCell(2).GetInt(), 2);
    EXPECT_EQ(playlist.Tracks, (std::vector<std::string>{present, present}));
    // Position 1 pointed at the removed track, so no track is current any more.
    EXPECT_EQ(playlist.Position, -1);
    playlist = kept;
}

}  // namespace
}  // namespace bm
