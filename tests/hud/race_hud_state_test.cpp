// The race display's state: the start countdown's beeps, the race-end
// message's timing, and event texts on a car's screen.

#include "hud/racehud/race_hud_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "hud/core/race_hud.h"
#include "hud/elements/event_message.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

std::vector<int32_t> Beeps(const std::vector<float>& countdowns, bool length, bool flyBy = false) {
    std::vector<int32_t> steps;
    int32_t last = -1;
    for (float c : countdowns) {
        const int32_t s = CountdownBeepStep(c, length, flyBy, last);
        if (s >= 0) steps.push_back(s);
    }
    return steps;
}

TEST(CountdownBeeps, ThreeTwoOneAndTheStart) {
    const std::vector<float> nine = {9.0f, 8.5f, 6.0f, 3.5f, 3.0f, 2.5f, 1.9f, 0.9f, 0.1f, 0.0f, -0.5f};
    EXPECT_EQ(Beeps(nine, true), (std::vector<int32_t>{3, 2, 1, 0}));
    // A countdown of 5 s without a countdown length: nothing until below 3.
    EXPECT_EQ(Beeps({5.0f, 4.0f, 3.2f, 2.9f, 1.5f, 0.5f, 0.0f}, false), (std::vector<int32_t>{3, 2, 1, 0}));
    // The fly-by stops the countdown: the start beep then.
    int32_t last = -1;
    EXPECT_EQ(CountdownBeepStep(1.5f, false, false, last), 2);
    EXPECT_EQ(CountdownBeepStep(1.4f, false, true, last), 0);
    EXPECT_EQ(CountdownBeepStep(0.5f, false, true, last), -1);
    // Nothing while no countdown ran.
    EXPECT_TRUE(Beeps({0.0f, -1.0f}, true).empty());
}

TEST(RaceEnd, TextsByEndReason) {
    const int32_t columns[] = {533, 541, 539, 538, 569, 579, 578, 533};
    for (int32_t reason = 0; reason < 8; ++reason) {
        EXPECT_EQ(RaceEndTextColumn(reason), columns[reason]) << reason;
    }
}

class RaceEndTest : public test::HudElementsTest {};

// A restart clears every car's centre message (its text goes with its
// timer at the next pass), the beeps and the end timers, and fades the
// view in from black; the turn signs carry over.
TEST_F(RaceEndTest, TheRaceStartClearsTheCentreMessagesBeepsAndEndTimers) {
    RaceHudState state;
    for (int32_t i = 0; i < kMaxCars; ++i) {
        SetCentreMessage(state.centreMessage[i], "Wrong way", 2.75f, 0xFFFFFFFFu);
        state.lastBeep[i] = 2;
        state.endTimer[i] = 3.0f;
        state.turnSign[i].sign = 2;
        Cars()[i].BlackoutTimer = 0.0f;
    }
    ResetHudState(state, Cars());
    for (int32_t i = 0; i < kMaxCars; ++i) {
        EXPECT_FLOAT_EQ(state.centreMessage[i].timer, 0.0f) << i;
        EXPECT_EQ(state.lastBeep[i], -1) << i;
        EXPECT_FLOAT_EQ(state.endTimer[i], 0.0f) << i;
        EXPECT_FLOAT_EQ(Cars()[i].BlackoutTimer, 1.0f) << i;
        EXPECT_EQ(state.turnSign[i].sign, 2) << i;
    }
    EXPECT_TRUE(state.flyByKept);
}

TEST_F(RaceEndTest, TheClosingPhaseWaitsFourOrFiveSeconds) {
    for (int16_t reason : {int16_t{1}, int16_t{3}}) {
        RaceHudState state;
        ResetHudState(state, Cars());
        Car& car = Cars()[0];
        car.Flags |= kCarOutOfRace;
        car.EndReason = reason;
        RaceState race;
        race.PhaseTimer = 0.0f;
        int32_t messages = 0;
        float closing = -1.0f;
        for (int i = 1; i <= 60 && closing < 0.0f; ++i) {
            const RaceEndStep step = StepRaceEnd(state, Cars(), 0, race, 0.125f, 1, 0);
            messages += step.showMessage ? 1 : 0;
            if (step.closingPhase) closing = static_cast<float>(i) * 0.125f;
        }
        EXPECT_EQ(messages, 1) << reason;
        EXPECT_FLOAT_EQ(closing, reason == 3 ? 5.0f : 4.0f) << reason;
        car.Flags &= ~kCarOutOfRace;
    }
}

// A HUD the last race's mission switched off (Engine.EnableHUD(false))
// stays off until the next race starts, which shows it again.
TEST_F(RaceEndTest, TheRaceStartShowsAHudTheMissionSwitchedOff) {
    GameRaceHud hud;
    const RaceHudFrame frame;
    hud.EnableHud(false);
    EXPECT_TRUE(hud.InputsOf(frame).HudOff) << "the screens fade out";
    hud.ResetHudState();
    EXPECT_FALSE(hud.HudOff());
    EXPECT_FALSE(hud.InputsOf(frame).HudOff);
}

TEST_F(RaceEndTest, SeveralViewsWaitForEveryCar) {
    RaceHudState state;
    Cars().NumCars = 2;
    Cars()[0].Flags |= kCarOutOfRace;
    RaceState race;
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(StepRaceEnd(state, Cars(), 0, race, 0.1f, 2, 0).closingPhase);
    }
    Cars()[1].Flags |= kCarOutOfRace;
    EXPECT_TRUE(StepRaceEnd(state, Cars(), 0, race, 0.1f, 2, 0).closingPhase);
}

TEST_F(RaceEndTest, CarTextsGoToTheScreenOfTheCar) {
    HudEventMessage* shown = ShowCarEventText(data_, 0, "Nitro");
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->text, "Nitro");
    EXPECT_EQ(ShowCarEventText(data_, 3, "nobody's"), nullptr);  // no view follows car 3
    // The second queues behind the first.
    HudEventMessage* next = ShowCarEventText(data_, 0, "More");
    EXPECT_EQ(next->previous(), shown);
}

}  // namespace
}  // namespace bm
