#pragma once
// The small shared operations that turn the front end's data tables into
// what the pages show. The tables of the text database are transposed: a
// row holds one attribute, cell i of the row that attribute of item i (car i
// of table 23, track i of table 13, location i of table 113); cell 0 is the
// row's heading and never an item.
//
// Thread rule: main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bm {

class DbRow;
class MissionsCasesData;
class TextDatabase;
struct GameOptions;
struct IdFilter;
struct SaveFolder;
struct SaveName;

// The integer of a cell: an integer cell as is, a float cell truncated
// toward zero, a text cell read like atoi (an empty text gives 0), any other
// cell 0; a missing cell reads as 0.
int32_t CellToInt(const DbRow& row, int32_t index);
// The cell becomes an integer cell (a text it held is freed); the shared
// empty cell (a missing row or cell) is never written.
void SetRowCellInt(DbRow& row, int32_t index, int32_t value);
// The cell becomes a text cell with a copy of text (null gives the empty
// text); never the shared empty cell.
void SetRowCellText(DbRow& row, int32_t index, const char* text);

// The entity tables the selection pages read (one entity per column).
namespace db_table {
constexpr int32_t kTracks = 13;
constexpr int32_t kSceneries = 15;
constexpr int32_t kCars = 23;
constexpr int32_t kCarModels = 30;  // the cars' model data: paint, paintable
}  // namespace db_table

// ---- Cars grouped by class -------------------------------------------------------

// One car of table 23 (the car's column).
struct CarListEntry {
    int32_t CarId = 0;      // the car's column, 1 upward
    int32_t Value4 = 0;     // row 4
    int32_t Value6 = 0;     // row 6
    int32_t Class = 0;      // row 7
    int32_t Available = 0;  // 1: listed in its class
    int32_t Released = 0;   // row 5, not 0 = released
    std::string Name;       // row 3
    std::string Make;       // row 52
};

struct CarClassRecord {
    int32_t ClassId = 0;
    int32_t CarCount = 0;
    int32_t FirstEntry = 0;  // index into the entries
    int32_t Selected = 0;    // index within the class
};

// The cars of table 23 sorted into classes for the car selection pages:
// available cars first, by class and then by their order within the class
// (row 58); unavailable cars follow and belong to no class.
class CarClassList {
public:
    // A car is available when its id (row 1) and class (row 7) are 1 or
    // more, the filter (may be null) accepts it and, with releasedOnly, it
    // is released. The selected car is the wanted car when it is available
    // and released, else the first released available car.
    void Build(const TextDatabase& database, const IdFilter* filter, int32_t wantedCar, bool releasedOnly);
    // Frees entries and classes; the current class and class count stay
    // until the next Build.
    void Clear();

    std::vector<CarListEntry> Entries;
    int32_t EntryCount = 0;
    int32_t CurrentClass = 0;
    int32_t ClassCount = 0;
    std::vector<CarClassRecord> Classes;
};

// ---- Statistics ------------------------------------------------------------------

inline constexpr int32_t kStatisticsTable = 147;
inline constexpr int32_t kStatisticsRow = 1;
inline constexpr int32_t kStatisticCount = 22;

// What the statistics are computed from.
struct StatSources {
    const TextDatabase& Database;
    const GameOptions& Options;
    const MissionsCasesData* Career = nullptr;  // null: no career yet
    const SaveName* Save = nullptr;
    const SaveFolder* Saves = nullptr;  // null: no savegames are counted
    // Only the statistics page sets it: counting the playlist (statistic 2)
    // then also drops its tracks that are gone and restarts the music.
    bool MendPlaylist = false;
};

// Computes statistic 1 to 22 and stores it in cell `statistic` of the row
// (an integer or a text); any other number does nothing.
void FormatStatValue(const StatSources& sources, int32_t statistic, DbRow& row);

class FrontEnd;
// The front end's statistics row (table 147, row 1).
DbRow& StatisticsRow(TextDatabase& database);
// FormatStatValue over the front end's career into its statistics row.
void FormatFrontEndStat(FrontEnd& frontEnd, int32_t statistic, bool mendPlaylist = false);

// The number of the playlist's tracks whose files exist. With mend, tracks
// that are gone leave the playlist and the music starts again from its
// first track.
int32_t CountPlaylistTracks(bool mend);

// ---- Numbers ---------------------------------------------------------------------

// A buffer that holds every grouped 64-bit number.
inline constexpr size_t kGroupedNumberSize = 26;

// The magnitude of value in decimal digits with a "." between groups of
// three (1.000, 9.223.372.036.854.775.808); no sign. Returns buffer.
char* FormatGroupedNumber(int64_t value, char* buffer);

}  // namespace bm
