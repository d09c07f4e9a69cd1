/*
 * Reads a track's object and road records from raw bytes, checks their counts and sizes, and fills
 * the track objects, segments and lights of the road record. Both LoadTrackFiles overloads run one
 * template, LoadTrack, and differ in where the bytes come from. It reads the objects first, then
 * either turns to a waypoint route or reads the roads and passes both to PrepareTrackGeometry. An
 * unreadable object file just leaves the object list empty, while a damaged road file fails the
 * load. The track's stored path decides whether a repeated load can skip the road file.
 */
#include "roads/track_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/sorts.h"
#include "platform/strings.h"
#include "roads/track_geometry.h"
#include "roads/waypoints.h"

namespace bm {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kShortObjectRecord = 112;
constexpr size_t kLongObjectRecord = 124;
constexpr size_t kShortSegmentRecord = 72;
constexpr size_t kLongSegmentRecord = 76;
constexpr size_t kMarkedSegmentRecord = 80;
constexpr size_t kLightGroupRecord = 12;
// Lights are read straight into TrackLight, so the struct's memory layout is the file layout; a
// field added or moved there changes what is read.
constexpr size_t kLightRecord = sizeof(TrackLight);
constexpr int32_t kMaxTrackLights = 65535;  // a group addresses its lights with 16-bit values
// Larger level grids than this are not taken (about four million cells).
constexpr int64_t kMaxGridCells = int64_t{1} << 22;

// Copies the value out because record fields can sit at unaligned addresses. There is no bounds
// check: the caller makes sure that the value lies inside the record.
template <typename T>
T ReadAt(const uint8_t* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// A grid coordinate as a cell index limited to 0 .. across - 1 (NaN gives 0).
int32_t ClampToGrid(float coordinate, int32_t across) {
    if (!(coordinate >= 0.0f)) return 0;
    // The limit is tested before the cast because converting a float outside the range of int32_t
    // is undefined.
    if (coordinate >= static_cast<float>(across - 1)) return across - 1;
    return static_cast<int32_t>(coordinate);
}

// The two layouts agree up to byte 84. A long record then holds a 16-byte quaternion, a short one
// a single angle about y, so the fields behind it move: staticShadow is read at 104 or 92, scale
// at 112 or 100.
TrackObject ParseTrackObject(const uint8_t* record, bool longRecord) {
    TrackObject object;
    object.definition = ReadAt<int16_t>(record, 32);
    object.keptValue16 = ReadAt<uint16_t>(record, 34);
    std::memcpy(object.position, record + 36, sizeof object.position);
    std::memcpy(object.rotation, record + 48, sizeof object.rotation);
    size_t at = 84;
    if (longRecord) {
        std::memcpy(object.quaternion, record + at, sizeof object.quaternion);
        at += 16;
    } else {
        QuaternionRotationY(ReadAt<float>(record, at), object.quaternion);
        at += 4;
    }
    object.staticShadow = ReadAt<uint16_t>(record, at + 4);
    object.cleared = 0;
    object.keptValue32 = ReadAt<uint32_t>(record, at + 8);
    object.scale = ReadAt<float>(record, at + 12);
    return object;
}

// Has no failure result: a short header, a count below 1 or records that do not fit leave the
// object list empty and the load goes on. The cell table must already be sized and emptied.
void ReadTrackObjects(TrackObjects& objects, const TrackLoadRequest& request, ByteSource& source,
                      std::string_view path) {
    uint8_t header[kHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return;
    int32_t count = ReadAt<int32_t>(header, 0);
    const int32_t trailingBytes = ReadAt<int32_t>(header, 4);
    const int32_t trailingEntries = ReadAt<int32_t>(header, 8);
    if (count < 1) return;
    if (count > kMaxTrackObjects) {
        LogLine("Track objects: %d in \"%.*s\", only the first %d are used\n", count,
                static_cast<int>(path.size()), path.data(), kMaxTrackObjects);
        count = kMaxTrackObjects;
    }
    const bool longRecords = request.scenarioVersion >= kScenarioVersionLongObjects;
    const size_t recordSize = longRecords ? kLongObjectRecord : kShortObjectRecord;
    const uint64_t bytes = static_cast<uint64_t>(count) * recordSize;
    std::vector<uint8_t> records;
    // The size is tested against the bytes left before the buffer is allocated, so a damaged count
    // cannot ask for memory the file could not fill.
    if (bytes <= source.Remaining()) {
        records.resize(static_cast<size_t>(bytes));
        if (!source.ReadExact(records.data(), bytes)) records.clear();
    }
    if (records.empty()) return;

    // Sort the records by grid cell; each cell then holds one range.
    std::vector<IntKeyPair> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* record = records.data() + static_cast<size_t>(i) * recordSize;
        const float x = ReadAt<float>(record, 36);
        const float z = ReadAt<float>(record, 44);
        // Without a grid CellOf gives -1, which becomes key 0 here. The pair's value keeps the
        // record's place in the file.
        order[static_cast<size_t>(i)] = {std::max(objects.CellOf(x, z), 0), i};
    }
    HeapSortByInt(order.data(), count);

    const TrackScenario* scenario = request.scenario;
    const int32_t definitions = scenario != nullptr ? scenario->ObjectDefinitionCount() : 0;
    objects.objects.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const IntKeyPair pair = order[static_cast<size_t>(k)];
        TrackObject& object = objects.objects[static_cast<size_t>(k)];
        object = ParseTrackObject(records.data() + static_cast<size_t>(pair.value) * recordSize, longRecords);
        if (!objects.cells.empty()) {
            TrackObjectCell& cell = objects.cells[static_cast<size_t>(pair.key)];
            // The objects arrive in cell order, so the first one met for a cell starts its range.
            // Sorted keys 2, 2, 5 give cell 2 first 0 and count 2, and cell 5 first 2 and count 1.
            if (cell.count == 0) cell.first = static_cast<uint16_t>(k);
            ++cell.count;
        }
        // Without a scenario definitions is 0, so every object ends with -1 and the scenario
        // pointer is not followed below.
        if (object.definition < -1 || object.definition >= definitions) object.definition = -1;
        if (object.definition >= 0) {
            const int16_t kind = scenario->ObjectDefinitionKind(object.definition);
            // Short records have the shadow flag worked out anew for kind 4, long ones for kinds
            // above 4; other objects keep the flag from the file.
            if ((!longRecords && kind == 4) || (longRecords && kind > 4)) {
                const float above[3] = {object.position[0], object.position[1] + 6.0f, object.position[2]};
                object.staticShadow = scenario->IsInStaticShadow(above) ? 1 : 0;
            }
        }
        // The negated comparison also catches NaN, which becomes 1 like zero, negative and tiny
        // scales.
        if (!(object.scale >= 0.0001f)) object.scale = 1.0f;
    }
    if (trailingBytes > 0 && trailingEntries > 0) {
        // The trailing block is not used; a cut one is dropped as far as it goes.
        source.Skip(static_cast<uint64_t>(trailingBytes) + 8 * static_cast<uint64_t>(trailingEntries));
    }
}

// Resets the segment first, so the fields a shorter record lacks keep their defaults.
void ParseSegment(const uint8_t* record, size_t recordSize, TrackSegment& segment) {
    const bool longRecord = recordSize >= kLongSegmentRecord;
    segment = TrackSegment{};
    std::memcpy(segment.position, record, sizeof segment.position);
    segment.distance = ReadAt<float>(record, 12);
    segment.roadRadius = ReadAt<float>(record, 16);
    std::memcpy(segment.orientation, record + 20, sizeof segment.orientation);
    segment.idealOffset = ReadAt<float>(record, 56);
    segment.idealDistance = ReadAt<float>(record, 60);
    segment.leftEdge = ReadAt<int16_t>(record, 64);
    segment.rightEdge = ReadAt<int16_t>(record, 66);
    segment.roadFlag = ReadAt<int16_t>(record, 68);
    segment.thirdExtent = ReadAt<int16_t>(record, 70);
    segment.extraValue = longRecord ? ReadAt<int16_t>(record, 72) : 0;
    if (recordSize >= kMarkedSegmentRecord) {
        segment.speedMarks = ReadAt<uint16_t>(record, 74);
        segment.stopByte = ReadAt<uint8_t>(record, 76);
    }
}

// The light block: groups with their lights, the lights of a group on a road
// moved 15 units to their side, groups without lights dropped.
bool ReadLights(ByteSource& source, TrackRoads& track, int32_t recordCount) {
    uint8_t header[kHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return false;
    const int32_t groupCount = ReadAt<int32_t>(header, 4);
    const int32_t lightCount = ReadAt<int32_t>(header, 8);
    if (groupCount <= 0 || lightCount <= 0) return true;
    if (groupCount > kMaxTrackLightGroups || lightCount > kMaxTrackLights) return false;
    const uint64_t groupBytes = static_cast<uint64_t>(groupCount) * kLightGroupRecord;
    const uint64_t lightBytes = static_cast<uint64_t>(lightCount) * kLightRecord;
    if (groupBytes + lightBytes > source.Remaining()) return false;
    std::vector<uint8_t> groupRecords(static_cast<size_t>(groupBytes));
    std::vector<TrackLight> lights(static_cast<size_t>(lightCount));
    if (!source.ReadExact(groupRecords.data(), groupBytes)) return false;
    if (!source.ReadExact(lights.data(), lightBytes)) return false;

    std::vector<TrackLightGroup> groups(static_cast<size_t>(groupCount));
    for (int32_t g = 0; g < groupCount; ++g) {
        const uint8_t* record = groupRecords.data() + static_cast<size_t>(g) * kLightGroupRecord;
        TrackLightGroup& group = groups[static_cast<size_t>(g)];
        group.segment = ReadAt<uint16_t>(record, 0);
        group.value = ReadAt<uint16_t>(record, 2);
        group.firstLight = ReadAt<uint16_t>(record, 4);
        group.lightCount = ReadAt<uint16_t>(record, 6);
        group.value2 = ReadAt<uint32_t>(record, 8);
        // Both indices come from the file and are used below without another test, so one bad
        // group rejects the whole block. The segments must have been read before this. The 16-bit
        // operands are added as int, so the sum does not wrap.
        if (group.segment >= recordCount || group.firstLight + group.lightCount > lightCount) return false;
        group.colours.fill(0xFF00FF00u);
        group.fades.fill(-1.0f);
        const bool onRoad = track.segments[group.segment].roadFlag != 0;
        for (int32_t i = group.firstLight; i < group.firstLight + group.lightCount; ++i) {
            TrackLight& light = lights[static_cast<size_t>(i)];
            if (light.size > group.largestLightSize) group.largestLightSize = light.size;
            // The low bits keep the light's own flags; the bits from kTrackLightGroupShift up are
            // replaced by the index of its group.
            light.flags = (light.flags & ((1u << kTrackLightGroupShift) - 1)) |
                          (static_cast<uint32_t>(g) << kTrackLightGroupShift);
            if (onRoad) {
                const float shift = (light.flags & 1) != 0 ? 15.0f : -15.0f;
                for (int k = 0; k < 3; ++k)
                    light.position[k] += shift * light.orientation[k * 3];
            }
        }
    }
    // Drop the groups without lights and renumber the others.
    size_t kept = 0;
    // Lights carry their group's index, so it is rewritten as the gaps close: with light counts 2,
    // 0 and 3, the third group becomes group 1 and so do its lights. kept never passes the group
    // being read, so moving down in place overwrites no group still to come.
    for (TrackLightGroup& group : groups) {
        if (group.lightCount == 0) continue;
        for (int32_t i = group.firstLight; i < group.firstLight + group.lightCount; ++i) {
            TrackLight& light = lights[static_cast<size_t>(i)];
            light.flags = (light.flags & ((1u << kTrackLightGroupShift) - 1)) |
                          (static_cast<uint32_t>(kept) << kTrackLightGroupShift);
        }
        groups[kept++] = group;
    }
    groups.resize(kept);
    track.lightGroups = std::move(groups);
    track.lights = std::move(lights);
    return true;
}

// Takes the file in order: header, segments, then lights if the version has them. On false the
// track may be partly filled, and LoadTrack frees it.
bool ReadTrackRoads(ByteSource& source, TrackRoads& track) {
    uint8_t header[kHeaderSize];
    if (!source.ReadExact(header, sizeof header)) return false;
    const int32_t recordCount = ReadAt<int32_t>(header, 0);
    const bool closed = ReadAt<int32_t>(header, 4) != 0;
    const int32_t version = ReadAt<int32_t>(header, 8);
    // A closed track has one record after its usable segments, an open one
    // two; at least one segment must be usable.
    if (recordCount < (closed ? 2 : 3) || recordCount > kMaxTrackRecords) return false;
    const size_t recordSize = version >= kTrackVersionSpeedMarks    ? kMarkedSegmentRecord
                              : version >= kTrackVersionLongRecords ? kLongSegmentRecord
                                                                    : kShortSegmentRecord;
    const uint64_t bytes = static_cast<uint64_t>(recordCount) * recordSize;
    if (bytes > source.Remaining()) return false;
    std::vector<uint8_t> records(static_cast<size_t>(bytes));
    if (!source.ReadExact(records.data(), bytes)) return false;
    track.segments.resize(static_cast<size_t>(recordCount));
    for (int32_t i = 0; i < recordCount; ++i) {
        ParseSegment(records.data() + static_cast<size_t>(i) * recordSize, recordSize,
                     track.segments[static_cast<size_t>(i)]);
    }
    if (version >= kTrackVersionLights && !ReadLights(source, track, recordCount)) return false;
    track.closed = closed;
    // The records left out of count stay in segments, so segments[count] exists and marks the end
    // of the track. An open file of 102 records gives count 100, a closed one 101.
    track.count = closed ? recordCount - 1 : recordCount - 2;
    return true;
}

// An open track of one usable segment at the scenario's start: two records,
// the second 32 units further along z.
void BuildFallbackTrack(TrackRoads& track, const TrackScenario* scenario) {
    TrackSegment start;
    if (scenario != nullptr) scenario->GetStartPlacement(start.position, start.orientation);
    TrackSegment end = start;
    end.position[2] += 32.0f;
    track.segments = {start, end};
    track.count = 1;
    track.closed = false;
    track.RoadLength = 32.0f;
    track.RoadLengthKi = 32.0f;
}

// RoadLength must be set before this. On an open track the end is the last segment at least 1000
// units before the finish: with a length of 5000, the last whose distance is at most 4000. Where
// no segment qualifies, the first and last ones stand. A closed track returns the defaults.
TrackStartEnd StartAndEnd(const TrackRoads& track) {
    TrackStartEnd result;
    if (track.closed) return result;
    result.start = 0;
    result.end = track.count - 1;
    for (int32_t i = 0; i < track.count; ++i) {
        if (track.segments[static_cast<size_t>(i)].distance >= 480.0f) {
            result.start = i;
            break;
        }
    }
    for (int32_t i = track.count - 1; i >= 0; --i) {
        if (track.segments[static_cast<size_t>(i)].distance <= track.RoadLength - 1000.0f) {
            result.end = i;
            break;
        }
    }
    return result;
}

}  // namespace

// Puts the origin in the middle of the grid and may return values outside it. With 8 cells, 0 lies
// in cell 4 and -1 in cell 3; a plain cast would put both in cell 4.
float TrackObjects::GridCoordinate(float value, int32_t cellsAcross) {
    return std::floor(value / 1024.0f) + static_cast<float>(cellsAcross / 2);
}

// Cells are stored row by row, and points beyond the grid fall into its border cells. On an 8 by 8
// grid, x 1500 and z -1 give column 5, row 3 and cell 29. Without a grid the result is -1.
int32_t TrackObjects::CellOf(float x, float z) const {
    if (columns <= 0 || rows <= 0) return -1;
    const int32_t column = ClampToGrid(GridCoordinate(x, columns), columns);
    const int32_t row = ClampToGrid(GridCoordinate(z, rows), rows);
    return row * columns + column;
}

// Clears the stored path with everything else, so the next load reads its road file again.
void FreeTrackRoads(TrackRoads& track) {
    track = TrackRoads{};
}

void FreeTrackObjects(TrackObjects& objects) {
    objects = TrackObjects{};
}

std::string TrackObjectsPath(std::string_view name, int32_t variant, int32_t trackNumber) {
    const int n = static_cast<int>(name.size());
    return StrFormat("Scenarios\\%.*s\\V%i\\Tracks\\%.*s_%02d.tob", n, name.data(), variant, n, name.data(),
                     trackNumber);
}

std::string TrackRoadsPath(std::string_view name, int32_t variant, int32_t trackNumber) {
    const int n = static_cast<int>(name.size());
    return StrFormat("Scenarios\\%.*s\\V%i\\Tracks\\%.*s_%02d.trk", n, name.data(), variant, n, name.data(),
                     trackNumber);
}

namespace {

// The track load; withFile(path, isRoads, read) hands read the source of a
// file (null: the file is missing) and returns what read returns.
template <typename WithFile>
bool LoadTrack(RoadState& roads, const TrackLoadRequest& request, WithFile&& withFile) {
    // Track objects: the previous ones go, every cell is emptied.
    TrackObjects& objects = roads.trackObjects;
    FreeTrackObjects(objects);
    // Multiplied in 64 bits so that the product cannot overflow before the limit is tested. A
    // refused grid leaves the cell table empty, though objects are still loaded.
    const int64_t cells = static_cast<int64_t>(request.gridColumns) * request.gridRows;
    if (request.gridColumns > 0 && request.gridRows > 0 && cells <= kMaxGridCells) {
        objects.columns = request.gridColumns;
        objects.rows = request.gridRows;
        objects.cells.assign(static_cast<size_t>(cells), TrackObjectCell{});
    }
    const int32_t mode = request.raceMode;
    // Modes 3, 6 and 20 run without track objects. The read's result is dropped because a missing
    // file does not fail the load.
    if (mode != 3 && mode != 6 && mode != 20) {
        const std::string path = TrackObjectsPath(request.scenarioName, request.variant, request.trackNumber);
        withFile(path, false, [&](ByteSource* source) {
            if (source != nullptr) ReadTrackObjects(objects, request, *source, path);
            return true;
        });
    }

    WaypointRoutes& waypoints = roads.waypoints;
    FreeWaypointEntries(waypoints);
    TrackRoads& track = roads.track;
    CheckpointRecords scratch;
    CheckpointRecords& checkpoints = request.checkpoints != nullptr ? *request.checkpoints : scratch;
    const int32_t route = request.trackNumber - 1;

    // Mode 20 needs a route with at least one point but does not activate it here, and it leaves
    // the caller's checkpoint record as it was.
    if (mode == 20) {
        FreeTrackRoads(track);
        return route >= 0 && static_cast<size_t>(route) < waypoints.routes.size() &&
               waypoints.routes[static_cast<size_t>(route)].pointCount >= 1;
    }
    if (mode == 3 || mode == 4) {
        FreeTrackRoads(track);
        if (!ActivateWaypointRoute(waypoints, route, false)) return false;
        BuildTrackWaypointEntries(waypoints, track, mode, checkpoints);
        return true;
    }

    if (request.testCentreFlag != nullptr) {
        *request.testCentreFlag = EqualsNoCase(request.scenarioName, "testcenter") &&
                                          (request.trackNumber == 1 || request.trackNumber == 17)
                                      ? 1
                                      : 0;
    }

    const std::string path = TrackRoadsPath(request.scenarioName, request.variant, request.trackNumber);
    // The same path as last time keeps the segments in memory. The start placement and
    // trackStartEnd are then not written again.
    const bool reload = track.loaded() && track.path == path;
    if (!reload) {
        FreeTrackRoads(track);
        track.path = path;
        bool found = false;
        const bool ok = withFile(path, true, [&](ByteSource* source) {
            // withFile returns false for a missing and a damaged file alike; found tells them
            // apart, since the first gets the fallback track and the second fails the load.
            found = source != nullptr;
            return found && ReadTrackRoads(*source, track);
        });
        if (!found) {
            BuildFallbackTrack(track, request.scenario);
        } else if (!ok) {
            FreeTrackRoads(track);
            return false;
        } else {
            const TrackSegment& second = track.segments[1];
            if (request.scenario != nullptr)
                request.scenario->SetStartPlacement(second.position, second.orientation);
            const TrackSegment& end = track.segments[static_cast<size_t>(track.count)];
            track.RoadLength = end.distance;
            track.RoadLengthKi = end.idealDistance;
            LogLine("RoadLengthKi: %.1f\nRoadLength: %.1f\nRoadSize: %i\n",
                    static_cast<double>(track.RoadLengthKi), static_cast<double>(track.RoadLength),
                    track.count);
        }
        if (request.trackStartEnd != nullptr) *request.trackStartEnd = StartAndEnd(track);
    }
    // Runs on a reload too, because the track objects were read anew and need their segments
    // assigned again. The radii are left out then, as they were already smoothed in place.
    PrepareTrackGeometry(track, objects, request.scenario, !reload);
    BuildTrackWaypointEntries(waypoints, track, mode, checkpoints);
    return true;
}

}  // namespace

bool LoadTrackFiles(RoadState& roads, const TrackLoadRequest& request) {
    return LoadTrack(roads, request, [](const std::string& path, bool, auto&& read) {
        FileSource source(path);
        return read(source.IsOpen() ? &source : nullptr);
    });
}

// The paths still decide about a reload here: while the track is loaded, a second call with the
// same names and numbers does not read trackRoads, even if it holds other bytes.
bool LoadTrackFiles(RoadState& roads, const TrackLoadRequest& request, ByteSource* objects,
                    ByteSource* trackRoads) {
    return LoadTrack(roads, request, [&](const std::string&, bool isRoads, auto&& read) {
        return read(isRoads ? trackRoads : objects);
    });
}

}  // namespace bm
