// The map view's info overlay and legends: the "Toggle Infos" cycle, the
// icon and label sizes with the zoom, the track band's records and texture
// scale, the objectives' and the career's icons and names, the police cars,
// the legends' rows, expansion and slide.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "control/objectives.h"
#include "hud/core/hud_batch.h"
#include "hud/mapview/map_info.h"
#include "hud/mapview/map_info_source.h"
#include "hud/mapview/map_legends.h"
#include "platform/text/text_database.h"
#include "race/location_records.h"
#include "roads/waypoints.h"
#include "tests/hud/hud_elements_fixture.h"
#include "tests/support/ds_writer.h"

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
        // The flag makes Toggle ignore further calls, so clearing it by hand starts the next
        // frame. Without this the later rounds would never switch.
        info.toggledThisFrame = false;
    }
}

TEST(MapInfo, ZoomSizesIconsAndLabels) {
    // The zoom runs from 0 at levelBottom + 16384 - 1, here 16283, to 1 at nearPlane + levelTop +
    // 1, here 211.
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
    // The label height is linear in the zoom, 12 + 6 * zoom, so the middle gives 15.
    EXPECT_FLOAT_EQ(MapInfoLabelHeight(0.0f), 12.0f);
    EXPECT_FLOAT_EQ(MapInfoLabelHeight(0.5f), 15.0f);
    EXPECT_FLOAT_EQ(MapInfoLabelHeight(1.0f), 18.0f);
    // No height range: fully zoomed in, no division.
    f.levelBottom = f.nearPlane + f.levelTop + 2.0f - 16384.0f;
    // The level bottom is now -16172, so the top of the range is -16172 + 16384 - 1 = 211, the
    // same as its bottom. The empty range must yield 1 instead of dividing by zero.
    EXPECT_FLOAT_EQ(MapInfoZoom(f), 1.0f);
}

TEST(MapInfo, TrackBandRecordsAndScale) {
    EXPECT_FLOAT_EQ(MapTrackBandScale(1000.0f, true), 0.002f);
    EXPECT_FLOAT_EQ(MapTrackBandScale(1000.0f, false), 0.00234375f);
    std::array<MapBandPair, 32> out{};
    // Open, 10 records: 0, 2, 4, 5, 7, 9 with the fades at both ends.
    ASSERT_EQ(MapTrackBandPairs(10, false, out), 6);
    // Each row is a record index and its fade. The front half counts up in twos from 0 and the
    // back half lies in twos before the last record, 9, so the band ends exactly there; the step
    // from 4 to 5 is where they meet. The fades mirror each other, 0, 2, 4 and back.
    const int32_t open[6][2] = {{0, 0}, {2, 2}, {4, 4}, {5, 4}, {7, 2}, {9, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[static_cast<size_t>(i)].index, open[i][0]) << i;
        EXPECT_EQ(out[static_cast<size_t>(i)].fade, open[i][1]) << i;
    }
    // Closed: every even record and the closing pair.
    ASSERT_EQ(MapTrackBandPairs(6, true, out), 4);
    // The closing pair's index equals the record count, one past the last record, 5. Code that
    // looks up records from a closed list has to allow for this; an open list stays below the
    // count.
    EXPECT_EQ(out[3].index, 6);
    // Open with fewer than 9 records: inside the list, no fades.
    for (int32_t n = 2; n < 9; ++n) {
        const int32_t count = MapTrackBandPairs(n, false, out);
        // A fatal check, because the last lines of the loop read element count - 1. Short lists
        // must still end on the last record, n - 1, and keep the full fade of 4 throughout.
        ASSERT_GT(count, 1) << n;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_LT(out[static_cast<size_t>(i)].index, n) << n;
            EXPECT_EQ(out[static_cast<size_t>(i)].fade, 4) << n;
        }
        EXPECT_EQ(out[static_cast<size_t>(count - 1)].index, n - 1) << n;
    }
    // A single record cannot form a band, so no pairs are written.
    EXPECT_EQ(MapTrackBandPairs(1, false, out), 0);
}

// An objective whose target query answers with the given flags.
class TargetObjective final : public Objective {
public:
    TargetObjective(float x, int32_t flags) : Objective(-1), x_(x), flags_(flags) {}
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return 0; }
    // Negative flags mean there is no target. The position and flags are written even then, so a
    // caller has to go by the return value and not by what it finds in the struct.
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override {
        target.Position[0] = x_;
        target.Flags = flags_;
        return flags_ >= 0;
    }

