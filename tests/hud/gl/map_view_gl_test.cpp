// The map view's info overlay and legends on OpenGL: a round track seen from
// above with its band, the route's band, the cars' icons and the player's
// name, the open button legend and the symbol legend with the pack's English
// texts, against a reference picture.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "camera/render_view.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "hud/core/hud.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "hud/elements/hud_element_data.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_legends.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "render/render_frame.h"
#include "render/std_textures.h"
#include "roads/track_roads.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;
constexpr int32_t kEnglishRow = 3;

class FixedMapInfoSource final : public MapInfoSource {
public:
    const MapInfoFrame& Read() override { return frame; }
    MapInfoFrame frame;
};

TEST(MapViewGlTest, TheOverlayAndTheOpenLegends) {
    ResetConfigForTesting();
    Config.Xres = kViewWidth;
    Config.Yres = kViewHeight;
    Config.Windowed = true;
    Config.ShadowMapSize = 256;
    Config.CubeMapSize = 16;
    std::unique_ptr<GlWindow> window = GlWindow::Create(kViewWidth, kViewHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    const test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const test::ScopedCurrentDir here(dir.path());
    test::FakeWindowSystem windows;
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    LoadMapButtonsTexture(0);
    ASSERT_NE(StdTextures.MapInfosTexture, nullptr);
    ASSERT_NE(StdTextures.MapButtonsTexture, nullptr);
    LoadHudFonts();
    CreateHudBuffers();
    FrontEndTextDatabase texts;
    ASSERT_TRUE(texts.Load("FrontEnd2\\FrontEnd.ds"));
    texts.SelectLanguage(kEnglishRow);
    HudElementData data;
    data.texts = &texts;

    // A round track of 40 records, radius 2000, seen from above: 6000 x 4500
    // units over the screen, half zoomed in.
    TrackRoads track;
    track.count = 40;
    track.closed = true;
    track.segments.resize(41);
    for (int32_t i = 0; i <= 40; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 40.0f;
        TrackSegment& s = track.segments[static_cast<size_t>(i)];
        s.position[0] = 2000.0f * std::sin(a);
        s.position[2] = 2000.0f * std::cos(a);
        s.distance = 2000.0f * a;
        s.orientation[0] = std::sin(a);  // the side axis (column 0, rows by row) points outwards
        s.orientation[6] = std::cos(a);
    }
    track.RoadLength = 2000.0f * 6.2831853f;
    FixedMapInfoSource source;
    MapInfoFrame& f = source.frame;
    f.viewProjection[0] = 1.0f / 3000.0f;
    f.viewProjection[9] = 1.0f / 2250.0f;
    f.viewProjection[15] = 1.0f;
    f.nearPlane = 10.0f;
    f.levelTop = 100.0f;
    f.levelBottom = 0.0f;
    f.cameraHeight = 8000.0f;
    f.track = &track;
    std::vector<MapInfoMark> marks(4);
    marks[0].icon = MapInfoIcon::WaypointDrive;
    marks[0].position[0] = -2000.0f;
    marks[1].icon = MapInfoIcon::Opponent;
    marks[1].position[2] = 2000.0f;
    marks[1].turned = true;
    marks[1].forwardX = 1.0f;
    marks[1].forwardZ = 0.2f;
    marks[2].icon = MapInfoIcon::Player;
    marks[2].position[0] = 2000.0f;
    marks[2].turned = true;
    marks[2].forwardX = 0.1f;
    marks[2].forwardZ = -1.0f;
    marks[3].icon = MapInfoIcon::NavigationTarget;
    marks[3].position[2] = -2000.0f;
    f.marks = marks;
    std::vector<MapInfoLabel> labels(1);
    labels[0].position[0] = 2000.0f;
    labels[0].position[2] = -250.0f;
    labels[0].text = "Player";
    f.labels = labels;

    HudScreen& screen = MapView.hud;
    screen.viewWidth = kViewWidth;
    screen.viewHeight = kViewHeight;
    screen.layoutWidth = 800.0f;  // the layout units of a 4:3 screen
    screen.layoutHeight = 600.0f;
    screen.unitScaleX = screen.unitScaleY = 0.4f;
    screen.inner = FloatRect{10.0f, 10.0f, 790.0f, 590.0f};
    screen.shown = true;
    screen.alpha = 1.0f;
    MapView.map = true;
    MapView.deviceViewport = RenderView::DeviceViewport{0, 0, kViewWidth, kViewHeight, 0.0f, 1.0f};
    auto* info = new HudMapInfo(&source);
    info->left = 10.0f;
    info->top = 10.0f;
    info->right = 790.0f;
    info->bottom = 590.0f;
    auto* buttons = new HudButtonLegend(&data, true);
    buttons->left = buttons->right = 790.0f;
    buttons->top = buttons->bottom = 590.0f;
    auto* symbols = new HudSymbolLegend(&data);
    symbols->left = symbols->right = 10.0f;
    symbols->top = symbols->bottom = 10.0f;
    ASSERT_TRUE(Hud::AttachElement(info, nullptr, screen));
    ASSERT_TRUE(Hud::AttachElement(buttons, nullptr, screen));
    ASSERT_TRUE(Hud::AttachElement(symbols, nullptr, screen));
    ToggleMapLegends(buttons, symbols);
    HudFrameInputs in;
    in.FrameTime = 0.5f;
    for (int i = 0; i < 8; ++i)
        Hud::UpdateAll(screen, MapView, in);
    EXPECT_FLOAT_EQ(buttons->alpha, 1.0f);
    EXPECT_GT(symbols->expansion, 0.99f);

    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    device->SetViewport(Viewport{0, 0, kViewWidth, kViewHeight, 0.0f, 1.0f});
    device->ClearViewport(0, 0xFF4A6038u, 1.0f);
    Hud::DrawAll(screen, MapView, in);
    device->CommitState();
    test::Picture p;
    p.width = kViewWidth;
    p.height = kViewHeight;
    EXPECT_TRUE(
        ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
    if (test::CompareWithReferenceIn(p, "tests/hud/gl/reference", "map_view")) SUCCEED();

    Hud::DeleteAllElements();
    ReleaseMapButtonsTexture();
    ReleaseHudBuffers();
    ShutdownGraphics();
    window.reset();
    FreeHudFonts();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
