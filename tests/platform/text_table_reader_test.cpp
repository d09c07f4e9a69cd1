/*
 * Tests a reader that splits a text file into lines and fields and converts the current field to
 * numbers. Each test writes a small file into a temporary directory, loads it and steps through
 * it: NextLine selects a line, NextField selects a field in it, and the Field functions read that
 * field without moving on. The expected values pin down unusual results for malformed input as
 * well as ordinary ones, so a stricter parser would fail here.
 */
#include "platform/text_table_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// Every line with every field up to the first empty one.
Lines ReadAll(TextTableReader& reader) {
    // A line whose first field is empty still adds an entry, an empty list, so it can be told
    // apart from a skipped line.
    Lines lines;
    while (reader.NextLine()) {
        std::vector<std::string> fields;
        while (reader.NextField())
            fields.emplace_back(reader.Field());
        lines.push_back(fields);
    }
    return lines;
}

class TextTableReaderTest : public ::testing::Test {
protected:
    // Loads the text and returns its lines and fields.
    Lines Parse(const std::string& text) {
        TextTableReader reader;
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one. After a failed load the reader is empty and the result has
        // no lines.
        EXPECT_TRUE(reader.Load(dir.Write("table.txt", text)));
        return ReadAll(reader);
    }
    test::TempDir dir;
};

