#pragma once
// The road network of a scenario ("Tracks\Roads.net" of its variant folder):
// a directed graph of nodes and links laid over road segments whose geometry
// is a Hermite curve, with lanes, cross-section profiles, junction curves,
// lane connections and a turn table. The computer drivers plan their routes
// on it; the traffic graph, the minimap and the trigger system read it.
//
// Thread rule: loaded on the race loading thread while the main thread
// leaves it alone; afterwards read (and searched) by the main thread only.
// Between load and unload the tables do not change.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "roads/hermite.h"

namespace bm {

// The file's records, held in memory exactly as they stand in the file.
// Indices between tables are 16-bit; -1 means none.

struct RoadNode {
    float position[3];
    int16_t firstLink;  // the node's outgoing links are consecutive
    int16_t linkCount;
    int16_t laneConnectionCount;  // traffic graph
    int16_t firstLaneConnection;
    int16_t junctionCount;  // 0: the node has no turn rules
    int16_t firstJunction;
    int16_t turnTableBase;  // base of the node's block in the turn table
    uint8_t unread[6];
};
static_assert(sizeof(RoadNode) == 32);

struct RoadLink {
    int16_t fromNode;
    int16_t toNode;
    float length;
    int16_t segment;
    int16_t reversed;  // non-zero: runs the segment from p1 to p0
    uint8_t unread12[2];
    int16_t entrySlot;     // row of the link in the turn table block of the node it enters
    int16_t kind;          // 0 and 1 drivable; 2 and above closed to route search
    int16_t roadType;      // -1 .. 6, see the road-type factors of RoadCosts
    int16_t oneWay;        // 0 none; 1, 2, 3 travel against it costs OneWay_Might, _Should, _MustNot
    uint16_t permissions;  // 1 player routes, 2 AI routes, 4 cruising
    float speedValue;      // compared with a profile's MaxSpeed
    uint8_t unread28[4];
    float costFactorA;
    float costFactorB;
    uint8_t unread40[4];
};
static_assert(sizeof(RoadLink) == 44);

struct RoadLane {
    float offset;  // lateral offset of the lane centre along (Tz, 0, -Tx)
    uint8_t present;
    uint8_t direction;  // non-zero: the lane runs from p1 to p0
    uint8_t trafficValue;
    uint8_t unread7;
    int32_t trafficA;
    int32_t trafficB;
    uint8_t unread16[8];
};
static_assert(sizeof(RoadLane) == 24);

struct RoadProfileSample {
    float unread0;
    float offsets[4];  // across the road; the first and fourth bound the surface
    float unread20;
};
static_assert(sizeof(RoadProfileSample) == 24);

inline constexpr int32_t kRoadLanesPerSegment = 3;
inline constexpr int32_t kRoadProfileSamples = 8;  // sample k at t = k / 7

struct RoadSegment {
    int16_t startNode;  // node at p0
    int16_t endNode;    // node at p1
    HermiteSegment curve;
    float length;
    float bounds[6];  // min x, y, z, max x, y, z
    int16_t kind;     // 0 ordinary; 1 drivable but not for traffic; 2+ not for positions or planning
    int16_t level;
    int16_t layer;       // the map's layer: 0 street, 1 tram, 2 rail, 3 river, 4 misc
    int16_t subKind;     // the map's style within the layer; negative: never drawn
    int16_t searchable;  // non-zero: nearest-road searches consider the segment
    int16_t flag;
    int32_t trafficA;
    int32_t trafficB;
    uint8_t unread100[2];
    int16_t trafficC;
    float minimumSpeed;  // m/s, 0 none
    float setSpeed;      // m/s, 0 none
    float minimumCostBasis;
    uint8_t unread116[4];
    RoadLane lanes[kRoadLanesPerSegment];
    RoadProfileSample profile[kRoadProfileSamples];
};
static_assert(sizeof(RoadSegment) == 384);

struct JunctionCurve {
    int16_t segmentA;
    int16_t segmentB;
    HermiteSegment curve;  // from A to B
    float parameterA;      // where the curve attaches on A
    float parameterB;
    float length;
    int16_t sideA;
    int16_t sideB;
    float corridor[7][2];  // lower and upper lateral offset at seven samples
    uint8_t unread124[2];
    uint16_t allowed;  // 0 forbids the turn to route search
    float turnCost;
    uint8_t unread132[4];
};
static_assert(sizeof(JunctionCurve) == 136);

struct LaneConnection {
    uint32_t sourceKey;       // segment x 65536 + lane (0 .. 2)
    uint32_t destinationKey;  // same packing
    HermiteSegment curve;
    uint8_t unread56[4];
    float length;
    uint8_t unread64[2];
    int16_t cruiseValue;
    int16_t trafficValue;
    uint8_t trafficFlag;
    uint8_t unread71;
    float trafficFloat;
    uint8_t unread76[4];
};
static_assert(sizeof(LaneConnection) == 80);

// The route-cost profile of a car (a new profile holds the defaults). A
// negative road-type or one-way factor closes the links it applies to.
struct RoadCosts {
    static constexpr uint16_t FlagPlayer = 1;
    static constexpr uint16_t FlagKi = 2;
    static constexpr uint16_t FlagCruise = 4;

