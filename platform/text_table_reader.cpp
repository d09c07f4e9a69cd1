/*
 * Turns a table file held in one heap buffer into numbers in three stages: a line is copied out of
 * the buffer, a field is copied out of that line, and the conversions read that field copy. Two
 * cursors carry the progress, one in the buffer and one in the line copy, so a caller loads, then
 * calls NextLine, then NextField, then a conversion. NextLine leaves the field copy as it was, so
 * a conversion needs a NextField before it to see the new line.
 */
#include "platform/text_table_reader.h"

#include <new>

#include "platform/input_file.h"
#include "platform/strings.h"

namespace bm {
namespace {

// Character codes count as signed bytes, as the table files were written for
// (a byte of 128 or more is a negative code and never a digit).
int Code(char c) {
    return static_cast<signed char>(c);
}

// The text after an optional leading "-"; negative tells whether it was there.
const char* AfterSign(const char* text, bool* negative) {
    *negative = *text == '-';
    return *negative ? text + 1 : text;
}

}  // namespace

TextTableReader::TextTableReader() {
    Reset();
}

void TextTableReader::Reset() {
    text_.reset();
    emptyText_ = 0;
    // Pointing at a real zero character instead of null lets NextLine and NextField read through
    // the cursors with nothing loaded; both then answer false.
    readCursor_ = &emptyText_;
    fieldCursor_ = &emptyText_;
    line_[0] = 0;
    field_[0] = 0;
}

void TextTableReader::Clear() {
    Reset();
}

void TextTableReader::Rewind() {
    if (!text_) return;
    readCursor_ = text_.get();
    fieldCursor_ = &emptyText_;
    line_[0] = 0;
    field_[0] = 0;
}

void TextTableReader::RemoveCharacter(char c) {
    if (!text_ || c == 0) return;
    // Compacts in place: out never runs ahead of in, so no character is overwritten before it is
    // read.
    char* out = text_.get();
    for (const char* in = text_.get(); *in != 0; ++in)
        if (*in != c) *out++ = *in;
    *out = 0;
    Rewind();
}

bool TextTableReader::Load(std::string_view path) {
    Reset();
    InputFile* file = OpenInputFile(path);
    if (file == nullptr) return false;
    const uint32_t size = file->size;
    if (size == 0) {
        CloseInputFile(file);
        return false;
    }
    // Widening before the + 1 keeps the largest 32-bit size from wrapping to 0 where size_t is 64
    // bits.
    std::unique_ptr<char[]> text(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!text) {
        CloseInputFile(file);
        return false;
    }
    const uint32_t got = ReadInputFile(file, text.get(), size);
    CloseInputFile(file);
    if (got < size) return false;
    text[size] = 0;
    text_ = std::move(text);
    readCursor_ = text_.get();
    return true;
}

bool TextTableReader::NextLine() {
    for (;;) {
        size_t length = 0;
        for (;;) {
            const char c = *readCursor_;
            // The cursor stays on the zero, so further calls keep answering false until Rewind or
            // a new Load.
            if (c == 0) {
                // A last line without a line end is no line.
                line_[0] = 0;
                fieldCursor_ = line_;
                return false;
            }
            ++readCursor_;
            if (c == '\r') {
                if (*readCursor_ == '\n') ++readCursor_;
                break;
            }
            // Characters beyond the limit are dropped; the line still ends at
            // its carriage return.
            if (length < kMaxLineLength) line_[length++] = c;
        }
        line_[length] = 0;
        if (length == 0 || line_[0] == ';') continue;
        fieldCursor_ = line_;
        return true;
    }
}

bool TextTableReader::NextField() {
    size_t length = 0;
    bool quoted = false;
    auto append = [&](char c) {
        if (length < kMaxFieldLength) field_[length++] = c;
    };
    while (*fieldCursor_ != 0) {
        const char c = *fieldCursor_++;
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            append(c);
        } else if (c == ',') {
            break;
        } else if (c == ' ' || c == '\t') {
            // Only this one blank is consumed: in "a ,b" the next call meets the comma first and
            // reports an empty field.
            if (length > 0) break;
        } else {
            append(c);
        }
    }
    field_[length] = 0;
    return length > 0;
}

int32_t TextTableReader::FieldInt() const {
    bool negative = false;
    const char* p = AfterSign(field_, &negative);
    uint32_t value = 0;
    for (; *p != 0 && *p != ','; ++p) {
        // For "1.5" the value goes 1, then 1 * 10 - 2 = 8, then 85. Unsigned arithmetic makes the
        // wrap well defined.
        value = value * 10u + static_cast<uint32_t>(Code(*p) - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t TextTableReader::FieldHex() const {
    uint32_t value = 0;
    int digit;
    for (const char* p = field_; (digit = HexDigitValue(*p)) >= 0; ++p)
        value = value * 16u + static_cast<uint32_t>(digit);
    return value;
}

int32_t TextTableReader::FieldNumber() const {
    bool negative = false;
    const char* p = AfterSign(field_, &negative);
    bool hex = false;
    uint32_t value = 0;
    for (; *p != 0; ++p) {
        const int c = Code(*p);
        if (c == 'x') {
            // The value so far is kept, not cleared: "10x1" gives 10 * 16 + 1 = 161.
            hex = true;
        } else if (!hex) {
            if (c >= '0' && c <= '9') value = value * 10u + static_cast<uint32_t>(c - '0');
        } else {
            int digit;
            if (c >= 'a') {
                digit = c - 'a' + 10;
            } else if (c >= 'A') {
                digit = c - 'A' + 10;
            } else {
                digit = c - '0';
            }
            // Drops what the subtraction leaves out of range, such as "g", which comes out as 16.
            if (digit >= 0 && digit <= 15) value = value * 16u + static_cast<uint32_t>(digit);
        }
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

float TextTableReader::FieldFloat() const {
    bool negative = false;
    const char* p = AfterSign(field_, &negative);
    float value = 0.0f;
    float divisor = 0.0f;
    for (; *p != 0; ++p) {
        const char c = *p;
        if (c == '.') {
            // A zero divisor means no point has been seen yet. In "1.2.5" the second point sets it
            // back to 1, so the 5 adds 0.5 to 1.2.
            divisor = 1.0f;
        } else if (c >= '0' && c <= '9') {
            const float digit = static_cast<float>(c - '0');
            if (divisor == 0.0f) {
                value = value * 10.0f + digit;
            } else {
                divisor *= 10.0f;
                value += digit / divisor;
            }
        }
    }
    // Subtracting from -0.0f keeps the sign of zero: "-0" gives -0.0, where 0.0f - value would
    // give +0.0.
    return negative ? -0.0f - value : value;
}

}  // namespace bm
