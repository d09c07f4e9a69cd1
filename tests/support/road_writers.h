#pragma once
// Writers of the road-layer file formats: the road network ("Roads.net"),
// track objects (".tob"), track roads (".trk") and waypoint routes (".wyp").
// Header-only and free of the test framework, so that tests, benchmarks and
// the data-pack tool can use them. The records are the writers' own plain
// descriptions of the file fields; every field may be set to any value, so
// that tests can also write malformed files.
//
//   RoadNetWriter net;
//   const int a = net.AddNode(0, 0, 0), b = net.AddNode(0, 0, 100);
//   net.AddRoad(a, b);          // a segment and a link each way
//   net.GroupLinks();           // outgoing links of each node together
//   std::vector<uint8_t> bytes = net.Build();

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"

namespace bm::test {

using Vec3 = std::array<float, 3>;

// ---------------------------------------------------------------- Roads.net

struct RoadNetNode {
    Vec3 position{};
    int16_t firstLink = 0;
    int16_t linkCount = 0;
    int16_t laneConnectionCount = 0;
    int16_t firstLaneConnection = 0;
    int16_t junctionCount = 0;
    int16_t firstJunction = 0;
    int16_t turnTableBase = 0;
};

struct RoadNetLane {
    float offset = 0.0f;
    uint8_t present = 0;
    uint8_t direction = 0;
    uint8_t trafficValue = 0;  // the lane's turn flag for the traffic
    int32_t trafficA = 0;      // the lane key for the traffic
    int32_t trafficB = 0;      // the lane's speed limit (m/s, a float) for the traffic

    // The traffic's reading of the two words: the lane key (segment x 65536
    // + lane record) and the speed limit.
    void SetTraffic(int segment, int record, float speedLimit) {
        trafficA = static_cast<int32_t>(static_cast<uint32_t>(segment) << 16 | static_cast<uint32_t>(record));
        std::memcpy(&trafficB, &speedLimit, 4);
    }
};

// A Hermite curve: p0, p1, t0, t1.
struct RoadNetCurve {
    Vec3 p0{}, p1{}, t0{}, t1{};

