// The race HUD pass on OpenGL, against reference pictures: the gun's
// crosshair in the middle of the view and the time display at its top (the
// text, the clock, its ring a quarter run and the seconds left) with the
// pack's "Elemente.tga"; two players' views in split screen with their turn
// signs from "Pfeile.tga", a time display and a centre message.

#include <gtest/gtest.h>

#include "hud/racehud/race_hud_pass.h"
#include "hud/racehud/turn_sign.h"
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

TEST_F(RaceHudPassGlTest, TwoPlayersHudsInSplitScreen) {
    ASSERT_NE(StdTextures.ArrowsTexture, nullptr);
    Begin(0xFF50606Cu);
    CentreMessage message;
    SetCentreMessage(message, "Checkpoint!", 2.45f, 0xFF40FF40u);
    for (int32_t player = 0; player < 2; ++player) {
        // Two views above each other, 320 x 120 pixels each.
        RenderView& view = RaceViews[1 + player];
        HudScreen& screen = ShowScreen(view, 800.0f, 300.0f);
        screen.viewHeight = kHeight / 2.0f;
        screen.unitScaleY = screen.viewHeight / 300.0f;
        view.deviceViewport =
            RenderView::DeviceViewport{0, player * kHeight / 2, kWidth, kHeight / 2, 0.0f, 1.0f};
        CurrentRenderDevice->SetViewport(
            Viewport{0, static_cast<uint32_t>(player * kHeight / 2), kWidth, kHeight / 2, 0.0f, 1.0f});
        RaceHudPassFrame f;
        f.splitScreen = true;
        f.frameTime = 0.05f;
        f.elements = StdTextures.HudElementsTexture;
        f.arrows = StdTextures.ArrowsTexture;
        f.turnSignAlpha = 1.0f;
        f.turnSignShown = true;
        if (player == 0) {
            // The first player: a sharp curve to the left and the time running.
            f.turnSign = -3;
            f.turnSignColour = kTurnSignYellow;
            f.referenceTime = 40.0f;
            f.timeLeft = 10.0f;
            f.timeText = "Time left";
        } else {
            // The second: the wrong way and a centre message.
            f.turnSign = kWrongWaySign;
            f.turnSignColour = kTurnSignRed;
            f.centreMessage = &message;
        }
        DrawRaceHudPass(screen, f);
    }
    ExpectReference("race_hud_split");
}

}  // namespace
}  // namespace bm
