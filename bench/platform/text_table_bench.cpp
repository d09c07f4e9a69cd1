// TextTableReader lines per second over a 10 MB table (load and walk every
// field with its conversion), against a plain loop over the same file: one
// read() of the whole file, lines split at carriage returns, fields split at
// commas, numbers converted with strtol and strtof.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "bench/platform/bench_files.h"
#include "platform/strings.h"
#include "platform/text_table_reader.h"

namespace bm::bench {
namespace {

constexpr size_t kTableSize = size_t{10} << 20;

struct Table {
    std::string path;
    int64_t lines = 0;  // data lines (comments not counted)
};

const Table& BigTable() {
    static const Table table = [] {
        Table t;
        std::string text;
        // The loop stops only once the limit is crossed, so the last pass may run past it by a
        // comment line and a data line; the spare bytes hold those without another allocation.
        text.reserve(kTableSize + 256);
        uint32_t x = 7;
        while (text.size() < kTableSize) {
            x = x * 1664525u + 1013904223u;
            if (t.lines % 50 == 0) text += "; name, colour, count, offset, scale, tag\r\n";
            // One random value feeds all six fields. The first x is 1025555898, which gives "Car
            // 898", 0x3D20BD, 55898, -98.43, 29.5, tag3.
            text += StrFormat("\"Car %u\", 0x%X, %u, -%u.%02u, %u.5, tag%u\r\n", x % 1000, x >> 8, x % 100000,
                              x % 100, (x >> 4) % 100, (x >> 12) % 50, x % 7);
            ++t.lines;
        }
        t.path = WriteScratchFile("table.txt", text);
        return t;
    }();
    return table;
}

void BM_TextTableReader(benchmark::State& state) {
    const Table& table = BigTable();
    // One reader serves all iterations; it is cleared at the end of each, inside the timed loop.
    TextTableReader reader;
    int64_t sum = 0;
    for (auto _ : state) {
        if (!reader.Load(table.path)) {
            state.SkipWithError("load failed");
            return;
        }
        int64_t lines = 0;
        while (reader.NextLine()) {
            ++lines;
            // The calls below must follow the column order, since each NextField moves on by one
            // field and the conversion has to suit it: name, hexadecimal number, integer, two
            // fractions, tag.
            if (!reader.NextField()) continue;
            sum += reader.Field()[0];
            if (reader.NextField()) sum += reader.FieldNumber();
            if (reader.NextField()) sum += reader.FieldInt();
            if (reader.NextField()) sum += static_cast<int64_t>(reader.FieldFloat());
            if (reader.NextField()) sum += static_cast<int64_t>(reader.FieldFloat());
            // Index 3 is the digit after "tag", so the field must have at least four characters.
            if (reader.NextField()) sum += reader.Field()[3];
        }
        reader.Clear();
        if (lines != table.lines) state.SkipWithError("line count");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * table.lines);
}
BENCHMARK(BM_TextTableReader)->Unit(benchmark::kMillisecond);

// Strips blanks, tabs and quotes from both ends in any mix, so a quoted name comes out bare while
// the space inside it stays. The result is a view into the caller's text, and is empty if nothing
// else was there.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"'))
        s.remove_suffix(1);
    return s;
}

void BM_PlainTableLoop(benchmark::State& state) {
    const Table& table = BigTable();
    int64_t sum = 0;
    for (auto _ : state) {
        const int fd = ::open(table.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        std::string text(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        // read() may return fewer bytes than asked for, so the loop continues from done until the
        // buffer is full, or stops at end of file or an error.
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ::close(fd);
        int64_t lines = 0;
        std::string_view rest(text);
        char field[128];
        while (!rest.empty()) {
            const size_t cr = rest.find('\r');
            // Text after the last carriage return is ignored; the generated table ends every line
            // with one, so nothing is lost.
            if (cr == std::string_view::npos) break;
            std::string_view line = rest.substr(0, cr);
            rest.remove_prefix(cr + 1);
            if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
            // Skipped before counting, to keep lines comparable with table.lines.
            if (line.empty() || line.front() == ';') continue;
            ++lines;
            int index = 0;
            while (!line.empty()) {
                const size_t comma = line.find(',');
                const std::string_view raw = Trim(line.substr(0, comma));
                // Without a comma, substr above took the whole remainder, and removing all of it
                // here ends the loop.
                line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
                // strtol and strtof need a terminating zero, which a view into the text lacks, so
                // the field is copied and cut to 127 characters at most.
                const size_t n = raw.size() < sizeof field - 1 ? raw.size() : sizeof field - 1;
                std::memcpy(field, raw.data(), n);
                field[n] = 0;
                switch (index++) {
                    case 0:
                        sum += field[0];
                        break;
                    case 1:
                        // Base 0 lets strtol accept the 0x prefix of this column; the next column
                        // is plain decimal.
                        sum += std::strtol(field, nullptr, 0);
                        break;
                    case 2:
                        sum += std::strtol(field, nullptr, 10);
                        break;
                    case 3:
                    case 4:
                        sum += static_cast<int64_t>(std::strtof(field, nullptr));
                        break;
                    default:
                        sum += field[3];
                        break;
                }
            }
        }
        if (lines != table.lines) state.SkipWithError("line count");
    }
    benchmark::DoNotOptimize(sum);
    // Items are data lines, as in the reader's benchmark, so the two rates compare directly.
    state.SetItemsProcessed(state.iterations() * table.lines);
}
BENCHMARK(BM_PlainTableLoop)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
