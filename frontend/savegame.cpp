/*
 * Stores a career as named chunks and reads it back into the same live objects, gathered in
 * SaveTargets. Saving runs from the name check through the folder and the writer to WriteSavegame,
 * which puts out the chunks in a fixed order, and then notes the name in the ini file. Loading
 * builds the same path, has ReadSavegame check the chunks as a whole and then lets ApplySavegame
 * hand each chunk, by its name, to a reading helper. The writing and reading helpers mirror each
 * other, so a change to a chunk's layout has to be made on both sides.
 */
#include "frontend/savegame.h"

#include <cstring>
#include <iterator>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"

namespace bm {
namespace {

constexpr int32_t kPlayerColourTable = 30;
constexpr int32_t kPlayerColourRow = 25;
// Fourteen values and the id make the 15 words that WriteCaseProgress puts out per record. With
// another count here the reader would take a value of one record for the id of the next.
constexpr int32_t kCaseRecordValues = 14;  // after the case id

// The key/value chunks of the options record.
constexpr const char* kChunkPreview = "PreviewData";
constexpr const char* kChunkGameOptions = "GameOptions";
constexpr const char* kChunkRaceOptions = "RaceOptions";
constexpr const char* kChunkPlayerStats = "PlayerStats";
constexpr const char* kChunkPlayerStats64 = "PlayerStats64";
constexpr const char* kChunkPlayerStatsFloat = "PlayerStatsFloat";
constexpr const char* kChunkCollectables = "Collectables";
constexpr const char* kChunkStolenCars = "StolenCars";
constexpr const char* kChunkSplitSels = "SplitSels";
constexpr const char* kChunkUserCarColor = "UserCarColor";
constexpr const char* kChunkCaseProgress = "CaseProgress2";

// The release rows: a chunk lists the cell indexes whose cell reads non-zero.
struct ReleaseChunk {
    const char* name;
    int32_t table;
    int32_t row;
};
// The last entry is the chunk ReadSavegame looks for as the sign of a complete file. A new row
// belongs before it; placed after it, the row could be missing from a file that still passes the
// check.
constexpr ReleaseChunk kReleaseChunks[] = {
    {"ReleasedTracks", kCareerTrackTable, 6}, {"DrivenTracks", kCareerTrackTable, 8},
    {"ReleasedCases", kCareerCaseTable, 4},   {"ReleasedCars", kCareerCarTable, 5},
    {"DrivenCars", kCareerCarTable, 8},       {"ReleasedLocations", kCareerLocationTable, 6},
};

// ---- Writing ---------------------------------------------------------------------

template <typename Value, size_t N, typename Put>
void WritePairs(SaveWriter& writer, const char* chunk, const Value (&values)[N], Put put) {
    // The chunk names are this file's own and fit (at most 31 characters).
    static_cast<void>(writer.BeginChunk(chunk));
    // The key is the array index, so the order of the elements is part of the file format: moving
    // one would make existing savegames load into the wrong slot.
    for (size_t key = 0; key < N; ++key) {
        writer.WriteU32(static_cast<uint32_t>(key));
        put(values[key]);
    }
}

template <size_t N>
void WriteU32Pairs(SaveWriter& writer, const char* chunk, const int32_t (&values)[N]) {
    // Negative values survive the trip: -1 is written as 0xFFFFFFFF, and the cast in ReadU32Pairs
    // turns it back into -1.
    WritePairs(writer, chunk, values, [&](int32_t v) { writer.WriteU32(static_cast<uint32_t>(v)); });
}

// Puts out four header words and then 15 words per case, without keys, so position alone gives a
// value its meaning. Two cases make 4 + 2 x 15 = 34 words, and ReadCaseProgress has to take them
// in exactly this order.
void WriteCaseProgress(SaveWriter& writer, const MissionsCasesData& career) {
    // The chunk names are this file's own and fit (at most 31 characters).
    static_cast<void>(writer.BeginChunk(kChunkCaseProgress));
    writer.WriteU32(static_cast<uint32_t>(career.Cases.size()));
    writer.WriteU32(static_cast<uint32_t>(career.ProgressValid));
    writer.WriteU32(career.ProgressFlag != 0 ? 1u : 0u);
    writer.WriteU32(static_cast<uint32_t>(career.StartCarIndex));
    for (const CaseRecord& record : career.Cases) {
        // The closing zeros fill positions that the reader takes in and ignores; they keep the
        // record at its 15 words.
        const uint32_t values[] = {
            static_cast<uint32_t>(record.Id),
            static_cast<uint32_t>(record.StartMarker),
            static_cast<uint32_t>(record.DoneState),
            record.Started != 0 ? 1u : 0u,
            static_cast<uint32_t>(record.CurrentMission),
            static_cast<uint32_t>(record.ChosenCar),
            record.SecondFlag != 0 ? 1u : 0u,
            static_cast<uint32_t>(record.Statistics[1]),
            static_cast<uint32_t>(record.Statistics[0]),
            static_cast<uint32_t>(record.Statistics[3]),
            static_cast<uint32_t>(record.Statistics[2]),
            record.DayOverride,
            0,
            0,
            0,
        };
        for (const uint32_t value : values)
            writer.WriteU32(value);
    }
}

// ---- Reading ---------------------------------------------------------------------

// Pairs {u32 key, value}: each value whose key lies below the count is
// handed to store.
template <typename Read, typename Store>
void ReadPairs(SaveReader& reader, uint32_t count, Read read, Store store) {
    // Key and value are both read before either is judged, so a pair with an unknown key is
    // skipped in full and the next read starts on a key again. With a count of 4, key 7 is
    // dropped. A key that occurs twice ends with its last value, and a key the chunk lacks leaves
    // its slot as it was.
    while (reader.HasData()) {
        uint32_t key = 0;
        const bool keyRead = reader.ReadU32(key);
        const auto [valueRead, value] = read();
        if (keyRead && valueRead && key < count) store(key, value);
    }
}

// The lambda holds a reference to the reader and must not outlive it. The success flag travels
// beside the value because 0 is a valid value too and cannot stand for a failed read.
auto U32Value(SaveReader& reader) {
    return [&reader] {
        uint32_t value = 0;
        const bool read = reader.ReadU32(value);
        return std::pair{read, value};
    };
}

template <size_t N>
void ReadU32Pairs(SaveReader& reader, int32_t (&values)[N]) {
    ReadPairs(reader, N, U32Value(reader),
              [&](uint32_t key, uint32_t v) { values[key] = static_cast<int32_t>(v); });
}

template <size_t N>
void ReadFlagPairs(SaveReader& reader, int32_t (&flags)[N]) {
    // Flags are written as they stand but come back as 0 or 1: a stored 5 is read as 1.
    ReadPairs(reader, N, U32Value(reader), [&](uint32_t key, uint32_t v) { flags[key] = v != 0 ? 1 : 0; });
}

int32_t ReadI32(SaveReader& reader) {
    uint32_t value = 0;
    // A value past the chunk's end reads as 0, the field's default.
    static_cast<void>(reader.ReadU32(value));
    return static_cast<int32_t>(value);
}

void ReadCaseProgress(SaveReader& reader, MissionsCasesData& career, RaceSetup& setup) {
    uint32_t count = 0;
    // An unreadable count, a count of 0, or one above 0x7FFFFFFF, which is negative as a signed
    // number, leaves the career and the setup untouched.
    if (!reader.ReadU32(count) || static_cast<int32_t>(count) <= 0) return;
    career.ProgressValid = ReadI32(reader);
    career.ProgressFlag = ReadI32(reader) != 0 ? 1 : 0;
    int32_t startCar = ReadI32(reader);
    // A start car of 0, which is also what ReadI32 gives past the chunk's end, or a negative one
    // becomes car 1. The career and the race setup then receive the same index.
    if (startCar < 1) startCar = 1;
    career.StartCarIndex = startCar;
    setup.ChosenCar = startCar;
    // The count limits the records and HasData guards against a count larger than the data: a
    // count of 10 over three records ends after three. A record that breaks off midway is filled
    // up with zeros by ReadI32.
    for (uint32_t i = 0; i < count && reader.HasData(); ++i) {
        const int32_t id = ReadI32(reader);
        // Matched by id: a case the career does not have is no record.
        const int32_t index = career.FindCaseIndex(id);
        CaseRecord* record = index < 0 ? nullptr : &career.Cases[static_cast<size_t>(index)];
        int32_t values[kCaseRecordValues];
        // All 14 values are taken even when the case was not found, since leaving them unread
        // would shift every record after it.
        for (int32_t& value : values)
            value = ReadI32(reader);
        // A case the career no longer has: its values are dropped.
        if (record == nullptr) continue;
        record->StartMarker = values[0];
        record->DoneState = values[1];
        record->Started = values[2] != 0 ? 1 : 0;
        record->CurrentMission = values[3];
        // A chosen car below 1 is no car: the record keeps "none".
        record->ChosenCar = values[4] < 1 ? -1 : values[4];
        record->SecondFlag = values[5] != 0 ? 1 : 0;
        record->Statistics[1] = values[6];
        record->Statistics[0] = values[7];
        record->Statistics[3] = values[8];
        record->Statistics[2] = values[9];
        // The value is cut to its low 16 bits, the width it had when it was written. The three
        // values after it are the filler and go unused.
        record->DayOverride = static_cast<uint16_t>(values[10]);
    }
}

void ReadUserColours(SaveReader& reader, TextDatabase& database) {
    DbRow& row = database.GetTable(kPlayerColourTable).GetRow(kPlayerColourRow);
    // Colours carry no keys: the first word belongs to cell 1, the second to cell 2, in step with
    // the loop in WriteSavegame.
    for (int32_t i = 1; reader.HasData(); ++i) {
        uint32_t value = 0;
        if (reader.ReadU32(value)) SetRowCellInt(row, i, static_cast<int32_t>(value));
    }
}

// Marks are only added: a listed cell becomes 1, whatever non-zero value it had when saved, and a
// cell not listed keeps its present value. Indexes 3 and 7 in the chunk set just those two cells.
void ReadReleases(SaveReader& reader, DbRow& row) {
    while (reader.HasData()) {
        uint32_t index = 0;
        if (!reader.ReadU32(index)) continue;
        // Cell 0 is the row's heading, never an item.
        if (index >= 1 && index < static_cast<uint32_t>(row.CellCount()))
            SetRowCellInt(row, static_cast<int32_t>(index), 1);
    }
}

// The chunks of the reader applied to the game, in file order.
void ApplySavegame(SaveReader& reader, SaveTargets& game) {
    GameOptions& o = game.Options;
    // Chunks are picked by name and not by position. A name that matches no branch and no release
    // row is passed over, so an unknown chunk does not stop the load.
    while (const char* chunk = reader.NextChunk()) {
        if (SameChunkName(chunk, kChunkPreview)) {
            ReadPairs(
                reader, std::size(o.PreviewValues),
                [&reader] {
                    uint64_t value = 0;
                    const bool read = reader.ReadU64(value);
                    return std::pair{read, value};
                },
                [&](uint32_t key, uint64_t v) { o.PreviewValues[key] = v; });
        } else if (SameChunkName(chunk, kChunkGameOptions)) {
            ReadU32Pairs(reader, o.GameValues);
        } else if (SameChunkName(chunk, kChunkRaceOptions)) {
            ReadU32Pairs(reader, o.RaceOptions);
            // The day time base is taken from the options record, so the shift comes after the
            // pairs have been stored in it.
            game.Career.ShiftDayTime(CareerDayTimeBase(o));
        } else if (SameChunkName(chunk, kChunkPlayerStats)) {
            ReadU32Pairs(reader, o.PlayerStats);
        } else if (SameChunkName(chunk, kChunkPlayerStats64)) {
            ReadPairs(
                reader, std::size(o.PlayerStats64),
                [&reader] {
                    uint64_t value = 0;
                    const bool read = reader.ReadU64(value);
                    return std::pair{read, value};
                },
                [&](uint32_t key, uint64_t v) { o.PlayerStats64[key] = static_cast<int64_t>(v); });
        } else if (SameChunkName(chunk, kChunkPlayerStatsFloat)) {
            ReadPairs(
                reader, std::size(o.PlayerStatsFloat),
                [&reader] {
                    float value = 0.0f;
                    const bool read = reader.ReadFloat(value);
                    return std::pair{read, value};
                },
                [&](uint32_t key, float v) { o.PlayerStatsFloat[key] = v; });
        } else if (SameChunkName(chunk, kChunkCollectables)) {
            ReadFlagPairs(reader, o.Collectables);
        } else if (SameChunkName(chunk, kChunkStolenCars)) {
            ReadFlagPairs(reader, o.StolenCars);
        } else if (SameChunkName(chunk, kChunkSplitSels)) {
            // Every key is taken, modulo the four slots.
            ReadPairs(reader, UINT32_MAX, U32Value(reader), [&](uint32_t key, uint32_t v) {
                // With four slots, keys 1 and 5 both land in slot 1, and the later pair in the
                // chunk wins.
                o.SplitSels[key % kControllerSlotCount] = static_cast<int32_t>(v);
            });
        } else if (SameChunkName(chunk, kChunkUserCarColor)) {
            ReadUserColours(reader, game.Database);
        } else if (SameChunkName(chunk, kChunkCaseProgress)) {
            ReadCaseProgress(reader, game.Career, game.Setup);
        } else {
            for (const ReleaseChunk& release : kReleaseChunks) {
                if (!SameChunkName(chunk, release.name)) continue;
                ReadReleases(reader, game.Database.GetTable(release.table).GetRow(release.row));
                break;
            }
        }
    }
}

}  // namespace

bool WriteSavegame(SaveWriter& writer, SaveTargets& game) {
    if (!writer.IsOpen()) return false;
    GameOptions& o = game.Options;
    // This changes the live options as well as the file, and the new value stays even if writing
    // fails later. It has to precede the preview chunk, which copies the array.
    o.PreviewValues[0] = static_cast<uint64_t>(game.Career.GetDonePercent());
    WritePairs(writer, kChunkPreview, o.PreviewValues, [&](uint64_t v) { writer.WriteU64(v); });
    WriteU32Pairs(writer, kChunkGameOptions, o.GameValues);
    WriteU32Pairs(writer, kChunkRaceOptions, o.RaceOptions);
    WriteU32Pairs(writer, kChunkPlayerStats, o.PlayerStats);
    WritePairs(writer, kChunkPlayerStats64, o.PlayerStats64,
               [&](int64_t v) { writer.WriteU64(static_cast<uint64_t>(v)); });
    WritePairs(writer, kChunkPlayerStatsFloat, o.PlayerStatsFloat, [&](float v) { writer.WriteFloat(v); });
    WriteU32Pairs(writer, kChunkCollectables, o.Collectables);
    WriteU32Pairs(writer, kChunkStolenCars, o.StolenCars);
    WriteU32Pairs(writer, kChunkSplitSels, o.SplitSels);

    // The chunk names are this file's own and fit (at most 31 characters).
    static_cast<void>(writer.BeginChunk(kChunkUserCarColor));
    const DbRow& colours = game.Database.GetTable(kPlayerColourTable).GetRow(kPlayerColourRow);
    // Zeros are written too, because the reader goes by position; leaving a cell out would move
    // the later colours down by one.
    for (int32_t i = 1; i < colours.CellCount(); ++i)
        writer.WriteU32(static_cast<uint32_t>(CellToInt(colours, i)));

    WriteCaseProgress(writer, game.Career);

    for (const ReleaseChunk& release : kReleaseChunks) {
        // The chunk names are this file's own and fit (at most 31 characters).
        static_cast<void>(writer.BeginChunk(release.name));
        const DbRow& row = game.Database.GetTable(release.table).GetRow(release.row);
        // Here the index is stored and not the cell's value, so a row with nothing released gives
        // a chunk without payload.
        for (int32_t i = 1; i < row.CellCount(); ++i)
            if (CellToInt(row, i) != 0) writer.WriteU32(static_cast<uint32_t>(i));
    }
    // No further BeginChunk follows the last release chunk, so it is ended here, before the writer
    // is asked for the result.
    writer.EndChunk();
    return writer.IsOpen();
}

bool ReadSavegame(SaveReader& reader, SaveTargets& game) {
    if (!reader.IsOpen()) return false;
    // Checked whole before anything is applied: a damaged chunk, or a file
    // cut short at a chunk's end, changes nothing.
    if (!reader.ChunksWhole() || !reader.HasChunk(kSaveEndChunk)) return false;
    // Values go straight into the live objects and there is no undo, so a check that can refuse
    // the file has to stay above this call.
    ApplySavegame(reader, game);
    return reader.IsOpen();
}

bool LoadSavegame(const SaveFolder& folder, const SaveName& name, SaveTargets& game,
                  std::string* damagedFile) {
    const std::string path = BuildSavePath(folder, name.Name.c_str());
    SaveReader reader;
    if (!reader.Open(path)) {
        // An empty string tells the caller that the file could not be opened, a path that it is
        // damaged. After a successful load the string is left as it was, so the result has to be
        // looked at first.
        if (damagedFile != nullptr) damagedFile->clear();
        return false;
    }
    const bool loaded = ReadSavegame(reader, game);
    reader.Close();
    if (!loaded) {
        LogLine("Savegames: %s is damaged; nothing of it was loaded\n", path.c_str());
        if (damagedFile != nullptr) *damagedFile = path;
    }
    return loaded;
}

bool SaveSavegame(const SaveFolder& folder, const SaveName& name, SaveTargets& game) {
    if (!SaveNameFits(name.Name)) {
        LogLine("Savegames: the name \"%s\" is too long for a file name; not saved\n", name.Name.c_str());
        return false;
    }
    bool saved = false;
    if (folder.CreateSavedGame()) {
        SaveWriter writer(folder.Steps);
        // The outcome of Open shows up in the next step: WriteSavegame first asks whether the
        // writer is open and returns false if not.
        writer.Open(BuildSavePath(folder, name.Name.c_str()));
        saved = WriteSavegame(writer, game);
        // Close stands first so that it runs even after a failed write; the other way round, &&
        // would skip it. Both have to succeed for the save to count.
        saved = writer.Close() && saved;
    } else {
        LogLine("Savegames: cannot create %s\n", folder.SavedGamePath().c_str());
    }
    const std::string config = folder.DataFolder + "/Config.ini";
    // A failure to record the name is only logged; the result speaks for the savegame alone.
    if (!WriteIniString("SaveGame", "LastName", name.Name.empty() ? nullptr : name.Name.c_str(), config))
        LogLine("Savegames: cannot record the savegame's name in %s\n", config.c_str());
    return saved;
}

bool LoadSavegame(const SaveFolder& folder, const SaveName& name, FrontEnd& frontEnd,
                  std::string* damagedFile) {
    // SaveTargets holds references, so both pointers are checked before they are dereferenced.
    // This early return leaves damagedFile unwritten.
    if (frontEnd.Career == nullptr || frontEnd.Options == nullptr) return false;
    SaveTargets game{*frontEnd.Options, frontEnd.Database, *frontEnd.Career, frontEnd.Setup};
    return LoadSavegame(folder, name, game, damagedFile);
}

bool SaveSavegame(const SaveFolder& folder, const SaveName& name, FrontEnd& frontEnd) {
    // Without a career or options nothing is written, not even the name in Config.ini.
    if (frontEnd.Career == nullptr || frontEnd.Options == nullptr) return false;
    SaveTargets game{*frontEnd.Options, frontEnd.Database, *frontEnd.Career, frontEnd.Setup};
    return SaveSavegame(folder, name, game);
}

}  // namespace bm