private:
    float x_;
    int32_t flags_;
};

// Read hands out a reference to the public frame, so a test can change the frame between draws
// without replacing the source. HudMapInfo is given a pointer to this object, which therefore has
// to exist whenever it reads.
class FixedMapInfoSource final : public MapInfoSource {
public:
    const MapInfoFrame& Read() override { return frame; }
    MapInfoFrame frame;
};

using MapInfoDrawTest = test::HudElementsTest;

TEST_F(MapInfoDrawTest, ACollectablesLocationShowsOnceTheCareerIsComplete) {
    FixedMapInfoSource source;
    MapInfoFrame& f = source.frame;
    // Only two scale terms and the constant 1 in the last place are set. There is no perspective,
    // and marks left at their default position are projected with w = 1.
    f.viewProjection[0] = 0.001f;
    f.viewProjection[9] = 0.001f;
    f.viewProjection[15] = 1.0f;
    std::vector<MapInfoMark> marks(2);
    marks[0].icon = MapInfoIcon::Changepoint;
    marks[1].icon = MapInfoIcon::LocationKind2;
    marks[1].careerDoneOnly = true;
    f.marks = marks;
    auto* info = new HudMapInfo(&source);
    ASSERT_TRUE(Hud::AttachElement(info, nullptr, Screen()));
    info->alpha = 1.0f;
    for (const bool complete : {false, true}) {
        // Refresh passes on whether the career is complete and has to come before Draw. Each icon
        // is a quad of four vertices, so the Changepoint alone adds 4 and the careerDoneOnly mark
        // brings it to 8. The difference is taken because the batch keeps growing across both
        // rounds.
        info->Refresh(complete);
        const uint32_t before = CurrentHudBatch().vertexEnd;
        info->Draw();
        EXPECT_EQ(CurrentHudBatch().vertexEnd - before, complete ? 8u : 4u) << complete;
    }
}

TEST(MapInfoSource, OnlyTargetsForTheMapGetAnIcon) {
    ObjectiveBook book;
    // The cases are a target for navigation and a marker only, one for the map only, an objective
    // without a target, and one with the flags 7, which include the map bit. Just "b" and "d" get
    // an icon, in the order of their keys, and the x values 2 and 4 tell them apart.
    book.Active["a"] = std::make_unique<TargetObjective>(1.0f, kTargetNavigation | kTargetMarker);
    book.Active["b"] = std::make_unique<TargetObjective>(2.0f, kTargetMapIcon);
    book.Active["c"] = std::make_unique<TargetObjective>(3.0f, -1);  // no target
    book.Active["d"] = std::make_unique<TargetObjective>(4.0f, 7);
    std::vector<MapInfoMark> marks;
    CollectObjectiveMarks(book, marks);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].icon, MapInfoIcon::WaypointDrive);
    EXPECT_FLOAT_EQ(marks[0].position[0], 2.0f);
    EXPECT_FLOAT_EQ(marks[1].position[0], 4.0f);
}

// Four routes whose first points lie at x = 100, 200, 300, 400; route 4
// has no points.
WaypointRoutes FourRoutes() {
    WaypointRoutes routes;
    for (int16_t r = 0; r < 5; ++r) {
        WaypointRoute route;
        route.firstPoint = r;
        // Route 4 has no points, but a point is still added for it below. Its firstPoint is
        // therefore a valid index, and only a check of pointCount can reject the route.
        route.pointCount = r < 4 ? 1 : 0;
        routes.routes.push_back(route);
        Waypoint point;
        point.position[0] = 100.0f * (r + 1);
        routes.points.push_back(point);
    }
    return routes;
}

// The `released` argument is stored in `wanted`. For a marked kZoneLocation it decides between the
// mission location icon, when set, and the repair point icon.
LocationZone Zone(int32_t id, int32_t route, int32_t kind, bool marked, bool released) {
    LocationZone zone;
    zone.id = id;
    zone.route = route;
    zone.kind = kind;
    zone.marked = marked ? 1 : 0;
    zone.wanted = released ? 1 : 0;
    return zone;
}

