/*
 * Checks that a savegame carries the whole state of a game and that a bad or interrupted file
 * changes nothing. A Game is made fresh, Play moves its values away from the defaults, and
 * Snapshot turns the state into bytes, so that two games can be compared with one test for
 * equality. Saving and loading reach the game through the SaveTargets it hands out, so the Game
 * must outlive them. The later tests build files by hand to see how single chunks and keys are
 * taken.
 */
#include "frontend/savegame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "platform/ini_file.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "tests/support/byte_writer.h"
#include "tests/support/career_tables.h"
#include "tests/support/faulty_write_steps.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// One run of the game: the database, the options, the race setup and the
// career, made from the same database bytes every time.
struct Game {
    Game() {
        // Setup is a member and has already been given Database while it was still unread; Career
        // waits behind a pointer because it has to be made from the filled tables. Database must
        // stay declared before Setup, which is initialised from it.
        EXPECT_TRUE(Database.Read(test::CareerTables().Build()));
        Career = std::make_unique<MissionsCasesData>(Database, &Options);
    }
    SaveTargets Targets() { return {Options, Database, *Career, Setup}; }

    TextDatabase Database;
    GameOptions Options;
    RaceSetup Setup{Database};
    std::unique_ptr<MissionsCasesData> Career;
};

// Everything a savegame holds of the game, as the writer puts it.
std::vector<uint8_t> Snapshot(Game& game) {
    SaveWriter writer;
    writer.Open("unused");
    SaveTargets targets = game.Targets();
    EXPECT_TRUE(WriteSavegame(writer, targets));
    // The last chunk has to be ended before the bytes are taken. They are then copied, because the
    // span looks into the writer, which is gone when the function returns.
    writer.EndChunk();
    const std::span<const uint8_t> bytes = writer.Bytes();
    return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = test::ReadFileText(path);
    return {text.begin(), text.end()};
}

// A career played for a while: every saved value away from its default.
void Play(Game& game) {
    GameOptions& o = game.Options;
    for (int i = 0; i < kRaceOptionCount; ++i)
        o.RaceOptions[i] = 100 + i;
    // Overwrites what the loop stored here; the load test expects the clock start 1600 from this
    // hour.
    o.RaceOptions[kRaceOptStartHour] = 7;
    for (int i = 0; i < kGameOptionCount; ++i)
        o.GameValues[i] = 200 + i;
    for (int i = 0; i < kPlayerStatCount; ++i)
        o.PlayerStats[i] = -300 - i;
    // The extremes of the 64-bit values: the smallest number, one that needs more than 32 bits and
    // a small negative one. A value cut to its low word would show in the comparison.
    o.PlayerStats64[0] = INT64_MIN;
    o.PlayerStats64[1] = 1234567890123;
    o.PlayerStats64[2] = -5;
    // Both floats are exact in binary, so the tests can compare them without a tolerance.
    o.PlayerStatsFloat[0] = 1.5f;
    o.PlayerStatsFloat[3] = -0.25f;
    o.Collectables[4] = 1;
    o.StolenCars[41] = 1;
    o.StolenCars[0] = 1;
    o.SplitSels[2] = 4;
    TextDatabase& db = game.Database;
    db.GetCell(30, 25, 2).SetInt(11);
    db.GetCell(30, 25, 4).SetInt(-2);
    db.GetCell(13, 6, 2).SetInt(1);  // track 2 released
    db.GetCell(13, 8, 3).SetInt(1);  // track 3 driven
    db.GetCell(23, 5, 4).SetInt(1);  // car 4 released
    db.GetCell(23, 8, 1).SetInt(5);  // car 1 driven
    // Goes with cell 13, 6, 2: loading a released track sets the cell in both tables, as the
    // ReleasedTracks chunk below shows.
    db.GetCell(113, 6, 2).SetInt(1);
    MissionsCasesData& career = *game.Career;
    career.StartCarIndex = 3;
    career.ProgressValid = 9;
    career.ProgressFlag = 0;
    CaseRecord& second = *career.FindCase(2);
    second.StartMarker = 2;
    // Makes case 2 the one done case of three, which the preview gives as 100 / 3 = 33.
    second.DoneState = 1;
    second.Started = 1;
    second.CurrentMission = 1;
    second.ChosenCar = 3;
    second.SecondFlag = 1;
    second.Statistics[0] = 17;
    second.Statistics[1] = 4;
    second.Statistics[2] = -1;
    second.Statistics[3] = 8;
    second.DayOverride = 3;
}

class SavegameTest : public ::testing::Test {
protected:
    test::TempDir dir;
    SaveFolder folder{dir.path()};
};