    // The straight curve from a to b (tangents b - a).
    static RoadNetCurve Straight(const Vec3& a, const Vec3& b) {
        const Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        return {a, b, d, d};
    }
    float ChordLength() const {
        const float dx = p1[0] - p0[0], dy = p1[1] - p0[1], dz = p1[2] - p0[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
};

struct RoadNetSegment {
    int16_t startNode = 0;
    int16_t endNode = 0;
    RoadNetCurve curve;
    float length = 0.0f;
    std::array<float, 6> bounds{};
    int16_t kind = 0;
    int16_t level = 0;
    int16_t layer = 0;    // 0 street, 1 tram, 2 rail, 3 river, 4 misc
    int16_t subKind = 0;  // the map's style of the layer, -1 never drawn
    int16_t searchable = 1;
    int16_t flag = 0;
    int32_t trafficA = 0;  // the traffic's parameter where the lanes begin (a float)
    int32_t trafficB = 0;  // and where they end
    int16_t trafficC = 0;
    float minimumSpeed = 0.0f;
    float setSpeed = 0.0f;
    float minimumCostBasis = 0.0f;
    std::array<RoadNetLane, 3> lanes{};
    // Eight samples of four lateral offsets; the first and fourth bound the road.
    std::array<std::array<float, 4>, 8> profile{};

    void SetProfile(float a, float b, float c, float d) {
        for (auto& sample : profile)
            sample = {a, b, c, d};
    }
    // The curve parameters between which the traffic's lanes run (the rest
    // lies in the junctions at its ends).
    void SetLaneRange(float t0, float t1) {
        std::memcpy(&trafficA, &t0, 4);
        std::memcpy(&trafficB, &t1, 4);
    }
};

struct RoadNetLink {
    int16_t fromNode = 0;
    int16_t toNode = 0;
    float length = 0.0f;
    int16_t segment = 0;
    int16_t reversed = 0;
    int16_t entrySlot = 0;
    int16_t kind = 0;
    int16_t roadType = 0;
    int16_t oneWay = 0;
    uint16_t permissions = 7;
    float speedValue = 0.0f;
    float costFactorA = 1.0f;
    float costFactorB = 1.0f;
};

struct RoadNetLaneConnection {
    uint32_t sourceKey = 0;  // segment x 65536 + lane
    uint32_t destinationKey = 0;
    RoadNetCurve curve;
    float speedLimit = 0.0f;  // m/s, for the traffic
    float length = 0.0f;
    int16_t cruiseValue = 0;
    int16_t trafficValue = 0;   // the traffic's no-turn word
    uint8_t trafficFlag = 0;    // the traffic's main flag
    float trafficFloat = 0.0f;  // the traffic's stop parameter
};

struct RoadNetJunction {
    int16_t segmentA = 0;
    int16_t segmentB = 0;
    RoadNetCurve curve;
    float parameterA = 0.0f;
    float parameterB = 0.0f;
    float length = 0.0f;
    int16_t sideA = 0;
    int16_t sideB = 0;
    std::array<std::array<float, 2>, 7> corridor{};
    uint16_t allowed = 1;
    float turnCost = 0.0f;
};

class RoadNetWriter {
public:
    static constexpr size_t kHeaderSize = 48;
    static constexpr size_t kNodeSize = 32;
    static constexpr size_t kSegmentSize = 384;
    static constexpr size_t kLinkSize = 44;
    static constexpr size_t kLaneConnectionSize = 80;
    static constexpr size_t kJunctionSize = 136;

    uint32_t magic = 0x52444E54;  // "TNDR"
    uint32_t version = 0x0001000D;
    std::vector<RoadNetNode> nodes;
    std::vector<RoadNetSegment> segments;
    std::vector<RoadNetLink> links;
    std::vector<RoadNetLaneConnection> laneConnections;
    std::vector<RoadNetJunction> junctions;
    std::vector<int16_t> turnTable;

    int AddNode(float x, float y, float z) {
        RoadNetNode node;
        node.position = {x, y, z};
        nodes.push_back(node);
        return static_cast<int>(nodes.size()) - 1;
    }

    // A straight segment between two nodes with a ±10 road profile.
    int AddSegment(int a, int b) {
        return AddSegment(a, b,
                          RoadNetCurve::Straight(nodes[static_cast<size_t>(a)].position,
                                                 nodes[static_cast<size_t>(b)].position));
    }
    int AddSegment(int a, int b, const RoadNetCurve& curve) {
        RoadNetSegment segment;
        segment.startNode = static_cast<int16_t>(a);
        segment.endNode = static_cast<int16_t>(b);
        segment.curve = curve;
        segment.length = curve.ChordLength();
        for (int i = 0; i < 3; ++i) {
            segment.bounds[static_cast<size_t>(i)] =
                std::min(curve.p0[static_cast<size_t>(i)], curve.p1[static_cast<size_t>(i)]);
            segment.bounds[static_cast<size_t>(i + 3)] =
                std::max(curve.p0[static_cast<size_t>(i)], curve.p1[static_cast<size_t>(i)]);
        }
        segment.SetProfile(-10.0f, 0.0f, 0.0f, 10.0f);
        segments.push_back(segment);
        return static_cast<int>(segments.size()) - 1;
    }

    // A link over a segment, forward (from its start node) or reversed.
    int AddLink(int segmentIndex, bool reversed) {
        const RoadNetSegment& segment = segments[static_cast<size_t>(segmentIndex)];
        RoadNetLink link;
        link.fromNode = reversed ? segment.endNode : segment.startNode;
        link.toNode = reversed ? segment.startNode : segment.endNode;
        link.length = segment.length;
        link.segment = static_cast<int16_t>(segmentIndex);
        link.reversed = reversed ? 1 : 0;
        links.push_back(link);
        return static_cast<int>(links.size()) - 1;
    }

    // A straight segment from a to b with a link each way; returns the segment.
    int AddRoad(int a, int b) {
        const int segment = AddSegment(a, b);
        AddLink(segment, false);
        AddLink(segment, true);
        return segment;
    }

    // Orders the links by the node they leave (keeping their order otherwise),
    // fills each node's first link and count, and numbers the links entering
    // each node as their entry slots (in link order).
    void GroupLinks() {
        std::stable_sort(links.begin(), links.end(),
                         [](const RoadNetLink& a, const RoadNetLink& b) { return a.fromNode < b.fromNode; });
        for (RoadNetNode& node : nodes) {
            node.firstLink = 0;
            node.linkCount = 0;
        }
        for (size_t i = 0; i < links.size(); ++i) {
            RoadNetNode& node = nodes[static_cast<size_t>(links[i].fromNode)];
            if (node.linkCount == 0) node.firstLink = static_cast<int16_t>(i);
            ++node.linkCount;
        }
        std::vector<int16_t> entered(nodes.size(), 0);
        for (RoadNetLink& link : links)
            link.entrySlot = entered[static_cast<size_t>(link.toNode)]++;
    }

    // The first link from one node to another, -1 when there is none.
    int LinkIndex(int from, int to) const {
        for (size_t i = 0; i < links.size(); ++i) {
            if (links[i].fromNode == from && links[i].toNode == to) return static_cast<int>(i);
        }
        return -1;
    }

    // Gives a node turn rules: a block of n x n entries (n = its outgoing
    // links) at the end of the turn table, all -1 (no rule).
    void AddTurnBlock(int node) {
        RoadNetNode& n = nodes[static_cast<size_t>(node)];
        n.turnTableBase = static_cast<int16_t>(turnTable.size());
        turnTable.resize(
            turnTable.size() + static_cast<size_t>(n.linkCount) * static_cast<size_t>(n.linkCount), -1);
    }
    // Sets the rule for arriving at node over link `arrival` and leaving by
    // the node's outgoing link `leave` to a new junction curve; returns it.
    int AddTurnRule(int node, int arrival, int leave, uint16_t allowed, float turnCost) {
        RoadNetNode& n = nodes[static_cast<size_t>(node)];
        RoadNetJunction junction;
        junction.segmentA = links[static_cast<size_t>(arrival)].segment;
        junction.segmentB = links[static_cast<size_t>(leave)].segment;
        junction.allowed = allowed;
        junction.turnCost = turnCost;
        junctions.push_back(junction);
        const int index = static_cast<int>(junctions.size()) - 1;
        if (n.junctionCount == 0) n.firstJunction = static_cast<int16_t>(index);
        ++n.junctionCount;
        const int i = leave - n.firstLink;
        turnTable[static_cast<size_t>(n.turnTableBase + links[static_cast<size_t>(arrival)].entrySlot +
                                      n.linkCount * i)] = static_cast<int16_t>(index);
        return index;
    }

    static size_t NodeOffset(size_t i) { return kHeaderSize + i * kNodeSize; }
    size_t SegmentOffset(size_t i) const { return NodeOffset(nodes.size()) + i * kSegmentSize; }
    size_t LinkOffset(size_t i) const { return SegmentOffset(segments.size()) + i * kLinkSize; }
    size_t LaneConnectionOffset(size_t i) const { return LinkOffset(links.size()) + i * kLaneConnectionSize; }
    size_t JunctionOffset(size_t i) const {
        return LaneConnectionOffset(laneConnections.size()) + i * kJunctionSize;
    }
    size_t TurnTableOffset(size_t i) const { return JunctionOffset(junctions.size()) + i * 2; }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        w.U32(magic).U32(version);
        w.I32(static_cast<int32_t>(nodes.size())).I32(static_cast<int32_t>(segments.size()));
        w.I32(static_cast<int32_t>(links.size())).I32(static_cast<int32_t>(laneConnections.size()));
        w.I32(static_cast<int32_t>(junctions.size())).I32(static_cast<int32_t>(turnTable.size()));
        w.Zeros(16);
        for (const RoadNetNode& n : nodes) {
            Vec(w, n.position);
            I16(w, n.firstLink);
            I16(w, n.linkCount);
            I16(w, n.laneConnectionCount);
            I16(w, n.firstLaneConnection);
            I16(w, n.junctionCount);
            I16(w, n.firstJunction);
            I16(w, n.turnTableBase);
            w.Zeros(6);
        }
        for (const RoadNetSegment& s : segments) {
            I16(w, s.startNode);
            I16(w, s.endNode);
            Curve(w, s.curve);
            w.F32(s.length);
            for (float b : s.bounds)
                w.F32(b);
            I16(w, s.kind);
            I16(w, s.level);
            I16(w, s.layer);
            I16(w, s.subKind);
            I16(w, s.searchable);
            I16(w, s.flag);
            w.I32(s.trafficA).I32(s.trafficB);
            w.Zeros(2);
            I16(w, s.trafficC);
            w.F32(s.minimumSpeed).F32(s.setSpeed).F32(s.minimumCostBasis);
            w.Zeros(4);
            for (const RoadNetLane& lane : s.lanes) {
                w.F32(lane.offset).U8(lane.present).U8(lane.direction).U8(lane.trafficValue).U8(0);
                w.I32(lane.trafficA).I32(lane.trafficB).Zeros(8);
            }
            for (const auto& sample : s.profile) {
                w.F32(0.0f);
                for (float v : sample)
                    w.F32(v);
                w.F32(0.0f);
            }
        }
        for (const RoadNetLink& l : links) {
            I16(w, l.fromNode);
            I16(w, l.toNode);
            w.F32(l.length);
            I16(w, l.segment);
            I16(w, l.reversed);
            w.Zeros(2);
            I16(w, l.entrySlot);
            I16(w, l.kind);
            I16(w, l.roadType);
            I16(w, l.oneWay);
            w.U16(l.permissions);
            w.F32(l.speedValue);
            w.Zeros(4);
            w.F32(l.costFactorA).F32(l.costFactorB);
            w.Zeros(4);
        }
        for (const RoadNetLaneConnection& c : laneConnections) {
            w.U32(c.sourceKey).U32(c.destinationKey);
            Curve(w, c.curve);
            w.F32(c.speedLimit).F32(c.length).Zeros(2);
            I16(w, c.cruiseValue);
            I16(w, c.trafficValue);
            w.U8(c.trafficFlag).U8(0).F32(c.trafficFloat).Zeros(4);
        }
        for (const RoadNetJunction& j : junctions) {
            I16(w, j.segmentA);
            I16(w, j.segmentB);
            Curve(w, j.curve);
            w.F32(j.parameterA).F32(j.parameterB).F32(j.length);
            I16(w, j.sideA);
            I16(w, j.sideB);
            for (const auto& c : j.corridor)
                w.F32(c[0]).F32(c[1]);
            w.Zeros(2).U16(j.allowed).F32(j.turnCost).Zeros(4);
        }
        for (int16_t entry : turnTable)
            I16(w, entry);
        return w.bytes();
    }

private:
    static void I16(ByteWriter& w, int16_t v) { w.U16(static_cast<uint16_t>(v)); }
    static void Vec(ByteWriter& w, const Vec3& v) { w.F32(v[0]).F32(v[1]).F32(v[2]); }
    static void Curve(ByteWriter& w, const RoadNetCurve& c) {
        Vec(w, c.p0);
        Vec(w, c.p1);
        Vec(w, c.t0);
        Vec(w, c.t1);
    }
};

// ---------------------------------------------------------------- spline track files

// A track file of a train or helicopter line ("Tracks\\<name>" of a
// variant, magic "LIAR"): a first list kept by its reader, then the road
// network's link indices the line runs over, in driving order.
class SplineTrackWriter {
public:
    uint32_t magic = 0x5241494C;  // file bytes "LIAR"
    std::vector<uint16_t> extraList;
    std::vector<int16_t> links;
    std::optional<int16_t> countOverride;        // written in place of the link count
    std::optional<uint16_t> extraCountOverride;  // written in place of the first list's count

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        w.U32(magic).U16(extraCountOverride.value_or(static_cast<uint16_t>(extraList.size()))).Zeros(2);
        w.U16(static_cast<uint16_t>(countOverride.value_or(static_cast<int16_t>(links.size())))).Zeros(6);
        for (uint16_t e : extraList)
            w.U16(e);
        for (int16_t l : links)
            w.U16(static_cast<uint16_t>(l));
        return w.bytes();
    }
};

// ---------------------------------------------------------------- .tob

struct TobObject {
    int16_t definition = -1;
    uint16_t keptValue16 = 0;
    Vec3 position{};
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row
    float heading = 0.0f;                                      // 112-byte records
    std::array<float, 4> quaternion{0, 0, 0, 1};               // 124-byte records
    uint16_t staticShadow = 0;
    uint16_t cleared = 0;
    uint32_t keptValue32 = 0;
    float scale = 1.0f;
};

class TobWriter {
public:
    bool longRecords = true;  // 124-byte records (scenario version 0x10002 and above)
    std::vector<TobObject> objects;
    int32_t trailingBytes = 0;             // block A
    int32_t trailingEntries = 0;           // block B, 8 bytes each
    std::optional<int32_t> countOverride;  // written in place of the object count

