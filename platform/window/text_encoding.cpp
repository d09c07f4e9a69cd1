/*
 * Turns Unicode text into one-byte text. Utf8ToWindows1252 decodes one sequence at a time, checks
 * it and passes the code point to CodePointToWindows1252, whose -1 leaves the character out. The
 * result can be shorter than the input and carries no replacement marks. Nothing is kept between
 * calls, so a sequence split over two calls is lost.
 */
#include "platform/window/text_encoding.h"

#include <array>

namespace bm {
namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks a byte without a character.
constexpr std::array<uint16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

int32_t CodePointToWindows1252(uint32_t cp) {
    if (cp < 0x80) return static_cast<int32_t>(cp);
    if (cp >= 0xA0 && cp <= 0xFF) return static_cast<int32_t>(cp);
    if (cp < 0xA0) return -1;  // C1 controls
    // The index gives the byte: 0x2122 stands at index 25, so its byte is 0x80 + 25 = 0x99.
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] != 0 && kHighControls[i] == cp) return static_cast<int32_t>(0x80 + i);
    }
    return -1;
}

std::string Utf8ToWindows1252(std::string_view utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        size_t length = 0;
        uint32_t cp = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07u;
        } else {
            ++i;  // a stray continuation byte or an invalid lead byte
            continue;
        }
        if (i + length > utf8.size()) break;  // truncated sequence at the end
        bool valid = true;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<uint8_t>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            // Moves one byte, not the whole length, so that C3 41 loses only C3 and keeps the 'A'.
            ++i;  // resynchronise on the next byte
            continue;
        }
        i += length;
        // Overlong forms and surrogates are malformed.
        static constexpr uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The index has already moved, so the whole sequence is dropped: C0 80 decodes to 0, below
        // the two-byte minimum 0x80.
        if (cp < kMinimum[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) continue;
        const int32_t byte = CodePointToWindows1252(cp);
        if (byte >= 0) out.push_back(static_cast<char>(byte));
    }
    return out;
}

}  // namespace bm
