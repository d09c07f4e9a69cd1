// The waypoint arrow on OpenGL: the pack's "stdstuff\Pfeil1.mox" drawn by
// the race's scene-model drawing into a race view in front of its camera,
// pointing at a target ahead and to the right, with the distance under it,
// against a reference picture.

#include <gtest/gtest.h>

#include <cstdlib>

#include "camera/view_math.h"
#include "control/race_views.h"
#include "gfx/render_device.h"
#include "hud/elements/waypoint_arrow.h"
#include "passes/world_pass.h"
#include "passes/world_pass_state.h"
#include "platform/math3d.h"
#include "race/race_interfaces.h"
#include "render/frame_constants.h"
#include "tests/hud/gl/hud_gl_fixture.h"
#include "world/model_table.h"

namespace bm {
namespace {

// The race's drawing of models in front of a race view's camera.
class RaceViewScene final : public HudScene {
public:
    void DrawSceneModels(int32_t view, float nearPlane, std::span<const HudSceneModel> models) override {
        DrawHudSceneModels(RaceViews[static_cast<size_t>(view)], world, nearPlane, models);
        drawn += static_cast<int>(models.size());
    }
    WorldPassInputs world;
    int drawn = 0;
};

class FixedArrowSource final : public WaypointArrowSource {
public:
    const WaypointArrowFrame& Read(const RenderView* /*view*/) override { return frame; }
    WaypointArrowFrame frame;
};

using WaypointArrowGlTest = test::HudGlTest;

TEST_F(WaypointArrowGlTest, ThePacksArrowPointsAtTheTargetOverItsDistance) {
    const int32_t model = LoadModel("stdstuff\\Pfeil1.mox", "stdstuff\\Textures", false, nullptr, nullptr);
    ASSERT_GE(model, 0) << "the pack's waypoint arrow";
    // A camera behind and above the car at the origin, looking along +z.
    RenderView& view = RaceViews[0];
    HudScreen& screen = ShowScreen(view, 800.0f, 600.0f);
    view.position[0] = 0.0f;
    view.position[1] = 30.0f;
    view.position[2] = -80.0f;
    MatrixFromDirection(view.orientation, 0.0f, -0.15f, 1.0f);
    view.projectionDistance = 1.0f;
    view.fieldWidth = 2.0f;
    view.viewportWidth = kWidth;
    view.viewportHeight = kHeight;
    view.screenWidth = kWidth;
    view.screenHeight = kHeight;
    UpdateProjection(view, ProjectionMatrix, false);

    RaceViewScene scene;
    FixedArrowSource source;
    WaypointArrowFrame& f = source.frame;
    f.hasCandidate = true;
    f.candidate[0] = 300.0f;  // 50 m ahead and to the right
    f.candidate[2] = 400.0f;
    f.model = model;
    f.scene = &scene;
    auto* arrow = new HudWaypointArrow(&source);
    arrow->left = 350.0f;
    arrow->top = 110.0f;
    arrow->right = 450.0f;
    arrow->bottom = 150.0f;
    ASSERT_TRUE(Hud::AttachElement(arrow, nullptr, screen));
    HudFrameInputs in;
    in.FrameTime = 0.5f;
    for (int i = 0; i < 4; ++i)
        Hud::UpdateAll(screen, view, in);
    EXPECT_FLOAT_EQ(arrow->newFade, 1.0f);
    EXPECT_FLOAT_EQ(arrow->distance, 50.0f);

    RenderDevice* device = CurrentRenderDevice;
    Begin(0xFF404850u);
    device->ClearViewport(kClearTarget | kClearZBuffer, 0xFF404850u, 1.0f);
    const test::Picture plain = Read();
    SetFrameConstants(view, FrameLightingOf(scene.world));
    Hud::PreRenderAll(screen, in);
    Hud::DrawAll(screen, view, in);
    EXPECT_EQ(scene.drawn, 1);
    const test::Picture p = Read();
    // The arrow floats low in the middle of the picture, the distance text
    // above it.
    int arrowPixels = 0;
    int textPixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* a = Pixel(p, x, y);
            const uint8_t* b = Pixel(plain, x, y);
            if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 24) continue;
            if (y >= 44 && y < 60) ++textPixels;
            if (y >= 100) ++arrowPixels;
        }
    EXPECT_GT(arrowPixels, 200);
    EXPECT_GT(textPixels, 30);
    ExpectReference(p, "waypoint_arrow");
    FreeModel(model, true);
}

}  // namespace
}  // namespace bm
