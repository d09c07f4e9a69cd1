#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_utils.h"
#include "platform/paths.h"

namespace bm {
namespace {

// Each thread reads through a reader of its own: the main thread opens the
// menu's sounds and pictures while a car preview or a race loads on its
// loading thread, and one shared reader would close the loading thread's
// file under it and overwrite its buffer.
struct ThreadReader {
    InputFile file;
    std::unique_ptr<uint8_t[]> buffer;
    ThreadReader() = default;
    ThreadReader(const ThreadReader&) = delete;
    ThreadReader& operator=(const ThreadReader&) = delete;
    // A file its loader left open goes with the thread.
    ~ThreadReader() {
        if (file.handle >= 0) ::close(file.handle);
    }
};

thread_local ThreadReader t_reader;
std::atomic<InputFileReadObserver*> g_observer{nullptr};
// Openings are counted over all threads, so that no two files share a number.
std::atomic<uint64_t> g_openings{0};

void CheckOwner(const InputFile* file, const char* what) {
#if defined(BM_DEBUG_CHECKS)
    // A file is read only by the thread that opened it.
    if (file != &t_reader.file) {
        std::fprintf(stderr, "InputFile: %s of a file another thread opened\n", what);
        std::abort();
    }
#else
    static_cast<void>(file);
    static_cast<void>(what);
#endif
}

void CloseHandle(InputFile* file) {
    if (file->handle >= 0) {
        ::close(file->handle);
        file->handle = -1;
    }
}

int64_t DiskRead(int fd, uint8_t* dest, uint32_t count) {
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = ::read(fd, dest + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? static_cast<int64_t>(total) : -1;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    return total;
}

}  // namespace

InputFile* OpenInputFile(std::string_view path) {
    ThreadReader& reader = t_reader;
    InputFile& file = reader.file;
    // The reader holds one file; a file left open by its loader is closed
    // here instead of leaking its descriptor.
    CloseHandle(&file);
    file = InputFile{};
    file.opening = g_openings.fetch_add(1, std::memory_order_relaxed) + 1;
    if (!reader.buffer) reader.buffer = std::make_unique<uint8_t[]>(kInputFileBufferSize);
    file.buffer = reader.buffer.get();

    std::optional<std::string> native = ResolveExistingPath(path);
    if (!native) return nullptr;
    int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 || st.st_size > 0x7FFFFFFF) {
        // Sizes are 32-bit throughout the loaders; anything larger is no asset.
        ::close(fd);
        return nullptr;
    }
#if defined(POSIX_FADV_SEQUENTIAL)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    file.handle = fd;
    file.size = static_cast<uint32_t>(st.st_size);
    file.remaining = file.size;
    file.unread = static_cast<int32_t>(file.size);
    return &file;
}

InputFile* OpenCompiledScriptFile(std::string_view path) {
    std::string p(path);
    ReplaceExtension(p, "lc");
    return OpenInputFile(p);
}

void CheckInputFileThread(const InputFile* file, const char* what) {
    CheckOwner(file, what);
}

uint32_t ReadInputFileRefill(InputFile* file, void* dest, uint32_t count) {
    if (file == nullptr || dest == nullptr || file->handle < 0 || file->failed) return 0;
    CheckOwner(file, "read");
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint32_t n = count < file->remaining ? count : file->remaining;
    uint32_t total = 0;
    while (n > 0) {
        if (file->bufferFill - file->bufferPosition <= 0) {
            uint32_t request =
                (static_cast<uint32_t>(file->unread) + kInputFileReadUnit - 1) & ~(kInputFileReadUnit - 1);
            if (request > kInputFileBufferSize) request = kInputFileBufferSize;
            if (request == 0) request = kInputFileReadUnit;
            const int64_t got = DiskRead(file->handle, file->buffer, request);
            if (InputFileReadObserver* observer = g_observer.load()) observer->OnRead(request, got);
            if (got <= 0) {
                file->failed = true;
                break;
            }
            file->unread -= static_cast<int32_t>(got);
            if (file->unread < 0) file->unread = 0;
            file->bufferFill = static_cast<int32_t>(got);
            file->bufferPosition = 0;
        }
        const uint32_t available = static_cast<uint32_t>(file->bufferFill - file->bufferPosition);
        const uint32_t k = n < available ? n : available;
        std::memcpy(out, file->buffer + file->bufferPosition, k);
        file->bufferPosition += static_cast<int32_t>(k);
        out += k;
        total += k;
        n -= k;
    }
    file->position += total;
    file->remaining -= total;
    return file->failed ? 0 : total;
}

void SkipInputFile(InputFile* file, uint32_t count) {
    if (file == nullptr || count == 0) return;
    uint8_t scratch[1024];
    while (count > 0) {
        const uint32_t got = ReadInputFile(file, scratch, count < sizeof scratch ? count : sizeof scratch);
        if (got == 0) break;
        count -= got;
    }
}

void CloseInputFile(InputFile* file) {
    if (file == nullptr) return;
    CheckOwner(file, "close");
    CloseHandle(file);
}

bool ReadWholeInputFile(InputFile* file, std::vector<uint8_t>* bytes) {
    bytes->clear();
    if (file == nullptr) return false;
    bytes->resize(file->size);
    const uint32_t got = bytes->empty() ? 0 : ReadInputFile(file, bytes->data(), file->size);
    CloseInputFile(file);
    if (got != bytes->size()) {
        bytes->clear();
        return false;
    }
    return true;
}

void SetInputFileReadObserver(InputFileReadObserver* observer) {
    g_observer.store(observer);
}

}  // namespace bm
