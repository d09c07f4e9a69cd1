// InputFile throughput against plain read() loops over the same 64 MB file
// (in the page cache after the first pass). The InputFile runs take requests
// of 1, 16 and 4096 bytes. The floor of all three is read() with 32768 bytes
// per call: the disk reads InputFile itself makes, without the copies out of
// its buffer. The plain loops with 16 and 4096 bytes per call show what
// reading without a buffer would cost (a plain read() per byte would take one
// system call per byte and is left out).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/platform/bench_files.h"
#include "platform/input_file.h"

namespace bm::bench {
namespace {

constexpr size_t kFileSize = size_t{64} << 20;

const std::string& BigFile() {
    static const std::string path = [] {
        std::string data(kFileSize, '\0');
        uint32_t x = 12345;
        for (char& c : data) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        return WriteScratchFile("big.bin", data);
    }();
    return path;
}

// Reads the big file whole in requests of the size request() gives.
template <typename RequestSize>
void ReadBigFile(benchmark::State& state, RequestSize request) {
    const std::string& path = BigFile();
    std::vector<uint8_t> buffer(request());
    uint64_t checksum = 0;
    for (auto _ : state) {
        InputFile* file = OpenInputFile(path);
        if (file == nullptr) {
            state.SkipWithError("open failed");
            return;
        }
        uint64_t total = 0;
        while (uint32_t got = ReadInputFile(file, buffer.data(), request())) {
            total += got;
            checksum += buffer[0];
        }
        CloseInputFile(file);
        if (total != kFileSize) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}

// The request size known only at run time.
void BM_InputFileRead(benchmark::State& state) {
    const auto request = static_cast<uint32_t>(state.range(0));
    ReadBigFile(state, [request] { return request; });
}
BENCHMARK(BM_InputFileRead)->Arg(1)->Arg(16)->Arg(4096)->Unit(benchmark::kMillisecond);

// The request size a constant at the call, as the loaders read their fixed
// records.
template <uint32_t kRequest>
void BM_InputFileReadConstantSize(benchmark::State& state) {
    ReadBigFile(state, [] { return kRequest; });
}
BENCHMARK_TEMPLATE(BM_InputFileReadConstantSize, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_InputFileReadConstantSize, 16)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = BigFile();
    const size_t request = static_cast<size_t>(state.range(0));
    std::vector<uint8_t> buffer(request);
    uint64_t checksum = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("open failed");
            return;
        }
        uint64_t total = 0;
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), request);
            if (got <= 0) break;
            total += static_cast<uint64_t>(got);
            checksum += buffer[0];
        }
        ::close(fd);
        if (total != kFileSize) state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_PlainRead)->Arg(16)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
