/*
 * Loads, restarts and unloads a race. A start call waits for LoaderBusy to fall, takes it, and
 * runs the full load or the car swap on the loader thread, or on the caller for a synchronous
 * load. The full load builds the world, then the cars, the sounds and the race start, and ends
 * with the restart steps; the swap keeps the scenario and reloads the cars whose setup changed.
 * Results travel through atomic flags, not return values. Unloading waits for the loader, then
 * frees shared resources, cars and world in that order.
 */
#include "control/race_load.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/crash_responses.h"
#include "control/objectives.h"
#include "control/race_cameras.h"
#include "control/race_frame.h"
#include "control/race_session.h"
#include "control/race_sounds.h"
#include "control/race_start.h"
#include "control/race_traffic.h"
#include "control/race_water.h"
#include "control/simulation_step.h"
#include "effects/clouds.h"
#include "effects/effect_pools.h"
#include "effects/explosions.h"
#include "effects/particles.h"
#include "gfx/render_device.h"
#include "passes/headlights_env_cube.h"
#include "passes/rotor_disc.h"
#include "passes/world_pass.h"
#include "physics/entity_grid.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/log.h"
#include "race/race_interfaces.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "render/render_targets.h"
#include "render/std_textures.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"
#include "replay/replay_props.h"
#include "roads/car_roads.h"
#include "roads/road_state.h"
#include "roads/scenario_roads.h"
#include "roads/track_position.h"
#include "traffic/tracks/spline_tracks.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_loads.h"
#include "traffic/traffic_placing.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/car_emitter_owners.h"
#include "vehicles/trailers.h"
#include "world/debris_set.h"
#include "world/dynamic_objects.h"
#include "world/emitter_owners.h"
#include "world/level_ground.h"
#include "world/level_hand_over.h"
#include "world/model_table.h"
#include "world/named_objects.h"
#include "world/race_environment.h"
#include "world/scenario.h"
#include "world/scenario_loader.h"
#include "world/scenery_groups.h"

