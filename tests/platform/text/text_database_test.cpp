/*
 * Checks reading the text database's binary format, the cell conversions and the lookups. DsWriter
 * builds a file in memory, Read parses it, and the tests compare tables, rows and cells with what
 * was written; later tests load the same bytes through the file reader. Two rules run through the
 * tests: a refused read leaves the earlier content as it was, and a lookup that finds nothing
 * returns a shared empty object that ignores writes. Dump turns a whole database into text so that
 * such before-and-after states can be compared at once.
 */
#include "platform/text/text_database.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ds_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::DsWriter;

// A file with every feature of the format: a header, tables with and without
// column names, row texts and flags, and cells of every kind.
DsWriter RichFile() {
    DsWriter ds;
    ds.DefaultRef(0, 2, 1).HeaderFlag(7);
    test::DsTable& texts = ds.Table(0, "Texte").Columns({"Id", "Deutsch", "Id", ""}).Flag(3);
    texts.Row(2).RowText(0, "de").RowText(4, "last").Flag(0).Text("Hallo").Text("").Int(-7).Float(2.26f);
    texts.Row(3).Text("Hello").Int(12);
    test::DsTable& cars = ds.Table(23, "Autos");
    // Type 7 is one the reader doesn't know, and 0x11 below carries a text without being a text
    // cell. Each has another cell after it, which reads correctly only if the reader steps over
    // the right number of bytes.
    cars.Row(1).Int(1).Int(2).Raw(7, 0x12345678).Text("Kombi");
    cars.Row(5).Cell({0x11, 0, "owned", false}).Float(-2.9f);
    ds.Table(50);  // no rows, no name
    return ds;
}

TEST(TextDatabaseRead, ReadsHeaderTablesRowsAndCells) {
    TextDatabase db;
    ASSERT_TRUE(db.Read(RichFile().Build()));
    EXPECT_EQ(db.defaultRef(), (DbRef{0, 2, 1}));
    EXPECT_EQ(db.headerFlag(), 7);
    EXPECT_EQ(db.tables().size(), 3u);

    const DbTable& texts = db.GetTable(0);
    EXPECT_EQ(texts.id(), 0);
    EXPECT_EQ(texts.name(), "Texte");
    EXPECT_EQ(texts.flag(), 3);
    // Duplicate column names collapse; a name of length 0 is skipped.
    EXPECT_EQ(texts.columnNames(), (std::set<std::string>{"Deutsch", "Id"}));

    const DbRow& row = texts.GetRow(2);
    EXPECT_EQ(row.id(), 2);
    EXPECT_EQ(row.flag(), 0);
    EXPECT_EQ(row.text(0), "de");
    // Text 1 was not set in the file, between 0 and 4 that were; it must read as empty and not
    // shift the others.
    EXPECT_EQ(row.text(1), "");
    EXPECT_EQ(row.text(4), "last");
    ASSERT_EQ(row.CellCount(), 4);
    EXPECT_STREQ(row.GetCell(0).GetText(), "Hallo");
    EXPECT_EQ(row.GetCell(2).GetInt(), -7);
    EXPECT_EQ(row.GetCell(3).type(), kDbCellFloat);

    // A table without "Cond" reads its first row from the bytes it looked at.
    const DbTable& cars = db.GetTable(23);
    EXPECT_TRUE(cars.columnNames().empty());
    EXPECT_EQ(cars.rows().size(), 2u);
    EXPECT_STREQ(cars.GetCell(1, 3).GetText(), "Kombi");
    EXPECT_STREQ(db.GetCell(23, 5, 0).GetText(), "") << "type 0x11 owns a text but is no text cell";
    EXPECT_EQ(db.GetTable(50).rows().size(), 0u);
    // Compares addresses: the reference {23, 1, 1} means table, row and column, and must lead to
    // the same cell object, not a copy.
    EXPECT_EQ(&db.GetCellByRef(DbRef{23, 1, 1}), &cars.GetCell(1, 1));
}

