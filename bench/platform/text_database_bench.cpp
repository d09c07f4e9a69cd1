// Loading the front-end database and resolving text references, each against
// a plain baseline measured in the same run:
//  - loading a synthetic 5 MB database (150 tables, 50,000 cells) against
//    reading the same file into memory with the file reader;
//  - resolving a 200-character text with 5 references against assembling
//    the same result from ready pieces.

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <string>
#include <string_view>
#include <vector>

#include "bench/platform/bench_files.h"
#include "platform/input_file.h"
#include "platform/text/text_database.h"
#include "tests/support/ds_writer.h"

namespace {

constexpr int kTables = 150;
constexpr int kRowsPerTable = 10;
constexpr int kCellsTotal = 50000;

// The seed is fixed, so the generated content does not vary from run to run and timings stay
// comparable.
std::vector<uint8_t> BuildSyntheticDatabase() {
    bm::test::DsWriter ds;
    ds.DefaultRef(0, 2, 1);
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat with short periods, so they are dropped before
        // the callers take remainders.
        return seed >> 8;
    };
    int cells = 0;
    for (int t = 0; t < kTables; ++t) {
        bm::test::DsTable& table = ds.Table(t, "Table " + std::to_string(t));
        if (t % 2 == 0) table.Columns({"Id", "Name", "Value"});
        for (int r = 0; r < kRowsPerTable; ++r) {
            bm::test::DsRow& row = table.Row(r);
            const int rowsLeft = kTables * kRowsPerTable - (t * kRowsPerTable + r);
            // Shares the cells still to be placed among the rows left, this one included, so
            // rounding never loses any. The first row gets 50000 / 1500 = 33 cells; after 1000
            // such rows 17000 cells remain for 500 rows, which get 34 each. The last row divides
            // by 1 and takes whatever is left, so the total is exactly kCellsTotal.
            const int count = (kCellsTotal - cells) / rowsLeft;
            for (int c = 0; c < count; ++c) {
                // Two thirds texts of 80 to 220 characters, the rest numbers.
                switch (c % 6) {
                    case 0:
                        row.Int(static_cast<int32_t>(next() % 100000));
                        break;
                    case 3:
                        row.Float(static_cast<float>(next() % 10000) * 0.01f);
                        break;
                    default:
                        row.Text(std::string(80 + next() % 141, static_cast<char>('a' + next() % 26)));
                        break;
                }
            }
            cells += count;
        }
    }
    return ds.Build();
}

struct DatabaseFile {
    std::string path;
    size_t size = 0;

    DatabaseFile() {
        const std::vector<uint8_t> bytes = BuildSyntheticDatabase();
        size = bytes.size();
        path = bm::bench::WriteScratchFile(
            "FrontEnd.ds", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

// Both loading benchmarks call this before their timed loops, so building and writing the database
// is not measured, and both work on the same file.
const DatabaseFile& File() {
    static DatabaseFile file;
    return file;
}

void BM_ReadDatabaseFileIntoMemory(benchmark::State& state) {
    const DatabaseFile& file = File();
    for (auto _ : state) {
        // The vector is made anew in each iteration, so its allocation counts as part of the read.
        std::vector<uint8_t> bytes;
        if (!bm::ReadWholeInputFile(bm::OpenInputFile(file.path), &bytes)) {
            state.SkipWithError("cannot read");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}
BENCHMARK(BM_ReadDatabaseFileIntoMemory)->Unit(benchmark::kMillisecond);

void BM_LoadTextDatabase(benchmark::State& state) {
    const DatabaseFile& file = File();
    size_t cells = 0;
    for (auto _ : state) {
        bm::TextDatabase db;
        if (!db.Load(file.path)) {
            state.SkipWithError("load failed");
            return;
        }
        // Reset in each iteration, so that the counter reports the cells of one load and not a sum
        // that grows with the iteration count.
        cells = 0;
        for (const auto& [id, table] : db.tables())
            for (const auto& [rowId, row] : table.rows())
                cells += static_cast<size_t>(row.CellCount());
    }
    state.counters["cells"] = static_cast<double>(cells);
    state.counters["tables"] = kTables;
    state.counters["MB"] = static_cast<double>(file.size) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size));
}
BENCHMARK(BM_LoadTextDatabase)->Unit(benchmark::kMillisecond);

// A 200-character text with five references to short names.
struct ResolveFixture {
    bm::FrontEndTextDatabase db;
    // These views point into text and into string literals. Changing text after the constructor,
    // or copying the fixture and dropping the source, would leave them dangling.
    std::vector<std::string_view> pieces;  // the result in ready pieces
    std::string text;

    ResolveFixture() {
        bm::test::DsWriter ds;
        bm::test::DsRow& row = ds.Table(0).Row(2);
        const char* names[] = {"Kombi", "Hafen", "Nordring", "Polizei", "Nacht"};
        // This cell takes column 0, so the five names land in columns 1 to 5 and match the
        // references [1] to [5] built below.
        row.Text("");
        for (const char* name : names)
            row.Text(name);
        // Each round adds 37 dots and a three-character reference, 5 * 40 = 200 characters in all.
        for (int i = 1; i <= 5; ++i)
            text += std::string(37, '.') + "[" + std::to_string(i) + "]";
        row.Text(text);  // column 6
        // A database that does not read leaves nothing to resolve.
        if (!db.Read(ds.Build())) std::abort();
        db.SelectLanguage(2);
        // Cuts text at the brackets and puts the name in place of each reference. In the first
        // round open is 37, so the piece is characters 0 to 36, then "Kombi", and at moves to 40.
        // After the fifth round at is 200, the length of text, where substr is still valid and
        // yields an empty last piece.
        for (size_t i = 0, at = 0; i < 5; ++i) {
            const size_t open = text.find('[', at);
            pieces.push_back(std::string_view(text).substr(at, open - at));
            pieces.push_back(names[i]);
            at = text.find(']', open) + 1;
            if (i == 4) pieces.push_back(std::string_view(text).substr(at));
        }
    }
};

const ResolveFixture& Resolve() {
    static ResolveFixture fixture;
    return fixture;
}

void BM_AssembleTextBaseline(benchmark::State& state) {
    const ResolveFixture& f = Resolve();
    for (auto _ : state) {
        // The string grows by appending with no reserve, so the baseline includes its
        // reallocations.
        std::string out;
        for (std::string_view piece : f.pieces)
            out += piece;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AssembleTextBaseline);

void BM_ResolveText(benchmark::State& state) {
    const ResolveFixture& f = Resolve();
    for (auto _ : state) {
        // Table 0, row 2, column 6 is the cell where the fixture stored the text with the
        // references.
        std::string out = f.db.ResolveText(bm::DbRef{0, 2, 6});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ResolveText);

}  // namespace