namespace bm {

// The position in this table is the model's index in RaceLoadState::Models and must match the
// kModel constants, so entries cannot be moved or inserted without changing those. The last eight
// name one file; the ident models differ by the colour set that LoadRaceModels selects before each
// load.
const char* const kRaceModelFiles[kRaceModelCount] = {
    "stdstuff\\checkpoint_start.mox",
    "stdstuff\\checkpoint_finish.mox",
    "stdstuff\\checkpoint1.mox",
    "stdstuff\\checkpoint_box.mox",
    "stdstuff\\waypoint1.mox",
    "stdstuff\\boxobject.mox",
    "stdstuff\\bomkoff.mox",
    "stdstuff\\navipoint.mox",
    "stdstuff\\waypoint1.mox",
    "stdstuff\\waypoint1_pf.mox",
    "stdstuff\\waypoint2.mox",
    "stdstuff\\WP_Collectable.mox",
    "stdstuff\\WP_Location.mox",
    "stdstuff\\WP_Repair.mox",
    "stdstuff\\WP_Wexel.mox",
    "stdstuff\\Pfeil1.mox",
    "stdstuff\\Pfeil2.mox",
    "stdstuff\\Leuchtpfeil.mox",
    "stdstuff\\idealobp.mox",
    "stdstuff\\flame.mox",
    "stdstuff\\fire.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
    "stdstuff\\ident_pf.mox",
};

namespace {

constexpr char kRaceModelTextures[] = "stdstuff\\Textures";
constexpr uint32_t kFullLoadMinimumMs = 4000;
constexpr uint32_t kSwapLoadMinimumMs = 1000;
constexpr uint32_t kStartPollMs = 100;
constexpr uint32_t kUnloadPollMs = 50;

EmitterOwners OwnersOf(const ScenarioEmitterOwners& scenario, const CarEmitterOwners& cars,
                       const TrailerEmitterOwners& trailers) {
    EmitterOwners owners;
    scenario.AddTo(owners);
    cars.AddTo(owners);
    trailers.AddTo(owners);
    return owners;
}

// The road layer's part of the scenario load with the trains' and
// helicopters' spline tracks, which the traffic keeps.
class RaceScenarioRoads final : public ScenarioRoads {
public:
    using ScenarioRoads::ScenarioRoads;
    void LoadSplineTracks() override {
        bm::LoadSplineTracks(RaceTraffic().Tracks, Roads().net, Scenario.ScenarioName,
                             Scenario.ScenarioVariant);
    }
    void FreeRoads() override {
        FreeSplineTracks(RaceTraffic().Tracks);
        ScenarioRoads::FreeRoads();
    }
};

// The loader's own records: the road layer's part of the scenario load, the
// track objects as the world reaches them, the level view of the physics,
// and the loader thread.
struct LoaderRecords {
    RaceScenarioRoads roads{Roads()};
    TrackObjectList trackObjects{Roads().trackObjects};
    LevelHandOver level;
    LevelGround ground;  // the level under the cars' wheels
    // The owners of the smoke emitters: the scenario's, the cars and their
    // trailers.
    ScenarioEmitterOwners scenarioEmitters;
    CarEmitterOwners carEmitters{Cars()};
    TrailerEmitterOwners trailerEmitters{Trailers()};
    // Members are initialised in the order they are declared, so this one has to stay below the
    // three owners it collects.
    EmitterOwners emitterOwners = OwnersOf(scenarioEmitters, carEmitters, trailerEmitters);
    // Where the replay's loose objects start when they come loose.
    LevelRestPoses restPoses{&RaceLevel};
    // Must have been joined before the records are destroyed at program end, because destroying a
    // joinable std::thread terminates the program.
    std::thread thread;
    std::mutex threadMutex;  // StartRaceLoading and FinishRaceLoading on one thread; guards the handle anyway
    // A load was started and its end has not been taken by the race frame
    // entry (the loader thread's handle, or a synchronous load's stand-in).
    bool handleOpen = false;
    // The running load has built the race's post-processing targets and
    // leaves them alone from then on.
    std::atomic<bool> postChainBuilt{false};
};

// Built at the first call, once even when two threads arrive together. Its members bind to
// Roads(), Cars() and Trailers(), so those records have to outlive it.
LoaderRecords& Records() {
    static LoaderRecords records;
    return records;
}

Clock& LoadClockOf(const RaceSession& session) {
    return session.LoadClock != nullptr ? *session.LoadClock : SystemClock();
}

// Whole milliseconds since t0 (seconds of the clock).
uint32_t MillisecondsSince(const RaceSession& session, double t0) {
    // The negated test also catches NaN and a clock that went back, both giving 0. The upper bound
    // comes before the cast, since converting a double that does not fit into uint32_t is
    // undefined. Adding 0.5 rounds, so 12.6 ms gives 13.
    const double ms = (LoadClockOf(session).Seconds() - t0) * 1000.0;
    if (!(ms > 0.0)) return 0;
    return ms >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(ms + 0.5);
}

// Sleeps for what is left of the minimum time since t0.
void WaitForMinimum(const RaceSession& session, double t0, uint32_t minimum) {
    const uint32_t elapsed = MillisecondsSince(session, t0);
    RaceLoadState& load = CurrentRaceLoad();
    // LastLoadMs keeps the time before the sleep: a full load of 2500 ms records 2500 and then
    // sleeps 1500, while one of 5200 ms does not sleep at all. The subtraction is unsigned and
    // would wrap if it were not behind the comparison.
    load.LastLoadMs = elapsed;
    load.LastSleepMs = 0;
    if (elapsed < minimum) {
        load.LastSleepMs = minimum - elapsed;
        LoadClockOf(session).Sleep(minimum - elapsed);
    }
}

// A count of 0 or less still gives one car, so callers can rely on slot 0, and nothing reaches
// past kMaxCars.
int32_t ClampedCarCount(int32_t count) {
    return std::clamp(count, 1, kMaxCars);
}

// The version of the scenario that the race asks for.
int32_t WantedVariant(const RaceInfoBlock& race) {
    // An explicit version from 1 to 3 wins; anything else falls back on DayTime, where 8 and 18
    // still give version 1 while 7 and 19 give version 2.
    if (race.ScenarioVariant >= 1 && race.ScenarioVariant <= 3) return race.ScenarioVariant;
    return race.DayTime >= 8 && race.DayTime <= 18 ? 1 : 2;
}

void CallScript(const RaceSession& session, const char* name) {
    if (MissionScript* script = session.Script) script->Call(name);
}

void LoadRaceModels(const RaceInfoBlock& race) {
    RaceLoadState& load = CurrentRaceLoad();
    auto loadModel = [&](int32_t k) {
        if (k >= kModelIdent0 && k <= kModelIdentLast) Models.LoadOptions.ColourSet = k - kModelIdent0;
        load.Models[k] = LoadModel(kRaceModelFiles[k], kRaceModelTextures, false, nullptr, nullptr);
    };
    for (int32_t k = 0; k <= kModelChangePoint; ++k)
        loadModel(k);
    // This copies model numbers out of load.Models, so the models it picks from must be loaded by
    // now; an entry not yet loaded would be taken over as -1.
    SetWaypointMarkerModels(race.WaypointObj, race);
    for (int32_t k = kModelArrow1; k < kRaceModelCount; ++k)
        loadModel(k);
    load.DebrisModel = LoadDebrisModel();
}

// The track objects' bounds and the level view of the physics, after the
// scenario and its track files are loaded.
void HandLevelToPhysics() {
    LoaderRecords& r = Records();
    Scenario.TrackObjects = &r.trackObjects;
    for (SceneObject& object : Scenario.SceneObjects) {
        // The index is tested before ObjectDefs is read with it: an object with definition -1, or
        // one whose definition has no model, keeps its bounds as they are.
        if (object.objectDef >= 0 && static_cast<size_t>(object.objectDef) < Scenario.ObjectDefs.size() &&
            Scenario.ObjectDefs[static_cast<size_t>(object.objectDef)].modelNumber >= 0)
            UpdateSceneObjectBounds(object);
    }
    for (int32_t i = 0; i < r.trackObjects.Count(); ++i)
        UpdateTrackObjectBounds(i);
    BuildLevelTables(r.level);
    if (!RaceLevel.Assign(r.level.Tables))
        LogLine("Race load: the level tables were refused by the physics\n");
    r.ground.Assign(LevelGroundTablesOf(Scenario));
}

}  // namespace

void RefreshRaceLevelObjects() {
    LoaderRecords& r = Records();
    if (RaceLevel.loaded() && RefreshLevelDynamicObjects(r.level))
        RaceLevel.SetDynamicObjects(r.level.DynamicObjects);
}

namespace {

// Undoes HandLevelToPhysics. The physics lets go of its view before the tables behind it are
// cleared, and the scenario's pointer into the loader's records becomes null.
void TakeLevelBack() {
    LoaderRecords& r = Records();
    RaceLevel.Clear();
    r.ground.Clear();
    r.level.Clear();
    Scenario.TrackObjects = nullptr;
}

// Steps 11 and 12 of the full load: the scene objects' bounds, the dynamic
// objects cleared and the named objects reset; a reload first puts the
// objects the scripts moved back where the load found them.
void ResetSceneState(bool reload) {
    for (SceneObject& object : Scenario.SceneObjects) {
        if (object.objectDef >= 0 && static_cast<size_t>(object.objectDef) < Scenario.ObjectDefs.size() &&
            Scenario.ObjectDefs[static_cast<size_t>(object.objectDef)].modelNumber >= 0)
            UpdateSceneObjectBounds(object);
    }
    ClearDynamicObjects();
    if (reload) RestoreNamedObjPlacements();
    for (size_t i = 0; i < Scenario.NamedObjects.size(); ++i)
        ResetNamedObj(static_cast<int32_t>(i));
}

// The failure is stored before the busy flag falls; with release here and acquire on the reader's
// side, whoever sees this store of 0 in LoaderBusy also sees LoadFailed.
void FailLoad() {
    LoadFailed.store(1, std::memory_order_release);
    LoaderBusy.store(0, std::memory_order_release);
}

// The per-car road records back to their start (a car that leaves the race
// keeps no route plan).
void ResetCarRoads(int32_t slot) {
    if (slot >= 0 && slot < kMaxCars) Roads().cars[static_cast<size_t>(slot)] = CarRoads{};
}

}  // namespace

const EmitterOwners& RaceEmitterOwners() {
    return Records().emitterOwners;
}

void SetupRaceReplay() {
    // DentMemory counts units of 2^20 bytes, so 64 gives 67108864. The widening to 64 bits comes
    // before the shift, which would overflow a signed 32-bit value from 2048 on.
    RaceDentSnapshots().Limit = int64_t{Config.DentMemory} << 20;
    SetupRewindBuffer(CurrentReplay(), CurrentReplayState(), RaceReplaySources(), Config.RewMax);
}

Replay& CurrentReplay() {
    static Replay replay;
    return replay;
}

ReplayPlayState& CurrentPlayState() {
    static ReplayPlayState play;
    return play;
}

ReplaySources RaceReplaySources() {
    ReplaySources sources;
    sources.Cars = RaceReplayCars();
    sources.Roads = &Roads();
    sources.Trailers = &Trailers();
    sources.LooseProps = &RaceLooseProps;
    sources.View = &RaceViews[0];
    sources.RestPoses = &RaceRestPoses();
    sources.Stunt = &CurrentStuntCamera();
    sources.Trains = &RaceTraffic().Trains;
    sources.Helis = &RaceTraffic().Helis;
    sources.Traffic = &RaceTraffic();
    return sources;
}

ReplayCars RaceReplayCars() {
    return ReplayCars(Cars());
}

LoosePropRestPoses& RaceRestPoses() {
    return Records().restPoses;
}

// Null while no level ground is loaded, so callers must test it. Otherwise the address is that of
// one lasting record, whose content changes with the loaded level.
const WheelGround* LoadedLevelGround() {
    const LevelGround& ground = Records().ground;
    return ground.loaded() ? &ground : nullptr;
}

RaceLoadState::RaceLoadState() {
    for (int32_t& model : Models)
        model = -1;
}

RaceLoadState& CurrentRaceLoad() {
    static RaceLoadState state;
    return state;
}

// A swap is possible when the loaded scenario has the name and version that the race asks for.
// With version 1 loaded, a race with ScenarioVariant 0 and DayTime 20 wants version 2 and needs
// the full load. The track is not compared, because the swap reads the track files itself.
bool CanSwapCars(const RaceInfoBlock& race) {
    if (!Scenario.ScenarioLoaded) return false;
    if (std::strncmp(Scenario.ScenarioName, race.ScenarioName, kScenarioNameSize) != 0) return false;
    return Scenario.ScenarioVariant == WantedVariant(race);
}

void StartRaceLoading(const RaceSession& session, bool swap) {
    DeleteAllObjectives();
    RaceUnloaded.store(0, std::memory_order_release);
    while (LoaderBusy.load(std::memory_order_acquire) != 0)
        LoadClockOf(session).Sleep(kStartPollMs);
    // Raised before the thread exists, so a caller polling right after the start cannot mistake
    // the load for finished.
    LoaderBusy.store(1, std::memory_order_release);
    LoaderRecords& r = Records();
    r.postChainBuilt.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(r.threadMutex);
    // A finished thread stays joinable until it is joined, and assigning over a joinable
    // std::thread terminates the program. The join happens under threadMutex, so the load
    // functions must never take that mutex themselves.
    if (r.thread.joinable()) r.thread.join();
    r.handleOpen = true;
    RaceInfoBlock* race = &RaceInfo;
    // The thread keeps just the address of the session, so the caller's RaceSession must live
    // until the load has ended.
    const RaceSession* loadSession = &session;
    r.thread = std::thread([swap, race, loadSession] {
        swap ? CarSwapLoad(*loadSession, *race) : FullRaceLoad(*loadSession, *race);
    });
}

void FinishRaceLoading() {
    LoaderRecords& r = Records();
    std::lock_guard<std::mutex> lock(r.threadMutex);
    if (r.thread.joinable()) r.thread.join();
}

// The synchronous twin of StartRaceLoading: it raises the same flags, then runs the load on the
// calling thread. The caller is therefore blocked for the whole load, including the sleep that
// fills up the minimum time.
void LoadRaceNow(const RaceSession& session, bool swap) {
    DeleteAllObjectives();
    RaceUnloaded.store(0, std::memory_order_release);
    while (LoaderBusy.load(std::memory_order_acquire) != 0)
        LoadClockOf(session).Sleep(kStartPollMs);
    LoaderBusy.store(1, std::memory_order_release);
    Records().postChainBuilt.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(Records().threadMutex);
        // No thread stands behind this handle; it is marked open so that the load's end is taken
        // in the same way as a threaded one. The lock ends with the block, so LoaderHandleOpen
        // does not have to wait out the load.
        Records().handleOpen = true;
    }
    swap ? CarSwapLoad(session, RaceInfo) : FullRaceLoad(session, RaceInfo);
}

