#pragma once
// The sequential file reader that every asset loader uses: one open file at
// a time, one 32 KB buffer kept while the thread lives, and disk reads in
// whole 2048-byte units of at most 32 KB, so that the system sees large
// sequential reads and loading costs no allocation.
//
// Every thread has a reader of its own: the main thread may open the menu's
// sounds and pictures while the race loading thread or a car preview's
// loader reads its files. A file is read and closed only by the thread that
// opened it; builds with BM_DEBUG_CHECKS abort when another thread touches
// it.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace bm {

struct InputFile {
    int handle = -1;         // -1 when no file is open or the open failed
    uint32_t size = 0;       // size in bytes at opening
    uint32_t remaining = 0;  // bytes the caller has not received yet
    int32_t unread = 0;      // bytes not yet read from the disk, never below 0
    uint8_t* buffer = nullptr;
    int32_t bufferPosition = 0;  // next byte of the buffer to hand out
    int32_t bufferFill = 0;      // bytes in the buffer from the last disk read
    bool failed = false;         // a disk read failed or returned nothing
    uint32_t position = 0;       // bytes handed out since the opening
    uint64_t opening = 0;        // counts the openings of the reader: tells a file from the next one
};

inline constexpr uint32_t kInputFileBufferSize = 32768;
inline constexpr uint32_t kInputFileReadUnit = 2048;

// Opens a game path (see paths.h) for sequential reading with the calling
// thread's reader; null when the file cannot be opened. A file the thread
// still has open is closed first.
InputFile* OpenInputFile(std::string_view path);

// Opens the path with its extension replaced by "lc".
InputFile* OpenCompiledScriptFile(std::string_view path);

// Copies up to count bytes; returns the number copied, or 0 when a disk read
// failed on the way (what was copied before stays in dest). A request that
// the buffer holds is one copy, inline in the caller; the rest goes through
// ReadInputFileRefill.
[[nodiscard]] uint32_t ReadInputFile(InputFile* file, void* dest, uint32_t count);

// ReadInputFile for requests that need a disk read (or fail).
[[nodiscard]] uint32_t ReadInputFileRefill(InputFile* file, void* dest, uint32_t count);

// Builds with BM_DEBUG_CHECKS: aborts when the file is not the calling
// thread's own. Does nothing otherwise.
void CheckInputFileThread(const InputFile* file, const char* what);

[[nodiscard]] inline uint32_t ReadInputFile(InputFile* file, void* dest, uint32_t count) {
    if (file != nullptr && dest != nullptr && file->handle >= 0 && !file->failed &&
        count <= file->remaining && count <= static_cast<uint32_t>(file->bufferFill - file->bufferPosition)) {
#if defined(BM_DEBUG_CHECKS)
        CheckInputFileThread(file, "read");
#endif
        std::memcpy(dest, file->buffer + file->bufferPosition, count);
        file->bufferPosition += static_cast<int32_t>(count);
        file->position += count;
        file->remaining -= count;
        return count;
    }
    return ReadInputFileRefill(file, dest, count);
}

// Reads and drops count bytes.
void SkipInputFile(InputFile* file, uint32_t count);

void CloseInputFile(InputFile* file);

// Reads an opened file whole into bytes and closes it. False, with bytes
// empty, when file is null or the file cannot be read in full.
[[nodiscard]] bool ReadWholeInputFile(InputFile* file, std::vector<uint8_t>* bytes);

// Test seam: called after every disk read with the bytes asked for and the
// result of the read (-1 on an error).
class InputFileReadObserver {
public:
    virtual ~InputFileReadObserver() = default;
    virtual void OnRead(uint32_t requested, int64_t result) = 0;
};
void SetInputFileReadObserver(InputFileReadObserver* observer);

}  // namespace bm
