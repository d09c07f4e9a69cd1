/*
 * Reads waypoint routes from a file and turns either one of them or the track itself into the list
 * of entries in use. Loading fills routes and points and ties each point to a segment of the road
 * net, or to none. Activating a route copies its points into entries, so a route must be loaded
 * first, but the entries do not depend on the points afterwards. Track entries come straight from
 * segments and also fill the checkpoint records. Each new list is built aside, linked and then
 * moved in, with the changed flag set.
 */
#include "roads/waypoints.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_source.h"

namespace bm {
namespace {

// Sizes as stored in the file. The reader steps by the full record size although it uses just some
// of the bytes: 16 of the header, for example.
constexpr size_t kWaypointHeaderSize = 32;
constexpr size_t kRouteRecordSize = 68;
constexpr size_t kPointRecordSize = 84;
constexpr int32_t kSegmentsPerCheckpoint = 94;

template <typename T>
T ReadWaypointValue(const uint8_t* bytes, size_t offset) {
    // Copying the bytes works at any alignment. The caller must make sure that the value lies
    // inside the buffer.
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The two arrays must not overlap: the first row's results would overwrite elements still to be
// read.
void Transpose3(const float in[9], float out[9]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[c * 3 + r] = in[r * 3 + c];
    }
}

bool ReadWaypointRecords(ByteSource& source, int32_t version, int32_t routeCount, int32_t pointCount,
                         const RoadNet& net, WaypointRoutes& waypoints) {
    const uint64_t routeBytes = static_cast<uint64_t>(routeCount) * kRouteRecordSize;
    const uint64_t pointBytes = static_cast<uint64_t>(pointCount) * kPointRecordSize;
    // Checked before the buffer is allocated, so a short file with large counts fails without
    // claiming the memory.
    if (routeBytes + pointBytes > source.Remaining()) return false;

    std::vector<uint8_t> bytes(static_cast<size_t>(routeBytes + pointBytes));
    if (!source.ReadExact(bytes.data(), bytes.size())) return false;
    waypoints.routes.resize(static_cast<size_t>(routeCount));
    for (int32_t i = 0; i < routeCount; ++i) {
        const uint8_t* record = bytes.data() + static_cast<size_t>(i) * kRouteRecordSize;
        WaypointRoute& route = waypoints.routes[static_cast<size_t>(i)];
        // At most 31 characters; a name without its terminator is cut there.
        const void* end = std::memchr(record, 0, sizeof route.name - 1);
        const size_t length = end != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(end) - record)
                                             : sizeof route.name - 1;
        std::memcpy(route.name, record, length);
        route.name[length] = '\0';
        const uint16_t count = ReadWaypointValue<uint16_t>(record, 32);
        const uint16_t first = ReadWaypointValue<uint16_t>(record, 34);
        // The sum is formed in 32 bits and cannot wrap. First 90 with count 20 fails on 100
        // points. An empty route may hold any first index, which is replaced by 0 below.
        if (count > 0 && static_cast<int32_t>(first) + count > pointCount) return false;
        route.pointCount = static_cast<int16_t>(count);
        route.firstPoint = count > 0 ? static_cast<int16_t>(first) : 0;
    }
    waypoints.points.resize(static_cast<size_t>(pointCount));
    for (int32_t i = 0; i < pointCount; ++i) {
        const uint8_t* record = bytes.data() + routeBytes + static_cast<size_t>(i) * kPointRecordSize;
        Waypoint& point = waypoints.points[static_cast<size_t>(i)];
        point.valueA = ReadWaypointValue<uint16_t>(record, 0);
        point.valueB = ReadWaypointValue<uint16_t>(record, 2);
        std::memcpy(point.position, record + 4, sizeof point.position);
        float orientation[9];
        std::memcpy(orientation, record + 16, sizeof orientation);
        // Kept transposed in the point; activation transposes again, so an entry gets the order of
        // the file.
        Transpose3(orientation, point.orientation);
        // This version has its segment and t computed from the position; the others bring both in
        // the record.
        if (version == kWaypointVersionComputed) {
            if (net.segmentCount() > 0) {
                point.segment = static_cast<uint16_t>(net.FindNearestSegment(point.position, {}, &point.t));
            } else {
                point.segment = 0xFFFF;
                point.t = 0.0f;
            }
        } else {
            point.segment = ReadWaypointValue<uint16_t>(record, 52);
            point.t = ReadWaypointValue<float>(record, 56);
            // 0xFFFF means no segment and passes. Any other index outside the net rejects the
            // whole file, as it does not fit the loaded roads.
            if (point.segment != 0xFFFF && point.segment >= net.segmentCount()) return false;
        }
    }
    return true;
}

// Fills the next-entry positions and has-next flags of a finished list.
void LinkEntries(std::vector<WaypointEntry>& entries) {
    // The last entry has no successor: its flag is 0 and its next position stays as it was.
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool hasNext = i + 1 < entries.size();
        entries[i].hasNext = hasNext ? 1 : 0;
        if (hasNext)
            std::memcpy(entries[i].nextPosition, entries[i + 1].position, sizeof entries[i].nextPosition);
    }
}

