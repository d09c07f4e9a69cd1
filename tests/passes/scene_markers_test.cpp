/*
 * Checks how a race's markers (route points, locations, the navigation marker, hovering arrows,
 * checkpoint gates and the jump zone's box) are gathered and drawn. The fixture lays a straight
 * track before a fixed camera; a test fills the route points, race state and inputs_, calls
 * Collect, then reads the global SceneItems list or hands the returned context to DrawAll, which
 * reports the draws by vertex buffer. SceneItems holds what the latest Collect gathered, so a
 * DrawAll belongs right after its own Collect. The helpers that work out arrows, gates and boxes
 * are tested without the fixture, on hand-made points and segments.
 */
#include "passes/scene_markers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "race/location_records.h"
#include "race/race_state.h"
#include "roads/waypoints.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::ModelBuilder;
using test::PassesTest;

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A box model standing on y 0 up to top, its bounds set as the loader sets
// them.
int32_t MarkerModel(float top = 20.0f) {
    ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    const float centre[3] = {0.0f, top * 0.5f, 0.0f};
    const float half[3] = {10.0f, top * 0.5f, 10.0f};
    b.AddBox(0, 0, centre, half);
    const int32_t slot = b.Install();
    Model* model = Models.ModelTable[slot];
    // Minimum corner first, then maximum, so index 4 is the top. The jump zone test overwrites
    // that one element to make the model flat.
    const float bounds[6] = {-10.0f, 0.0f, -10.0f, 10.0f, top, 10.0f};
    std::copy_n(bounds, 6, model->bounds);
    return slot;
}

// The packed value an item carries in the scene list: the kind sits from bit kItemKindShift up and
// the index below it, so an index must stay under 1 << kItemKindShift or it would spill into the
// kind.
uint32_t Item(uint32_t kind, uint32_t index) {
    return kind << kItemKindShift | index;
}

class SceneMarkersTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        // This has to come before the track and race settings below, because it replaces race_ as
        // a whole and would wipe the two segment numbers set at the end.
        ClearMarkers();
        // The camera looks along +z from 100 up and 1000 behind the origin, so a point at the
        // origin is sqrt(1000^2 + 100^2), about 1005 units away. The expected sort key and the
        // hover arrow's range in the tests depend on this place.
        test::PlaceCamera(RaceViews[0], 0.0f, 100.0f, -1000.0f, 0.0f, 0.0f, 1.0f);
        // A straight closed track of 10 segments along +z, 20 units wide.
        TrackRoads& track = Roads().track;
        track.count = 10;
        track.closed = true;
        // One element more than count, so index 10 exists in the vector yet lies past the track's
        // ten segments. Tests that use segment 10 thereby show that the limit is count and not the
        // vector's size.
        track.segments.resize(11);
        for (size_t i = 0; i < track.segments.size(); ++i) {
            track.segments[i].position[2] = static_cast<float>(i) * 100.0f;
            // Edges are in tenths of a unit from the segment's position: -100 and 100 lie 10 units
            // to either side.
            track.segments[i].leftEdge = -100;
            track.segments[i].rightEdge = 100;
        }
        race_.FinishSegment = -1;
        race_.StartSegment = -1;
    }
    void TearDown() override {
        ClearMarkers();
        PassesTest::TearDown();
    }
    // Runs before and after a test's body, so route points, cars and race settings left by one
    // test cannot show up in the next.
    void ClearMarkers() {
        Roads().waypoints = WaypointRoutes{};
        Cars().ResetAll();
        race_ = RaceState{};
    }

    // The new point is open (reached 1) and fully visible (value0 1), so a case changes just the
    // field it is about. The reference points into a vector: use it before the next AddPoint or
    // clear, which can invalidate it.
    WaypointEntry& AddPoint(float x, float y, float z) {
        WaypointEntry e;
        e.position[0] = x;
        e.position[1] = y;
        e.position[2] = z;
        std::copy_n(kIdentity, 9, e.orientation);
        e.reached = 1;
        e.value0 = 1.0f;
        Roads().waypoints.entries.push_back(e);
        return Roads().waypoints.entries.back();
    }
    // A route of one point at the position.
    int32_t AddRoute(float x, float y, float z) {
        WaypointRoutes& w = Roads().waypoints;
        Waypoint p;
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
        WaypointRoute r;
        // Taken before the push below, so the size is the index the new point is about to get.
        r.firstPoint = static_cast<int16_t>(w.points.size());
        r.pointCount = 1;
        w.points.push_back(p);
        w.routes.push_back(r);
        return static_cast<int32_t>(w.routes.size() - 1);
    }

    WorldPassContext Collect(float clock = 0.0f) {
        WorldPassContext c;
        c.view = &RaceViews[0];
        c.inputs = inputs_;
        c.clock = clock;
        // Sort keys are measured from this camera position. The item count that DrawAll loops over
        // is not set here; it comes from CollectSceneItems.
        std::copy_n(c.view->position, 3, c.camera);
        CollectSceneItems(c);
        return c;
    }
    static std::vector<uint32_t> Values() {
        std::vector<uint32_t> values;
        for (int32_t i = 0; i < SceneItems.ItemCount; ++i)
            values.push_back(SceneItems.Items[i].value);
        // The list itself runs by distance. Sorting by value lets a test name the expected items
        // without working out which one is nearer.
        std::sort(values.begin(), values.end());
        return values;
    }
    // Draws every listed item in the opaque pass; the vertex buffers of the
    // draws, in order.
    std::vector<uint32_t> DrawAll(const WorldPassContext& c) {
        BeginObjectPass(*c.view, c.inputs, false);
        // Dropped after the pass has begun, so that whatever its start recorded is not mistaken
        // for an item's draw.
        Forget();
        for (int32_t i = 0; i < c.itemCount; ++i)
            DrawSceneItem(c, i, 3);
        EndObjectPass();
        std::vector<uint32_t> buffers;
        for (const test::DrawSeen& d : Draws())
            buffers.push_back(d.stream0);
        return buffers;
    }
    // Turns a model slot into the id that DrawAll reports, so that an expected list can be written
    // in terms of models.
    static uint32_t BufferOf(int32_t model) { return ModelAt(model)->vertexBuffer->backend_buffer()->id(); }
};

