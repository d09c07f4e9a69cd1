// The animators and the decorations: moves and fades that end on their
// targets, the focus highlight's rise and fall, pulses, the page background
// with and without a race, the letterbox bars (also asked for from another
// thread), fitting a label to its text and the wrapping selectors.

#include <gtest/gtest.h>

#include <thread>

#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

using AnimatorsTest = test::WidgetKitTest;

TEST_F(AnimatorsTest, AMoveEndsExactlyOnItsTargetAndGoesInThatFrame) {
    auto* w = new Widget(root_.get(), top_);
    w->layout = w->drawn = {10.0f, 20.0f, 5.0f, 5.0f};
    w->AddAnimator(CreateMoveAnimator(110.0f, 320.0f, 1.0f));
    EXPECT_FLOAT_EQ(w->layout.x, 110.0f) << "the layout is the target at once";
    EXPECT_FLOAT_EQ(w->drawn.x, 10.0f);
    // Three steps make 0.9 of the 1.0 second, so the fourth has 0.1 left and must not overshoot.
    // The checks after it are exact, not approximate: the end has to be the target itself.
    Step(0.3f, 3);
    EXPECT_LT(w->drawn.x, 110.0f);
    EXPECT_NE(w->firstAnimator, nullptr);
    Step(0.3f);  // past the end: the last step takes what was left
    EXPECT_EQ(w->drawn.x, 110.0f);
    EXPECT_EQ(w->drawn.y, 320.0f);
    EXPECT_EQ(w->firstAnimator, nullptr);
}

TEST_F(AnimatorsTest, AColourFadeEndsExactlyOnItsTargetWhateverTheFrameSteps) {
    // 0.21, 0.77 and 0.85: 256 / d x d falls short of 256 in floats.
    for (float duration : {0.21f, 0.77f, 0.85f, 0.8f, 1.0f}) {
        for (float dt : {0.016f, 0.1f, 0.033f}) {
            auto* w = new Widget(root_.get(), top_);
            w->colour = 0x01FFFFFFu;
            w->AddAnimator(CreateColourFadeAnimator(0xB0FFFFFFu, duration));
            // At 0.016 a step the longest fade needs about 63 steps; the limit of 400 keeps a fade
            // that does not end from hanging the test.
            for (int i = 0; i < 400 && w->firstAnimator != nullptr; ++i)
                Step(dt);
            EXPECT_EQ(w->firstAnimator, nullptr);
            EXPECT_EQ(w->colour, 0xB0FFFFFFu) << duration << " s in steps of " << dt;
            Widget::Destroy(w);
        }
    }
}

// The highlight mixes the widget's colour from normalColour and returns to it when the focus goes.
// A fade on the same widget must therefore store its result there too, or the old black would come
// back.
TEST_F(AnimatorsTest, AFadedColourBecomesTheFocusHighlightsNormalColour) {
    auto* w = new Widget(root_.get(), top_);
    w->colour = 0xFF000000u;
    auto* glow = new FocusHighlightAnimator;
    w->AddAnimator(glow);
    w->AddAnimator(CreateColourFadeAnimator(0xFF808080u, 0.5f));
    Step(0.25f, 2);
    EXPECT_EQ(glow->normalColour, 0xFF808080u);
}

// The level moves by 10 a second in both directions and a change of focus turns it round without a
// jump: 0.05 s up gives 0.5, 0.02 s down 0.3, 0.02 s up 0.5 again, and another 0.05 s reaches 1,
// the lit state.
TEST_F(AnimatorsTest, FocusLeavingWhileRisingFallsFromTheLevelReachedAndReturningRisesAgain) {
    auto* frame = new Widget(root_.get(), top_);
    auto* item = new Widget(root_.get(), top_);
    item->layout = item->drawn = {100.0f, 200.0f, 50.0f, 20.0f};
    item->colour = 0xFF000000u;
    item->highlightColour = 0xFFFFFFFFu;
    auto* glow = new FocusHighlightAnimator;
    glow->focusFrame = frame;
    item->AddAnimator(glow);
    Step(0.05f);
    EXPECT_EQ(glow->state, FocusHighlightAnimator::kIdle);
    item->flags |= widget_flag::kFocused;
    Step(0.05f);
    EXPECT_EQ(glow->state, FocusHighlightAnimator::kRising);
    EXPECT_NEAR(glow->level, 0.5f, 1e-5f);
    // Half way from 00 to FF: 255 x 128 / 256 is 127.5, cut to 0x7F.
    EXPECT_EQ(item->colour, 0xFF7F7F7Fu);
    EXPECT_NE(frame->firstAnimator, nullptr) << "the frame follows the item";
    item->flags &= ~widget_flag::kFocused;
    Step(0.02f);
    EXPECT_EQ(glow->state, FocusHighlightAnimator::kFalling);
    EXPECT_NEAR(glow->level, 0.3f, 1e-5f);
    item->flags |= widget_flag::kFocused;
    Step(0.02f);
    EXPECT_EQ(glow->state, FocusHighlightAnimator::kRising);
    EXPECT_NEAR(glow->level, 0.5f, 1e-5f);
    Step(0.05f);
    EXPECT_EQ(glow->state, FocusHighlightAnimator::kLit);
    EXPECT_EQ(item->colour, 0xFFFFFFFFu);
    EXPECT_GT(item->scale, 1.1f);
    Step(0.2f, 2);  // the frame reached the item's rectangle, widened
    // The frame lies 8 to the left of the item, 100 - 8 = 92, and is 6 higher, 20 + 6 = 26.
    EXPECT_FLOAT_EQ(frame->drawn.x, 92.0f);
    EXPECT_FLOAT_EQ(frame->drawn.height, 26.0f);
    item->flags &= ~widget_flag::kFocused;
    Step(0.05f, 3);
    EXPECT_EQ(glow->state, FocusHighlightAnimator::kIdle);
    EXPECT_EQ(item->colour, 0xFF000000u);
    EXPECT_FLOAT_EQ(item->scale, 1.0f);
}

