// Text layout: encodings, kerning, lines, wrapping, alignment, escapes, and
// the edge cases of the placement of the first baseline.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/ui/resources.h"
#include "frontend/ui/text_layout.h"
#include "platform/byte_source.h"
#include "tests/support/ui_writers.h"

namespace bm {
namespace {

// A font without pages: nominal size 1, ascent 0.75, line gap 0.25 (a line
// of 1.25 ems); glyph 0 the default (0.5 em), "A" 0.6 (class 1), "B" 0.7
// (class 2, A then B kerned by -0.1), blank 0.25, the euro sign 0.8, and
// "x" 0.5. With names, a glyph font of two named glyphs.
std::unique_ptr<RscBitmapFont, void (*)(RscBitmapFont*)> MakeFont(bool glyphFont = false) {
    test::BitmapFontWriter w;
    w.Metrics(1.0f, 0.75f, 0.25f, 0.25f);
    const auto add = [&](int32_t code, float advance, uint16_t cls, const char* name) {
        test::BtfGlyph g;
        g.codePoint = code;
        // No glyph refers to a page, so the font can be read with a manager that has no device.
        g.page = -1;
        g.advance = advance;
        g.kerningClass = cls;
        if (name != nullptr) g.name = name;
        w.Glyph(g);
    };
    if (glyphFont) {
        // Code point -1 ties these to no character; they are found by name. Their order gives the
        // codes the tests expect: AButton 0, FChen 1, both on top of kGlyphFontCode.
        add(-1, 1.5f, 0xFFFF, "AButton");
        add(-1, 2.0f, 0xFFFF, "FChen");
    } else {
        // A glyph's code is its place in this order: default 0, A 1, B 2, blank 3, euro 4, x 5.
        // Adding one in between would shift the codes checked below.
        add(-1, 0.5f, 0xFFFF, nullptr);
        add('A', 0.6f, 1, nullptr);
        add('B', 0.7f, 2, nullptr);
        add(' ', 0.25f, 0xFFFF, nullptr);
        add(0x20AC, 0.8f, 0xFFFF, nullptr);
        add('x', 0.5f, 0xFFFF, nullptr);
        w.Kerning(1, 2, -0.1f);
    }
    const std::vector<uint8_t> bytes = w.Build();
    MemorySource source(bytes);
    ResourceManager manager(nullptr, nullptr);
    auto* font = new RscBitmapFont;
    EXPECT_TRUE(ReadBitmapFont(font, source, false, &manager, "layout.btf"));
    // The font is reference-counted, so the pointer's deleter gives back the reference instead of
    // deleting the object.
    return {font, [](RscBitmapFont* f) { RefCounted::Release(f); }};
}

// Lays out a text at size 10 and returns its glyphs in order. FetchGlyphs answers how many it
// wrote and 0 at the end, which ends the loop. keep receives the layout as it stands after the
// last fetch, so that a test can read what it measured.
std::vector<LaidOutGlyph> Lay(const RscFont* font, const RscFont* glyphFont, const void* text, uint32_t flags,
                              const float rect[4], int32_t encoding = 1, TextLayout* keep = nullptr) {
    TextLayout layout(font, glyphFont, 10.0f, 0xFF00FF00u, flags, encoding, text, rect);
    std::vector<LaidOutGlyph> out;
    LaidOutGlyph buffer[3];  // small groups: the layout goes on where it stopped
    for (uint32_t n; (n = layout.FetchGlyphs(buffer, 3)) != 0;)
        out.insert(out.end(), buffer, buffer + n);
    if (keep != nullptr) *keep = layout;
    return out;
}

const float kBox[4] = {0.0f, 0.0f, 100.0f, 100.0f};
constexpr float kLine = 12.5f;  // (1 + 0.25) x 10

TEST(TextLayout, TwoLinesCentredVerticallyStartOneLineAboveTheCentre) {
    const auto font = MakeFont();
    const std::vector<LaidOutGlyph> left = Lay(font.get(), nullptr, "A\nB", 0x120, kBox);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_FLOAT_EQ(left[0].penY, 50.0f - kLine);
    EXPECT_FLOAT_EQ(left[1].penY, 50.0f);
    EXPECT_FLOAT_EQ(left[1].penX, 0.0f);
    // Centred horizontally the first line is measured first and its line
    // feed counts as one more line: 3 lines.
    TextLayout kept(nullptr, nullptr, 0, 0, 0, 0, nullptr, kBox);
    const std::vector<LaidOutGlyph> centred = Lay(font.get(), nullptr, "A\nB", 0x121, kBox, 1, &kept);
    ASSERT_EQ(centred.size(), 2u);
    // In numbers 50 - 18.75 + 11.25 = 42.5: up by half of the three counted lines, then down by
    // 11.25.
    EXPECT_FLOAT_EQ(centred[0].penY, 50.0f - 1.5f * kLine + (1.0f + 0.25f + 1.0f) * 10.0f / 2.0f);
    EXPECT_FLOAT_EQ(kept.textHeight, 3.0f * kLine);
    // Each line is centred by its own width: A is 6 wide and starts at 47, B is 7 wide and starts
    // at 46.5.
    EXPECT_FLOAT_EQ(centred[0].penX, 50.0f - 3.0f);
    EXPECT_FLOAT_EQ(centred[1].penX, 50.0f - 3.5f);
}

TEST(TextLayout, ASingleLineCentredVerticallySitsHalfASizeBelowTheCentre) {
    const auto font = MakeFont();
    // The baseline is 50 plus half of the size 10. The next check adds 0x100, which changes
    // nothing for a text without a line feed.
    EXPECT_FLOAT_EQ(Lay(font.get(), nullptr, "A", 0x20, kBox)[0].penY, 55.0f);
    EXPECT_FLOAT_EQ(Lay(font.get(), nullptr, "A", 0x120, kBox)[0].penY, 55.0f);
    EXPECT_FLOAT_EQ(Lay(font.get(), nullptr, "A", 0x10, kBox)[0].penY, 7.5f) << "top: y0 + ascent";
    EXPECT_FLOAT_EQ(Lay(font.get(), nullptr, "A", 0x30, kBox)[0].penY, 100.0f - kLine) << "bottom, one line";
    // Without a vertical bit the baseline lies on the top edge itself, with no ascent added.
    EXPECT_FLOAT_EQ(Lay(font.get(), nullptr, "A", 0x00, kBox)[0].penY, 0.0f);
}

TEST(TextLayout, CarriageReturnsAreSkippedAndLineFeedsAreCharactersOnOneLine) {
    const auto font = MakeFont();
    const std::vector<LaidOutGlyph> lines = Lay(font.get(), nullptr, "A\r\nB", 0x100, kBox);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FLOAT_EQ(lines[1].penY, lines[0].penY + kLine);
    // Without 0x100 the line feed does not break the line. The font has no glyph for it, so it is
    // drawn as the default glyph, 5 wide, and B starts at 6 + 5 = 11.
    const std::vector<LaidOutGlyph> one = Lay(font.get(), nullptr, "A\r\nB", 0x000, kBox);
    ASSERT_EQ(one.size(), 3u) << "A, the line feed (the default glyph), B";
    EXPECT_EQ(one[1].code, 0u);
    EXPECT_FLOAT_EQ(one[2].penY, one[0].penY);
    EXPECT_FLOAT_EQ(one[2].penX, 6.0f + 5.0f);
}

TEST(TextLayout, KerningMovesThePairAndColourAndSizeGoWithEachGlyph) {
    const auto font = MakeFont();
    const std::vector<LaidOutGlyph> g = Lay(font.get(), nullptr, "AB", 0, kBox);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0].code, 1u);
    // A advances 6 and the pair is kerned by -0.1 x 10, so B starts at 5.
    EXPECT_FLOAT_EQ(g[1].penX, 6.0f - 1.0f);
    EXPECT_EQ(g[1].colour, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(g[1].size, 10.0f);
}

TEST(TextLayout, AWordWiderThanTheWrapWidthStaysWhole) {
    const auto font = MakeFont();
    const float narrow[4] = {0.0f, 0.0f, 8.0f, 100.0f};
    // The first word is 4 x 5 = 20 wide against a width of 8. With no blank inside it to break at,
    // it runs over the edge, and the break comes at the blank after it.
    const std::vector<LaidOutGlyph> g = Lay(font.get(), nullptr, "xxxx x", 0x300, narrow);
    ASSERT_EQ(g.size(), 5u) << "the blank that ended the line is skipped";
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(g[static_cast<size_t>(i)].penY, 0.0f);
    EXPECT_FLOAT_EQ(g[4].penY, kLine);
    EXPECT_FLOAT_EQ(g[4].penX, 0.0f);
}

TEST(TextLayout, TheLineEndsAtTheLastBlankAndTheFirstBlankStaysOnIt) {
    const auto font = MakeFont();
    // "x", two blanks, "xxxx": 5 + 2.5 + 2.5 + 20 = 30 units; wrap at 15.
    const float rect[4] = {0.0f, 0.0f, 15.0f, 100.0f};
    TextLayout kept(nullptr, nullptr, 0, 0, 0, 0, nullptr, kBox);
    const std::vector<LaidOutGlyph> g = Lay(font.get(), nullptr, "x  xxxx", 0x302, rect, 1, &kept);
    ASSERT_EQ(g.size(), 6u) << "x, the first blank, then xxxx on the next line";
    EXPECT_FLOAT_EQ(g[0].penX, 15.0f - 7.5f) << "right-aligned: the first blank counts in the width";
    EXPECT_FLOAT_EQ(g[1].penY, 0.0f);
    EXPECT_FLOAT_EQ(g[2].penY, kLine);
    // The second line is 20 wide in a box of 15, so right alignment starts it at -5, left of the
    // box.
    EXPECT_FLOAT_EQ(g[2].penX, 15.0f - 20.0f);
}

TEST(TextLayout, EscapesDrawGlyphsOfTheGlyphFont) {
    const auto font = MakeFont();
    const auto glyphs = MakeFont(true);
    const std::vector<LaidOutGlyph> g = Lay(font.get(), glyphs.get(), "A${FChen}B", 0, kBox);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g[1].code, kGlyphFontCode + 1);
    EXPECT_FLOAT_EQ(g[1].penX, 6.0f);
    EXPECT_FLOAT_EQ(g[2].penX, 6.0f + 20.0f) << "advanced by its advance, and no kerning across it";
    EXPECT_EQ(Lay(font.get(), nullptr, "${AButton}", 0, kBox).size(), 10u)
        << "without a glyph font: characters";
    // An escape that cannot be resolved falls back to its characters, one glyph for each: 10 here,
    // 2 + 33 + 1 = 36 for the long name, 9 without the closing brace.
    EXPECT_EQ(Lay(font.get(), glyphs.get(), "${Missing}", 0, kBox).size(), 10u);
    const std::string longName = "${" + std::string(33, 'x') + "}";
    EXPECT_EQ(Lay(font.get(), glyphs.get(), longName.c_str(), 0, kBox).size(), 36u) << "a 33-character name";
    EXPECT_EQ(Lay(font.get(), glyphs.get(), "${AButton", 0, kBox).size(), 9u);
    // UTF-16: each unit gives its low byte to the name.
    const char16_t wide[] = u"${AButton}";
    const std::vector<LaidOutGlyph> w = Lay(font.get(), glyphs.get(), wide, 0, kBox, text_encoding::kUtf16);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].code, kGlyphFontCode);
}