// The career survives a save, a new run of the game and a load, byte for
// byte; saving it again gives the same file.
TEST_F(SavegameTest, ACareerSurvivesASaveARestartAndALoad) {
    SaveName name;
    name.Name = "Zone";
    std::vector<uint8_t> saved;
    {
        Game first;
        Play(first);
        SaveTargets targets = first.Targets();
        ASSERT_TRUE(SaveSavegame(folder, name, targets));
        saved = Snapshot(first);
    }
    EXPECT_EQ(ReadIniString("SaveGame", "LastName", "", dir / "Config.ini"), "Zone");
    Game second;
    // Guards the test: if a fresh game already matched the saved one, the equality after the load
    // would prove nothing.
    ASSERT_NE(Snapshot(second), saved);
    SaveTargets targets = second.Targets();
    ASSERT_TRUE(LoadSavegame(folder, name, targets));
    EXPECT_EQ(Snapshot(second), saved);
    EXPECT_EQ(second.Options.PlayerStats64[0], INT64_MIN);
    EXPECT_EQ(second.Options.PlayerStatsFloat[3], -0.25f);
    EXPECT_EQ(second.Career->FindCase(2)->DayOverride, 3);
    EXPECT_EQ(second.Career->FindCase(1)->ChosenCar, -1) << "no chosen car stays none";
    EXPECT_EQ(second.Setup.ChosenCar, 3) << "the start car is the player's car";
    EXPECT_EQ(second.Career->ClockStart, 1600) << "the clock runs from the saved start hour";
    EXPECT_EQ(second.Database.GetCell(30, 25, 2).GetInt(), 11);
    EXPECT_EQ(second.Database.GetCell(30, 25, 1).GetInt(), 0) << "a text colour is saved as its integer";

    SaveName copy;
    copy.Name = "Copy";
    ASSERT_TRUE(SaveSavegame(folder, copy, targets));
    // The files can be equal because the savegame's name is in the file name and not in the
    // contents.
    EXPECT_EQ(FileBytes(BuildSavePath(folder, "Copy")), FileBytes(BuildSavePath(folder, "Zone")));
    std::vector<uint64_t> preview;
    ASSERT_TRUE(ReadSavePreview(folder, "Zone", preview));
    EXPECT_EQ(preview, (std::vector<uint64_t>{33, 0, 0, 0})) << "one case of three done";
}

TEST_F(SavegameTest, TheUnnamedSavegameAndConfigName) {
    // An older name is put in first, so that reading back the default "none" shows a removal and
    // not a key that was missing all along.
    ASSERT_TRUE(WriteIniString("SaveGame", "LastName", "Old", dir / "Config.ini"));
    Game game;
    SaveTargets targets = game.Targets();
    SaveName unnamed;
    ASSERT_TRUE(SaveSavegame(folder, unnamed, targets));
    EXPECT_FALSE(FileBytes(dir / "SavedGame/Grenz84v7.sav").empty());
    EXPECT_EQ(ReadIniString("SaveGame", "LastName", "none", dir / "Config.ini"), "none")
        << "the key is removed";
    unnamed.Name = "*UnnamedSavegame*";
    EXPECT_TRUE(LoadSavegame(folder, unnamed, targets));
    SaveName tooLong;
    tooLong.Name = std::string(121, 'n');
    EXPECT_FALSE(SaveSavegame(folder, tooLong, targets));
    // The refused long name left no file behind; the one counted is the unnamed savegame.
    EXPECT_EQ(CountSavegames(folder), 1);
}

// Every truncation of a savegame is refused and changes nothing, a cut at
// a chunk's end as well as one inside a chunk or the header.
TEST_F(SavegameTest, EveryTruncationIsRefused) {
    SaveName name;
    {
        Game played;
        Play(played);
        SaveTargets targets = played.Targets();
        ASSERT_TRUE(SaveSavegame(folder, name, targets));
    }
    const std::vector<uint8_t> whole = FileBytes(BuildSavePath(folder, nullptr));
    ASSERT_GT(whole.size(), 600u);
    Game game;
    const std::vector<uint8_t> before = Snapshot(game);
    SaveTargets targets = game.Targets();
    for (size_t size = 0; size < whole.size(); ++size) {
        SaveReader reader;
        // The shortest cuts may already fail to open. Where opening succeeds, ReadSavegame has to
        // refuse, and in both cases the state is compared, since a late refusal could leave half a
        // load behind.
        if (reader.OpenBytes(std::span(whole).first(size))) {
            ASSERT_FALSE(ReadSavegame(reader, targets)) << size;
        }
        ASSERT_EQ(Snapshot(game), before) << size;
    }
    // The same through the file, at the end of the header and of each chunk.
    test::LogCapture log;
    for (size_t size = 16; size < whole.size();) {
        dir.Write("SavedGame/Grenz84v7.sav", std::vector<uint8_t>(whole.begin(), whole.begin() + size));
        ASSERT_FALSE(LoadSavegame(folder, name, targets)) << size;
        ASSERT_EQ(Snapshot(game), before) << size;
        // Steps to the next chunk by adding the size stored at its start, low byte first: the
        // bytes 2C 00 at offset 16 mean 44 and lead to 60. Two bytes are enough while each chunk
        // stays below 65536. The loop ends at the full length, which is loaded separately below.
        size += whole[size] | whole[size + 1] << 8;
    }
    dir.Write("SavedGame/Grenz84v7.sav", whole);
    EXPECT_TRUE(LoadSavegame(folder, name, targets));
    EXPECT_NE(Snapshot(game), before);
}