TEST(MapInfoSource, TheCareersLocationsByKind) {
    const WaypointRoutes routes = FourRoutes();
    LocationZoneSet zones;
    zones.zones = {Zone(11, 0, kZoneLocation, true, true),      // mission location
                   Zone(12, 1, kZoneLocation, true, false),     // repair point
                   Zone(13, 2, kZoneChangePoint, true, false),  // change point
                   Zone(14, 3, kZoneCollectable, true, false),  // once the career is done
                   Zone(15, 0, kZoneLocation, false, true),     // not marked
                   Zone(16, 4, kZoneLocation, true, true),      // its route has no point
                   Zone(17, 9, kZoneLocation, true, true)};     // no such route
    // `selected` is an index into the zones, not a zone id, and -1 means none. `icons` and `xs`
    // run in parallel, one entry for each expected mark in order.
    struct Case {
        const char* name;
        int32_t selected;
        bool freeDriving;
        std::vector<MapInfoIcon> icons;
        std::vector<float> xs;
    };
    using I = MapInfoIcon;
    // In the second case index 2 is the change point at x = 300: it comes first, as a mission
    // location, and is left out of its usual place. In the third, index 1 is the repair point at
    // 200, likewise shown as a mission location. The last three zones never appear: one is
    // unmarked, one has a route without points and one names route 9, which does not exist.
    const Case cases[] = {
        {"free driving",
         -1,
         true,
         {I::MissionLocation, I::Repairpoint, I::Changepoint, I::LocationKind2},
         {100, 200, 300, 400}},
        {"the selected one first and once",
         2,
         true,
         {I::MissionLocation, I::MissionLocation, I::Repairpoint, I::LocationKind2},
         {300, 100, 200, 400}},
        {"a mission: only the selected one", 1, false, {I::MissionLocation}, {200}},
        {"a mission without a selection", -1, false, {}, {}},
    };
    for (const Case& c : cases) {
        zones.selected = c.selected;
        std::vector<MapInfoMark> marks;
        CollectLocationMarks(zones, routes, c.freeDriving, marks);
        // A fatal check, since the loop below indexes the expected icons and positions by the
        // number of marks found.
        ASSERT_EQ(marks.size(), c.icons.size()) << c.name;
        for (size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].icon, c.icons[i]) << c.name << " " << i;
            EXPECT_FLOAT_EQ(marks[i].position[0], c.xs[i]) << c.name << " " << i;
            // Only the collectable's icon waits for the end of the career; the flag must be off
            // for the rest.
            EXPECT_EQ(marks[i].careerDoneOnly, c.icons[i] == I::LocationKind2) << c.name << " " << i;
        }
    }
}

// The locations table's names (row 4, a column per location) and the models
// table's police values (row 81, a column per model) as integer, float and
// text cells.
void ReadNamesAndPolice(TextDatabase& db) {
    test::DsWriter ds;
    test::DsRow& names = ds.Table(113).Row(4);
    names.At(11, test::DsCell::Text("Harbour"));
    // Longer than the 63 characters a label keeps, so that the cut can be tested.
    names.At(12, test::DsCell::Text(std::string(80, 'x')));
    names.At(14, test::DsCell::Text("Collectable"));
    test::DsRow& police = ds.Table(30).Row(81);
    police.At(2, test::DsCell::Int(1));
    // 0.5 must count as set, so the value may not be cut to an integer, which would make it 0.
    police.At(3, test::DsCell::Float(0.5f));
    police.At(4, test::DsCell::Text("1"));
    police.At(5, test::DsCell::Int(0));
    // A fatal check needs a function returning void, which is why the database is filled through a
    // reference. A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(db.Read(ds.Build()));
}

