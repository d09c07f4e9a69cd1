/*
 * Connects the road layer's data with the global Scenario record. TrackObjectList gives
 * bounds-checked access by index to the loaded track objects, WorldTrackScenario answers questions
 * about object definitions, shadow and the start placement from the world's data, and
 * ScenarioRoads passes loading and freeing on to the road layer. A track load copies the range of
 * objects in each grid cell into Scenario.Quads, so freeing the objects must reset those ranges as
 * well.
 */
#include "roads/scenario_roads.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/strings.h"
#include "roads/track_files.h"
#include "roads/waypoints.h"
#include "world/scenario.h"
#include "world/static_shadow_map.h"

namespace bm {
namespace {

constexpr char kDirectionArrowName[] = "Richtungspf";

bool ValidDefinition(int32_t definition) {
    return definition >= 0 && static_cast<size_t>(definition) < Scenario.ObjectDefs.size();
}

// The model of the direction-arrow definition, -1 when the scenario has none.
int16_t DirectionArrowModel() {
    // The first definition with a matching name decides.
    for (const ObjectDef& def : Scenario.ObjectDefs) {
        // A name may fill its whole array without a terminator; the search then stops at the
        // array's end, and the view never reads past it.
        const char* end = std::find(def.name, def.name + sizeof def.name, '\0');
        const std::string_view name(def.name, static_cast<size_t>(end - def.name));
        if (EqualsNoCase(name, kDirectionArrowName)) return def.modelNumber;
    }
    return -1;
}

}  // namespace

bool TrackObjectList::Valid(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < objects_.objects.size();
}

int32_t TrackObjectList::Count() const {
    // The size is capped before the cast, so a count too large for int32_t cannot turn negative.
    return static_cast<int32_t>(std::min<size_t>(objects_.objects.size(), INT32_MAX));
}

ObjectPlacement TrackObjectList::Placement(int32_t index) const {
    ObjectPlacement p;
    // An index out of range yields the default placement, not an error.
    if (!Valid(index)) return p;
    const TrackObject& o = objects_.objects[static_cast<size_t>(index)];
    p.objectDef = o.definition;
    std::memcpy(p.position, o.position, sizeof p.position);
    std::memcpy(p.orientation, o.quaternion, sizeof p.orientation);
    p.scale = o.scale;
    return p;
}

void TrackObjectList::SetPlacement(int32_t index, const float position[3], const float orientation[4]) {
    if (!Valid(index)) return;
    TrackObject& o = objects_.objects[static_cast<size_t>(index)];
    std::memcpy(o.position, position, sizeof o.position);
    std::memcpy(o.quaternion, orientation, sizeof o.quaternion);
}

void TrackObjectList::SetBounds(int32_t index, const float bounds[6]) {
    if (Valid(index))
        std::memcpy(objects_.objects[static_cast<size_t>(index)].bounds, bounds, 6 * sizeof(float));
}

// Unlike SetBounds, which ignores an index out of range, this writes six zeros for one, so the
// caller's array is always filled.
void TrackObjectList::GetBounds(int32_t index, float bounds[6]) const {
    if (Valid(index))
        std::memcpy(bounds, objects_.objects[static_cast<size_t>(index)].bounds, 6 * sizeof(float));
    else
        std::fill(bounds, bounds + 6, 0.0f);
}

int32_t WorldTrackScenario::ObjectDefinitionCount() const {
    return static_cast<int32_t>(Scenario.ObjectDefs.size());
}

int16_t WorldTrackScenario::ObjectDefinitionKind(int32_t definition) const {
    return ValidDefinition(definition) ? Scenario.ObjectDefs[static_cast<size_t>(definition)].kind
                                       : int16_t{-1};
}

bool WorldTrackScenario::IsDirectionArrow(int32_t definition) const {
    if (!ValidDefinition(definition)) return false;
    const int16_t model = DirectionArrowModel();
    // Models are compared, not names, so a definition that shares the arrow's model counts as an
    // arrow too. The test for model >= 0 matters when the scenario has no arrow: the lookup gives
    // -1, which would otherwise match a definition whose model number is -1.
    return model >= 0 && Scenario.ObjectDefs[static_cast<size_t>(definition)].modelNumber == model;
}

bool WorldTrackScenario::IsInStaticShadow(const float point[3]) const {
    // The bm:: prefix is needed because the member of the same name hides the free function; the
    // same holds for the other bm:: calls below.
    return bm::IsInStaticShadow(point[0], point[1], point[2]);
}

void WorldTrackScenario::GetStartPlacement(float position[3], float orientation[9]) const {
    // StartCamera holds twelve floats in a row: the position in elements 0 to 2, the orientation
    // in 3 to 11. SetStartPlacement writes the same layout.
    std::memcpy(position, Scenario.StartCamera, 3 * sizeof(float));
    std::memcpy(orientation, Scenario.StartCamera + 3, 9 * sizeof(float));
}

void WorldTrackScenario::SetStartPlacement(const float position[3], const float orientation[9]) {
    std::memcpy(Scenario.StartCamera, position, 3 * sizeof(float));
    std::memcpy(Scenario.StartCamera + 3, orientation, 9 * sizeof(float));
}

bool ScenarioRoads::LoadRoadNet(const char* path) {
    return roads_.net.Load(path);
}

void ScenarioRoads::ResetWaypointRoute() {
    roads_.waypoints.activeRoute = -1;
}

bool ScenarioRoads::LoadWaypointFile(const char* path) {
    return bm::LoadWaypointFile(roads_.waypoints, roads_.net, path);
}

bool ScenarioRoads::LoadTrackFiles(const char* scenarioName, int32_t trackNumber) {
    // raceMode, scenarioVersion, testCentreFlag, trackStartEnd and checkpoints are read from this
    // object, so they must be set before the call.
    TrackLoadRequest request;
    request.scenarioName = scenarioName;
    request.variant = Scenario.ScenarioVariant;
    request.trackNumber = trackNumber;
    request.scenarioVersion = scenarioVersion;
    request.gridColumns = Scenario.GX;
    request.gridRows = Scenario.GZ;
    request.raceMode = raceMode;
    request.scenario = &scenario_;
    request.testCentreFlag = testCentreFlag;
    request.trackStartEnd = trackStartEnd;
    request.checkpoints = checkpoints;
    const bool loaded = bm::LoadTrackFiles(roads_, request);

    // The cell table of the world holds each cell's range too.
    const std::vector<TrackObjectCell>& cells = roads_.trackObjects.cells;
    // Runs after a failed load too, so that no quad keeps the range of an earlier track. Quads
    // beyond the cell table get a default cell: with 100 quads and 60 cells, quads 60 to 99 do.
    for (size_t i = 0; i < Scenario.Quads.size(); ++i) {
        const TrackObjectCell cell = i < cells.size() ? cells[i] : TrackObjectCell{};
        Scenario.Quads[i].firstTrackObject = cell.first;
        Scenario.Quads[i].trackObjectCount = cell.count;
    }
    return loaded;
}

bool ScenarioRoads::TrackIsWaypointRoute() const {
    return raceMode == 3 || raceMode == 4 || raceMode == 20;
}

void ScenarioRoads::FreeTrackObjects() {
    bm::FreeTrackObjects(roads_.trackObjects);
    // The ranges index the list just freed; left in place, they would point at objects that are
    // gone.
    for (TerrainQuad& quad : Scenario.Quads) {
        quad.firstTrackObject = 0;
        quad.trackObjectCount = 0;
    }
}

void ScenarioRoads::FreeRoads() {
    FreeWaypointRoutes(roads_.waypoints);
    roads_.waypoints.activeRoute = -1;
    roads_.net.Clear();
    FreeTrackRoads(roads_.track);
}

void ScenarioRoads::FreeRaceWaypoints() {
    FreeWaypointEntries(roads_.waypoints);
}

}  // namespace bm
