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
    std::deque<DsTable>& tables() { return tables_; }

    void WriteTo(ByteWriter& w) const {
        w.Tag("FEDB").Tag("TCNT").U32(static_cast<uint32_t>(tables_.size()));
        w.Tag("DREF").I32(defaultRef_[0]).I32(defaultRef_[1]).I32(defaultRef_[2]);
        w.Tag("HFLG").U8(headerFlag_);
        for (const DsTable& table : tables_)
            WriteTable(w, table);
    }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        WriteTo(w);
        return w.bytes();
    }

    // A name or text: its length, then (when not empty) the bytes and a zero.
    static void WriteText(ByteWriter& w, std::string_view text) {
        w.U32(static_cast<uint32_t>(text.size()));
        if (!text.empty()) w.Bytes(text).U8(0);
    }

private:
    static void WriteTable(ByteWriter& w, const DsTable& table) {
        w.Tag("TABL").Tag("RCNT").U32(static_cast<uint32_t>(table.rows.size()));
        w.Tag("TBID").I32(table.id).Tag("TFLG").U8(table.flag).Tag("NAME");
        WriteText(w, table.name);
        if (table.hasColumns) {
            w.Tag("Cond").U32(static_cast<uint32_t>(table.columns.size()));
            for (const std::string& column : table.columns)
                WriteText(w, column);
        }
        for (const DsRow& row : table.rows)
            WriteRow(w, row);
    }

    static void WriteRow(ByteWriter& w, const DsRow& row) {
        w.Tag("ROW ").Tag("CCNT").U32(static_cast<uint32_t>(row.cells.size()));
        w.Tag("RWID").I32(row.id).Tag("TXT1");
        WriteText(w, row.texts[0]);
        w.Tag("RFLG").U8(row.flag);
        for (size_t i = 1; i < 5; ++i) {
            w.Tag("TEXT");
            WriteText(w, row.texts[i]);
        }
        for (const DsCell& cell : row.cells) {
            w.U8(cell.type);
            if (cell.WritesText()) {
                WriteText(w, cell.text);
            } else {
                w.U32(cell.bits);
            }
        }
    }

    std::array<int32_t, 3> defaultRef_{-1, -1, -1};
    uint8_t headerFlag_ = 0;
    std::deque<DsTable> tables_;
};

}  // namespace bm::test
