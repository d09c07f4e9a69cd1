// Path resolver latency over 10,000 files named in mixed case (20 folders of
// 500 files, all lower case on disk), against a plain open() of the exact
// native names. Names are relative to the current folder, as the game's
// asset paths are.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/platform/bench_files.h"
#include "platform/input_file.h"
#include "platform/paths.h"
#include "platform/strings.h"

namespace bm::bench {
namespace {

constexpr int kFolders = 20;
constexpr int kFilesPerFolder = 500;

struct NameSet {
    std::string root;
    std::vector<std::string> mixedCase;  // game form: "Dir03\FILE_0123.dAt"
    std::vector<std::string> exact;      // native form: "dir03/file_0123.dat"
};

const NameSet& Names() {
    static const NameSet names = [] {
        NameSet set;
        uint32_t x = 99;
        for (int d = 0; d < kFolders; ++d) {
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string exact = StrFormat("dir%02d/file_%04d.dat", d, f);
                WriteScratchFile("tree/" + exact, "x");
                std::string mixed;
                for (char c : exact) {
                    x = x * 1664525u + 1013904223u;
                    if (c == '/') {
                        mixed.push_back('\\');
                    } else {
                        mixed.push_back((x >> 31) != 0 ? static_cast<char>(std::toupper(c)) : c);
                    }
                }
                set.exact.push_back(exact);
                set.mixedCase.push_back(mixed);
            }
        }
        set.root = ScratchFolder() + "/tree";
        return set;
    }();
    return names;
}

// Runs the benchmark inside the tree folder.
class InTree {
public:
    InTree() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(Names().root); }
    ~InTree() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

void BM_ResolveMixedCase(benchmark::State& state) {
    const NameSet& names = Names();
    InTree inTree;
    size_t found = 0;
    for (auto _ : state) {
        for (const std::string& name : names.mixedCase)
            found += ResolveExistingPath(name).has_value();
    }
    if (found != state.iterations() * names.mixedCase.size()) state.SkipWithError("not found");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.mixedCase.size()));
}
BENCHMARK(BM_ResolveMixedCase)->Unit(benchmark::kMillisecond);

void BM_OpenInputFileMixedCase(benchmark::State& state) {
    const NameSet& names = Names();
    InTree inTree;
    size_t opened = 0;
    for (auto _ : state) {
        for (const std::string& name : names.mixedCase) {
            InputFile* file = OpenInputFile(name);
            opened += file != nullptr;
            CloseInputFile(file);
        }
    }
    if (opened != state.iterations() * names.mixedCase.size()) state.SkipWithError("not opened");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.mixedCase.size()));
}
BENCHMARK(BM_OpenInputFileMixedCase)->Unit(benchmark::kMillisecond);

void BM_OpenInputFileExactCase(benchmark::State& state) {
    const NameSet& names = Names();
    InTree inTree;
    size_t opened = 0;
    for (auto _ : state) {
        for (const std::string& name : names.exact) {
            InputFile* file = OpenInputFile(name);
            opened += file != nullptr;
            CloseInputFile(file);
        }
    }
    if (opened != state.iterations() * names.exact.size()) state.SkipWithError("not opened");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.exact.size()));
}
BENCHMARK(BM_OpenInputFileExactCase)->Unit(benchmark::kMillisecond);

void BM_PlainOpenExact(benchmark::State& state) {
    const NameSet& names = Names();
    InTree inTree;
    size_t opened = 0;
    for (auto _ : state) {
        for (const std::string& name : names.exact) {
            const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            opened += fd >= 0;
            if (fd >= 0) ::close(fd);
        }
    }
    if (opened != state.iterations() * names.exact.size()) state.SkipWithError("not opened");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.exact.size()));
}
BENCHMARK(BM_PlainOpenExact)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
