#pragma once
// Linked programs kept between runs: for each pair of program sources the
// driver's binary of the linked program, all in one file of the data folder
// ("ProgramCache.bin"), marked with the driver that made them. A start with
// the file at hand loads the binaries instead of compiling and linking the
// sources. The driver checks every binary it is handed; one it refuses (a
// binary of another driver version, or a damaged one) is linked from its
// sources again and replaced, so the file is never trusted.
//
// The file, little-endian:
//   "BMPC", version (u32, 1),
//   driver text length (u32, at most 1024) and its bytes,
//   entry count (u32, at most 4096), then per entry:
//     the key (two u64), the binary's format (u32), its size (u32, at most
//     16 MiB) and its bytes.
// A file that breaks any of these rules, whose counts or sizes run past its
// end, or that names another driver is refused as a whole: the cache starts
// empty.
//
// Main thread only (the graphics start-up).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class ByteSource;

struct ProgramCacheKey {
    uint64_t first = 0;
    uint64_t second = 0;
    bool operator==(const ProgramCacheKey&) const = default;
};

struct ProgramBinary {
    ProgramCacheKey key;
    uint32_t format = 0;
    std::vector<uint8_t> bytes;
};

inline constexpr uint32_t kProgramCacheVersion = 1;
inline constexpr uint32_t kProgramCacheMaxDriverText = 1024;
inline constexpr uint32_t kProgramCacheMaxEntries = 4096;
inline constexpr uint32_t kProgramCacheMaxBinary = 16u << 20;

class ProgramCache;

// What fills a cache from where its binaries are kept, when the cache is
// first needed (see ProgramCache::LoadWhenFirstUsed).
class ProgramCacheLoader {
public:
    virtual ~ProgramCacheLoader() = default;
    virtual void Load(ProgramCache& cache) = 0;
};

class ProgramCache {
public:
    // An empty cache for the driver named by the text (its vendor, renderer
    // and version).
    explicit ProgramCache(std::string driver);

    // The key of a pair of program sources (two independent 64-bit hashes of
    // both texts and their lengths).
    [[nodiscard]] static ProgramCacheKey KeyOf(std::string_view vertexSource, std::string_view pixelSource);

    // Reads a cache file. False, with the cache left empty, when the file
    // breaks the format or was made by another driver.
    [[nodiscard]] bool Read(ByteSource& source);
    // The file of the cache as it is now.
    [[nodiscard]] std::vector<uint8_t> Write() const;

    // Has the loader fill the cache when it is first needed (LoadNow, Store
    // or Forget) instead of now: a start that links nothing before its first
    // frame does not wait for the file. The loader must outlive that use.
    void LoadWhenFirstUsed(ProgramCacheLoader* loader) { loader_ = loader; }
    // Runs the loader handed to LoadWhenFirstUsed, once; nothing without one.
    void LoadNow();

    // The binary kept for the key, or null (of what is loaded).
    [[nodiscard]] const ProgramBinary* Find(const ProgramCacheKey& key) const;
    // Keeps a binary for the key (replacing what was kept for it); binaries
    // above the size limit and entries beyond the count limit are left out.
    void Store(const ProgramCacheKey& key, uint32_t format, std::span<const uint8_t> bytes);
    // Drops the binary of the key (one the driver refused).
    void Forget(const ProgramCacheKey& key);

    const std::string& driver() const { return driver_; }
    size_t size() const { return entries_.size(); }
    // Whether Store or Forget changed the cache since it was made or read.
    bool changed() const { return changed_; }

private:
    std::string driver_;
    std::vector<ProgramBinary> entries_;
    bool changed_ = false;
    ProgramCacheLoader* loader_ = nullptr;
};

}  // namespace bm
