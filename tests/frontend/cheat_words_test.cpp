/*
 * Types cheat words one character at a time into MatchCheatWord and checks both the matching and
 * what a completed word does to the race, the cars, the traffic and the database. The matcher
 * takes no context as arguments: it works on globals, among them CurrentFrontEnd, RaceReady, the
 * word progress and the replay state. SetUp therefore builds a small but complete world in those
 * globals and TearDown takes it apart again. Whether a word has an effect depends on the front
 * end's state and on whether a race is ready, while its characters are taken either way.
 */
#include "frontend/cheat_words.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "control/race_traffic.h"
#include "frontend/front_end.h"
#include "race/race_info.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "tests/support/ds_writer.h"
#include "tests/support/fake_window_system.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"

namespace bm::test {
namespace {

// A front end past its title screens with a small database: the car table
// (row 1 the ids, row 5 released, row 7 buyable) and the track table (row 1
// the ids, row 6 released); two cars of a running race, the second driven by
// the computer, and the race's traffic: three loaded cars of four.
class CheatWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The cheat code finds the front end through this global pointer, so it must be set before
        // a word is typed and cleared before the fixture's frontEnd is destroyed.
        CurrentFrontEnd = &frontEnd;
        frontEnd.FrontEndState = 3;
        DsWriter ds;
        DsTable& cars = ds.Table(23, "Autos");
        // The text fills column 0, so the numbers start at column 1 and Cell(23, 5, 1) reads the
        // first car's released flag. Car 3 starts out released; car 2 is neither released nor
        // buyable.
        cars.Row(1).Text("id").Int(1).Int(2).Int(3);
        cars.Row(5).Text("frei").Int(0).Int(0).Int(1);
        cars.Row(7).Text("kaufbar").Int(1).Int(0).Int(1);
        DsTable& tracks = ds.Table(13, "Strecken");
        // The middle track has id 0, which makes it the one that the release word must pass over.
        tracks.Row(1).Text("id").Int(4).Int(0).Int(9);
        tracks.Row(6).Text("frei").Int(0).Int(0).Int(0);
        // One row with eleven numbers, columns 1 to 11, because the release tests read the
        // counters in columns 9 and 11.
        ds.Table(147, "Statistik")
            .Row(1)
            .Text("Werte")
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0)
            .Int(0);
        ASSERT_TRUE(frontEnd.Database.Read(ds.Build()));
        // Half-typed words and active cheats are global and would carry over from an earlier test.
        CurrentCheatWordProgress() = CheatWordProgress{};
        CurrentRaceCheats() = RaceCheatFlags{};
        CurrentReplayState() = ReplayState{};
        RaceInfo.SplitScreen = 0;
        RaceInfo.Nitro = 0.0f;
        Cars().ResetAll();
        Cars().NumCars = 2;
        for (int32_t i = 0; i < 2; ++i) {
            Cars()[i].Active = 1;
            Cars()[i].HullDamage = 50.0f;
        }
        // Only car 0 is left as the player's, so car 1 can show that repair, damage protection and
        // nitro refill pass over a computer driver.
        Cars()[1].Flags = kCarComputerDriven;
        TrafficRecord& traffic = RaceTraffic();
        // There is room for one car more than is loaded. The spare entry lets a test notice a loop
        // that runs to the capacity instead of the loaded count.
        traffic.Cars = std::make_unique<TrafficCar[]>(kTrafficRoom);
        traffic.TrafficCapacity = kTrafficRoom;
        traffic.LoadedTrafficCount = kTrafficLoaded;
        traffic.ActiveTrafficCount = kTrafficLoaded;
        // Raised last, when the cars and the traffic that the race words work on are in place.
        RaceReady.store(1);
    }
    void TearDown() override {
        // Lowered before the cars and the traffic go, so the race never counts as ready without
        // them.
        RaceReady.store(0);
        Cars().ResetAll();
        TrafficRecord& traffic = RaceTraffic();
        // Releasing an empty pointer does nothing, so TearDown may run twice in a row, as it does
        // after EffectsTable.
        traffic.Cars.reset();
        traffic.TrafficCapacity = traffic.LoadedTrafficCount = traffic.ActiveTrafficCount = 0;
        CurrentRaceCheats() = RaceCheatFlags{};
        CurrentCheatWordProgress() = CheatWordProgress{};
        CurrentReplayState() = ReplayState{};
        RaceInfo.SplitScreen = 0;
        RaceInfo.Nitro = 0.0f;
        CurrentFrontEnd = nullptr;
    }

    // Types a text; the count of characters the words took.
    static int32_t Type(const std::string& text) {
        // A character counts once if the matcher reports it as taken. The cast to uint8_t keeps
        // codes from 128 up positive where char is signed: \xe4 arrives as 228, not as -28.
        int32_t taken = 0;
        for (const char c : text)
            taken += MatchCheatWord(static_cast<uint8_t>(c)) ? 1 : 0;
        return taken;
    }
    int32_t Cell(int32_t table, int32_t row, int32_t column) {
        return frontEnd.Database.GetCell(table, row, column).GetInt();
    }

    int32_t Stat(int32_t statistic) { return Cell(147, 1, statistic); }

    static constexpr int32_t kTrafficRoom = 4;
    static constexpr int32_t kTrafficLoaded = 3;

    FakeWindowSystem windows;
    FrontEnd frontEnd{windows};
};