TEST(TextDatabaseRead, SameTableIdTwiceMergesRowsAndKeepsTheFirstNameAndFlag) {
    DsWriter ds;
    ds.Table(9, "first").Flag(2).Row(1).Text("A");
    // back() is the table just added, so this row joins the first table 9. Row 2 occurs in both
    // tables, and the later "C" replaces "B".
    ds.tables().back().Row(2).Text("B");
    ds.Table(9, "second").Flag(5).Row(2).Text("C");
    ds.tables().back().Row(3).Text("D");
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    const DbTable& t = db.GetTable(9);
    EXPECT_EQ(t.name(), "first");
    EXPECT_EQ(t.flag(), 2);
    ASSERT_EQ(t.rows().size(), 3u);
    EXPECT_STREQ(t.GetCell(1, 0).GetText(), "A");
    EXPECT_STREQ(t.GetCell(2, 0).GetText(), "C");
    EXPECT_STREQ(t.GetCell(3, 0).GetText(), "D");
}

TEST(TextDatabaseRead, RowsAndTablesWithNegativeIdsAreReadAndDropped) {
    // A dropped row or table must still be parsed to its end, or what follows would be read from
    // the wrong offset. Within table 4 the two rows with id 1 also show that the last one wins.
    DsWriter ds;
    ds.Table(4).Row(-1).Text("dropped");
    ds.tables().back().Row(1).Text("kept");
    ds.tables().back().Row(1).Text("replaced");
    ds.Table(-1, "gone").Row(1).Int(1);
    ds.Table(6).Row(0).Int(6);
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    EXPECT_EQ(db.tables().size(), 2u);
    EXPECT_TRUE(db.GetTable(-1).IsEmptyTable());
    EXPECT_EQ(db.GetTable(4).rows().size(), 1u);
    EXPECT_STREQ(db.GetCell(4, 1, 0).GetText(), "replaced");
    EXPECT_EQ(db.GetCell(6, 0, 0).GetInt(), 6) << "the table after the dropped one is in step";
}

TEST(TextDatabaseRead, OverlongNamesKeep499BytesAndTheFileStaysInStep) {
    // Of the 600 bytes the reader keeps kDbMaxNameLength but must skip the rest too. The cell
    // "after" would come out wrong if the surplus were left in the stream.
    const std::string longName(600, 'n');
    DsWriter ds;
    ds.Table(1, longName).Row(1).RowText(2, longName).Text("after");
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    EXPECT_EQ(db.GetTable(1).name(), std::string(kDbMaxNameLength, 'n'));
    EXPECT_EQ(db.GetTable(1).GetRow(1).text(2), std::string(kDbMaxNameLength, 'n'));
    EXPECT_STREQ(db.GetCell(1, 1, 0).GetText(), "after");
}

TEST(TextDatabaseRead, EveryTruncatedPrefixIsRefusedAndChangesNothing) {
    const std::vector<uint8_t> full = RichFile().Build();
    DsWriter before;
    before.DefaultRef(1, 1, 1).Table(99, "before").Row(1).Text("kept");
    // Starts at length 0, so an empty file is refused as well. Each length gets a fresh database
    // holding the old content, because the point is that a read failing halfway leaves nothing
    // behind.
    for (size_t length = 0; length < full.size(); ++length) {
        TextDatabase db;
        ASSERT_TRUE(db.Read(before.Build()));
        const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<ptrdiff_t>(length));
        ASSERT_FALSE(db.Read(prefix)) << "prefix of " << length << " bytes";
        EXPECT_EQ(db.tables().size(), 1u);
        EXPECT_EQ(db.defaultRef(), (DbRef{1, 1, 1}));
        EXPECT_STREQ(db.GetCell(99, 1, 0).GetText(), "kept");
    }
    // The whole file reads, so the failures above come from the cuts and not from a file that was
    // bad to begin with.
    TextDatabase db;
    EXPECT_TRUE(db.Read(full));
}

