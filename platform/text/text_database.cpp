#include "platform/text/text_database.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/input_file.h"
#include "platform/log.h"

// File layout of the database (all numbers little-endian; every field but the
// cell contents is preceded by a 4-byte tag that is read and ignored):
//
//   header:  tag, tag, table count (u32), tag, default reference (3 x i32),
//            tag, header flag (u8)                                  33 bytes
//   table:   tag, tag, row count (u32), tag, id (i32), tag, flag (u8),
//            tag, name; then either "Cond", column count (u32) and the column
//            names, or directly the first row; then the rows
//   row:     tag, tag, cell count (u32), tag, id (i32), tag, text 1, tag,
//            flag (u8), tag, text 2, tag, text 3, tag, text 4, tag, text 5,
//            then the cells
//   name / text: length L (u32), then L + 1 bytes (text and a zero) when L > 0
//   cell:    type (u8); a type with bit 16 set is followed by a text (length
//            and bytes as above), any other type by its 4-byte value
//
// Every count and length is checked against the bytes left, so a damaged or
// truncated file fails to read instead of allocating or reading past its end.

namespace bm {
namespace {

// Smallest encodings, used to check counts against the bytes left.
constexpr uint64_t kMinTableBytes = 33;  // header fields and a zero-length name
constexpr uint64_t kMinRowBytes = 65;    // header fields and five zero-length texts
constexpr uint64_t kMinCellBytes = 5;    // type and a value or a zero length
constexpr uint64_t kMinColumnBytes = 4;  // a zero length

// Number texts of DbCell::GetText. One per thread: the race loading thread
// formats cells while the main thread keeps using its own results.
thread_local char t_numberText[2000];

const std::string kNoText;

char* DuplicateText(const char* text, size_t length) {
    char* copy = new char[length + 1];
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Float to integer, truncating toward zero. Values the integer cannot hold
// (and NaN) give INT32_MIN, as the processor's conversion does.
int32_t TruncateToInt(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// atoi on a zero-terminated text, saturating instead of overflowing.
int32_t TextToInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(
        std::clamp<long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Reads a table name, column name or row text: the length, then (when it is
// not 0) length + 1 bytes, of which at most kDbMaxNameLength up to the first
// zero byte are kept. present tells whether the length was not 0.
bool ReadName(DbInputStream& stream, std::string& out, bool* present = nullptr) {
    uint32_t length = 0;
    if (!stream.ReadU32(length)) return false;
    if (present != nullptr) *present = length != 0;
    if (length == 0) {
        out.clear();
        return true;
    }
    const uint64_t total = static_cast<uint64_t>(length) + 1;
    if (!stream.CanHold(total, 1)) {
        stream.Fail();
        return false;
    }
    char buffer[kDbMaxNameLength + 1];
    const size_t keep = static_cast<size_t>(std::min<uint64_t>(total, sizeof buffer));
    if (!stream.ReadBytes(buffer, keep) || !stream.Skip(static_cast<size_t>(total - keep))) return false;
    const size_t limit = std::min<size_t>(length, kDbMaxNameLength);
    out.assign(buffer, static_cast<size_t>(std::find(buffer, buffer + limit, '\0') - buffer));
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// DbInputStream

bool DbInputStream::ReadBytes(void* dest, size_t count) {
    if (failed_ || count > size_ - position_) {
        failed_ = true;
        return false;
    }
    if (count > 0) std::memcpy(dest, data_ + position_, count);
    position_ += count;
    return true;
}

bool DbInputStream::Skip(size_t count) {
    if (failed_ || count > size_ - position_) {
        failed_ = true;
        return false;
    }
    position_ += count;
    return true;
}

bool DbInputStream::ReadU32(uint32_t& value) {
    uint8_t b[4];
    if (!ReadBytes(b, 4)) return false;
    value = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool DbInputStream::ReadI32(int32_t& value) {
    uint32_t bits = 0;
    if (!ReadU32(bits)) return false;
    value = static_cast<int32_t>(bits);
    return true;
}

bool DbInputStream::ConsumeIfTag(const char (&tag)[5]) {
    if (failed_ || size_ - position_ < 4 || std::memcmp(data_ + position_, tag, 4) != 0) return false;
    position_ += 4;
    return true;
}

bool DbInputStream::CanHold(uint64_t count, uint64_t itemSize) const {
    if (failed_) return false;
    const uint64_t left = size_ - position_;
    return itemSize == 0 ? true : count <= left / itemSize;
}

// ---------------------------------------------------------------------------
// Shared empty objects. They are never destroyed, so that databases and rows
// destroyed late at exit can still compare with them.

DbTable& GetEmptyTable() {
    static DbTable& table = *new DbTable(DbTable::EmptyTableTag{});
    return table;
}

DbRow& GetEmptyRow() {
    static DbRow& row = *new DbRow(DbRow::EmptyRowTag{});
    return row;
}

DbCell& GetEmptyCell() {
    static DbCell& cell = *new DbCell(DbCell::EmptyCellTag{});
    return cell;
}

// ---------------------------------------------------------------------------
// DbCell

DbCell::DbCell(EmptyCellTag) : type_(kDbCellText) {
    static constexpr char kEmptyText[] = ">>LEER<<";
    value_.text = DuplicateText(kEmptyText, sizeof kEmptyText - 1);
}

DbCell::DbCell(const DbCell& other) {
    CopyFrom(other);
}

DbCell::DbCell(DbCell&& other) noexcept {
    if (other.IsEmptyCell()) {
        CopyFrom(other);
    } else {
        TakeFrom(other);
    }
}

DbCell& DbCell::operator=(const DbCell& other) {
    if (this == &other || IsEmptyCell()) return *this;
    FreeText();
    CopyFrom(other);
    return *this;
}

DbCell& DbCell::operator=(DbCell&& other) noexcept {
    if (this == &other || IsEmptyCell()) return *this;
    if (other.IsEmptyCell()) return *this = other;
    FreeText();
    TakeFrom(other);
    return *this;
}

bool DbCell::IsEmptyCell() const {
    return this == &GetEmptyCell();
}

void DbCell::FreeText() {
    if (OwnsText()) {
        delete[] value_.text;
        value_.text = nullptr;
    }
}

// Takes type and value of other; this cell holds no text when called.
void DbCell::CopyFrom(const DbCell& other) {
    type_ = other.type_;
    if (other.OwnsText()) {
        value_.text = other.value_.text != nullptr
                          ? DuplicateText(other.value_.text, std::strlen(other.value_.text))
                          : nullptr;
    } else {
        value_.bits = other.value_.bits;
    }
}

// Takes type and value of other and leaves it integer 0; this cell holds no
// text when called.
void DbCell::TakeFrom(DbCell& other) noexcept {
    value_ = other.value_;
    type_ = other.type_;
    other.type_ = kDbCellInt;
    other.value_.bits = 0;
}

void DbCell::Reset() {
    if (IsEmptyCell()) return;
    FreeText();
    type_ = kDbCellInt;
    value_.bits = 0;
}

bool DbCell::Read(DbInputStream& stream) {
    if (IsEmptyCell() || !stream.good()) return false;
    Reset();
    uint8_t type = 0;
    if (!stream.ReadU8(type)) return false;
    if ((type & kDbCellOwnsText) != 0) {
        uint32_t length = 0;
        if (!stream.ReadU32(length)) return false;
        char* text = nullptr;
        if (length != 0) {
            const uint64_t total = static_cast<uint64_t>(length) + 1;
            if (!stream.CanHold(total, 1)) {
                stream.Fail();
                return false;
            }
            text = new char[total];
            if (!stream.ReadBytes(text, static_cast<size_t>(total))) {
                delete[] text;
                return false;
            }
            text[length] = '\0';  // the file's zero, enforced
        }
        type_ = type;
        value_.text = text;
    } else {
        uint32_t bits = 0;
        if (!stream.ReadU32(bits)) return false;
        type_ = type;
        value_.bits = bits;
    }
    return true;
}

int32_t DbCell::GetInt() const {
    switch (type_) {
        case kDbCellInt:
            return static_cast<int32_t>(value_.bits);
        case kDbCellFloat:
            return TruncateToInt(std::bit_cast<float>(value_.bits));
        case kDbCellText:
            return value_.text != nullptr ? TextToInt(value_.text) : 0;
        default:
            return 0;
    }
}

float DbCell::GetFloat() const {
    switch (type_) {
        case kDbCellInt:
            return static_cast<float>(static_cast<int32_t>(value_.bits));
        case kDbCellFloat:
            return std::bit_cast<float>(value_.bits);
        case kDbCellText:
            return value_.text != nullptr ? static_cast<float>(std::atof(value_.text)) : 0.0f;
        default:
            return 0.0f;
    }
}

const char* DbCell::GetText() const {
    switch (type_) {
        case kDbCellInt:
            std::snprintf(t_numberText, sizeof t_numberText, "%d", static_cast<int32_t>(value_.bits));
            return t_numberText;
        case kDbCellFloat:
            std::snprintf(t_numberText, sizeof t_numberText, "%1.1f",
                          static_cast<double>(std::bit_cast<float>(value_.bits)));
            return t_numberText;
        case kDbCellText:
            return value_.text != nullptr ? value_.text : "";
        default:
            // Other types carry no text.
            return "";
    }
}

void DbCell::SetInt(int32_t value) {
    if (IsEmptyCell()) return;
    FreeText();
    type_ = kDbCellInt;
    value_.bits = static_cast<uint32_t>(value);
}

void DbCell::SetFloat(float value) {
    if (IsEmptyCell()) return;
    FreeText();
    type_ = kDbCellFloat;
    value_.bits = std::bit_cast<uint32_t>(value);
}

void DbCell::SetText(const char* text) {
    SetText(std::string_view(text != nullptr ? text : ""));
}

void DbCell::SetText(std::string_view text) {
    if (IsEmptyCell()) return;
    // Copy first: text may be this cell's own.
    char* copy = DuplicateText(text.data(), text.size());
    FreeText();
    type_ = kDbCellText;
    value_.text = copy;
}

// ---------------------------------------------------------------------------
// DbRow

DbRow& DbRow::operator=(const DbRow& other) {
    if (this == &other || IsEmptyRow()) return *this;
    cells_ = other.cells_;
    id_ = other.id_;
    for (int i = 0; i < 5; ++i)
        texts_[i] = other.texts_[i];
    flag_ = other.flag_;
    return *this;
}

DbRow& DbRow::operator=(DbRow&& other) noexcept {
    if (this == &other || IsEmptyRow()) return *this;
    if (other.IsEmptyRow()) return *this = other;
    cells_ = std::move(other.cells_);
    id_ = other.id_;
    for (int i = 0; i < 5; ++i)
        texts_[i] = std::move(other.texts_[i]);
    flag_ = other.flag_;
    return *this;
}

bool DbRow::IsEmptyRow() const {
    return this == &GetEmptyRow();
}

const std::string& DbRow::text(int index) const {
    return index >= 0 && index < 5 ? texts_[index] : kNoText;
}

int32_t DbRow::CellCount() const {
    return IsEmptyRow() ? 0 : static_cast<int32_t>(cells_.size());
}

DbCell& DbRow::GetCell(int32_t column) {
    if (column < 0 || static_cast<size_t>(column) >= cells_.size() || IsEmptyRow()) return GetEmptyCell();
    return cells_[static_cast<size_t>(column)];
}

const DbCell& DbRow::GetCell(int32_t column) const {
    return const_cast<DbRow*>(this)->GetCell(column);
}

int32_t DbRow::SetCellCount(int32_t count) {
    if (IsEmptyRow()) return 0;
    const size_t wanted = count > 0 ? static_cast<size_t>(count) : 0;
    if (wanted == cells_.size()) return static_cast<int32_t>(wanted);
    if (wanted < cells_.size() || cells_.empty()) {
        cells_.resize(wanted);
    } else {
        // New cells copy the last cell's type with a zero value.
        DbCell pattern = cells_.back();
        switch (pattern.type()) {
            case kDbCellInt:
                pattern.SetInt(0);
                break;
            case kDbCellFloat:
                pattern.SetFloat(0.0f);
                break;
            case kDbCellText:
                pattern.SetText("");
                break;
            default:
                break;
        }
        cells_.resize(wanted, pattern);
    }
    return static_cast<int32_t>(wanted);
}

bool DbRow::Read(DbInputStream& stream) {
    if (IsEmptyRow() || !stream.good()) return false;
    uint32_t cellCount = 0;
    if (!stream.SkipTag() || !stream.SkipTag() || !stream.ReadU32(cellCount)) return false;
    uint8_t flag = 1;
    if (!stream.SkipTag() || !stream.ReadI32(id_) || !stream.SkipTag() || !ReadName(stream, texts_[0]) ||
        !stream.SkipTag() || !stream.ReadU8(flag)) {
        return false;
    }
    flag_ = flag;
    for (int i = 1; i < 5; ++i) {
        if (!stream.SkipTag() || !ReadName(stream, texts_[i])) return false;
    }
    if (!stream.CanHold(cellCount, kMinCellBytes)) {
        stream.Fail();
        return false;
    }
    SetCellCount(static_cast<int32_t>(cellCount));
    for (DbCell& cell : cells_) {
        if (!cell.Read(stream)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// DbTable

DbTable& DbTable::operator=(const DbTable& other) {
    if (this == &other || IsEmptyTable()) return *this;
    name_ = other.name_;
    rows_ = other.rows_;
    id_ = other.id_;
    flag_ = other.flag_;
    columnNames_ = other.columnNames_;
    return *this;
}

DbTable& DbTable::operator=(DbTable&& other) noexcept {
    if (this == &other || IsEmptyTable()) return *this;
    if (other.IsEmptyTable()) return *this = other;
    name_ = std::move(other.name_);
    rows_ = std::move(other.rows_);
    id_ = other.id_;
    flag_ = other.flag_;
    columnNames_ = std::move(other.columnNames_);
    return *this;
}

bool DbTable::IsEmptyTable() const {
    return this == &GetEmptyTable();
}

void DbTable::Clear() {
    if (IsEmptyTable()) return;
    rows_.clear();
    id_ = -1;
}

DbRow& DbTable::GetRow(int32_t id) {
    auto it = rows_.find(id);
    return it != rows_.end() ? it->second : GetEmptyRow();
}

const DbRow& DbTable::GetRow(int32_t id) const {
    auto it = rows_.find(id);
    return it != rows_.end() ? it->second : GetEmptyRow();
}

DbCell& DbTable::GetCell(int32_t rowId, int32_t column) {
    return GetRow(rowId).GetCell(column);
}

const DbCell& DbTable::GetCell(int32_t rowId, int32_t column) const {
    return GetRow(rowId).GetCell(column);
}

DbRow& DbTable::StoreRow(const DbRow& row) {
    if (row.id() < 0 || IsEmptyTable()) return GetEmptyRow();
    return rows_.insert_or_assign(row.id(), row).first->second;
}

DbRow& DbTable::StoreRow(DbRow&& row) {
    if (row.id() < 0 || IsEmptyTable()) return GetEmptyRow();
    const int32_t id = row.id();
    return rows_.insert_or_assign(id, std::move(row)).first->second;
}

bool DbTable::Read(DbInputStream& stream) {
    if (IsEmptyTable() || !stream.good()) return false;
    Clear();
    uint32_t rowCount = 0;
    uint8_t flag = 1;
    std::string name;
    bool hasName = false;
    if (!stream.SkipTag() || !stream.SkipTag() || !stream.ReadU32(rowCount) || !stream.SkipTag() ||
        !stream.ReadI32(id_) || !stream.SkipTag() || !stream.ReadU8(flag) || !stream.SkipTag() ||
        !ReadName(stream, name, &hasName)) {
        return false;
    }
    flag_ = flag;
    if (hasName) name_ = std::move(name);

    // Column names follow only after "Cond"; otherwise these bytes begin the
    // first row.
    if (stream.ConsumeIfTag("Cond")) {
        uint32_t columnCount = 0;
        if (!stream.ReadU32(columnCount)) return false;
        if (!stream.CanHold(columnCount, kMinColumnBytes)) {
            stream.Fail();
            return false;
        }
        for (uint32_t i = 0; i < columnCount; ++i) {
            std::string column;
            bool present = false;
            if (!ReadName(stream, column, &present)) return false;
            if (present) columnNames_.insert(std::move(column));
        }
    }

    if (!stream.CanHold(rowCount, kMinRowBytes)) {
        stream.Fail();
        return false;
    }
    for (uint32_t i = 0; i < rowCount; ++i) {
        DbRow row;
        if (!row.Read(stream)) return false;
        if (row.id() >= 0) StoreRow(std::move(row));
    }
    return true;
}

// ---------------------------------------------------------------------------
// TextDatabase

void TextDatabase::Clear() {
    tables_.clear();
    defaultRef_ = DbRef{};
    headerFlag_ = 0;
    nestingLimit_ = kDefaultNestingLimit;
}

void TextDatabase::SetNestingLimit(uint32_t limit) {
    nestingLimit_ = std::min(limit, kMaxNestingLimit);
}

bool TextDatabase::Load(std::string_view path) {
    InputFile* file = OpenInputFile(path);
    if (file == nullptr) {
        LogLine("TextDatabase: cannot open %.*s\n", static_cast<int>(path.size()), path.data());
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeInputFile(file, &bytes)) {
        LogLine("TextDatabase: cannot read %.*s\n", static_cast<int>(path.size()), path.data());
        return false;
    }
    return Read(bytes, path);
}

bool TextDatabase::Read(std::span<const uint8_t> bytes, std::string_view name) {
    DbInputStream stream(bytes);
    return Read(stream, name);
}

bool TextDatabase::Read(DbInputStream& stream, std::string_view name) {
    const int nameLength = static_cast<int>(std::min<size_t>(name.size(), 1024));
    if (!stream.good()) {
        LogLine("TextDatabase: %.*s: no data\n", nameLength, name.data());
        return false;
    }
    uint32_t tableCount = 0;
    DbRef ref;
    uint8_t headerFlag = 0;
    if (!stream.SkipTag() || !stream.SkipTag() || !stream.ReadU32(tableCount) || !stream.SkipTag() ||
        !stream.ReadI32(ref.table) || !stream.ReadI32(ref.row) || !stream.ReadI32(ref.column) ||
        !stream.SkipTag() || !stream.ReadU8(headerFlag)) {
        LogLine("TextDatabase: %.*s: file header truncated\n", nameLength, name.data());
        return false;
    }
    if (!stream.CanHold(tableCount, kMinTableBytes)) {
        LogLine("TextDatabase: %.*s: table count %u does not fit the file\n", nameLength, name.data(),
                tableCount);
        return false;
    }

    // All tables are read before any is stored: a damaged file changes nothing.
    std::vector<DbTable> read;
    read.reserve(tableCount);
    for (uint32_t i = 0; i < tableCount; ++i) {
        DbTable& table = read.emplace_back();
        if (!table.Read(stream)) {
            LogLine(
                "TextDatabase: %.*s: table %u of %u damaged or truncated near byte %zu; the file is "
                "refused\n",
                nameLength, name.data(), i, tableCount, stream.position());
            return false;
        }
    }

    defaultRef_ = ref;
    headerFlag_ = headerFlag;
    for (DbTable& table : read) {
        const int32_t id = table.id();
        if (id < 0) continue;
        auto it = tables_.find(id);
        if (it == tables_.end()) {
            AddTable(std::move(table), id);
            continue;
        }
        // A second table of the same id adds its rows to the first, replacing
        // rows of equal id; the first table's name, flag and columns stay.
        for (const auto& [rowId, row] : table.rows())
            it->second.StoreRow(row);
    }
    return true;
}

DbTable& TextDatabase::AddTable(const DbTable& table, int32_t id) {
    if (id < 0 || table.IsEmptyTable()) return GetEmptyTable();
    return tables_.insert_or_assign(id, table).first->second;
}

DbTable& TextDatabase::AddTable(DbTable&& table, int32_t id) {
    if (id < 0 || table.IsEmptyTable()) return GetEmptyTable();
    return tables_.insert_or_assign(id, std::move(table)).first->second;
}

DbTable& TextDatabase::GetTable(int32_t id) {
    auto it = tables_.find(id);
    return it != tables_.end() ? it->second : GetEmptyTable();
}

const DbTable& TextDatabase::GetTable(int32_t id) const {
    auto it = tables_.find(id);
    return it != tables_.end() ? it->second : GetEmptyTable();
}

DbCell& TextDatabase::GetCell(int32_t tableId, int32_t rowId, int32_t column) {
    return GetTable(tableId).GetRow(rowId).GetCell(column);
}

const DbCell& TextDatabase::GetCell(int32_t tableId, int32_t rowId, int32_t column) const {
    return GetTable(tableId).GetRow(rowId).GetCell(column);
}

// ---------------------------------------------------------------------------
// FrontEndTextDatabase

void FrontEndTextDatabase::Clear() {
    TextDatabase::Clear();
    languageRow_ = nullptr;
}

void FrontEndTextDatabase::SelectLanguage(int32_t language) {
    languageRow_ = &GetTable(0).GetRow(language);
    SetDefaultRef(DbRef{0, language, 1});
}

// ---------------------------------------------------------------------------
// Number lists

std::vector<int32_t> ParseNumberList(const char* text) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') return {};
    size_t count = 1;
    bool afterComma = false;
    for (const char* p = text + 1; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            afterComma = false;
        } else if (*p == ',') {
            if (afterComma) return {};
            afterComma = true;
            ++count;
        } else {
            return {};
        }
    }
    if (afterComma) return {};

    std::vector<int32_t> values;
    values.reserve(count + 1);
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ',') {
            values.push_back(static_cast<int32_t>(value));
            value = 0;
        } else {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        }
    }
    values.push_back(static_cast<int32_t>(value));
    values.push_back(kNumberListEnd);
    return values;
}

}  // namespace bm