// Makes an entry from a segment's start. It has no target, and the mark is 0xFFFF at the ends of
// the list and 0 between them.
WaypointEntry TrackEntry(const TrackSegment& segment, uint16_t index, bool end) {
    WaypointEntry entry;
    entry.target = -1;
    entry.valueB = 0;
    entry.mark = end ? 0xFFFF : 0;
    entry.index = index;
    std::memcpy(entry.position, segment.position, sizeof entry.position);
    std::memcpy(entry.orientation, segment.orientation, sizeof entry.orientation);
    return entry;
}

}  // namespace

void FreeWaypointRoutes(WaypointRoutes& waypoints) {
    waypoints.routes = {};
    waypoints.points = {};
    FreeWaypointEntries(waypoints);
}

// Sets the changed flag even if the list was already empty; the active route index and the
// activation count stay.
void FreeWaypointEntries(WaypointRoutes& waypoints) {
    waypoints.entries = {};
    waypoints.changed = 1;
}

bool LoadWaypointFile(WaypointRoutes& waypoints, const RoadNet& net, std::string_view path) {
    // Emptied before the file is opened, so a failed open does not leave the previous file's
    // routes behind.
    waypoints.routes = {};
    waypoints.points = {};
    FileSource source(path);
    return source.IsOpen() && LoadWaypointFile(waypoints, net, source);
}

bool LoadWaypointFile(WaypointRoutes& waypoints, const RoadNet& net, ByteSource& source) {
    waypoints.routes = {};
    waypoints.points = {};
    const bool ok = [&] {
        uint8_t header[kWaypointHeaderSize];
        if (!source.ReadExact(header, sizeof header)) return false;
        const uint32_t magic = ReadWaypointValue<uint32_t>(header, 0);
        const int32_t version = ReadWaypointValue<int32_t>(header, 4);
        const int32_t routeCount = ReadWaypointValue<int32_t>(header, 8);
        const int32_t pointCount = ReadWaypointValue<int32_t>(header, 12);
        if (magic != kWaypointMagic || version > kWaypointVersionMax) return false;
        // Limits both counts before they are used for sizes; a negative one would become huge when
        // cast to unsigned.
        if (routeCount < 0 || routeCount > kMaxWaypoints || pointCount < 0 || pointCount > kMaxWaypoints) {
            return false;
        }
        return ReadWaypointRecords(source, version, routeCount, pointCount, net, waypoints);
    }();
    // The record reader can fail halfway with routes already filled in, so every failure ends with
    // both lists empty. The entries in use are not touched.
    if (!ok) {
        waypoints.routes = {};
        waypoints.points = {};
    }
    return ok;
}