TEST(MapInfoSource, LocationNamesInFreeDriving) {
    TextDatabase db;
    ReadNamesAndPolice(db);
    const WaypointRoutes routes = FourRoutes();
    LocationZoneSet zones;
    zones.zones = {Zone(11, 0, kZoneLocation, true, true), Zone(12, 1, kZoneLocation, true, false),
                   Zone(40, 2, kZoneChangePoint, true, false),  // no name
                   Zone(14, 3, kZoneCollectable, true, false), Zone(11, 0, kZoneLocation, false, true)};
    // A selected zone makes no difference to the names: outside free driving there are none, and
    // in free driving it keeps its place and appears once.
    zones.selected = 0;
    std::vector<MapInfoLabel> labels;
    CollectLocationLabels(zones, routes, &db, false, labels);
    EXPECT_TRUE(labels.empty());
    CollectLocationLabels(zones, routes, &db, true, labels);
    // Five zones give two names. Zone 40 has no cell in the table, the collectable has a name but
    // gets no label, and the second zone 11 is not marked.
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "Harbour");
    EXPECT_TRUE(labels[0].location);
    EXPECT_FLOAT_EQ(labels[0].position[0], 100.0f);
    EXPECT_EQ(labels[1].text, std::string(63, 'x'));
    // At most 256 names.
    zones.zones.assign(300, Zone(11, 0, kZoneLocation, true, true));
    // Emptied so that the two earlier names cannot enter the count. The 300 zones all share one id
    // and route; repeats are not merged, and the list stops at 256.
    labels.clear();
    CollectLocationLabels(zones, routes, &db, true, labels);
    EXPECT_EQ(labels.size(), 256u);
}

TEST(MapInfoSource, PoliceModelsByTheModelsTable) {
    TextDatabase db;
    ReadNamesAndPolice(db);
    for (const int32_t model : {2, 3, 4})
        EXPECT_TRUE(IsPoliceModel(&db, model)) << model;
    // Columns 0, 1 and 6 have no cell and column 5 holds 0; either way the model is not police. A
    // missing database gives the same answer.
    for (const int32_t model : {0, 1, 5, 6})
        EXPECT_FALSE(IsPoliceModel(&db, model)) << model;
    EXPECT_FALSE(IsPoliceModel(nullptr, 2));
}

TEST(MapLegends, ExpansionAndSlide) {
    // The expansion covers 99 % of the remaining way in a second, in either direction: 0 becomes
    // 0.99 when opening and 1 becomes 0.01 when closing.
    EXPECT_NEAR(StepLegendExpansion(0.0f, true, 1.0f), 0.99f, 1e-5f);
    EXPECT_NEAR(StepLegendExpansion(1.0f, false, 1.0f), 0.01f, 1e-5f);
    HudScreen screen;
    screen.layoutWidth = 800.0f;
    screen.layoutHeight = 600.0f;
    // At half expansion the point moves outwards by 12.5. Its y lies on the centre line, 600 / 2,
    // and so does not move.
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
    // Only the button legend's flag is cleared, yet the next call switches the symbol legend as
    // well, so this one flag holds back both.
    buttons.toggledThisFrame = false;
    ToggleMapLegends(&buttons, &symbols);
    EXPECT_FALSE(symbols.open);
}

using MapLegendDrawTest = test::HudElementsTest;

TEST_F(MapLegendDrawTest, CollapsedTheButtonLegendShowsItsTitleRow) {
    auto* legend = new HudButtonLegend(nullptr, false);
    legend->left = legend->right = 780.0f;
    legend->top = legend->bottom = 580.0f;
    ASSERT_TRUE(Hud::AttachElement(legend, nullptr, Screen()));
    legend->alpha = 1.0f;
    // Returns the number of vertices one Draw adds to the batch, which is not emptied between
    // calls.
    const auto drawn = [&] {
        const uint32_t before = CurrentHudBatch().vertexEnd;
        legend->Draw();
        return CurrentHudBatch().vertexEnd - before;
    };
    // The open state is drawn first on purpose: the check of the title icon below reads the end of
    // the batch, so the collapsed legend has to be the last thing drawn.
    legend->expansion = 1.0f;
    const uint32_t open = drawn();
    legend->expansion = 0.0f;
    const uint32_t collapsed = drawn();
    // The frame and the title row's icon, opaque; the other five rows only
    // when open.
    EXPECT_EQ(open - collapsed, 4u * 5u);
    // The last four vertices are the title row's icon. The top byte of the colour is its alpha,
    // which must be full even with the expansion at 0.
    const std::vector<HudVertex> title = Vertices(CurrentHudBatch().vertexEnd - 4, 4);
    for (const HudVertex& v : title)
        EXPECT_EQ(v.colour >> 24, 0xFFu);
    EXPECT_GT(collapsed, 4u) << "the frame around the title";
}

}  // namespace
}  // namespace bm