    size_t RecordSize() const { return longRecords ? 124 : 112; }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        w.I32(countOverride.value_or(static_cast<int32_t>(objects.size())));
        w.I32(trailingBytes).I32(trailingEntries).Zeros(4);
        for (const TobObject& o : objects) {
            w.Zeros(32);
            w.U16(static_cast<uint16_t>(o.definition)).U16(o.keptValue16);
            w.F32(o.position[0]).F32(o.position[1]).F32(o.position[2]);
            for (float v : o.rotation)
                w.F32(v);
            if (longRecords) {
                for (float v : o.quaternion)
                    w.F32(v);
            } else {
                w.F32(o.heading);
            }
            w.Zeros(4).U16(o.staticShadow).U16(o.cleared).U32(o.keptValue32).F32(o.scale).Zeros(8);
        }
        w.Zeros(static_cast<size_t>(std::max(trailingBytes, 0)) +
                8 * static_cast<size_t>(std::max(trailingEntries, 0)));
        return w.bytes();
    }
};

// ---------------------------------------------------------------- .trk

struct TrkSegment {
    Vec3 position{};
    float distance = 0.0f;
    float radius = 0.0f;
    std::array<float, 9> orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row; columns side, up, forward
    float idealOffset = 0.0f;
    float idealDistance = 0.0f;
    int16_t leftEdge = -100;  // tenths of a unit
    int16_t rightEdge = 100;
    int16_t roadFlag = 1;
    int16_t thirdExtent = 0;
    int16_t extraValue = 0;   // 76-byte records only
    uint16_t speedMarks = 0;  // 80-byte records only: low byte most, high byte least speed (m/s)
    uint8_t stopByte = 0;     // 80-byte records only
};

