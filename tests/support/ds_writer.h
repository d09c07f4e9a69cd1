#pragma once
// Writer of the front-end database format (".ds", "FrontEnd2\FrontEnd.ds"):
// a header with the default reference, then tables of rows of typed cells.
// Header-only, so that tests, benchmarks and the data-pack tool can use it
// without linking the test support library.
//
//   DsWriter ds;
//   ds.DefaultRef(0, 3, 1);
//   DsTable& texts = ds.Table(0, "Texte").Columns({"Id", "Text"});
//   texts.Row(3).Text("Hello [2]").Int(7).Float(2.5f);
//   std::vector<uint8_t> bytes = ds.Build();
//
// Tables and rows are written in the order they were added; adding a table
// id twice writes two tables (the reader merges them).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

// One cell: a type byte and either a 32-bit value or a text.
struct DsCell {
    uint8_t type = 1;
    uint32_t bits = 0;  // value of a type without the text bit (16)
    std::string text;   // text of a type with the text bit; "" writes length 0
    bool raw = false;   // writes bits even for a type with the text bit

    static DsCell Int(int32_t value) { return {1, static_cast<uint32_t>(value), {}, false}; }
    static DsCell Float(float value) { return {2, std::bit_cast<uint32_t>(value), {}, false}; }
    static DsCell Text(std::string_view value) { return {16, 0, std::string(value), false}; }
    // Any type byte followed by four raw bytes (for a type with the text bit
    // these four bytes are read as the text length).
    static DsCell Raw(uint8_t type, uint32_t bits) { return {type, bits, {}, true}; }

    bool WritesText() const { return (type & 16) != 0 && !raw; }
};

struct DsRow {
    int32_t id = -1;
    uint8_t flag = 1;
    std::array<std::string, 5> texts;  // the five row texts (kept by the reader)
    std::vector<DsCell> cells;

    DsRow& Int(int32_t value) { return Cell(DsCell::Int(value)); }
    DsRow& Float(float value) { return Cell(DsCell::Float(value)); }
    DsRow& Text(std::string_view value) { return Cell(DsCell::Text(value)); }
    DsRow& Raw(uint8_t type, uint32_t bits) { return Cell(DsCell::Raw(type, bits)); }
    DsRow& Cell(DsCell cell) {
        cells.push_back(std::move(cell));
        return *this;
    }
    // Sets the cell at a column (data tables keep one thing per column),
    // filling the columns before it that have no cell with integer 0.
    DsRow& At(size_t column, DsCell cell) {
        if (cells.size() <= column) cells.resize(column + 1, DsCell::Int(0));
        cells[column] = std::move(cell);
        return *this;
    }
    DsRow& RowText(size_t index, std::string_view text) {
        texts.at(index) = std::string(text);
        return *this;
    }
    DsRow& Flag(uint8_t value) {
        flag = value;
        return *this;
    }
};

struct DsTable {
    int32_t id = -1;
    std::string name;
    uint8_t flag = 1;
    bool hasColumns = false;  // writes the "Cond" block of column names
    std::vector<std::string> columns;
    std::deque<DsRow> rows;  // a deque keeps references to earlier rows valid

    // Adds a row (written in the order added; an id may repeat).
    DsRow& Row(int32_t rowId) {
        rows.emplace_back().id = rowId;
        return rows.back();
    }
    DsTable& Columns(std::vector<std::string> names) {
        hasColumns = true;
        columns = std::move(names);
        return *this;
    }
    DsTable& Flag(uint8_t value) {
        flag = value;
        return *this;
    }
};

// Where one field of a written file lies (DsWriter::Build with a layout):
// for tests that damage the file field by field.
enum class DsFieldKind : uint8_t {
    Tag,         // 4 bytes the reader skips
    Cond,        // the tag "Cond" before column names, which the reader looks for
    Count,       // table, row, cell or column count (4 bytes)
    Length,      // length of a name or text (4 bytes)
    Type,        // type byte of a cell
    TableId,     // 4 bytes
    RowId,       // 4 bytes
    DefaultRef,  // one of the three numbers of the header (index = component)
    Flag,        // header, table or row flag (1 byte)
    Value,       // the 4 value bytes of a cell without text
    Text,        // the bytes and terminating zero of a name or text
};
struct DsField {
    size_t offset = 0;
    size_t size = 0;
    DsFieldKind kind = DsFieldKind::Tag;
    // Position in the writer: table, row and cell (or column) indices in the
    // order added, -1 where they do not apply.
    int table = -1;
    int row = -1;
    int index = -1;
};

class DsWriter {
public:
    DsWriter& DefaultRef(int32_t table, int32_t row, int32_t column) {
        defaultRef_ = {table, row, column};
        return *this;
    }
    DsWriter& HeaderFlag(uint8_t flag) {
        headerFlag_ = flag;
        return *this;
    }
    // Adds a table (written in the order added; an id may repeat).
    DsTable& Table(int32_t id, std::string_view name = {}) {
        DsTable& table = tables_.emplace_back();
        table.id = id;
        table.name = std::string(name);
        return table;
    }
    // Sets the cell at {table, row, column} (see DsRow::At), adding the
    // table and the row when the writer has none of that id yet.
    DsWriter& Set(int32_t table, int32_t row, size_t column, DsCell cell) {
        DsTable* t = nullptr;
        for (DsTable& candidate : tables_) {
            if (candidate.id == table) {
                t = &candidate;
                break;
            }
        }
        if (t == nullptr) t = &Table(table);
        DsRow* r = nullptr;
        for (DsRow& candidate : t->rows) {
            if (candidate.id == row) {
                r = &candidate;
                break;
            }
        }
        if (r == nullptr) r = &t->Row(row);
        r->At(column, std::move(cell));
        return *this;
    }
    std::deque<DsTable>& tables() { return tables_; }
    const std::deque<DsTable>& tables() const { return tables_; }

