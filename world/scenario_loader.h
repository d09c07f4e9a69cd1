#pragma once
// Loading and unloading a scenario: the folder "Scenarios\<name>\V<variant>"
// of the game data, read in a fixed order of named steps into the scenario
// record (world/scenario.h).
//
// LoadScenario runs on the race loading thread. It publishes nothing itself:
// the main thread reads the scenario record only after the race loader's
// flags (race/race_loader.h) report a finished load. Loads are not
// reentrant (one InputFile) and never overlap.

#include <cstdint>
#include <string>

#include "platform/step_chain.h"

namespace bm {

// The parts of the load and unload that belong to the road network, the
// track files and the spline tracks, whose code sits above the scenario
// world: the caller (the race loader) hands them in. Paths are game paths.
class ScenarioRoadLoader {
public:
    virtual ~ScenarioRoadLoader() = default;

    // ---- Load (the roads step, in this order)
    // Clears the two flags of the track code.
    virtual void ClearTrackFlags() {}
    // "Scenarios\%s\V%i\Tracks\Roads.net"; false fails the load.
    [[nodiscard]] virtual bool LoadRoadNet(const char* path) = 0;
    // The current waypoint route becomes none (progress 0).
    virtual void ResetWaypointRoute() {}
    // "Scenarios\%s\V%i\%s.wyp"; optional, its result is not used.
    [[nodiscard]] virtual bool LoadWaypointFile(const char*) { return false; }
    // The spline track lists of the scenario; optional.
    virtual void LoadSplineTracks() {}
    // The track objects and track roads of the track number; false fails the
    // load.
    [[nodiscard]] virtual bool LoadTrackFiles(const char* scenarioName, int32_t trackNumber) = 0;
    // Whether the race's track is a route of the waypoint file rather than
    // the track files (the waypoint modes: track n is route n - 1, so track 0
    // names none); a failed track load then blames the waypoint file.
    [[nodiscard]] virtual bool TrackIsWaypointRoute() const { return false; }

    // ---- Unload
    virtual void FreeTrackObjects() {}
    // Spline tracks, the waypoint-file tables, the road network, the current
    // waypoint route and the track roads.
    virtual void FreeRoads() {}
    // The race's waypoint list (marked for a rebuild).
    virtual void FreeRaceWaypoints() {}
};

inline constexpr int kScenarioLoadStepCount = 23;
inline constexpr int kScenarioUnloadStepCount = 18;

// Loads the scenario of the given name with the race's track number; true
// when it loaded completely. False when the name is refused (64 characters
// or more, or one holding "\", "/" or ":"; nothing is opened then), a
// required file (.lvl, and the road network and track files through roads)
// is missing or short, or a path does not fit. After a failure the tables
// filled so far stay until UnloadScenario. The observer, when given, is told
// about every step before it runs.
[[nodiscard]] bool LoadScenario(const char* name, int32_t trackNumber, ScenarioRoadLoader& roads,
                                StepObserver* observer = nullptr);

// Why the last LoadScenario failed: the game path of the file to blame and
// what was wrong with it ("is missing", "is damaged", "has a name too long"
// or, for the waypoint file, "has no route for track n"), or, when no file
// is to blame, an empty file and the reason. Both empty after a load that
// succeeded. Written by the thread that loads; read after the load returned
// (the loader's flags order it).
struct ScenarioLoadFailure {
    std::string file;
    std::string reason;
};
ScenarioLoadFailure LastScenarioLoadFailure();

// Sets ScenarioVariant and NightFlag from the race block: its explicit
// variant when that is 1, 2 or 3 (night exactly for 2), else by its DayTime
// (8 to 18 is variant 1 by day, any other hour variant 2 by night).
void SelectScenarioVariant();

// Logs "+++ TimeTotal: %.2f Last: %.2f" with the seconds since start and
// since lastMark (millisecond clock), and moves lastMark to now.
void LogLoadTime(uint32_t& lastMark, uint32_t start);

// Releases everything a load made (also after a load that failed at any
// step, and again after an unload): ScenarioName becomes "nix", every table
// is empty. keepScriptState keeps the mission script state of the triggers.
void UnloadScenario(bool keepScriptState, ScenarioRoadLoader& roads, StepObserver* observer = nullptr);

}  // namespace bm
