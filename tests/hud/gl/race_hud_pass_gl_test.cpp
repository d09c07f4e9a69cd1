// The race HUD pass on OpenGL: the gun's crosshair in the middle of the view
// and the time display at its top (the text, the clock, its ring a quarter
// run and the seconds left) with the pack's "Elemente.tga", against a
// reference picture.

#include <gtest/gtest.h>

#include "hud/racehud/race_hud_pass.h"
#include "tests/hud/gl/hud_gl_fixture.h"

namespace bm {
namespace {

using RaceHudPassGlTest = test::HudGlTest;

TEST_F(RaceHudPassGlTest, TheCrosshairAndTheTimeDisplay) {
    ASSERT_NE(StdTextures.HudElementsTexture, nullptr);
    HudScreen& screen = ShowScreen(RaceViews[0], 800.0f, 600.0f);
    RaceHudPassFrame f;
    f.aimShown = true;
    f.aimX = 200.0f;
    f.aimY = 150.0f;
    f.referenceTime = 40.0f;
    f.timeLeft = 30.0f;
    f.timeText = "Time left";
    f.elements = StdTextures.HudElementsTexture;

    Begin(0xFF50606Cu);
    DrawRaceHudPass(screen, f);
    ExpectReference("race_hud_pass");
}

}  // namespace
}  // namespace bm