TEST_F(SceneMarkersTest, EachMarkerKindIsListedByItsDistance) {
    AddPoint(0.0f, 0.0f, 0.0f);
    AddPoint(0.0f, 0.0f, 500.0f);
    LocationZoneSet zones;
    LocationZone shown;
    shown.route = AddRoute(300.0f, 0.0f, 0.0f);
    shown.fade = 0.5f;
    LocationZone faded = shown;
    faded.fade = 0.0f;
    LocationZone noRoute = shown;
    noRoute.route = 7;
    // The visible zone stands second on purpose: its expected item is index 1, which shows that an
    // item carries the zone's place in this list and not a running count of listed zones. Fade 0
    // drops the first zone, and route 7 drops the third, as just route 0 exists.
    zones.zones = {faded, shown, noRoute};
    // The inputs keep a pointer, so the zone set must outlive every Collect and DrawAll that uses
    // it.
    inputs_.Markers.Locations = &zones;
    inputs_.Markers.NaviAlpha = 1.0f;
    inputs_.Markers.NaviPosition[2] = -400.0f;
    RaceInfo.LocationsMode = 1;

    Collect();
    EXPECT_EQ(Values(), (std::vector<uint32_t>{Item(kItemRoutePoint, 0), Item(kItemRoutePoint, 1),
                                               Item(kItemSpecial, 1), Item(kItemLocation, 1)}));
    // Nearest first: the navigation marker 600 units away, then the points
    // and the location.
    ASSERT_EQ(SceneItems.ItemCount, 4);
    EXPECT_EQ(SceneItems.Items[0].value, Item(kItemSpecial, 1));
    // The key comes from the squared distance: 600 along z and 100 down give 370,000. The point at
    // the origin is at 1,010,000, the location at 1,100,000 and the second point at 2,260,000, so
    // the navigation marker comes first.
    EXPECT_EQ(SceneItems.Items[0].key, FloatSortKey(600.0f * 600.0f + 100.0f * 100.0f));

    struct Case {
        const char* what;
        bool shadow, map;
        uint8_t locationsMode;
        float naviAlpha;
        std::vector<uint32_t> values;
    };
    // A shadow view and a map view list nothing, even with everything else switched on. In the
    // last case the route points remain, since they depend on neither the locations mode nor the
    // navigation alpha.
    const Case cases[] = {
        {"shadow view", true, false, 1, 1.0f, {}},
        {"map view", false, true, 1, 1.0f, {}},
        {"no locations mode, no navigation",
         false,
         false,
         0,
         0.0f,
         {Item(kItemRoutePoint, 0), Item(kItemRoutePoint, 1)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RaceViews[0].shadowView = k.shadow;
        RaceViews[0].map = k.map;
        RaceInfo.LocationsMode = k.locationsMode;
        inputs_.Markers.NaviAlpha = k.naviAlpha;
        Collect();
        EXPECT_EQ(Values(), k.values);
    }
}

// The model of a location by its state; the arrow hovers over the mission
// location only. A state without a model draws nothing.
TEST_F(SceneMarkersTest, ALocationDrawsTheModelOfItsState) {
    SceneMarkerInputs& m = inputs_.Markers;
    m.Location = MarkerModel();
    m.Repair = MarkerModel();
    m.ChangePoint = MarkerModel();
    m.Collectable = MarkerModel();
    m.HoverArrow = MarkerModel();
    LocationZoneSet zones;
    zones.currentLocation = 12;
    m.Locations = &zones;
    RaceInfo.LocationsMode = 1;
    // At this distance the hover arrow is inside its range of 500 to 5000 units. Nearer or
    // farther, the first two cases would lose their second draw.
    const int32_t route = AddRoute(0.0f, 0.0f, 0.0f);  // 1005 units from the camera
    struct Case {
        int32_t kind, id, wanted;
        std::vector<int32_t> models;
    };
    // For kind 0 either wanted or an id equal to currentLocation (12) gives the location model
    // with the arrow, and neither gives the repair model. Kinds 1 and 2 have one model each. Kinds
    // 3 and -1 have none, and wanted does not change that.
    const Case cases[] = {
        {0, 3, 1, {m.Location, m.HoverArrow}},   // an open case starts here
        {0, 12, 0, {m.Location, m.HoverArrow}},  // the current location
        {0, 3, 0, {m.Repair}},
        {1, 3, 0, {m.ChangePoint}},
        {2, 3, 0, {m.Collectable}},
        {3, 3, 1, {}},
        {-1, 3, 1, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "state " << k.kind << " id " << k.id);
        LocationZone zone;
        zone.route = route;
        zone.kind = k.kind;
        zone.id = k.id;
        zone.wanted = k.wanted;
        zone.fade = 1.0f;
        zones.zones = {zone};
        const WorldPassContext c = Collect();
        std::vector<uint32_t> expected;
        for (const int32_t model : k.models)
            expected.push_back(BufferOf(model));
        // Compared without sorting, so the order counts as well: the location's own model is drawn
        // before its arrow.
        EXPECT_EQ(DrawAll(c), expected);
    }
}

TEST(SceneMarkers, TheArrowOverALocationFadesInAndOutWithDistance) {
    struct Case {
        float distance;
        bool shown;
        float scale, alpha;
    };
    // Both ends of the range are included, with alpha 0. The scale grows by 1 per 60 units from 5
    // at 500: at 650 it is 5 + 150 / 60 = 7.5, at 5000 it is 5 + 75 = 80. The alpha at 650 is 150
    // / 300 = 0.5 on the way in, and at 4500 it is 500 / 1000 = 0.5 on the way out.
    const Case cases[] = {
        {499.0f, false, 0.0f, 0.0f},  {500.0f, true, 5.0f, 0.0f},     {650.0f, true, 7.5f, 0.5f},
        {2000.0f, true, 30.0f, 1.0f}, {4500.0f, true, 71.666f, 0.5f}, {5000.0f, true, 80.0f, 0.0f},
        {5001.0f, false, 0.0f, 0.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        HoverArrow arrow;
        // The arguments after the distance are the clock, the location's alpha, the point's height
        // (7) and the model's top (3). Ten times the top is 30, which is raised to the minimum of
        // 50.
        ASSERT_EQ(LocationHoverArrow(k.distance, 0.0f, 1.0f, 7.0f, 3.0f, &arrow), k.shown);
        if (!k.shown) continue;
        EXPECT_NEAR(arrow.scale, k.scale, 1e-2f);
        EXPECT_NEAR(arrow.alpha, k.alpha, 1e-4f);
        // At clock 0: 1.2 x k x 5 above the point's height and the model's
        // top x 10 (at least 50).
        EXPECT_NEAR(arrow.height, 6.0f * arrow.scale + 7.0f + 50.0f, 1e-3f);
    }
    HoverArrow arrow;
    ASSERT_TRUE(LocationHoverArrow(650.0f, 0.0f, 0.5f, 0.0f, 8.0f, &arrow));
    EXPECT_NEAR(arrow.alpha, 0.25f, 1e-4f) << "the location's own alpha";
    // Here ten times the top is 80, above the minimum, so the height is 45 + 80 = 125 over a point
    // at height 0.
    EXPECT_NEAR(arrow.height, 6.0f * 7.5f + 80.0f, 1e-3f) << "a model 8 high";
}

// A checkpoint race's gate spans the road at its segment: the side axis
// stretched to the road's width over 41, standing in the road's middle.
TEST(SceneMarkers, ACheckpointGateSpansTheRoad) {
    WaypointEntry point;
    // Side axis +z, up +y, forward -x (columns).
    const float columns[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    // The point keeps its axes as columns, while RoutePointGate returns them as rows, so the
    // expected matrix below is the transposed and scaled form of this one.
    std::copy_n(columns, 9, point.orientation);
    TrackSegment segment;
    segment.position[0] = 100.0f;
    segment.position[1] = 5.0f;
    segment.leftEdge = -50;  // 5 units to the left, 15 to the right: 20 wide
    segment.rightEdge = 150;
    float rows[9];
    float position[3];
    RoutePointGate(point, segment, rows, position);
    // The edges are 200 tenths apart and the factor is 1 / 410, which gives 20 / 41, about 0.488.
    // The up and forward axes are stretched by a fixed 4 instead.
    const float width = 200.0f * 0.0024390244f;
    const float expected[9] = {0, 0, width, 0, 4, 0, -4, 0, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(rows[k], expected[k], 1e-6f) << k;
    EXPECT_FLOAT_EQ(position[0], 100.0f);
    // The gate stands one unit above the segment's height of 5.
    EXPECT_FLOAT_EQ(position[1], 6.0f);
    EXPECT_FLOAT_EQ(position[2], 5.0f) << "the road's middle along the side axis";
}

TEST_F(SceneMarkersTest, CheckpointRacePointsDrawTheirGatesWhileOpen) {
    const int32_t marker = MarkerModel();
    race_.RaceMode = 5;
    struct Case {
        const char* what;
        uint8_t reached;
        bool hasMarker;
        int16_t segment;
        int32_t style;
        size_t draws;
    };
    // In race mode 5 a point needs reached set, a marker model and a segment from 0 to count - 1.
    // Style 2 drops the last condition and draws even with segment -1.
    const Case cases[] = {
        {"open", 1, true, 3, 0, 1},        {"passed", 0, true, 3, 0, 0},
        {"no marker", 1, false, 3, 0, 0},  {"segment beyond the track", 1, true, 10, 0, 0},
        {"no segment", 1, true, -1, 0, 0}, {"style 2 needs no segment", 1, true, -1, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Roads().waypoints.entries.clear();
        WaypointEntry& p = AddPoint(0.0f, 0.0f, 300.0f);
        p.reached = k.reached;
        // The value 0xFFFF means that the point has no marker model.
        p.markerModel = k.hasMarker ? static_cast<uint16_t>(marker) : uint16_t{0xFFFF};
        // Record 0 belongs to point 0, the single point that the case has just added.
        RaceInfo.Checkpoints.records[0].segment = k.segment;
        RaceInfo.WaypointObj = k.style;
        EXPECT_EQ(DrawAll(Collect()).size(), k.draws);
    }
}

TEST_F(SceneMarkersTest, RoutePointsDrawTheirMarkerSecondModelAndArrow) {
    SceneMarkerInputs& m = inputs_.Markers;
    const int32_t marker = MarkerModel();
    m.WaypointSecond = MarkerModel();
    const int32_t other = MarkerModel();
    m.WaypointArrow = MarkerModel();
    race_.RaceMode = 3;
    struct Case {
        const char* what;
        float alpha;
        int32_t style;
        int32_t second;
        bool arrowLoaded;
        std::vector<int32_t> models;
    };
    // The arrow follows the second model just when that model is m.WaypointSecond and an arrow is
    // loaded; any other second model is drawn alone. The slots are copied into the table here,
    // before the loop starts to change m.WaypointArrow.
    const Case cases[] = {
        {"plain", 1.0f, 0, other, true, {marker, other}},
        {"the waypoint post gets its arrow",
         1.0f,
         0,
         m.WaypointSecond,
         true,
         {marker, m.WaypointSecond, m.WaypointArrow}},
        {"no arrow model", 1.0f, 0, m.WaypointSecond, false, {marker, m.WaypointSecond}},
        {"styles 4 and 5 show no marker",
         1.0f,
         4,
         m.WaypointSecond,
         true,
         {m.WaypointSecond, m.WaypointArrow}},
        {"faded out", 0.0f, 0, other, true, {}},
    };
    // Kept aside because a case can set the input to -1, and the next one needs the real slot
    // again.
    const int32_t arrow = m.WaypointArrow;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Roads().waypoints.entries.clear();
        WaypointEntry& p = AddPoint(0.0f, 0.0f, 300.0f);
        p.reached = 0;  // outside the checkpoint modes the fade alone counts
        p.value0 = k.alpha;
        p.markerModel = static_cast<uint16_t>(marker);
        p.secondMarkerModel = static_cast<uint16_t>(k.second);
        RaceInfo.WaypointObj = k.style;
        m.WaypointArrow = k.arrowLoaded ? arrow : -1;
        std::vector<uint32_t> expected;
        for (const int32_t model : k.models)
            expected.push_back(BufferOf(model));
        EXPECT_EQ(DrawAll(Collect()), expected);
    }
}

// The arrow over a waypoint post points down at it, turned by the point's
// heading; aiming at the next point it points there, a little lower.
TEST(SceneMarkers, TheWaypointArrowPointsDownOrAtTheNextPoint) {
    WaypointEntry point;
    std::copy_n(kIdentity, 9, point.orientation);
    float rows[9];
    EXPECT_EQ(WaypointArrowOrientation(point, rows), 80.0f);
    // Row 2 is the direction the arrow points in, here (0, -1, 0).
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(rows[k], down[k], 1e-6f) << k;
    // Heading turned a quarter: the arrow's x axis turns about its length.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy_n(turned, 9, point.orientation);
    WaypointArrowOrientation(point, rows);
    EXPECT_NEAR(rows[6], 0.0f, 1e-6f);
    EXPECT_NEAR(rows[7], -1.0f, 1e-6f) << "still pointing down";
    // The sign is left open; what matters is that the x axis has turned with the point from x to
    // z.
    EXPECT_NEAR(std::fabs(rows[2]), 1.0f, 1e-6f) << "its x axis along z";

    std::copy_n(kIdentity, 9, point.orientation);
    point.hasNext = 1;
    // The next point is 30 across and 40 up from a point at the origin, 50 units away, so the
    // direction is (0.6, 0.8, 0).
    point.nextPosition[0] = 30.0f;
    point.nextPosition[1] = 40.0f;
    EXPECT_EQ(WaypointArrowOrientation(point, rows), 75.0f);
    EXPECT_NEAR(rows[6], 0.6f, 1e-6f);
    EXPECT_NEAR(rows[7], 0.8f, 1e-6f);
    EXPECT_NEAR(rows[8], 0.0f, 1e-6f);
}

TEST_F(SceneMarkersTest, TheTrackCheckpointArrowHoversOverTheNextOpenPoint) {
    SceneMarkerInputs& m = inputs_.Markers;
    m.HoverArrow = MarkerModel();
    const int32_t marker = MarkerModel(80.0f);
    race_.RaceMode = 5;
    RaceViews[0].followedCar = 0;
    struct Case {
        const char* what;
        int32_t cars, followed, reachedLast;
        uint32_t flags;
        uint8_t clockRunning, nextOpen;
        bool queued;
    };
    // The arrow belongs to the point after reachedLast: -1 leads to point 0 and 0 to point 1,
    // while 1 asks for point 2, which does not exist. With one car in the race, followed car 1 is
    // already out of range.
    const Case cases[] = {
        {"shown", 1, 0, 0, 0, 1, 1, true},
        {"before the first point", 1, 0, -1, 0, 1, 1, true},
        {"after the last point", 1, 0, 1, 0, 1, 1, false},
        {"out of the race", 1, 0, 0, kCarOutOfRace, 1, 1, false},
        {"before the start", 1, 0, 0, 0, 0, 1, false},
        {"the next point passed", 1, 0, 0, 0, 1, 0, false},
        {"no followed car", 1, -1, 0, 0, 1, 1, false},
        {"followed car beyond the race's cars", 1, 1, 0, 0, 1, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Roads().waypoints.entries.clear();
        AddPoint(0.0f, 0.0f, 100.0f).markerModel = static_cast<uint16_t>(marker);
        AddPoint(0.0f, 10.0f, 200.0f).markerModel = static_cast<uint16_t>(marker);
        Roads().waypoints.entries[0].reached = k.nextOpen;
        Roads().waypoints.entries[1].reached = k.nextOpen;
        Cars().NumCars = k.cars;
        Cars()[0].NextWaypoint = k.reachedLast;
        Cars()[0].Flags = k.flags;
        race_.RaceClockRunning = k.clockRunning;
        RaceViews[0].followedCar = k.followed;
        Collect(0.25f);
        // This arrow goes into the draw entries, not into the item list that Values reads.
        ASSERT_EQ(SceneItems.DrawEntryCount, k.queued ? 1 : 0);
        if (!k.queued) continue;
        const DrawListEntry& e = SceneItems.DrawEntries[0];
        const WaypointEntry& next = Roads().waypoints.entries[static_cast<size_t>(k.reachedLast + 1)];
        EXPECT_EQ(e.model, m.HoverArrow);
        EXPECT_FLOAT_EQ(e.scale, 0.4f);
        // The marker is 80 high: the arrow hovers 80 + 25 sin(4t) above it.
        EXPECT_NEAR(e.position[1], next.position[1] + 25.0f * std::sin(1.0f) + 80.0f, 1e-4f);
        // The arrow spins by two radians a second: a quarter of a second gives the angle 0.5.
        EXPECT_NEAR(e.orientation[0], std::cos(0.5f), 1e-6f);
    }
}

TEST(SceneMarkers, TheJumpZoneBoxFitsTheCarOnTheDrivingLine) {
    TrackSegment segment;
    // Side axis -x, up +y, forward -z.
    const float frame[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    std::copy_n(frame, 9, segment.orientation);
    segment.position[0] = 50.0f;
    segment.idealOffset = 3.0f;
    const float car[6] = {-10.0f, 0.0f, -20.0f, 10.0f, 15.0f, 25.0f};
    const float model[6] = {-20.0f, 0.0f, -5.0f, 20.0f, 10.0f, 5.0f};
    float rows[9];
    float position[3];
    ASSERT_TRUE(JumpZoneBox(segment, car, model, 2.0f, rows, position));
    // In x the car's half width of 10 is divided by the model's 20 and doubled by the size, giving
    // 1. In y it is 15 / 10 * 2 = 3. In z the car's bounds are not centred, so half its full
    // length of 45 is used: 22.5 / 5 * 2 = 9.
    const float sx = 10.0f / 20.0f * 2.0f;
    const float sy = 15.0f / 10.0f * 2.0f;
    const float sz = 45.0f / 5.0f * 0.5f * 2.0f;
    const float expected[9] = {-sx, 0, 0, 0, sy, 0, 0, 0, -sz};
    for (int k = 0; k < 9; ++k)
        EXPECT_FLOAT_EQ(rows[k], expected[k]) << k;
    // The driving line lies 3 units along the side axis, which is -x here: 50 - 3 = 47.
    EXPECT_FLOAT_EQ(position[0], 47.0f);
    EXPECT_FLOAT_EQ(position[1], 2.0f);
    EXPECT_FLOAT_EQ(position[2], 0.0f);

    // A model without extent in x, y or z gives no box (the scale would
    // divide by it).
    for (const int axis : {3, 4, 5}) {
        float flat[6];
        std::copy_n(model, 6, flat);
        // The maximum corner is the divisor, so a zero and a negative value must both be refused.
        flat[axis] = axis == 5 ? -1.0f : 0.0f;
        EXPECT_FALSE(JumpZoneBox(segment, car, flat, 2.0f, rows, position)) << axis;
    }
}

TEST_F(SceneMarkersTest, TheJumpZoneBoxIsQueuedOnlyOnTheTrackForARunningCar) {
    SceneMarkerInputs& m = inputs_.Markers;
    m.Checkpoint = MarkerModel();
    race_.RaceMode = 17;
    Cars().NumCars = 1;
    RaceViews[0].followedCar = 0;
    const float bounds[6] = {-10.0f, 0.0f, -20.0f, 10.0f, 15.0f, 25.0f};
    std::copy_n(bounds, 6, Cars()[0].Bounds);
    struct Case {
        const char* what;
        int32_t segment;
        uint8_t wrecked, landed;
        float modelTop;
        bool queued;
    };
    const Case cases[] = {
        {"shown", 4, 0, 0, 20.0f, true},
        {"wrecked", 4, 1, 0, 20.0f, false},
        {"landed", 4, 0, 1, 20.0f, false},
        {"segment past the track", 10, 0, 0, 20.0f, false},
        {"negative segment", -1, 0, 0, 20.0f, false},
        {"a flat box model", 4, 0, 0, 0.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RaceInfo.JumpZonePos = k.segment;
        RaceInfo.ContactSize = 1.0f;
        Cars()[0].Wrecked = k.wrecked;
        Cars()[0].Landed = k.landed;
        // Written for every case, so the flat model of one case cannot carry over to another.
        Models.ModelTable[m.Checkpoint]->bounds[4] = k.modelTop;
        Collect();
        ASSERT_EQ(SceneItems.DrawEntryCount, k.queued ? 1 : 0);
        if (!k.queued) continue;
        const DrawListEntry& e = SceneItems.DrawEntries[0];
        EXPECT_EQ(e.model, m.Checkpoint);
        // Segment 4 starts at 4 * 100 along z.
        EXPECT_FLOAT_EQ(e.position[2], 400.0f);
        // Still 2 although the size is 1 here and was 2 in the test above, so the lift does not
        // scale with the size.
        EXPECT_FLOAT_EQ(e.position[1], 2.0f);
        EXPECT_FLOAT_EQ(e.orientation[4], 15.0f / 20.0f);
    }
}

}  // namespace
}  // namespace bm