bool LoaderHandleOpen() {
    std::lock_guard<std::mutex> lock(Records().threadMutex);
    return Records().handleOpen;
}

bool LoaderPostChainBuilt() {
    return Records().postChainBuilt.load(std::memory_order_acquire);
}

void CloseLoaderHandle() {
    LoaderRecords& r = Records();
    std::lock_guard<std::mutex> lock(r.threadMutex);
    if (r.thread.joinable()) r.thread.join();
    r.handleOpen = false;
}

// With reload false this is the tail of the full load. The script receives the race's objects
// before InitDialogFunctions and OnLoadingDone are called, so those callbacks can find them;
// without a script these steps are skipped and the scene is still reset.
void FinishRaceRestart(const RaceSession& session, bool reload) {
    // 11. and 12.
    ResetSceneState(reload);
    // 13. The letterbox bars go, and the mission script's mirror request
    // with them: a race starts with only the player's own mirror option.
    CurrentRaceMenuState().LetterboxShown = 0;
    CurrentRaceMenuState().Display.MirrorShown = 0;
    // 14. The scenery groups start shown, and the mission script gets the
    // race's objects.
    ResetSceneryGroups();
    if (MissionScript* script = session.Script) script->PublishRaceObjects(RaceVehicleLists());
    // 15. and 17.
    CallScript(session, "InitDialogFunctions");
    CallScript(session, "OnLoadingDone");
    // 16. The scenario's triggers, their fields read.
    if (MissionScript* script = session.Script) {
        // Room for the name twice, the version number and the fixed parts; a scenario X in version
        // 2 gives Scenarios\X\V2\X.trg. A longer text would be cut by snprintf, not written past
        // the end.
        char path[3 * kScenarioNameSize + 32];
        std::snprintf(path, sizeof path, "Scenarios\\%s\\V%i\\%s.trg", Scenario.ScenarioName,
                      Scenario.ScenarioVariant, Scenario.ScenarioName);
        script->LoadTriggerFile(path);
    }
    CallScript(session, "StartTrafficLights");
    // 18. The stop lines' states go to the traffic.
    if (MissionScript* script = session.Script) script->SyncStopLines();
    // 19.
    CollectEmitterDummies(RaceEmitterOwners());
}