// Offsets in a file of one table "T" (no columns) with one row of id 1,
// empty row texts and one text cell "abc".
constexpr size_t kTableCountAt = 8;
// These add up to 41 for the row count, 62 for the name length, 68 for the row, 76 for its cell
// count, 92 for its first text length and 134 for the cell's length. They hold for SmallFile
// alone; another name or a column would shift those behind it.
constexpr size_t kRowCountAt = 33 + 8;
constexpr size_t kNameLengthAt = 33 + 29;
constexpr size_t kRowAt = 33 + 33 + 2;
constexpr size_t kCellCountAt = kRowAt + 8;
constexpr size_t kRowTextLengthAt = kRowAt + 24;
constexpr size_t kCellLengthAt = kRowAt + 65 + 1;

std::vector<uint8_t> SmallFile() {
    DsWriter ds;
    ds.Table(3, "T").Row(1).Text("abc");
    return ds.Build();
}

// Copies bytes because the offset need not be aligned for a 32-bit value. The caller must see to
// it that at + 4 lies within the file.
void Patch(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(TextDatabaseRead, CountsAndLengthsBeyondTheFileAreRefused) {
    {
        TextDatabase db;
        ASSERT_TRUE(db.Read(SmallFile()));
        EXPECT_STREQ(db.GetCell(3, 1, 0).GetText(), "abc") << "the offsets below match the file";
    }
    struct Case {
        size_t at;
        uint32_t value;
    };
    // Some values are just one too many, such as 2 where the file has one table, row or cell.
    // 0xFFFFFFFF would be -1 if read as signed, and so could slip past a check of the upper bound
    // alone.
    const Case cases[] = {
        {kTableCountAt, 2},          {kTableCountAt, 0xFFFFFFFF}, {kRowCountAt, 2},
        {kRowCountAt, 0x7FFFFFFF},   {kNameLengthAt, 0xFFFFFFFF}, {kNameLengthAt, 1000},
        {kCellCountAt, 0xFFFFFFFF},  {kCellCountAt, 2},           {kRowTextLengthAt, 0xFFFFFFFF},
        {kCellLengthAt, 0xFFFFFFFF}, {kCellLengthAt, 4},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = SmallFile();
        Patch(bytes, c.at, c.value);
        TextDatabase db;
        EXPECT_FALSE(db.Read(bytes)) << "value " << c.value << " at " << c.at;
        EXPECT_TRUE(db.tables().empty());
    }
}

// Everything a read stored: header, tables with name, flag and columns,
// rows with texts and flag, cells with type and value.
std::string Dump(const TextDatabase& db) {
    // Two equal dumps mean that the same things were stored, within what the getters show.
    std::string out = "ref " + std::to_string(db.defaultRef().table) + " " +
                      std::to_string(db.defaultRef().row) + " " + std::to_string(db.defaultRef().column) +
                      " flag " + std::to_string(db.headerFlag()) + "\n";
    for (const auto& [id, table] : db.tables()) {
        out += "table " + std::to_string(id) + " '" + table.name() + "' " + std::to_string(table.flag());
        for (const std::string& column : table.columnNames())
            out += " /" + column;
        out += "\n";
        for (const auto& [rowId, row] : table.rows()) {
            out += " row " + std::to_string(rowId) + " " + std::to_string(row.flag());
            for (int i = 0; i < 5; ++i)
                out += " '" + row.text(i) + "'";
            for (int32_t c = 0; c < row.CellCount(); ++c) {
                const DbCell& cell = row.GetCell(c);
                out += " " + std::to_string(cell.type()) + ":";
                if (cell.type() == kDbCellFloat) {
                    // Written as bits, so that floats which print alike still differ here and a
                    // NaN has a stable text.
                    out += std::to_string(std::bit_cast<uint32_t>(cell.GetFloat()));
                } else {
                    // A cell of an unknown type gives an empty text, so its payload doesn't show
                    // in the dump; only its type does.
                    out += cell.GetText();
                }
            }
            out += "\n";
        }
    }
    return out;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Each 4 bytes of a file overwritten with large values, at every offset. The
// layout of the file says what the read must give: a count or length beyond
// the file is refused and changes nothing; only counts, lengths, cell types
// and the column mark can make the file unreadable; overwritten tags change
// nothing else; values land where they were written (ids move tables and rows, -1
// drops them); anything else (type bytes, counts made small) is refused
// without change or read without fault.
TEST(TextDatabaseRead, AnyFieldOverwrittenWithLargeValuesGivesWhatTheFieldSays) {
    // The writer is kept because the layout's table and row indices point into its tables, which
    // tell what was written.
    const DsWriter writer = RichFile();
    std::vector<test::DsField> layout;
    const std::vector<uint8_t> full = writer.Build(&layout);
    DsWriter before;
    before.DefaultRef(1, 1, 1).Table(99, "before").Row(1).Text("kept");
    std::string unchanged;
    std::string intact;
    {
        TextDatabase db;
        ASSERT_TRUE(db.Read(before.Build()));
        unchanged = Dump(db);
        // Read over the old content, just as the loop below does it, so that both dumps come about
        // in the same way.
        ASSERT_TRUE(db.Read(full));
        intact = Dump(db);
    }
    using Kind = test::DsFieldKind;
    // Counted so that the end of the test can tell that both outcomes really happened; a wrong
    // layout could otherwise skip the checks unnoticed.
    size_t refused = 0, checked = 0;
    for (size_t at = 0; at + 4 <= full.size(); ++at) {
        // As signed numbers these are -1, the largest int32 and 65536.
        for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u}) {
            SCOPED_TRACE(testing::Message() << "value 0x" << std::hex << value << std::dec << " at " << at);
            std::vector<uint8_t> bytes = full;
            Patch(bytes, at, value);
            bool beyondTheFile = false, structural = false, onlyTags = true;
            const test::DsField* exact = nullptr;  // a field overwritten exactly
            for (const test::DsField& field : layout) {
                // Skips fields that the four patched bytes don't touch. A patch at 10 covers 10 to
                // 13: it meets a four-byte field at 8, which reaches to 11, but not one at 6,
                // which ends at 9.
                if (field.offset + field.size <= at || field.offset >= at + 4) continue;
                // A patch that touches no listed field at all leaves onlyTags true, and so must
                // change nothing either.
                if (field.kind != Kind::Tag) onlyTags = false;
                if (field.kind == Kind::Count || field.kind == Kind::Length) {
                    structural = true;
                    // Reads the field back whole, since a patch may cover just part of it. A count
                    // of 3 whose two low bytes are hit by 0xFFFFFFFF becomes 65535, not the
                    // patched value.
                    beyondTheFile = beyondTheFile || U32At(bytes, field.offset) > full.size();
                }
                if (field.kind == Kind::Type || field.kind == Kind::Cond) structural = true;
                if (field.offset == at && field.size == 4) exact = &field;
            }
            TextDatabase db;
            ASSERT_TRUE(db.Read(before.Build()));
            const bool read = db.Read(bytes);
            if (!read) {
                ++refused;
                EXPECT_EQ(Dump(db), unchanged);
                EXPECT_TRUE(structural)
                    << "only counts, lengths, types and the column mark can make a file unreadable";
                continue;
            }
            EXPECT_FALSE(beyondTheFile) << "a count or length beyond the file is refused";
            if (onlyTags) {
                EXPECT_EQ(Dump(db), intact);
                ++checked;
            }
            // The value is known just for a field that was overwritten from its first byte to its
            // last. After a changed count, length or type the rest of the file may be parsed
            // differently, so nothing exact can be expected.
            if (exact == nullptr || structural) continue;
            const auto signedValue = static_cast<int32_t>(value);
            // A negative index marks a field outside any table or row, such as one in the header.
            // The cases below use these pointers only for kinds that belong to a table or row.
            const test::DsTable* table =
                exact->table >= 0 ? &writer.tables()[static_cast<size_t>(exact->table)] : nullptr;
            const test::DsRow* row =
                table != nullptr && exact->row >= 0 ? &table->rows[static_cast<size_t>(exact->row)] : nullptr;
            switch (exact->kind) {
                case Kind::DefaultRef: {
                    const DbRef& ref = db.defaultRef();
                    const int32_t parts[3] = {ref.table, ref.row, ref.column};
                    EXPECT_EQ(parts[exact->index], signedValue);
                    ++checked;
                    break;
                }
                // The old id must lead to the empty table. Of the three values, -1 drops the
                // table; the other two are ids that no table in the file has, so the rows arrive
                // there without merging.
                case Kind::TableId:
                    EXPECT_TRUE(db.GetTable(table->id).IsEmptyTable()) << "the table moved";
                    if (signedValue >= 0) {
                        EXPECT_EQ(db.GetTable(signedValue).rows().size(), table->rows.size());
                    }
                    ++checked;
                    break;
                case Kind::RowId:
                    EXPECT_TRUE(db.GetTable(table->id).GetRow(row->id).IsEmptyRow()) << "the row moved";
                    if (signedValue >= 0) {
                        EXPECT_EQ(db.GetTable(table->id).GetRow(signedValue).CellCount(),
                                  static_cast<int32_t>(row->cells.size()));
                    }
                    ++checked;
                    break;
                // Floats are compared as bits, because 0xFFFFFFFF and 0x7FFFFFFF are NaNs and a
                // NaN is not equal to itself. Cells of other types have just been read without
                // fault, which is all that is asked of them.
                case Kind::Value: {
                    const DbCell& cell = db.GetCell(table->id, row->id, exact->index);
                    if (cell.type() == kDbCellInt) {
                        EXPECT_EQ(cell.GetInt(), signedValue);
                    } else if (cell.type() == kDbCellFloat) {
                        EXPECT_EQ(std::bit_cast<uint32_t>(cell.GetFloat()), value);
                    }
                    ++checked;
                    break;
                }
                default:
                    break;
            }
        }
    }
    // The cases above all occur in the file.
    EXPECT_GT(refused, 100u);
    EXPECT_GT(checked, 100u);
}

