#include <cstring>
#include <vector>

#include "world/scenario.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

// The unload in progress; only the thread that runs UnloadScenario touches
// it.
struct UnloadProgress {
    ScenarioRoadLoader* roads = nullptr;
    bool keepScriptState = false;  // for the triggers
};
UnloadProgress g_unload;

template <typename T>
void FreeTable(std::vector<T>& table) {
    std::vector<T>().swap(table);
}

bool ForgetScenario() {
    std::memcpy(Scenario.ScenarioName, kNoScenarioName, sizeof kNoScenarioName);
    Scenario.ScenarioLoaded = false;
    return true;
}

bool ClearSceneObjects() {
    Scenario.SceneObjects.clear();
    return true;
}

bool FreeObjectTables() {
    FreeTable(Scenario.Dummies);
    FreeTable(Scenario.SceneObjects);
    FreeTable(Scenario.ObjectDefs);
    return true;
}

bool FreeTerrainTables() {
    FreeTable(Scenario.Quads);
    Scenario.GX = 0;
    Scenario.GZ = 0;
    return true;
}

bool FreeTrackObjects() {
    g_unload.roads->FreeTrackObjects();
    return true;
}

bool FreeRoadTables() {
    g_unload.roads->FreeRoads();
    return true;
}

bool FreePathObjects() {
    g_unload.roads->FreeRaceWaypoints();
    return true;
}

// In the order of the release; every step accepts empty tables. A step
// without a function releases what a part of the world or a subsystem that
// is not built yet will make, and keeps its place.
constexpr NamedStep kUnloadSteps[kScenarioUnloadStepCount] = {
    {"TriggerSystem::Clear", nullptr},
    {"ForgetScenario", ForgetScenario},
    {"FreeQadNameTables", nullptr},
    {"ReleaseScenarioTextures", nullptr},
    {"ClearSceneObjects", ClearSceneObjects},
    {"FreeObjectModels", nullptr},
    {"FreeTrees", nullptr},
    {"FreeObjectTables", FreeObjectTables},
    {"DeleteUnitBoxShape", nullptr},
    {"ReleaseGrass", nullptr},
    {"FreeTerrainTables", FreeTerrainTables},
    {"ReleaseTerrainBuffers", nullptr},
    {"FreeNamedObjects", nullptr},
    {"FreeTrackObjects", FreeTrackObjects},
    {"FreeRoadTables", FreeRoadTables},
    {"FreePathObjects", FreePathObjects},
    {"ReleaseClouds", nullptr},
    {"ClearHudElements", nullptr},
};

}  // namespace

void UnloadScenario(bool keepScriptState, ScenarioRoadLoader& roads, StepObserver* observer) {
    g_unload.roads = &roads;
    g_unload.keepScriptState = keepScriptState;
    RunSteps(kUnloadSteps, observer);
    g_unload = UnloadProgress{};
}

}  // namespace bm