struct TrkLightGroup {
    uint16_t segment = 0;
    uint16_t value = 0;
    uint16_t firstLight = 0;
    uint16_t lightCount = 0;
    uint32_t value2 = 0;
};

struct TrkLight {
    Vec3 position{};
    std::array<float, 9> orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float size = 1.0f;
    uint32_t flags = 0;
};

class TrkWriter {
public:
    int32_t closed = 0;
    int32_t version = 0x10001;  // 76-byte records from 0x10000, lights from 0x10001, 80-byte from 0x10002
    std::vector<TrkSegment> segments;  // every record, the end records included
    std::vector<TrkLightGroup> groups;
    std::vector<TrkLight> lights;
    std::optional<int32_t> countOverride;  // written in place of the record count

    size_t RecordSize() const { return version < 0x10000 ? 72 : version < 0x10002 ? 76 : 80; }
    size_t LightBlockOffset() const { return 16 + segments.size() * RecordSize(); }

    // Records at the given points, each facing the next one, with the
    // distances along the track as ideal-line distances. The last record
    // faces like the one before it; on a closed track whose last point is the
    // first one again (the record after the last usable segment) it faces
    // like the first record.
    void SetPoints(const std::vector<Vec3>& points) {
        segments.assign(points.size(), TrkSegment{});
        float distance = 0.0f;
        for (size_t i = 0; i < points.size(); ++i) {
            TrkSegment& s = segments[i];
            s.position = points[i];
            s.distance = distance;
            s.idealDistance = distance;
            if (i + 1 < points.size()) {
                Vec3 f{points[i + 1][0] - points[i][0], points[i + 1][1] - points[i][1],
                       points[i + 1][2] - points[i][2]};
                const float length = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
                distance += length;
                if (length > 0.0f) {
                    for (float& v : f)
                        v /= length;
                } else {
                    f = {0, 0, 1};
                }
                SetFrame(s, f);
            } else if (i > 0) {
                s.orientation = closed != 0 ? segments[0].orientation : segments[i - 1].orientation;
            }
        }
    }

