#pragma once
// The road part of the scenario load as it stands until the road network
// and track readers exist: the road network and the track files load
// exactly when their files open, or in a waypoint mode the track exactly
// when the waypoint file has its route. Records what it was asked for.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "platform/strings.h"
#include "world/scenario.h"
#include "world/scenario_loader.h"

namespace bm::test {

class FileCheckRoads : public ScenarioRoadLoader {
public:
    bool LoadRoadNet(const char* path) override {
        calls.push_back(std::string("LoadRoadNet ") + path);
        return Opens(path);
    }
    bool LoadWaypointFile(const char* path) override {
        calls.push_back(std::string("LoadWaypointFile ") + path);
        return Opens(path);
    }
    bool LoadTrackFiles(const char* scenarioName, int32_t trackNumber) override {
        calls.push_back("LoadTrackFiles " + std::string(scenarioName) + " " + std::to_string(trackNumber));
        if (TrackIsWaypointRoute()) return trackNumber >= 1 && trackNumber <= routes;
        char objects[260];
        char roads[260];
        return FormatBounded(objects, sizeof objects, "Scenarios\\%s\\V%i\\Tracks\\%s_%02d.tob", scenarioName,
                             Scenario.ScenarioVariant, scenarioName, trackNumber) &&
               FormatBounded(roads, sizeof roads, "Scenarios\\%s\\V%i\\Tracks\\%s_%02d.trk", scenarioName,
                             Scenario.ScenarioVariant, scenarioName, trackNumber) &&
               Opens(objects) && Opens(roads);
    }
    bool TrackIsWaypointRoute() const override { return routes >= 0; }
    void FreeTrackObjects() override { calls.push_back("FreeTrackObjects"); }
    void FreeRoads() override { calls.push_back("FreeRoads"); }
    void FreeRaceWaypoints() override { calls.push_back("FreeRaceWaypoints"); }

    std::vector<std::string> calls;
    // From 0: the race runs in a waypoint mode and the waypoint file has this
    // many routes (track n is route n - 1).
    int32_t routes = -1;

private:
    static bool Opens(const char* path) {
        InputFile* file = OpenInputFile(path);
        if (file == nullptr) return false;
        CloseInputFile(file);
        return true;
    }
};

}  // namespace bm::test
