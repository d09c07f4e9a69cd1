// The layout-table reader: typed reads with their conventions, the cursor
// into nested tables, and a file that fails leaving every default.

#include "hud/core/hud_desc_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Writes one Lua script to a temporary directory, opens it through HudDescReader and checks the
// typed reads against it. A read hands back its value through a reference and reports success as a
// bool, so the tests look at both the return value and whether a refused read left the caller's
// default alone. Entering a table moves the cursor that later reads by key or index start from, so
// enters and leaves have to pair up. The last two tests do without this script: one opens files
// that cannot be run, the other checks size arithmetic alone.
constexpr char kTable[] = R"(
Big = 3000000000
Name = "Cluster"
Long = string.rep("x", 300)
Flag = true
NotFlag = 1
Hex = "0x10"
Size = -12.75
Speed = 36
Align = "CENTER"
Other = "middle"
AlignNumber = 2
Coords = {1, 2, 3, 4}
BgCoords = {1, 2, 3}
Mixed = {1, "x", 3, 4}
Red = 0xFF0000
White = 0xFFFFFFFF
HalfRed = 0x80FF0000
Negative = -5
Orange = {255, 128, 0}
Named = {r = 300, g = -5}
Both = {1, 2, 3, r = 200, a = 9}
Empty = {}
Speedo = {
    Needle = { Size = 2, Flags = { true, false } },
    List = { { 5, 6 }, "no" },
}
)";

class HudDescReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("stdstuff/test.lc", std::string(kTable));
        // The script was written as .lc but is asked for as .lua with a backslash, so opening also
        // covers the change of extension and separator. The path is relative and resolves through
        // here_.
        reader_.Open("stdstuff\\test.lua");
        ASSERT_TRUE(reader_.HasState());
    }
    test::TempDir dir_;
    // Has to follow dir_, whose path it is built from; members are built in declaration order and
    // destroyed in reverse.
    test::ScopedCurrentDir here_{dir_.path()};
    HudDescReader reader_;
};

TEST_F(HudDescReaderTest, ColoursFromNumbersAndTables) {
    struct Case {
        const char* key;
        bool read;
        uint32_t colour;
    };
    // Named shows the clamping: r = 300 becomes 255, g = -5 becomes 0 and the absent b counts as
    // 0, which gives 0xFFFF0000. In Both the keys 1, 2, 3 win over r, and a = 9 is not taken as
    // alpha.
    const Case cases[] = {
        {"Red", true, 0xFFFF0000u},       // no alpha given: opaque
        {"Orange", true, 0xFFFF8000u},    // table: alpha 255
        {"Named", true, 0xFFFF0000u},     // held to 0 ... 255
        {"Both", true, 0xFF010203u},      // the integer keys only
        {"White", true, 0xFFFFFFFFu},     // 2^32 after the float rounding: white, not 0
        {"HalfRed", true, 0x80FF0000u},   // above 2^31 through 64 bits
        {"Big", true, 0xB2D05E00u},       // 3e9 keeps its value
        {"Negative", true, 0xFF000000u},  // held to 0, then opaque
        {"Hex", true, 0xFF000010u},       // a numeric string
        {"Empty", false, 0x12345678u},    // no component
        {"Name", false, 0x12345678u},    {"Missing", false, 0x12345678u},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, so a refused read is seen to keep the default and not the
        // colour of the case before.
        uint32_t colour = 0x12345678u;
        EXPECT_EQ(reader_.ReadColor(c.key, colour), c.read) << c.key;
        EXPECT_EQ(colour, c.colour) << c.key;
    }
}

TEST_F(HudDescReaderTest, ChoicesIgnoreCaseAndRefuseOtherNames) {
    int32_t align = 7;
    EXPECT_TRUE(reader_.ReadChoice("Align", align, kHudAlignChoices));
    EXPECT_EQ(align, 1);
    align = 7;
    EXPECT_FALSE(reader_.ReadChoice("Other", align, kHudAlignChoices));
    EXPECT_EQ(align, 7);
    // A number is taken as its text.
    EXPECT_FALSE(reader_.ReadChoice("AlignNumber", align, kHudAlignChoices));
    const char* numbers[] = {"1", "2"};
    // The number 2 turns into the text "2", which matches the second entry, so the result is index
    // 1 and not 2.
    EXPECT_TRUE(reader_.ReadChoice("AlignNumber", align, numbers));
    EXPECT_EQ(align, 1);
}

TEST_F(HudDescReaderTest, FloatArraysAreReadWholeOrNotAtAll) {
    float out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(reader_.ReadFloats("BgCoords", 4, out));
    // Mixed fails at its second entry, after a good 1; out[0] still being 9 shows that nothing is
    // stored before the whole array has been accepted.
    EXPECT_FALSE(reader_.ReadFloats("Mixed", 4, out));
    for (float v : out)
        EXPECT_EQ(v, 9.0f);
    EXPECT_TRUE(reader_.ReadFloats("Coords", 4, out));
    EXPECT_EQ(out[3], 4.0f);
    EXPECT_TRUE(reader_.ReadFloats("BgCoords", 3, out));
}

