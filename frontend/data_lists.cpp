/*
 * Turns the text database and the career's state into what the pages show: a car list grouped by
 * class, numbered statistics and grouped digits. FormatFrontEndStat gathers the sources, and
 * FormatStatValue computes one statistic and stores it in the cell of the same number. Nothing
 * here refreshes a statistic by itself, so whoever changes the counted data must ask for it again.
 * Counting the playlist is the one statistic that can also change its source.
 */
#include "frontend/data_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio/playlist.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/save_files.h"
#include "platform/input/input.h"
#include "platform/paths.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"

namespace bm {
namespace {

constexpr int32_t kListCarTable = 23;
constexpr int32_t kListTrackTable = 13;
constexpr int32_t kListLocationTable = 113;
constexpr int32_t kOpponentStrengthTexts = 606;

const DbRow& TableRow(const TextDatabase& database, int32_t table, int32_t row) {
    return database.GetTable(table).GetRow(row);
}

// Items i = 1 .. (cells of row 1) - 1 of a table whose row `first` reads
// above 0 and, when `second` is not 0, whose row `second` reads above 0 too.
int32_t CountItems(const TextDatabase& database, int32_t table, int32_t first, int32_t second) {
    const int32_t items = TableRow(database, table, 1).CellCount();
    const DbRow& a = TableRow(database, table, first);
    // With second at 0 this fetches row 0, but the test below then skips reading it.
    const DbRow& b = TableRow(database, table, second);
    int32_t count = 0;
    for (int32_t i = 1; i < items; ++i)
        if (CellToInt(a, i) > 0 && (second == 0 || CellToInt(b, i) > 0)) ++count;
    return count;
}

// "%u:%02u" of a time as hours x 100.
void SetClockText(DbRow& row, int32_t statistic, uint32_t time) {
    char text[32];
    // The last two digits are the minutes, padded to two places: 1830 gives 18:30 and 905 gives
    // 9:05.
    std::snprintf(text, sizeof text, "%u:%02u", time / 100, time % 100);
    SetRowCellText(row, statistic, text);
}

}  // namespace

int32_t CellToInt(const DbRow& row, int32_t index) {
    const DbCell& cell = row.GetCell(index);
    return cell.IsEmptyCell() ? 0 : cell.GetInt();
}

void SetRowCellInt(DbRow& row, int32_t index, int32_t value) {
    DbCell& cell = row.GetCell(index);
    // The empty cell stands in for every missing one, so a value written to it would show up in
    // all of them.
    if (!cell.IsEmptyCell()) cell.SetInt(value);
}

void SetRowCellText(DbRow& row, int32_t index, const char* text) {
    DbCell& cell = row.GetCell(index);
    if (!cell.IsEmptyCell()) cell.SetText(text);
}

// ---- Cars grouped by class -------------------------------------------------------

void CarClassList::Clear() {
    Entries.clear();
    Classes.clear();
    // ClassCount still holds the old number after this; only Classes itself tells that no class is
    // left.
    EntryCount = 0;
}

// Works in three passes: one record per car column, a sort that brings the available cars to the
// front class by class, and a walk over that front part which opens a class record whenever the
// class changes. The walk depends on the sort, since a class whose cars were not adjacent would
// get several records.
void CarClassList::Build(const TextDatabase& database, const IdFilter* filter, int32_t wantedCar,
                         bool releasedOnly) {
    Clear();
    CurrentClass = 0;
    // An empty row 1 would give -1, which as a size_t would ask for a huge vector.
    const int32_t cars = std::max(TableRow(database, kListCarTable, 1).CellCount() - 1, 0);
    auto cell = [&](int32_t row, int32_t car) {
        return CellToInt(TableRow(database, kListCarTable, row), car);
    };
    struct Sorted {
        CarListEntry entry;
        int32_t order;  // row 58: the car's place within its class
    };
    std::vector<Sorted> sorted(static_cast<size_t>(cars));
    for (int32_t car = 1; car <= cars; ++car) {
        CarListEntry& e = sorted[static_cast<size_t>(car - 1)].entry;
        e.CarId = car;
        e.Value4 = cell(4, car);
        e.Value6 = cell(6, car);
        e.Class = cell(7, car);
        e.Released = cell(5, car);
        e.Available = cell(1, car) >= 1 && e.Class >= 1 ? 1 : 0;
        // This test and the next can only take availability away, so their order does not matter.
        // Without releasedOnly, an unreleased car stays listed but cannot become the selected one.
        if (filter != nullptr && !filter->Accepts(car)) e.Available = 0;
        if (releasedOnly && e.Released <= 0) e.Available = 0;
        e.Name = CellTextOrEmpty(database.GetCell(kListCarTable, 3, car));
        e.Make = CellTextOrEmpty(database.GetCell(kListCarTable, 52, car));
        sorted[static_cast<size_t>(car - 1)].order = cell(58, car);
    }
    // Cars equal in all three keys keep the order of their ids.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) {
        // Available cars must come first, because the walk below stops at the first unavailable
        // entry.
        if (a.entry.Available != b.entry.Available) return a.entry.Available > b.entry.Available;
        if (a.entry.Class != b.entry.Class) return a.entry.Class < b.entry.Class;
        return a.order < b.order;
    });
    Entries.reserve(sorted.size());
    for (Sorted& s : sorted)
        Entries.push_back(std::move(s.entry));
    EntryCount = static_cast<int32_t>(Entries.size());

    bool selected = false;
    for (int32_t i = 0; i < EntryCount && Entries[static_cast<size_t>(i)].Available != 0; ++i) {
        const CarListEntry& e = Entries[static_cast<size_t>(i)];
        if (Classes.empty() || Classes.back().ClassId != e.Class) Classes.push_back({e.Class, 0, i, 0});
        CarClassRecord& record = Classes.back();
        // The first released car is selected provisionally, and the wanted car takes over when the
        // walk reaches it. With released cars 4, 7 and 9 in list order and 7 wanted, 4 is chosen,
        // 7 replaces it and 9 is passed over. If no car is released, CurrentClass stays 0.
        if (e.Released != 0 && (e.CarId == wantedCar || !selected)) {
            CurrentClass = static_cast<int32_t>(Classes.size()) - 1;
            // CarCount does not include this car yet, so it equals the car's index within the
            // class: the third car finds 2 here.
            record.Selected = record.CarCount;
            selected = true;
        }
        ++record.CarCount;
    }
    ClassCount = static_cast<int32_t>(Classes.size());
}