TEST_F(AnimatorsTest, APulseSettlesAtAQuarterOfItsAlphaWhenSwitchedOff) {
    auto* w = new Widget(root_.get(), top_);
    w->colour = 0xC0102030u;
    auto* pulse = new PulseAnimator;
    pulse->on = true;
    w->AddAnimator(pulse);
    Step(0.0f);
    EXPECT_EQ(w->colour, 0xC0102030u) << "phase 0 and level 1: all of the alpha";
    pulse->on = false;
    Step(0.1f, 5);
    // 0xC0 is 192 and a quarter of it 48, or 0x30; the other three bytes are not touched.
    EXPECT_EQ(w->colour, 0x30102030u);
}

TEST_F(AnimatorsTest, ARevealWaitsForItsDelayThenFadesInAndPutsTheColourBack) {
    auto* w = new Widget(root_.get(), top_);
    w->colour = 0xFF336699u;
    auto* reveal = new RevealAnimator;
    reveal->delay = 0.5f;
    reveal->length = 1.0f;
    w->AddAnimator(reveal);
    EXPECT_EQ(w->colour, 0x00336699u);
    // Exactly the delay has passed, so the fade is at its start and the alpha still 0.
    Step(0.25f, 2);
    EXPECT_EQ(w->colour, 0x00336699u);
    // Half of the length: the alpha is 255 x 128 / 256, cut to 0x7F.
    Step(0.5f);
    EXPECT_EQ(w->colour >> 24, 0x7Fu);
    Step(0.5f);
    EXPECT_EQ(w->colour, 0xFF336699u);
    EXPECT_EQ(w->firstAnimator, nullptr);
}

TEST_F(AnimatorsTest, TheIntroSlidesInEasedWhileFadingInAndEndsOnItsPlace) {
    auto* w = new Widget(root_.get(), top_);
    w->layout = w->drawn = {40.0f, 50.0f, 70.0f, 70.0f};
    w->colour = 0xFFC0C0C0u;
    auto* intro = new FrameBoxIntroAnimator;
    intro->start[0] = -60.0f;
    intro->start[1] = -50.0f;
    w->AddAnimator(intro);
    EXPECT_FLOAT_EQ(w->drawn.x, -60.0f);
    EXPECT_EQ(w->colour >> 24, 0u);
    Step(0.2f);
    // Half of the time is over but three quarters of the way, 1 - 0.5 x 0.5, so x is -60 + 75 =
    // 15. The alpha is not eased and stands at half.
    EXPECT_FLOAT_EQ(w->drawn.x, -60.0f + 100.0f * 0.75f);
    EXPECT_EQ(w->colour >> 24, 0x7Fu);
    Step(0.2f);
    EXPECT_FLOAT_EQ(w->layout.x, 40.0f);
    EXPECT_EQ(w->colour, 0xFFC0C0C0u);
}

// The bars cover what the display shows beyond the page of 1280 by 720. At 4:3 the visible height
// is 1280 x 3 / 4 = 960, which leaves (960 - 720) / 2 = 120 above and below; at 21:9 the visible
// width is 1680, which leaves 200 on each side.
struct BackgroundCase {
    bool race;
    bool keepBackdrop;
    float aspect;
    int backdrops;
    int sideBars;
    float barRect[4];  // the first side bar
};

