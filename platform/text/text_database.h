#pragma once
// The front-end database: numbered tables of numbered rows of typed cells
// (integer, float or text), read once from "FrontEnd2\FrontEnd.ds". It holds
// the game's data tables (drivers, tracks, cases, cars, colours, missions,
// locations, option defaults ...) and the UI texts of every language.
//
// Lookups never fail: a missing table, row or cell gives the shared empty
// table, row or cell (the empty cell reads as 0 and as the text ">>LEER<<"),
// and every writer leaves the empty objects unchanged. Callers that must tell
// a missing entry apart compare addresses with GetEmptyTable/Row/Cell.
//
// Texts may embed references to other cells in square brackets; the
// resolver, the UI-text lookups and the text expansion are declared below
// and live in text_references.cpp.
//
// Threads: no lock guards the database. The main thread and the race loading
// thread both read cells; the number texts of DbCell::GetText and the
// rewritten texts of GetUiText live in buffers of the calling thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bm {

// The game path of the database file.
inline constexpr const char* kFrontEndDatabasePath = "FrontEnd2\\FrontEnd.ds";

// Cell types of the file. A type with the bit kDbCellOwnsText set carries a
// text of its own; only kDbCellText is read as a text.
inline constexpr uint8_t kDbCellInt = 1;
inline constexpr uint8_t kDbCellFloat = 2;
inline constexpr uint8_t kDbCellText = 16;
inline constexpr uint8_t kDbCellOwnsText = 16;

// Table names, column names and row texts keep at most this many bytes.
inline constexpr size_t kDbMaxNameLength = 499;

// A sequential little-endian reader over the bytes of a database file. Every
// read is checked against the bytes left: a read past the end fails and puts
// the stream into the failed state, where all further reads fail too.
class DbInputStream {
public:
    DbInputStream(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data == nullptr ? 0 : size) {}
    explicit DbInputStream(std::span<const uint8_t> bytes) : DbInputStream(bytes.data(), bytes.size()) {}

    bool good() const { return !failed_; }
    size_t remaining() const { return failed_ ? 0 : size_ - position_; }
    size_t position() const { return position_; }
    void Fail() { failed_ = true; }

    [[nodiscard]] bool ReadBytes(void* dest, size_t count);
    [[nodiscard]] bool Skip(size_t count);
    [[nodiscard]] bool ReadU8(uint8_t& value) { return ReadBytes(&value, 1); }
    [[nodiscard]] bool ReadU32(uint32_t& value);
    [[nodiscard]] bool ReadI32(int32_t& value);
    // A 4-byte field tag; its bytes are not looked at.
    [[nodiscard]] bool SkipTag() { return Skip(4); }
    // Consumes the next four bytes when they equal tag; otherwise (also when
    // fewer than four bytes are left) consumes nothing and answers false.
    bool ConsumeIfTag(const char (&tag)[5]);
    // True when count items of at least itemSize bytes each can still follow.
    bool CanHold(uint64_t count, uint64_t itemSize) const;

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool failed_ = false;
};

// A reference to one cell: table id, row id, column index.
struct DbRef {
    int32_t table = -1;
    int32_t row = -1;
    int32_t column = -1;
    bool operator==(const DbRef&) const = default;
};

// One typed value: an integer, a float or an owned zero-terminated text.
class DbCell {
public:
    DbCell() = default;  // integer 0
    DbCell(const DbCell& other);
    DbCell(DbCell&& other) noexcept;
    // Copies type and value (duplicating a text); does nothing on the empty
    // cell and on itself.
    DbCell& operator=(const DbCell& other);
    DbCell& operator=(DbCell&& other) noexcept;
    ~DbCell() { FreeText(); }

    // Frees an owned text and makes the cell integer 0 (not on the empty cell).
    void Reset();
    // Reads one cell of the file (see text_database.cpp).
    [[nodiscard]] bool Read(DbInputStream& stream);

    uint8_t type() const { return type_; }
    bool IsEmptyCell() const;

    // Integer as is; float truncated toward zero; text read like atoi; 0 for
    // anything else.
    int32_t GetInt() const;
    // Float as is; integer converted; text read like atof; 0 for anything else.
    float GetFloat() const;
    // A text cell's own text ("" when it has none); an integer formatted with
    // "%d" and a float with "%1.1f" into a buffer of the calling thread, valid
    // until that thread's next number conversion; "" for any other type.
    const char* GetText() const;

    // Store a new value and type, freeing an owned text. Nothing on the empty
    // cell. SetText stores a copy ("" for null).
    void SetInt(int32_t value);
    void SetFloat(float value);
    void SetText(const char* text);
    void SetText(std::string_view text);

private:
    friend DbCell& GetEmptyCell();
    struct EmptyCellTag {};
    explicit DbCell(EmptyCellTag);

    bool OwnsText() const { return (type_ & kDbCellOwnsText) != 0; }
    void FreeText();
    void CopyFrom(const DbCell& other);
    void TakeFrom(DbCell& other) noexcept;