TEST(TextDatabaseRead, LoadsThroughTheFileReaderAndRefusesMissingOrDamagedFiles) {
    test::TempDir dir;
    // Makes the relative database path lead into the temporary directory. Locals are destroyed in
    // reverse order, so this one goes before the directory it names.
    test::ScopedCurrentDir cwd(dir.path());
    FrontEndTextDatabase db;
    EXPECT_FALSE(db.Load(kFrontEndDatabasePath));
    EXPECT_TRUE(db.tables().empty());

    std::vector<uint8_t> bytes = RichFile().Build();
    // The next test writes the file as FrontEnd2/FrontEnd.ds and loads it through the same
    // constant, so the file must be found whatever the case of its letters.
    dir.Write("frontend2/FRONTEND.DS", bytes);
    ASSERT_TRUE(db.Load(kFrontEndDatabasePath));
    EXPECT_STREQ(db.GetCell(0, 3, 0).GetText(), "Hello");

    bytes.resize(bytes.size() - 3);
    dir.Write("frontend2/FRONTEND.DS", bytes);
    // A refused load keeps the old tables, so they are cleared first; tables found afterwards
    // could then come only from the damaged file.
    db.Clear();
    EXPECT_FALSE(db.Load(kFrontEndDatabasePath));
    EXPECT_TRUE(db.tables().empty());
    EXPECT_STREQ(db.GetCell(0, 3, 0).GetText(), ">>LEER<<");
}