// Returns 0 on success and failure alike; the outcome is read from LoadFailed and RaceReady. A
// failed load returns at once, without the minimum wait or a fresh frame stamp.
int32_t FullRaceLoad(const RaceSession& session, RaceInfoBlock& race) {
    // 1.
    const double t0 = LoadClockOf(session).Seconds();
    LoadFailed.store(0, std::memory_order_release);
    CurrentReplayState().ReplayPlaying = 0;
    CurrentReplayState().ReplayRecording = 0;
    CurrentRaceState().LeaveRequest = 0;
    // 2. and 3.
    if (!LoadRaceWorld(session, race) || !LoadRaceCars(session, race)) {
        // LoadRaceWorld has already taken back its scenario and physics world if it failed; after
        // a failed car they stay in place until the race is unloaded.
        FailLoad();
        return 0;
    }
    // 4.
    if (Roads().net.nodeCount() >= 2) {
        char folder[kScenarioNameSize + 32];
        std::snprintf(folder, sizeof folder, "Scenarios\\%s\\V%i", Scenario.ScenarioName,
                      Scenario.ScenarioVariant);
        TrafficRecord& traffic = RaceTraffic();
        ++traffic.Loads.TrainListsRead;
        ParseTrainList(traffic.Trains, traffic.Tracks, folder);
        ++traffic.Loads.HeliListsRead;
        ParseHeliList(traffic.Helis, traffic.Tracks, folder);
    }
    // Every model is loaded, the helicopters' with them: the spinning disc
    // takes the place of "rotor.tga".
    CreateRotorDisc();
    // 5.
    LoadRaceSounds(race);
    // 6.
    const int32_t viewCar = std::clamp(Cars().PlayerCar, 0, kMaxCars - 1);
    if (Roads().track.loaded()) ComputeTrackSpeeds(Roads().track, Cars()[viewCar]);
    // The rewind ring for the cars and trailers just loaded.
    SetupRaceReplay();
    // 7.
    StartRace(session, race);
    // 8.
    ResetTrafficCars(RaceTraffic());
    // 9.
    ResetParticles(Tunables().Gravity, true);
    InitExplosions(Config.ParticleDetail, Tunables().Gravity);
    SoundSystem::State().lastEventIndex = -1;
    SoundSystem::State().lastEventVoice = -1;
    // 10. The post chain for the race's view layout.
    CreateBloomTargets(race.SplitScreen != 0, race.CarCount, Switches.SplitSideBySide);
    Records().postChainBuilt.store(true, std::memory_order_release);
    // 11. to 19.
    FinishRaceRestart(session, false);
    // The traffic's graph finished with the triggers' obstacles on it, and
    // its cars registered.
    PrepareRaceTrafficManager();
    // The HUD's elements of every screen, for the views the load set up.
    if (RaceHud* hud = session.Hud) hud->CreateRaceElements();
    // 20.
    LogLine("Race load: %u ms\n", MillisecondsSince(session, t0));
    // Comes after the log line, so the log shows the real load time and not the padded one.
    WaitForMinimum(session, t0, kFullLoadMinimumMs);
    // The race frame's first interval is measured from here.
    RestartFrameClock(FrameClockMs(LoadClockOf(session)));
    // 21.
    LoaderBusy.store(0, std::memory_order_release);
    // The car swap leaves this flag alone and reports through LoadState 2 instead;
    // ReleaseRaceShared lowers it again.
    RaceReady.store(1, std::memory_order_release);
    return 0;
}

