// Writing the generated data pack, as `bm_datapack --write` does on a fresh
// folder, against writing the same bytes plainly:
//  - BM_MakeDataPack: the pack's files made in memory (every texture,
//    model, sound, video and table made by the fixture writers);
//  - BM_WriteDataPack: the made files written into an empty folder as the
//    tool writes them: the names matched without regard to case, folders
//    created, each file written to a temporary name and renamed, the stamp
//    written first unfinished and last with the size and hash of every
//    file, both stamps flushed to the disk (fsync);
//  - BM_WriteSameBytesPlainly: the floor: the same files into an empty
//    folder, folders created, one open, one write and one close per file,
//    nothing flushed, no stamp;
//  - BM_WriteSameBytesFlushed: the same, each file flushed (fsync) and
//    renamed from a temporary name: what flushing every file would cost
//    (the tool flushes only its stamps; the stamp's hashes find a file
//    that a crash lost).
// A run of the tool on a fresh folder is BM_MakeDataPack + BM_WriteDataPack.
// Each repetition writes into a new temporary folder made and removed
// outside the timing.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"

namespace bm {
namespace {

namespace fs = std::filesystem;
using datapack::PackFile;

uint64_t PackBytes(const std::vector<PackFile>& files) {
    uint64_t total = 0;
    for (const PackFile& file : files)
        total += file.bytes.size();
    return total;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

bool WritePlainly(const std::string& folder, const std::vector<PackFile>& files, bool flushed) {
    for (const PackFile& file : files) {
        const fs::path path = fs::path(folder) / file.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return false;
        const std::string target = path.string();
        const std::string name = flushed ? target + ".tmp" : target;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = WriteAll(fd, file.bytes);
        if (flushed) ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (flushed) ok = ok && ::rename(name.c_str(), target.c_str()) == 0;
        if (!ok) return false;
    }
    return true;
}

void SetCounters(benchmark::State& state, const std::vector<PackFile>& files) {
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["MB"] = static_cast<double>(PackBytes(files)) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * PackBytes(files)));
}

void BM_MakeDataPack(benchmark::State& state) {
    std::vector<PackFile> files;
    for (auto _ : state) {
        files = datapack::MakeDataPack();
        benchmark::DoNotOptimize(files.data());
    }
    SetCounters(state, files);
}

// Runs one write of the pack per iteration into a fresh folder.
template <typename Write>
void WriteIntoFreshFolders(benchmark::State& state, Write write) {
    for (auto _ : state) {
        state.PauseTiming();
        auto dir = std::make_unique<test::TempDir>();
        state.ResumeTiming();
        if (!write(dir->path())) {
            state.SkipWithError("cannot write the pack");
            return;
        }
        state.PauseTiming();
        dir.reset();
        state.ResumeTiming();
    }
}

void BM_WriteDataPack(benchmark::State& state) {
    const std::vector<PackFile> files = datapack::BuildDataPack();  // made once, outside the timing
    WriteIntoFreshFolders(state, [](const std::string& folder) { return datapack::WriteDataPack(folder); });
    SetCounters(state, files);
}

void BM_WriteSameBytesPlainly(benchmark::State& state) {
    const std::vector<PackFile> files = datapack::BuildDataPack();
    WriteIntoFreshFolders(state,
                          [&](const std::string& folder) { return WritePlainly(folder, files, false); });
    SetCounters(state, files);
}

void BM_WriteSameBytesFlushed(benchmark::State& state) {
    const std::vector<PackFile> files = datapack::BuildDataPack();
    WriteIntoFreshFolders(state,
                          [&](const std::string& folder) { return WritePlainly(folder, files, true); });
    SetCounters(state, files);
}

BENCHMARK(BM_MakeDataPack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteDataPack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytesPlainly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSameBytesFlushed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bm