TEST_F(AnimatorsTest, TheBackgroundHidesOrShowsTheRaceWithSideBarsOutsideSixteenByNine) {
    const BackgroundCase cases[] = {
        {false, false, 4.0f / 3.0f, 1, 0, {}},
        {true, false, 16.0f / 9.0f, 0, 0, {}},
        {true, false, 4.0f / 3.0f, 0, 2, {0.0f, -120.0f, 1280.0f, 120.0f}},
        {true, false, 21.0f / 9.0f, 0, 2, {-200.0f, 0.0f, 200.0f, 720.0f}},
        {true, true, 16.0f / 9.0f, 1, 0, {}},
    };
    RaceMenuState menu;
    root_->raceMenu = &menu;
    for (const BackgroundCase& c : cases) {
        // RaceReady is global and outlives the test, so it is put back to 0 after the loop.
        RaceReady.store(c.race ? 1 : 0);
        root_->screenAspect = c.aspect;
        BackgroundWidget* bg = CreateBackground(top_, {"[134]", c.keepBackdrop}, true);
        EXPECT_EQ(menu.BackgroundCount, c.backdrops);
        int bars = 0;
        Widget* firstBar = nullptr;
        for (Widget* w = bg->firstChild; w != nullptr; w = w->nextSibling) {
            // The bars are told from the other children by their type; the first one found is the
            // upper or the left one.
            if (dynamic_cast<BoxWidget*>(w) != nullptr) {
                if (firstBar == nullptr) firstBar = w;
                ++bars;
            }
        }
        EXPECT_EQ(bars, c.sideBars);
        if (firstBar != nullptr) {
            EXPECT_NEAR(firstBar->layout.x, c.barRect[0], 1e-3f);
            EXPECT_NEAR(firstBar->layout.y, c.barRect[1], 1e-3f);
            EXPECT_NEAR(firstBar->layout.width, c.barRect[2], 1e-3f);
            EXPECT_NEAR(firstBar->layout.height, c.barRect[3], 1e-3f);
        }
        ASSERT_NE(bg->FindById(kBackgroundOverlayId), nullptr);
        ASSERT_NE(bg->FindById(kBackgroundTeamIconId), nullptr);
        Widget::Destroy(bg);
        EXPECT_EQ(menu.BackgroundCount, 0);
    }
    RaceReady.store(0);
}

// The angle is kept in the root and not in the widget, so destroying the page does not lose it.
// Half a second adds 0.3; the new page goes on from there to 0.6.
TEST_F(AnimatorsTest, TheRingTurnsOnFromWhereThePreviousPageLeftIt) {
    BackgroundWidget* first = CreateBackground(top_, {}, false);
    Step(0.5f);
    EXPECT_NEAR(root_->backgroundAngle, 0.3f, 1e-5f);
    Widget::Destroy(first);
    CreateBackground(top_, {}, false);
    Step(0.5f);
    EXPECT_NEAR(root_->backgroundAngle, 0.6f, 1e-5f);
}

TEST_F(AnimatorsTest, TheLetterboxSlidesOnceAndARepeatedRequestOnlyMakesMissingBars) {
    RaceMenuState menu;
    root_->raceMenu = &menu;
    root_->screenAspect = 4.0f / 3.0f;  // e = 120
    ShowLetterbox(root_.get(), true);
    Widget* topBar = top_->FindById(kLetterboxTopId);
    Widget* bottomBar = top_->FindById(kLetterboxBottomId);
    ASSERT_NE(topBar, nullptr);
    ASSERT_NE(bottomBar, nullptr);
    EXPECT_FLOAT_EQ(topBar->layout.y, -120.0f) << "made at the shown place";
    EXPECT_EQ(topBar->colour, 0xFF000000u);
    int animators = 0;
    for (Animator* a = topBar->firstAnimator; a != nullptr; a = a->next)
        ++animators;
    // One for the move and one for the fade, both started by the change to shown.
    EXPECT_EQ(animators, 2);
    EXPECT_EQ(menu.LetterboxShown, 1);
    Step(1.0f);
    ShowLetterbox(root_.get(), true);
    EXPECT_EQ(topBar->firstAnimator, nullptr) << "the state asked for before: nothing moves";
    // With one bar gone, the same request must make that bar again although the state does not
    // change.
    Widget::Destroy(bottomBar);
    ShowLetterbox(root_.get(), true);
    bottomBar = top_->FindById(kLetterboxBottomId);
    ASSERT_NE(bottomBar, nullptr);
    EXPECT_FLOAT_EQ(bottomBar->layout.y, 740.0f);
    ShowLetterbox(root_.get(), false);
    Step(0.5f, 2);
    // Hiding moves the top bar another 100 up, from -120 to -220, and fades it to a fully clear
    // colour.
    EXPECT_FLOAT_EQ(topBar->drawn.y, -220.0f);
    EXPECT_EQ(topBar->colour, 0u);
    EXPECT_EQ(menu.LetterboxShown, 0);
}

