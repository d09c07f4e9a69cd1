// The minimap on OpenGL: the pack's "Town" road network around a car, with
// traffic, a lorry with its trailer, an opponent, the navigation route, a
// waypoint marker and an arrow at the rim, against a reference picture.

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
#include "hud/minimap/minimap.h"
#include "platform/config.h"
#include "render/render_frame.h"
#include "render/std_textures.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

constexpr int kMapWidth = 320;
constexpr int kMapHeight = 240;

class FixedMinimapSource final : public MinimapSource {
public:
    const MinimapFrame& Read(const RenderView* /*view*/) override { return frame; }
    MinimapFrame frame;
};

int32_t NearestNode(const RoadNet& net, float x, float z) {
    int32_t best = 0;
    float bestD = 1e30f;
    for (int32_t i = 0; i < net.nodeCount(); ++i) {
        const RoadNode& n = net.nodes()[static_cast<size_t>(i)];
        const float d = (n.position[0] - x) * (n.position[0] - x) + (n.position[2] - z) * (n.position[2] - z);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

MinimapVehicle Vehicle(MinimapVehicle::Kind kind, float x, float z, float fx, float fz, float mass) {
    MinimapVehicle v;
    v.kind = kind;
    v.x = x;
    v.z = z;
    v.forwardX = fx;
    v.forwardZ = fz;
    v.mass = mass;
    return v;
}

TEST(MinimapGlTest, TheTownAroundACarWithTrafficAndTheRoute) {
    ResetConfigForTesting();
    Config.Xres = kMapWidth;
    Config.Yres = kMapHeight;
    Config.Windowed = true;
    Config.ShadowMapSize = 256;
    Config.CubeMapSize = 16;
    std::unique_ptr<GlWindow> window = GlWindow::Create(kMapWidth, kMapHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    const test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const test::ScopedCurrentDir here(dir.path());
    test::FakeWindowSystem windows;
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    ASSERT_NE(StdTextures.MapTexture, nullptr);
    ASSERT_NE(StdTextures.Map2Texture, nullptr);
    LoadHudFonts();
    CreateHudBuffers();
    HudElementData data;
    LoadMapDescription(kMapDescriptionFile, data.map);
    RoadNet net;
    ASSERT_TRUE(net.Load("Scenarios\\Town\\V1\\Tracks\\Roads.net"));

    // The car on the street at x = 450 heading north (+z), the route from
    // its junction to the far side of the town.
    FixedMinimapSource source;
    MinimapFrame& f = source.frame;
    f.carPosition[0] = 450.0f;
    f.carPosition[2] = -150.0f;
    f.carSpeed = 8.0f;
    f.roads = &net;
    NaviDisplayPath navi;
    std::array<int16_t, 64> nodes{};
    std::array<int16_t, 64> links{};
    const int32_t found =
        net.FindRoute(NearestNode(net, 450.0f, 450.0f), NearestNode(net, -450.0f, 1350.0f), nodes, links);
    ASSERT_GT(found, 2);
    for (int32_t i = 0; i + 1 < found; ++i)
        navi.links[static_cast<size_t>(i)] = links[static_cast<size_t>(i)];
    navi.count = found - 1;
    navi.carParameter = 0.0f;
    navi.goalParameter = 1.0f;
    f.navi = &navi;
    std::vector<MinimapVehicle> vehicles = {
        Vehicle(MinimapVehicle::Kind::Traffic, 430.0f, 200.0f, 0.0f, 1.0f, 1200.0f),
        Vehicle(MinimapVehicle::Kind::Traffic, 470.0f, 320.0f, 0.0f, -1.0f, 3000.0f),
        Vehicle(MinimapVehicle::Kind::Traffic, 250.0f, 470.0f, -1.0f, 0.0f, 9000.0f),
        Vehicle(MinimapVehicle::Kind::Traffic, 620.0f, 430.0f, 1.0f, 0.0f, 9000.0f),
        Vehicle(MinimapVehicle::Kind::RaceCar, 450.0f, -150.0f, 0.0f, 1.0f, 1300.0f),
        Vehicle(MinimapVehicle::Kind::RaceCar, 430.0f, -420.0f, 0.0f, 1.0f, 1300.0f),
    };
    vehicles[3].hasTrailer = true;  // a lorry with its trailer behind it
    vehicles[3].trailerX = 520.0f;
    vehicles[3].trailerZ = 430.0f;
    vehicles[3].trailerForwardX = 1.0f;
    vehicles[3].trailerMass = 6000.0f;
    vehicles[4].player = true;
    f.vehicles = vehicles;
    std::array<MinimapTarget, 2> targets{};
    targets[0].x = 450.0f;  // a waypoint near the junction ahead: a marker
    targets[0].z = 420.0f;
    targets[1].x = -1350.0f;  // and one far to the west: an arrow at the left rim
    targets[1].z = -100.0f;
    f.targets = targets;

    // Race view 0 at 1:1 with the minimap in its bottom-left corner.
    RenderView& view = RaceViews[0];
    HudScreen& screen = view.hud;
    screen.viewWidth = kMapWidth;
    screen.viewHeight = kMapHeight;
    screen.layoutWidth = kMapWidth;
    screen.layoutHeight = kMapHeight;
    screen.unitScaleX = screen.unitScaleY = 1.0f;
    screen.shown = true;
    screen.alpha = 1.0f;
    view.deviceViewport = RenderView::DeviceViewport{0, 0, kMapWidth, kMapHeight, 0.0f, 1.0f};
    auto* map = new HudMinimap(&data.map, &data, &source, 1.0f);
    map->left = 8.0f;
    map->right = 8.0f + data.map.elementWidth;
    map->bottom = kMapHeight - 8.0f;
    map->top = map->bottom - data.map.elementHeight;
    ASSERT_TRUE(Hud::AttachElement(map, nullptr, screen));
    HudFrameInputs in;
    in.FrameTime = 0.5f;
    for (int i = 0; i < 6; ++i)
        Hud::UpdateAll(screen, view, in);
    EXPECT_FLOAT_EQ(map->alpha, 1.0f);

    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    device->SetViewport(Viewport{0, 0, kMapWidth, kMapHeight, 0.0f, 1.0f});
    device->ClearViewport(0, 0xFF587040u, 1.0f);
    Hud::DrawAll(screen, view, in);
    device->CommitState();
    test::Picture p;
    p.width = kMapWidth;
    p.height = kMapHeight;
    EXPECT_TRUE(
        ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
    if (test::CompareWithReferenceIn(p, "tests/hud/gl/reference", "minimap_town")) SUCCEED();

    Hud::DeleteAllElements();
    ReleaseHudBuffers();
    ShutdownGraphics();
    window.reset();
    FreeHudFonts();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