    // A straight track along +z: records every `spacing` units.
    void SetStraight(int recordCount, float spacing) {
        std::vector<Vec3> points;
        for (int i = 0; i < recordCount; ++i)
            points.push_back({0.0f, 0.0f, spacing * static_cast<float>(i)});
        SetPoints(points);
    }

    // Columns side = (f.z, 0, -f.x) normalised, up = f x side, forward f.
    static void SetFrame(TrkSegment& s, const Vec3& f) {
        Vec3 side{f[2], 0.0f, -f[0]};
        const float l = std::sqrt(side[0] * side[0] + side[2] * side[2]);
        if (l > 0.0f) {
            side[0] /= l;
            side[2] /= l;
        } else {
            side = {1, 0, 0};
        }
        const Vec3 up{f[1] * side[2] - f[2] * side[1], f[2] * side[0] - f[0] * side[2],
                      f[0] * side[1] - f[1] * side[0]};
        for (int r = 0; r < 3; ++r) {
            s.orientation[static_cast<size_t>(r * 3 + 0)] = side[static_cast<size_t>(r)];
            s.orientation[static_cast<size_t>(r * 3 + 1)] = up[static_cast<size_t>(r)];
            s.orientation[static_cast<size_t>(r * 3 + 2)] = f[static_cast<size_t>(r)];
        }
    }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        w.I32(countOverride.value_or(static_cast<int32_t>(segments.size())));
        w.I32(closed).I32(version).Zeros(4);
        for (const TrkSegment& s : segments) {
            w.F32(s.position[0]).F32(s.position[1]).F32(s.position[2]);
            w.F32(s.distance).F32(s.radius);
            for (float v : s.orientation)
                w.F32(v);
            w.F32(s.idealOffset).F32(s.idealDistance);
            w.U16(static_cast<uint16_t>(s.leftEdge)).U16(static_cast<uint16_t>(s.rightEdge));
            w.U16(static_cast<uint16_t>(s.roadFlag)).U16(static_cast<uint16_t>(s.thirdExtent));
            if (version >= 0x10002) {
                w.U16(static_cast<uint16_t>(s.extraValue)).U16(s.speedMarks).U8(s.stopByte).Zeros(3);
            } else if (version >= 0x10000) {
                w.U16(static_cast<uint16_t>(s.extraValue)).Zeros(2);
            }
        }
        if (version >= 0x10001) {
            w.Zeros(4)
                .I32(static_cast<int32_t>(groups.size()))
                .I32(static_cast<int32_t>(lights.size()))
                .Zeros(4);
            if (!groups.empty() && !lights.empty()) {
                for (const TrkLightGroup& g : groups) {
                    w.U16(g.segment).U16(g.value).U16(g.firstLight).U16(g.lightCount).U32(g.value2);
                }
                for (const TrkLight& l : lights) {
                    w.F32(l.position[0]).F32(l.position[1]).F32(l.position[2]);
                    for (float v : l.orientation)
                        w.F32(v);
                    w.F32(l.size).U32(l.flags);
                }
            }
        }
        return w.bytes();
    }
};

