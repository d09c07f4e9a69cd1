/*
 * Keeps one temporary folder per process in a function-local static, so the first request creates
 * it and static destruction deletes it. Writes go through that same accessor, add missing parent
 * folders and replace an older file of the same name.
 */
#include "bench/platform/bench_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/paths.h"

namespace bm::bench {
namespace {

namespace fs = std::filesystem;

struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "bm_bench_XXXXXX").string();
        // mkdtemp writes the final name over the X characters in the string's own buffer, so
        // pattern is usable as a path only afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        AllowPathRoot(path);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

}  // namespace

const std::string& ScratchFolder() {
    static Scratch scratch;
    return scratch.path;
}

std::string WriteScratchFile(std::string_view name, std::string_view contents) {
    fs::path p = fs::path(ScratchFolder()) / fs::path(std::string(name));
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    InvalidatePathCache();
    return p.string();
}

}  // namespace bm::bench