TEST_F(CheatWordsTest, MatchingTable) {
    struct Case {
        const char* typed;
        int32_t taken;           // characters taken from the keyboard state
        bool gunEveryRace;       // "crubsvelk" completed
        const char* afterwards;  // matched counts of the nine words after it
    };
    // In the second case "crub" takes 4 characters, "x" takes none and the full word 9, which
    // makes 13 of the 14 typed. After "crubsvel" the eighth counter stands at 8, and it is the
    // only one not at 0.
    const Case cases[] = {
        {"CRUBSVELK", 9, true, "000000000"},        // upper case completes it
        {"crubxcrubsvelk", 13, true, "000000000"},  // a false start, then the word
        {"crubsvel", 8, false, "000000080"},        // one short
        {"hello", 0, false, "000000000"},           // no word begins with these
        {"\xe4\xfc", 0, false, "000000000"},        // codes of 128 and more never match
        {"plimtoR", 7, false, "000000000"},         // another word completes and resets all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Progress survives between calls, so without this the 8 letters left by "crubsvel" would
        // spill into the next case.
        CurrentCheatWordProgress() = CheatWordProgress{};
        CurrentRaceCheats() = RaceCheatFlags{};
        EXPECT_EQ(Type(c.typed), c.taken);
        EXPECT_EQ(CurrentRaceCheats().GunEveryRace != 0, c.gunEveryRace);
        std::string matched;
        // One digit for each word, in table order. This works for counts up to 9, and no case here
        // leaves a higher one.
        for (const int32_t m : CurrentCheatWordProgress().matched)
            matched += static_cast<char>('0' + m);
        EXPECT_EQ(matched, c.afterwards);
    }
}

TEST_F(CheatWordsTest, CompletedWordResetsAWordOneShort) {
    // "fenduk" and "crubsvelk" both wait for a "k": the earlier word in the
    // table completes and every other progress, the one-short word's too,
    // falls back to 0.
    CurrentCheatWordProgress().matched[6] = 5;  // fenduk
    CurrentCheatWordProgress().matched[7] = 8;  // crubsvelk
    // This one letter is the last of both words: the sixth of "fenduk" and the ninth of
    // "crubsvelk".
    EXPECT_TRUE(MatchCheatWord('k'));
    for (const int32_t m : CurrentCheatWordProgress().matched)
        EXPECT_EQ(m, 0);
    // Shows that the second word was reset and not completed as well, since completing it would
    // have set this flag.
    EXPECT_EQ(CurrentRaceCheats().GunEveryRace, 0);
}

