/*
 * Turns values into chunked save files and back, and maps savegame names to file names. SaveWriter
 * gathers everything in memory: Open comes first, then BeginChunk before the values of each chunk,
 * and only Close touches the disk. SaveReader works the other way round, loading the file whole,
 * stepping with NextChunk and handing out values while HasData holds. The global options, the
 * listing and the preview are built on these two classes and on a SaveFolder, which supplies the
 * paths and the write steps.
 */
#include "frontend/save_files.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/data_folder.h"
#include "platform/ini_file.h"
#include "platform/log.h"

namespace bm {
namespace {

constexpr uint8_t kMagic[4] = {0x47, 0x56, 0x41, 0x53};  // "GVAS"
constexpr std::string_view kFilePrefix = "Grenz84v7";
constexpr std::string_view kFileSuffix = ".sav";
constexpr std::string_view kGlobalChunk = "DataInt";
constexpr std::string_view kPreviewChunk = "PreviewData";
constexpr uint32_t kLanguageKey = 0;
constexpr uint32_t kPreviewValues = 4;
// The longest file name the folder takes.
constexpr size_t kFileNameLimit = 255;

// Stores the low byte first whatever the host's byte order: 0x00010000 becomes 00 00 01 00. The
// four bytes from that position must already exist in the vector.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    bytes.resize(bytes.size() + 4);
    PutU32(bytes, bytes.size() - 4, value);
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Lower-case digits are refused, because SaveFileName writes upper-case ones only.
int UpperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Null, the empty name and the placeholder text all lead to the same file.
bool IsUnnamed(const char* name) {
    return name == nullptr || name[0] == '\0' || std::strcmp(name, kUnnamedSavegame) == 0;
}

}  // namespace

// ---- SaveWriter ----------------------------------------------------------------

void SaveWriter::Open(const std::string& nativePath) {
    path_ = nativePath;
    // Assigning drops whatever an earlier file left in the buffer; the resize below then fills the
    // header up with zeros after magic and version.
    bytes_.assign(std::begin(kMagic), std::end(kMagic));
    AppendU32(bytes_, kSaveFormatVersion);
    bytes_.resize(kSaveHeaderSize, 0);
    // Zero can stand for "no chunk" because the header occupies the first 16 bytes, so a real
    // chunk never starts there.
    chunkStart_ = 0;
    open_ = true;
}

bool SaveWriter::BeginChunk(std::string_view name) {
    if (!open_) return false;
    // The previous chunk is ended before the name is checked, so no chunk is open after a refused
    // name either.
    EndChunk();
    if (name.size() >= kSaveChunkNameSize) return false;
    chunkStart_ = bytes_.size();
    // The size is not known yet; this zero holds its place until EndChunk patches it.
    AppendU32(bytes_, 0);
    const size_t at = bytes_.size();
    bytes_.resize(at + kSaveChunkNameSize, 0);
    // The pointer is taken after the resize, which may have moved the buffer. The zero fill
    // supplies the terminator, as the name is at most 31 bytes.
    std::memcpy(bytes_.data() + at, name.data(), name.size());
    return true;
}

void SaveWriter::EndChunk() {
    if (!open_ || chunkStart_ == 0) return;
    // The size runs from the size field itself to the end of the buffer: two u32 values give 4 +
    // 32 + 8 = 44.
    PutU32(bytes_, chunkStart_, static_cast<uint32_t>(bytes_.size() - chunkStart_));
    chunkStart_ = 0;
}

void SaveWriter::WriteU32(uint32_t value) {
    if (open_) AppendU32(bytes_, value);
}

// Low half first, which makes the eight bytes one little-endian number and matches ReadU64.
void SaveWriter::WriteU64(uint64_t value) {
    WriteU32(static_cast<uint32_t>(value));
    WriteU32(static_cast<uint32_t>(value >> 32));
}

void SaveWriter::WriteFloat(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    WriteU32(bits);
}

bool SaveWriter::Close() {
    if (!open_) return false;
    EndChunk();
    // Cleared before the write, so a second Close returns false even when the first one failed; a
    // new attempt has to begin with Open. The collected bytes stay available through Bytes.
    open_ = false;
    const std::string_view contents(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    const bool written = steps_ != nullptr ? WriteFileAtomically(path_, contents, FileFlush::ToDisk, *steps_)
                                           : WriteFileAtomically(path_, contents, FileFlush::ToDisk);
    if (!written) LogLine("Savegames: cannot write %s; the old file is kept\n", path_.c_str());
    return written;
}

// ---- SaveReader ----------------------------------------------------------------

bool SaveReader::Open(const std::string& nativePath) {
    Close();
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(nativePath, error);
    if (error) return false;
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > kSaveFileLimit) {
        LogLine("Savegames: %s holds %llu bytes, more than a savegame can; refused\n", nativePath.c_str(),
                static_cast<unsigned long long>(size));
        return false;
    }
    std::ifstream in(nativePath, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The file may have become shorter since its size was taken; only the bytes that really
    // arrived are passed on to the header check.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (!OpenBytes(bytes)) {
        LogLine("Savegames: %s is no savegame file (no header)\n", nativePath.c_str());
        return false;
    }
    return true;
}

bool SaveReader::OpenBytes(std::span<const uint8_t> bytes) {
    Close();
    if (bytes.size() < kSaveHeaderSize || bytes.size() > kSaveFileLimit ||
        !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return false;
    bytes_.assign(bytes.begin(), bytes.end());
    // The version is kept for the caller to ask for; a different one does not make the open fail.
    version_ = GetU32(bytes_.data() + 4);
    position_ = kSaveHeaderSize;
    // A file of only the header opens successfully, and its first NextChunk returns null.
    nextChunk_ = bytes_.size() > kSaveHeaderSize ? kSaveHeaderSize : 0;
    left_ = 0;
    open_ = true;
    return true;
}

void SaveReader::Close() {
    bytes_.clear();
    open_ = false;
    nextChunk_ = 0;
    left_ = 0;
    position_ = 0;
}

// Also empties the name buffer, so a pointer that NextChunk returned earlier reads as an empty
// string after damage was found.
void SaveReader::Reject() {
    Close();
    name_[0] = '\0';
}

// Steps by the stored offset and not by what was read, so callers may leave a chunk unread or half
// read. The returned pointer refers to one buffer that the next call overwrites.
const char* SaveReader::NextChunk() {
    if (!open_ || nextChunk_ == 0) return nullptr;
    position_ = nextChunk_;
    uint32_t size = 0;
    // Read refuses anything beyond left_, so it is granted just the four bytes of the size field.
    left_ = 4;
    if (!Read(&size, 4)) {
        Reject();
        return nullptr;
    }
    // Added in 64 bits, so a huge size cannot wrap round to an offset inside the file.
    const uint64_t next = uint64_t{nextChunk_} + size;
    left_ = static_cast<int32_t>(size);
    // Passing this test guarantees that the whole 36-byte chunk header is present, which the name
    // copy below relies on.
    if (next > bytes_.size() || static_cast<int32_t>(size) < static_cast<int32_t>(kSaveChunkHeaderSize) ||
        size % 4 != 0) {
        Reject();
        return nullptr;
    }
    nextChunk_ = next == bytes_.size() ? 0 : static_cast<size_t>(next);
    std::memcpy(name_, bytes_.data() + position_, kSaveChunkNameSize);
    position_ += kSaveChunkNameSize;
    // Only the payload remains to be read: a chunk of 44 leaves 8 bytes, one pair of u32 key and
    // value.
    left_ = static_cast<int32_t>(size) - static_cast<int32_t>(kSaveChunkHeaderSize);
    // A name filling all 32 bytes has no terminator of its own, so the last byte is forced to
    // zero.
    name_[kSaveChunkNameSize - 1] = '\0';
    return name_;
}

bool SaveReader::Read(void* out, size_t width) {
    if (!open_ || left_ < static_cast<int64_t>(width)) {
        std::memset(out, 0, width);
        // Lowered on failure too, which lets HasData loops end: with 4 bytes left, a ReadU64 fails
        // and leaves -4. The position stays, and NextChunk is not affected.
        left_ -= static_cast<int64_t>(width);
        return false;
    }
    left_ -= static_cast<int64_t>(width);
    // NextChunk has already checked that a chunk lies inside the file, so this catches a size
    // field cut off by the end of the file.
    if (position_ + width > bytes_.size()) {
        std::memset(out, 0, width);
        Reject();
        return false;
    }
    std::memcpy(out, bytes_.data() + position_, width);
    position_ += width;
    return true;
}

bool SaveReader::ReadU32(uint32_t& value) {
    uint8_t raw[4];
    const bool read = Read(raw, 4);
    value = read ? GetU32(raw) : 0;
    return read;
}

bool SaveReader::ReadU64(uint64_t& value) {
    uint8_t raw[8];
    const bool read = Read(raw, 8);
    value = read ? uint64_t{GetU32(raw)} | uint64_t{GetU32(raw + 4)} << 32 : 0;
    return read;
}

bool SaveReader::ReadFloat(float& value) {
    uint32_t bits = 0;
    const bool read = ReadU32(bits);
    std::memcpy(&value, &bits, sizeof value);
    return read;
}

// Applies the size rules of NextChunk to the whole file at once. A file without chunks counts as
// whole.
bool SaveReader::ChunksWhole() const {
    if (!open_) return false;
    uint64_t at = kSaveHeaderSize;
    while (at < bytes_.size()) {
        if (at + 4 > bytes_.size()) return false;
        const uint32_t size = GetU32(bytes_.data() + at);
        // The minimum size also makes each step move forward, so the walk ends.
        if (size < kSaveChunkHeaderSize || size % 4 != 0 || size > 0x7FFFFFFFu || at + size > bytes_.size())
            return false;
        at += size;
    }
    return true;
}

bool SaveReader::HasChunk(std::string_view name) const {
    if (!open_) return false;
    uint64_t at = kSaveHeaderSize;
    while (at + kSaveChunkHeaderSize <= bytes_.size()) {
        const uint32_t size = GetU32(bytes_.data() + at);
        char chunk[kSaveChunkNameSize];
        std::memcpy(chunk, bytes_.data() + at + 4, kSaveChunkNameSize);
        chunk[kSaveChunkNameSize - 1] = '\0';
        if (SameChunkName(chunk, name)) return true;
        // A size of 0 would keep the walk on the same spot forever.
        if (size < kSaveChunkHeaderSize) return false;
        at += size;
    }
    return false;
}

bool SameChunkName(const char* name, std::string_view wanted) {
    if (name == nullptr) return false;
    // Bounded, so a name without a terminator is read for 32 bytes at most.
    const size_t length = strnlen(name, kSaveChunkNameSize);
    if (length != wanted.size()) return false;
    for (size_t i = 0; i < length; ++i) {
        // std::tolower needs a value in the unsigned char range; a negative char would be
        // undefined behaviour.
        const auto a = static_cast<unsigned char>(name[i]);
        const auto b = static_cast<unsigned char>(wanted[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// ---- Folder and names ------------------------------------------------------------

SaveFolder::SaveFolder() : DataFolder(GetDataFolder()) {}

SaveFolder::SaveFolder(std::string dataFolder, FileWriteSteps* steps)
    : DataFolder(std::move(dataFolder)), Steps(steps) {}

bool SaveFolder::CreateSavedGame() const {
    std::error_code error;
    std::filesystem::create_directories(SavedGamePath(), error);
    // The folder's existence decides, not the result of the creation: an existing folder passes, a
    // plain file of that name does not.
    return std::filesystem::is_directory(SavedGamePath(), error);
}

// Hexadecimal keeps characters such as '/' out of the file name. "Al" is 41 6C and gives
// "Grenz84v7_416C.sav".
std::string SaveFileName(const char* name) {
    std::string file(kFilePrefix);
    if (!IsUnnamed(name)) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        file.push_back('_');
        for (const char* p = name; *p != '\0'; ++p) {
            const auto byte = static_cast<uint8_t>(*p);
            file.push_back(kHex[byte >> 4]);
            file.push_back(kHex[byte & 15]);
        }
    }
    file.append(kFileSuffix);
    return file;
}

std::string BuildSavePath(const SaveFolder& folder, const char* name) {
    return folder.SavedGamePath() + "/" + SaveFileName(name);
}

bool SaveNameOfFile(std::string_view fileName, std::string& name) {
    name.clear();
    // The length test comes first so that the subtraction below cannot wrap below zero.
    if (fileName.size() < kFilePrefix.size() + kFileSuffix.size() || !fileName.starts_with(kFilePrefix) ||
        !fileName.ends_with(kFileSuffix))
        return false;
    std::string_view middle =
        fileName.substr(kFilePrefix.size(), fileName.size() - kFilePrefix.size() - kFileSuffix.size());
    if (middle.empty()) {
        name = kUnnamedSavegame;
        return true;
    }
    // "_%s": the underscore and anything after it (".sav" included).
    if (middle[0] != '_') return false;
    middle.remove_prefix(1);
    // A single digit at the end is ignored: "416" yields only "A".
    for (size_t i = 0; i + 1 < middle.size(); i += 2) {
        const int high = UpperHexValue(middle[i]);
        const int low = UpperHexValue(middle[i + 1]);
        if (high < 0 || low < 0) break;
        name.push_back(static_cast<char>(high << 4 | low));
    }
    return true;
}

bool SaveNameFits(std::string_view name) {
    // With 9 characters of prefix, the underscore and 4 of suffix, 120 bytes of name make 254 and
    // fit, while 121 make 256 and do not.
    return kFilePrefix.size() + 1 + 2 * name.size() + kFileSuffix.size() <= kFileNameLimit;
}

// ---- Global options --------------------------------------------------------------

bool LoadGlobalOptions(const SaveFolder& folder, int32_t& language) {
    SaveReader reader;
    if (!reader.Open(folder.GlobalOptionsPath())) return false;
    while (const char* chunk = reader.NextChunk()) {
        // The search goes on after a match, so if key 0 occurs more than once, the last one wins.
        if (!SameChunkName(chunk, kGlobalChunk)) continue;
        while (reader.HasData()) {
            uint32_t key = 0;
            uint32_t value = 0;
            // Both halves are read before either is tested, so each pass uses up a full pair and
            // the loop ends even on an incomplete one.
            const bool keyRead = reader.ReadU32(key);
            const bool valueRead = reader.ReadU32(value);
            if (keyRead && valueRead && key == kLanguageKey) language = static_cast<int32_t>(value);
        }
    }
    reader.Close();
    // True says only that the file opened; without key 0 the language keeps the caller's value.
    return true;
}

bool SaveGlobalOptions(const SaveFolder& folder, int32_t language) {
    if (!folder.CreateSavedGame()) {
        LogLine("Savegames: cannot create %s\n", folder.SavedGamePath().c_str());
        return false;
    }
    SaveWriter writer(folder.Steps);
    writer.Open(folder.GlobalOptionsPath());
    static_cast<void>(writer.BeginChunk(kGlobalChunk));  // the name fits
    writer.WriteU32(kLanguageKey);
    writer.WriteU32(static_cast<uint32_t>(language));
    return writer.Close();
}

// ---- Listing ---------------------------------------------------------------------

namespace {

struct FoundSave {
    std::string name;
    std::filesystem::file_time_type written;
};

std::vector<FoundSave> FindSaves(const SaveFolder& folder) {
    namespace fs = std::filesystem;
    std::vector<FoundSave> found;
    std::error_code error;
    fs::directory_iterator it(folder.SavedGamePath(), error);
    if (error) return found;
    for (const fs::directory_entry& entry : it) {
        // A separate error for each entry, so one that cannot be examined is skipped and does not
        // end the listing.
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)) continue;
        FoundSave save;
        if (!SaveNameOfFile(entry.path().filename().string(), save.name)) continue;
        save.written = entry.last_write_time(entryError);
        if (entryError) continue;
        found.push_back(std::move(save));
    }
    return found;
}

}  // namespace

// Uses the same search as ListSavegames, so both accept the same files.
int32_t CountSavegames(const SaveFolder& folder) {
    return static_cast<int32_t>(FindSaves(folder).size());
}

void ListSavegames(const SaveFolder& folder, std::vector<std::string>& names) {
    names.clear();
    std::vector<FoundSave> found = FindSaves(folder);
    // A later write time sorts first, and the stable sort keeps the folder's order for equal
    // times.
    std::stable_sort(found.begin(), found.end(),
                     [](const FoundSave& a, const FoundSave& b) { return a.written > b.written; });
    for (FoundSave& save : found)
        names.push_back(std::move(save.name));
}

bool ReadSavePreview(const SaveFolder& folder, const char* name, std::vector<uint64_t>& values) {
    values.clear();
    SaveReader reader;
    if (!reader.Open(BuildSavePath(folder, name))) return false;
    const char* chunk = nullptr;
    while ((chunk = reader.NextChunk()) != nullptr && !SameChunkName(chunk, kPreviewChunk)) {
    }
    // The loop above ends either on the wanted chunk or on null, and null covers both a missing
    // chunk and a damaged file.
    if (chunk == nullptr) return false;
    while (reader.HasData()) {
        uint32_t key = 0;
        uint64_t value = 0;
        const bool keyRead = reader.ReadU32(key);
        const bool valueRead = reader.ReadU64(value);
        // The key only filters; it is not the index. Keys 2 and 0 in that order put the value of
        // key 2 at values[0], and an absent key shortens the list.
        if (keyRead && valueRead && key < kPreviewValues) values.push_back(value);
    }
    return true;
}

// A null or empty name deletes the unnamed savegame, since the path is built by the same rule as
// for saving.
void DeleteSavegame(const SaveFolder& folder, const char* name) {
    std::error_code error;
    std::filesystem::remove(BuildSavePath(folder, name), error);
}

}  // namespace bm
