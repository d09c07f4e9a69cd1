// The race keys and the debug keys of one race frame: the input records'
// pressed and released actions of the human participants, the keyboard key
// of the frame, and what they ask of the front end (a recording host).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/race_frame.h"
#include "control/race_keys.h"
#include "control/race_session.h"
#include "platform/config.h"
#include "platform/input/input.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Writes each request as a short string in call order, with the controller or slot number where
// there is one. The key stays set until a test changes it, so repeated calls see the same key.
class KeyHost final : public RaceFrameHost {
public:
    int32_t KeyPressed() override { return key; }
    void PlayClickSound() override { calls.push_back("click"); }
    void OpenEngineMenu(const RaceLeaveLinks&, int32_t controller) override {
        calls.push_back("engine " + std::to_string(controller));
    }
    void OpenInRaceMenu(const RaceLeaveLinks&) override { calls.push_back("menu"); }
    void RememberInputSlot(int32_t slot) override { calls.push_back("slot " + std::to_string(slot)); }
    void TakeScreenshot() override { calls.push_back("screenshot"); }
    int32_t key = 0;
    std::vector<std::string> calls;
};

// Stands in for the mission script: it counts how often cancel is offered and answers with
// pending, which stays as set and is not used up by firing.
class CancelScript final : public MissionScript {
public:
    using MissionScript::Call;
    bool Call(const char*, std::span<const ScriptArg>) override { return false; }
    void ClearAndPrepare() override {}
    bool FireOnCancel() override {
        ++fired;
        return pending;
    }
    bool pending = false;
    int fired = 0;
};

// The handlers read and write global state, so both set-up and tear-down reset it. Some tests call
// SetUp again between their cases for the same reason; it leaves the host and script records
// alone.
class RaceKeys : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        Switches.MirrorEnabled = false;
        for (PlayerInput& input : PlayerInputs)
            input = PlayerInput{};
        for (PlayerControls*& port : Ports)
            port = nullptr;
        ActiveSlot = 0;
        // Two human participants on records 1 and 2, a computer car.
        Cars().NumCars = 3;
        RaceInfo.CarCount = 3;
        // The value is the index of the participant's input record, not of the car: car 0 reads
        // record 1 and car 1 reads record 2. -1 means no human input.
        RaceInfo.Controller[0] = 1;
        RaceInfo.Controller[1] = 2;
        RaceInfo.Controller[2] = -1;
    }
    void TearDown() override {
        for (PlayerInput& input : PlayerInputs)
            input = PlayerInput{};
        for (PlayerControls*& port : Ports)
            port = nullptr;
        for (PlayerControls& slot : PlayerControlSlots)
            slot.steeringForce = slot.rumble = 0.0f;
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        Switches.MirrorEnabled = false;
    }
    // A press is a bit that is down and has changed. Both words are needed, since a held key has
    // only the first.
    static void Press(int32_t record, uint32_t bits) {
        PlayerInputs[record].actionBits |= bits;
        PlayerInputs[record].changedActionBits |= bits;
    }
    // A release is a bit that has changed and is no longer down. It needs no earlier Press, so a
    // test can produce one directly.
    static void Release(int32_t record, uint32_t bits) {
        PlayerInputs[record].actionBits &= ~bits;
        PlayerInputs[record].changedActionBits |= bits;
    }
    // Runs one frame of key handling in a fresh session. The changed bits are not cleared, so
    // calling it twice presents the same presses twice.
    void Keys() {
        RaceSession session;
        session.Host = &host_;
        session.Script = &script_;
        HandleRaceKeys(session);
    }

    KeyHost host_;
    CancelScript script_;
};

TEST_F(RaceKeys, AnyPressEndsTheIntroWaitForAllAndNothingElseActs) {
    CurrentRaceState().IntroWait = 1;
    Press(1, kRaceKeyCancel);
    Press(2, kRaceKeyMirror);
    Release(2, kRaceKeyMenu);
    Keys();
    EXPECT_EQ(CurrentRaceState().IntroWait, 0);
    // Checks all car slots up to kMaxCars, not just the three in the race.
    for (int32_t i = 0; i < kMaxCars; ++i)
        EXPECT_EQ(Cars()[i].BlackoutTimer, 1.0f) << i;
    EXPECT_FALSE(Switches.MirrorEnabled);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(host_.calls.empty()) << host_.calls.front();
    // Without the wait the same actions act.
    Keys();
    // Participants are handled in order: the cancel on record 1 clicks and opens the engine menu
    // for controller 1, then the release on record 2 opens the in-race menu.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"click", "engine 1", "menu"}));
    EXPECT_TRUE(Switches.MirrorEnabled);
}

// The mirror key switches the player's mirror option, whichever way the
// race started it; a mission script's request for the mirror is not the
// key's to change.
TEST_F(RaceKeys, MirrorPressesToggleTheMirrorOptionOncePerPress) {
    const struct {
        bool optionBefore;
        uint8_t scriptRequest;
    } cases[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}};
    for (const auto& c : cases) {
        // Has to come before the two assignments below, because it clears both the option and the
        // display state.
        SetUp();
        Switches.MirrorEnabled = c.optionBefore;
        CurrentRaceMenuState().Display.MirrorShown = c.scriptRequest;
        Press(1, kRaceKeyMirror);
        Keys();
        EXPECT_EQ(Switches.MirrorEnabled, !c.optionBefore) << c.optionBefore;
        // Without this the first press would still be marked as changed and would count again in
        // the next frame.
        for (PlayerInput& input : PlayerInputs)
            input = PlayerInput{};
        // Each participant's press toggles by itself, so the option flips twice and ends where the
        // first press left it.
        Press(1, kRaceKeyMirror);
        Press(2, kRaceKeyMirror);
        Keys();
        EXPECT_EQ(Switches.MirrorEnabled, !c.optionBefore) << "two presses in one frame cancel";
        for (PlayerInput& input : PlayerInputs)
            input = PlayerInput{};
        // A single press by the second participant brings the option back to its starting value,
        // so either player can work the mirror.
        Press(2, kRaceKeyMirror);
        Keys();
        EXPECT_EQ(Switches.MirrorEnabled, c.optionBefore) << c.optionBefore;
        // Three handled frames later the script's request is unchanged, whichever value it had.
        EXPECT_EQ(CurrentRaceMenuState().Display.MirrorShown, c.scriptRequest);
    }
}

