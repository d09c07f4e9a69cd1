#pragma once
// Waypoint routes: the named routes of oriented points of a scenario
// variant's ".wyp" file, the active route's expanded entries that the race
// rules, objectives, computer drivers and the minimap follow, and the entries
// that the checkpoint race modes take from the track roads.
//
// Thread rule: loaded and activated on the race loading thread while the
// main thread waits, later activated and read by the main thread only.

#include <cstdint>
#include <string_view>
#include <vector>

#include "race/track_records.h"
#include "roads/road_net.h"
#include "roads/track_roads.h"

namespace bm {

class ByteSource;

inline constexpr uint32_t kWaypointMagic = 0x57415950;        // file bytes "PYAW"
inline constexpr int32_t kWaypointVersionComputed = 0x10000;  // road positions computed at load
inline constexpr int32_t kWaypointVersionMax = 0x10001;
inline constexpr int32_t kMaxWaypoints = 32767;  // indices are 16-bit

struct WaypointRoute {
    char name[32] = {};  // always terminated
    int16_t firstPoint = 0;
    int16_t pointCount = 0;
};

struct Waypoint {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float orientation[9] = {};  // the file's columns as rows
    uint16_t valueA = 0;
    uint16_t valueB = 0;
    uint16_t segment = 0xFFFF;  // road-network segment, 0xFFFF none
    float t = 0.0f;             // parameter on that segment
};

struct WaypointEntry {
    int16_t target = -1;  // value A of the point, or -1
    uint16_t valueB = 0;
    uint16_t mark = 0xFFFF;               // 0xFFFF, or 0 in plain mode and between the ends of track entries
    uint16_t markerModel = 0xFFFF;        // 0xFFFF none; the race sets the stop or no-stop marker
    uint16_t secondMarkerModel = 0xFFFF;  // the marker beside it, 0xFFFF none (set by the race)
    uint8_t reached = 0;
    uint8_t hasNext = 0;
    uint16_t index = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float nextPosition[3] = {0.0f, 0.0f, 0.0f};
    float orientation[9] = {};  // row by row as in the file
    float value0 = 0.0f;
    float value1 = -1.0f;
};

struct WaypointRoutes {
    std::vector<WaypointRoute> routes;
    std::vector<Waypoint> points;
    std::vector<WaypointEntry> entries;  // of the active route
    int32_t activeRoute = -1;
    uint8_t changed = 0;      // set whenever the entries are rebuilt or freed; readers clear it
    int32_t activations = 0;  // counts every activation
};

// Reads a ".wyp" file. False, leaving no routes, when the file is missing or
// cut short, its magic or version is wrong, or a route's points or a point's
// road segment lie outside the file or the network. Points of version
// 0x10000 files get their road segment from the network.
[[nodiscard]] bool LoadWaypointFile(WaypointRoutes& waypoints, const RoadNet& net, ByteSource& source);
[[nodiscard]] bool LoadWaypointFile(WaypointRoutes& waypoints, const RoadNet& net, std::string_view path);
// Frees the routes and points (and the entries).
void FreeWaypointRoutes(WaypointRoutes& waypoints);
// Frees the active entries and marks them changed.
void FreeWaypointEntries(WaypointRoutes& waypoints);

// Makes a route the active one: one entry per point. False, leaving no
// entries, for an index outside the routes. Plain entries carry no target.
[[nodiscard]] bool ActivateWaypointRoute(WaypointRoutes& waypoints, int32_t route, bool plain);

// The entries that the checkpoint race modes (5 and 9) take from the track
// roads, one every 94 segments (spread wider when 48 checkpoint records would
// not hold them), and the start-to-end pair that race control may ask for.
void BuildTrackWaypointEntries(WaypointRoutes& waypoints, const TrackRoads& track, int32_t raceMode,
                               CheckpointRecords& checkpoints);

}  // namespace bm