// ---------------------------------------------------------------- .wyp

struct WypRoute {
    std::string name;  // written into 32 bytes; longer names fill all 32 without a terminator
    uint16_t pointCount = 0;
    uint16_t firstPoint = 0;
};

struct WypPoint {
    uint16_t valueA = 0;
    uint16_t valueB = 0;
    Vec3 position{};
    std::array<float, 9> orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row by row as in the file
    uint16_t segment = 0xFFFF;
    float t = 0.0f;
};

class WypWriter {
public:
    static constexpr size_t kHeaderSize = 32;
    static constexpr size_t kRouteSize = 68;
    static constexpr size_t kPointSize = 84;

    uint32_t magic = 0x57415950;  // file bytes "PYAW"
    int32_t version = 0x10001;
    std::vector<WypRoute> routes;
    std::vector<WypPoint> points;

    size_t RouteOffset(size_t i) const { return kHeaderSize + i * kRouteSize; }
    size_t PointOffset(size_t i) const { return RouteOffset(routes.size()) + i * kPointSize; }

    std::vector<uint8_t> Build() const {
        ByteWriter w;
        w.U32(magic)
            .I32(version)
            .I32(static_cast<int32_t>(routes.size()))
            .I32(static_cast<int32_t>(points.size()));
        w.Zeros(16);
        for (const WypRoute& r : routes) {
            char name[32] = {};
            std::memcpy(name, r.name.data(), std::min<size_t>(r.name.size(), sizeof name));
            w.Raw(name, sizeof name).U16(r.pointCount).U16(r.firstPoint).Zeros(32);
        }
        for (const WypPoint& p : points) {
            w.U16(p.valueA).U16(p.valueB);
            w.F32(p.position[0]).F32(p.position[1]).F32(p.position[2]);
            for (float v : p.orientation)
                w.F32(v);
            w.U16(p.segment).Zeros(2).F32(p.t).Zeros(24);
        }
        return w.bytes();
    }
};

}  // namespace bm::test
