// The minimap on OpenGL: the pack's "Town" road network around a car, with
// traffic, a lorry with its trailer, an opponent, the navigation route, a
// waypoint marker and an arrow at the rim, against a reference picture.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "hud/elements/hud_element_data.h"
#include "hud/minimap/minimap.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"
#include "tests/hud/gl/hud_gl_fixture.h"

namespace bm {
namespace {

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

using MinimapGlTest = test::HudGlTest;

TEST_F(MinimapGlTest, TheTownAroundACarWithTrafficAndTheRoute) {
    ASSERT_NE(StdTextures.MapTexture, nullptr);
    ASSERT_NE(StdTextures.Map2Texture, nullptr);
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
    HudScreen& screen = ShowScreen(view, kWidth, kHeight);
    auto* map = new HudMinimap(&data.map, &data, &source, 1.0f);
    map->left = 8.0f;
    map->right = 8.0f + data.map.elementWidth;
    map->bottom = kHeight - 8.0f;
    map->top = map->bottom - data.map.elementHeight;
    ASSERT_TRUE(Hud::AttachElement(map, nullptr, screen));
    HudFrameInputs in;
    in.FrameTime = 0.5f;
    for (int i = 0; i < 6; ++i)
        Hud::UpdateAll(screen, view, in);
    EXPECT_FLOAT_EQ(map->alpha, 1.0f);

    Begin(0xFF587040u);
    Hud::DrawAll(screen, view, in);
    ExpectReference("minimap_town");
}

}  // namespace
}  // namespace bm
