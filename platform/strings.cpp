/*
 * Formats text into strings or fixed buffers, cuts text to fit, and folds ASCII case. StrFormat
 * only wraps its arguments for StrFormatV, which measures first and writes second. The case
 * helpers build on AsciiLower, which leaves the bytes of UTF-8 sequences alone.
 */
#include "platform/strings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace bm {

std::string StrFormatV(const char* format, va_list args) {
    va_list copy;
    // The measuring call uses up args, so the writing call needs its own copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    std::string out;
    if (needed > 0) {
        // vsnprintf also writes a closing zero, so one more byte is made and then trimmed off.
        out.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(out.data(), out.size(), format, copy);
        out.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    return out;
}

std::string StrFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = StrFormatV(format, args);
    va_end(args);
    return out;
}

bool FormatBounded(char* buffer, size_t size, const char* format, ...) {
    if (buffer == nullptr || size == 0) return false;
    va_list args;
    va_start(args, format);
    const int needed = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // needed leaves out the closing zero, so 7 characters fit a size of 8 and 8 do not.
    if (needed < 0 || static_cast<size_t>(needed) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

}  // namespace

bool CopyTextCut(char* buffer, size_t size, std::string_view text) {
    if (buffer == nullptr || size == 0) return false;
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    size_t length = text.size();
    const bool cut = length > size - 1;
    if (cut) {
        length = size - 1;
        // The byte after the cut continues a sequence: drop the part of that
        // sequence that would be kept.
        if (IsContinuationByte(text[length])) {
            while (length > 0 && IsContinuationByte(text[length - 1]))
                --length;
            // With size 4, "ab" followed by the bytes E2 82 AC is first cut to 3 bytes; the next
            // byte, 82, continues a sequence, so its lead E2 goes too and "ab" remains.
            if (length > 0 && (static_cast<unsigned char>(text[length - 1]) & 0xC0u) == 0xC0u) --length;
        }
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return !cut;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = AsciiLower(c);
    return out;
}

}  // namespace bm
