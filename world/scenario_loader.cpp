#include "world/scenario_loader.h"

#include <cstring>
#include <string>

#include "gfx/cube_maps.h"
#include "platform/clock.h"
#include "platform/file_utils.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "platform/strings.h"
#include "platform/system_info.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
#include "world/grass.h"
#include "world/light_params.h"
#include "world/model_table.h"
#include "world/path_objects.h"
#include "world/planting_file.h"
#include "world/qad_file.h"
#include "world/scenario.h"
#include "world/scenario_files.h"
#include "world/scenario_objects.h"
#include "world/static_shadow_geometry.h"
#include "world/static_shadow_map.h"
#include "world/terrain_geometry.h"
#include "world/terrain_textures.h"

namespace bm {
namespace {

constexpr double kBytesToMb = 1.0 / 1048576.0;

// The load in progress; only the thread that runs LoadScenario touches it.
struct LoadProgress {
    const char* requestedName = nullptr;
    int32_t trackNumber = 0;
    ScenarioRoadLoader* roads = nullptr;
    uint32_t start = 0;
    uint32_t lastMark = 0;
    uint64_t availableMemoryBefore = 0;  // at the level path, for the scenario's memory line
    char levelPath[kPathSize] = {};
};
LoadProgress g_load;
// Kept from one load to the next: the caller reads it after the load.
ScenarioLoadFailure g_failure;

// A required file failed to load: missing, or there but not readable as
// its format. Logged once; false for the step.
bool FailedFile(const char* path) {
    g_failure.file = path;
    g_failure.reason = ResolveExistingPath(path).has_value() ? "is damaged" : "is missing";
    LogLine("Scenario: %s %s\n", path, g_failure.reason.c_str());
    return false;
}

// A required path that does not fit.
bool FailedPath(const char* what) {
    g_failure.file = what;
    g_failure.reason = "has a name too long";
    LogLine("Scenario: the path of %s is too long\n", what);
    return false;
}

// A file of the loaded scenario's variant folder; false when the path does
// not fit.
bool VariantPath(char (&out)[kPathSize], const char* file) {
    return FormatBounded(out, sizeof out, "Scenarios\\%s\\V%i\\%s", Scenario.ScenarioName,
                         Scenario.ScenarioVariant, file);
}

// The file of the variant folder named after the scenario, with the given
// ending (".sky", ".lvl" ...).
bool NamedVariantPath(char (&out)[kPathSize], const char* ending) {
    return FormatBounded(out, sizeof out, "Scenarios\\%s\\V%i\\%s%s", Scenario.ScenarioName,
                         Scenario.ScenarioVariant, Scenario.ScenarioName, ending);
}

bool IsAcceptableScenarioName(const char* name) {
    if (name == nullptr) return false;
    const size_t length = strnlen(name, kScenarioNameSize);
    if (length >= kScenarioNameSize) return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

void TimeLog() {
    LogLoadTime(g_load.lastMark, g_load.start);
}

void TimeMark() {
    g_load.lastMark = MillisecondClock();
}

// The level path with another extension.
bool LevelSibling(char (&out)[kPathSize], const char* extension) {
    return FormatBounded(out, sizeof out, "%s", g_load.levelPath) &&
           ReplaceExtension(out, sizeof out, extension);
}

// ---- The steps of the load -----------------------------------------------

bool StartScenarioLoad() {
    g_load.start = MillisecondClock();
    g_load.lastMark = g_load.start;
    if (!IsAcceptableScenarioName(g_load.requestedName)) {
        LogLine("Scenario name refused\n");
        return false;
    }
    std::memcpy(Scenario.ScenarioName, g_load.requestedName, strlen(g_load.requestedName) + 1);
    LogMemoryUsage();
    return true;
}

bool SelectVariantAndSky() {
    SelectScenarioVariant();
    Scenario.SkyRandom = SimpleRandom();
    return true;
}

bool LoadSkyTableStep() {
    char path[kPathSize];
    if (!NamedVariantPath(path, ".sky")) {
        Scenario.FogColour = kDefaultFogColour;
        return true;
    }
    LoadSkyTable(path);
    return true;
}

bool BuildLevelPath() {
    if (!NamedVariantPath(g_load.levelPath, ".lvl")) return FailedPath("the level file");
    LogLine("Loading Scenario \"%s\"\n", Scenario.ScenarioName);
    LogMemoryUsage();
    g_load.availableMemoryBefore = LastAvailableMemory();
    return true;
}

bool LoadStaticShadowMapStep() {
    char path[kPathSize];
    if (VariantPath(path, "Extra\\ShdwMap.smp")) LoadStaticShadowMap(path);
    return true;
}

bool LoadShadowGeometryStep() {
    char path[kPathSize];
    if (VariantPath(path, "Extra\\ShdwMap.shg")) {
        LoadShadowGeometry(path);
    } else {
        ReleaseShadowGeometry();
    }
    TimeLog();
    return true;
}

bool LoadLevelFileStep() {
    if (!LoadLevelFile(g_load.levelPath)) return FailedFile(g_load.levelPath);
    TimeLog();
    return true;
}

bool LoadCrossCubeMapStep() {
    char path[kPathSize];
    if (VariantPath(path, "Extra\\Env_Cube.TGA")) LoadCrossCubeMap(path);
    return true;
}

bool LoadColorMasksStep() {
    char mask[kPathSize];
    char map[kPathSize];
    if (!VariantPath(mask, "Extra\\ColorMask.TGA")) mask[0] = 0;
    if (!VariantPath(map, "Extra\\ColorMask_Map.TGA")) map[0] = 0;
    LoadColorMasks(mask, map);
    TimeLog();
    LogMemoryUsage();
    return true;
}

bool LoadTerrainGeometryStep() {
    char path[kPathSize];
    if (!LevelSibling(path, "geo")) return FailedPath("the terrain");
    if (!LoadTerrainGeometry(path)) return FailedFile(path);
    LogMemoryUsage();
    TimeMark();
    return true;
}

bool LoadTerrainTablesStep() {
    char path[kPathSize];
    if (!LevelSibling(path, "qad")) return FailedPath("the terrain tables");
    if (!LoadQadFile(path)) return FailedFile(path);
    TimeMark();
    return true;
}

bool LoadScenarioTexturesStep() {
    char folder[kPathSize];
    if (!VariantPath(folder, "Textures")) folder[0] = 0;
    LoadScenarioTextures(folder);
    return true;
}

bool LoadPathObjectsStep() {
    LoadPathObjects(g_load.levelPath);
    return true;
}

// Terrain face normals, then the two special models become none until the
// objects load.
bool ComputeFaceNormalsStep() {
    ComputeTerrainFaceNormals();
    Scenario.StartzModel = -1;
    Scenario.RichtungspfModel = -1;
    return true;
}

bool LoadScenarioObjectsStep() {
    if (Scenario.ObjectDefs.empty()) return true;
    LogMemoryUsage();
    TimeLog();
    LoadScenarioObjects();
    return true;
}

bool CopyQuadChunkNumbersStep() {
    CopyQuadChunkNumbers();
    TimeLog();
    LogMemoryUsage();
    TimeLog();
    LogMemoryUsage();
    return true;
}

// Optional: a scenario without planting has no grass.
bool LoadPlantingStep() {
    char path[kPathSize];
    if (VariantPath(path, "Extra\\Planting.plg") && LoadPlanting(path)) SetupGrass();
    TimeLog();
    LogMemoryUsage();
    return true;
}

bool LoadScenarioRoads() {
    ScenarioRoadLoader& roads = *g_load.roads;
    roads.ClearTrackFlags();
    Scenario.TrackNumber = g_load.trackNumber;
    char path[kPathSize];
    if (!VariantPath(path, "Tracks\\Roads.net")) return FailedPath("the road network");
    if (!roads.LoadRoadNet(path)) return FailedFile(path);
    roads.ResetWaypointRoute();
    // The waypoint routes are optional: without them (no file, or one refused)
    // the race runs without routes.
    if (NamedVariantPath(path, ".wyp") && !roads.LoadWaypointFile(path))
        LogLine("Roads: no waypoint routes from %s\n", path);
    roads.LoadSplineTracks();
    if (!roads.LoadTrackFiles(Scenario.ScenarioName, Scenario.TrackNumber)) {
        if (roads.TrackIsWaypointRoute()) {
            // The track is a route of the waypoint file: the file is
            // missing, or it has no route for the track number.
            if (!NamedVariantPath(path, ".wyp")) return FailedPath("the waypoint routes");
            if (!ResolveExistingPath(path).has_value()) return FailedFile(path);
            g_failure.file = path;
            g_failure.reason = "has no route for track " + std::to_string(Scenario.TrackNumber);
            LogLine("Scenario: %s %s\n", g_failure.file.c_str(), g_failure.reason.c_str());
            return false;
        }
        // The track's objects and roads: the first one missing, else both
        // as the files to blame.
        char objects[kPathSize];
        char track[kPathSize];
        char name[48];
        if (!FormatBounded(name, sizeof name, "Tracks\\%s_%02i", Scenario.ScenarioName,
                           Scenario.TrackNumber) ||
            !VariantPath(objects, name) || !ReplaceExtension(objects, sizeof objects, "tob") ||
            !FormatBounded(track, sizeof track, "%s", objects) ||
            !ReplaceExtension(track, sizeof track, "trk"))
            return FailedPath("the track files");
        if (!ResolveExistingPath(objects).has_value()) return FailedFile(objects);
        if (!ResolveExistingPath(track).has_value()) return FailedFile(track);
        g_failure.file = std::string(objects) + " or " + track;
        g_failure.reason = "is damaged";
        LogLine("Scenario: %s %s\n", g_failure.file.c_str(), g_failure.reason.c_str());
        return false;
    }
    LogMemoryUsage();
    LogMemoryUsage();
    TimeLog();
    if (RaceInfo.EnvironmentMode == 3) LogLine("Environment mode 3: dense fog\n");
    return true;
}

// The model draw list starts empty and sees the model table; then the
// memory the scenario took.
bool ClearModelDrawList() {
    ResetModelDrawList();
    DrawList.Models = &LoadedModelSlots();
    const MemoryStatus now = GetMemoryStatus();
    LogLine("--- ScenarioMemory: %.2f Mb\n",
            (static_cast<double>(g_load.availableMemoryBefore) - static_cast<double>(now.availablePhysical)) *
                kBytesToMb);
    return true;
}

bool LoadLightParamsStep() {
    // Without the sky variant's set the first set is taken; without that
    // too the parameters keep their values (the defaults after a reset).
    if (!LoadLightParams(Scenario.SkyVariant)) static_cast<void>(LoadLightParams(0));
    return true;
}

bool FinishScenarioLoad() {
    Scenario.ScenarioLoaded = true;
    TimeLog();
    return true;
}

// In the order of the load; a step without a function belongs to a part of
// the world or a subsystem that is not built yet and keeps its place, or
// (marked "Elsewhere:") to work another part does.
constexpr NamedStep kLoadSteps[kScenarioLoadStepCount] = {
    {"StartScenarioLoad", StartScenarioLoad},
    {"SelectScenarioVariant", SelectVariantAndSky},
    {"LoadSkyTable", LoadSkyTableStep},
    {"LoadClouds", nullptr},  // Elsewhere: the sky ball loads its cloud picture (passes/sky_ball.h)
    {"BuildLevelPath", BuildLevelPath},
    {"LoadStaticShadowMap", LoadStaticShadowMapStep},
    {"LoadShadowGeometry", LoadShadowGeometryStep},
    {"LoadLevelFile", LoadLevelFileStep},
    {"LoadCrossCubeMap", LoadCrossCubeMapStep},
    {"LoadColorMasks", LoadColorMasksStep},
    {"LoadTerrainGeometry", LoadTerrainGeometryStep},
    {"LoadTerrainTables", LoadTerrainTablesStep},
    {"LoadScenarioTextures", LoadScenarioTexturesStep},
    {"LoadPathObjects", LoadPathObjectsStep},
    {"ComputeTerrainFaceNormals", ComputeFaceNormalsStep},
    {"LoadScenarioObjects", LoadScenarioObjectsStep},
    {"FreeQadNameTables", CannotFail<FreeQadNameTables>},
    {"CopyQuadChunkNumbers", CopyQuadChunkNumbersStep},
    {"LoadPlanting", LoadPlantingStep},
    {"LoadScenarioRoads", LoadScenarioRoads},
    {"ClearModelDrawList", ClearModelDrawList},
    {"LoadLightParams", LoadLightParamsStep},
    {"FinishScenarioLoad", FinishScenarioLoad},
};

}  // namespace

void SelectScenarioVariant() {
    const int32_t forced = RaceInfo.ScenarioVariant;
    if (forced >= 1 && forced <= 3) {
        Scenario.ScenarioVariant = forced;
        Scenario.NightFlag = forced == 2;
        return;
    }
    const bool day = RaceInfo.DayTime >= 8 && RaceInfo.DayTime <= 18;
    Scenario.ScenarioVariant = day ? 1 : 2;
    Scenario.NightFlag = !day;
}

void LogLoadTime(uint32_t& lastMark, uint32_t start) {
    const uint32_t now = MillisecondClock();
    LogLine("+++ TimeTotal: %.2f Last: %.2f\n", static_cast<double>(now - start) * 0.001,
            static_cast<double>(now - lastMark) * 0.001);
    lastMark = now;
}

ScenarioLoadFailure LastScenarioLoadFailure() {
    return g_failure;
}

bool LoadScenario(const char* name, int32_t trackNumber, ScenarioRoadLoader& roads, StepObserver* observer) {
    g_load = LoadProgress{};
    g_failure = ScenarioLoadFailure{};
    g_load.requestedName = name;
    g_load.trackNumber = trackNumber;
    g_load.roads = &roads;
    const bool loaded = RunSteps(kLoadSteps, observer);
    if (!loaded && g_failure.reason.empty()) g_failure.reason = "the scenario's name was refused";
    g_load.roads = nullptr;
    g_load.requestedName = nullptr;
    return loaded;
}

}  // namespace bm
