#include <cstring>

#include "camera/render_view.h"

#include "world/dynamic_objects.h"
#include "world/grass.h"
#include "world/path_objects.h"
#include "world/planting_file.h"
#include "world/qad_file.h"
#include "world/scenario.h"
#include "world/scenario_loader.h"
#include "world/scenario_objects.h"
#include "world/static_shadow_geometry.h"
#include "world/static_shadow_map.h"
#include "world/terrain_geometry.h"
#include "world/terrain_textures.h"

namespace bm {
namespace {

// The unload in progress; only the thread that runs UnloadScenario touches
// it.
struct UnloadProgress {
    ScenarioRoadLoader* roads = nullptr;
    bool keepScriptState = false;  // for the triggers
};
UnloadProgress g_unload;

bool ForgetScenario() {
    std::memcpy(Scenario.ScenarioName, kNoScenarioName, sizeof kNoScenarioName);
    Scenario.ScenarioLoaded = false;
    return true;
}

bool ClearSceneObjects() {
    Scenario.SceneObjects.clear();
    return true;
}

bool FreeTerrainTables() {
    FreeQadTerrainTables();
    FreeShadowCells();
    FreeTerrainIndices();
    return true;
}

bool ReleaseGrassStep() {
    ReleaseGrass();
    FreePlanting();
    return true;
}

bool ReleaseTerrainAndShadowBuffers() {
    ReleaseTerrainBuffers();
    ReleaseShadowBuffers();
    return true;
}

bool FreeTrackObjects() {
    g_unload.roads->FreeTrackObjects();
    return true;
}

bool FreeRoadTables() {
    ClearDynamicObjects();
    g_unload.roads->FreeRoads();
    return true;
}

// The HUD's elements of every view go with the scenario.
bool ClearHudElements() {
    DeleteAllViewHudElements();
    return true;
}

bool FreePathObjectsStep() {
    ClearSurfaces();
    FreePathObjects();
    g_unload.roads->FreeRaceWaypoints();
    FreeStaticShadowMap();
    return true;
}

// In the order of the release; every step accepts empty tables. A step
// without a function releases what a part of the world or a subsystem that
// is not built yet will make, and keeps its place, or (marked "Elsewhere:")
// stands for work another part does.
constexpr NamedStep kUnloadSteps[kScenarioUnloadStepCount] = {
    // Elsewhere: every race load clears the trigger system (the mission set-up
    // makes a fresh script state, the race load keeps it); clearing it here
    // would drop the state a mission set-up made for the next race.
    {"TriggerSystem::Clear", nullptr},  // Elsewhere: the race load clears the trigger system
    {"ForgetScenario", ForgetScenario},
    {"FreeQadNameTables", CannotFail<FreeQadNameTables>},
    {"ReleaseScenarioTextures", CannotFail<ReleaseScenarioTextures>},
    {"ClearSceneObjects", ClearSceneObjects},
    {"FreeObjectModels", CannotFail<FreeObjectModels>},
    {"FreeTrees", CannotFail<FreeTrees>},
    {"FreeObjectTables", CannotFail<FreeQadObjectTables>},
    {"DeleteUnitBoxShape", CannotFail<DeleteUnitBoxShape>},
    {"ReleaseGrass", ReleaseGrassStep},
    {"FreeTerrainTables", FreeTerrainTables},
    {"ReleaseTerrainBuffers", ReleaseTerrainAndShadowBuffers},
    {"FreeNamedObjects", CannotFail<FreeNamedObjects>},
    {"FreeTrackObjects", FreeTrackObjects},
    {"FreeRoadTables", FreeRoadTables},
    {"FreePathObjects", FreePathObjectsStep},
    {"ReleaseClouds", nullptr},  // Elsewhere: the sky ball releases its cloud picture (passes/sky_ball.h)
    {"ClearHudElements", ClearHudElements},
};

}  // namespace

void UnloadScenario(bool keepScriptState, ScenarioRoadLoader& roads, StepObserver* observer) {
    g_unload.roads = &roads;
    g_unload.keepScriptState = keepScriptState;
    // Every unload step goes on (none can fail), so the chain always ends.
    static_cast<void>(RunSteps(kUnloadSteps, observer));
    g_unload = UnloadProgress{};
}

}  // namespace bm
