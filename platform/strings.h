#pragma once
// Small string helpers shared by the whole program.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace bm {

// printf-style formatting into a std::string (no truncation).
std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments of a caller's own variable list.
std::string StrFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// printf-style formatting into a fixed buffer; false (and an empty buffer)
// when the result does not fit, so a path is never silently cut short.
[[nodiscard]] bool FormatBounded(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies a text into a fixed buffer of size bytes, always terminated (a
// text stops at its first zero byte). A text that does not fit is cut at a
// character boundary: the cut never splits a UTF-8 sequence. False when the
// text was cut; nothing is written for a null buffer or size 0.
bool CopyTextCut(char* buffer, size_t size, std::string_view text);

// The value 0 ... 15 of an ASCII hexadecimal digit (either case); -1 for any
// other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII case folding, as the file name matching and the INI keys use it.
char AsciiLower(char c);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view text);

}  // namespace bm