// Each way a file can be damaged is refused with a log line that names the
// file.
TEST(TextDatabaseRead, ADamagedFileIsNamedInTheLog) {
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    const std::vector<uint8_t> full = RichFile().Build();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    std::vector<uint8_t> count = full;
    // The count lies in bytes 8 to 11 with the low byte first, so 3 tables become 0x7F000003,
    // still positive as a signed number.
    count[11] = 0x7F;  // the table count's high byte, after two tags
    const Case cases[] = {
        {"a header cut short", {full.begin(), full.begin() + 9}, "file header truncated"},
        {"a table count beyond the file", count, "does not fit the file"},
        {"a table cut short", {full.begin(), full.end() - 3}, "damaged or truncated near byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("FrontEnd2/FrontEnd.ds", c.bytes);
        // Must exist before the load, so that it catches the line written there.
        test::LogCapture log;
        FrontEndTextDatabase db;
        EXPECT_FALSE(db.Load(kFrontEndDatabasePath));
        const std::string text = log.Text();
        EXPECT_NE(text.find(std::string(kFrontEndDatabasePath) + ": "), std::string::npos) << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
}

// --- Cells ------------------------------------------------------------------

TEST(DbCell, ConvertsBetweenNumbersAndTexts) {
    struct Case {
        DbCell cell;
        const char* text;
        int32_t integer;
        float real;
    };
    // Setters change a cell in place, so this builds one, applies the setter and returns the cell
    // for use in the table.
    auto make = [](auto set) {
        DbCell cell;
        set(cell);
        return cell;
    };
    // A float prints with one decimal and becomes an integer by dropping the fraction, so -2.9
    // gives -2. Out of range the two sources differ: the float 3e9 gives INT32_MIN, while a text
    // of too many digits stops at INT32_MAX. A text is read up to the first character that doesn't
    // fit, after leading spaces.
    const Case cases[] = {
        {make([](DbCell& c) { c.SetFloat(2.26f); }), "2.3", 2, 2.26f},
        {make([](DbCell& c) { c.SetFloat(-2.9f); }), "-2.9", -2, -2.9f},
        {make([](DbCell& c) { c.SetFloat(3e9f); }), "3000000000.0", INT32_MIN, 3e9f},
        {make([](DbCell& c) { c.SetInt(-7); }), "-7", -7, -7.0f},
        {make([](DbCell& c) { c.SetText("12abc"); }), "12abc", 12, 12.0f},
        {make([](DbCell& c) { c.SetText(" -4.5x"); }), " -4.5x", -4, -4.5f},
        {make([](DbCell& c) { c.SetText("99999999999"); }), "99999999999", INT32_MAX, 1e11f},
        {make([](DbCell& c) { c.SetText(nullptr); }), "", 0, 0.0f},
        {DbCell(), "0", 0, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.cell.GetText(), c.text);
        EXPECT_EQ(c.cell.GetInt(), c.integer) << c.text;
        EXPECT_FLOAT_EQ(c.cell.GetFloat(), c.real) << c.text;
    }
}

TEST(DbCell, EmptyAndUnknownCellsReadAsNothingAndCopyCleanly) {
    DsWriter ds;
    // Cells 0 and 2 must read alike, as empty texts. Cell 1 has a nonzero payload of an unknown
    // type, which none of the getters may pass on.
    ds.Table(1).Row(1).Text("").Raw(7, 0x40490FDB).Raw(16, 0).Text("x");
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    const DbRow& row = db.GetTable(1).GetRow(1);
    for (int column : {0, 2}) {
        const DbCell& empty = row.GetCell(column);
        EXPECT_EQ(empty.type(), kDbCellText);
        EXPECT_STREQ(empty.GetText(), "");
        EXPECT_EQ(empty.GetInt(), 0);
        EXPECT_EQ(empty.GetFloat(), 0.0f);
        const DbCell copy = empty;
        EXPECT_STREQ(copy.GetText(), "");
    }
    const DbCell& unknown = row.GetCell(1);
    EXPECT_EQ(unknown.type(), 7);
    EXPECT_STREQ(unknown.GetText(), "");
    EXPECT_EQ(unknown.GetInt(), 0);
    EXPECT_EQ(unknown.GetFloat(), 0.0f);
    EXPECT_STREQ(row.GetCell(3).GetText(), "x") << "the cell after the unknown one is in step";
}

TEST(DbCell, CopiesOwnTheirTextsAndSettersReplaceThem) {
    DbCell a;
    a.SetText("first");
    DbCell b = a;
    // The argument points into the text that is being replaced, so the setter has to copy it
    // before it frees the old one.
    a.SetText(a.GetText() + 1);  // its own text as the source
    EXPECT_STREQ(a.GetText(), "irst");
    EXPECT_STREQ(b.GetText(), "first");
    b = a;
    DbCell& alias = b;  // self-assignment through a reference
    // Assigning a cell to itself must not release its text before copying it.
    b = alias;
    EXPECT_STREQ(b.GetText(), "irst");
    DbCell c = std::move(b);
    EXPECT_STREQ(c.GetText(), "irst");
    c.SetInt(5);
    EXPECT_EQ(c.type(), kDbCellInt);
    c.Reset();
    EXPECT_EQ(c.GetInt(), 0);
}

TEST(DbCell, NumberTextsBelongToTheThreadThatFormattedThem) {
    DbCell five;
    five.SetInt(5);
    DbCell seven;
    seven.SetFloat(7.0f);
    const char* mine = five.GetText();
    std::string theirs;
    // The text is copied inside the thread, as its storage may end with the thread, and join makes
    // the copy visible here. The pointer taken before must still read 5, so the two threads can't
    // share one buffer.
    std::thread([&] { theirs = seven.GetText(); }).join();
    EXPECT_EQ(theirs, "7.0");
    EXPECT_STREQ(mine, "5");
}

// --- Empty objects ------------------------------------------------------------

TEST(DbEmptyObjects, LookupsGiveThemAndWritersLeaveThemAlone) {
    DsWriter ds;
    ds.Table(1).Row(1).Int(1).Int(2).Int(3).Int(4).Int(5);
    TextDatabase db;
    ASSERT_TRUE(db.Read(ds.Build()));
    DbCell& empty = GetEmptyCell();
    // Addresses are compared because there is a single empty cell for each kind of miss: a column
    // past the end, a negative column, a missing row and a missing table.
    EXPECT_EQ(&db.GetCell(1, 1, 5), &empty);
    EXPECT_EQ(&db.GetCell(1, 1, -1), &empty);
    EXPECT_EQ(&db.GetCell(1, 2, 0), &empty);
    EXPECT_EQ(&db.GetCell(2, 1, 0), &empty);
    EXPECT_EQ(&db.GetTable(2), &GetEmptyTable());
    EXPECT_EQ(&db.GetTable(1).GetRow(2), &GetEmptyRow());
    EXPECT_EQ(&GetEmptyTable().GetRow(1), &GetEmptyRow());
    EXPECT_EQ(db.GetCell(1, 1, 4).GetInt(), 5);

    DbCell source;
    source.SetText("other");
    // The empty cell is shared by all failed lookups, so one write getting through would show up
    // wherever something is missing. Setters, reset and both assignments must therefore do
    // nothing.
    empty.SetInt(3);
    empty.SetFloat(1.0f);
    empty.SetText("x");
    empty.Reset();
    empty = source;
    empty = std::move(source);
    EXPECT_STREQ(empty.GetText(), ">>LEER<<");
    EXPECT_EQ(empty.GetInt(), 0);
    DbInputStream stream(nullptr, 0);
    EXPECT_FALSE(empty.Read(stream));
    // Moving normally takes the source's text away; here that would strip the shared cell, so
    // source and target must both have the text afterwards.
    DbCell copied = std::move(empty);
    EXPECT_STREQ(copied.GetText(), ">>LEER<<");
    EXPECT_STREQ(empty.GetText(), ">>LEER<<") << "moving from the empty cell copies";

    DbRow& emptyRow = GetEmptyRow();
    // Returns the count the row really has, which stays 0 here whatever was asked for.
    EXPECT_EQ(emptyRow.SetCellCount(4), 0);
    emptyRow = db.GetTable(1).GetRow(1);
    EXPECT_EQ(emptyRow.CellCount(), 0);
    EXPECT_EQ(&GetEmptyTable().StoreRow(db.GetTable(1).GetRow(1)), &GetEmptyRow());
    EXPECT_TRUE(GetEmptyTable().rows().empty());

    // Neither the empty table nor a negative id can be added. The returned empty table swallows
    // later writes, so a caller who needs to know must compare its address.
    EXPECT_EQ(&db.AddTable(GetEmptyTable(), 5), &GetEmptyTable());
    EXPECT_EQ(&db.AddTable(db.GetTable(1), -3), &GetEmptyTable());
    EXPECT_EQ(db.tables().size(), 1u);
    // The source lives in the same database, so it has to be copied intact even as the new entry
    // is inserted beside it.
    DbTable& copy = db.AddTable(db.GetTable(1), 8);
    EXPECT_EQ(copy.GetCell(1, 4).GetInt(), 5);
}

TEST(DbRow, SetCellCountGrowsWithZeroedCopiesOfTheLastCell) {
    DbRow row;
    EXPECT_EQ(row.SetCellCount(2), 2);
    EXPECT_EQ(row.GetCell(1).type(), kDbCellInt);
    struct Case {
        void (*set)(DbCell&);
        uint8_t type;
        const char* text;
        const char* kept;
    };
    const Case cases[] = {
        {[](DbCell& c) { c.SetInt(9); }, kDbCellInt, "0", "9"},
        {[](DbCell& c) { c.SetFloat(9.5f); }, kDbCellFloat, "0.0", "9.5"},
        {[](DbCell& c) { c.SetText("nine"); }, kDbCellText, "", "nine"},
    };
    for (const Case& c : cases) {
        // The row is used again for each case: shrinking to one cell and setting it makes it the
        // last cell, whose type the two new cells take over with a zero value or an empty text.
        row.SetCellCount(1);
        c.set(row.GetCell(0));
        EXPECT_EQ(row.SetCellCount(3), 3);
        EXPECT_EQ(row.GetCell(2).type(), c.type);
        EXPECT_STREQ(row.GetCell(2).GetText(), c.text);
        EXPECT_STREQ(row.GetCell(0).GetText(), c.kept) << "the last cell itself keeps its value";
    }
    // A negative count is treated as 0 and empties the row.
    EXPECT_EQ(row.SetCellCount(-4), 0);
    EXPECT_EQ(row.CellCount(), 0);
}

TEST(ParseNumberList, ReadsCommaSeparatedDecimalsAndRefusesAnythingElse) {
    EXPECT_EQ(ParseNumberList("3,15,7"), (std::vector<int32_t>{3, 15, 7, kNumberListEnd}));
    EXPECT_EQ(ParseNumberList("0"), (std::vector<int32_t>{0, kNumberListEnd}));
    // 4294967297 is 2^32 + 1, so 1 is left in 32 bits. Digits are thus not checked for overflow.
    EXPECT_EQ(ParseNumberList("4294967297"), (std::vector<int32_t>{1, kNumberListEnd})) << "wraps";
    // A refused list is wholly empty, without even the end mark. That sets it apart from a good
    // one, which always ends in kNumberListEnd.
    for (const char* bad : {"3,,7", ",3", "3,", "3;7", "3 7", "-3", "", "a"})
        EXPECT_TRUE(ParseNumberList(bad).empty()) << bad;
    EXPECT_TRUE(ParseNumberList(nullptr).empty());
}

}  // namespace
}  // namespace bm
