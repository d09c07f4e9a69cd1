/*
 * Checks how SetUpRaceViews turns a RaceViewSetup into the global race views, the view count and
 * the map view. View 0 covers the whole screen and serves a single player; in split screen the
 * players use views 1 to 4. The results are derived from the screen size already stored in view 0,
 * so the fixture must fill that view before each call. All of this state is global and outlives a
 * call.
 */
#include "camera/race_view_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace bm {
namespace {

class RaceViewSetupTest : public ::testing::Test {
protected:
    // Besides the 800 x 600 screen, this plants stale values in the globals, such as a view count
    // of 3 and camera modes of 7, so that a setup which forgets to overwrite them is noticed.
    void SetUp() override {
        RenderView& v = RaceViews[0];
        v.screenWidth = 800.0f;
        v.screenHeight = 600.0f;
        v.viewportWidth = 800.0f;
        v.viewportHeight = 600.0f;
        v.deviceViewport = {0, 0, 800, 600, 0.0f, 1.0f};
        v.projectionDistance = 1.0f;
        v.fieldWidth = 2.0f;
        v.mirrored = true;  // a leftover that the map view must not take
        ViewCount = 3;
        for (int32_t& m : LastCameraMode)
            m = 7;
    }
};

struct Rect {
    int32_t x, y, w, h;
};

// Ports count from 1 and choose the part of the screen. With three or four players, port p gets
// column (p - 1) % 2 and row (p - 1) / 2 of the quarters, so port 2 is at 400, 0 and port 3 at 0,
// 300. Split views use half the start projection, 2.5 / 2 = 1.25. The field width is 1.5 for top
// and bottom, 3 for side by side and 2 for quarters.
TEST_F(RaceViewSetupTest, SplitsTheScreenByPlayers) {
    struct Case {
        const char* name;
        bool split;
        int32_t cars;
        int32_t ports[4];
        bool sideBySide;
        int32_t viewCount;
        float projection;  // of the players' views (view 0's when one view)
        float field;
        Rect rects[4];
    } cases[] = {
        {"one player", false, 3, {0, -1, -1, -1}, false, 1, 2.5f, 2.0f, {}},
        {"split flag, one car", true, 1, {1, -1, -1, -1}, false, 1, 2.5f, 2.0f, {}},
        {"two, top and bottom",
         true,
         2,
         {1, 2},
         false,
         2,
         1.25f,
         1.5f,
         {{0, 0, 800, 300}, {0, 300, 800, 300}}},
        {"two, side by side", true, 2, {1, 2}, true, 2, 1.25f, 3.0f, {{0, 0, 400, 600}, {400, 0, 400, 600}}},
        {"three on ports 2, 3, 4",
         true,
         3,
         {2, 3, 4, -1},
         false,
         3,
         1.25f,
         2.0f,
         {{400, 0, 400, 300}, {0, 300, 400, 300}, {400, 300, 400, 300}, {0, 0, 400, 300}}},
        {"four",
         true,
         4,
         {1, 2, 3, 4},
         false,
         4,
         1.25f,
         2.0f,
         {{0, 0, 400, 300}, {400, 0, 400, 300}, {0, 300, 400, 300}, {400, 300, 400, 300}}},
        {"six cars draw four", true, 6, {1, 2, 3, 4}, false, 4, 1.25f, 2.0f, {{0, 0, 400, 300}}},
    };
    for (const Case& c : cases) {
        // Run again for each case, because the previous call has already changed view 0, the view
        // count and the camera modes.
        SetUp();
        RaceViewSetup setup;
        setup.SplitScreen = c.split;
        setup.CarCount = c.cars;
        // Not 0, so that view 0 following car 2 can only come from this field.
        setup.PlayerCar = 2;
        std::copy(std::begin(c.ports), std::end(c.ports), std::begin(setup.InputPort));
        setup.SideBySide = c.sideBySide;
        setup.StartProj = 2.5f;
        setup.SafeRect = {10, 10, 790, 590};
        SetUpRaceViews(setup);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ViewCount, c.viewCount);
        // View 0 keeps the full start projection even when the screen is split.
        EXPECT_EQ(RaceViews[0].projectionDistance, 2.5f);
        for (int32_t m : LastCameraMode)
            EXPECT_EQ(m, -1);
        if (c.viewCount == 1) {
            EXPECT_EQ(RaceViews[0].followedCar, 2);
            continue;
        }
        // Three players still fill four quarters: the fourth view takes the quarter no port
        // claimed, 0, 0 for ports 2, 3 and 4, and follows car index 3, although ViewCount stays 3.
        const int32_t drawn = c.viewCount == 3 ? 4 : c.viewCount;
        for (int32_t i = 0; i < drawn; ++i) {
            const RenderView& v = RaceViews[i + 1];
            EXPECT_EQ(v.followedCar, i) << "view " << i + 1;
            EXPECT_EQ(v.projectionDistance, c.projection);
            EXPECT_EQ(v.fieldWidth, c.field);
            EXPECT_EQ(v.screenWidth, 800.0f);
            EXPECT_GT(v.horizontalExtent, 0.0f) << "projection values derived";
            EXPECT_EQ(v.pixelScaleX, v.viewportWidth / v.horizontalExtent);
            // An all-zero rectangle means the case gives none for this view, as for the last three
            // views of the six-car case.
            if (c.rects[i].w == 0) continue;
            EXPECT_EQ(v.deviceViewport.x, c.rects[i].x) << "view " << i + 1;
            EXPECT_EQ(v.deviceViewport.y, c.rects[i].y) << "view " << i + 1;
            EXPECT_EQ(v.deviceViewport.width, c.rects[i].w) << "view " << i + 1;
            EXPECT_EQ(v.deviceViewport.height, c.rects[i].h) << "view " << i + 1;
            EXPECT_EQ(v.viewportX, static_cast<float>(c.rects[i].x));
            EXPECT_EQ(v.viewportHeight, static_cast<float>(c.rects[i].h));
            // Views at the left edge start at x = 0, so their screenRect reaches 10 only by being
            // cut to SafeRect; the device viewport above stays uncut.
            EXPECT_GE(v.screenRect.left, 10) << "clipped to the safe area";
        }
    }
}

TEST_F(RaceViewSetupTest, EveryViewCutsAndTheMapViewIsPlain) {
    RaceViewSetup setup;
    SetUpRaceViews(setup);
    // Runs over the whole array, so views beyond the view count must be reset as well.
    for (const RenderView& v : RaceViews) {
        EXPECT_EQ(v.kind, ViewKind::Chase);
        EXPECT_TRUE(v.cut);
    }
    EXPECT_EQ(MapView.kind, ViewKind::Plain);
    EXPECT_TRUE(MapView.map);
    // View 0 was seeded as mirrored, so this shows that the map view takes the screen size from it
    // but not that flag.
    EXPECT_FALSE(MapView.mirrored);
    EXPECT_FALSE(MapView.cut);
    EXPECT_EQ(MapView.screenWidth, 800.0f) << "copied from view 0";
    EXPECT_EQ(MapView.projectionDistance, 2.0f);
}

}  // namespace
}  // namespace bm
