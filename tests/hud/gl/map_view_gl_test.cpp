// The map view's info overlay and legends on OpenGL: a round track seen from
// above with its band, the route's band, the cars' icons and the player's
// name, the open button legend and the symbol legend with the pack's English
// texts, against a reference picture.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "hud/elements/hud_element_data.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_legends.h"
#include "platform/text/text_database.h"
#include "roads/track_roads.h"
#include "tests/hud/gl/hud_gl_fixture.h"

namespace bm {
namespace {

constexpr int32_t kEnglishRow = 3;

class FixedMapInfoSource final : public MapInfoSource {
public:
    const MapInfoFrame& Read() override { return frame; }
    MapInfoFrame frame;
};

using MapViewGlTest = test::HudGlTest;

TEST_F(MapViewGlTest, TheOverlayAndTheOpenLegends) {
    LoadMapButtonsTexture(0);
    ASSERT_NE(StdTextures.MapInfosTexture, nullptr);
    ASSERT_NE(StdTextures.MapButtonsTexture, nullptr);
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

    HudScreen& screen = ShowScreen(MapView, 800.0f, 600.0f);  // the layout units of a 4:3 screen
    screen.inner = FloatRect{10.0f, 10.0f, 790.0f, 590.0f};
    MapView.map = true;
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

    Begin(0xFF4A6038u);
    Hud::DrawAll(screen, MapView, in);
    ExpectReference("map_view");
    Hud::DeleteAllElements();
    ReleaseMapButtonsTexture();
}

}  // namespace
}  // namespace bm