bool LoadRaceWorld(const RaceSession& session, RaceInfoBlock& race) {
    // 1.
    Cars().PlayerCar = std::clamp(race.PlayerCar, 0, kMaxCars - 1);
    RaceEnvironment.RaceEnvironmentMode = race.EnvironmentMode;
    ApplyRaceEnvironment();
    CurrentRaceState().RaceMode = race.RaceMode;
    // 2.
    SetUpRaceViewsFor(race);
    // 3.
    GameContactHandler().SetStatistics(session.Statistics);
    RacePhysics.contactHandler =
        session.ContactHandler != nullptr ? session.ContactHandler : &GameContactHandler();
    RacePhysics.bodyOwners = session.BodyOwners != nullptr ? session.BodyOwners : &RaceBodyOwners();
    CreatePhysicsWorld();
    ResetPhysicsWorld();
    // 4.
    ScenarioRoads& roads = Records().roads;
    roads.raceMode = race.RaceMode;
    roads.checkpoints = &race.Checkpoints;
    if (!LoadScenario(race.ScenarioName, race.Track, roads)) {
        // The caller does not clean up, so the physics world made above and whatever the scenario
        // had loaded are taken back here.
        DestroyPhysicsWorld();
        UnloadScenario(false, roads);
        return false;
    }
    HandLevelToPhysics();
    PrepareWorldRendering();
    // 5.
    LoadTraffic(RaceTraffic(), race);
    MakeRaceTrafficManager(race);
    // 6.
    PlaceBoundaryPlanes(Scenario.GX, Scenario.GZ);
    // 7.
    ResetEffectPools();
    ClearLooseProps(RaceLooseProps);
    RaceLooseProps.world = RacePhysics.RacePhysicsWorld;
    RaceLooseProps.level = &RaceLevel;
    // 8.
    LoadRaceModels(race);
    return true;
}