TEST_F(TextTableReaderTest, LinesAndFields) {
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    };
    // A carriage return ends a line, together with one line feed directly after it. Blanks, tabs
    // and commas separate fields, but a comma where a field should start gives an empty field.
    // That is why "a , b" stops after "a": the blank has already ended the field.
    const std::vector<Case> cases = {
        {"crlf and cr alone give the same lines", "a,b\r\nc d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"cr alone", "a,b\rc d\r", {{"a", "b"}, {"c", "d"}}},
        {"last line without line end is dropped", "a\r\nb", {{"a"}}},
        {"comment and empty lines are skipped", "; note\r\n\r\n\r\nx\r\n", {{"x"}}},
        {"blank before ; is no comment", " ;x\r\n", {{";x"}}},
        {"semicolon later in a line is plain", "a;b\r\n", {{"a;b"}}},
        {"line feeds alone do not end lines", "a\nb\rc\r", {{"a\nb"}, {"c"}}},
        {"only one line feed after cr is skipped", "a\r\n\nb\r", {{"a"}, {"\nb"}}},
        {"quotes group separators", "a, \"b c\",d\r", {{"a", "b c", "d"}}},
        {"quotes anywhere in a field", "a\"b c\"d\r", {{"ab cd"}}},
        {"tabs and repeated blanks separate", "\t a \t b\r", {{"a", "b"}}},
        {"comma after a blank-ended field stops", "a , b\r", {{"a"}}},
        {"two commas stop", "a,,b\r", {{"a"}}},
        {"quoted empty text stops", "\"\",b\r", {{}}},
        {"leading comma stops at once", ",a\r", {{}}},
        {"tab inside quotes is kept", "\"a\tb\"\r", {{"a\tb"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.text), c.expected) << c.name;
    }
}

TEST_F(TextTableReaderTest, LongLinesAndFieldsAreCutWithoutLosingTheNextOnes) {
    const std::string longField(300, 'f');
    // The first line has 2 + 300 + 2 = 304 characters and exceeds the line limit. The third has
    // 202 and exceeds only the field limit, so its "z" is still reachable.
    const std::string text = "a " + longField + " b\r\nnext\r\n" + std::string(200, 'g') + ",z\r\n";
    TextTableReader reader;
    ASSERT_TRUE(reader.Load(dir.Write("long.txt", text)));

    ASSERT_TRUE(reader.NextLine());
    EXPECT_EQ(std::string(reader.Line()).size(), TextTableReader::kMaxLineLength);
    ASSERT_TRUE(reader.NextField());
    EXPECT_STREQ(reader.Field(), "a");
    // The 300-character field is cut to 127 characters by the field limit;
    // the line limit cut away the " b" after it.
    ASSERT_TRUE(reader.NextField());
    EXPECT_EQ(std::string(reader.Field()), std::string(TextTableReader::kMaxFieldLength, 'f'));
    EXPECT_FALSE(reader.NextField());

    // The cut part of the long line must be skipped up to its line end, or it would show up here
    // as a line of its own.
    ASSERT_TRUE(reader.NextLine());
    EXPECT_STREQ(reader.Line(), "next");

    // A field over the limit is cut, and the field after it still follows.
    ASSERT_TRUE(reader.NextLine());
    ASSERT_TRUE(reader.NextField());
    EXPECT_EQ(std::string(reader.Field()), std::string(TextTableReader::kMaxFieldLength, 'g'));
    ASSERT_TRUE(reader.NextField());
    EXPECT_STREQ(reader.Field(), "z");
    EXPECT_FALSE(reader.NextLine());
}

TEST_F(TextTableReaderTest, Conversions) {
    struct Case {
        const char* field;
        int32_t asInt;
        uint32_t asHex;
        int32_t asNumber;
        float asFloat;
    };
    // FieldInt counts every character as (code - '0'): "0x1f" is
    // ((0 * 10 + 72) * 10 + 1) * 10 + 54. The quoted field keeps its comma,
    // which stops FieldInt and FieldHex.
    const std::vector<Case> cases = {
        {"31", 31, 0x31, 31, 31.0f},  {"\"12,5\"", 12, 0x12, 125, 125.0f}, {"1.5", 85, 1, 15, 1.5f},
        {"-12", -12, 0, -12, -12.0f}, {"0x1f", 7264, 0, 31, 1.0f},         {"0x1F", 7232, 0, 31, 1.0f},
        {"x1f", 7264, 0, 31, 1.0f},   {"X1F", 4032, 0, 1, 1.0f},           {"-0x10", -7210, 0, -16, -10.0f},
        {"ff", 594, 0xff, 0, 0.0f},   {"-0.25", 175, 0, -25, -0.25f},      {".5", -15, 0, 5, 0.5f},
        {"3", 3, 3, 3, 3.0f},         {"1e3", 633, 0x1e3, 13, 13.0f},      {"1.2.5", 8185, 1, 125, 1.7f},
        {"0xg1", 7751, 0, 1, 1.0f},
    };
    // One case per line, in the order of the table, so the loop below can walk the file and the
    // cases in step.
    std::string text;
    for (const Case& c : cases) {
        text += c.field;
        text += "\r\n";
    }
    TextTableReader reader;
    ASSERT_TRUE(reader.Load(dir.Write("numbers.txt", text)));
    for (const Case& c : cases) {
        ASSERT_TRUE(reader.NextLine()) << c.field;
        ASSERT_TRUE(reader.NextField()) << c.field;
        EXPECT_EQ(reader.FieldInt(), c.asInt) << c.field;
        EXPECT_EQ(reader.FieldHex(), c.asHex) << c.field;
        EXPECT_EQ(reader.FieldNumber(), c.asNumber) << c.field;
        EXPECT_FLOAT_EQ(reader.FieldFloat(), c.asFloat) << c.field;
    }
    EXPECT_FALSE(reader.NextLine());
}

TEST_F(TextTableReaderTest, NegativeFloatZeroAndHighBytes) {
    TextTableReader reader;
    ASSERT_TRUE(reader.Load(dir.Write("z.txt", "-0\r\n\xE4\xE4\r\n")));
    ASSERT_TRUE(reader.NextLine());
    ASSERT_TRUE(reader.NextField());
    // -0.0 compares equal to 0.0, so only the sign bit can tell them apart.
    EXPECT_TRUE(std::signbit(reader.FieldFloat())) << "-0 gives -0.0";
    ASSERT_TRUE(reader.NextLine());
    ASSERT_TRUE(reader.NextField());
    // A byte of 128 or more counts as a negative code: 0xE4 is -28.
    EXPECT_EQ(reader.FieldInt(), (-28 - '0') * 10 + (-28 - '0'));
    EXPECT_EQ(reader.FieldHex(), 0u);
    EXPECT_EQ(reader.FieldNumber(), 0);
}

TEST_F(TextTableReaderTest, LoadFailuresLeaveTheReaderEmpty) {
    TextTableReader reader;
    ASSERT_TRUE(reader.Load(dir.Write("one.txt", "a\r\n")));
    EXPECT_TRUE(reader.IsLoaded());
    // A failed load also discards the text loaded before it; the line "a" has not been read yet
    // and must not appear afterwards.
    EXPECT_FALSE(reader.Load(dir / "missing.txt"));
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_FALSE(reader.NextLine());
    EXPECT_FALSE(reader.NextField());

    // An empty file counts as a failed load, just like a missing one.
    EXPECT_FALSE(reader.Load(dir.Write("empty.txt", "")));
    EXPECT_FALSE(reader.IsLoaded());
    EXPECT_FALSE(reader.NextLine());

    // Calls before any load and after Clear find nothing.
    TextTableReader fresh;
    EXPECT_FALSE(fresh.NextLine());
    EXPECT_FALSE(fresh.NextField());
    EXPECT_EQ(fresh.FieldInt(), 0);
    ASSERT_TRUE(fresh.Load(dir.Write("two.txt", "a\r\nb\r\n")));
    ASSERT_TRUE(fresh.NextLine());
    // The line "b" is still unread at this point, so the next call would find it if Clear kept the
    // text.
    fresh.Clear();
    EXPECT_FALSE(fresh.NextLine());
}

TEST_F(TextTableReaderTest, CaseInsensitivePathAndEmbeddedZeroEndsTheText) {
    // The explicit length of 10 is needed because a string built from the literal alone would end
    // at the zero byte. The line "c" after that byte must not be returned.
    dir.Write("Tables/Sky.TXT", std::string("a\r\nb\r\n\0c\r\n", 10));
    TextTableReader reader;
    // The path differs from the written one in upper and lower case and uses backslashes, and it
    // must still find the file.
    ASSERT_TRUE(reader.Load(dir.path() + "\\tables\\sky.txt"));
    EXPECT_EQ(ReadAll(reader), (Lines{{"a"}, {"b"}}));
}

}  // namespace
}  // namespace bm