TEST_F(HudDescReaderTest, NumbersBooleansAndStrings) {
    int32_t i = 0;
    EXPECT_TRUE(reader_.ReadInt("Size", i));
    EXPECT_EQ(i, -12);  // towards zero
    EXPECT_TRUE(reader_.ReadInt("Hex", i));
    EXPECT_EQ(i, 16);
    EXPECT_TRUE(reader_.ReadInt("Big", i));
    EXPECT_EQ(i, 2147483647);  // held to the 32-bit range
    float f = 0.0f;
    EXPECT_TRUE(reader_.ReadSpeed("Speed", f));
    // 36 / 3.6 = 10, the step from km/h to m/s.
    EXPECT_FLOAT_EQ(f, 10.0f);
    EXPECT_TRUE(reader_.ReadFloatScaled("Size", f, 10.0f));
    EXPECT_FLOAT_EQ(f, -127.5f);
    bool b = false;
    EXPECT_TRUE(reader_.ReadBool("Flag", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(reader_.ReadBool("NotFlag", b));  // numbers are no booleans
    char text[256] = "default";
    EXPECT_FALSE(reader_.ReadString("Flag", text));
    EXPECT_STREQ(text, "default");
    EXPECT_TRUE(reader_.ReadString("Name", text));
    EXPECT_STREQ(text, "Cluster");
    EXPECT_TRUE(reader_.ReadString("Long", text));
    // The 300 characters are cut to 255, leaving the last byte of the buffer for the terminator.
    EXPECT_EQ(std::string(text), std::string(255, 'x'));
    EXPECT_TRUE(reader_.ReadString("Speed", text));
    EXPECT_STREQ(text, "36");
}

TEST_F(HudDescReaderTest, TheCursorWalksNestedTables) {
    bool b = false;
    EXPECT_FALSE(reader_.EnterIndex(1));  // at the top level
    EXPECT_FALSE(reader_.ReadBoolAt(1, b));
    EXPECT_FALSE(reader_.EnterTable("Name"));
    ASSERT_TRUE(reader_.EnterTable("Speedo"));
    ASSERT_TRUE(reader_.EnterTable("Needle"));
    EXPECT_EQ(reader_.depth(), 2);
    float size = 0.0f;
    EXPECT_TRUE(reader_.ReadFloat("Size", size));
    EXPECT_EQ(size, 2.0f);
    ASSERT_TRUE(reader_.EnterTable("Flags"));
    EXPECT_TRUE(reader_.ReadBoolAt(1, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(reader_.ReadBoolAt(2, b));
    EXPECT_FALSE(b);
    reader_.LeaveTable();
    reader_.LeaveTable();
    ASSERT_TRUE(reader_.EnterTable("List"));
    ASSERT_TRUE(reader_.EnterIndex(1));
    float pair[2] = {};
    // Back out to List, as ReadFloatsAt(1, ...) looks up the pair as List's first entry; from
    // inside the pair, index 1 would be the number 5.
    reader_.LeaveTable();
    EXPECT_TRUE(reader_.ReadFloatsAt(1, 2, pair));
    EXPECT_EQ(pair[1], 6.0f);
    EXPECT_FALSE(reader_.EnterIndex(2));
    reader_.LeaveTable();
    reader_.LeaveTable();
    reader_.LeaveTable();  // nothing left to leave
    EXPECT_EQ(reader_.depth(), 0);
    EXPECT_TRUE(reader_.ReadFloat("Size", size));
    EXPECT_EQ(size, -12.75f);
}

TEST(HudDescReaderFiles, AFailingOrMissingFileLeavesEveryDefault) {
    const test::TempDir dir;
    const test::ScopedCurrentDir here(dir.path());
    // Size is assigned before the error is raised, yet the read below must fail: a script that
    // stops half way leaves none of its values behind.
    dir.Write("stdstuff/bad.lc", std::string("Size = 3\nerror('broken')\n"));
    dir.Write("stdstuff/syntax.lc", std::string("Size = = 3\n"));
    for (const char* name : {"stdstuff\\bad.lua", "stdstuff\\syntax.lua", "stdstuff\\none.lua"}) {
        HudDescReader reader;
        reader.Open(name);
        EXPECT_FALSE(reader.HasState()) << name;
        float size = 1.5f;
        EXPECT_FALSE(reader.ReadFloat("Size", size)) << name;
        EXPECT_EQ(size, 1.5f);
        EXPECT_FALSE(reader.EnterTable("Speedo"));
    }
}

TEST(HudDescReaderFiles, TheReferenceRectCompletesTheMissingSize) {
    const float reference[4] = {0, 0, 400, 200};
    float w = 300.0f;
    float h = 0.0f;
    CompleteElementSize(reference, true, false, w, h);
    // 300 * 200 / 400 = 150: the missing side follows the reference's proportions.
    EXPECT_FLOAT_EQ(h, 150.0f);
    w = 0.0f;
    h = 100.0f;
    CompleteElementSize(reference, false, true, w, h);
    EXPECT_FLOAT_EQ(w, 200.0f);
    // A reference of no size divides by nothing.
    const float flat[4] = {5, 5, 5, 5};
    w = 300.0f;
    h = 0.0f;
    CompleteElementSize(flat, true, false, w, h);
    EXPECT_EQ(h, 0.0f);
    w = 0.0f;
    h = 40.0f;
    CompleteElementSize(flat, false, true, w, h);
    EXPECT_EQ(w, 0.0f);
}

}  // namespace
}  // namespace bm