// A damaged chunk in the middle refuses the file before its first chunks
// reach the game; the caller learns which file it was.
TEST_F(SavegameTest, ADamagedSavegameIsRefusedWhole) {
    SaveName name;
    name.Name = "Zone";
    {
        Game played;
        Play(played);
        SaveTargets targets = played.Targets();
        ASSERT_TRUE(SaveSavegame(folder, name, targets));
    }
    const std::string path = BuildSavePath(folder, "Zone");
    std::vector<uint8_t> bytes = FileBytes(path);
    // The chunk "CaseProgress2" gets a size that is no multiple of 4.
    const std::string chunkName = "CaseProgress2";
    const auto at = std::search(bytes.begin(), bytes.end(), chunkName.begin(), chunkName.end());
    ASSERT_NE(at, bytes.end());
    // The size stands in the 4 bytes before the name, low byte first, so this is its lowest byte.
    // A multiple of 4 there is at most 252, so adding 2 cannot carry into the next byte, and the
    // sum leaves 2 over when divided by 4.
    at[-4] = static_cast<uint8_t>(at[-4] + 2);
    dir.Write("SavedGame/" + SaveFileName("Zone"), bytes);
    Game game;
    const std::vector<uint8_t> before = Snapshot(game);
    SaveTargets targets = game.Targets();
    std::string damaged;
    test::LogCapture log;
    EXPECT_FALSE(LoadSavegame(folder, name, targets, &damaged));
    EXPECT_EQ(damaged, path);
    EXPECT_NE(log.Text().find(path), std::string::npos) << log.Text();
    EXPECT_EQ(Snapshot(game), before);
    EXPECT_EQ(game.Options.RaceOptions[0], 1) << "the options before the damage are not taken";
}

// The chunks of a hand-made savegame: {name, payload words}.
std::vector<uint8_t> Savegame(const std::vector<std::pair<const char*, std::vector<uint32_t>>>& chunks) {
    test::ByteWriter w;
    w.U8(0x47).U8(0x56).U8(0x41).U8(0x53).U32(0x00010000).U32(0).U32(0);
    for (const auto& [chunkName, words] : chunks) {
        // Worked out from the words, unlike a deliberately false size: the 34 words of the case
        // test below give 36 + 136 = 172.
        w.U32(static_cast<uint32_t>(36 + 4 * words.size()));
        char name[32] = {};
        std::snprintf(name, sizeof name, "%s", chunkName);
        for (const char c : name)
            w.U8(static_cast<uint8_t>(c));
        for (const uint32_t word : words)
            w.U32(word);
    }
    return w.bytes();
}

TEST_F(SavegameTest, AnUnknownCaseIsSkippedRecordByRecord) {
    // Four leading words, then 15 for each record. Case 99 must be read to its end although
    // nothing takes it; otherwise case 2 would start at the wrong word. In the record of case 2,
    // 0xFFFFFFFF is the chosen car -1, and the statistics are not stored in index order: the 4
    // belongs to index 1 and the 17 after it to index 0.
    const std::vector<uint32_t> progress = {
        2,  5, 1, 2,                                             // two records, career value, flag, start car
        99, 1, 1, 1, 1, 7,          1, 9, 9,  9, 9, 9, 0, 0, 0,  // a case the career does not have
        2,  0, 2, 1, 1, 0xFFFFFFFF, 0, 4, 17, 8, 1, 3, 0, 0, 0,  // case 2
    };
    // The name is in lower case here and still has to be found.
    dir.Write("SavedGame/Grenz84v7.sav", Savegame({{"caseprogress2", progress}, {"ReleasedLocations", {}}}));
    Game game;
    SaveTargets targets = game.Targets();
    ASSERT_TRUE(LoadSavegame(folder, SaveName{}, targets));
    const CaseRecord& second = *game.Career->FindCase(2);
    EXPECT_EQ(second.StartMarker, 0);
    EXPECT_EQ(second.DoneState, 2);
    EXPECT_EQ(second.CurrentMission, 1);
    EXPECT_EQ(second.ChosenCar, -1);
    EXPECT_EQ(second.Statistics[1], 4);
    EXPECT_EQ(second.Statistics[0], 17);
    EXPECT_EQ(second.DayOverride, 3);
    for (const int32_t id : {1, 3}) {
        EXPECT_EQ(game.Career->FindCase(id)->DoneState, -1) << "case " << id << " keeps its progress";
        EXPECT_EQ(game.Career->FindCase(id)->Statistics[1], 0);
    }
    EXPECT_EQ(game.Career->ProgressValid, 5);
    EXPECT_EQ(game.Career->StartCarIndex, 2);
}