    float MaxSpeed = 0.0f;  // links with a higher speed value are closed; 0 = no limit
    uint16_t flags = 0x7FFF;
    uint16_t unused = 0;
    float OneWay_Might = 1.5f;
    float OneWay_Should = 3.0f;
    float OneWay_MustNot = 100.0f;
    float Type_NotInMap = 1.0f;  // road type -1
    float Type_Freeway = 1.0f;
    float Type_SemiFreeway = 1.0f;
    float Type_FederalRoad = 1.0f;
    float Type_MajorStreet = 1.0f;
    float Type_SmallStreet = 1.0f;
    float Type_BypassRoad = 1.0f;
    float Type_BypassNoKI = -1.0f;  // road type 6

    // MaxSpeed 0, flags 0x7FFF, one-way 1.5, 3, 100, road types 1 except
    // BypassNoKI -1. The unused bytes are left as they are.
    void SetDefaults();
    // The factor of road type -1 .. 6.
    float TypeFactor(int32_t roadType) const;
};
static_assert(sizeof(RoadCosts) == 52);

// Largest table the 16-bit indices can address, and the largest link count
// that route search holds (its heap and records keep links in 16 bits; the
// storage is sized for each network at its load).
inline constexpr int32_t kMaxRoadTableCount = 32767;
inline constexpr int32_t kMaxRouteLinks = kMaxRoadTableCount;

inline constexpr uint32_t kRoadNetMagic = 0x52444E54;  // "TNDR"
inline constexpr uint32_t kRoadNetVersion = 0x0001000D;
inline constexpr size_t kRoadNetHeaderSize = 48;

class ByteSource;
struct RouteSearchState;

class RoadNet {
public:
    RoadNet();
    ~RoadNet();
    RoadNet(const RoadNet&) = delete;
    RoadNet& operator=(const RoadNet&) = delete;

    // Reads a Roads.net file. False, with the network cleared, when its
    // header is wrong, a table is short, or a count or an index between the
    // tables is out of range (a network route search cannot hold is refused
    // too).
    [[nodiscard]] bool Load(ByteSource& source);
    // The same for a game path read through the file reader; false also
    // when the file is missing.
    [[nodiscard]] bool Load(std::string_view path);
    // Frees all tables; all counts 0.
    void Clear();

    // Travel cost of every link under a profile, in tenths of game units,
    // -1 for a closed link. Writes costs.size() must be at least the link
    // count; false (nothing written) when it is smaller or the network is
    // empty.
    [[nodiscard]] bool BuildLinkCosts(const RoadCosts& profile, std::span<float> costs) const;
    // The same into a new array of one float per link (empty for an empty
    // network).
    std::vector<float> BuildLinkCosts(const RoadCosts& profile) const;

    // A* search over links from start to goal. Fills nodes[0..k] with the
    // nodes and, when links is not empty, links[0..k-1] with the links of a
    // route of k links; returns k + 1. Returns 0 when start equals goal, when
    // no route exists, when k + 1 exceeds nodes.size() (or k exceeds a given
    // links.size()), or for indices outside the network. costs: one float per
    // link, negative = closed; empty means the default costs.
    int32_t FindRoute(int32_t start, int32_t goal, std::span<int16_t> nodes, std::span<int16_t> links = {},
                      std::span<const float> costs = {});
    // The node's first outgoing link that enters the other node; 0 when
    // there is none (callers pass adjacent nodes).
    int32_t FindLink(int32_t node, int32_t otherNode) const;

    // Nearest searchable segment (kind below 2) to a point, over the segments
    // of the given links or, with no links, over all segments; height
    // differences weigh three times. Segment 0 and t = 0 when nothing is
    // found. When t is wanted it is refined on the winner and clamped to 0..1.
    int32_t FindNearestSegment(const float point[3], std::span<const int16_t> links = {},
                               float* t = nullptr) const;
    // Nearest of nine samples per open link (cost not negative) to a point;
    // link 0 and t = 0 when no link is open. t is the segment's parameter.
    // costs: one per link; empty means the default costs.
    int32_t FindNearestLinkSample(const float point[3], std::span<const float> costs, float* t) const;

    int32_t nodeCount() const { return static_cast<int32_t>(nodes_.size()); }
    int32_t linkCount() const { return static_cast<int32_t>(links_.size()); }
    int32_t segmentCount() const { return static_cast<int32_t>(segments_.size()); }
    int32_t laneConnectionCount() const { return static_cast<int32_t>(laneConnections_.size()); }
    int32_t junctionCurveCount() const { return static_cast<int32_t>(junctionCurves_.size()); }
    int32_t turnTableSize() const { return static_cast<int32_t>(turnTable_.size()); }

    std::span<const RoadNode> nodes() const { return nodes_; }
    std::span<const RoadLink> links() const { return links_; }
    std::span<const RoadSegment> segments() const { return segments_; }
    std::span<const LaneConnection> laneConnections() const { return laneConnections_; }
    std::span<const JunctionCurve> junctionCurves() const { return junctionCurves_; }
    std::span<const int16_t> turnTable() const { return turnTable_; }
    // Built from the default profile at load.
    std::span<const float> defaultLinkCosts() const { return defaultCosts_; }

private:
    [[nodiscard]] bool ReadTables(ByteSource& source);
    bool IndicesValid() const;

    std::vector<RoadNode> nodes_;
    std::vector<RoadLink> links_;
    std::vector<RoadSegment> segments_;
    std::vector<LaneConnection> laneConnections_;
    std::vector<JunctionCurve> junctionCurves_;
    std::vector<int16_t> turnTable_;
    std::vector<float> defaultCosts_;
    std::unique_ptr<RouteSearchState> search_;  // the route search's storage, sized at load
};

}  // namespace bm