TEST_F(AnimatorsTest, TheLetterboxDoesNothingOnADisplayWiderThanSixteenByNine) {
    root_->screenAspect = 21.0f / 9.0f;
    ShowLetterbox(root_.get(), true);
    EXPECT_EQ(top_->FindById(kLetterboxTopId), nullptr);
    // The aspect of the first request still decides, so this change brings no bars.
    root_->screenAspect = 16.0f / 9.0f;  // kept from the first call
    ShowLetterbox(root_.get(), true);
    EXPECT_EQ(top_->FindById(kLetterboxTopId), nullptr);
}

TEST_F(AnimatorsTest, ALetterboxRequestFromTheLoadingThreadWaitsForTheMainThreadsFrame) {
    // Away from the main thread the request is only left in pendingLetterbox. TakeLetterboxRequest
    // carries it out on the calling thread and sets the field back to -1, so it is not done twice.
    // The join comes first, so the request is there when it is taken.
    std::thread loader([this] { ShowLetterbox(root_.get(), true); });
    loader.join();
    EXPECT_EQ(top_->FindById(kLetterboxTopId), nullptr) << "the loader's thread touches no widget";
    TakeLetterboxRequest(root_.get());
    EXPECT_NE(top_->FindById(kLetterboxTopId), nullptr);
    EXPECT_TRUE(root_->letterboxShown);
    EXPECT_EQ(root_->pendingLetterbox.load(), -1);
}

struct FitCase {
    uint32_t flags;
    float x, y, width, height;
};

// The box starts at 100, 200 and is 200 by 100. The low digit places the text across: centred 100
// + (200 - 80) / 2 = 160, right 300 - 80 = 220. The next digit places it down: 2 gives 200 + (100
// - 40) / 2 = 230, 3 gives 300 - 40 = 260. With 0x321 the width stays 200, so x does not move
// though the text is centred.
TEST_F(AnimatorsTest, FittingALabelKeepsItsAlignmentAnchor) {
    // "abcd" at size 40: 80 wide, one line of 40.
    const FitCase cases[] = {
        {0x00, 100.0f, 200.0f, 80.0f, 40.0f}, {0x01, 160.0f, 200.0f, 80.0f, 40.0f},
        {0x02, 220.0f, 200.0f, 80.0f, 40.0f}, {0x22, 220.0f, 230.0f, 80.0f, 40.0f},
        {0x30, 100.0f, 260.0f, 80.0f, 40.0f}, {0x321, 100.0f, 230.0f, 200.0f, 40.0f},
    };
    for (const FitCase& c : cases) {
        TextLabel* label =
            CreateTextLabel(top_, 100, 200, 200, 40, "Fonts\\VecFontNu.vtf", "abcd", 0xFFFFFFFFu);
        // Higher than the line of 40, or the vertical alignments would all give the same y.
        label->layout.height = 100.0f;
        label->textFlags = c.flags;
        FitLabelToText(label);
        EXPECT_FLOAT_EQ(label->layout.x, c.x) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(label->layout.y, c.y) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(label->layout.width, c.width) << std::hex << c.flags;
        EXPECT_FLOAT_EQ(label->drawn.height, c.height) << std::hex << c.flags;
        Widget::Destroy(label);
    }
}

TEST(WrapSelector, StepsRoundAndStandsStillWithOneEntry) {
    WrapSelector one{0, 1};
    WrapIncrement(one);
    EXPECT_EQ(one.index, 0);
    WrapSelector three{0, 3};
    // Shows 0, 1, 2, 0 and leaves the index at 1, so the two decrements go to 0 and then round to
    // 2.
    int seen[4];
    for (int& s : seen) {
        s = three.index;
        WrapIncrement(three);
    }
    EXPECT_EQ(seen[3], 0);
    EXPECT_EQ(seen[2], 2);
    WrapDecrement(three);
    WrapDecrement(three);
    EXPECT_EQ(three.index, 2);
}

// The weight runs from 0 to 256, not 255, so the full weight returns the second colour exactly.
// BlendColour mixes the alpha like the other bytes: FF towards 00 at 256 is 00.
TEST(ColourArithmetic, AlphaScalingAndBlendsMeetTheirEnds) {
    EXPECT_EQ(ScaleAlpha(0xFF123456u, 256), 0xFF123456u);
    EXPECT_EQ(ScaleAlpha(0xFF123456u, 0), 0x00123456u);
    EXPECT_EQ(BlendColour(0xFF000000u, 0x00FFFFFFu, 256), 0x00FFFFFFu);
    EXPECT_EQ(BlendColour(0xFF000000u, 0x00FFFFFFu, 0), 0xFF000000u);
    EXPECT_EQ(BlendColour(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF7F7F7Fu);
}

}  // namespace
}  // namespace bm