bool ActivateWaypointRoute(WaypointRoutes& waypoints, int32_t routeIndex, bool plain) {
    waypoints.entries = {};
    // Counted and flagged before the index is checked: an index outside the routes, such as -1,
    // switches the current route off and returns false.
    ++waypoints.activations;
    waypoints.changed = 1;
    waypoints.activeRoute = routeIndex;
    if (routeIndex < 0 || static_cast<size_t>(routeIndex) >= waypoints.routes.size()) return false;
    const WaypointRoute& route = waypoints.routes[static_cast<size_t>(routeIndex)];
    // A negative point count gives an empty list instead of a huge size; activation still
    // succeeds.
    std::vector<WaypointEntry> entries(static_cast<size_t>(std::max<int16_t>(route.pointCount, 0)));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Waypoint& point = waypoints.points[static_cast<size_t>(route.firstPoint) + i];
        WaypointEntry& entry = entries[i];
        Transpose3(point.orientation, entry.orientation);
        std::memcpy(entry.position, point.position, sizeof entry.position);
        entry.index = static_cast<uint16_t>(i);
        // A plain activation drops the point's target and mark but keeps valueB.
        entry.target = plain ? -1 : static_cast<int16_t>(point.valueA);
        entry.mark = plain ? 0 : 0xFFFF;
        entry.valueB = point.valueB;
    }
    LinkEntries(entries);
    waypoints.entries = std::move(entries);
    return true;
}

void BuildTrackWaypointEntries(WaypointRoutes& waypoints, const TrackRoads& track, int32_t raceMode,
                               CheckpointRecords& checkpoints) {
    if (raceMode == 5 || raceMode == 9) {
        // An open track leaves out its last 50 segments, so the final entry lies before the road's
        // end. With 50 or fewer, the records are still reset and the list becomes empty.
        const int32_t n = track.closed ? track.count : track.count - 50;
        for (CheckpointRecord& record : checkpoints.records)
            record = CheckpointRecord{};
        std::vector<WaypointEntry> entries;
        if (n > 0 && track.loaded()) {
            // One entry every 94 segments; a longer track spreads the
            // entries wider so that the checkpoint records hold them all.
            int32_t step = kSegmentsPerCheckpoint;
            // Rounded up: 1000 segments give 1093 / 94 = 11 entries.
            int32_t count = (n + step - 1) / step;
            if (count > kCheckpointRecordCount) {
                // If there were 100 records, 9450 segments would need 101 entries; the step
                // becomes 9549 / 100 = 95 and the count 9544 / 95 = 100.
                step = (n + kCheckpointRecordCount - 1) / kCheckpointRecordCount;
                count = (n + step - 1) / step;
            }
            entries.reserve(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                const bool last = i == count - 1;
                // The last entry is moved to the final segment: with 1000 segments, entry 9 is at
                // 846 and entry 10 at 999 instead of 940.
                const int32_t segment = last ? n - 1 : step * i;
                entries.push_back(TrackEntry(track.segments[static_cast<size_t>(segment)],
                                             static_cast<uint16_t>(i), i == 0 || last));
                checkpoints.records[static_cast<size_t>(i)] = {static_cast<int16_t>(segment), 0.0f};
            }
        }
        LinkEntries(entries);
        waypoints.entries = std::move(entries);
        waypoints.changed = 1;
    }
    // The flag is a request on entry and a result on return: it is cleared here and set again if
    // the two entries were made. This runs after the block above, so entries built there, or a
    // route already active, take precedence.
    if (checkpoints.startToEnd != 0) {
        checkpoints.startToEnd = 0;
        if (waypoints.entries.empty() && track.loaded() && !track.closed) {
            std::vector<WaypointEntry> entries;
            entries.push_back(TrackEntry(track.segments[0], 0, true));
            // The record after the last usable segment marks the end of the open road.
            entries.push_back(TrackEntry(track.segments[static_cast<size_t>(track.count)], 1, true));
            LinkEntries(entries);
            waypoints.entries = std::move(entries);
            waypoints.changed = 1;
            checkpoints.waypointOption = 5;
            checkpoints.startToEnd = 1;
        }
    }
}

}  // namespace bm
