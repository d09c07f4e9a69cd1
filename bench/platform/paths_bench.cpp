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

// Calls succeeds(name) for every name in each iteration, inside the tree;
// every call must succeed.
template <typename Fn>
void RunOverNames(benchmark::State& state, const std::vector<std::string>& names, Fn succeeds) {
    InTree inTree;
    size_t done = 0;
    for (auto _ : state) {
        for (const std::string& name : names)
            done += succeeds(name);
    }
    if (done != state.iterations() * names.size()) state.SkipWithError("not found");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}

bool ResolveName(const std::string& name) {
    return ResolveExistingPath(name).has_value();
}

bool OpenWithInputFile(const std::string& name) {
    InputFile* file = OpenInputFile(name);
    CloseInputFile(file);
    return file != nullptr;
}

bool PlainOpen(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

void BM_ResolveMixedCase(benchmark::State& state) {
    RunOverNames(state, Names().mixedCase, ResolveName);
}
BENCHMARK(BM_ResolveMixedCase)->Unit(benchmark::kMillisecond);

void BM_OpenInputFileMixedCase(benchmark::State& state) {
    RunOverNames(state, Names().mixedCase, OpenWithInputFile);
}
BENCHMARK(BM_OpenInputFileMixedCase)->Unit(benchmark::kMillisecond);

void BM_OpenInputFileExactCase(benchmark::State& state) {
    RunOverNames(state, Names().exact, OpenWithInputFile);
}
BENCHMARK(BM_OpenInputFileExactCase)->Unit(benchmark::kMillisecond);

void BM_PlainOpenExact(benchmark::State& state) {
    RunOverNames(state, Names().exact, PlainOpen);
}
BENCHMARK(BM_PlainOpenExact)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
