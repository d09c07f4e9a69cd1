#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/support/rail_writers.h"
#include "tests/support/road_writers.h"
#include "tools/datapack/pack_objects.h"
#include "tools/datapack/pack_sky.h"
#include "tools/datapack/pack_terrain.h"
#include "tools/datapack/town_layout.h"
#include "tools/datapack/town_level.h"

namespace bm::datapack {
namespace {

using test::RoadNetCurve;
using test::RoadNetWriter;
using test::Vec3;

constexpr float kStreetSpeed = 13.9f;  // m/s: 50 km/h
constexpr float kRingSpeed = 16.7f;    // 60 km/h
constexpr float kRightTurnSpeed = 6.5f;
constexpr float kLeftTurnSpeed = 8.0f;

// The railway's nodes every 500 units from one edge of the map to the
// other, and the helicopter's round.
constexpr float kRailNodeSpacing = 500.0f;
constexpr int kHeliNodes = 8;

Vec3 Add(const Vec3& a, const Vec3& b, float k) {
    return {a[0] + b[0] * k, a[1] + b[1] * k, a[2] + b[2] * k};
}

// The curve of a street: straight from node to node, or a quarter circle.
RoadNetCurve StreetCurve(const TownStreet& s) {
    const TownLayout& layout = TownLayout::Get();
    float p[2], q[2], dp[2], dq[2];
    layout.StreetPoint(s, 0.0f, p);
    layout.StreetPoint(s, 1.0f, q);
    if (!s.corner) return RoadNetCurve::Straight({p[0], 0.0f, p[1]}, {q[0], 0.0f, q[1]});
    layout.StreetDirection(s, 0.0f, dp);
    layout.StreetDirection(s, 1.0f, dq);
    // A quarter circle's Hermite tangents: 4 tan(pi / 8) times the radius.
    const float k = 1.6568542f * kRingCorner;
    return {
        {p[0], 0.0f, p[1]}, {q[0], 0.0f, q[1]}, {dp[0] * k, 0.0f, dp[1] * k}, {dq[0] * k, 0.0f, dq[1] * k}};
}

Vec3 HermitePoint(const RoadNetCurve& c, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
    Vec3 r{};
    for (size_t i = 0; i < 3; ++i)
        r[i] = h00 * c.p0[i] + h10 * c.t0[i] + h01 * c.p1[i] + h11 * c.t1[i];
    return r;
}

Vec3 HermiteTangent(const RoadNetCurve& c, float t) {
    const float t2 = t * t;
    const float d00 = 6 * t2 - 6 * t, d10 = 3 * t2 - 4 * t + 1, d01 = -6 * t2 + 6 * t, d11 = 3 * t2 - 2 * t;
    Vec3 r{};
    for (size_t i = 0; i < 3; ++i)
        r[i] = d00 * c.p0[i] + d10 * c.t0[i] + d01 * c.p1[i] + d11 * c.t1[i];
    return r;
}

float CurveLength(const RoadNetCurve& c) {
    float length = 0.0f;
    Vec3 last = c.p0;
    for (int k = 1; k <= 32; ++k) {
        const Vec3 p = HermitePoint(c, static_cast<float>(k) / 32.0f);
        length += std::hypot(p[0] - last[0], p[1] - last[1], p[2] - last[2]);
        last = p;
    }
    return length;
}

Vec3 Unit(const Vec3& v) {
    const float l = std::hypot(v[0], v[1], v[2]);
    return {v[0] / l, v[1] / l, v[2] / l};
}

// A lane's end where it meets a node: its point and its direction of travel.
struct LaneEnd {
    int segment = 0;
    int record = 0;
    Vec3 point{};
    Vec3 direction{};
    float offset = 0.0f;  // to the right of its travel
    float speed = 0.0f;
    bool ring = false;
};

// The lanes of a street's segment: (offset to the right of the curve,
// runs against the curve).
std::vector<std::pair<float, bool>> StreetLanes(const TownStreet& s) {
    if (s.ring) return {{kRingLane, false}, {0.0f, false}, {-kRingLane, false}};
    return {{0.5f * kStreetHalf, false}, {-0.5f * kStreetHalf, true}};
}

LaneEnd LaneAt(const RoadNetCurve& curve, int segment, int record, float offset, bool reversed, float t,
               float speed, bool ring) {
    LaneEnd end;
    end.segment = segment;
    end.record = record;
    const Vec3 c = HermitePoint(curve, t);
    const Vec3 d = Unit(HermiteTangent(curve, t));
    const Vec3 right{d[2], 0.0f, -d[0]};
    end.point = Add(c, right, offset);
    end.direction = reversed ? Vec3{-d[0], -d[1], -d[2]} : d;
    end.offset = reversed ? -offset : offset;
    end.speed = speed;
    end.ring = ring;
    return end;
}

void AddLaneConnections(RoadNetWriter& w, const std::vector<RoadNetCurve>& curves,
                        const std::vector<std::array<float, 2>>& ranges) {
    const TownLayout& layout = TownLayout::Get();
    const auto& streets = layout.Streets();
    for (size_t n = 0; n < layout.Nodes().size(); ++n) {
        if (!layout.Nodes()[n].junction) continue;
        std::vector<LaneEnd> arriving, leaving;
        for (size_t si = 0; si < streets.size(); ++si) {
            const TownStreet& s = streets[si];
            const auto lanes = StreetLanes(s);
            const float speed = s.ring ? kRingSpeed : kStreetSpeed;
            for (size_t r = 0; r < lanes.size(); ++r) {
                const auto [offset, reversed] = lanes[r];
                const int seg = static_cast<int>(si), rec = static_cast<int>(r);
                if (static_cast<size_t>(s.to) == n) {
                    (reversed ? leaving : arriving)
                        .push_back(
                            LaneAt(curves[si], seg, rec, offset, reversed, ranges[si][1], speed, s.ring));
                }
                if (static_cast<size_t>(s.from) == n) {
                    (reversed ? arriving : leaving)
                        .push_back(
                            LaneAt(curves[si], seg, rec, offset, reversed, ranges[si][0], speed, s.ring));
                }
            }
        }
        auto& node = w.nodes[n];
        node.firstLaneConnection = static_cast<int16_t>(w.laneConnections.size());
        for (const LaneEnd& in : arriving) {
            const Vec3 right{in.direction[2], 0.0f, -in.direction[0]};
            // The rightmost and the leftmost lane of the arriving street.
            float most = -1e9f, least = 1e9f;
            for (const LaneEnd& other : arriving)
                if (other.segment == in.segment) {
                    most = std::max(most, other.offset);
                    least = std::min(least, other.offset);
                }
            for (const LaneEnd& out : leaving) {
                if (out.segment == in.segment) continue;  // no turning back
                const float straight =
                    in.direction[0] * out.direction[0] + in.direction[2] * out.direction[2];
                const float side = right[0] * out.direction[0] + right[2] * out.direction[2];
                const bool ahead = straight > 0.7f, toRight = !ahead && side > 0.0f,
                           toLeft = !ahead && side < 0.0f;
                // Leaving: straight on in the same lane; turning from the
                // lane nearest the turn into the lane nearest it.
                float outMost = -1e9f, outLeast = 1e9f;
                for (const LaneEnd& other : leaving)
                    if (other.segment == out.segment) {
                        outMost = std::max(outMost, other.offset);
                        outLeast = std::min(outLeast, other.offset);
                    }
                bool allowed = false;
                if (ahead) allowed = std::fabs(in.offset - out.offset) < 1.0f;
                if (toRight) allowed = in.offset >= most - 0.5f && out.offset >= outMost - 0.5f;
                if (toLeft) allowed = in.offset <= least + 0.5f && out.offset <= outLeast + 0.5f;
                if (!allowed) continue;
                test::RoadNetLaneConnection c;
                c.sourceKey = static_cast<uint32_t>(in.segment) << 16 | static_cast<uint32_t>(in.record);
                c.destinationKey =
                    static_cast<uint32_t>(out.segment) << 16 | static_cast<uint32_t>(out.record);
                const float chord = std::hypot(out.point[0] - in.point[0], out.point[2] - in.point[2]);
                const float k = ahead ? chord : 1.1f * chord;
                c.curve = {in.point,
                           out.point,
                           {in.direction[0] * k, 0.0f, in.direction[2] * k},
                           {out.direction[0] * k, 0.0f, out.direction[2] * k}};
                c.length = CurveLength(c.curve);
                c.speedLimit = ahead     ? std::min(in.speed, out.speed)
                               : toRight ? kRightTurnSpeed
                                         : kLeftTurnSpeed;
                w.laneConnections.push_back(c);
            }
        }
        node.laneConnectionCount =
            static_cast<int16_t>(static_cast<int16_t>(w.laneConnections.size()) - node.firstLaneConnection);
    }
}

struct LineNodes {
    std::vector<int> rail;
    std::vector<int> heli;
};

// The railway and the helicopter's round: segments no car or traffic uses,
// off the road searches; the rails drawn on the map as their layer, the
// helicopter's round never.
LineNodes AddLines(RoadNetWriter& w) {
    LineNodes lines;
    for (float z = -3000.0f; z <= 3000.0f + 1.0f; z += kRailNodeSpacing)
        lines.rail.push_back(w.AddNode(0.0f, kRailTop, z));
    auto lineSegment = [&](int a, int b, const RoadNetCurve& curve, int16_t layer, int16_t subKind,
                           int16_t level, float half) {
        const int seg = w.AddSegment(a, b, curve);
        test::RoadNetSegment& s = w.segments.back();
        s.length = CurveLength(curve);
        s.kind = 2;
        s.level = level;
        s.layer = layer;
        s.subKind = subKind;
        s.searchable = 0;
        s.SetProfile(-half, -half, half, half);
        return seg;
    };
    for (size_t i = 0; i + 1 < lines.rail.size(); ++i) {
        const int a = lines.rail[i], b = lines.rail[i + 1];
        const int seg = lineSegment(a, b,
                                    RoadNetCurve::Straight(w.nodes[static_cast<size_t>(a)].position,
                                                           w.nodes[static_cast<size_t>(b)].position),
                                    2, 0, 0, 14.0f);
        w.AddLink(seg, false);
        w.AddLink(seg, true);
    }
    for (int i = 0; i < kHeliNodes; ++i) {
        const float angle = 6.2831853f * static_cast<float>(i) / kHeliNodes;
        lines.heli.push_back(
            w.AddNode(kHeliRadius * std::cos(angle), kHeliHeight, kHeliRadius * std::sin(angle)));
    }
    // An eighth of a circle's Hermite tangents: 4 tan(pi / 16) times the radius.
    const float k = 4.0f * std::tan(3.14159265f / 16.0f) * kHeliRadius;
    for (int i = 0; i < kHeliNodes; ++i) {
        const int a = lines.heli[static_cast<size_t>(i)],
                  b = lines.heli[static_cast<size_t>((i + 1) % kHeliNodes)];
        const float a0 = 6.2831853f * static_cast<float>(i) / kHeliNodes;
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / kHeliNodes;
        const RoadNetCurve curve{w.nodes[static_cast<size_t>(a)].position,
                                 w.nodes[static_cast<size_t>(b)].position,
                                 {-std::sin(a0) * k, 0.0f, std::cos(a0) * k},
                                 {-std::sin(a1) * k, 0.0f, std::cos(a1) * k}};
        const int seg = lineSegment(a, b, curve, 4, -1, -1, 0.0f);
        w.AddLink(seg, false);
    }
    return lines;
}

RoadNetWriter BuildRoadNet(LineNodes* lines) {
    const TownLayout& layout = TownLayout::Get();
    RoadNetWriter w;
    for (const TownNode& n : layout.Nodes())
        w.AddNode(n.position[0], 0.0f, n.position[1]);
    std::vector<RoadNetCurve> curves;
    std::vector<std::array<float, 2>> ranges;
    for (size_t si = 0; si < layout.Streets().size(); ++si) {
        const TownStreet& s = layout.Streets()[si];
        const RoadNetCurve curve = StreetCurve(s);
        const int seg = w.AddSegment(s.from, s.to, curve);
        test::RoadNetSegment& segment = w.segments.back();
        segment.length = CurveLength(curve);
        if (s.corner) {
            // The bounds of the quarter circle.
            for (int i = 0; i <= 8; ++i) {
                const Vec3 p = HermitePoint(curve, static_cast<float>(i) / 8.0f);
                for (size_t a = 0; a < 3; ++a) {
                    segment.bounds[a] = std::min(segment.bounds[a], p[a]);
                    segment.bounds[a + 3] = std::max(segment.bounds[a + 3], p[a]);
                }
            }
        }
        segment.level = 1;
        segment.subKind = s.ring ? 1 : 0;
        // The traffic's road class: 1 for the streets, 2 for the ring (every
        // kind of the street list may drive on both).
        segment.trafficC = s.ring ? 2 : 1;
        segment.SetProfile(-s.halfWidth, -s.halfWidth, s.halfWidth, s.halfWidth);
        const float length = layout.StreetLength(s);
        const std::array<float, 2> range{s.trimStart / length, 1.0f - s.trimEnd / length};
        segment.SetLaneRange(range[0], range[1]);
        const auto lanes = StreetLanes(s);
        for (size_t r = 0; r < lanes.size(); ++r) {
            test::RoadNetLane& lane = segment.lanes[r];
            lane.offset = lanes[r].first;
            lane.present = 1;
            lane.direction = lanes[r].second ? 1 : 0;
            lane.SetTraffic(seg, static_cast<int>(r), s.ring ? kRingSpeed : kStreetSpeed);
        }
        curves.push_back(curve);
        ranges.push_back(range);
        const int forward = w.AddLink(seg, false);
        const int back = w.AddLink(seg, true);
        // The ring is one way: against it only when nothing else will do.
        w.links[static_cast<size_t>(forward)].roadType = s.ring ? 3 : 4;
        w.links[static_cast<size_t>(back)].roadType = s.ring ? 3 : 4;
        if (s.ring) w.links[static_cast<size_t>(back)].oneWay = 3;
    }
    AddLaneConnections(w, curves, ranges);
    const LineNodes added = AddLines(w);
    if (lines != nullptr) *lines = added;
    w.GroupLinks();
    return w;
}

// A track file over the links from node to node along a line.
std::vector<uint8_t> LineTrack(const RoadNetWriter& w, const std::vector<int>& nodes, bool closed) {
    test::SplineTrackWriter track;
    const size_t count = closed ? nodes.size() : nodes.size() - 1;
    for (size_t i = 0; i < count; ++i)
        track.links.push_back(static_cast<int16_t>(w.LinkIndex(nodes[i], nodes[(i + 1) % nodes.size()])));
    return track.Build();
}

std::vector<Vec3> TrackPositions() {
    std::vector<Vec3> points;
    for (const TrackPoint& t : TownLayout::Get().Track())
        points.push_back({t.position[0], TownSurfaceHeight(t.position[0], t.position[2]), t.position[2]});
    return points;
}

// The surface's height for the shadow maps of both variants, worked out
// once on the maps' own sample points (every 12 units).
float ShadowSurface(float x, float z) {
    constexpr float kStep = 12.0f;
    constexpr auto kSamples = static_cast<int32_t>(2.0f * kTownHalfExtent / kStep) + 1;
    static const std::vector<float> grid = [] {
        std::vector<float> heights(static_cast<size_t>(kSamples) * kSamples);
        for (int32_t j = 0; j < kSamples; ++j)
            for (int32_t i = 0; i < kSamples; ++i)
                heights[static_cast<size_t>(j) * kSamples + static_cast<size_t>(i)] =
                    TownSurfaceHeight(-kTownHalfExtent + kStep * static_cast<float>(i),
                                      -kTownHalfExtent + kStep * static_cast<float>(j));
        return heights;
    }();
    const auto i =
        std::clamp(static_cast<int32_t>(std::lround((x + kTownHalfExtent) / kStep)), 0, kSamples - 1);
    const auto j =
        std::clamp(static_cast<int32_t>(std::lround((z + kTownHalfExtent) / kStep)), 0, kSamples - 1);
    return grid[static_cast<size_t>(j) * kSamples + static_cast<size_t>(i)];
}

}  // namespace

std::vector<uint8_t> TownRoadNet() {
    return BuildRoadNet(nullptr).Build();
}

std::vector<uint8_t> TownRailTrack() {
    LineNodes lines;
    const RoadNetWriter w = BuildRoadNet(&lines);
    return LineTrack(w, lines.rail, false);
}

std::vector<uint8_t> TownHeliTrack() {
    LineNodes lines;
    const RoadNetWriter w = BuildRoadNet(&lines);
    return LineTrack(w, lines.heli, true);
}

std::vector<uint8_t> TownTrack() {
    // The loop closed by its first point again; each record's radius that
    // of its point (metres, negative turning left) and its edges those of
    // the carriageway it runs on.
    std::vector<Vec3> points = TrackPositions();
    points.push_back(points.front());
    test::TrkWriter trk;
    trk.closed = 1;
    trk.version = 0x10002;
    trk.SetPoints(points);
    const std::vector<TrackPoint>& track = TownLayout::Get().Track();
    for (size_t i = 0; i < trk.segments.size(); ++i) {
        const TrackPoint& point = track[i % track.size()];
        const float c = point.curvature;
        trk.segments[i].radius = std::fabs(c) > 1e-5f ? -0.1f / c : 0.0f;
        const bool ring = std::max(std::fabs(point.position[0]), std::fabs(point.position[2])) > 1000.0f;
        const float half = ring ? kRingHalf : kStreetHalf;
        trk.segments[i].leftEdge = static_cast<int16_t>(-half * 10.0f);
        trk.segments[i].rightEdge = static_cast<int16_t>(half * 10.0f);
    }
    return trk.Build();
}

std::vector<uint8_t> TownTrackObjects() {
    return test::TobWriter{}.Build();
}

std::vector<uint8_t> TownWaypoints() {
    const std::vector<Vec3> loop = TrackPositions();
    test::WypWriter wyp;
    wyp.version = 0x10000;  // the road positions come from the network at load
    // The loop, a point every 20 track points (40 m).
    wyp.routes.push_back({"Runde", 0, 0});
    for (size_t i = 0; i < loop.size(); i += kTownRouteStep) {
        test::WypPoint point;
        point.position = loop[i];
        wyp.points.push_back(point);
    }
    wyp.routes[0].pointCount = static_cast<uint16_t>(wyp.points.size());
    // The fleeing car's way: the rest of the loop from kTownChaseLead of its
    // points ahead of the start, each point turned along the road so that a
    // car placed on the first faces its way.
    const auto first = static_cast<uint16_t>(wyp.points.size());
    const std::vector<TrackPoint>& track = TownLayout::Get().Track();
    for (size_t i = kTownChaseLead * kTownRouteStep; i < loop.size(); i += kTownRouteStep) {
        test::WypPoint point;
        point.position = loop[i];
        const float dx = track[i].direction[0], dz = track[i].direction[1];
        point.orientation = {dz, 0.0f, -dx, 0.0f, 1.0f, 0.0f, dx, 0.0f, dz};  // rows: side, up, ahead
        wyp.points.push_back(point);
    }
    wyp.routes.push_back({"Flucht", static_cast<uint16_t>(wyp.points.size() - first), first});
    return wyp.Build();
}

void AddTownScenario(std::vector<PackFile>& files) {
    // What both variants hold alike.
    std::vector<PackFile> common;
    AddTownGroundTextures(common, "");
    AddDemoObjectFiles(common, "");
    common.push_back({"Town.wyp", TownWaypoints()});
    common.push_back({"Tracks/Roads.net", TownRoadNet()});
    common.push_back({"Tracks/Town_00.tob", TownTrackObjects()});
    common.push_back({"Tracks/Town_00.trk", TownTrack()});
    common.push_back({"Tracks/Bahn.spl", TownRailTrack()});
    common.push_back({"Tracks/Heli.spl", TownHeliTrack()});
    // A train of two wagons behind a locomotive shuttles on the railway;
    // a helicopter circles over the town once a script shows it.
    auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    common.push_back(
        {"default.trn", text(test::TrainListText({{"Bahn.spl", "Wagen Wagen Lok", "1.5", "60"}}))});
    common.push_back({"default.hli", text(test::HeliListText({{"Heli.spl", "Heli", "0", "90"}}))});
    test::TrainCarLook locomotive;
    locomotive.locomotive = true;
    locomotive.paint = 0x2A4A7A;
    for (std::vector<test::CarFile> folder :
         {test::TrainCarFiles("Lok", locomotive), test::TrainCarFiles("Wagen"), test::HeliFiles("Heli")}) {
        for (test::CarFile& file : folder)
            files.push_back({std::move(file.path), std::move(file.bytes)});
    }
    const TownLayout& layout = TownLayout::Get();
    std::vector<std::array<float, 3>> trees;
    for (const auto& tree : layout.Trees())
        trees.push_back({tree[0], TownSurfaceHeight(tree[0], tree[1]), tree[1]});
    // The start view: above the street behind the start.
    const TrackPoint& t = layout.Track().front();
    const float start[3] = {t.position[0] - t.direction[0] * 60.0f, t.position[1] + 25.0f,
                            t.position[2] - t.direction[1] * 60.0f};
    for (const int variant : {1, 2}) {
        const bool night = variant == 2;
        char folder[64];
        std::snprintf(folder, sizeof folder, "Scenarios/Town/V%d/", variant);
        const std::string base = folder;
        // The moon lights the town's walls less than the Demo's open meadow.
        // The sun stands in the south-east so that the fronts along the
        // ring's south side, which the start looks along, are lit; the moon
        // in the south-west.
        const float sun[3] = {night ? -0.3f : 0.35f, night ? 0.6f : 0.8f, night ? -0.5f : -0.45f};
        AddScenarioLook(files, base, night, "Town", start, 2.5f, sun, t.direction);
        const DemoLevel level = BuildTownLevel(night);
        files.push_back({base + "Town.geo", test::WriteGeo(level.geo)});
        files.push_back({base + "Town.qad", test::WriteQad(level.qad)});
        // The houses' and the oaks' shadows under the sun or the moon.
        files.push_back({base + "Extra/ShdwMap.smp",
                         ShadowMapOf(sun, kTownHalfExtent, ShadowSurface, layout.Houses(), trees)});
        files.push_back({base + "Extra/ShdwMap.shg", ShadowGeometryOf(sun, layout.Houses())});
        for (const PackFile& file : common)
            files.push_back({base + file.path, file.bytes});
    }
}

}  // namespace bm::datapack
