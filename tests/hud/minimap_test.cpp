// The minimap: its layout table, the element's size, zoom, heading and info
// display, the camera, the route and track marker, the symbols and the
// arrows, and a frame drawn on the recording backend.

#include "hud/minimap/minimap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "hud/minimap/map_description.h"
#include "hud/minimap/minimap_camera.h"
#include "hud/minimap/minimap_source.h"
#include "hud/minimap/minimap_symbols.h"
#include "platform/byte_source.h"
#include "race/location_records.h"
#include "roads/road_net.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"
#include "tests/hud/hud_elements_fixture.h"
#include "tests/support/map_layout_writers.h"
#include "tests/support/road_writers.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"

namespace bm {
namespace {

constexpr float kPi = 3.14159265f;

// Writes the script as map.lc but loads it as map.lua with a backslash, so each test built on this
// also relies on the loader turning that name into the file on disk. The directory guard is
// declared after the temporary directory and is therefore destroyed before it.
MapDescription ReadMap(const std::string& source) {
    test::TempDir dir;
    dir.Write("stdstuff/map.lc", source);
    test::ScopedCurrentDir here(dir.path());
    MapDescription d;
    LoadMapDescription("stdstuff\\map.lua", d);
    return d;
}

TEST(MapDescription, SizesUnitsAndStyles) {
    // Only the width is given, so the height follows from the reference rectangle's aspect: 200 x
    // 300 / 400 = 150.
    const MapDescription size = ReadMap("ReferenceRect = {0, 0, 400, 300} ElementWidth = 200");
    EXPECT_FLOAT_EQ(size.elementHeight, 150.0f);
    const MapDescription units = ReadMap(
        "RenderMap = { ViewAngle = 30, MinZoom = 150, MinZoomSpeed = 36, TrackMarker = {0.1, 0.2, 6} }");
    // The script's units are converted on loading: 30 degrees become 0.5236 radians, lengths grow
    // tenfold (150 to 1500) and speeds are divided by 3.6 (36 to 10). Code that fills a
    // MapDescription by hand, as later tests do, must use the converted values.
    EXPECT_NEAR(units.viewAngle, 0.5236f, 1e-4f);
    EXPECT_FLOAT_EQ(units.minZoom, 1500.0f);
    EXPECT_NEAR(units.minZoomSpeed, 10.0f, 1e-4f);
    // Without "PathHint" the route looks like the track marker, width converted.
    EXPECT_FLOAT_EQ(units.splineDefs[kMapPathHintStyle].width, 60.0f);
    EXPECT_FLOAT_EQ(units.splineDefs[kMapPathHintStyle].uRight, 0.2f);
    // A flat triple instead of a list of triples stands for sub-kind 0 alone, which is why
    // sub-kind 1 has no style below.
    const MapDescription one = ReadMap("RenderMap = { SplineDefs = { Street = {0.1, 0.2, 6} } }");
    ASSERT_NE(one.RoadStyle(0, 0), nullptr);
    EXPECT_FLOAT_EQ(one.RoadStyle(0, 0)->width, 60.0f);
    EXPECT_EQ(one.RoadStyle(0, 1), nullptr);
    const MapDescription some = ReadMap(
        "RenderMap = { SplineDefs = { Street = { {0.1, 0.2, 6}, nil, {0.3, 0.4, 8} }, Rail = {0, 1, 2} } }");
    // The nil entry leaves its sub-kind at -1 and uses up no style index: the two Street entries
    // get 2 and 3, and Rail, in layer 2, goes on with 4.
    EXPECT_EQ(some.roadStyles[0][0], 2);
    EXPECT_EQ(some.roadStyles[0][1], -1);
    EXPECT_EQ(some.roadStyles[0][2], 3);
    EXPECT_EQ(some.roadStyles[2][0], 4);
    ASSERT_NE(some.RoadStyle(0, 2), nullptr);
    EXPECT_FLOAT_EQ(some.RoadStyle(0, 2)->uLeft, 0.3f);
    // A layer or sub-kind outside the table has no style.
    EXPECT_EQ(some.RoadStyle(5, 0), nullptr);
    EXPECT_EQ(some.RoadStyle(0, 8), nullptr);
    EXPECT_EQ(some.RoadStyle(-1, 0), nullptr);
}

TEST(MapDescription, ItemsArrowsAndOverlay) {
    const MapDescription d = ReadMap(
        "RenderMap = { Items = { TrafficCar = { nil, nil, {16, 32, 48, 255} }, PlayerCar = {1, 2, "
        "0xFFFFFFFF, false, 4.5, "
        "{0, 0, 0.5, 0.25}} }, Arrows = { NaviArrow = {0.1, 0xFF00FF00, {0, 0, 1, 1}} } }"
        "DrawMap = { OverlayCoords = {0, 0, 1, 1} }");
    // Only the colour of an item with only element 3.
    const MapItem& traffic = d.item(MapItemKind::TrafficCar);
    // The list holds red, green, blue and alpha, and the packed colour has alpha in the top byte:
    // 255, 16, 32, 48 become FF 10 20 30. Fields that the script leaves nil keep their defaults,
    // here size 0 and rotating.
    EXPECT_EQ(traffic.color, 0xFF102030u);
    EXPECT_FLOAT_EQ(traffic.size, 0.0f);
    EXPECT_TRUE(traffic.rotates);
    const MapItem& player = d.item(MapItemKind::PlayerCar);
    EXPECT_FALSE(player.rotates);
    // An item's size is a length on the ground, so it is converted like the zoom: 4.5 x 10 = 45.
    EXPECT_FLOAT_EQ(player.size, 45.0f);
    EXPECT_FLOAT_EQ(player.texRect[3], 0.25f);
    const MapItem& arrow = d.item(MapItemKind::NaviArrow);
    EXPECT_FLOAT_EQ(arrow.size, 0.1f);  // a share of the mask's height: not converted
    EXPECT_EQ(arrow.color, 0xFF00FF00u);
    // Coordinates without a position draw no overlay.
    EXPECT_FALSE(d.hasOverlay);
    EXPECT_FALSE(d.hasInfo);
}

TEST(MapDescription, SegmentsAreHeldToTheStripTable) {
    struct Case {
        const char* value;
        int32_t segments;
    };
    // Values in the range pass unchanged and both ends are clamped: 40 falls to 16 and -3 rises to
    // 0. Zero is kept as a legal count, and the route test below shows what it gives.
    for (const Case& c : {Case{"8", 8}, Case{"16", 16}, Case{"40", 16}, Case{"-3", 0}, Case{"0", 0}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ReadMap(std::string("RenderMap = { Segments = ") + c.value + " }").segments, c.segments);
    }
}

// The current directory is an empty temporary one, so the load finds no script. What remains must
// be harmless for drawing: -1 means no style for a road and colour 0 means a symbol that is not
// drawn.
TEST(MapDescription, AMissingFileDrawsNothing) {
    test::TempDir dir;
    test::ScopedCurrentDir here(dir.path());
    MapDescription d;
    LoadMapDescription("stdstuff\\map.lua", d);
    for (const auto& layer : d.roadStyles) {
        for (int32_t style : layer) {
            EXPECT_EQ(style, -1);
        }
    }
    for (const MapItem& item : d.items) {
        EXPECT_EQ(item.color, 0u);
        EXPECT_TRUE(item.rotates);
    }
    EXPECT_FLOAT_EQ(d.elementWidth, 0.0f);
    EXPECT_FALSE(d.hasInfo);
}

TEST(MapDescription, ThePackTable) {
    const MapDescription d = ReadMap(test::MapLayoutScript());
    EXPECT_FLOAT_EQ(d.elementHeight, 170.0f);
    EXPECT_TRUE(d.hasOverlay);
    EXPECT_TRUE(d.hasInfo);
    EXPECT_EQ(d.segments, 12);
    ASSERT_NE(d.RoadStyle(0, 1), nullptr);
    ASSERT_NE(d.RoadStyle(2, 0), nullptr);
    EXPECT_EQ(d.RoadStyle(4, 0), nullptr);  // the helicopter's round is never drawn
    // A kind with colour 0 would be collected but never drawn, so a layout that forgets one item
    // fails here, with the item's index in the message.
    for (int32_t k = 0; k < kMapItemCount; ++k) {
        EXPECT_NE(d.items[k].color, 0u) << k;
    }
}

TEST(Minimap, TargetSizeHeadingAndTurn) {
    // 208 is 13 x 16, the first multiple of 16 above twice 100 and also above twice 100.5. An edge
    // of zero still gives 16, so the texture never has an empty side.
    EXPECT_EQ(MinimapTargetEdge(100.0f), 208);
    EXPECT_EQ(MinimapTargetEdge(100.5f), 208);
    EXPECT_EQ(MinimapTargetEdge(0.0f), 16);
    // The heading is measured from +z towards +x and kept in 0 to 2 pi: straight back is pi, +x is
    // a quarter turn, and -x comes out as 1.5 pi instead of -0.5 pi.
    EXPECT_FLOAT_EQ(MinimapHeading(0.0f, -1.0f), kPi);
    EXPECT_FLOAT_EQ(MinimapHeading(0.0f, 1.0f), 0.0f);
    EXPECT_NEAR(MinimapHeading(-1.0f, 0.0f), 1.5f * kPi, 1e-5f);
    EXPECT_NEAR(MinimapHeading(1.0f, 0.0f), 0.5f * kPi, 1e-5f);
    // From 6.2 to 0.1 through 2 pi: the angle is taken as 6.2 - 2 pi and rises.
    const float a = StepMinimapAngle(6.2f, 0.1f, 0.5f, 0.1f);
    // 6.2 - 2 pi is about -0.083, an error of -0.183 against 0.1. After 0.1 s at 0.5 a share of
    // 0.5 ^ 0.1 = 0.933 is left, so the angle is about -0.071, between the two bounds. Going the
    // long way round would end well outside them.
    EXPECT_GT(a, 6.2f - 2.0f * kPi);
    EXPECT_LT(a, 0.1f);
    // And half of the error is left after one second at 0.5.
    EXPECT_NEAR(StepMinimapAngle(6.2f, 0.1f, 0.5f, 1.0f), 0.1f + (6.2f - 2.0f * kPi - 0.1f) * 0.5f, 1e-5f);
}

// The target is the small zoom up to the lower speed, the large one from the upper speed on, and
// linear between: at 20, halfway from 10 to 30, it is 1500. A speed of 99 is held at the upper
// end.
TEST(Minimap, ZoomTargetFollowsTheSpeed) {
    MapDescription d;
    d.minZoomSpeed = 10.0f;
    d.maxZoomSpeed = 30.0f;
    EXPECT_FLOAT_EQ(MinimapZoomTarget(d, 1000.0f, 2000.0f, 0.0f), 1000.0f);
    EXPECT_FLOAT_EQ(MinimapZoomTarget(d, 1000.0f, 2000.0f, 20.0f), 1500.0f);
    EXPECT_FLOAT_EQ(MinimapZoomTarget(d, 1000.0f, 2000.0f, 99.0f), 2000.0f);
    // Equal speeds: a step, never a division by zero.
    d.maxZoomSpeed = d.minZoomSpeed;
    // With both speeds at 10 the threshold itself belongs to the fast side: 9 gives the small zoom
    // and 10 the large one.
    EXPECT_FLOAT_EQ(MinimapZoomTarget(d, 1000.0f, 2000.0f, 9.0f), 1000.0f);
    EXPECT_FLOAT_EQ(MinimapZoomTarget(d, 1000.0f, 2000.0f, 10.0f), 2000.0f);
}

TEST(Minimap, ItemExtentsKeepTheImageAspect) {
    MapDescription d;
    MapItem& upright = d.item(MapItemKind::PlayerCar);
    // The image covers 0.25 by 0.5 of the texture. The longer side takes the full size of 60 and
    // the shorter keeps the ratio: 60 x 0.25 / 0.5 = 30.
    upright.size = 60.0f;
    upright.texRect[2] = 0.25f;
    upright.texRect[3] = 0.5f;
    MapItem& turned = d.item(MapItemKind::TrafficCar);  // one axis reversed: a quarter turn
    turned.size = 60.0f;
    // Left is 0.25 and right stays 0, so u runs backwards while v runs forwards. The spans are the
    // same as for the upright item, but the quarter turn swaps them and the 60 lies along x.
    turned.texRect[0] = 0.25f;
    turned.texRect[3] = 0.5f;
    ComputeMapItemExtents(d);
    EXPECT_FLOAT_EQ(upright.extentX, 30.0f);
    EXPECT_FLOAT_EQ(upright.extentY, 60.0f);
    EXPECT_FLOAT_EQ(turned.extentX, 60.0f);
    EXPECT_FLOAT_EQ(turned.extentY, 30.0f);
}

TEST(MinimapCamera, ProjectionAndVisibleGround) {
    // The zoom is the width of ground shown, so 1000 reaches 500 to each side of the car. With the
    // car at x = 500 the visible ground starts at x = 0, and a point 100 to its right lies at 100
    // / 500 = 0.2 of the half width.
    MinimapCameraInputs in;
    in.zoom = 1000.0f;
    in.carX = 500.0f;
    in.carZ = -200.0f;
    const MinimapCamera c = BuildMinimapCamera(in);
    // The projected point is homogeneous: x and y must be divided by the third value before they
    // can be compared with places on the map.
    float p[3];
    ProjectMinimapPoint(c, 600.0f, -200.0f, p);  // 100 to the right of the car (heading +z)
    EXPECT_NEAR(p[0] / p[2], 0.2f, 1e-3f);
    EXPECT_NEAR(p[1] / p[2], 0.0f, 1e-3f);
    EXPECT_NEAR(c.maxX - c.minX, 1000.0f, 0.5f);
    EXPECT_NEAR(c.maxZ - c.minZ, 1000.0f, 0.5f);
    EXPECT_NEAR(c.minX, 0.0f, 0.5f);
    // The car 70 % down the map: 700 units ahead, 300 behind.
    in.carPosInMap[1] = 0.7f;
    in.drawMargin = 50.0f;
    const MinimapCamera ahead = BuildMinimapCamera(in);
    ProjectMinimapPoint(ahead, 500.0f, -200.0f, p);
    // Projected y runs from 1 at the top to -1 at the bottom. The expression turns it into a share
    // measured down from the top, the form in which carPosInMap is given.
    EXPECT_NEAR(0.5f - 0.5f * p[1] / p[2], 0.7f, 1e-3f);
    // The margin is added outside the visible ground on both sides: -200 + 700 + 50 = 550 ahead
    // and -200 - 300 - 50 = -550 behind.
    EXPECT_NEAR(ahead.maxZ, -200.0f + 700.0f + 50.0f, 0.5f);
    EXPECT_NEAR(ahead.minZ, -200.0f - 300.0f - 50.0f, 0.5f);
    // Tipped back so far that the upper corners look above the horizon: the
    // ground reaches the far plane, zoom x 10 away.
    in.carPosInMap[1] = 0.5f;
    // The margin and the car's place go back to neutral values, so the tilt alone accounts for the
    // long reach checked below.
    in.drawMargin = 0.0f;
    in.viewAngle = 1.2f;
    const MinimapCamera tilted = BuildMinimapCamera(in);
    EXPECT_GT(tilted.maxZ - (-200.0f), 10000.0f);
    EXPECT_LT(tilted.maxZ - (-200.0f), 20000.0f);
}

TEST(MinimapRoute, ALinkDrawsBetweenItsParameters) {
    // With 16 segments the ends fall at 4.8 and 9.6. They are rounded outwards to 4 and 10, so
    // whole strip pairs cover the stretch, while ta and tb keep the exact parameters.
    const MapRouteRange both = RouteLinkRange(0.3f, 0.6f, 16);
    EXPECT_EQ(both.k0, 4);
    EXPECT_EQ(both.k1, 10);
    EXPECT_FLOAT_EQ(both.ta, 0.3f);
    EXPECT_FLOAT_EQ(both.tb, 0.6f);
    // A link driven against its direction gives its parameters in falling order and must yield the
    // same range.
    const MapRouteRange swapped = RouteLinkRange(0.6f, 0.3f, 16);
    EXPECT_EQ(swapped.k0, 4);
    EXPECT_EQ(swapped.k1, 10);
    const MapRouteRange none = RouteLinkRange(0.0f, 1.0f, 0);
    EXPECT_EQ(none.k0, none.k1);  // a single pair: no triangles
}

// Builds a straight line along +z with a sample each 100 units. A closed track differs only in its
// flag: the points do not come back to the start, which suffices for code that goes by indices and
// distances.
TrackRoads StraightTrack(int32_t n, bool closed) {
    TrackRoads t;
    t.count = n;
    t.closed = closed;
    // There is one record more than the count, for the end point, so the loop below runs up to and
    // including n.
    t.segments.resize(static_cast<size_t>(n + 1));
    for (int32_t i = 0; i <= n; ++i) {
        TrackSegment& s = t.segments[static_cast<size_t>(i)];
        s.position[2] = 100.0f * static_cast<float>(i);
        s.distance = 100.0f * static_cast<float>(i);
    }
    t.RoadLength = 100.0f * static_cast<float>(n);
    return t;
}

TEST(MinimapTrack, TheMarkerBehindStopsAtTheStartOfAnOpenTrack) {
    MapDescription d;
    d.splineDefs[kMapTrackMarkerStyle] = SplineDef{0.0f, 0.5f, 50.0f};
    d.roadDrawBehind = 250.0f;
    d.roadFadeIn = 800.0f;
    std::array<TrackMarkerSample, 64> out{};
    const TrackRoads open = StraightTrack(40, false);
    // Starting from 7 in steps of 2, the first sample is brought to the even segment 6. Then come
    // 4, 2 and 0, where the open track ends, which makes four samples although the strip has not
    // faded yet.
    const int32_t n = TrackMarkerHalf(d, open, 7, -2, out);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(out[0].segment, 6);
    EXPECT_EQ(out[3].segment, 0);
    EXPECT_FLOAT_EQ(out[1].alpha, 1.0f);   // 200 covered: still opaque
    EXPECT_FLOAT_EQ(out[2].alpha, 0.75f);  // then fading by 200 / 800 a step
    EXPECT_FLOAT_EQ(out[3].alpha, 0.5f);
    // The texture coordinate is the distance times the strip's share of the texture over its
    // width, 200 x 0.5 / 50 = 2, which keeps the image's proportions along the road. It is
    // negative behind the car.
    EXPECT_FLOAT_EQ(out[1].v, -200.0f * 0.5f / 50.0f);
    // A closed track goes on past its start line until the strip has faded.
    const TrackRoads closed = StraightTrack(40, true);
    // The segments are 6, 4, 2, 0, 38 and 36: the step past 0 wraps by the count of 40. The alphas
    // are 1, 1, 0.75, 0.5, 0.25 and 0, and the sample that reaches 0 is the last one.
    const int32_t m = TrackMarkerHalf(d, closed, 6, -2, out);
    ASSERT_EQ(m, 6);
    EXPECT_EQ(out[4].segment, 38);
    EXPECT_FLOAT_EQ(out[5].alpha, 0.0f);
    // Ahead without an opaque part or a fade: the car's sample and one more.
    EXPECT_EQ(TrackMarkerHalf(d, open, 6, 2, out), 2);
    EXPECT_FLOAT_EQ(out[1].alpha, 0.0f);
}

// A trailer mass of 0 means no trailer. Otherwise the trailer is placed 100 units behind the
// vehicle, which itself stays at the origin, and the trailer's place in the scaling test follows
// from that.
MinimapVehicle Lorry(float mass, float trailerMass) {
    MinimapVehicle v;
    v.kind = MinimapVehicle::Kind::Traffic;
    v.mass = mass;
    if (trailerMass > 0.0f) {
        v.hasTrailer = true;
        v.trailerMass = trailerMass;
        v.trailerZ = -100.0f;
    }
    return v;
}

TEST(MinimapSymbols, ItemsByMassAndTrailer) {
    EXPECT_EQ(VehicleItemOf(Lorry(1200.0f, 0.0f)), MapItemKind::TrafficCar);
    EXPECT_EQ(VehicleItemOf(Lorry(3000.0f, 0.0f)), MapItemKind::TrafficBigCar);
    EXPECT_EQ(VehicleItemOf(Lorry(8000.0f, 0.0f)), MapItemKind::TrafficTruck1);
    EXPECT_EQ(VehicleItemOf(Lorry(8000.0f, 4000.0f)), MapItemKind::TrafficTruck2);
    // A trailer alone does not make the second truck symbol: behind the same 8000 lorry, 4000 is
    // heavy enough and 2000 is not.
    EXPECT_EQ(VehicleItemOf(Lorry(8000.0f, 2000.0f)), MapItemKind::TrafficTruck1);
    EXPECT_EQ(TrailerItemOf(Lorry(8000.0f, 4000.0f)), MapItemKind::TrafficTrailer);
    MinimapVehicle car = Lorry(1200.0f, 0.0f);
    car.kind = MinimapVehicle::Kind::RaceCar;
    EXPECT_EQ(VehicleItemOf(car), MapItemKind::OpponentCar);
    // The flags are set one after the other and never cleared, so this also checks their
    // precedence: player outranks race car, and drone outranks player.
    car.player = true;
    EXPECT_EQ(VehicleItemOf(car), MapItemKind::PlayerCar);
    car.drone = true;
    EXPECT_EQ(VehicleItemOf(car), MapItemKind::PlayerDrone);
}

TEST(MinimapSymbols, ScaledCarAndTrailerStillTouch) {
    MapDescription d;
    for (MapItemKind k : {MapItemKind::TrafficTruck2, MapItemKind::TrafficTrailer}) {
        // With the same scale at both ends of the zoom range, the zoom passed to the collecting
        // call has no influence on the result.
        d.item(k).scaleMinZoom = d.item(k).scaleMaxZoom = 2.0f;
        d.item(k).size = 100.0f;
        d.item(k).color = 0xFFFFFFFFu;
        d.item(k).texRect[2] = d.item(k).texRect[3] = 1.0f;
    }
    ComputeMapItemExtents(d);
    const std::array<MinimapVehicle, 1> vehicles{Lorry(8000.0f, 4000.0f)};
    MinimapFrame f;
    f.vehicles = vehicles;
    std::array<MapSymbol, 8> out{};
    ASSERT_EQ(CollectMapSymbols(d, f, 0.5f, 0.0f, out), 2);
    // The parts lie at 0 and -100, each 50 from the midpoint. Twice that gives 50 and -150, so
    // they are 200 apart. Each symbol is 100 long at scale 2, thus also 200, and the two meet
    // exactly. Scaling them in place would make them overlap.
    EXPECT_FLOAT_EQ(out[0].z, 50.0f);  // midpoint -50, spread twice
    EXPECT_FLOAT_EQ(out[1].z, -150.0f);
    // The direction vector carries the scale as its length, so a heading along +z at scale 2 gives
    // 2, not 1.
    EXPECT_FLOAT_EQ(out[0].dirZ, 2.0f);
    EXPECT_EQ(out[1].item, &d.item(MapItemKind::TrafficTrailer));
}

TEST(MinimapSymbols, TrafficGivesWayWhenTheListIsFull) {
    MapDescription d;
    // There are 50 vehicles too many, and the player's car is the very last. A list filled in
    // plain order would be full before reaching it.
    std::vector<MinimapVehicle> vehicles(kMapSymbolCapacity + 50, Lorry(1000.0f, 0.0f));
    vehicles.back().kind = MinimapVehicle::Kind::RaceCar;
    vehicles.back().player = true;
    MinimapFrame f;
    f.vehicles = vehicles;
    std::vector<MapSymbol> out(kMapSymbolCapacity);
    // The description is left at its defaults, colour 0 included: such symbols still take up room
    // in the list, otherwise this count would not be reached.
    ASSERT_EQ(CollectMapSymbols(d, f, 0.0f, 0.0f, out), kMapSymbolCapacity);
    EXPECT_EQ(out.back().item, &d.item(MapItemKind::PlayerCar));
}

TEST(MinimapSymbols, ColourZeroHidesAKindAndUprightSymbolsFollowTheMap) {
    MapDescription d;
    const std::array<MinimapVehicle, 1> vehicles{Lorry(1000.0f, 0.0f)};
    MinimapFrame f;
    f.vehicles = vehicles;
    std::array<MapSymbol, 4> out{};
    ASSERT_EQ(CollectMapSymbols(d, f, 0.0f, 1.0f, out), 1);
    EXPECT_EQ(out[0].colour, 0u);  // collected, never drawn
    d.item(MapItemKind::TrafficCar).rotates = false;
    d.item(MapItemKind::TrafficCar).scaleMinZoom = 1.0f;
    ASSERT_EQ(CollectMapSymbols(d, f, 0.0f, 1.0f, out), 1);
    // A symbol that does not rotate is given the map's own angle, here 1.0, as its direction, so
    // that it stands upright on the turned map. The scale was set to 1 above because it is the
    // vector's length.
    EXPECT_FLOAT_EQ(out[0].dirX, std::sin(1.0f));
    EXPECT_FLOAT_EQ(out[0].dirZ, std::cos(1.0f));
}

TEST(MinimapTargets, TheCareersLocationsAndTheSelectedOne) {
    // Three routes whose first points lie at x = 100, 200 and 300.
    WaypointRoutes routes;
    for (int16_t r = 0; r < 3; ++r) {
        WaypointRoute route;
        route.firstPoint = r;
        route.pointCount = 1;
        routes.routes.push_back(route);
        Waypoint point;
        point.position[0] = 100.0f * (r + 1);
        routes.points.push_back(point);
    }
    // A location is listed when it is wanted, not yet collected, marked, and its route exists. The
    // rows below break one condition at a time against the first row, which meets them all.
    auto zone = [](int32_t route, int32_t wanted, int32_t collected, uint8_t marked) {
        LocationZone z;
        z.route = route;
        z.wanted = wanted;
        z.collected = collected;
        z.marked = marked;
        return z;
    };
    LocationZoneSet zones;
    zones.zones = {zone(0, 1, 0, 1),   // shown
                   zone(1, 0, 0, 1),   // not released
                   zone(1, 1, 1, 1),   // done
                   zone(1, 1, 0, 0),   // not marked
                   zone(7, 1, 0, 1),   // no such route
                   zone(2, 0, 0, 0)};  // the selected one: no other test
    // An index into the zones, counted from 0: it picks the last row, which would fail both the
    // wanted and the marked test on its own.
    zones.selected = 5;
    std::vector<MinimapTarget> targets;
    CollectLocationTargets(zones, routes, true, targets);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_FLOAT_EQ(targets[0].x, 100.0f);
    EXPECT_FLOAT_EQ(targets[1].x, 300.0f);  // the selected one last
    for (const MinimapTarget& t : targets) {
        EXPECT_EQ(t.marker, MapItemKind::ObjectiveMarker);
        EXPECT_EQ(t.arrow, MapItemKind::ObjectiveArrow);
    }
    // Outside free driving only the selected one.
    targets.clear();
    CollectLocationTargets(zones, routes, false, targets);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FLOAT_EQ(targets[0].x, 300.0f);
}

TEST(MinimapArrows, AWaypointAheadPointsUpAndOneBehindDown) {
    MinimapCameraInputs in;
    in.zoom = 1000.0f;
    const MinimapCamera c = BuildMinimapCamera(in);
    float dir[2];
    // The direction is in screen terms with y growing downwards, so a waypoint ahead gives -1.
    // That is the reverse of the projected y in the camera test, which grows upwards.
    ASSERT_TRUE(MinimapArrowDirection(c, 0.45f, 0.0f, 3000.0f, dir));
    EXPECT_NEAR(dir[0], 0.0f, 1e-4f);
    EXPECT_NEAR(dir[1], -1.0f, 1e-4f);
    ASSERT_TRUE(MinimapArrowDirection(c, 0.45f, 0.0f, -3000.0f, dir));
    EXPECT_NEAR(dir[1], 1.0f, 1e-4f);
    // Near the car it is a marker, not an arrow.
    EXPECT_FALSE(MinimapArrowDirection(c, 0.45f, 100.0f, 100.0f, dir));
}

// A source with a frame the test sets.
class TestSource final : public MinimapSource {
public:
    const MinimapFrame& Read(const RenderView* /*view*/) override { return frame; }
    // Handed out by reference, so a test can change it in place and the element sees the change at
    // its next read.
    MinimapFrame frame;
};

class MinimapElementTest : public test::HudElementsTest {
protected:
    void SetUp() override {
        HudElementsTest::SetUp();
        // At one pixel a unit, the sizes in the tests can be read as layout units and pixels
        // alike.
        Screen().unitScaleX = Screen().unitScaleY = 1.0f;
        desc_ = ReadMap(test::MapLayoutScript());
        track_ = StraightTrack(40, true);
        // The frame holds a pointer to the fixture's track, so a later change of track_, such as
        // opening it, takes effect without setting the frame again.
        source_.frame.track = &track_;
        source_.frame.laps = 3;
        source_.frame.carLap = 1;
    }
    // Attaching resets the element, which makes its texture and picks its first zoom and info
    // mode. Its box must therefore be set before the attach, and a test changes desc_ or the frame
    // before calling this if the reset is to see it.
    HudMinimap* Attach() {
        auto* map = new HudMinimap(&desc_, &data_, &source_, 1.0f);
        map->left = 20.0f;
        map->top = 380.0f;
        map->right = 120.0f;
        map->bottom = 480.0f;
        EXPECT_TRUE(Hud::AttachElement(map, nullptr, Screen()));
        return map;
    }
    MapDescription desc_;
    TrackRoads track_;
    TestSource source_;
};

TEST_F(MinimapElementTest, ResetMakesTheTargetAndStartsFarOut) {
    desc_.maskPosition[0] = desc_.maskPosition[1] = 0.0f;
    desc_.maskPosition[2] = desc_.maskPosition[3] = 200.0f;  // 100 x 100 pixels on the element
    HudMinimap* map = Attach();
    EXPECT_EQ(map->targetWidth, 208);
    EXPECT_EQ(map->targetHeight, 208);
    EXPECT_NE(map->mapTexture(), nullptr);
    EXPECT_FLOAT_EQ(map->zoom, map->maxZoom);
    // Several laps on a closed track give mode 1, the lap count. The progress test below gets 2
    // for a single lap and 3 for an open track.
    EXPECT_EQ(map->infoMode, 1);
    EXPECT_EQ(map->shownLap, 1);
    EXPECT_FLOAT_EQ(map->infoAlpha, 1.0f);
}

TEST_F(MinimapElementTest, TheZoomSettlesAndTheLapChangeAnimates) {
    desc_.zoomErrMul = 0.1f;
    HudMinimap* map = Attach();
    const float start = map->zoom;
    Frame(1.0f);
    // zoomErrMul is the share of the error left after one second, so a tenth of the way to the
    // target remains. The target is the small zoom, since the car has no speed here.
    EXPECT_NEAR(map->zoom - map->minZoom, (start - map->minZoom) * 0.1f, 0.5f);
    EXPECT_FLOAT_EQ(map->lapBlendTimer, 0.0f);
    source_.frame.carLap = 2;
    Frame(0.25f);
    EXPECT_EQ(map->shownLap, 2);
    // The frame that notices the new lap sets the timer to its full length and takes nothing off.
    // The countdown begins with the following frame, hence the second call.
    EXPECT_FLOAT_EQ(map->lapBlendTimer, desc_.lapBlendTime);
    Frame(0.25f);
    EXPECT_FLOAT_EQ(map->lapBlendTimer, desc_.lapBlendTime - 0.25f);
}

TEST_F(MinimapElementTest, ProgressModesAndTheEndOfTheRace) {
    source_.frame.laps = 1;
    source_.frame.lapDistance = 1000.0f;  // of 4000
    HudMinimap* map = Attach();
    EXPECT_EQ(map->infoMode, 2);
    EXPECT_EQ(map->percent, 25);
    source_.frame.carLap = 2;
    Frame(0.1f);
    // The car's lap is now beyond the number of laps, so the share is 100 whatever the lap
    // distance, which still says 1000.
    EXPECT_EQ(map->percent, 100);
    source_.frame.raceFinished = true;
    Frame(0.5f);
    // The mode is kept while the display fades at 1 a second, so there is still something to draw
    // at alpha 0.5. It drops to 0 once the alpha has run out, after 1.1 s in all, and must not
    // come back in the frame after that.
    EXPECT_EQ(map->infoMode, 2);
    EXPECT_FLOAT_EQ(map->infoAlpha, 0.5f);
    Frame(0.6f);
    EXPECT_EQ(map->infoMode, 0);
    Frame(0.6f);
    EXPECT_EQ(map->infoMode, 0);
    // An open track: along it from start to finish.
    track_.closed = false;
    source_.frame.raceFinished = false;
    source_.frame.startSegment = 4;
    source_.frame.finishSegment = 24;
    source_.frame.trackDistance = 900.0f;
    Frame(0.1f);
    EXPECT_EQ(map->infoMode, 3);
    // The start lies at 400 and the finish at 2400, so a car at 900 has done 500 of 2000, or 25
    // percent.
    EXPECT_EQ(map->percent, 25);
    // A finish on the start: no way to go, nothing done.
    source_.frame.finishSegment = 4;
    Frame(0.1f);
    EXPECT_EQ(map->percent, 0);
}

TEST_F(MinimapElementTest, WithoutInfoMapNothingOfTheDisplay) {
    desc_.hasInfo = false;
    HudMinimap* map = Attach();
    EXPECT_EQ(map->infoMode, 0);
    Frame(0.1f);
    EXPECT_EQ(map->infoMode, 0);
    // Nothing is checked after this call: it has to get through a layout without the info part.
    map->Draw();
}

TEST_F(MinimapElementTest, AFrameIsDrawnIntoTheTargetAndOnTheScreen) {
    // A network of one road with a one-link route on it.
    std::array<MinimapTarget, 2> targets{};
    targets[0].x = 0.0f;
    targets[0].z = 5000.0f;  // far ahead: an arrow
    targets[1].x = 100.0f;
    targets[1].z = 50.0f;  // near: a marker
    source_.frame.targets = targets;
    const std::array<MinimapVehicle, 2> vehicles{Lorry(8000.0f, 4000.0f), Lorry(1000.0f, 0.0f)};
    source_.frame.vehicles = vehicles;
    // The targets and vehicles are in the frame before the attach, so the reset already works with
    // them.
    HudMinimap* map = Attach();
    Frame(1.0f);
    ASSERT_GT(map->alpha, 0.0f);
    // Called for its side effect: it takes the count so far, so that the next call returns the
    // draws of DrawAll alone.
    NewDraws();
    Hud::DrawAll(Screen(), RaceViews[0], HudFrameInputs{});
    EXPECT_GE(NewDraws(), 3u);  // the pass, the map through its mask, the arrows and the info
}

TEST(MinimapRailVehicles, TrainsOnShownLinksAndTheShownHelicopters) {
    // Two roads: the first drawn on the map, the second never (sub-kind -1).
    test::RoadNetWriter w;
    const int a = w.AddNode(0.0f, 0.0f, 0.0f);
    const int b = w.AddNode(0.0f, 0.0f, 1000.0f);
    const int c = w.AddNode(0.0f, 0.0f, 2000.0f);
    w.AddRoad(a, b);
    const int hidden = w.AddRoad(b, c);
    w.segments[static_cast<size_t>(hidden)].subKind = -1;
    w.GroupLinks();
    const std::vector<uint8_t> bytes = w.Build();
    MemorySource source(bytes);
    RoadNet net;
    ASSERT_TRUE(net.Load(source));
    int16_t shownLink = -1;
    int16_t hiddenLink = -1;
    // Finds a link for each road through the link's segment rather than assuming an order, since
    // the links were grouped when the network was written.
    for (int32_t i = 0; i < net.linkCount(); ++i) {
        const int16_t segment = net.links()[static_cast<size_t>(i)].segment;
        (segment == hidden ? hiddenLink : shownLink) = static_cast<int16_t>(i);
    }
    SplineTrack line;
    // A position on the line has the link's place in its whole part: 0.5 is halfway along the
    // shown link and 1.5 halfway along the hidden one.
    line.links = {shownLink, hiddenLink};

    auto trains = std::make_unique<TrainTable>();
    TrainModel model;
    model.parts.model = 3;
    const float box[6] = {-12.0f, 0.0f, -40.0f, 12.0f, 30.0f, 40.0f};
    std::copy_n(box, 6, model.parts.bounds);
    // A line of three cars on the shown link, one more on the hidden one.
    trains->count = 4;
    for (int32_t i = 0; i < 4; ++i) {
        Train& t = trains->cars[static_cast<size_t>(i)];
        t.track = &line;
        t.carModel = &model;
        t.frontParam = t.rearParam = i < 3 ? 0.5f : 1.5f;
        t.body.position.x = 10.0f * static_cast<float>(i);
        t.body.position.z = 50.0f;
        t.body.mass = 20000.0f;
    }
    // The place in the train comes from the neighbours: no car before it gives 0, one on both
    // sides gives 1, and only one before it gives 2.
    trains->cars[1].prev = &trains->cars[0];
    trains->cars[1].next = &trains->cars[2];
    trains->cars[2].prev = &trains->cars[1];
    std::vector<MinimapVehicle> out;
    CollectTrainVehicles(*trains, net, out);
    ASSERT_EQ(out.size(), 3u) << "the car on the hidden road is left out";
    EXPECT_EQ(out[0].kind, MinimapVehicle::Kind::Train);
    EXPECT_EQ(out[0].trainPlace, 0);
    EXPECT_EQ(out[1].trainPlace, 1);
    EXPECT_EQ(out[2].trainPlace, 2);
    // Body positions are in units ten times as large as the map's: x = 10 becomes 100 and z = 50
    // becomes 500.
    EXPECT_FLOAT_EQ(out[1].x, 100.0f) << "the body's place in game units";
    EXPECT_FLOAT_EQ(out[1].z, 500.0f);
    EXPECT_TRUE(out[0].hasModelExtent);
    // The bounds hold the three minimums, then the three maximums. The map uses two of the axes: A
    // is x, up to 12, and B is z, from -40.
    EXPECT_FLOAT_EQ(out[0].modelExtent.minB, -40.0f);
    EXPECT_FLOAT_EQ(out[0].modelExtent.maxA, 12.0f);
    // A car that leaves the shown road with its front axle still counts.
    trains->cars[3].rearParam = 0.9f;
    out.clear();
    CollectTrainVehicles(*trains, net, out);
    // The rear at 0.9 is on the shown link and the front at 1.5 on the hidden one. One axle on a
    // shown road is enough, so the fourth car now counts.
    EXPECT_EQ(out.size(), 4u);

    auto helis = std::make_unique<HeliTable>();
    helis->count = 2;
    helis->helis[0].body.enabled = 0;  // hidden until a script shows it
    helis->helis[1].body.position.x = -30.0f;
    out.clear();
    CollectHeliVehicles(*helis, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, MinimapVehicle::Kind::Helicopter);
    EXPECT_FLOAT_EQ(out[0].x, -300.0f);
    // Their symbols: the train's first car and the helicopter by their items.
    MinimapVehicle first;
    first.kind = MinimapVehicle::Kind::Train;
    // A new vehicle has train place 0, which selects the symbol for the front of a train.
    EXPECT_EQ(VehicleItemOf(first), MapItemKind::TrainStart);
    EXPECT_EQ(VehicleItemOf(out[0]), MapItemKind::Helicopter);
}

}  // namespace
}  // namespace bm