// Each row pairs a word with the conditions it is typed under and the full set of effects
// expected, so an effect that belongs to another word fails the row too.
TEST_F(CheatWordsTest, EffectsTable) {
    struct Case {
        const char* what;
        const char* word;
        int32_t frontEndState;
        bool raceReady;
        bool replay;
        bool split;
        RaceCheatFlags flags;
        bool repaired;
        bool noDamage;
        bool trafficDirty;
    };
    const Case cases[] = {
        {"title screens: used up, no effect", "quobrin", 2, true, false, false, {}, false, false, false},
        {"race words in a menu do nothing", "plimtor", 3, false, false, false, {}, false, false, false},
        {"A", "quobrin", 3, true, false, false, {1, 0, 0, 0}, false, false, false},
        {"B", "crubsvelk", 3, true, false, false, {0, 1, 0, 0}, false, false, false},
        {"B not in split screen", "crubsvelk", 3, true, false, true, {}, false, false, false},
        {"C", "thaxmoril", 3, true, false, false, {0, 0, 1, 0}, false, false, false},
        {"D", "plimtor", 3, true, false, false, {0, 0, 0, 1}, false, false, false},
        {"repair", "yult", 3, true, false, false, {}, true, false, false},
        {"repair during a replay does nothing", "yult", 3, true, true, false, {}, false, false, false},
        {"no damage", "dravkimo", 3, true, false, false, {}, false, true, false},
        {"traffic dirt", "fenduk", 3, true, false, false, {}, false, false, true},
        {"traffic dirt during a replay too", "fenduk", 3, true, true, false, {}, false, false, true},
        {"traffic dirt: title screens", "fenduk", 2, true, false, false, {}, false, false, false},
        {"traffic dirt: in a menu", "fenduk", 3, false, false, false, {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand to give each row a fresh world, since effects such as a repair or dirty
        // traffic would otherwise stay for the rows after it. The test framework's own SetUp and
        // TearDown still run once around the whole loop.
        SetUp();
        // The row's conditions must be set after SetUp, which puts the state back to 3, the race
        // to ready, and replay and split screen to off.
        frontEnd.FrontEndState = c.frontEndState;
        RaceReady.store(c.raceReady ? 1 : 0);
        CurrentReplayState().ReplayPlaying = c.replay ? 1 : 0;
        RaceInfo.SplitScreen = c.split ? 1 : 0;
        const std::string word = c.word;
        EXPECT_EQ(Type(word), static_cast<int32_t>(word.size())) << "taken in every case";
        const RaceCheatFlags& f = CurrentRaceCheats();
        EXPECT_EQ(f.RapidFire, c.flags.RapidFire);
        EXPECT_EQ(f.GunEveryRace, c.flags.GunEveryRace);
        EXPECT_EQ(f.UnlimitedNitro, c.flags.UnlimitedNitro);
        EXPECT_EQ(f.RespawnOff, c.flags.RespawnOff);
        // SetUp gives both cars a hull damage of 50, so exactly 0 means that the repair reached
        // the player's car.
        EXPECT_EQ(Cars()[0].HullDamage == 0.0f, c.repaired);
        EXPECT_EQ(Cars()[0].NoDamage != 0, c.noDamage);
        EXPECT_EQ(Cars()[1].HullDamage, 50.0f) << "the computer's car is never touched";
        EXPECT_EQ(Cars()[1].NoDamage, 0);
        for (int32_t i = 0; i < kTrafficLoaded; ++i) {
            // The level is drawn at random, so only its range can be checked: from 0.2 up to but
            // not including 0.5. An untouched car still has 0.
            const float dirt = RaceTraffic().Cars[i].DirtLevel;
            if (c.trafficDirty) {
                EXPECT_GE(dirt, 0.2f) << "traffic car " << i;
                EXPECT_LT(dirt, 0.5f) << "traffic car " << i;
            } else {
                EXPECT_EQ(dirt, 0.0f) << "traffic car " << i;
            }
        }
        TearDown();
    }
}

// The word also starts a refill for the player's car. The amount still to come is the race's
// charge less what the car holds, 0.8 - 0.3 = 0.5, with the timer at 2. The computer's car gets no
// refill.
TEST_F(CheatWordsTest, ChargeRefillWithUnlimitedNitro) {
    RaceInfo.Nitro = 0.8f;
    Cars()[0].NitroAmount = 0.3f;
    Type("thaxmoril");
    EXPECT_FLOAT_EQ(Cars()[0].NitroRefillLeft, 0.5f);
    EXPECT_FLOAT_EQ(Cars()[0].NitroRefillTimer, 2.0f);
    EXPECT_EQ(Cars()[1].NitroRefillTimer, 0.0f);
}

TEST_F(CheatWordsTest, EveryLoadedTrafficCarGetsADirtLevelOfItsOwn) {
    // Each car draws its own level; a second word draws new ones. The
    // record's room past the loaded cars holds no car and stays clean.
    Type("fenduk");
    // Kept aside because the second word overwrites the levels in the traffic record.
    float first[kTrafficLoaded];
    for (int32_t i = 0; i < kTrafficLoaded; ++i)
        first[i] = RaceTraffic().Cars[i].DirtLevel;
    // Neighbours must differ, which fails if one draw were shared by all the cars.
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);
    // Index 3 is the spare entry just past the three loaded cars.
    EXPECT_EQ(RaceTraffic().Cars[kTrafficLoaded].DirtLevel, 0.0f);
    Type("fenduk");
    for (int32_t i = 0; i < kTrafficLoaded; ++i) {
        const float dirt = RaceTraffic().Cars[i].DirtLevel;
        EXPECT_NE(dirt, first[i]) << "traffic car " << i;
        EXPECT_GE(dirt, 0.2f);
        EXPECT_LT(dirt, 0.5f);
    }
    EXPECT_EQ(RaceTraffic().Cars[kTrafficLoaded].DirtLevel, 0.0f);
}

TEST_F(CheatWordsTest, ReleaseAllCarsAndTracks) {
    RaceReady.store(0);  // the release words act in the menus
    Type("zintraboke");
    // Cars 1 and 3 are buyable (row 7 at least 1): released; car 2 stays.
    EXPECT_EQ(Cell(23, 5, 1), 1);
    EXPECT_EQ(Cell(23, 5, 2), 0);
    EXPECT_EQ(Cell(23, 5, 3), 1);
    // The counter goes from 0 to 2, the number of cars now released: car 1, newly released, and
    // car 3, which already was.
    EXPECT_EQ(Stat(9), 2);
    Type("merphoscali");
    // Tracks with an id above 0 in row 1.
    EXPECT_EQ(Cell(13, 6, 1), 1);
    // Id 0 marks a column without a track to release, so the counter below ends at 2 for the ids 4
    // and 9.
    EXPECT_EQ(Cell(13, 6, 2), 0);
    EXPECT_EQ(Cell(13, 6, 3), 1);
    EXPECT_EQ(Stat(11), 2);
}

// All ten letters are taken on the title screens, yet neither the car table nor the counter
// changes. The word is used up and does not wait for a later state.
TEST_F(CheatWordsTest, TitleScreensReleaseNothing) {
    frontEnd.FrontEndState = 2;
    EXPECT_EQ(Type("zintraboke"), 10);
    EXPECT_EQ(Cell(23, 5, 1), 0);
    EXPECT_EQ(Stat(9), 0);
}

TEST_F(CheatWordsTest, TypedWordStaysInTheTextInput) {
    // Each character goes to the text queue first and then to the matcher. Both must accept it, so
    // the loop also shows that the matcher takes all four letters.
    for (const char c : std::string("yult"))
        ASSERT_TRUE(frontEnd.Input->QueueTypedChar(static_cast<uint8_t>(c)) &&
                    MatchCheatWord(static_cast<uint8_t>(c)));
    std::string field;
    uint8_t c = 0;
    // Empties the queue until it reports no more characters. Finding the whole word there shows
    // that a match does not remove letters from what a text field receives.
    while (frontEnd.Input->TakeTypedChar(&c))
        field.push_back(static_cast<char>(c));
    EXPECT_EQ(field, "yult");
}

}  // namespace
}  // namespace bm::test
