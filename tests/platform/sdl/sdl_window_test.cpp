// The display's modes as the options page gets them: a display that lists
// no mode of its desktop's size (the offscreen driver lists one empty mode)
// still offers the desktop's mode, which full screen fills.

#include "platform/sdl/sdl_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace bm {
namespace {

TEST(SdlDisplayModes, TheDesktopModeIsOfferedWhenTheDisplayListsNoneOfItsSize) {
    if (SDL_VideoInit("offscreen") != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    std::vector<ScreenMode> modes;
    ScreenMode desktop;
    const bool listed = ListDisplayModes(modes, desktop);
    SDL_VideoQuit();
    ASSERT_TRUE(listed);
    ASSERT_GT(desktop.width, 0);
    ASSERT_GT(desktop.height, 0);
    bool found = false;
    for (const ScreenMode& m : modes)
        found = found || (m.width == desktop.width && m.height == desktop.height);
    EXPECT_TRUE(found) << desktop.width << "x" << desktop.height;
}

}  // namespace
}  // namespace bm
