#include "platform/window/window_rect.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

// A frame as a window system with a caption and a client edge would add.
constexpr WindowFrame kFrame{3, 26, 3, 3};

WindowRectParams Params(bool windowed, bool centred, int32_t desktopWidth, int32_t desktopHeight) {
    WindowRectParams p;
    p.windowed = windowed;
    p.centerWindow = centred;
    p.windowWidth = 1024;
    p.windowHeight = 576;
    p.screenResWidth = 1920;
    p.screenResHeight = 1080;
    p.desktopWidth = desktopWidth;
    p.desktopHeight = desktopHeight;
    p.frame = kFrame;
    return p;
}

TEST(WindowRect, PlacesTheWindowSoThatTheClientAreaHasTheChosenSize) {
    struct Case {
        const char* what;
        WindowRectParams params;
        WindowRect expected;
    };
    const Case cases[] = {
        // (1920 - 1024) / 2 = 448, (1080 - 576) / 2 = 252, then grown by the frame.
        {"windowed, centred", Params(true, true, 1920, 1080), {445, 226, 1030, 605}},
        {"windowed, not centred", Params(true, false, 1920, 1080), {0, 0, 1030, 605}},
        {"full screen ignores centring", Params(false, true, 1920, 1080), {0, 0, 1926, 1109}},
        // A desktop smaller than the window: the corner lies off screen,
        // (800 - 1024) / 2 = -112 and (600 - 576) / 2 = 12; nothing clamps it.
        {"windowed, centred on a small desktop", Params(true, true, 800, 600), {-115, -14, 1030, 605}},
        // Signed division rounds toward zero: (1023 - 1024) / 2 = 0.
        {"odd negative difference", Params(true, true, 1023, 577), {-3, -26, 1030, 605}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeWindowRect(c.params), c.expected) << c.what;
    }
}

TEST(WindowRect, WithoutAFrameTheWindowIsTheClientArea) {
    WindowRectParams p = Params(true, true, 1920, 1080);
    p.frame = {};
    EXPECT_EQ(ComputeWindowRect(p), (WindowRect{448, 252, 1024, 576}));
}

}  // namespace
}  // namespace bm
