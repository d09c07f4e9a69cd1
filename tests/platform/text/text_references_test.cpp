/*
 * Tests how texts in a table database pull in other cells through bracketed references, how
 * runaway nesting and output are cut, and how UI texts and reference triples are read. The fixture
 * builds a small database, loads it and selects a language row; the tests then overwrite cells of
 * that row and compare what comes back. ResolveText follows nested references recursively,
 * ExpandText rewrites the string in passes, and LookupText hands back a single cell unexpanded.
 * Expected strings depend on the fixture's column layout, so moving a column changes results in
 * several tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/text/text_database.h"
#include "tests/support/ds_writer.h"

namespace bm {
namespace {

// Stands in for a reference that lies too deep or no longer fits the output budget. The size
// checks below allow the budget plus this length, because the marker may follow output that
// already fills the budget.
constexpr const char* kStackFull = "<<Stack voll>>";

std::string Repeat(const std::string& text, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += text;
    return out;
}

// Table 0 holds the UI texts: row 2 is the language row (German), row 3 a
// second one. Column 9 of row 2 is a scratch cell for the cases below.
class TextReferences : public ::testing::Test {
protected:
    // GoogleTest constructs a new fixture for each test, so cells overwritten in one test do not
    // leak into the next.
    void SetUp() override {
        test::DsWriter ds;
        test::DsTable& texts = ds.Table(0, "Texte");
        test::DsRow& de = texts.Row(2);
        de.Text("zero").Text("one").Text("two").Text("three").Text("four");  // 0 ... 4
        de.Text("five[6]").Text("six").Text("3").Raw(7, 1).Text("scratch");  // 5 ... 9
        de.Int(42).Float(2.26f);                                             // 10, 11
        // These cells must exist before a test can give them text. They extend the row to columns
        // 0 to 29, which leaves [40] as a reference to a missing cell.
        for (int column = 12; column < 30; ++column)
            de.Text("");
        texts.Row(3).Text("r3c0").Text("r3c1").Text("r3c2");
        // The [5] inside this text carries no table or row. It still resolves against the language
        // row of table 0, so [23:4:1] gives "Auto fivesix".
        ds.Table(23, "Autos").Row(4).Text("r0").Text("Auto [5]");
        ASSERT_TRUE(db.Read(ds.Build()));
        db.SelectLanguage(2);
        // The default reference fills in the parts a text leaves out: [5] takes table 0 and row 2
        // from it, and [3:] takes column 1.
        ASSERT_EQ(db.defaultRef(), (DbRef{0, 2, 1}));
    }

    // Resolves text as the content of a cell of the language row.
    std::string Resolve(const char* text, int column = 9) {
        // The text is stored before it is resolved, so a text that names its own column really
        // refers to itself.
        db.GetCell(0, 2, column).SetText(text);
        return db.ResolveText(DbRef{0, 2, column});
    }

    void SetUi(int column, const std::string& text) { db.GetCell(0, 2, column).SetText(text); }

    FrontEndTextDatabase db;
};

TEST_F(TextReferences, ResolvesEveryReferenceForm) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Errors are reported inside the resolved text, and the text around them is kept. Inner groups
    // resolve first: column 7 holds "3", so [[7]:2] becomes [3:2] and gives "r3c2". An unclosed
    // group runs to the end of the text, as in "abc[5".
    const Case cases[] = {
        {"[5]", "fivesix"},
        {"[:5]", "fivesix"},
        {"[3:]", "r3c1"},
        {"[3:2]", "r3c2"},
        {"[3::2]", "r3c1"},
        {"<[0]>", "<<<Unklare Referenz:[0]>>>"},
        {"[abc]", "<<Unklare Referenz:[abc]>>"},
        {"[1:2:3:4]", "<<Referenzfehler:[1:2:3:4](zu viele ':')>>"},
        {"[-1:2:3]", "<<Referenzfehler:[-1:2:3](Tabellen-ID nicht gefunden)>>"},
        {"[77:1:1]", "<<Referenzfehler:[77:1:1](Tabellen-ID nicht gefunden)>>"},
        {"[23:9:1]", ">>LEER<<"},
        {"a [23:4:1]!", "a Auto fivesix!"},
        {"[[7]:2]", "r3c2"},
        {"[[7]:9]", "<<Referenzfehler:[3:9](Tabellenname nicht gefunden)>>"},
        {"[9:1]", "<<Referenzfehler:[9:1](Tabellenname nicht gefunden)>>"},
        {"[40]", "<<Referenzfehler:[40](Zelle nicht gefunden)>>"},
        {"abc[5", "abcfivesix"},
        {"x[8]y", "xy"},
        {"[10] [11]", "42 2.3"},
        {"a]b", "a]b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.text), c.expected) << c.text;
    // Asking directly for a missing column gives the empty-cell text, while a reference to one
    // inside a text, such as [40], gives an error message.
    EXPECT_EQ(db.ResolveText(DbRef{0, 2, 99}), ">>LEER<<");
    EXPECT_EQ(db.ResolveText(0, 2, 10), "42");
}

TEST_F(TextReferences, NestingLimitCutsLongChainsAfter49Raises) {
    // Depth is not lowered again after a reference, so neighbours in one text use up the limit as
    // nested ones do. Of 60 references 49 resolve and the remaining 11 become markers.
    EXPECT_EQ(Resolve(Repeat("[6]", 60).c_str()), Repeat("six", 49) + Repeat(kStackFull, 11));
    // A cell that refers to itself stops after 50 levels.
    EXPECT_EQ(Resolve("a[12]b", 12), Repeat("a", 50) + kStackFull + Repeat("b", 50));
}

TEST_F(TextReferences, SelfReferencesWithinTheBudgetResolveExactly) {
    db.SetNestingLimit(10);
    // Each call raises its depth once per group: R(d) = a R(d+1) b R(d+2) c.
    std::function<std::string(uint32_t)> expected = [&](uint32_t depth) -> std::string {
        // The model counts the outermost text as depth 1, so with a limit of 10 the marker first
        // appears at depth 11.
        if (depth > 10) return kStackFull;
        return "a" + expected(depth + 1) + "b" + expected(depth + 2) + "c";
    };
    EXPECT_EQ(Resolve("a[12]b[12]c", 12), expected(1));
}

TEST_F(TextReferences, ExponentialSelfReferencesEndInTheMarkerWithinTheBudget) {
    // The text has no literal characters, so the output can consist only of markers. Comparing it
    // with a whole number of them also shows that no marker is cut in half.
    const std::string sixty = Resolve(Repeat("[12]", 60).c_str(), 12);
    ASSERT_GE(sixty.size(), strlen(kStackFull));
    EXPECT_LE(sixty.size(), kResolveOutputBudget + strlen(kStackFull));
    EXPECT_EQ(sixty, Repeat(kStackFull, sixty.size() / strlen(kStackFull)));

    // The output up to the cut is what the full resolution starts with.
    const std::string two = Resolve("a[12]b[12]c", 12);
    // At depth 50 the first reference would reach 51 and becomes a marker, then "b" follows. That
    // makes 50 times "a", one marker and "b" at the front.
    EXPECT_EQ(two.substr(0, 50 + strlen(kStackFull) + 1), Repeat("a", 50) + kStackFull + "b");
    EXPECT_TRUE(two.ends_with(kStackFull));
    EXPECT_LE(two.size(), kResolveOutputBudget + strlen(kStackFull));

    // Long literal output is cut the same way.
    const std::string big(kResolveOutputBudget / 4, 'x');
    SetUi(13, big);
    // Each reference adds a quarter of the budget. Three fit with room to spare; of five, the
    // first four are kept whole and the fifth becomes the marker.
    EXPECT_EQ(Resolve("[13][13][13]"), Repeat(big, 3));
    EXPECT_EQ(Resolve("[13][13][13][13][13]"), Repeat(big, 4) + kStackFull);
}

TEST_F(TextReferences, BranchingTextsWithinTheOutputBudgetResolveExactly) {
    // Four cells that each hold 12 references to the next: 12^4 leaves,
    // within the nesting limit (the last leaf is reached at depth 49).
    for (int column = 21; column <= 24; ++column)
        SetUi(column, Repeat("[" + std::to_string(column + 1) + "]", 12));
    SetUi(25, "x");
    // The deepest path takes 1 raise for [21] and 12 in each of four cells, 49 in total, so no
    // marker appears among the 20736 leaves.
    EXPECT_EQ(Resolve("[21]"), Repeat("x", 12 * 12 * 12 * 12));
    SetUi(25, "");
    EXPECT_EQ(Resolve("[21]"), "") << "leaves without text";
}

TEST_F(TextReferences, RepeatedReferencesResolveInWorkProportionalToTheirOutput) {
    // 17 cells of three references to the next: 3^16 leaves, 43 million if
    // each were resolved on its own.
    for (int column = 12; column < 28; ++column)
        SetUi(column, Repeat("[" + std::to_string(column + 1) + "]", 3));
    SetUi(28, "");
    // The loop fills columns 12 to 27, and 28 is the leaf. The deepest path needs 1 + 16 * 3 = 49
    // raises, so the nesting limit does not shorten the work. The output budget cannot either, as
    // the leaves are empty.
    EXPECT_EQ(Resolve("[12]"), "");
    // With text at the leaves the output budget cuts it.
    SetUi(28, "x");
    const std::string cut = Resolve("[12]");
    ASSERT_TRUE(cut.ends_with(kStackFull));
    const size_t xs = cut.size() - strlen(kStackFull);
    // The lower bound keeps the cut from coming far too early; the exact place is left open.
    EXPECT_GT(xs, kResolveOutputBudget / 2);
    EXPECT_LE(xs, kResolveOutputBudget);
    EXPECT_EQ(cut.find_first_not_of('x'), xs);

    // References of 100,000 bytes each are paid for by their length.
    const std::string longReference = "[" + std::string(100000, '0') + "13]";
    // The leading zeros still name column 13, so the cell refers to itself twice through groups of
    // 100003 bytes.
    SetUi(13, "a" + longReference + longReference);
    const std::string scanned = Resolve("[13]");
    EXPECT_TRUE(scanned.starts_with("a")) << scanned.substr(0, 40);
    EXPECT_TRUE(scanned.ends_with(kStackFull));
    // Output this short shows that the length of the references caused the cut. Nesting alone
    // would let the two self-references grow far beyond 100 bytes.
    EXPECT_LT(scanned.size(), 100u);
}

TEST_F(TextReferences, UiTextsRewriteButtonPlaceholders) {
    struct Case {
        const char* text;
        const char* expected;
        bool ownText;  // the cell's own text comes back
    };
    const std::string longText = std::string(505, 'x') + "{{2431::A_Button}}y";
    const std::string longCut = std::string(505, 'x') + "y";  // no room left for the replacement
    // Unknown names vanish together with their braces. An unclosed "{{" leaves a text alone if
    // nothing was replaced before it, but once a placeholder has been rewritten the rest from "{{"
    // on is dropped.
    const Case cases[] = {
        {"Press {{2431::A_Button}} now", "Press ${AButton} now", false},
        {"{{2433::X_Button}}{{2434::Y_Button}}{{2432::B_Button}}", "${XButton}${YButton}${BButton}", false},
        {"a{{foo}}b{{}}c", "abc", false},
        {"keep {{2432::B_Button", "keep {{2432::B_Button", true},
        {"x{{2431::A_Button}}y{{open", "x${AButton}y", false},
        {"a { b } c}}", "a { b } c}}", true},
        {longText.c_str(), longCut.c_str(), false},
    };
    for (const Case& c : cases) {
        SetUi(20, c.text);
        const char* got = db.GetUiText(20);
        EXPECT_STREQ(got, c.expected) << c.text;
        // This compares addresses, not characters: a text without a rewrite must come back as the
        // cell's own pointer, without a copy.
        EXPECT_EQ(got == db.GetCell(0, 2, 20).GetText(), c.ownText) << c.text;
    }
    EXPECT_STREQ(db.GetUiText(3), "three");
    EXPECT_STREQ(db.GetUiText(10), "42");
    EXPECT_STREQ(db.GetUiText(8), "") << "a cell of unknown type has no text";
    EXPECT_STREQ(db.GetUiText(500), ">>LEER<<");
    EXPECT_STREQ(db.GetUiText(-1), ">>LEER<<");

    db.SelectLanguage(4);  // not in the file
    // An unknown language selects the shared empty row instead of a null pointer, so lookups still
    // work and give the empty-cell text.
    EXPECT_EQ(db.languageRow(), &GetEmptyRow());
    EXPECT_STREQ(db.GetUiText(3), ">>LEER<<");
    db.Clear();
    EXPECT_STREQ(db.GetUiText(3), "<<NODB>>");
    TextDatabase plain;
    EXPECT_STREQ(plain.GetUiText(0), "<<NODB>>");
    EXPECT_STREQ(plain.GetRefText("0:0:0]"), "<<NODB>>");
}

TEST_F(TextReferences, UiTextBuffersBelongToTheirThread) {
    // Both texts need a placeholder, since a text without one would come back as the cell's
    // pointer and never touch a buffer.
    SetUi(20, "{{2431::A_Button}} main");
    SetUi(21, "{{2432::B_Button}} loader");
    const char* mine = db.GetUiText(20);
    std::string theirs;
    // The result is copied into a string inside the thread, because the buffer belongs to that
    // thread and the pointer must not be used after it ends.
    std::thread([&] { theirs = db.GetUiText(21); }).join();
    EXPECT_EQ(theirs, "${BButton} loader");
    EXPECT_STREQ(mine, "${AButton} main");
}

TEST_F(TextReferences, LooksUpBracketedNumbersAndTriples) {
    SetUi(12, "twelve [5]");
    struct Case {
        const char* text;
        const char* expected;  // null: the input itself comes back
    };
    // The cell text comes back with its own references unresolved, as "twelve [5]" shows.
    const Case cases[] = {
        {"[12]", "twelve [5]"}, {"[23:4:1]", "Auto [5]"}, {"[0:3:2]", "r3c2"}, {"[1:x]", "1:x]"},
        {"[1:2:3:4]", ""},      {"[10]", "42"},           {"[12a]", nullptr},  {"[]", nullptr},
        {"[1]]", nullptr},      {"12", nullptr},          {"x[12]", nullptr},
    };
    for (const Case& c : cases) {
        const char* got = db.LookupText(c.text);
        if (c.expected == nullptr) {
            // Both sides are const char*, so this checks that the very same pointer is returned.
            EXPECT_EQ(got, c.text) << c.text;
        } else {
            EXPECT_STREQ(got, c.expected) << c.text;
        }
    }
    EXPECT_STREQ(db.LookupText(nullptr), "") << "callers print the result";
    EXPECT_STREQ(db.GetRefText("23:4:1"), "Auto [5]");
    EXPECT_STREQ(db.GetRefText("23:4:1:0]"), "");
    // Two parts mean table and row here, and the column falls back to 0. In a resolved text two
    // parts mean row and column.
    EXPECT_STREQ(db.GetRefText("23:4"), "r0");
    EXPECT_STREQ(db.GetRefText("23:5:1"), ">>LEER<<");
}

TEST_F(TextReferences, ExpandsGroupsOverAtMostSixPasses) {
    SetUi(12, "to [13]");
    SetUi(13, "Paris");
    SetUi(14, "[14]");
    SetUi(15, "[15][15]");
    // The first pass gives "Go to [13] now", the second "Go to Paris now".
    EXPECT_EQ(db.ExpandText("Go [12] now"), "Go to Paris now");
    EXPECT_EQ(db.ExpandText("[23:4:1]"), "Auto fivesix");
    EXPECT_EQ(db.ExpandText("[14]"), "[14]");
    // Two references after the first pass, four after the second, 2^6 = 64 after the sixth.
    EXPECT_EQ(db.ExpandText("[15]"), Repeat("[15]", 64)) << "doubles in each of 6 passes";
    EXPECT_EQ(db.ExpandText("[12] [13"), "[12] [13") << "no closing bracket after an opening one";
    EXPECT_EQ(db.ExpandText("[[12]]"), "[[12]]");
    EXPECT_EQ(db.ExpandText("plain"), "plain");
    EXPECT_EQ(db.ExpandText(""), "");

    SetUi(16, Repeat("[16]", 100));
    // Six passes without a cut would leave 100^6 references, so the budget has to end the growth.
    const std::string grown = db.ExpandText("[16]");
    EXPECT_TRUE(grown.ends_with(kStackFull));
    EXPECT_LE(grown.size(), kResolveOutputBudget + strlen(kStackFull));
}

TEST(RefTriple, ParsesDigitsOnlyAndRecognisesMinusSigns) {
    struct Case {
        const char* text;
        DbRef parsed;
        bool isTriple;
    };
    // The two functions disagree on purpose in the minus cases: the text has the form of a triple
    // but parses to -1 in each part. Numbers too large for 32 bits are held at INT32_MAX.
    const Case cases[] = {
        {"1:2:3", {1, 2, 3}, true},
        {"23:04:100", {23, 4, 100}, true},
        {"-1:2:3", {-1, -1, -1}, true},
        {"1:-:3", {-1, -1, -1}, true},
        {"1:2", {-1, -1, -1}, false},
        {"1:2:3:4", {-1, -1, -1}, false},
        {"1::3", {-1, -1, -1}, false},
        {"1:2:3 ", {-1, -1, -1}, false},
        {"a:2:3", {-1, -1, -1}, false},
        {"", {-1, -1, -1}, false},
        {"99999999999:1:1", {INT32_MAX, 1, 1}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseRefTriple(c.text), c.parsed) << c.text;
        EXPECT_EQ(IsRefTriple(c.text), c.isTriple) << c.text;
    }
    EXPECT_EQ(ParseRefTriple(static_cast<const char*>(nullptr)), (DbRef{-1, -1, -1}));
    EXPECT_FALSE(IsRefTriple(static_cast<const char*>(nullptr)));
}

}  // namespace
}  // namespace bm