    // Writes the file; with a layout, also where each of its fields lies.
    void WriteTo(ByteWriter& w, std::vector<DsField>* layout = nullptr) const {
        Fields f{w, layout};
        f.Put(DsFieldKind::Tag).Tag("FEDB");
        f.Put(DsFieldKind::Tag).Tag("TCNT");
        f.Put(DsFieldKind::Count).U32(static_cast<uint32_t>(tables_.size()));
        f.Put(DsFieldKind::Tag).Tag("DREF");
        for (int i = 0; i < 3; ++i)
            f.Put(DsFieldKind::DefaultRef, -1, -1, i).I32(defaultRef_[static_cast<size_t>(i)]);
        f.Put(DsFieldKind::Tag).Tag("HFLG");
        f.Put(DsFieldKind::Flag).U8(headerFlag_);
        for (size_t t = 0; t < tables_.size(); ++t)
            WriteTable(f, tables_[t], static_cast<int>(t));
    }

    std::vector<uint8_t> Build(std::vector<DsField>* layout = nullptr) const {
        ByteWriter w;
        WriteTo(w, layout);
        return w.bytes();
    }

    // A name or text: its length, then (when not empty) the bytes and a zero.
    static void WriteText(ByteWriter& w, std::string_view text) {
        Fields f{w, nullptr};
        WriteText(f, text, -1, -1, -1);
    }

private:
    // Records each field's place before it is written.
    struct Fields {
        ByteWriter& w;
        std::vector<DsField>* layout;
        ByteWriter& Put(DsFieldKind kind, int table = -1, int row = -1, int index = -1) {
            if (layout != nullptr) layout->push_back({w.size(), FieldSize(kind), kind, table, row, index});
            return w;
        }
        // Sets the size of a field of variable size just written.
        void End() {
            if (layout != nullptr) layout->back().size = w.size() - layout->back().offset;
        }
        static size_t FieldSize(DsFieldKind kind) {
            return kind == DsFieldKind::Type || kind == DsFieldKind::Flag ? 1 : 4;
        }
    };

    static void WriteText(Fields& f, std::string_view text, int table, int row, int index) {
        f.Put(DsFieldKind::Length, table, row, index).U32(static_cast<uint32_t>(text.size()));
        if (text.empty()) return;
        f.Put(DsFieldKind::Text, table, row, index).Bytes(text).U8(0);
        f.End();
    }

    static void WriteTable(Fields& f, const DsTable& table, int t) {
        f.Put(DsFieldKind::Tag).Tag("TABL");
        f.Put(DsFieldKind::Tag).Tag("RCNT");
        f.Put(DsFieldKind::Count, t).U32(static_cast<uint32_t>(table.rows.size()));
        f.Put(DsFieldKind::Tag).Tag("TBID");
        f.Put(DsFieldKind::TableId, t).I32(table.id);
        f.Put(DsFieldKind::Tag).Tag("TFLG");
        f.Put(DsFieldKind::Flag, t).U8(table.flag);
        f.Put(DsFieldKind::Tag).Tag("NAME");
        WriteText(f, table.name, t, -1, -1);
        if (table.hasColumns) {
            f.Put(DsFieldKind::Cond).Tag("Cond");
            f.Put(DsFieldKind::Count, t).U32(static_cast<uint32_t>(table.columns.size()));
            for (size_t c = 0; c < table.columns.size(); ++c)
                WriteText(f, table.columns[c], t, -1, static_cast<int>(c));
        }
        for (size_t r = 0; r < table.rows.size(); ++r)
            WriteRow(f, table.rows[r], t, static_cast<int>(r));
    }

    static void WriteRow(Fields& f, const DsRow& row, int t, int r) {
        f.Put(DsFieldKind::Tag).Tag("ROW ");
        f.Put(DsFieldKind::Tag).Tag("CCNT");
        f.Put(DsFieldKind::Count, t, r).U32(static_cast<uint32_t>(row.cells.size()));
        f.Put(DsFieldKind::Tag).Tag("RWID");
        f.Put(DsFieldKind::RowId, t, r).I32(row.id);
        f.Put(DsFieldKind::Tag).Tag("TXT1");
        WriteText(f, row.texts[0], t, r, -1);
        f.Put(DsFieldKind::Tag).Tag("RFLG");
        f.Put(DsFieldKind::Flag, t, r).U8(row.flag);
        for (size_t i = 1; i < 5; ++i) {
            f.Put(DsFieldKind::Tag).Tag("TEXT");
            WriteText(f, row.texts[i], t, r, -1);
        }
        for (size_t c = 0; c < row.cells.size(); ++c) {
            const DsCell& cell = row.cells[c];
            const int index = static_cast<int>(c);
            f.Put(DsFieldKind::Type, t, r, index).U8(cell.type);
            if (cell.WritesText()) {
                WriteText(f, cell.text, t, r, index);
            } else {
                f.Put(DsFieldKind::Value, t, r, index).U32(cell.bits);
            }
        }
    }

    std::array<int32_t, 3> defaultRef_{-1, -1, -1};
    uint8_t headerFlag_ = 0;
    std::deque<DsTable> tables_;
};

}  // namespace bm::test
