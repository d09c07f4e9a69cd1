#pragma once
// Small path and text utilities shared by the loaders.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bm {

// Replaces the extension of the last path component (given without the dot);
// appends "." and the extension when that component has none. Both "\" and
// "/" separate components. An empty path is left alone.
void ReplaceExtension(std::string& path, std::string_view extension);

// The same on a zero-terminated buffer of the given size; false (buffer
// unchanged) when the result would not fit.
[[nodiscard]] bool ReplaceExtension(char* path, size_t size, std::string_view extension);

// Value of the hexadecimal digits of a text; other characters are skipped,
// only the last 16 digits survive.
uint64_t ParseHex64(std::string_view text);

// Copies a text with every blank replaced by an underscore.
std::string CopyBlanksToUnderscores(std::string_view source);

// Milliseconds since the previous call (the first call returns the clock's
// value itself).
uint32_t GetElapsedMilliseconds();

// Memory log lines.
void LogMemoryTotals();
void LogMemoryUsage();
// Available physical memory at the previous memory log line.
uint64_t LastAvailableMemory();

}  // namespace bm
