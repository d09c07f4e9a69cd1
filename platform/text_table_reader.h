#pragma once
// Reader of the plain-text tables (sky tables, material files, damage
// parameters, traffic and track lists). The whole file is loaded into memory;
// the caller walks it line by line and, within a line, field by field, and
// converts each field as it needs.
//
// Lines: only a carriage return ends a line (one line feed right after it is
// skipped); empty lines and lines whose first character is ";" are skipped;
// characters after the last carriage return form no line.
// Fields: commas, blanks and tabs separate fields, blanks before a field are
// skipped, double quotes group text with separators and may stand anywhere
// in a field (a"b c"d gives "ab cd"); an empty field ends the walk of a line.
//
// Limits: a line holds at most kMaxLineLength characters and a field at most
// kMaxFieldLength. Longer ones are cut: the characters beyond the limit are
// read and dropped, so the next line (or field) starts where it would have
// started without the limit.
//
// The conversions keep the table formats' own rules, which differ from the C
// library's (see each function). Loading uses the process-wide InputFile, so
// loads must not overlap in time; walking a loaded table allocates nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace bm {

class TextTableReader {
public:
    static constexpr size_t kMaxLineLength = 255;
    static constexpr size_t kMaxFieldLength = 127;

    TextTableReader();
    ~TextTableReader() = default;
    TextTableReader(const TextTableReader&) = delete;
    TextTableReader& operator=(const TextTableReader&) = delete;

    // Loads the whole file (a game path, see paths.h). False, with the reader
    // empty, when the file is missing, empty or cannot be read in full.
    [[nodiscard]] bool Load(std::string_view path);

    // Releases the text; the reader is empty again.
    void Clear();

    // Back to the first line, to walk the loaded text again.
    void Rewind();
    // Removes every occurrence of the character from the loaded text (before
    // the walk starts: the cursors go back to the first line).
    void RemoveCharacter(char c);

    // Moves to the next line that is neither empty nor a comment; false at
    // the end of the text.
    bool NextLine();

    // Moves to the next field of the current line; false when the field is
    // empty (at the end of the line, or for an empty field).
    bool NextField();

    // Decimal integer: an optional leading "-", then every character up to the
    // end or a comma counts as (code - '0') without any digit test, so "1.5"
    // gives 85. Wraps like a 32-bit integer.
    int32_t FieldInt() const;

    // Hexadecimal digits from the start of the field up to the first other
    // character (no sign, no prefix: "0x1F" gives 0).
    uint32_t FieldHex() const;

    // Integer with an optional hexadecimal switch: an optional leading "-";
    // decimal digits add decimally and other characters are skipped until a
    // lower-case "x", after which hexadecimal digits add. "0x1f", "x1f" and
    // "31" give 31; "X1F" gives 1.
    int32_t FieldNumber() const;

    // Float: an optional leading "-", digits before and after a ".", every
    // other character skipped; a second "." starts a new fraction ("1.2.5"
    // gives 1.7); no exponent ("1e3" gives 13).
    float FieldFloat() const;

    // The current line and field, zero-terminated.
    const char* Line() const { return line_; }
    const char* Field() const { return field_; }

    bool IsLoaded() const { return text_ != nullptr; }

private:
    void Reset();

    std::unique_ptr<char[]> text_;  // the whole file plus a terminating zero
    const char* readCursor_;        // next character for NextLine
    const char* fieldCursor_;       // next character of line_ for NextField
    char emptyText_ = 0;            // where the cursors point when nothing is loaded
    char line_[kMaxLineLength + 1];
    char field_[kMaxFieldLength + 1];
};

}  // namespace bm