TEST(TextLayout, EncodingsMapBytesToTheirCodePoints) {
    EXPECT_EQ(CodePageToUnicode(1, 0x80), 0x20ACu);
    EXPECT_EQ(CodePageToUnicode(3, 0x80), 0x0402u);
    EXPECT_EQ(CodePageToUnicode(2, 0x8A), 0x0160u);
    // Byte 0x81 has no character in this code page; 0xFFFF is the answer for that.
    EXPECT_EQ(CodePageToUnicode(2, 0x81), 0xFFFFu);
    EXPECT_EQ(CodePageToUnicode(1, 'A'), 0x41u);
    const auto font = MakeFont();
    const char euro[] = "\x80";
    EXPECT_EQ(Lay(font.get(), nullptr, euro, 0, kBox, 0)[0].code, 4u) << "encoding 0 is Windows-1252";
    // The same byte becomes U+0402 under encoding 3, and the font has no such glyph.
    EXPECT_EQ(Lay(font.get(), nullptr, euro, 0, kBox, 3)[0].code, 0u) << "DJE: the default glyph";
    EXPECT_EQ(Lay(font.get(), nullptr, "\xE2\x82\xAC", 0, kBox, text_encoding::kUtf8)[0].code, 4u);
    EXPECT_EQ(Lay(font.get(), nullptr, "\xE2\x82\xAC", 0, kBox, text_encoding::kUtf8).size(), 1u);
    EXPECT_EQ(Lay(font.get(), nullptr, "\xE2\x82", 0, kBox, text_encoding::kUtf8).size(), 1u)
        << "a sequence cut by the end of the text";
    // The four bytes carry the value 0x1FFFFF.
    EXPECT_EQ(Lay(font.get(), nullptr, "\xF7\xBF\xBF\xBF", 0, kBox, text_encoding::kUtf8)[0].code, 0u)
        << "above U+10FFFF: the default glyph";
    const char16_t wide[] = {0x20AC, 'A', 0};
    const std::vector<LaidOutGlyph> w = Lay(font.get(), nullptr, wide, 0, kBox, text_encoding::kUtf16);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].code, 4u);
}

