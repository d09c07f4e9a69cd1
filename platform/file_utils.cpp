/*
 * Edits path extensions and other short texts, measures the time between calls and logs physical
 * memory. The buffer form of ReplaceExtension does its work through the string form. The timer and
 * the two memory loggers each keep their previous reading in an atomic, so a call's result depends
 * on the one before it.
 */
#include "platform/file_utils.h"

#include <atomic>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "platform/system_info.h"

namespace bm {
namespace {
std::atomic<uint32_t> g_previousMs{0};
std::atomic<uint64_t> g_lastAvailable{0};

constexpr double kBytesToMb = 1.0 / 1048576.0;

// Index of the dot that starts the extension of the last component, or npos.
size_t ExtensionDot(std::string_view path) {
    // The test comes before the decrement, so an empty path never enters the loop.
    for (size_t i = path.size(); i-- > 0;) {
        if (path[i] == '.') return i;
        // A dot in a folder name does not count: "a.b/c" gives npos.
        if (path[i] == '\\' || path[i] == '/') return std::string_view::npos;
    }
    return std::string_view::npos;
}
}  // namespace

void ReplaceExtension(std::string& path, std::string_view extension) {
    if (path.empty()) return;
    size_t dot = ExtensionDot(path);
    if (dot == std::string::npos) {
        path.push_back('.');
    } else {
        // The dot stays: "a/b.bmp" with "tga" is cut to "a/b." first.
        path.resize(dot + 1);
    }
    path.append(extension);
}

bool ReplaceExtension(char* path, size_t size, std::string_view extension) {
    if (path == nullptr) return false;
    std::string s(path, strnlen(path, size));
    // With no terminator within size the length equals size, and the buffer is refused. So is a
    // size of 0.
    if (s.size() >= size) return false;
    ReplaceExtension(s, extension);
    if (s.size() + 1 > size) return false;
    std::memcpy(path, s.c_str(), s.size() + 1);
    return true;
}

uint64_t ParseHex64(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        // "1F-2" gives 0x1F2.
        if (digit >= 0) value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return value;
}

std::string CopyBlanksToUnderscores(std::string_view source) {
    std::string out(source);
    for (char& c : out) {
        if (c == ' ') c = '_';
    }
    return out;
}

uint32_t GetElapsedMilliseconds() {
    const uint32_t now = MillisecondClock();
    // Unsigned subtraction survives a wrap of the clock: 0x10 after 0xFFFFFFF0 gives 32.
    return now - g_previousMs.exchange(now);
}

void LogMemoryTotals() {
    const MemoryStatus m = GetMemoryStatus();
    LogLine("Total memory: %.2f Mb\nFree memory: %.2f Mb\n",
            static_cast<double>(m.totalPhysical) * kBytesToMb,
            static_cast<double>(m.availablePhysical) * kBytesToMb);
    LogLine("Used memory: %.2f Mb\n",
            static_cast<double>(m.totalPhysical - m.availablePhysical) * kBytesToMb);
    g_lastAvailable.store(m.availablePhysical);
}

void LogMemoryUsage() {
    const MemoryStatus m = GetMemoryStatus();
    const uint64_t last = g_lastAvailable.exchange(m.availablePhysical);
    // Last is subtracted as doubles because it goes negative when memory was freed: 100 before and
    // 120 now prints -20.
    LogLine("--- Memory: Used %.2f Mb Free %.2f Mb Last %.2f Mb\n",
            static_cast<double>(m.totalPhysical - m.availablePhysical) * kBytesToMb,
            static_cast<double>(m.availablePhysical) * kBytesToMb,
            (static_cast<double>(last) - static_cast<double>(m.availablePhysical)) * kBytesToMb);
}

uint64_t LastAvailableMemory() {
    return g_lastAvailable.load();
}

}  // namespace bm