TEST_F(SavegameTest, OptionChunksTakeTheirKeysOnly) {
    // Most chunks hold pairs of key and value. A key outside the range is dropped together with
    // its value: after {19, 5} the pair {18, 0} is still read in step. ReleasedTracks is a plain
    // list of track numbers instead, so its 0 is a number to refuse and not the value of track 2.
    dir.Write("SavedGame/Grenz84v7.sav",
              Savegame({
                  {"GameOptions", {10, 77, 19, 5, 18, 0}},  // key 19 lies outside
                  {"PlayerStats", {16, 30, 17, 1, 3}},      // a key without value
                  {"Collectables", {11, 5, 12, 1}},         // non-zero is 1
                  {"SplitSels", {6, 9}},                    // key 6 is slot 2
                  {"ReleasedTracks", {2, 0, 3, 40}},        // cell 0 and 40 are no tracks
                  {"Unknown", {1, 2, 3}},
                  {"ReleasedLocations", {2}},
              }));
    Game game;
    SaveTargets targets = game.Targets();
    // Taken before the load, because the start value comes from the career and not from this file.
    const int32_t clockStart = game.Career->ClockStart;
    ASSERT_TRUE(LoadSavegame(folder, SaveName{}, targets));
    EXPECT_EQ(game.Options.GameValues[10], 77);
    EXPECT_EQ(game.Options.GameValues[18], 0);
    EXPECT_EQ(game.Options.PlayerStats[16], 30);
    EXPECT_EQ(game.Options.PlayerStats[3], 0);
    EXPECT_EQ(game.Options.Collectables[11], 1);
    EXPECT_EQ(game.Options.SplitSels[2], 9);
    EXPECT_EQ(game.Database.GetCell(13, 6, 2).GetInt(), 1);
    EXPECT_EQ(game.Database.GetCell(13, 6, 0).GetInt(), 0);
    EXPECT_EQ(game.Database.GetCell(113, 6, 2).GetInt(), 1);
    EXPECT_EQ(game.Career->ClockStart, clockStart) << "no RaceOptions chunk, no clock move";
    // Without any pair the chunk changes no option; its mere presence moves the clock.
    dir.Write("SavedGame/Grenz84v7.sav", Savegame({{"RaceOptions", {}}, {"ReleasedLocations", {}}}));
    ASSERT_TRUE(LoadSavegame(folder, SaveName{}, targets));
    EXPECT_EQ(game.Career->ClockStart, 1300) << "an empty RaceOptions chunk moves the clock";
}

// A save that fails or stops at any step of its write keeps the old
// savegame whole and loadable.
TEST_F(SavegameTest, AFailedSaveKeepsTheOldSavegame) {
    using Mode = test::FaultyWriteSteps::Mode;
    SaveName name;
    name.Name = "Zone";
    Game old;
    old.Career->StartCarIndex = 1;  // as a new career has it
    SaveTargets oldTargets = old.Targets();
    ASSERT_TRUE(SaveSavegame(folder, name, oldTargets));
    const std::vector<uint8_t> oldFile = FileBytes(BuildSavePath(folder, "Zone"));
    Game played;
    Play(played);
    SaveTargets targets = played.Targets();
    for (const Mode mode : {Mode::Fail, Mode::Crash}) {
        for (int step = 1; step <= 5; ++step) {
            SCOPED_TRACE(step);
            test::FaultyWriteSteps steps(step, mode);
            EXPECT_FALSE(SaveSavegame(SaveFolder(dir.path(), &steps), name, targets));
            EXPECT_EQ(FileBytes(BuildSavePath(folder, "Zone")), oldFile);
            // A new game in each round, so that a load which did nothing could not pass on the
            // state of the round before.
            Game loaded;
            SaveTargets loadedTargets = loaded.Targets();
            EXPECT_TRUE(LoadSavegame(folder, name, loadedTargets));
            EXPECT_EQ(Snapshot(loaded), Snapshot(old));
        }
    }
}

}  // namespace
}  // namespace bm
