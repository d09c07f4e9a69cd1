// The race HUD pass: the crosshair's place, the time display only while
// time has run from the reference, nothing under a menu, in the closing
// phase or during the fly-by; the time display's text columns and the top
// line's size.
#include "hud/racehud/race_hud_pass.h"

#include <gtest/gtest.h>

#include "camera/hud_screen.h"
#include "hud/core/hud_batch.h"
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
    for (bool RaceHudPassFrame::*flag :
         {&RaceHudPassFrame::paused, &RaceHudPassFrame::raceOver, &RaceHudPassFrame::flyBy}) {
        RaceHudPassFrame g = f;
        g.*flag = true;
        EXPECT_EQ(Drawn(g), 0u);
    }
}

TEST(RaceHudPass, TimeTextsAndTheTopLinesSize) {
    EXPECT_EQ(TimeDisplayColumn(kModeWaypoint, 40.0f, 30.0f), 582);
    EXPECT_EQ(TimeDisplayColumn(kModeWaypoint, 40.0f, 40.0f), 583);
    EXPECT_EQ(TimeDisplayColumn(kModeWaypoint + 1, 40.0f, 30.0f), 584);
    EXPECT_FLOAT_EQ(TopLineSize(300.0f, 800.0f), 30.0f);
    EXPECT_FLOAT_EQ(TopLineSize(1600.0f, 800.0f), 15.0f);
}

}  // namespace
}  // namespace bm
