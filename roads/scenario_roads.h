#pragma once
// The road layer's part of the scenario load and unload: the road network,
// the waypoint file and the track files read into the road record, with the
// level grid, the object definitions and the start view taken from the
// scenario world. The race load hands an instance to LoadScenario and
// UnloadScenario (world/scenario_loader.h).
//
// Thread rule: as the scenario load (the race loading thread while the main
// thread waits, or the thread that owns an unload).

#include <cstdint>

#include "race/track_records.h"
#include "roads/road_state.h"
#include "roads/track_roads.h"
#include "world/dynamic_objects.h"
#include "world/scenario_loader.h"

namespace bm {

// The track load's view of the loaded scenario world (world/scenario.h):
// its object definitions, the direction-arrow model of the definition named
// "Richtungspf", StartCamera as the start placement and the scenario's static
// shadow map.
class WorldTrackScenario : public TrackScenario {
public:
    int32_t ObjectDefinitionCount() const override;
    int16_t ObjectDefinitionKind(int32_t definition) const override;
    bool IsDirectionArrow(int32_t definition) const override;
    bool IsInStaticShadow(const float point[3]) const override;
    void GetStartPlacement(float position[3], float orientation[9]) const override;
    void SetStartPlacement(const float position[3], const float orientation[9]) override;
};

// The track objects of the road record as the named objects, the object
// bounds and the physics' level view reach them (Scenario.TrackObjects).
class TrackObjectList final : public TrackObjectPlacements {
public:
    explicit TrackObjectList(TrackObjects& objects) : objects_(objects) {}
    int32_t Count() const override;
    ObjectPlacement Placement(int32_t index) const override;
    void SetPlacement(int32_t index, const float position[3], const float orientation[4]) override;
    void SetBounds(int32_t index, const float bounds[6]) override;
    void GetBounds(int32_t index, float bounds[6]) const override;

private:
    bool Valid(int32_t index) const;
    TrackObjects& objects_;
};

class ScenarioRoads : public ScenarioRoadLoader {
public:
    explicit ScenarioRoads(RoadState& roads) : roads_(roads) {}

    // Race control's side of the track load: the race mode, the format
    // version of the scenario's object files and the records the load fills
    // (null ones are skipped).
    int32_t raceMode = 0;
    uint32_t scenarioVersion = 0x10002;
    uint8_t* testCentreFlag = nullptr;
    TrackStartEnd* trackStartEnd = nullptr;
    CheckpointRecords* checkpoints = nullptr;

    [[nodiscard]] bool LoadRoadNet(const char* path) override;
    void ResetWaypointRoute() override;
    [[nodiscard]] bool LoadWaypointFile(const char* path) override;
    // Also writes each grid cell's range of track objects into the
    // scenario's cell table when it has one.
    [[nodiscard]] bool LoadTrackFiles(const char* scenarioName, int32_t trackNumber) override;
    // The waypoint modes 3, 4 and 20.
    [[nodiscard]] bool TrackIsWaypointRoute() const override;
    void FreeTrackObjects() override;
    void FreeRoads() override;
    void FreeRaceWaypoints() override;

private:
    RoadState& roads_;
    WorldTrackScenario scenario_;
};

}  // namespace bm
