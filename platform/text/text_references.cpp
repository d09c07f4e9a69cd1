// References between texts of the database, UI texts and text expansion.
//
// A text is made of literal runs and bracket groups. A group starts at "["
// and ends at its matching "]" (inner brackets nest; a group never closed
// runs to the end of the text). The resolver replaces each group by the
// resolved text of the cell it names:
//   t:r:c   table t, row r, column c (digits only; a minus sign names no table)
//   r:c     the default reference with row and/or column replaced (either
//           part may be empty)
//   n       column n (above 0) of the default reference's row
// and a group holding brackets is resolved first and then read as one of
// these. Problems show as markers inside the text.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/text_database.h"

namespace bm {
namespace {

constexpr std::string_view kStackFull = "<<Stack voll>>";
constexpr const char* kNoDatabase = "<<NODB>>";

constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number like atoi does (leading blanks, a sign, the leading digits,
// 0 without digits), saturating instead of overflowing.
int32_t LeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), kIntMax + 1);
    value = negative ? -value : std::min(value, kIntMax);
    return static_cast<int32_t>(value);
}

// The position of the "]" that closes the group starting at text[open]
// (inner brackets nest), or the end of the text for a group never closed.
size_t GroupClose(std::string_view text, size_t open) {
    int level = 1;
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '[') {
            ++level;
        } else if (text[i] == ']' && --level == 0) {
            return i;
        }
    }
    return text.size();
}

// One resolution: the database, the nesting limit and the budget shared by
// all its nested calls. Every call writes into the output of its caller, so
// the text is built once; only a group that holds brackets is resolved into
// a buffer of its own first.
//
// A cell's resolved text depends only on the cell and the depth it starts
// at. A text that references the same cells over and over (each reference
// repeated at every level makes the work exponential in the nesting limit)
// therefore remembers each cell's result per depth once it has resolved many
// cells, and copies it for every further reference: such a text resolves in
// work proportional to its output, and only its output budget cuts it. The
// work budget counts the resolutions that really run and the bytes of their
// references; only damaged databases reach it.
class Resolver {
public:
    explicit Resolver(const TextDatabase& db) : db_(db) {}

    void Resolve(std::string& out, std::string_view text, const DbRef& ref, uint32_t depth);

private:
    void ResolveGroup(std::string& out, std::string_view inner, uint32_t& depth);
    void ResolveCell(std::string& out, const DbCell& cell, const DbRef& ref, uint32_t depth);
    void AppendError(std::string& out, std::string_view inner, std::string_view reason);

    // Both answer false once the budget is used up; the marker then ends the
    // output and every caller returns at once.
    bool Spend(std::string& out, size_t units);
    bool Append(std::string& out, std::string_view piece);

    // Cells resolved before results are remembered: most texts hold a few
    // references and never pay for the map.
    static constexpr uint32_t kRememberAfter = 64;

    const TextDatabase& db_;
    size_t workLeft_ = kResolveWorkBudget;
    size_t outputLeft_ = kResolveOutputBudget;
    bool exhausted_ = false;
    uint32_t cellsResolved_ = 0;
    std::map<std::pair<const DbCell*, uint32_t>, std::string> resolvedCells_;
};

bool Resolver::Spend(std::string& out, size_t units) {
    if (exhausted_) return false;
    if (units > workLeft_) {
        exhausted_ = true;
        out += kStackFull;
        return false;
    }
    workLeft_ -= units;
    return true;
}

bool Resolver::Append(std::string& out, std::string_view piece) {
    if (exhausted_) return false;
    if (piece.size() > outputLeft_) {
        exhausted_ = true;
        out += kStackFull;
        return false;
    }
    outputLeft_ -= piece.size();
    out += piece;
    return true;
}

void Resolver::AppendError(std::string& out, std::string_view inner, std::string_view reason) {
    std::string marker = "<<Referenzfehler:[";
    marker += inner;
    marker += reason;
    Append(out, marker);
}

void Resolver::Resolve(std::string& out, std::string_view text, const DbRef& ref, uint32_t depth) {
    if (depth > db_.nestingLimit()) {
        Append(out, kStackFull);
        return;
    }
    if (!Spend(out, 1)) return;
    // One depth counter for all groups of this text: every nested resolution
    // raises it, and it is never lowered again.
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            const size_t next = std::min(text.find('[', i), text.size());
            if (!Append(out, text.substr(i, next - i))) return;
            i = next;
            continue;
        }
        const size_t end = GroupClose(text, i);
        if (!Spend(out, end - i + 1)) return;
        std::string_view inner = text.substr(i + 1, end - (i + 1));
        i = end < text.size() ? end + 1 : text.size();

        std::string resolvedInner;
        if (inner.find('[') != std::string_view::npos) {
            ++depth;
            Resolve(resolvedInner, inner, ref, depth);
            if (exhausted_) {
                out += kStackFull;
                return;
            }
            inner = resolvedInner;
        }
        ResolveGroup(out, inner, depth);
        if (exhausted_) return;
    }
}