    // Integer and float cells keep their 32 bits; text types own a text.
    union {
        uint32_t bits;
        char* text;
    } value_{0};
    uint8_t type_ = kDbCellInt;
};

// A row: an array of cells, its id, five texts that the file carries with
// each row (kept, not interpreted) and a flag byte (kept).
class DbRow {
public:
    DbRow() = default;
    DbRow(const DbRow&) = default;
    DbRow(DbRow&&) noexcept = default;
    // Copy cells, id, texts and flag; nothing on the empty row or on itself.
    DbRow& operator=(const DbRow& other);
    DbRow& operator=(DbRow&& other) noexcept;
    ~DbRow() = default;

    [[nodiscard]] bool Read(DbInputStream& stream);

    bool IsEmptyRow() const;
    int32_t id() const { return id_; }
    uint8_t flag() const { return flag_; }
    // Row text 0 ... 4 ("" for any other index).
    const std::string& text(int index) const;

    // Number of cells; 0 for the empty row.
    int32_t CellCount() const;
    // The cell, or the empty cell for the empty row, a negative column or a
    // column not below the cell count.
    DbCell& GetCell(int32_t column);
    const DbCell& GetCell(int32_t column) const;
    // Grows with integer-0 cells (a row without cells) or with copies of the
    // last cell whose value is zeroed (integer 0, float 0.0, empty text; other
    // types keep their value); shrinks from the end; the empty row stays at 0.
    // Returns the new count.
    int32_t SetCellCount(int32_t count);

private:
    friend DbRow& GetEmptyRow();
    struct EmptyRowTag {};
    explicit DbRow(EmptyRowTag) {}

    std::vector<DbCell> cells_;
    int32_t id_ = -1;
    std::string texts_[5];
    uint8_t flag_ = 1;
};

// A table: rows by id, a name, an id, a flag byte and a set of column names
// (kept, never looked up).
class DbTable {
public:
    DbTable() = default;
    DbTable(const DbTable&) = default;
    DbTable(DbTable&&) noexcept = default;
    // Nothing on the empty table or on itself.
    DbTable& operator=(const DbTable& other);
    DbTable& operator=(DbTable&& other) noexcept;
    virtual ~DbTable() = default;

    // Removes all rows and sets the id to -1; name, flag and columns stay.
    virtual void Clear();
    [[nodiscard]] bool Read(DbInputStream& stream);

    bool IsEmptyTable() const;
    int32_t id() const { return id_; }
    uint8_t flag() const { return flag_; }
    const std::string& name() const { return name_; }
    const std::set<std::string>& columnNames() const { return columnNames_; }
    const std::map<int32_t, DbRow>& rows() const { return rows_; }

    // The row, or the empty row (always for the empty table).
    DbRow& GetRow(int32_t id);
    const DbRow& GetRow(int32_t id) const;
    DbCell& GetCell(int32_t rowId, int32_t column);
    const DbCell& GetCell(int32_t rowId, int32_t column) const;

    // Stores a row under its id, replacing a row of the same id. Refused (the
    // empty row is returned) for a negative id and on the empty table.
    DbRow& StoreRow(const DbRow& row);
    DbRow& StoreRow(DbRow&& row);

private:
    friend DbTable& GetEmptyTable();
    struct EmptyTableTag {};
    explicit DbTable(EmptyTableTag) {}

    std::string name_;
    std::map<int32_t, DbRow> rows_;
    int32_t id_ = -1;
    uint8_t flag_ = 1;
    std::set<std::string> columnNames_;
};

// The shared empty objects: created on first use, kept to the end of the
// process. The empty cell is a text cell holding ">>LEER<<".
DbTable& GetEmptyTable();
DbRow& GetEmptyRow();
DbCell& GetEmptyCell();

// The text of a cell for readers of data tables, where a missing cell reads
// as no text: "" for the shared empty cell, DbCell::GetText otherwise.
inline const char* CellTextOrEmpty(const DbCell& cell) {
    return cell.IsEmptyCell() ? "" : cell.GetText();
}

// Limits of one reference resolution (ResolveText, ResolveReferences) and of
// one text expansion (ExpandText). A text nesting references to itself grows
// exponentially with the nesting limit; when a resolution has produced its
// output bytes, the rest of it becomes the "<<Stack voll>>" marker. A
// resolution resolves each cell once per depth and copies the result for
// repeated references, so its work follows its output; the work budget (one
// unit per text resolved and per byte of its references) only stops
// databases damaged to make resolving itself expensive, with the same marker.
inline constexpr size_t kResolveOutputBudget = 256 * 1024;
inline constexpr size_t kResolveWorkBudget = 4 * kResolveOutputBudget;
inline constexpr uint32_t kDefaultNestingLimit = 50;
inline constexpr uint32_t kMaxNestingLimit = 200;

// The database.
class TextDatabase {
public:
    TextDatabase() = default;
    TextDatabase(const TextDatabase&) = delete;
    TextDatabase& operator=(const TextDatabase&) = delete;
    virtual ~TextDatabase() = default;