TEST(TextLayout, MeasuringAndGlyphQuestions) {
    const auto font = MakeFont();
    const TextExtent one = MeasureText(font.get(), nullptr, "AB", 10.0f, false, 0.0f);
    // 6 + 7 - 1: measuring applies the kerning too.
    EXPECT_FLOAT_EQ(one.width, 12.0f);
    EXPECT_FLOAT_EQ(one.height, kLine);
    const TextExtent lines = MeasureText(font.get(), nullptr, "A\nxxxx", 10.0f, true, 0.0f);
    EXPECT_FLOAT_EQ(lines.width, 20.0f) << "the widest line";
    // Two lines are laid out, yet the line feed counts as one more, as in the centred layout: 3 x
    // 12.5 = 37.5.
    EXPECT_FLOAT_EQ(lines.height, 3.0f * kLine);
    const TextExtent none = MeasureText(nullptr, nullptr, "AB", 10.0f, true, 0.0f);
    EXPECT_FLOAT_EQ(none.width, 0.0f);
    EXPECT_FLOAT_EQ(none.height, 0.0f);
    EXPECT_TRUE(FontHasGlyph(font.get(), 'A'));
    // The default glyph does not count as having the character, although a layout would draw it.
    EXPECT_FALSE(FontHasGlyph(font.get(), 'Q'));
    EXPECT_FALSE(FontHasGlyph(font.get(), 0));
    EXPECT_TRUE(Lay(nullptr, nullptr, "A", 0, kBox).empty());
}

}  // namespace
}  // namespace bm
