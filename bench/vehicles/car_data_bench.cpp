// Reading the car data of a full race, against the same cells read plainly:
//  - Car::ReadCarData for 16 cars (car ids 1 ... 16, each with its own model,
//    gearbox, engine and tyres, a vinyl and a rim set chosen by name among
//    eight), from a database that holds every row the reader looks at;
//  - the floor: the same cells fetched with TextDatabase::GetCellByRef and
//    converted as integer, float or text (numbers summed, texts' first bytes
//    added), the vinyl and rim name rows walked and compared the same way,
//    without the field copies, clamps and sample-text parsing of the reader.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/ds_writer.h"
#include "vehicles/car.h"

namespace {

using bm::DbRef;
using bm::kCarTable;
using bm::kEngineTable;
using bm::kGearboxTable;
using bm::kModelTable;
using bm::kRimSetTable;
using bm::kTyreTable;
using bm::kVinylIdTable;
using bm::kVinylNameTable;
using bm::test::DsCell;

// Car ids run from 1 to 16 and serve directly as table columns, while the car array and the setups
// are indexed from 0, so id c goes with index c - 1.
constexpr int32_t kCars = 16;
constexpr int32_t kChoices = 8;  // vinyls per model and rim sets

// The rows the reader takes, by table; T marks a text row.
enum class Kind { Int, Float, Text };
// The kind decides two things: whether Database writes a text or a number cell, and how Take
// converts the cell. It is not the stored type: Int rows are first written as float cells too, and
// only a few are then set as integers.
struct RowRead {
    int32_t row;
    Kind kind;
};
// Used both to fill the table and to read it back, so a row added here is written and read with no
// other change. The 39 entries are read for each car.
const RowRead kCarRows[] = {
    {3, Kind::Text},   {15, Kind::Text},  {46, Kind::Text},  {51, Kind::Text},  {2, Kind::Int},
    {12, Kind::Int},   {11, Kind::Int},   {13, Kind::Int},   {14, Kind::Int},   {10, Kind::Float},
    {18, Kind::Float}, {19, Kind::Float}, {42, Kind::Int},   {16, Kind::Int},   {17, Kind::Int},
    {26, Kind::Float}, {32, Kind::Int},   {22, Kind::Int},   {27, Kind::Int},   {20, Kind::Float},
    {21, Kind::Float}, {36, Kind::Int},   {41, Kind::Int},   {37, Kind::Float}, {23, Kind::Float},
    {24, Kind::Float}, {39, Kind::Int},   {40, Kind::Int},   {28, Kind::Float}, {25, Kind::Float},
    {29, Kind::Int},   {38, Kind::Float}, {43, Kind::Float}, {44, Kind::Float}, {47, Kind::Float},
    {48, Kind::Float}, {56, Kind::Float}, {57, Kind::Float}, {7, Kind::Int},
};
std::vector<RowRead> ModelRows() {
    std::vector<RowRead> rows = {{79, Kind::Text}, {2, Kind::Text},  {5, Kind::Float}, {6, Kind::Float},
                                 {7, Kind::Float}, {8, Kind::Float}, {81, Kind::Int},  {9, Kind::Int},
                                 {10, Kind::Int},  {11, Kind::Int},  {53, Kind::Int},  {63, Kind::Int}};
    for (int32_t row : {16, 15, 26, 19, 20, 17, 18, 75, 74, 43, 44, 45, 46, 47, 48, 49})
        rows.push_back({row, Kind::Float});
    // Two runs of nine rows, 54 to 62 and 64 to 72. Row 63 between them is not part of either and
    // is listed above as an Int.
    for (int32_t k = 0; k < 9; ++k) {
        rows.push_back({54 + k, Kind::Float});
        rows.push_back({64 + k, Kind::Float});
    }
    return rows;
}
std::vector<RowRead> EngineRows() {
    // Row 41 is listed twice, as Int here and as Float at the end, so it is converted both ways
    // for each car. The 44 entries therefore cover 43 different rows.
    std::vector<RowRead> rows = {{2, Kind::Float}, {24, Kind::Float}, {27, Kind::Float}, {28, Kind::Text},
                                 {36, Kind::Int},  {37, Kind::Int},   {38, Kind::Int},   {41, Kind::Int},
                                 {39, Kind::Int},  {40, Kind::Int},   {50, Kind::Text},  {51, Kind::Text},
                                 {41, Kind::Float}};
    for (int32_t row = 3; row <= 23; ++row)
        rows.push_back({row, Kind::Float});
    for (int32_t row : {25, 26, 42, 43, 44, 45, 46, 47, 48, 49})
        rows.push_back({row, Kind::Float});
    return rows;
}
const RowRead kGearboxRows[] = {{2, Kind::Int},   {10, Kind::Float}, {3, Kind::Float},
                                {4, Kind::Float}, {5, Kind::Float},  {6, Kind::Float},
                                {7, Kind::Float}, {8, Kind::Float},  {9, Kind::Float}};
const RowRead kTyreRows[] = {{2, Kind::Float}, {3, Kind::Float}, {4, Kind::Float}};

// Database and Setups both build their names through this function and RimName, so the exact
// strcmp in Match finds them.
std::string VinylName(int32_t k) {
    return "Vinyl pattern " + std::to_string(k);
}
std::string RimName(int32_t k) {
    return "Rim set " + std::to_string(k);
}

// Car c (1 ... 16) has model, gearbox, engine and tyres of the same number.
const bm::TextDatabase& Database() {
    // The lambda runs on the first call only, so both benchmarks and their repetitions share one
    // database. It is never deleted and lives until the process ends.
    static const bm::TextDatabase* db = [] {
        bm::test::DsWriter ds;
        for (int32_t c = 1; c <= kCars; ++c) {
            const auto column = static_cast<size_t>(c);
            for (const RowRead& r : kCarRows) {
                ds.Set(kCarTable, r.row, column,
                       r.kind == Kind::Text ? DsCell::Text("Car text " + std::to_string(r.row))
                                            : DsCell::Float(static_cast<float>(r.row + c)));
            }
            // Has to follow the loop above, which wrote row + c into these same cells. Row 2 of
            // car 16 would otherwise hold 18, beyond the 16 columns filled in the other tables.
            for (int32_t row : {2, 12, 11, 13, 14})
                ds.Set(kCarTable, row, column, DsCell::Int(c));
            // Keeps the value between 1 and 3: car 1 gets 2, car 2 gets 3, car 3 gets 1.
            ds.Set(kCarTable, 36, column, DsCell::Int(1 + c % 3));
            for (const RowRead& r : ModelRows()) {
                ds.Set(kModelTable, r.row, column,
                       r.kind == Kind::Text ? DsCell::Text("Model" + std::to_string(c))
                                            : DsCell::Float(static_cast<float>(r.row) * 0.5f));
            }
            for (const RowRead& r : EngineRows()) {
                // The text rows 28, 50 and 51 get a name, a colon and three numbers, which gives
                // the reader something to parse; Take looks only at the first byte.
                ds.Set(kEngineTable, r.row, column,
                       r.kind == Kind::Text ? DsCell::Text("sample_" + std::to_string(c) + ":1500,3000,6500")
                                            : DsCell::Float(static_cast<float>(r.row * 10)));
            }
            for (const RowRead& r : kGearboxRows)
                ds.Set(kGearboxTable, r.row, column, DsCell::Float(static_cast<float>(r.row) * 0.4f));
            // Replaces the 0.8 that the loop has just written to row 2, so it must come after it.
            ds.Set(kGearboxTable, 2, column, DsCell::Int(6));
            for (const RowRead& r : kTyreRows)
                ds.Set(kTyreTable, r.row, column, DsCell::Float(3.0f));
            // Column 0 is only a label; the choices start at column 1, where Match starts too.
            ds.Set(kVinylNameTable, c, 0, DsCell::Text("names"));
            for (int32_t k = 1; k <= kChoices; ++k) {
                ds.Set(kVinylNameTable, c, static_cast<size_t>(k), DsCell::Text(VinylName(k)));
                // An id has the same row and column as its name in the other table, so the column
                // found for the name also locates the id.
                ds.Set(kVinylIdTable, c, static_cast<size_t>(k), DsCell::Text("A0" + std::to_string(k)));
            }
        }
        // Rims need no row per car: all cars share row 1 for the names and row 2 of the same table
        // for the ids.
        ds.Set(kRimSetTable, 1, 0, DsCell::Text("names"));
        for (int32_t k = 1; k <= kChoices; ++k) {
            ds.Set(kRimSetTable, 1, static_cast<size_t>(k), DsCell::Text(RimName(k)));
            ds.Set(kRimSetTable, 2, static_cast<size_t>(k), DsCell::Text("B0" + std::to_string(k)));
        }
        auto* database = new bm::TextDatabase;
        if (!database->Read(ds.Build())) std::abort();
        return database;
    }();
    return *db;
}

std::vector<bm::CarSetup> Setups() {
    std::vector<bm::CarSetup> setups(kCars);
    for (int32_t c = 0; c < kCars; ++c) {
        bm::CarSetup& s = setups[static_cast<size_t>(c)];
        s.CarId = c + 1;
        s.Model = c % 12;
        std::strcpy(s.PlateText, "LQ-ZR4820");
        // The choices wrap after eight, and the rim is shifted by three against the vinyl: index 0
        // gets vinyl 1 and rim 4, index 15 gets vinyl 8 and rim 3. Both stay within 1 to kChoices,
        // so each name has a match. strcpy checks no length: the field must hold 15 characters and
        // the terminator.
        std::strcpy(s.VinylName, VinylName(1 + c % kChoices).c_str());
        std::strcpy(s.RimName, RimName(1 + (c + 3) % kChoices).c_str());
    }
    return setups;
}

void ReadCarData16(benchmark::State& state) {
    // Database and setups are prepared before the timed loop, so building them does not count. One
    // iteration is 16 cars, read again into the same array entries.
    const bm::TextDatabase& db = Database();
    const std::vector<bm::CarSetup> setups = Setups();
    bm::CarArray& cars = bm::Cars();
    for (auto _ : state) {
        for (int32_t c = 0; c < kCars; ++c)
            cars[c].ReadCarData(&setups[static_cast<size_t>(c)], db);
        benchmark::DoNotOptimize(cars[kCars - 1].CarData.MaxSpeed);
    }
}

// One cell read as the field's kind; every result goes into the sum.
float Take(const bm::TextDatabase& db, int32_t table, int32_t row, int32_t column, Kind kind) {
    const bm::DbCell& cell = db.GetCellByRef(DbRef{table, row, column});
    switch (kind) {
        case Kind::Int:
            return static_cast<float>(cell.GetInt());
        case Kind::Float:
            return cell.GetFloat();
        case Kind::Text:
            return static_cast<float>(cell.GetText()[0]);
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    return 0.0f;
}

// The names row walked for a name, as the reader matches vinyls and rims.
float Match(const bm::TextDatabase& db, int32_t table, int32_t row, const char* name) {
    const bm::DbRow& names = db.GetTable(table).GetRow(row);
    float found = 0.0f;
    for (int32_t column = 1; column < names.CellCount(); ++column) {
        // There is no break, so the whole row is compared wherever the name stands, and the last
        // of several equal names would win. Without a match the result stays 0, the label's
        // column.
        if (std::strcmp(names.GetCell(column).GetText(), name) == 0) found = static_cast<float>(column);
    }
    return found;
}

void PlainCellReads16(benchmark::State& state) {
    const bm::TextDatabase& db = Database();
    const std::vector<bm::CarSetup> setups = Setups();
    // Built outside the loop so that the vectors' allocations are not timed.
    const std::vector<RowRead> modelRows = ModelRows();
    const std::vector<RowRead> engineRows = EngineRows();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t c = 1; c <= kCars; ++c) {
            const bm::CarSetup& s = setups[static_cast<size_t>(c - 1)];
            for (const RowRead& r : kCarRows)
                sum += Take(db, kCarTable, r.row, c, r.kind);
            for (const RowRead& r : modelRows)
                sum += Take(db, kModelTable, r.row, c, r.kind);
            const float vinyl = Match(db, kVinylNameTable, c, s.VinylName);
            // The column goes through float and back without loss, being at most 8. For car 1 the
            // match is 1 and the id "A01" adds its first byte, 65, so the sum grows by 66.
            sum += vinyl + Take(db, kVinylIdTable, c, static_cast<int32_t>(vinyl), Kind::Text);
            const float rim = Match(db, kRimSetTable, 1, s.RimName);
            sum += rim + Take(db, kRimSetTable, 2, static_cast<int32_t>(rim), Kind::Text);
            for (const RowRead& r : kGearboxRows)
                sum += Take(db, kGearboxTable, r.row, c, r.kind);
            for (const RowRead& r : engineRows)
                sum += Take(db, kEngineTable, r.row, c, r.kind);
            // Each tyre row is read twice per car, which makes six reads from three rows. With the
            // other tables a car comes to 146 cell reads, besides the two name walks.
            for (const RowRead& r : kTyreRows) {
                sum += Take(db, kTyreTable, r.row, c, r.kind);
                sum += Take(db, kTyreTable, r.row, c, r.kind);
            }
        }
        // Every value read has gone into the sum, so keeping the sum alive keeps the compiler from
        // dropping the reads.
        benchmark::DoNotOptimize(sum);
    }
}

// Both benchmarks use the same repetitions and report only the aggregates, so their figures can be
// compared directly; each is the time for 16 cars.
BENCHMARK(ReadCarData16)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(PlainCellReads16)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
