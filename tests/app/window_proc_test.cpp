#include "app/window_proc.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/cheat_words.h"
#include "frontend/front_end.h"
#include "platform/window/window_state.h"
#include "tests/support/fake_window_system.h"

namespace bm {
namespace {

WindowMessage KeyDown(int32_t code, bool repeat) {
    WindowMessage m;
    m.kind = WindowMessageKind::KeyDown;
    m.virtualKey = code;
    m.repeat = repeat;
    return m;
}

WindowMessage Char(uint8_t c) {
    WindowMessage m;
    m.kind = WindowMessageKind::Char;
    m.character = c;
    return m;
}

TEST(WindowProc, KeyDownsSetTheKeyboardState) {
    struct Case {
        int32_t code;
        bool repeat;
        int32_t lastKeyCode;
        uint8_t pressed;
    };
    const Case cases[] = {
        {0x41, false, 0x41, 1}, {0x41, true, 0x41, 0},    // an auto-repeat is no new press
        {0xBA, false, -70, 1},                            // codes of 128 and more read negative
        {0xFF, true, -1, 0},    {0x17F, false, 0x7F, 1},  // only the low byte counts
    };
    for (const Case& c : cases) {
        ClearKeyboardState();
        WindowProc(KeyDown(c.code, c.repeat));
        EXPECT_EQ(LastKeyCode, c.lastKeyCode) << c.code;
        EXPECT_EQ(KeyEvent, 1) << c.code;
        EXPECT_EQ(KeyPressed, c.pressed) << c.code;
        EXPECT_EQ(TypedChar, 0) << c.code;
    }
}

TEST(WindowProc, TypedCharactersGoToTheRingThenTheCheatWordsThenTheKeyboardState) {
    test::FakeWindowSystem windows;
    FrontEnd frontEnd(windows);
    CurrentFrontEnd = &frontEnd;
    CurrentCheatWordProgress() = CheatWordProgress{};

    ClearKeyboardState();
    WindowProc(Char('q'));  // begins a cheat word: in the ring, not in the key state
    EXPECT_EQ(frontEnd.Input->TypedCount(), 1);
    EXPECT_EQ(KeyEvent, 0);
    EXPECT_EQ(TypedChar, 0);

    for (int i = 1; i < 32; ++i)
        WindowProc(Char('a'));
    EXPECT_EQ(frontEnd.Input->TypedCount(), 32);
    ClearKeyboardState();
    WindowProc(Char('b'));  // the 33rd: not queued, begins no word, still typed
    EXPECT_EQ(frontEnd.Input->TypedCount(), 32);
    EXPECT_EQ(KeyEvent, 1);
    EXPECT_EQ(TypedChar, 'b');
    ClearKeyboardState();
    WindowProc(Char('Y'));  // a 34th taken by the cheat words (upper case too)
    EXPECT_EQ(TypedChar, 0);
    EXPECT_EQ(CurrentCheatWordProgress().matched[2], 1) << "yult";

    CurrentCheatWordProgress() = CheatWordProgress{};
    CurrentFrontEnd = nullptr;
    // Without a front end the character still reaches the keyboard state.
    ClearKeyboardState();
    WindowProc(Char(0xE4));
    EXPECT_EQ(TypedChar, 0xE4);
}

TEST(WindowProc, ClosingOnlyRequestsTheQuit) {
    QuitRequested = false;
    WindowMessage close;
    close.kind = WindowMessageKind::Close;
    WindowProc(close);
    EXPECT_TRUE(QuitRequested);
    QuitRequested = false;
    // Window-menu keys and key releases leave the keyboard state alone.
    ClearKeyboardState();
    WindowMessage sys;
    sys.kind = WindowMessageKind::SysKeyDown;
    sys.virtualKey = 0x12;
    WindowProc(sys);
    WindowMessage up;
    up.kind = WindowMessageKind::KeyUp;
    up.virtualKey = 0x41;
    WindowProc(up);
    EXPECT_EQ(KeyEvent, 0);
    EXPECT_EQ(LastKeyCode, 0);
}

TEST(WindowProc, MouseMovesFollowThePinRule) {
    const MousePoint held{100, 50};
    // Free: the move becomes the held point.
    MouseMoveResult free = ApplyMouseMove(held, {120, 40}, false);
    EXPECT_EQ(free.held, (MousePoint{120, 40}));
    EXPECT_FALSE(free.warpToHeld);
    // Pinned: the pointer goes back, the held point stays.
    MouseMoveResult pinned = ApplyMouseMove(held, {120, 40}, true);
    EXPECT_EQ(pinned.held, held);
    EXPECT_TRUE(pinned.warpToHeld);
    // Pinned and already there (the move the warp itself causes): nothing.
    EXPECT_FALSE(ApplyMouseMove(held, held, true).warpToHeld);

    WindowMessage move;
    move.kind = WindowMessageKind::MouseMove;
    move.x = -3;
    move.y = 7;
    WindowProc(move);
    EXPECT_EQ(HeldMousePoint(), (MousePoint{-3, 7}));
}

}  // namespace
}  // namespace bm