    // No tables, default reference -1, -1, -1, header flag 0, nesting limit 50.
    virtual void Clear();

    // Reads a database file (a game path) through the file reader and adds its
    // tables (the database is not cleared first). A missing, damaged or
    // truncated file is refused as a whole: false, the database unchanged.
    [[nodiscard]] bool Load(std::string_view path);
    // Reads the database format from a stream; all or nothing as Load. The
    // name stands for the data in the log lines (Load gives the path).
    [[nodiscard]] bool Read(DbInputStream& stream, std::string_view name = "text database");
    [[nodiscard]] bool Read(std::span<const uint8_t> bytes, std::string_view name = "text database");

    // Stores a copy of the table under the id, replacing a table of that id.
    // Ignored (the empty table is returned) for a negative id or the empty table.
    DbTable& AddTable(const DbTable& table, int32_t id);
    DbTable& AddTable(DbTable&& table, int32_t id);

    const std::map<int32_t, DbTable>& tables() const { return tables_; }
    DbTable& GetTable(int32_t id);
    const DbTable& GetTable(int32_t id) const;
    DbCell& GetCell(int32_t tableId, int32_t rowId, int32_t column);
    const DbCell& GetCell(int32_t tableId, int32_t rowId, int32_t column) const;
    DbCell& GetCellByRef(const DbRef& ref) { return GetCell(ref.table, ref.row, ref.column); }
    const DbCell& GetCellByRef(const DbRef& ref) const { return GetCell(ref.table, ref.row, ref.column); }

    const DbRef& defaultRef() const { return defaultRef_; }
    void SetDefaultRef(const DbRef& ref) { defaultRef_ = ref; }
    uint8_t headerFlag() const { return headerFlag_; }
    uint32_t nestingLimit() const { return nestingLimit_; }
    // At most kMaxNestingLimit.
    void SetNestingLimit(uint32_t limit);

    // --- References and UI texts (text_references.cpp) ---------------------

    // The text of the referenced cell with all references resolved, starting
    // at depth 1; the empty cell gives ">>LEER<<".
    std::string ResolveText(const DbRef& ref) const;
    std::string ResolveText(int32_t tableId, int32_t rowId, int32_t column) const {
        return ResolveText(DbRef{tableId, rowId, column});
    }
    // The resolver itself: every bracket group of text replaced by the
    // resolved text of the cell it names; ref names the cell being resolved.
    std::string ResolveReferences(std::string_view text, const DbRef& ref, uint32_t depth) const;

    // UI text number index of the current language: the cell's own text, or
    // (when a button placeholder was rewritten) a buffer of the calling thread
    // valid until its next GetUiText call. "<<NODB>>" without a language row.
    const char* GetUiText(int32_t index) const;
    // The text of the cell named by "t:r:c" (the characters after the opening
    // bracket, up to "]"), not resolved; the given text itself when another
    // character appears; "" for a fourth number; "<<NODB>>" without a
    // language row.
    const char* GetRefText(const char* text) const;
    // "[n]" gives UI text n, "[t:r:c]" the cell's text; anything else is
    // returned unchanged (no text gives the empty text).
    const char* LookupText(const char* text) const;
    // Every bracket group replaced by its lookup, repeated over at most 6
    // passes while groups are found. Callers pass 0.
    std::string ExpandText(std::string_view text, int pass = 0) const;

protected:
    // The row of the current language, null when none is set.
    virtual const DbRow* LanguageRow() const { return nullptr; }

private:
    std::map<int32_t, DbTable> tables_;
    DbRef defaultRef_;
    uint8_t headerFlag_ = 0;
    uint32_t nestingLimit_ = kDefaultNestingLimit;
};

// The database the front end owns: adds the row of the current language.
class FrontEndTextDatabase : public TextDatabase {
public:
    // Also forgets the language row (its table is gone).
    void Clear() override;

    const DbRow* languageRow() const { return languageRow_; }
    void SetLanguageRow(const DbRow* row) { languageRow_ = row; }
    // Makes row `language` of table 0 the language row (the empty row when
    // the file lacks it) and {0, language, 1} the default reference.
    void SelectLanguage(int32_t language);

protected:
    const DbRow* LanguageRow() const override { return languageRow_; }

private:
    const DbRow* languageRow_ = nullptr;
};

// The number list "3,15,7": the values in order (no sign; wrapping modulo
// 2^32) followed by the end mark kNumberListEnd. Empty when the text is null,
// does not start with a digit, has two commas in a row, ends with a comma or
// holds any other character.
inline constexpr int32_t kNumberListEnd = static_cast<int32_t>(0xDEADBEEFu);
std::vector<int32_t> ParseNumberList(const char* text);

// "t:r:c" of three runs of decimal digits: the reference; anything else
// gives -1, -1, -1.
DbRef ParseRefTriple(std::string_view text);
DbRef ParseRefTriple(const char* text);
// True for three non-empty runs of digits or minus signs separated by two
// colons and nothing else; false for null.
bool IsRefTriple(std::string_view text);
bool IsRefTriple(const char* text);

}  // namespace bm
