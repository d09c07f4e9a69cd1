/*
 * Keeps linked program binaries in a list, looks them up by a 128-bit key hashed from the two
 * sources, and converts the list to and from the bytes of one file. KeyOf gives the key that Find,
 * Store and Forget take. Read and Write must agree field by field on the layout, so a change to
 * one needs the same change in the other. Store and Forget first run a pending loader, because
 * contents read later would replace what they changed; Find does not, and sees just what is
 * loaded.
 */
#include "gfx/program_cache.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_source.h"

namespace bm {
namespace {

constexpr char kMagic[4] = {'B', 'M', 'P', 'C'};

// Builds the value from single bytes, so the result does not depend on the host's byte order: 01
// 02 00 00 gives 1 + 2 * 256 = 513. On a short read out keeps its old value.
bool ReadU32(ByteSource& source, uint32_t& out) {
    uint8_t b[4];
    if (source.Read(b, 4) != 4) return false;
    out = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

// The low half comes first, matching PutU64.
bool ReadU64(ByteSource& source, uint64_t& out) {
    uint32_t low = 0, high = 0;
    if (!ReadU32(source, low) || !ReadU32(source, high)) return false;
    out = uint64_t{low} | uint64_t{high} << 32;
    return true;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    PutU32(out, static_cast<uint32_t>(v));
    PutU32(out, static_cast<uint32_t>(v >> 32));
}

// FNV-1a over the bytes.
uint64_t Fnv(uint64_t h, std::string_view text) {
    for (const char c : text) {
        // The cast keeps a negative char from being sign-extended, which would flip the upper bits
        // and make keys differ between platforms.
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

// A multiplicative hash with a final mix, independent of FNV.
uint64_t Mix(uint64_t h, std::string_view text) {
    for (const char c : text) {
        h = (h ^ static_cast<uint8_t>(c)) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}

}  // namespace

ProgramCache::ProgramCache(std::string driver) : driver_(std::move(driver)) {
    // Cutting the text here keeps Write within the length that Read accepts, and lets Read compare
    // against the same shortened text.
    if (driver_.size() > kProgramCacheMaxDriverText) driver_.resize(kProgramCacheMaxDriverText);
}

ProgramCacheKey ProgramCache::KeyOf(std::string_view vertexSource, std::string_view pixelSource) {
    // The lengths mark where one source ends. "ab" + "c" and "a" + "bc" join to the same text, but
    // hash differently as "2:1" and "1:2".
    const std::string lengths =
        std::to_string(vertexSource.size()) + ":" + std::to_string(pixelSource.size());
    ProgramCacheKey key;
    key.first = Fnv(Fnv(Fnv(0xCBF29CE484222325ull, lengths), vertexSource), pixelSource);
    key.second = Mix(Mix(Mix(0x2545F4914F6CDD1Dull, lengths), vertexSource), pixelSource);
    return key;
}

bool ProgramCache::Read(ByteSource& source) {
    entries_.clear();
    changed_ = false;
    auto refuse = [&] {
        // Entries read before the fault are dropped too, so a refused file leaves nothing behind.
        entries_.clear();
        return false;
    };
    char magic[4];
    uint32_t version = 0;
    uint32_t driverLength = 0;
    if (source.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0) return refuse();
    if (!ReadU32(source, version) || version != kProgramCacheVersion) return refuse();
    // The length is checked against the bytes left before the string is allocated.
    if (!ReadU32(source, driverLength) || driverLength > kProgramCacheMaxDriverText ||
        driverLength > source.Remaining()) {
        return refuse();
    }
    std::string driver(driverLength, '\0');
    if (source.Read(driver.data(), driverLength) != driverLength || driver != driver_) return refuse();
    uint32_t count = 0;
    if (!ReadU32(source, count) || count > kProgramCacheMaxEntries) return refuse();
    for (uint32_t i = 0; i < count; ++i) {
        ProgramBinary entry;
        uint32_t size = 0;
        if (!ReadU64(source, entry.key.first) || !ReadU64(source, entry.key.second) ||
            !ReadU32(source, entry.format) || !ReadU32(source, size)) {
            return refuse();
        }
        // The size is bounded before the buffer is made, and a repeated key refuses the file, so a
        // key has at most one entry.
        if (size > kProgramCacheMaxBinary || size > source.Remaining() || Find(entry.key) != nullptr)
            return refuse();
        entry.bytes.resize(size);
        if (source.Read(entry.bytes.data(), size) != size) return refuse();
        entries_.push_back(std::move(entry));
    }
    // Bytes after the last entry refuse the file as well.
    if (source.Remaining() != 0) return refuse();
    return true;
}

std::vector<uint8_t> ProgramCache::Write() const {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, kProgramCacheVersion);
    PutU32(out, static_cast<uint32_t>(driver_.size()));
    out.insert(out.end(), driver_.begin(), driver_.end());
    PutU32(out, static_cast<uint32_t>(entries_.size()));
    for (const ProgramBinary& e : entries_) {
        PutU64(out, e.key.first);
        PutU64(out, e.key.second);
        PutU32(out, e.format);
        PutU32(out, static_cast<uint32_t>(e.bytes.size()));
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    return out;
}

// The pointer leads into entries_, so a later Store, Forget, Read or load can make it invalid.
const ProgramBinary* ProgramCache::Find(const ProgramCacheKey& key) const {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const ProgramBinary& e) { return e.key == key; });
    return it != entries_.end() ? &*it : nullptr;
}

void ProgramCache::LoadNow() {
    if (loader_ == nullptr) return;
    ProgramCacheLoader* loader = loader_;
    // Cleared before the call, because a loader that calls Store or Forget comes back into LoadNow
    // and must find nothing left to run.
    loader_ = nullptr;
    loader->Load(*this);
}

void ProgramCache::Store(const ProgramCacheKey& key, uint32_t format, std::span<const uint8_t> bytes) {
    LoadNow();
    if (bytes.size() > kProgramCacheMaxBinary) return;
    for (ProgramBinary& e : entries_) {
        if (!(e.key == key)) continue;
        e.format = format;
        e.bytes.assign(bytes.begin(), bytes.end());
        changed_ = true;
        return;
    }
    // The count limit holds back new keys only; a key already present was replaced above even in a
    // full cache.
    if (entries_.size() >= kProgramCacheMaxEntries) return;
    entries_.push_back({key, format, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    changed_ = true;
}

void ProgramCache::Forget(const ProgramCacheKey& key) {
    // Without loading first, a later load could bring the dropped binary back.
    LoadNow();
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const ProgramBinary& e) { return e.key == key; });
    if (it == entries_.end()) return;
    entries_.erase(it);
    changed_ = true;
}

}  // namespace bm
