#pragma once
// Loading a scenario's track: the track objects of
// "Scenarios\<name>\V<variant>\Tracks\<name>_<track>.tob" and the track roads
// of the ".trk" file beside it, or the waypoint route that some race modes
// drive instead, then the derived geometry and the checkpoint entries.

#include <cstdint>
#include <string>
#include <string_view>

#include "race/track_records.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"

namespace bm {

class ByteSource;

inline constexpr int32_t kTrackVersionLongRecords = 0x10000;  // 76-byte segment records from here
inline constexpr int32_t kTrackVersionLights = 0x10001;       // light block from here
inline constexpr int32_t kTrackVersionSpeedMarks = 0x10002;   // 80-byte records with speed marks from here
inline constexpr uint32_t kScenarioVersionLongObjects = 0x10002;  // 124-byte ".tob" records from here
inline constexpr int32_t kMaxTrackRecords = 32767;                // track indices are 16-bit

// What the track load takes from the scenario load and race control.
struct TrackLoadRequest {
    std::string_view scenarioName;
    int32_t variant = 1;
    int32_t trackNumber = 0;
    uint32_t scenarioVersion = 0;  // selects the ".tob" record size and shadow rule
    int32_t gridColumns = 0;       // level grid: cells of 1024 units centred on the origin
    int32_t gridRows = 0;
    int32_t raceMode = 0;
    TrackScenario* scenario = nullptr;  // object definitions, shadow test, start placement; null = none
    // Race control's records written by the load; null ones are skipped.
    uint8_t* testCentreFlag = nullptr;
    TrackStartEnd* trackStartEnd = nullptr;
    CheckpointRecords* checkpoints = nullptr;
};

std::string TrackObjectsPath(std::string_view scenarioName, int32_t variant, int32_t trackNumber);
std::string TrackRoadsPath(std::string_view scenarioName, int32_t variant, int32_t trackNumber);

// Loads the track. False fails the scenario load: a ".trk" file that is cut
// short or malformed, race mode 20 without a waypoint route of the track's
// number, or race modes 3 and 4 whose route cannot be activated. A missing
// ".tob" leaves no track objects; a missing ".trk" gives a short straight
// track at the scenario's start. The same ".trk" path as loaded last is not
// read again.
[[nodiscard]] bool LoadTrackFiles(RoadState& roads, const TrackLoadRequest& request);

// The same load with the bytes of the ".tob" and ".trk" files given instead
// of read from the paths (null: the file is missing).
[[nodiscard]] bool LoadTrackFiles(RoadState& roads, const TrackLoadRequest& request, ByteSource* objects,
                                  ByteSource* trackRoads);

}  // namespace bm
