// Text drawn with a vector font into the HUD batch: vertex positions, the
// fringe's alpha and pixel offsets, weight, alignment and line breaks.

#include "hud/core/vec_text.h"

#include <gtest/gtest.h>

#include "hud/core/hud_batch.h"
#include "platform/byte_source.h"
#include "tests/hud/hud_fixture.h"
#include "tests/support/vtf_writer.h"

namespace bm {
namespace {

class VecTextTest : public test::HudGraphicsTest {
protected:
    void SetUp() override {
        HudGraphicsTest::SetUp();
        const std::vector<uint8_t> bytes = test::WriteVtf(test::MakeTestVtfFont());
        MemorySource source(bytes);
        ASSERT_TRUE(ReadVecFont(source, "test.vtf", font_));
    }
    // The first vertex of the first drawn glyph (its inner bottom-left corner).
    static HudVertex First() { return Vertices(0, 1)[0]; }
    VectorFont font_;
};

TEST_F(VecTextTest, GlyphVerticesCarryPositionAlphaAndPixelOffsets) {
    DrawVecFontText(font_, "A", 100.0f, 200.0f, 20.0f, 0x80FF0000u, 0.0f, 0, true);
    ASSERT_EQ(CurrentHudBatch().vertexEnd, 8u);
    ASSERT_EQ(CurrentHudBatch().indexEnd, 30u);
    const auto v = Vertices(0, 8);
    // Inner corner (0.05, 0) em, bolding direction (-1, -1): moved half a
    // pixel inward.
    EXPECT_FLOAT_EQ(v[0].x, 101.0f);
    EXPECT_FLOAT_EQ(v[0].y, 200.0f);
    EXPECT_EQ(v[0].colour, 0x80FF0000u);
    EXPECT_FLOAT_EQ(v[0].offsetX, 0.5f);
    EXPECT_FLOAT_EQ(v[0].offsetY, -0.5f);
    // Top-right inner corner (0.5, 0.7) em.
    EXPECT_FLOAT_EQ(v[2].x, 110.0f);
    EXPECT_FLOAT_EQ(v[2].y, 186.0f);
    // Its fringe vertex: same place, alpha 0, one pixel out beyond the half
    // pixel inward.
    EXPECT_FLOAT_EQ(v[4].x, 101.0f);
    EXPECT_EQ(v[4].colour, 0x00FF0000u);
    EXPECT_FLOAT_EQ(v[4].offsetX, -0.5f);
    EXPECT_FLOAT_EQ(v[4].offsetY, 0.5f);
    EXPECT_EQ(v[6].colour, 0x00FF0000u);
    EXPECT_FLOAT_EQ(v[6].offsetX, 0.5f);
    EXPECT_FLOAT_EQ(v[6].offsetY, -0.5f);
    FlushHudBatch();
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 1u);
}

TEST_F(VecTextTest, WeightMovesVerticesAlongTheirBoldingDirection) {
    DrawVecFontText(font_, "A", 100.0f, 200.0f, 20.0f, 0xFFFFFFFFu, 2.0f, 0, true);
    const auto v = Vertices(0, 3);
    EXPECT_FLOAT_EQ(v[0].x, 99.0f);   // a = -1
    EXPECT_FLOAT_EQ(v[0].y, 202.0f);  // b = -1, y down
    EXPECT_FLOAT_EQ(v[2].x, 112.0f);
    EXPECT_FLOAT_EQ(v[2].y, 184.0f);
    FlushHudBatch();
}

TEST_F(VecTextTest, AlignmentAndLinesPlaceTheFirstBaseline) {
    struct Case {
        const char* text;
        uint32_t flags;
        float x;  // of the first glyph's inner corner
        float y;  // its baseline
    };
    // Size 20: "AA" is 22 wide; ascent 0.9, descent 0.3, line 1.2.
    const Case cases[] = {
        {"AA", kVecTextLeft, 101.0f, 200.0f},
        {"AA", kVecTextCentre, 90.0f, 200.0f},
        {"AA", kVecTextRight, 79.0f, 200.0f},
        {"AA", kVecTextTop, 101.0f, 218.0f},
        {"AA", kVecTextMiddle, 101.0f, 210.0f},
        {"AA", kVecTextBottom, 101.0f, 194.0f},
        // Two lines centred: the first baseline one line advance above y.
        {"AA\nA", kVecTextLines | kVecTextMiddle, 101.0f, 176.0f},
        {"A", kVecTextLines | kVecTextMiddle, 101.0f, 210.0f},
        {"AA\nA", kVecTextLines | kVecTextBottom, 101.0f, 200.0f + (0.9f - 2.0f * 1.2f) * 20.0f},
        // The second line is centred on its own: its width is measured anew.
        {"A\nAAA", kVecTextLines | kVecTextCentre, 95.5f, 200.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.flags);
        FlushHudBatch();
        RotateHudBuffers();
        DrawVecFontText(font_, c.text, 100.0f, 200.0f, 20.0f, 0xFFFFFFFFu, 0.0f, c.flags, true);
        EXPECT_NEAR(First().x, c.x, 1e-4f);
        EXPECT_NEAR(First().y, c.y, 1e-4f);
    }
    // The second line of "A\nAAA" centred: it starts 33 / 2 left of x.
    FlushHudBatch();
    RotateHudBuffers();
    DrawVecFontText(font_, "A\nAAA", 100.0f, 200.0f, 20.0f, 0xFFFFFFFFu, 0.0f, kVecTextLines | kVecTextCentre,
                    true);
    const auto v = Vertices(8, 1);
    EXPECT_NEAR(v[0].x, 100.0f - 16.5f + 1.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 224.0f, 1e-4f);
    FlushHudBatch();
}

TEST_F(VecTextTest, WithoutLinesALineFeedIsTheDefaultGlyph) {
    DrawVecFontText(font_, "A\nA", 100.0f, 200.0f, 20.0f, 0xFFFFFFFFu, 0.0f, 0, true);
    // Three glyphs of eight vertices on one baseline.
    ASSERT_EQ(CurrentHudBatch().vertexEnd, 24u);
    const auto v = Vertices(16, 1);
    EXPECT_FLOAT_EQ(v[0].x, 100.0f + 11.0f + 10.0f + 1.0f);
    EXPECT_FLOAT_EQ(v[0].y, 200.0f);
    FlushHudBatch();
}

TEST_F(VecTextTest, AnEmptyFontDrawsNothingAndTheSpaceHasNoShape) {
    DrawVecFontText(VectorFont{}, "A", 0, 0, 20, 0xFFFFFFFFu, 0, 0, false);
    DrawVecFontText(font_, " ", 0, 0, 20, 0xFFFFFFFFu, 0, 0, true);
    EXPECT_EQ(CurrentHudBatch().vertexEnd, 0u);
    FlushHudBatch();
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 0u);
}

TEST_F(VecTextTest, TheShadowIsBlackWithTheTextsAlphaUnderTheText) {
    CurrentHudFonts()[HudFontId::VecFontBold] = font_;
    DrawVecFontTextShadowed("A", 100.0f, 200.0f, 20.0f, 0x80FFFFFFu);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitive), 1u);
    const auto v = Vertices(0, 9);
    EXPECT_EQ(v[0].colour, 0x80000000u);
    EXPECT_EQ(v[8].colour, 0x80FFFFFFu);
    // The shadow sits 0.02 x size right and down, 0.04 x size bolder.
    EXPECT_NEAR(v[0].x - v[8].x, 0.4f - 0.8f, 1e-4f);
    FreeHudFonts();
}

}  // namespace
}  // namespace bm
