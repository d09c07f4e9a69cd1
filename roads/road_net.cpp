/*
 * Loads a road network from a binary source and prices its links for a cost profile. Load empties
 * the old network, reads the header and tables, checks the indices that join the tables, and only
 * then builds the default costs and sizes the route search. The order matters because
 * BuildLinkCosts follows a link's segment index without checking it. A failure at any stage leaves
 * the network empty rather than half filled.
 */
#include "roads/road_net.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_source.h"
#include "roads/route_search.h"

namespace bm {
namespace {

// Filled straight from the source bytes, so the order and width of the fields are the file format:
// eight 4-byte values and 16 further bytes.
struct RoadNetHeader {
    uint32_t magic;
    uint32_t version;
    int32_t nodeCount;
    int32_t segmentCount;
    int32_t linkCount;
    int32_t laneConnectionCount;
    int32_t junctionCurveCount;
    int32_t turnTableSize;
    uint8_t unread[16];
};
static_assert(sizeof(RoadNetHeader) == kRoadNetHeaderSize);

bool CountInRange(int32_t count, int32_t minimum, int32_t maximum) {
    return count >= minimum && count <= maximum;
}

// A range [first, first + count) inside a table of size entries; an empty
// range is always valid.
bool RangeInTable(int32_t first, int32_t count, size_t size) {
    if (count < 0) return false;
    if (count == 0) return true;
    // Added in 64 bits, as first + count could overflow 32. In a table of 10, first 8 with count 2
    // fits and first 9 does not.
    return first >= 0 && static_cast<int64_t>(first) + count <= static_cast<int64_t>(size);
}

bool IndexInTable(int32_t index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

// A count of zero succeeds without touching the table, which is why the tables must be empty
// beforehand. The entries are read as raw memory, so T has to be a plain record matching the file.
template <typename T>
bool ReadTable(ByteSource& source, std::vector<T>& table, int32_t count) {
    if (count <= 0) return true;
    table.resize(static_cast<size_t>(count));
    return source.ReadExact(table.data(), static_cast<uint64_t>(count) * sizeof(T));
}

}  // namespace

void RoadCosts::SetDefaults() {
    // The reset replaces the whole object, so this one field is carried across it.
    const uint16_t keep = unused;
    *this = RoadCosts{};
    unused = keep;
}

// The factor multiplies a link's cost, and BuildLinkCosts rules the link out when the product is
// negative. Types outside -1 to 6 get the neutral 1.
float RoadCosts::TypeFactor(int32_t roadType) const {
    switch (roadType) {
        case -1:
            return Type_NotInMap;
        case 0:
            return Type_Freeway;
        case 1:
            return Type_SemiFreeway;
        case 2:
            return Type_FederalRoad;
        case 3:
            return Type_MajorStreet;
        case 4:
            return Type_SmallStreet;
        case 5:
            return Type_BypassRoad;
        case 6:
            return Type_BypassNoKI;
        default:
            return 1.0f;
    }
}

RoadNet::RoadNet() : search_(std::make_unique<RouteSearchState>()) {}

// Defined here because deleting through the unique_ptr needs the complete RouteSearchState.
RoadNet::~RoadNet() = default;

// The tables index one another and the search is sized to the links, so all of them are emptied
// together.
void RoadNet::Clear() {
    nodes_ = {};
    links_ = {};
    segments_ = {};
    laneConnections_ = {};
    junctionCurves_ = {};
    turnTable_ = {};
    defaultCosts_ = {};
    search_->Size(0);
}

bool RoadNet::Load(std::string_view path) {
    FileSource source(path);
    if (!source.IsOpen()) {
        Clear();
        return false;
    }
    return Load(source);
}

bool RoadNet::Load(ByteSource& source) {
    Clear();
    if (!ReadTables(source) || !IndicesValid()) {
        Clear();
        return false;
    }
    RoadCosts profile;
    profile.SetDefaults();
    defaultCosts_ = BuildLinkCosts(profile);
    search_->Size(linkCount());
    return true;
}

bool RoadNet::ReadTables(ByteSource& source) {
    RoadNetHeader header;
    if (!source.ReadExact(&header, sizeof header)) return false;
    if (header.magic != kRoadNetMagic || header.version != kRoadNetVersion) return false;
    // Indices between the tables are 16-bit, and route search holds at
    // most kMaxRouteLinks links.
    if (!CountInRange(header.nodeCount, 1, kMaxRoadTableCount) ||
        !CountInRange(header.segmentCount, 1, kMaxRoadTableCount) ||
        !CountInRange(header.linkCount, 1, kMaxRouteLinks) ||
        !CountInRange(header.laneConnectionCount, 0, kMaxRoadTableCount) ||
        !CountInRange(header.junctionCurveCount, 0, kMaxRoadTableCount) ||
        !CountInRange(header.turnTableSize, 0, kMaxRoadTableCount)) {
        return false;
    }
    const uint64_t tableBytes = static_cast<uint64_t>(header.nodeCount) * sizeof(RoadNode) +
                                static_cast<uint64_t>(header.segmentCount) * sizeof(RoadSegment) +
                                static_cast<uint64_t>(header.linkCount) * sizeof(RoadLink) +
                                static_cast<uint64_t>(header.laneConnectionCount) * sizeof(LaneConnection) +
                                static_cast<uint64_t>(header.junctionCurveCount) * sizeof(JunctionCurve) +
                                static_cast<uint64_t>(header.turnTableSize) * sizeof(int16_t);
    // Tested before any table is resized, so a short source with large counts in its header fails
    // without the allocation.
    if (tableBytes > source.Remaining()) return false;
    // The order of the reads is the order of the tables in the file, with segments ahead of links;
    // the first failed read stops the rest.
    return ReadTable(source, nodes_, header.nodeCount) && ReadTable(source, segments_, header.segmentCount) &&
           ReadTable(source, links_, header.linkCount) &&
           ReadTable(source, laneConnections_, header.laneConnectionCount) &&
           ReadTable(source, junctionCurves_, header.junctionCurveCount) &&
           ReadTable(source, turnTable_, header.turnTableSize);
}

bool RoadNet::IndicesValid() const {
    const size_t nodeCount = nodes_.size();
    const size_t segmentCount = segments_.size();
    for (const RoadNode& node : nodes_) {
        if (!RangeInTable(node.firstLink, node.linkCount, links_.size())) return false;
        if (!RangeInTable(node.firstLaneConnection, node.laneConnectionCount, laneConnections_.size())) {
            return false;
        }
        if (!RangeInTable(node.firstJunction, node.junctionCount, junctionCurves_.size())) return false;
        if (node.junctionCount > 0 && node.turnTableBase < 0) return false;
    }
    for (const RoadLink& link : links_) {
        if (!IndexInTable(link.fromNode, nodeCount) || !IndexInTable(link.toNode, nodeCount)) return false;
        if (!IndexInTable(link.segment, segmentCount)) return false;
        // Every turn looked up on arrival over this link must lie in the
        // turn table: base + slot + n x i for the n outgoing links i.
        const RoadNode& entered = nodes_[static_cast<size_t>(link.toNode)];
        if (entered.junctionCount > 0 && entered.linkCount > 0) {
            // The highest entry reachable from this link. With base 10, slot 2 and 3 outgoing
            // links it is 10 + 2 + 3 x 2 = 18, so the table needs at least 19 entries. The node
            // loop has already refused a negative base here, so a slot of at least 0 settles the
            // lower end.
            const int64_t last = static_cast<int64_t>(entered.turnTableBase) + link.entrySlot +
                                 static_cast<int64_t>(entered.linkCount) * (entered.linkCount - 1);
            if (link.entrySlot < 0 || last >= static_cast<int64_t>(turnTable_.size())) return false;
        }
    }
    for (const RoadSegment& segment : segments_) {
        if (!IndexInTable(segment.startNode, nodeCount) || !IndexInTable(segment.endNode, nodeCount))
            return false;
    }
    for (const JunctionCurve& curve : junctionCurves_) {
        if (!IndexInTable(curve.segmentA, segmentCount) || !IndexInTable(curve.segmentB, segmentCount)) {
            return false;
        }
    }
    for (const LaneConnection& connection : laneConnections_) {
        for (const uint32_t key : {connection.sourceKey, connection.destinationKey}) {
            // A key packs the segment in its upper 16 bits and the lane in its lower 16:
            // 0x00050002 is lane 2 of segment 5.
            if ((key >> 16) >= segmentCount ||
                (key & 0xFFFF) >= static_cast<uint32_t>(kRoadLanesPerSegment)) {
                return false;
            }
        }
    }
    // A turn entry is a junction curve or -1 (no curve governs the turn).
    for (const int16_t entry : turnTable_) {
        if (entry != -1 && !IndexInTable(entry, junctionCurves_.size())) return false;
    }
    return true;
}

bool RoadNet::BuildLinkCosts(const RoadCosts& profile, std::span<float> costs) const {
    // Refuses before writing anything, so the caller's costs survive a false return.
    if (links_.empty() || costs.size() < links_.size()) return false;
    for (size_t i = 0; i < links_.size(); ++i) {
        const RoadLink& link = links_[i];
        float& cost = costs[i];
        // Set first so that each continue below leaves the link at -1, meaning the profile rules
        // it out.
        cost = -1.0f;
        float factor = link.costFactorA * link.costFactorB;
        if ((link.permissions & profile.flags) == 0) continue;
        // A profile speed of 0 or less switches this test off.
        if (profile.MaxSpeed > 0.0f && link.speedValue > profile.MaxSpeed) continue;
        if (link.kind >= 2) continue;
        if (link.kind == 0 && link.roadType + 1 >= 0 && link.roadType + 1 <= 7) {
            factor *= profile.TypeFactor(link.roadType);
            // Tested before the one-way factor is applied, since a second negative factor would
            // make the product positive and admit the link again.
            if (factor < 0.0f) continue;
        }
        switch (link.oneWay) {
            case 1:
                factor *= profile.OneWay_Might;
                break;
            case 2:
                factor *= profile.OneWay_Should;
                break;
            case 3:
                factor *= profile.OneWay_MustNot;
                break;
            default:
                break;
        }
        if (factor < 0.0f) continue;
        const float basis = segments_[static_cast<size_t>(link.segment)].minimumCostBasis;
        // The segment's basis sets a lower limit. With length 200 and basis 100, a factor of 1.5
        // costs 30, while a factor of 0.2 would give 4 and is raised to 10.
        cost = std::max(0.1f * link.length * factor, 0.1f * basis);
    }
    return true;
}

std::vector<float> RoadNet::BuildLinkCosts(const RoadCosts& profile) const {
    std::vector<float> costs(links_.size());
    // The table already has the right size, so this is refused only for a network without links,
    // and the result is then empty.
    if (!BuildLinkCosts(profile, std::span<float>(costs))) costs.clear();
    return costs;
}

}  // namespace bm