void Resolver::ResolveGroup(std::string& out, std::string_view inner, uint32_t& depth) {
    const auto colons = std::count(inner.begin(), inner.end(), ':');
    if (colons > 2) {
        AppendError(out, inner, "](zu viele ':')>>");
        return;
    }
    if (IsRefTriple(inner)) {
        const DbRef target = ParseRefTriple(inner);
        if (db_.GetTable(target.table).IsEmptyTable()) {
            AppendError(out, inner, "](Tabellen-ID nicht gefunden)>>");
            return;
        }
        ++depth;
        ResolveCell(out, db_.GetCellByRef(target), target, depth);
        return;
    }
    // "r:c" and "n" name a cell relative to the default reference.
    DbRef target = db_.defaultRef();
    std::string_view notFound;
    if (colons > 0) {
        const size_t colon = inner.find(':');
        const std::string_view rowPart = inner.substr(0, colon);
        std::string_view columnPart = inner.substr(colon + 1);
        columnPart = columnPart.substr(0, columnPart.find(':'));
        if (!rowPart.empty()) target.row = LeadingInt(rowPart);
        if (!columnPart.empty()) target.column = LeadingInt(columnPart);
        notFound = "](Tabellenname nicht gefunden)>>";
    } else {
        const int32_t column = LeadingInt(inner);
        if (column <= 0) {
            std::string marker = "<<Unklare Referenz:[";
            marker += inner;
            marker += "]>>";
            Append(out, marker);
            return;
        }
        target.column = column;
        notFound = "](Zelle nicht gefunden)>>";
    }
    const DbCell& cell = db_.GetCellByRef(target);
    if (cell.IsEmptyCell()) {
        AppendError(out, inner, notFound);
        return;
    }
    ++depth;
    ResolveCell(out, cell, target, depth);
}

void Resolver::ResolveCell(std::string& out, const DbCell& cell, const DbRef& ref, uint32_t depth) {
    const bool remember = ++cellsResolved_ > kRememberAfter;
    if (remember) {
        const auto found = resolvedCells_.find({&cell, depth});
        if (found != resolvedCells_.end()) {
            Append(out, found->second);
            return;
        }
    }
    const size_t start = out.size();
    if (cell.type() == kDbCellInt || cell.type() == kDbCellFloat) {
        // A number text lives in the thread's conversion buffer, which the
        // nested resolution may reuse: work on a copy.
        const std::string number = cell.GetText();
        Resolve(out, number, ref, depth);
    } else {
        Resolve(out, cell.GetText(), ref, depth);
    }
    if (remember && !exhausted_) resolvedCells_.emplace(std::pair{&cell, depth}, out.substr(start));
}

struct Placeholder {
    std::string_view name;
    std::string_view replacement;
};
constexpr Placeholder kPlaceholders[] = {
    {"2431::A_Button", "${AButton}"},
    {"2432::B_Button", "${BButton}"},
    {"2433::X_Button", "${XButton}"},
    {"2434::Y_Button", "${YButton}"},
};

// Rewritten UI texts. One per thread: the race loading thread fetches UI
// texts while the main thread keeps using its own.
constexpr size_t kUiTextBufferSize = 512;
constexpr size_t kUiTextMaxLength = 510;
constexpr size_t kPlaceholderNameLength = 78;
thread_local char t_uiText[kUiTextBufferSize];

// The triple "t:r:c": runs of characters accepted by isPart, at least one
// each, separated by two colons and nothing else.
template <typename IsPart>
bool ScanTriple(std::string_view text, IsPart isPart, int64_t* values) {
    int part = 0;
    size_t runLength = 0;
    for (char c : text) {
        if (c == ':') {
            if (runLength == 0 || part == 2) return false;
            ++part;
            runLength = 0;
        } else if (isPart(c)) {
            if (values != nullptr) values[part] = std::min<int64_t>(values[part] * 10 + (c - '0'), kIntMax);
            ++runLength;
        } else {
            return false;
        }
    }
    return part == 2 && runLength > 0;
}

}  // namespace

std::string TextDatabase::ResolveReferences(std::string_view text, const DbRef& ref, uint32_t depth) const {
    std::string out;
    Resolver resolver(*this);
    resolver.Resolve(out, text, ref, depth);
    return out;
}

std::string TextDatabase::ResolveText(const DbRef& ref) const {
    const std::string text = GetCellByRef(ref).GetText();
    return ResolveReferences(text, ref, 1);
}

