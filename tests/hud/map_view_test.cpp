// The map view's info overlay and legends: the "Toggle Infos" cycle, the
// icon and label sizes with the zoom, the track band's records and texture
// scale, the legends' rows, expansion and slide.

#include <gtest/gtest.h>

#include <array>

#include "hud/mapview/map_info.h"
#include "hud/mapview/map_legends.h"
#include "tests/hud/hud_elements_fixture.h"

namespace bm {
namespace {

TEST(MapInfo, ToggleInfosCyclesOncePerFrame) {
    HudMapInfo info(nullptr);
    struct Setting {
        bool overlay;
        bool names;
    };
    // Everything, nothing, icons only, everything again.
    for (const Setting s : {Setting{false, false}, Setting{true, false}, Setting{true, true}}) {
        info.Toggle();
        info.Toggle();  // the key held: still one switch this frame
        EXPECT_EQ(info.showOverlay, s.overlay);
        EXPECT_EQ(info.showNames, s.names);
        info.toggledThisFrame = false;
    }
}

TEST(MapInfo, ZoomSizesIconsAndLabels) {
    MapInfoFrame f;
    f.nearPlane = 10.0f;
    f.levelTop = 200.0f;
    f.levelBottom = -100.0f;
    f.cameraHeight = -100.0f + 16384.0f - 1.0f;  // at the top
    EXPECT_FLOAT_EQ(MapInfoZoom(f), 0.0f);
    f.cameraHeight = 10.0f + 200.0f + 1.0f;  // at the bottom
    EXPECT_FLOAT_EQ(MapInfoZoom(f), 1.0f);
    const MapInfoIconStyle& player = MapInfoIconStyleOf(MapInfoIcon::Player);
    EXPECT_FLOAT_EQ(player.far, 40.0f);
    EXPECT_FLOAT_EQ(player.near, 60.0f);
    // No height range: fully zoomed in, no division.
    f.levelBottom = f.nearPlane + f.levelTop + 2.0f - 16384.0f;
    EXPECT_FLOAT_EQ(MapInfoZoom(f), 1.0f);
}

TEST(MapInfo, TrackBandRecordsAndScale) {
    EXPECT_FLOAT_EQ(MapTrackBandScale(1000.0f, true), 0.002f);
    EXPECT_FLOAT_EQ(MapTrackBandScale(1000.0f, false), 0.00234375f);
    std::array<MapBandPair, 32> out{};
    // Open, 10 records: 0, 2, 4, 5, 7, 9 with the fades at both ends.
    ASSERT_EQ(MapTrackBandPairs(10, false, out), 6);
    const int32_t open[6][2] = {{0, 0}, {2, 2}, {4, 4}, {5, 4}, {7, 2}, {9, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)].index, open[i][0]) << i;
        EXPECT_EQ(out[static_cast<size_t>(i)].fade, open[i][1]) << i;
    }
    // Closed: every even record and the closing pair.
    ASSERT_EQ(MapTrackBandPairs(6, true, out), 4);
    EXPECT_EQ(out[3].index, 6);
    // Open with fewer than 9 records: inside the list, no fades.
    for (int32_t n = 2; n < 9; ++n) {
        const int32_t count = MapTrackBandPairs(n, false, out);
        ASSERT_GT(count, 1) << n;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_LT(out[static_cast<size_t>(i)].index, n) << n;
            EXPECT_EQ(out[static_cast<size_t>(i)].fade, 4) << n;
        }
        EXPECT_EQ(out[static_cast<size_t>(count - 1)].index, n - 1) << n;
    }
    EXPECT_EQ(MapTrackBandPairs(1, false, out), 0);
}

TEST(MapLegends, ExpansionAndSlide) {
    EXPECT_NEAR(StepLegendExpansion(0.0f, true, 1.0f), 0.99f, 1e-5f);
    EXPECT_NEAR(StepLegendExpansion(1.0f, false, 1.0f), 0.01f, 1e-5f);
    HudScreen screen;
    screen.layoutWidth = 800.0f;
    screen.layoutHeight = 600.0f;
    float x = 700.0f, y = 300.0f;  // 300 right of the centre
    SlideLegendPoint(screen, 0.5f, x, y);
    EXPECT_FLOAT_EQ(x, 712.5f);
    EXPECT_FLOAT_EQ(y, 300.0f);
}

TEST(MapLegends, TheKeyTogglesBothOncePerFrame) {
    HudButtonLegend buttons(nullptr, false);
    HudSymbolLegend symbols(nullptr);
    EXPECT_EQ(buttons.RowCount(), 6);
    EXPECT_EQ(HudButtonLegend(nullptr, true).RowCount(), 7);
    ToggleMapLegends(&buttons, &symbols);
    ToggleMapLegends(&buttons, &symbols);
    EXPECT_TRUE(buttons.expanded);
    EXPECT_TRUE(symbols.open);
    buttons.toggledThisFrame = false;
    ToggleMapLegends(&buttons, &symbols);
    EXPECT_FALSE(symbols.open);
}

}  // namespace
}  // namespace bm