// ---- Statistics ------------------------------------------------------------------

int32_t CountPlaylistTracks(bool mend) {
    Playlist& playlist = MusicPlaylist();
    std::vector<std::string> present;
    for (const std::string& track : playlist.Tracks)
        if (ResolveExistingPath(track)) present.push_back(track);
    // With no track gone, the music plays on undisturbed even when mend is set.
    if (mend && present.size() != playlist.Tracks.size()) {
        StopMusic();
        playlist.Tracks = std::move(present);
        // The old position counted tracks in the old list and would name another track now.
        playlist.Position = -1;
        StartMusic();
        return static_cast<int32_t>(playlist.Tracks.size());
    }
    return static_cast<int32_t>(present.size());
}

// The number selects both the computation and the target cell. A null career, save or save folder
// gives 0, an empty text or a default clock time, so the pages can be filled before a career
// exists.
void FormatStatValue(const StatSources& sources, int32_t statistic, DbRow& row) {
    const TextDatabase& db = sources.Database;
    const MissionsCasesData* career = sources.Career;
    char text[64];
    switch (statistic) {
        case 1:
            SetRowCellInt(row, statistic, sources.Saves != nullptr ? CountSavegames(*sources.Saves) : 0);
            break;
        case 2:
            SetRowCellInt(row, statistic, CountPlaylistTracks(sources.MendPlaylist));
            break;
        case 3:
            SetRowCellInt(row, statistic, career != nullptr ? career->Day : 0);
            break;
        case 4:
            // Makes the buffer a valid empty text for the case without a career.
            text[0] = '\0';
            if (career != nullptr) FormatDayTime(career->TimeOfDay, text, sizeof text);
            SetRowCellText(row, statistic, text);
            break;
        case 5:
            SetRowCellInt(row, statistic, career != nullptr ? career->CountedCases : 0);
            break;
        case 6: {
            int32_t done = 0;
            if (career != nullptr)
                for (const CaseRecord& record : career->Cases)
                    if (record.Counted != 0 && record.Done()) ++done;
            SetRowCellInt(row, statistic, done);
            break;
        }
        case 7:
            std::snprintf(text, sizeof text, "%d %%", career != nullptr ? career->GetDonePercent() : 0);
            SetRowCellText(row, statistic, text);
            break;
        case 8:
            SetRowCellInt(row, statistic, CountItems(db, kListCarTable, 7, 0));
            break;
        case 9:
            // Applies the same row 7 test as statistic 8 plus one on row 5, so this count cannot
            // exceed that one. The track and location pairs below are built the same way.
            SetRowCellInt(row, statistic, CountItems(db, kListCarTable, 7, 5));
            break;
        case 10:
            SetRowCellInt(row, statistic, CountItems(db, kListTrackTable, 1, 0));
            break;
        case 11:
            SetRowCellInt(row, statistic, CountItems(db, kListTrackTable, 1, 6));
            break;
        case 12:
            SetRowCellInt(row, statistic, CountItems(db, kListLocationTable, 1, 0));
            break;
        case 13:
            SetRowCellInt(row, statistic, CountItems(db, kListLocationTable, 1, 6));
            break;
        case 14: {
            const char* name = sources.Save != nullptr ? sources.Save->NameOrNull() : nullptr;
            SetRowCellText(row, statistic, name != nullptr ? name : "");
            break;
        }
        case 15:
            SetRowCellInt(row, statistic, career != nullptr ? career->CountOpenCases() : 0);
            break;
        case 16:
            SetRowCellInt(row, statistic, CountControllerSlots());
            break;
        case 17:
            SetRowCellText(
                row, statistic,
                db.GetUiText(kOpponentStrengthTexts + sources.Options.RaceOptions[kRaceOptOppStrength]));
            break;
        case 18:
            SetClockText(row, statistic,
                         static_cast<uint32_t>(career != nullptr ? career->ClockStart : kCareerClockStart));
            break;
        case 19: {
            int32_t time = career != nullptr ? career->ClockEnd : kCareerClockEnd;
            // An end after midnight is brought back into the day: 2600 becomes 200 and shows as
            // 2:00. Exactly 2400 is left alone and shows as 24:00.
            if (time > 2400) time -= 2400;
            SetClockText(row, statistic, static_cast<uint32_t>(time));
            break;
        }
        case 20:
            std::snprintf(text, sizeof text, "%d", 30);
            SetRowCellText(row, statistic, text);
            break;
        case 21:
            SetRowCellInt(row, statistic, CountItems(db, kListCarTable, 7, 8));
            break;
        case 22:
            SetRowCellInt(row, statistic, CountItems(db, kListTrackTable, 1, 8));
            break;
        default:
            break;
    }
}