const char* TextDatabase::GetUiText(int32_t index) const {
    const DbRow* row = LanguageRow();
    if (row == nullptr) return kNoDatabase;
    const char* text = row->GetCell(index).GetText();

    // "{{name}}" placeholders: the four button names become the layout's
    // glyph escapes, any other name vanishes; a single brace is a character.
    char* out = t_uiText;
    size_t length = 0;
    bool inName = false;
    bool closed = false;
    char name[kPlaceholderNameLength + 1];
    size_t nameLength = 0;
    for (const char* p = text; *p != '\0' && length < kUiTextMaxLength; ++p) {
        if (!inName) {
            if (p[0] == '{' && p[1] == '{') {
                inName = true;
                nameLength = 0;
                ++p;
            } else {
                out[length++] = *p;
            }
            continue;
        }
        if (p[0] == '}' && p[1] == '}') {
            ++p;
            inName = false;
            closed = true;
            const std::string_view found(name, nameLength);
            for (const Placeholder& placeholder : kPlaceholders) {
                if (placeholder.name != found) continue;
                if (length + placeholder.replacement.size() < kUiTextMaxLength) {
                    std::memcpy(out + length, placeholder.replacement.data(), placeholder.replacement.size());
                    length += placeholder.replacement.size();
                }
                break;
            }
        } else if (nameLength < kPlaceholderNameLength) {
            name[nameLength++] = *p;
        }
    }
    if (!closed) return text;
    out[length] = '\0';
    return out;
}

const char* TextDatabase::GetRefText(const char* text) const {
    if (LanguageRow() == nullptr) return kNoDatabase;
    if (text == nullptr) return "";
    int64_t numbers[3] = {0, 0, 0};
    int part = 0;
    for (const char* p = text; *p != '\0' && *p != ']'; ++p) {
        if (IsDigit(*p)) {
            numbers[part] = std::min<int64_t>(numbers[part] * 10 + (*p - '0'), kIntMax);
        } else if (*p == ':') {
            // A fourth number has no cell to name.
            if (part == 2) return "";
            ++part;
        } else {
            return text;
        }
    }
    return GetCell(static_cast<int32_t>(numbers[0]), static_cast<int32_t>(numbers[1]),
                   static_cast<int32_t>(numbers[2]))
        .GetText();
}

const char* TextDatabase::LookupText(const char* text) const {
    if (text == nullptr) return "";
    const size_t length = std::strlen(text);
    if (length < 3 || text[0] != '[' || text[length - 1] != ']') return text;
    int64_t number = 0;
    for (size_t i = 1; i + 1 < length; ++i) {
        if (text[i] == ':') return GetRefText(text + 1);
        if (!IsDigit(text[i])) return text;
        number = std::min<int64_t>(number * 10 + (text[i] - '0'), kIntMax);
    }
    return GetUiText(static_cast<int32_t>(number));
}

std::string TextDatabase::ExpandText(std::string_view text, int pass) const {
    constexpr int kMaxPasses = 6;
    if (pass >= kMaxPasses) return std::string(text);
    std::string result;
    bool found = false;
    size_t i = 0;
    while (i < text.size()) {
        std::string_view piece;
        std::string group;
        if (text[i] == '[') {
            const size_t close = text.find(']', i);
            if (close == std::string_view::npos) return std::string(text);
            group.assign(text.substr(i, close + 1 - i));
            piece = LookupText(group.c_str());
            found = true;
            i = close + 1;
        } else {
            const size_t next = std::min(text.find('[', i), text.size());
            piece = text.substr(i, next - i);
            i = next;
        }
        // Texts that keep expanding into more references would grow without
        // bound over the passes; the output of one pass is limited.
        if (result.size() + piece.size() > kResolveOutputBudget) {
            result += kStackFull;
            return result;
        }
        result += piece;
    }
    return found ? ExpandText(result, pass + 1) : result;
}

DbRef ParseRefTriple(std::string_view text) {
    int64_t values[3] = {0, 0, 0};
    if (!ScanTriple(text, IsDigit, values)) return DbRef{};
    return DbRef{static_cast<int32_t>(values[0]), static_cast<int32_t>(values[1]),
                 static_cast<int32_t>(values[2])};
}

DbRef ParseRefTriple(const char* text) {
    return text != nullptr ? ParseRefTriple(std::string_view(text)) : DbRef{};
}

bool IsRefTriple(std::string_view text) {
    return ScanTriple(
        text, [](char c) { return IsDigit(c) || c == '-'; }, nullptr);
}

bool IsRefTriple(const char* text) {
    return text != nullptr && IsRefTriple(std::string_view(text));
}

}  // namespace bm
