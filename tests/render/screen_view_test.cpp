#include "render/screen_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "camera/render_view.h"
#include "camera/view_math.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;

TEST_F(GraphicsTest, TheSafeAreaLeavesTheConfiguredBorderAndAtLeastFourPixels) {
    struct Case {
        int32_t percent, width, height, borderX, borderY;
    };
    const Case cases[] = {
        {100, 800, 600, 4, 4},    // the default
        {90, 1280, 720, 64, 36},  // a tenth of each axis outside, half of it on each side
        {95, 1280, 720, 32, 18},  //
        {99, 1280, 720, 7, 4},    // 6.4 rounds up; 3.6 is below the minimum
        {0, 640, 480, 320, 240},  // nothing safe
    };
    for (const Case& c : cases) {
        Config.ForceSafeArea = c.percent;
        Config.Xres = c.width;
        Config.Yres = c.height;
        InitScreenView();
        EXPECT_EQ(SafeScreenRect.left, c.borderX) << c.percent;
        EXPECT_EQ(SafeScreenRect.top, c.borderY) << c.percent;
        EXPECT_EQ(SafeScreenRect.right, c.width - c.borderX) << c.percent;
        EXPECT_EQ(SafeScreenRect.bottom, c.height - c.borderY) << c.percent;
    }
}

TEST_F(GraphicsTest, RaceViewZeroCoversTheScreenAndLooksAtTheOrigin) {
    Config.Xres = 1280;
    Config.Yres = 720;
    Start();  // the start-up sets up the screen view
    const RenderView& view = RaceViews[0];
    EXPECT_EQ(CurrentRenderDevice->GetViewport(), (Viewport{0, 0, 1280, 720, 0.0f, 1.0f}));
    EXPECT_EQ(view.deviceViewport.width, 1280);
    EXPECT_EQ(view.viewportHeight, 720.0f);
    EXPECT_EQ(view.screenWidth, 1280.0f);

    EXPECT_FLOAT_EQ(view.verticalExtent, 1.5f);
    EXPECT_FLOAT_EQ(view.horizontalExtent, 1.5f * 1280.0f / 720.0f);
    EXPECT_FLOAT_EQ(view.pixelScaleY, 480.0f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[0], 2.0f / view.horizontalExtent);
    EXPECT_FLOAT_EQ(ProjectionMatrix[5], 1.3333334f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[10], 16384.0f / 16383.0f);
    EXPECT_EQ(ProjectionMatrix[11], 1.0f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[14], -16384.0f / 16383.0f);
    EXPECT_EQ(ProjectionMatrix[15], 0.0f);

    // The forward axis (third column) points from the eye to the origin, and
    // the view matrix takes the origin to depth |eye| straight ahead.
    const float distance = std::sqrt(8000.0f * 8000.0f + 15000.0f * 15000.0f);
    EXPECT_NEAR(view.orientation[2], 0.0f, 1e-6);
    EXPECT_NEAR(view.orientation[5], -8000.0f / distance, 1e-6);
    EXPECT_NEAR(view.orientation[8], 15000.0f / distance, 1e-6);
    EXPECT_NEAR(ViewMatrix[12], 0.0f, 0.01);
    EXPECT_NEAR(ViewMatrix[13], 0.0f, 0.01);
    EXPECT_NEAR(ViewMatrix[14], distance, 0.01);

    EXPECT_NEAR(SunDirection[0], -0.78446f, 1e-5);
    EXPECT_NEAR(SunDirection[1], 0.58835f, 1e-5);
    EXPECT_NEAR(SunDirection[2], -0.19612f, 1e-5);
    // The view's rectangle lies inside the safe area.
    EXPECT_GE(view.screenRect.left, SafeScreenRect.left);
    EXPECT_LE(view.screenRect.right, SafeScreenRect.right);
}

}  // namespace
}  // namespace bm
