// The credits roll: the markup's tags, the centred lines on a fixture font,
// the capped frame step, and the roll's loop, which polls (and so pumps the
// window's messages) every frame and ends when the window is closed.

#include "frontend/pages/credits_roll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hud/core/vector_font.h"
#include "platform/byte_source.h"
#include "platform/window/window_state.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

struct TagCase {
    const char* tag;
    float size;
    uint32_t colour;
    uint32_t style;
};

TEST(CreditsMarkup, TheTagTable) {
    const TagCase cases[] = {
        {"size=40", 40.0f, 0xFFFFFFFFu, 0},           {"color=ff0000", 20.0f, 0xFFFF0000u, 0},
        {"COLOR=00ff00zz", 20.0f, 0xFF00FF00u, 0},    {"color=", 20.0f, 0xFFFFFFFFu, 0},
        {"color=zz", 20.0f, 0xFF000000u, 0},          {"size=x4", 20.0f, 0xFFFFFFFFu, 0},
        {"B", 20.0f, 0xFFFFFFFFu, kCreditsBold},      {"i", 20.0f, 0xFFFFFFFFu, kCreditsItalic},
        {"u", 20.0f, 0xFFFFFFFFu, kCreditsUnderline}, {"wobble=3", 20.0f, 0xFFFFFFFFu, 0},
    };
    for (const TagCase& c : cases) {
        CreditsMarkup m;
        m.Apply(c.tag);
        EXPECT_FLOAT_EQ(m.size, c.size) << c.tag;
        EXPECT_EQ(m.colour, c.colour) << c.tag;
        EXPECT_EQ(m.style, c.style) << c.tag;
    }
    // Styles switch off again; a size tag after another resets to 20.
    CreditsMarkup m;
    m.Apply("b");
    m.Apply("size=40");
    m.Apply("/B");
    m.Apply("size=");
    EXPECT_EQ(m.style, 0u);
    EXPECT_FLOAT_EQ(m.size, 20.0f);
}

class CreditsLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<uint8_t> bytes = test::HalfEmFont();
        MemorySource source(bytes);
        ASSERT_TRUE(ReadVecFont(source, "half-em", font_));
        fonts_ = CreditsFonts{{&font_, &font_, &font_, &font_}};
    }
    VectorFont font_;
    CreditsFonts fonts_;
};

TEST_F(CreditsLayoutTest, ARedWordOfSizeFortyIsCentred) {
    const CreditsLayout layout = LayoutCredits("[size=40][color=ff0000]Word\r\n[size=20]", fonts_, 1280.0f);
    ASSERT_EQ(layout.runs.size(), 1u);
    const CreditsRun& run = layout.runs[0];
    EXPECT_EQ(run.text, "Word");
    EXPECT_FLOAT_EQ(run.size, 40.0f);
    EXPECT_EQ(run.colour, 0xFFFF0000u);
    // Four half-em characters of 40 units: 80 wide, centred on 1280.
    EXPECT_FLOAT_EQ(run.width, 80.0f);
    EXPECT_FLOAT_EQ(run.x, 600.0f);
    EXPECT_FLOAT_EQ(run.y, 0.8f * 40.0f);
    EXPECT_FLOAT_EQ(layout.height, 40.0f);
}

TEST_F(CreditsLayoutTest, RunsOfALineEmptyLinesAndAnOpenTag) {
    const CreditsLayout layout = LayoutCredits("ab[b]cd\n\nef[never closed\nx", fonts_, 100.0f);
    ASSERT_EQ(layout.runs.size(), 3u);
    EXPECT_EQ(layout.runs[0].text, "ab");
    EXPECT_EQ(layout.runs[1].text, "cd");
    EXPECT_EQ(layout.runs[1].style, kCreditsBold);
    // The line "abcd" is 4 x 10 wide at size 20: it starts at 30.
    EXPECT_FLOAT_EQ(layout.runs[0].x, 30.0f);
    EXPECT_FLOAT_EQ(layout.runs[1].x, 50.0f);
    // The empty line advances by the size; "ef" has no line break after it.
    EXPECT_EQ(layout.runs[2].text, "ef");
    EXPECT_FLOAT_EQ(layout.runs[2].y, 20.0f + 20.0f + 20.0f);
    EXPECT_FLOAT_EQ(layout.runs[2].x, 0.0f);
}

TEST(CreditsStep, TheMeanOfTwoIntervalsCappedAtAFifth) {
    EXPECT_FLOAT_EQ(CreditsFrameStep(16, 18), 0.017f);
    EXPECT_FLOAT_EQ(CreditsFrameStep(1000, 1000), 0.2f);
    EXPECT_FLOAT_EQ(CreditsFrameStep(1000, 16), 0.2f);
}

// Frames of a fixed interval; the window closes after a number of polls.
class ScriptedFrames final : public CreditsFrames {
public:
    uint32_t Ticks() override { return clock += interval; }
    void Draw(const CreditsLayout&, size_t first, float offset, float) override {
        offsets.push_back(offset);
        firsts.push_back(first);
    }
    bool PollSkip() override {
        ++polls;
        if (closeAt > 0 && polls >= closeAt) QuitRequested = true;
        return skipAt > 0 && polls >= skipAt;
    }
    uint32_t clock = 0;
    uint32_t interval = 20;
    int polls = 0;
    int closeAt = 0;
    int skipAt = 0;
    std::vector<float> offsets;
    std::vector<size_t> firsts;
};

TEST_F(CreditsLayoutTest, TheLoopPollsEveryFrameAndEndsWhenTheWindowCloses) {
    const CreditsLayout layout = LayoutCredits("one\ntwo\nthree\n", fonts_, 200.0f);
    QuitRequested = false;
    ScriptedFrames closing;
    closing.closeAt = 5;
    EXPECT_TRUE(RollCredits(layout, 100.0f, closing));
    EXPECT_EQ(closing.polls, 5);
    QuitRequested = false;
    // A skipped roll says so.
    ScriptedFrames skipped;
    skipped.skipAt = 3;
    EXPECT_FALSE(RollCredits(layout, 100.0f, skipped));
    // A full roll: 55 units a second from below the screen until the text
    // has left the top; a long frame moves it by at most 11 units.
    ScriptedFrames full;
    full.interval = 1000;
    EXPECT_TRUE(RollCredits(layout, 100.0f, full));
    ASSERT_GE(full.offsets.size(), 2u);
    EXPECT_NEAR(full.offsets[1] - full.offsets[0], 11.0f, 1e-3f);
    EXPECT_FLOAT_EQ(full.offsets[0], -89.0f);
    // The search for the first visible run goes on from where it stopped,
    // and the runs that left the top are passed over.
    EXPECT_TRUE(std::is_sorted(full.firsts.begin(), full.firsts.end()));
    EXPECT_GE(full.firsts.back(), 2u);
}

}  // namespace
}  // namespace bm