DbRow& StatisticsRow(TextDatabase& database) {
    return database.GetTable(kStatisticsTable).GetRow(kStatisticsRow);
}

void FormatFrontEndStat(FrontEnd& frontEnd, int32_t statistic, bool mendPlaylist) {
    // StatSources holds the options by reference, so it cannot be built without them.
    if (frontEnd.Options == nullptr) return;
    StatSources sources{frontEnd.Database, *frontEnd.Options};
    sources.Career = frontEnd.Career.get();
    sources.Save = &frontEnd.SaveGame;
    sources.Saves = &frontEnd.Saves;
    sources.MendPlaylist = mendPlaylist;
    FormatStatValue(sources, statistic, StatisticsRow(frontEnd.Database));
}

// ---- Numbers ---------------------------------------------------------------------

char* FormatGroupedNumber(int64_t value, char* buffer) {
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude of
    // 9223372036854775808 does not fit the signed type.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    size_t length = 0;
    int32_t digits = 0;
    // Digits come out lowest first and are reversed at the end: 1234567 is written as 765.432.1
    // and becomes 1.234.567. The separator is added only when another digit follows, so 123 gets
    // none, and the loop runs once for 0 to give "0".
    do {
        if (digits == 3) {
            buffer[length++] = '.';
            digits = 0;
        }
        buffer[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
        ++digits;
    } while (magnitude != 0);
    // The longest result has 19 digits and 6 separators, which with this terminator fills
    // kGroupedNumberSize exactly.
    buffer[length] = '\0';
    std::reverse(buffer, buffer + length);
    return buffer;
}

}  // namespace bm