bool LoadRaceCars(const RaceSession& session, RaceInfoBlock& race) {
    const int32_t count = ClampedCarCount(race.CarCount);
    CarArray& cars = Cars();
    cars.NumCars = count;
    CurrentRaceState().NumCarsAtStart = count;
    RaceLoadState& load = CurrentRaceLoad();
    for (int32_t i = 0; i < count; ++i) {
        ResetCarRoads(i);
        // Counted before the attempt, so that UnloadRaceCars also covers a car that failed
        // halfway.
        load.LoadedCars = std::max(load.LoadedCars, i + 1);
        if (!LoadRaceCar(session, i, race.Cars[i], race)) {
            LogLine("Race load: car %i could not be loaded\n", i);
            return false;
        }
        if (i == race.PlayerCar || race.SplitScreen != 0) cars[i].LoadCockpit();
    }
    return true;
}

bool LoadRaceCar(const RaceSession& session, int32_t slot, const CarSetup& setup, const RaceInfoBlock& race) {
    Car& car = Cars()[slot];
    CarLoadContext context;
    context.Database = session.Database;
    context.Race = &race;
    context.World = RacePhysics.RacePhysicsWorld;
    context.SharedShadow = StdTextures.CarShadowTexture;
    const bool loaded = car.Load(slot, setup, context);
    CreateRoutePlan(Roads(), car);
    // A car that is not ready, that the tables do not name, or whose body
    // model is missing cannot race: the load fails instead of racing an
    // invisible body (the caller logs the car).
    return loaded && car.CarData.ModelName[0] != '\0' && car.ModelIndex >= 0;
}

// Compares slot by slot, not car by car: the same car moved to another slot is loaded again. With
// three old cars and two new ones, of which the second changed colour, the slots become kCarKeep,
// kCarLoad and kCarRemove. A new slot beyond the old count becomes kCarLoad whatever it holds.
void PlanCarSwap(RaceInfoBlock& race, const RaceInfoBlock& previous, int32_t oldCount) {
    const int32_t count = ClampedCarCount(race.CarCount);
    oldCount = std::clamp(oldCount, 0, kMaxCars);
    for (int32_t i = 0; i < count; ++i) {
        const CarSetup& now = race.Cars[i];
        const CarSetup& before = previous.Cars[i];
        const bool same = i < oldCount && now.CarId == before.CarId && now.Colour == before.Colour &&
                          now.Model == before.Model;
        race.Cars[i].LoadState = same ? kCarKeep : kCarLoad;
    }
    for (int32_t i = count; i < oldCount; ++i)
        race.Cars[i].LoadState = kCarRemove;
}

