// The race HUD pass: the crosshair's place, the time display only while
// time has run from the reference, nothing under a menu, in the closing
// phase or during the fly-by; the time display's text columns and the top
// line's size.
#include "hud/racehud/race_hud_pass.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
#include "hud/racehud/turn_sign.h"
#include "race/race_info.h"
#include "tests/hud/hud_fixture.h"

namespace bm {
namespace {

class RaceHudPassTest : public test::HudGraphicsTest {
protected:
    void SetUp() override {
        HudGraphicsTest::SetUp();
        screen.viewWidth = 800.0f;
        screen.viewHeight = 600.0f;
        screen.layoutWidth = 800.0f;
        screen.layoutHeight = 600.0f;
        screen.unitScaleX = screen.unitScaleY = 1.0f;
    }
    // The vertices the pass wrote.
    uint32_t Drawn(const RaceHudPassFrame& f) {
        const uint32_t before = CurrentHudBatch().vertexEnd;
        DrawRaceHudPass(screen, f);
        return CurrentHudBatch().vertexEnd - before;
    }
    HudScreen screen;
};

TEST_F(RaceHudPassTest, TheCrosshairIsCentredOnTheAim) {
    RaceHudPassFrame f;
    f.aimShown = true;
    f.aimX = 400.0f;
    f.aimY = 300.0f;
    ASSERT_EQ(Drawn(f), 4u);
    const auto v = Vertices(0, 4);
    // 103 pixels square about the aim.
    EXPECT_FLOAT_EQ(v[0].x, 348.5f);
    EXPECT_FLOAT_EQ(v[0].y, 351.5f);
    EXPECT_FLOAT_EQ(v[2].x, 451.5f);
    EXPECT_FLOAT_EQ(v[1].y, 248.5f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
}

TEST_F(RaceHudPassTest, TheTimeDisplayShowsOnceTimeHasRun) {
    struct Case {
        const char* name;
        float left;
        float reference;
        uint32_t vertices;  // the clock's quad and the ring's 2n + 3
    };
    const Case cases[] = {
        {"all the time left", 40.0f, 40.0f, 0u},
        {"half of it", 20.0f, 40.0f, 4u + 39u},  // 18 slices
        {"none left", 0.0f, 40.0f, 0u},
        {"no reference", 5.0f, 0.0f, 0u},
    };
    for (const Case& c : cases) {
        RaceHudPassFrame f;
        f.timeLeft = c.left;
        f.referenceTime = c.reference;
        EXPECT_EQ(Drawn(f), c.vertices) << c.name;
    }
}

TEST_F(RaceHudPassTest, NothingUnderAMenuInTheClosingPhaseOrTheFlyBy) {
    RaceHudPassFrame f;
    f.aimShown = true;
    f.timeLeft = 20.0f;
    f.referenceTime = 40.0f;
    ASSERT_GT(Drawn(f), 0u);
    for (bool RaceHudPassFrame::*flag : {&RaceHudPassFrame::paused, &RaceHudPassFrame::raceOver,
                                         &RaceHudPassFrame::flyBy, &RaceHudPassFrame::noRaceHud}) {
        RaceHudPassFrame g = f;
        g.*flag = true;
        EXPECT_EQ(Drawn(g), 0u);
    }
}

// A car that has no time of its own counts its restart down on the time
// display: 2 - t of 2 seconds under its own text; a car with time left, or
// without a running restart timer, keeps its values.
TEST(RaceHudPass, TheRestartTimerTakesTheTimeDisplay) {
    struct Case {
        float restart, left;
        bool taken;
        float shownLeft, shownReference;
        int32_t column;
    } cases[] = {
        {1.5f, 0.0f, true, 0.5f, 2.0f, 585},     {0.25f, -3.0f, true, 1.75f, 2.0f, 585},
        {0.0f, 0.0f, false, 0.0f, 40.0f, 584},   {-1.0f, 0.0f, false, 0.0f, 40.0f, 584},
        {1.5f, 12.0f, false, 12.0f, 40.0f, 584},
    };
    for (const Case& c : cases) {
        float left = c.left;
        float reference = 40.0f;
        int32_t column = 584;
        EXPECT_EQ(ApplyRestartTimer(c.restart, left, reference, column), c.taken)
            << c.restart << " " << c.left;
        EXPECT_FLOAT_EQ(left, c.shownLeft) << c.restart << " " << c.left;
        EXPECT_FLOAT_EQ(reference, c.shownReference) << c.restart << " " << c.left;
        EXPECT_EQ(column, c.column) << c.restart << " " << c.left;
    }
}

TEST_F(RaceHudPassTest, ARunningRestartTimerShowsTheClockAndHidesTheTurnSign) {
    RaceHudPassFrame f;
    f.turnSign = 2;
    f.turnSignAlpha = 1.0f;
    f.turnSignShown = true;
    f.referenceTime = 40.0f;
    EXPECT_EQ(Drawn(f), 4u) << "the turn sign alone";
    int32_t column = 584;
    ASSERT_TRUE(ApplyRestartTimer(1.0f, f.timeLeft, f.referenceTime, column));
    EXPECT_EQ(Drawn(f), 4u + 39u) << "the clock and half the ring, no sign";
}

TEST(RaceHudPass, TimeTextsAndTheTopLinesSize) {
    EXPECT_EQ(TimeDisplayColumn(kModeWaypoint, 40.0f, 30.0f), 582);
    EXPECT_EQ(TimeDisplayColumn(kModeWaypoint, 40.0f, 40.0f), 583);
    EXPECT_EQ(TimeDisplayColumn(kModeWaypoint + 1, 40.0f, 30.0f), 584);
    EXPECT_FLOAT_EQ(TopLineSize(300.0f, 800.0f), 30.0f);
    EXPECT_FLOAT_EQ(TopLineSize(1600.0f, 800.0f), 15.0f);
}

TEST(RaceHudPass, TheCentreMessageGrowsHoldsAtFortyEightPixelsAndFades) {
    struct Case {
        float timer;
        float size;  // pixels
        uint32_t alpha;
    };
    const Case cases[] = {
        {3.0f, 0.0f, 0u},                           // starts invisible and small
        {2.75f, 24.0f, 127u},                       // growing: (3 - t) x 510 truncated
        {2.5f, 48.0f, 255u},                        // full between 2.5 and 2 s
        {2.0f, 48.0f, 255u},  {1.0f, 24.0f, 127u},  // fading and shrinking
        {0.0f, 0.0f, 0u},
    };
    for (const Case& c : cases) {
        const CentreMessageLook look = CentreMessageLookAt(c.timer);
        EXPECT_FLOAT_EQ(look.size * 24.0f, c.size) << c.timer;
        EXPECT_EQ(look.alpha, c.alpha) << c.timer;
    }
}

TEST_F(RaceHudPassTest, TheCentreMessagesTimerRunsUnlessHeldAndItsTextGoesAfter) {
    CentreMessage m;
    SetCentreMessage(m, "Go!", 0.5f, 0xFF20FF20u);
    RaceHudPassFrame f;
    f.centreMessage = &m;
    f.frameTime = 0.2f;
    m.hold = true;
    Drawn(f);
    EXPECT_FLOAT_EQ(m.timer, 0.5f) << "held: it neither runs nor shows";
    m.hold = false;
    Drawn(f);
    EXPECT_FLOAT_EQ(m.timer, 0.3f);
    EXPECT_STREQ(m.text, "Go!");
    f.frameTime = 0.5f;
    Drawn(f);
    EXPECT_FLOAT_EQ(m.timer, 0.0f);
    EXPECT_STREQ(m.text, "");
    // The fly-by still runs it.
    SetCentreMessage(m, "Go!", 1.0f, 0xFFFFFFFFu);
    f.flyBy = true;
    Drawn(f);
    EXPECT_FLOAT_EQ(m.timer, 0.5f);
}

TEST_F(RaceHudPassTest, TheTurnSignsCellSizeAndPlace) {
    float t[4];
    TurnSignTexels(kWrongWaySign, t);  // cell 3: the second row's first
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    EXPECT_FLOAT_EQ(t[1], 256.0f);
    EXPECT_FLOAT_EQ(t[2], 170.0f);
    EXPECT_FLOAT_EQ(t[3], 512.0f);
    TurnSignTexels(-2, t);  // mirrored medium curve: cell 1
    EXPECT_FLOAT_EQ(t[0], 170.0f);
    RaceHudPassFrame f;
    f.turnSign = kWrongWaySign;
    f.turnSignAlpha = 1.0f;
    f.turnSignColour = kTurnSignRed;
    f.turnSignShown = true;
    ASSERT_EQ(Drawn(f), 4u);
    auto v = Vertices(0, 4);
    // One view of 600 pixels: 160 x 104 from (320, 15), red.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const HudVertex& p : v) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        EXPECT_EQ(p.colour, 0xFFFF0000u);
    }
    EXPECT_NEAR(minX, 320.0f, 0.01f);
    EXPECT_NEAR(maxX - minX, 160.0f, 0.01f);
    EXPECT_NEAR(minY, 15.0f, 0.01f);
    EXPECT_NEAR(maxY - minY, 104.0f, 0.01f);
    // It makes way for a running time display; not when not shown.
    RaceHudPassFrame g = f;
    g.timeLeft = 20.0f;
    g.referenceTime = 40.0f;
    EXPECT_EQ(Drawn(g), 4u + 39u) << "only the clock and its ring";
    g = f;
    g.turnSignShown = false;
    EXPECT_EQ(Drawn(g), 0u);
    // Split screen: 80 x 52 at the view's top.
    g = f;
    g.splitScreen = true;
    const uint32_t before = CurrentHudBatch().vertexEnd;
    ASSERT_EQ(Drawn(g), 4u);
    v = Vertices(before, 4);
    minY = 1e9f;
    maxY = -1e9f;
    for (const HudVertex& p : v) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(minY, 4.0f, 0.01f);
    EXPECT_NEAR(maxY - minY, 52.0f, 0.01f);
}

}  // namespace
}  // namespace bm
