#pragma once
// The chunked files of the folder "SavedGame" in the data folder: the global
// options file "Global.opt" (the chosen language) and the savegames
// ("Grenz84v7.sav" without a name, "Grenz84v7_<name in hex>.sav" with one).
//
// File layout, little-endian: the magic "GVAS", the format version
// 0x00010000, eight zero bytes; then chunks up to the end of the file. A
// chunk is its size (u32, the whole chunk, at least 36 and a multiple of 4),
// its name (32 bytes, at most 31 characters, zero padded) and its payload:
// {u32 key, value} pairs or raw u32 values. Readers match chunk names
// without regard to case and skip chunks they do not know.
//
// Writes are whole-file: a writer collects the bytes and its Close puts them
// in place through a temporary file, a flush and a rename, so a failure or a
// crash at any point leaves the old file or the new one. A reader reads the
// whole file at once; every size it meets is checked against the bytes
// present.
//
// Thread rule: main thread only.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

class FileWriteSteps;

inline constexpr uint32_t kSaveFormatVersion = 0x00010000;
inline constexpr size_t kSaveHeaderSize = 16;
inline constexpr uint32_t kSaveChunkHeaderSize = 36;
inline constexpr size_t kSaveChunkNameSize = 32;
// A savegame holds a few kilobytes; a file above this is refused unread.
inline constexpr uint64_t kSaveFileLimit = 16u << 20;

// The name the game shows for the savegame without a name.
inline constexpr const char* kUnnamedSavegame = "*UnnamedSavegame*";

// The front end's savegame name record.
struct SaveName {
    int32_t PlayerSource = 0;     // input source of the controller that started the game; -1 after a reset
    std::string Name;             // empty: the unnamed savegame
    bool AutosaveAllowed = true;  // while clear, the saving box skips saving

    // The name, or null when it is empty.
    const char* NameOrNull() const { return Name.empty() ? nullptr : Name.c_str(); }
};

// Collects a chunked file and writes it whole.
class SaveWriter {
public:
    explicit SaveWriter(FileWriteSteps* steps = nullptr) : steps_(steps) {}

    // Starts a file for the native path: the 16-byte header. The file on disk
    // is only replaced by Close.
    void Open(const std::string& nativePath);
    bool IsOpen() const { return open_; }
    // Ends the open chunk and starts one; false (nothing written) for a name
    // longer than 31 characters.
    [[nodiscard]] bool BeginChunk(std::string_view name);
    // Patches the open chunk's size; no chunk is open afterwards.
    void EndChunk();
    void WriteU32(uint32_t value);
    void WriteU64(uint64_t value);
    void WriteFloat(float value);
    // Ends the open chunk and puts the file in place; false when the file
    // could not be written (the old file is then unchanged).
    [[nodiscard]] bool Close();
    // The bytes collected so far.
    std::span<const uint8_t> Bytes() const { return bytes_; }

private:
    FileWriteSteps* steps_;
    std::string path_;
    std::vector<uint8_t> bytes_;
    size_t chunkStart_ = 0;  // 0: no chunk open
    bool open_ = false;
};

// Reads a chunked file chunk by chunk, value by value.
class SaveReader {
public:
    // Reads the file whole; false (and closed) when it cannot be read, is
    // larger than kSaveFileLimit, is shorter than the header or lacks the
    // magic.
    [[nodiscard]] bool Open(const std::string& nativePath);
    // The same over bytes in memory (copied).
    [[nodiscard]] bool OpenBytes(std::span<const uint8_t> bytes);
    void Close();
    bool IsOpen() const { return open_; }
    uint32_t Version() const { return version_; }

    // The next chunk's name, or null at the end of the chunks (the file
    // stays open) or when the chunk is damaged: its size below 36, not a
    // multiple of 4 or reaching beyond the end of the file (the file is then
    // closed).
    const char* NextChunk();
    // Open, and at least 4 bytes of the current chunk are left.
    bool HasData() const { return open_ && left_ >= 4; }
    // A value of the current chunk; false and 0 when fewer bytes than its
    // width are left. The bytes left are lowered by the width.
    [[nodiscard]] bool ReadU32(uint32_t& value);
    [[nodiscard]] bool ReadU64(uint64_t& value);
    [[nodiscard]] bool ReadFloat(float& value);

    // Walks every chunk from the first without moving the reader: true when
    // each is sound and the last one ends at the end of the file.
    bool ChunksWhole() const;
    // Whether a chunk of that name (any case) is among the chunks; only
    // meaningful when ChunksWhole.
    bool HasChunk(std::string_view name) const;

private:
    [[nodiscard]] bool Read(void* out, size_t width);
    void Reject();

    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    size_t nextChunk_ = 0;  // 0: no next chunk
    int64_t left_ = 0;      // bytes left in the current chunk
    uint32_t version_ = 0;
    char name_[kSaveChunkNameSize] = {};
    bool open_ = false;
};

// Chunk names match without regard to case.
bool SameChunkName(const char* name, std::string_view wanted);

// Where the chunked files live: data folder + "/SavedGame" (the data folder
// is the XDG one, platform/data_folder.h), and the steps its writes take
// (null: the system's).
struct SaveFolder {
    // The data folder of the program.
    SaveFolder();
    explicit SaveFolder(std::string dataFolder, FileWriteSteps* steps = nullptr);

    std::string DataFolder;
    FileWriteSteps* Steps = nullptr;

    std::string SavedGamePath() const { return DataFolder + "/SavedGame"; }
    std::string GlobalOptionsPath() const { return SavedGamePath() + "/Global.opt"; }
    // Creates "SavedGame" (an existing folder is fine); false when it cannot.
    [[nodiscard]] bool CreateSavedGame() const;
};

// The file name of a savegame: "Grenz84v7.sav" for null, the empty name and
// "*UnnamedSavegame*", else "Grenz84v7_%s.sav" with the name as two
// upper-case hexadecimal digits per byte.
std::string SaveFileName(const char* name);
// SavedGame folder + "/" + SaveFileName(name).
std::string BuildSavePath(const SaveFolder& folder, const char* name);
// The name of a savegame file, or false for a file that is no savegame.
// The hexadecimal pairs after "Grenz84v7_" are taken while both characters
// are 0-9 or A-F and end at the first other pair.
[[nodiscard]] bool SaveNameOfFile(std::string_view fileName, std::string& name);
// Whether a name's file name fits the folder (the longest name a file
// system takes); longer names are refused before saving.
bool SaveNameFits(std::string_view name);

// The global options file: the language (key 0 of the chunk "DataInt").
// Load: false (language unchanged) when the file cannot be read or is not
// a chunked file; other keys are ignored.
[[nodiscard]] bool LoadGlobalOptions(const SaveFolder& folder, int32_t& language);
// Save: always 60 bytes, the header and one chunk of 44.
[[nodiscard]] bool SaveGlobalOptions(const SaveFolder& folder, int32_t language);

// Savegame files in the folder (the unnamed one too).
int32_t CountSavegames(const SaveFolder& folder);
// Their names, the most recently written first (equal times in the order
// the folder lists them); the unnamed savegame is "*UnnamedSavegame*".
void ListSavegames(const SaveFolder& folder, std::vector<std::string>& names);
// The values 0 to 3 of the chunk "PreviewData" in file order (value 0 is the
// career completion in percent); false when the file cannot be opened or
// holds no such chunk.
[[nodiscard]] bool ReadSavePreview(const SaveFolder& folder, const char* name, std::vector<uint64_t>& values);
// Deletes a savegame; a failure is ignored.
void DeleteSavegame(const SaveFolder& folder, const char* name);

}  // namespace bm