// Replaces the changed cars in a loaded scenario. An error does not end it early: LoadFailed is
// set and the later steps still run, so the frame clock is restarted and LoaderBusy falls after a
// failure too. The return value is 0 in either case.
int32_t CarSwapLoad(const RaceSession& session, RaceInfoBlock& race) {
    // 1.
    const double t0 = LoadClockOf(session).Seconds();
    LoadFailed.store(0, std::memory_order_release);
    if (race.SplitScreen != 0) SetUpRaceViewsFor(race);
    CarArray& cars = Cars();
    // 2. The traffic's graph is built again, and finished at once: no
    // reload follows the swap to do it.
    ClearEntityGrid(RaceEntityGrid);
    RestartRaceTrafficManager(race);
    PrepareRaceTrafficManager();
    // 3.
    const int32_t oldCount = std::clamp(cars.NumCars, 0, kMaxCars);
    const int32_t newCount = ClampedCarCount(race.CarCount);
    PlanCarSwap(race, PrevRaceInfo, oldCount);
    // 4.
    for (int32_t i = 0; i < oldCount; ++i) {
        // The loop runs over the old count, taken before NumCars changes, so the surplus cars of a
        // race that has become smaller are released as well. Sounds and trailer go while the car's
        // own assets still exist.
        const int32_t state = race.Cars[i].LoadState;
        if (state != kCarLoad && state != kCarRemove) continue;
        ReleaseCarSounds(cars[i]);
        ReleaseTrailer(cars[i]);
        ReleaseCarAssets(cars[i]);
    }
    // 5.
    cars.NumCars = newCount;
    CurrentRaceLoad().LoadedCars = newCount;
    // 6.
    for (int32_t i = 0; i < newCount; ++i) {
        if (race.Cars[i].LoadState != kCarLoad) continue;
        if (!LoadRaceCar(session, i, race.Cars[i], race)) {
            LogLine("Car swap: car %i could not be loaded\n", i);
            LoadFailed.store(1, std::memory_order_release);
            break;
        }
        LoadCarSounds(cars[i], race);
        StartCarVoices(cars[i], race);
    }
    // 7.
    ScenarioRoads& roads = Records().roads;
    roads.raceMode = race.RaceMode;
    roads.checkpoints = &race.Checkpoints;
    // As at the race's load, a track whose files no longer load fails it.
    if (!roads.LoadTrackFiles(race.ScenarioName, race.Track)) {
        LogLine("Car swap: the track files could not be loaded\n");
        LoadFailed.store(1, std::memory_order_release);
    }
    const int32_t viewCar = std::clamp(cars.PlayerCar, 0, kMaxCars - 1);
    if (Roads().track.loaded()) ComputeTrackSpeeds(Roads().track, cars[viewCar]);
    SetWaypointMarkerModels(race.WaypointObj, race);
    CreateBloomTargets(race.SplitScreen != 0, race.CarCount, Switches.SplitSideBySide);
    Records().postChainBuilt.store(true, std::memory_order_release);
    // 9.
    LogLine("Car swap: %u ms\n", MillisecondsSince(session, t0));
    // Set while LoaderBusy is still 1 and before the minimum wait, so LoadState 2 alone does not
    // mean that the loader has finished.
    if (LoadFailed.load(std::memory_order_acquire) == 0) CurrentRaceMenuState().LoadState = 2;
    // 10.
    WaitForMinimum(session, t0, kSwapLoadMinimumMs);
    RestartFrameClock(FrameClockMs(LoadClockOf(session)));
    LoaderBusy.store(0, std::memory_order_release);
    return 0;
}

// Chooses the first, intermediate and last marker for the style, then writes them into the
// waypoint entries. A style without a case keeps the choice of an earlier call, and so do the
// first and last marker for style 0 in kModeTrackCheckpoint. With no waypoints just the choice is
// stored.
void SetWaypointMarkerModels(int32_t style, const RaceInfoBlock& race) {
    RaceLoadState& load = CurrentRaceLoad();
    const int32_t* m = load.Models;
    const bool mode5 = race.RaceMode == kModeTrackCheckpoint;
    switch (style) {
        case 0:
            load.IntermediateMarker = mode5 ? m[kModelCheckpointBox] : m[kModelCheckpoint];
            if (!mode5) {
                load.FirstMarker = m[kModelCheckpointStart];
                load.LastMarker = m[kModelCheckpointFinish];
            }
            break;
        case 1:
            load.IntermediateMarker = m[kModelBoxObject];
            load.FirstMarker = m[kModelCheckpointStart];
            load.LastMarker = m[kModelBoxObject];
            break;
        case 2:
            load.IntermediateMarker = m[kModelBombCase];
            load.FirstMarker = m[kModelCheckpointStart];
            load.LastMarker = m[kModelBombCase];
            break;
        case 4:
        case 5:
            load.IntermediateMarker = m[kModelWaypoint];
            load.FirstMarker = m[kModelCheckpointStart];
            load.LastMarker = m[kModelWaypoint];
            break;
        default:
            break;  // 3, 6 and above keep the previous choice
    }
    load.BoxObject = m[kModelBoxObject];

    std::vector<WaypointEntry>& entries = Roads().waypoints.entries;
    if (entries.empty()) return;
    auto asEntry = [](int32_t model) { return model >= 0 ? static_cast<uint16_t>(model) : uint16_t{0xFFFF}; };
    const size_t n = entries.size();
    const int32_t second = race.StopTime > 0.0f ? m[kModelWaypointStop] : m[kModelWaypointSecond];
    // The form i + 1 < n keeps both ends out of the loop. With four entries, 1 and 2 are treated
    // here, while 0 and 3 get their markers below.
    for (size_t i = 1; i + 1 < n; ++i) {
        // A mark with its top bit set reads as negative here, and such an entry keeps the marker
        // it has; its second marker is written regardless.
        if (static_cast<int16_t>(entries[i].mark) >= 0)
            entries[i].markerModel = asEntry(load.IntermediateMarker);
        entries[i].secondMarkerModel = asEntry(second);
    }
    entries[n - 1].secondMarkerModel = asEntry(m[kModelWaypointStop]);
    // A missing first or last marker leaves the entry's own model alone instead of writing 0xFFFF.
    // With a single waypoint both lines address entry 0, and the last marker wins if there is one.
    if (load.FirstMarker >= 0) entries[0].markerModel = asEntry(load.FirstMarker);
    if (load.LastMarker >= 0) entries[n - 1].markerModel = asEntry(load.LastMarker);
}

