// The full-view effects (set-back fade, blackout, hit tint, the mission's
// closing fade) and the race HUD pass's drawing helpers: the sprites under
// the HUD fade, the clock ring's slices and the fade's rise after a replay.
#include "hud/racehud/view_fades.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "hud/racehud/hud_sprites.h"
#include "hud/racehud/race_hud_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

TEST(ViewFades, TheSetBackFadeGoesThroughBlackAndGrey) {
    struct Case {
        float timer;
        std::optional<uint32_t> colour;
    };
    const Case cases[] = {
        {2.0f, std::nullopt},  // not yet
        {1.75f, 0x55000000u},  // black fading in: 0.25 x 340 = 85
        {1.0f, 0xFF404040u},   // opaque grey of level 64
        {0.75f, 0xFF7F7F7Fu},  // 0.75 x 340 = 255, the last stage
        {0.5f, 0xAA7F7F7Fu},   // grey fading out, alpha 170
        {0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        float t = c.timer;
        EXPECT_EQ(ResetFadeColour(t, false), c.colour);
        EXPECT_EQ(t, c.timer) << "the race counts the timer down";
    }
    float paused = 0.5f;
    EXPECT_EQ(ResetFadeColour(paused, true), std::nullopt);
    EXPECT_EQ(paused, 0.0f) << "a menu over the race ends the last stage";
    paused = 1.0f;
    EXPECT_EQ(ResetFadeColour(paused, true), std::nullopt);
    EXPECT_EQ(paused, 1.0f);
}

TEST(ViewFades, TheBlackoutFadesToBlackAndBackAndRunsDown) {
    bool kept = false;
    float t = 1.5f;
    BlackoutStep s = StepBlackoutFade(t, kept, false, 0.25f);
    EXPECT_EQ(s.colour, 0x7F000000u);  // 0.5 x 255, fading to black
    EXPECT_FALSE(s.freeFlyByPath);
    EXPECT_FLOAT_EQ(t, 1.25f);
    t = 0.5f;
    s = StepBlackoutFade(t, kept, false, 0.25f);
    EXPECT_EQ(s.colour, 0x7F000000u);  // fading back in
    EXPECT_TRUE(s.freeFlyByPath);
    EXPECT_FLOAT_EQ(t, 0.25f);
    // Above 2 s it runs down unseen; paused, it stands.
    t = 3.0f;
    EXPECT_EQ(StepBlackoutFade(t, kept, false, 0.5f).colour, std::nullopt);
    EXPECT_FLOAT_EQ(t, 2.5f);
    EXPECT_EQ(StepBlackoutFade(t, kept, true, 0.5f).colour, std::nullopt);
    EXPECT_FLOAT_EQ(t, 2.5f);
    // Paused in the fade back in: it ends at once.
    t = 0.5f;
    EXPECT_EQ(StepBlackoutFade(t, kept, true, 0.25f).colour, std::nullopt);
    EXPECT_EQ(t, 0.0f);
}

TEST(ViewFades, TheRaceStartsBlackoutKeepsTheFlyByUntilItHasRunOut) {
    bool kept = true;
    float t = 1.0f;
    int32_t frames = 0;
    while (t > 0.0f) {
        const BlackoutStep s = StepBlackoutFade(t, kept, false, 0.125f);
        EXPECT_FALSE(s.freeFlyByPath);
        ASSERT_TRUE(s.colour.has_value());
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    EXPECT_TRUE(kept);
    EXPECT_EQ(StepBlackoutFade(t, kept, false, 0.125f).colour, std::nullopt);
    EXPECT_FALSE(kept) << "the first frame without a blackout clears the latch";
}

TEST(ViewFades, EveryRaceStartsWithASecondsFadeInThatKeepsTheFlyBy) {
    RaceHudState state;
    Cars().ResetAll();
    ResetHudState(state, Cars());
    EXPECT_TRUE(state.flyByKept);
    EXPECT_EQ(Cars()[0].BlackoutTimer, 1.0f);
    EXPECT_EQ(Cars()[kMaxCars - 1].BlackoutTimer, 1.0f);
    Cars().ResetAll();
}

TEST(ViewFades, TheHitTintIsFaintRed) {
    EXPECT_EQ(HitFlashColour(0.0f), std::nullopt);
    EXPECT_EQ(HitFlashColour(2.0f), 0x30FF4040u);  // 2 counts as 1: alpha 48
    EXPECT_EQ(HitFlashColour(0.5f), 0x18FF4040u);
}

TEST(ViewFades, TheMissionFadesToBlackInItsClosingPhasesLastSecond) {
    TimeoutFadeInputs in;
    in.mission = true;
    in.closingPhase = true;
    in.missionGoals = 1;
    in.phaseLength = 3.0f;
    in.phaseTime = 2.5f;
    EXPECT_EQ(TimeoutFadeColour(in), 0x80000000u);
    in.phaseTime = 1.5f;
    EXPECT_EQ(TimeoutFadeColour(in), std::nullopt) << "before its last second";
    in.phaseLength = 0.5f;
    in.phaseTime = 0.25f;
    EXPECT_EQ(TimeoutFadeColour(in), 0x80000000u) << "a short phase fades over its whole length";
    in.missionGoals = 0;
    EXPECT_EQ(TimeoutFadeColour(in), std::nullopt);
    in.missionGoals = 1;
    in.mission = false;
    EXPECT_EQ(TimeoutFadeColour(in), std::nullopt);
}

TEST(HudSprites, TheHudFadeScalesTheSpritesAlpha) {
    EXPECT_EQ(HudSpriteColour(0xFFFFFFFFu, 0xFF000000u), 0xFFFFFFFFu);
    EXPECT_EQ(HudSpriteColour(0xFF123456u, 0x80000000u), 0x7F123456u);  // 255 x 128 x 65793 / 2^24 = 127.99
    EXPECT_EQ(HudSpriteColour(0xFF123456u, 0x00000000u), 0x00123456u);
    float fade = 0.0f;
    uint32_t colour = 0;
    StepHudFadeIn(fade, colour, 0.5f);
    EXPECT_FLOAT_EQ(fade, 0.5f);
    EXPECT_EQ(colour, 0x80000000u);
    StepHudFadeIn(fade, colour, 0.75f);
    EXPECT_FLOAT_EQ(fade, 1.0f);
    EXPECT_EQ(colour, 0xFF000000u);
}

TEST(HudSprites, TheClockRingGrowsBySlicesAsTheFractionFalls) {
    struct Case {
        float fraction;
        uint32_t slices;
    };
    for (const Case c : {Case{1.0f, 0}, Case{0.99f, 0}, Case{0.5f, 18}, Case{0.0f, 36}}) {
        SCOPED_TRACE(c.fraction);
        TimerRingMesh mesh;
        EXPECT_EQ(BuildTimerRing(HudPixelScale{}, 100.0f, 80.0f, c.fraction, mesh), c.slices > 0);
        EXPECT_EQ(mesh.indexCount, 9 * c.slices);
        EXPECT_EQ(mesh.vertexCount, c.slices > 0 ? 2 * c.slices + 3 : 0u);
    }
    // The first rim point straight above the centre, the sector running
    // counter-clockwise (to the left first) at the view's scale.
    TimerRingMesh mesh;
    const HudPixelScale scale = ViewPixelScale(300.0f, 100.0f, 0.0f);
    ASSERT_TRUE(BuildTimerRing(scale, 100.0f, 80.0f, 0.75f, mesh));
    EXPECT_FLOAT_EQ(mesh.vertices[0].y, 40.0f);  // 80 scaled by 0.5 about y 0
    EXPECT_FLOAT_EQ(mesh.vertices[1].x, 100.0f);
    EXPECT_FLOAT_EQ(mesh.vertices[1].y, 40.0f - 13.2f);
    EXPECT_EQ(mesh.vertices[1].colour, 0xFFAA0000u);
    EXPECT_EQ(mesh.vertices[2].colour, 0x00AA0000u);  // the soft fringe
    EXPECT_LT(mesh.vertices[3].x, 100.0f);
    EXPECT_EQ(mesh.indices[0], 0);
    EXPECT_EQ(mesh.indices[1], 3);
    EXPECT_EQ(mesh.indices[2], 1);
}

}  // namespace
}  // namespace bm
