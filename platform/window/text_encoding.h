#pragma once
// Conversion of typed text into the game's one-byte character set.

#include <cstdint>
#include <string>
#include <string_view>

namespace bm {

// The Windows-1252 byte of a Unicode code point; -1 when it has none
// (code points 0x80 to 0x9F, everything beyond the code page, the five
// unassigned bytes).
int32_t CodePointToWindows1252(uint32_t codePoint);

// Converts UTF-8 text into Windows-1252 bytes, dropping every character that
// has no byte and every malformed sequence.
std::string Utf8ToWindows1252(std::string_view utf8);

}  // namespace bm