// May be called again without effect: RaceUnloaded stays 1 until the next start lowers it.
// Otherwise it blocks until the loader is idle, because a running load writes the very records
// freed here.
void UnloadRace(const RaceSession& session, bool keepScripts) {
    if (RaceUnloaded.load(std::memory_order_acquire) != 0) return;
    // 1.
    while (LoaderBusy.load(std::memory_order_acquire) != 0)
        LoadClockOf(session).Sleep(kUnloadPollMs);
    // LoaderBusy falls before the thread function is over, and the full load raises RaceReady
    // after it; without the join that store could land after ReleaseRaceShared has lowered the
    // flag.
    FinishRaceLoading();
    // The last race frame left its geometry and textures bound; the device
    // lets go of them so that they go with their owners below, and draws on
    // the back buffer again.
    if (RenderDevice* device = CurrentRenderDevice; device != nullptr) {
        device->UnbindAll();
        device->SetRenderTarget(0, device->back_buffer());
        device->SetDepthSurface(device->default_depth_surface());
    }
    DeleteAllObjectives();
    // The objectives reach no service of the session until the next start.
    Objectives().Links = ObjectiveLinks{};
    // 2. to 4.
    ReleaseRaceShared();
    UnloadRaceCars();
    // The scripts let go of the traffic before it goes.
    if (MissionScript* script = session.Script) script->WithdrawRaceVehicles();
    UnloadRaceWorld(keepScripts);
    // 5.
    RaceUnloaded.store(1, std::memory_order_release);
}

void ReleaseRaceShared() {
    RaceReady.store(0, std::memory_order_release);
    SoundSystem::FreeAllSamples();
    ReleaseRaceSamples();
    ReleaseWaterBumpTexture();
    ReleaseSplitScreenTexture();
    ClearLooseProps(RaceLooseProps);
}

void UnloadRaceCars() {
    CarArray& cars = Cars();
    RaceLoadState& load = CurrentRaceLoad();
    // The larger of the two counts also reaches cars that were loaded but are no longer in the
    // line-up, or counted but never finished.
    const int32_t count = std::clamp(std::max(cars.NumCars, load.LoadedCars), 0, kMaxCars);
    for (int32_t i = 0; i < count; ++i) {
        // The shared step freed every sample and stopped every voice.
        cars[i].ClearSoundSlots();
        ReleaseCarAssets(cars[i]);
    }
    cars.NumCars = 0;
    load.LoadedCars = 0;
}

// Needs the cars gone first, since ReleaseCarAssets removes their bodies from the physics world
// that is destroyed here.
void UnloadRaceWorld(bool keepScripts) {
    RaceLoadState& load = CurrentRaceLoad();
    ClearRaceEffects();
    DestroyPhysicsWorld();
    for (int32_t& model : load.Models) {
        FreeModel(model, true);
        model = -1;
    }
    // These are copies of numbers from Models, which the loop has just freed, so they are reset
    // and not freed again.
    load.BoxObject = -1;
    load.IntermediateMarker = load.FirstMarker = load.LastMarker = -1;
    FreeDebrisModel(load.DebrisModel);
    load.DebrisModel = -1;
    RaceLooseProps.world = nullptr;
    RaceLooseProps.level = nullptr;
    FreeEntityGrid(RaceEntityGrid);
    TakeLevelBack();
    ReleaseWorldRendering();
    UnloadScenario(keepScripts, Records().roads);
    FreeRaceTraffic();
    FreeAllTrailers(Cars());
    FreeTrains(RaceTraffic().Trains);
    FreeHelis(RaceTraffic().Helis);
}

// Works with and without a physics world. The body leaves the world before the car's assets are
// freed, and the slot's road record is reset last, after FreeCarRoads, so that the next car in the
// slot starts without a route plan.
void ReleaseCarAssets(Car& car) {
    if (RacePhysics.RacePhysicsWorld != nullptr) RacePhysics.RacePhysicsWorld->RemoveBody(&car.Body);
    car.FreeAssets();
    FreeCarRoads(Roads(), car);
    ResetCarRoads(car.Slot);
}

}  // namespace bm
