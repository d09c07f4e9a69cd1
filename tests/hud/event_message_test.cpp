// Event messages: the queue of a screen, the states and their times, the
// counting value, the icon animation, and the race's exit time while one is
// drawn.

#include "hud/elements/event_message.h"

#include <gtest/gtest.h>

#include <cmath>

#include "hud/elements/countdown.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

class EventMessageTest : public test::HudElementsTest {
protected:
    void SetUp() override {
        HudElementsTest::SetUp();
        // Round lengths: a blend-in and a blend-out of 0.5 s.
        EventDescription& d = data_.event;
        d.referenceRect[2] = 400.0f;
        d.referenceRect[3] = 100.0f;
        d.elementWidth = 400.0f;
        d.elementHeight = 100.0f;
        d.singleTextBlendInLength = d.titleBlendInLength = 0.5f;
        d.singleTextBlendOutLength = d.titleBlendOutLength = 0.5f;
        d.blendOutStartNext = 0.2f;
    }
    HudEventMessage* Show(const char* text, float delay = 0.0f) {
        return ShowEventText(data_, Screen(), text, 0, delay);
    }
};

TEST_F(EventMessageTest, TwoMessagesOfAFrameQueue) {
    HudEventMessage* first = Show("first");
    HudEventMessage* second = Show("second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->hidden);  // a newer one is queued behind it
    EXPECT_EQ(second->previous(), first);
    // The first holds only "MinimumHoldTime": 0.5 s blend-in, 0.5 s hold.
    for (int i = 0; i < 8; ++i)
        Frame(0.125f);
    EXPECT_EQ(first->state, EventState::BlendingOut);
    EXPECT_EQ(second->state, EventState::Waiting);
    // The second starts once the first has blended out for 0.2 s, with the
    // part of the frame after that moment.
    Frame(0.125f);
    EXPECT_EQ(second->state, EventState::Waiting);
    Frame(0.125f);
    EXPECT_EQ(second->state, EventState::BlendingIn);
    EXPECT_NEAR(second->stateTime, 0.05f, 1e-5f);
}

TEST_F(EventMessageTest, ADelayWaitsBeforeTheBlendIn) {
    HudEventMessage* message = Show("later", 2.0f);
    for (int i = 0; i < 15; ++i)
        Frame(0.125f);
    EXPECT_EQ(message->state, EventState::Waiting);
    Frame(0.175f);
    EXPECT_EQ(message->state, EventState::BlendingIn);
    EXPECT_NEAR(message->stateTime, 0.05f, 1e-5f);
}

TEST_F(EventMessageTest, AMessageWaitsBehindTheCountdown) {
    auto* countdown = new HudCountdown(&data_, cars_, 0);
    ASSERT_TRUE(Hud::AttachElement(countdown, nullptr, Screen()));
    HudEventMessage* message = Show("go on");
    EXPECT_EQ(message->previous(), countdown);
    Frame(0.5f);  // the countdown runs from 0 to -0.5
    EXPECT_EQ(message->state, EventState::Waiting);
    EXPECT_FLOAT_EQ(message->stateTime, 0.0f);
    Frame(0.5f);  // ... and is gone at -1: the message starts behind it
    EXPECT_EQ(Hud::FindElement(Screen(), kHudTagCountdown), nullptr);
    EXPECT_NE(message->state, EventState::Waiting);
}

TEST_F(EventMessageTest, TheBlendInsOvershootComesOffTheHold) {
    HudEventMessage* message = Show("hold");
    Frame(0.26f);
    Frame(0.26f);  // 0.02 s past the blend-in's length
    ASSERT_EQ(message->state, EventState::Holding);
    EXPECT_NEAR(message->holdTime, 2.98f, 1e-5f);
    float held = 0.0f;
    while (message->state == EventState::Holding && held < 10.0f) {
        Frame(0.01f);
        held += 0.01f;
    }
    EXPECT_NEAR(held, 2.98f, 0.011f);
    // The blend-out ends the message.
    for (int i = 0; i < 6; ++i)
        Frame(0.1f);
    EXPECT_EQ(Hud::FindElement(Screen(), kHudTagEvent), nullptr);
}

TEST_F(EventMessageTest, AValueJumpCountsUp) {
    auto* message = new HudEventMessage(&data_);
    message->mode = kEventModeTitleAndValue;
    message->value = 100;
    ASSERT_NE(QueueEventMessage(message, Screen()), nullptr);
    Frame(0.3f);
    Frame(0.3f);
    ASSERT_EQ(message->state, EventState::Holding);
    message->value = 150;
    Frame(0.0f);
    EXPECT_EQ(message->DisplayedValue(), 100);  // the change is not counted yet
    EXPECT_GE(message->holdTime, data_.event.onChangeHoldTime);
    int32_t last = 100;
    float t = 0.0f;
    while (message->DisplayedValue() != 150 && t < 5.0f) {
        Frame(0.05f);
        t += 0.05f;
        EXPECT_GE(message->DisplayedValue(), last);
        last = message->DisplayedValue();
        EXPECT_EQ(message->state, EventState::Holding);
        if (last != 150) {
            EXPECT_LE(message->stateTime, 0.05f + 1e-6f);  // the hold restarts while it counts
        }
    }
    // 1 % a second down to 10 (0.35 s), then 20 a second (0.5 s).
    EXPECT_NEAR(t, 0.85f, 0.06f);
    EXPECT_EQ(message->DisplayedValue(), 150);
}

// A tick table with no span (log10 of 0, or a division by 0) gives no ticks
// but the value still counts.
TEST_F(EventMessageTest, ATickTableWithoutSpanStillCounts) {
    for (float minDiff : {0.0f, -5.0f, 1000.0f, 2000.0f}) {
        data_.event.countUpMinDiff = minDiff;
        auto* message = new HudEventMessage(&data_);
        message->mode = kEventModeTitleAndValue;
        message->soundKind = kEventSoundsOn;
        ASSERT_NE(QueueEventMessage(message, Screen()), nullptr);
        Frame(0.6f);
        message->value = 30;
        for (int i = 0; i < 40; ++i) {
            Frame(0.05f);
            if (message->DisplayedValue() != 30) {
                EXPECT_FLOAT_EQ(message->tickTimer, data_.event.countUpMinDiffTime) << minDiff;
            }
        }
        EXPECT_EQ(message->DisplayedValue(), 30) << minDiff;
        Hud::DeleteAllElements();
    }
}

TEST_F(EventMessageTest, IconsLoopOrStopOnTheirLastFrame) {
    EventIconDescription& icon = data_.event.icons[0];
    icon.frameCount = 3;
    for (int f = 0; f < 3; ++f)
        icon.frameDuration[f] = 0.1f;
    icon.cycleLength = 0.3f;
    for (bool loop : {false, true}) {
        icon.loopAnimation = loop;
        HudEventMessage* message = Show("icon");
        Frame(0.0f);  // starts
        for (int i = 0; i < 7; ++i)
            Frame(0.05f);  // 0.35 s
        EXPECT_EQ(message->iconFrame, loop ? 0 : 2) << loop;
        Hud::DeleteAllElements();
    }
}

TEST_F(EventMessageTest, IconFramesOfNoLengthStillEndTheUpdate) {
    EventIconDescription& icon = data_.event.icons[0];
    icon.frameCount = 2;
    icon.loopAnimation = true;
    icon.cycleLength = 1.0f;  // frame durations left at 0
    HudEventMessage* message = Show("icon");
    Frame(0.0f);
    Frame(0.1f);
    EXPECT_GE(message->iconFrame, 0);
    EXPECT_LT(message->iconFrame, 2);
}

TEST_F(EventMessageTest, DrawingInTheEndingRaisesTheExitTime) {
    ReadPackTables();
    HudEventMessage* message = Show("Race over");
    Frame(0.1f);
    RaceState& race = CurrentRaceState();
    race.RacePhase = kPhaseEnding;
    race.PhaseTimer = 3.0f;
    race.ExitDelay = 1.0f;
    SetHudMaterialLayout(Screen());
    NewDraws();
    message->Draw();
    EXPECT_GT(NewDraws(), 0u);  // the plate and the text, one draw at the end
    EXPECT_FLOAT_EQ(race.ExitDelay, 3.5f);
    // An exit time not set is left to the ending's own length.
    race.ExitDelay = -1.0f;
    message->Draw();
    EXPECT_FLOAT_EQ(race.ExitDelay, -1.0f);
    // Nothing is drawn while the screen is hidden or the message waits.
    NewDraws();
    message->alpha = 0.0f;
    message->Draw();
    Show("queued")->Draw();
    EXPECT_EQ(NewDraws(), 0u);
}

TEST_F(EventMessageTest, PlacedByItsLayoutSlot) {
    ReadPackTables();
    HudEventMessage* message = Show("placed");
    // Slot 0 (near chase): centre (0.5, 0.3) of the inner rectangle, half size.
    EXPECT_FLOAT_EQ((message->left + message->right) * 0.5f, 400.0f);
    EXPECT_FLOAT_EQ(message->right - message->left, 400.0f);
    EXPECT_FLOAT_EQ(message->bottom - message->top, 100.0f);
    EXPECT_FLOAT_EQ(message->top, 4.0f + 592.0f * 0.3f - 50.0f);
}

TEST_F(EventMessageTest, ShowEventUsesTheFixedText) {
    HudEventMessage* message = Hud::ShowEvent(data_, Screen());
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->text, "");  // no text database here
    EXPECT_EQ(message->state, EventState::Waiting);
}

}  // namespace
}  // namespace bm