// In a mission the script is asked first, even before the countdown, and a true answer ends the
// matter. Otherwise the engine menu opens, but only with key state 0. Outside a mission the script
// is not asked at all, and the skip key causes none of these calls.
TEST_F(RaceKeys, TheCancelActionBySituation) {
    struct Case {
        const char* name;
        uint8_t mission;
        bool pending;  // the mission's on-cancel callback
        int32_t keyState;
        uint32_t bits;
        std::vector<std::string> calls;
        int fired;
    };
    // Fired counts the questions put to the script, not its acceptance: with no callback pending
    // it is still 1, and the engine menu follows only if the key state allows it.
    const Case cases[] = {
        {"race: engine menu", 0, false, 0, kRaceKeyCancel, {"click", "engine 1"}, 0},
        {"race: the other skip key opens nothing", 0, false, 0, kRaceKeySkip, {}, 0},
        {"race: in the ending", 0, false, 2, kRaceKeyCancel, {}, 0},
        {"race: before the countdown skips", 0, false, 1, kRaceKeyCancel, {}, 0},
        {"mission: the callback fires instead", 1, true, 0, kRaceKeyCancel, {}, 1},
        {"mission: no callback, engine menu", 1, false, 0, kRaceKeyCancel, {"click", "engine 1"}, 1},
        {"mission: no callback before the countdown", 1, false, 1, kRaceKeyCancel, {}, 1},
        {"mission: the skip key fires nothing", 1, true, 0, kRaceKeySkip, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The records live in the fixture and survive SetUp, so each case has to clear them
        // itself.
        host_.calls.clear();
        script_.fired = 0;
        script_.pending = c.pending;
        RaceInfo.Mission = c.mission;
        CurrentRaceState().RaceKeyState = c.keyState;
        Press(1, c.bits);
        Keys();
        EXPECT_EQ(host_.calls, c.calls);
        EXPECT_EQ(script_.fired, c.fired);
    }
}

TEST_F(RaceKeys, TheInRaceMenuOpensOnReleaseOnlyInTheRunningRace) {
    struct Case {
        const char* name;
        int32_t keyState;
        uint8_t letterbox;
        bool release;
        bool opens;
    };
    // Key state 0 is the running race, 1 the time before the countdown and 2 the ending. The
    // letterbox blocks the menu even in state 0.
    const Case cases[] = {
        {"release", 0, 0, true, true},
        {"press", 0, 0, false, false},
        {"before the countdown", 1, 0, true, false},
        {"in the ending", 2, 0, true, false},
        {"letterbox", 0, 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        host_.calls.clear();
        // Slot 2 gets a rumble so the test can tell whether opening the menu stops it. SetUp does
        // not touch the slots, so it is set anew for each case.
        PlayerControlSlots[2].rumble = 0.5f;
        CurrentRaceState().RaceKeyState = c.keyState;
        CurrentRaceMenuState().LetterboxShown = c.letterbox;
        if (c.release) {
            Release(2, kRaceKeyMenu);
        } else {
            Press(2, kRaceKeyMenu);
        }
        Keys();
        EXPECT_EQ(host_.calls, c.opens ? std::vector<std::string>{"menu"} : std::vector<std::string>{});
        EXPECT_EQ(PlayerControlSlots[2].rumble, c.opens ? 0.0f : 0.5f) << "forces stop when the menu opens";
    }
}

TEST_F(RaceKeys, F5MovesToTheNextSlotWithADeviceOutsideSplitScreenAndF11AlwaysWorks) {
    // Only port 1 has a device. Slot 0 has none either, yet F5 returns to it when the slot after
    // the active one is empty.
    Ports[1] = &PlayerControlSlots[1];
    host_.key = kKeyF5;
    EXPECT_TRUE(HandleDebugKeys(&host_));
    EXPECT_EQ(ActiveSlot, 1);
    EXPECT_TRUE(HandleDebugKeys(&host_));
    EXPECT_EQ(ActiveSlot, 0) << "slot 2 has no device";
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"slot 1", "slot 0"}));
    host_.calls.clear();
    RaceInfo.SplitScreen = 1;
    // In split screen F5 still counts as handled but moves nothing. The list checked at the end
    // holds only the screenshot, so no slot was remembered here either.
    EXPECT_TRUE(HandleDebugKeys(&host_));
    EXPECT_EQ(ActiveSlot, 0);
    host_.key = kKeyF11;
    // The HUD is hidden first to show that F11 turns it back on as well as asking for the
    // screenshot, here still in split screen.
    CurrentRaceState().HudVisible = 0;
    EXPECT_TRUE(HandleDebugKeys(&host_));
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"screenshot"}));
    EXPECT_EQ(CurrentRaceState().HudVisible, 1);
}

}  // namespace
}  // namespace bm
