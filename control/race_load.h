#pragma once
// Loading and unloading a race. A race is loaded on a loader thread while the
// main thread shows the front end's loading page, and unloaded on the main
// thread. There are two loads: the full load builds the physics world, the
// scenario with its level hand-over to the physics, the race's models, the
// cars, the race sounds and the race start from nothing; the car swap, used
// when the next race runs in the scenario and version that are loaded, only
// reloads the participants that changed and reads the track files again.
//
// The two threads talk only through the loader flags (race/race_loader.h):
// the loader stores LoaderBusy = 0 and then RaceReady = 1, and the main
// thread touches race data only after it has seen them. The game options
// are applied by the main thread when it sees the load done (before it posts
// "LoadReadyRace"), never by the loader: they write the sound levels the
// main thread's frame reads.
//
// Every load and unload takes the race session (control/race_session.h):
// the clock and the sleeps go through its load clock, so that tests and the
// headless race run a load without its minimum time (the game keeps the
// system clock: a full load lasts at least 4 s, a car swap 1 s); the cars are
// loaded by the car loading of vehicles/ (Car::Load, the cockpit, the
// handling) with the car tables of its text database; its mission script
// hears the loading callbacks. The loader thread reads the session until
// FinishRaceLoading (or UnloadRace) has joined it: the session outlives the
// load.
//
// Thread rule: StartRaceLoading, FinishRaceLoading and UnloadRace on the
// main thread; FullRaceLoad and CarSwapLoad on the loader thread, or
// synchronously on a thread of the caller's (LoadRaceNow).

#include <cstdint>

#include "race/race_info.h"
#include "replay/replay_cars.h"
#include "vehicles/car_damage.h"

namespace bm {

class LoosePropRestPoses;
class WheelGround;
struct EmitterOwners;
struct RaceSession;
struct Replay;
struct ReplayPlayState;
struct ReplaySources;
struct Car;

// The race's marker and effect models (all from "stdstuff"), -1 = not loaded.
enum RaceModel : int32_t {
    kModelCheckpointStart,
    kModelCheckpointFinish,
    kModelCheckpoint,
    kModelCheckpointBox,
    kModelWaypoint,
    kModelBoxObject,
    kModelBombCase,
    kModelNaviPoint,
    kModelWaypointSecond,  // the second instance of "waypoint1.mox"
    kModelWaypointVariant,
    kModelWaypointStop,  // "waypoint2.mox"
    kModelCollectable,
    kModelLocation,
    kModelRepair,
    kModelChangePoint,  // the models up to here come before the marker choice
    kModelArrow1,
    kModelArrow2,
    kModelGlowArrow,
    kModelIdealLine,
    kModelFlame,
    kModelFire,
    kModelIdent0,  // eight identification markers, variants 0 ... 7
    kModelIdentLast = kModelIdent0 + 7,
    kRaceModelCount
};
// The file of each race model.
extern const char* const kRaceModelFiles[kRaceModelCount];

// The loaded race's own state beside the flags.
struct RaceLoadState {
    int32_t Models[kRaceModelCount];
    int32_t DebrisModel = -1;
    // The markers chosen by the last marker style (model indices, -1 none).
    int32_t IntermediateMarker = -1;
    int32_t FirstMarker = -1;
    int32_t LastMarker = -1;
    int32_t BoxObject = -1;  // the current box object
    // Decided by the load: the race renders the dynamic environment cube.
    bool DynamicEnvironmentCube = false;
    int32_t LoadedCars = 0;  // cars whose assets are loaded
    // Elapsed milliseconds of the last load, and how long it slept to reach
    // its minimum time.
    uint32_t LastLoadMs = 0;
    uint32_t LastSleepMs = 0;
    // The damage parameters, read from the file "damage" at every race
    // start; the defaults until the first.
    DamageParams Damage;

    RaceLoadState();
};
RaceLoadState& CurrentRaceLoad();

// Starts the loader thread: a car swap or a full load of RaceInfo. Waits
// while another loader runs.
void StartRaceLoading(const RaceSession& session, bool swap);
// Joins a loader thread that has ended (the race frame entry calls it once
// it sees LoaderBusy clear); nothing when none ran.
void FinishRaceLoading();
// True from the start of a load until the race frame entry has taken its
// end (CloseLoaderHandle joins the loader thread, when one ran).
bool LoaderHandleOpen();
// True once the running load has built the race's post-processing targets
// (they are released and made again on the loader thread before that, so
// nothing on the main thread may draw with them until then).
bool LoaderPostChainBuilt();
void CloseLoaderHandle();
// The same load on the calling thread (tests, the headless race and the
// restart path): the flags as StartRaceLoading sets them, then the body.
void LoadRaceNow(const RaceSession& session, bool swap);
// True when the next load should be a car swap: a scenario is loaded, its
// name equals RaceInfo's exactly and its version is the one RaceInfo asks for.
bool CanSwapCars(const RaceInfoBlock& race);

// The two loader bodies; the thread's exit code 0.
// The end of every race start on a loaded world (the full load and the
// synchronous reload): the scene objects' bounds, the dynamic objects cleared
// and the named objects reset (on a reload first put back where the load
// found them); the letterbox hidden and the script's mirror request
// cleared; the scenery groups shown, the race's
// objects published to the mission script, its functions
// "InitDialogFunctions" and "OnLoadingDone", the scenario's trigger file and
// "StartTrafficLights"; the emitters collected.
void FinishRaceRestart(const RaceSession& session, bool reload);
int32_t FullRaceLoad(const RaceSession& session, RaceInfoBlock& race);
int32_t CarSwapLoad(const RaceSession& session, RaceInfoBlock& race);

// The full load's two halves; true on success.
[[nodiscard]] bool LoadRaceWorld(const RaceSession& session, RaceInfoBlock& race);
[[nodiscard]] bool LoadRaceCars(const RaceSession& session, RaceInfoBlock& race);
// Loads a participant into car slot `slot` (its body into the race's world):
// false when the car cannot be loaded, that is when the car tables do not
// name it or its body model is missing.
[[nodiscard]] bool LoadRaceCar(const RaceSession& session, int32_t slot, const CarSetup& setup,
                               const RaceInfoBlock& race);

// Marks each participant of the car swap: kCarKeep when car id, colour and
// model equal the previous race's record, else kCarLoad; the records from
// the new count up to the old one kCarRemove.
void PlanCarSwap(RaceInfoBlock& race, const RaceInfoBlock& previous, int32_t oldCount);

// Puts the markers of the style on the waypoints of the loaded track.
void SetWaypointMarkerModels(int32_t style, const RaceInfoBlock& race);

// The loaded level under the cars' wheels; null while no level is loaded.
const WheelGround* LoadedLevelGround();

// The owners of the race's smoke emitters (the scenario's, the cars and the
// trailers), which the race load collects and the race step fires.
const EmitterOwners& RaceEmitterOwners();

// The race's replay record and the play state of its playback.
Replay& CurrentReplay();
ReplayPlayState& CurrentPlayState();
// The race's records the replay samples: the cars, their track positions,
// the trailers, the loose objects, the current view and the race's camera
// sequence.
ReplaySources RaceReplaySources();
// The race's cars as the replay records them and its playback writes them.
ReplayCars RaceReplayCars();
// Where the race's loose objects rest in the scenery (the replay starts an
// object that came loose there).
LoosePropRestPoses& RaceRestPoses();
// The rewind ring of the race ("RewMax") and its dent snapshot budget
// ("DentMemory").
void SetupRaceReplay();

// The physics' view of the level takes the dynamic objects a script added
// or cleared since the load (or the last call); main thread, between
// physics steps.
void RefreshRaceLevelObjects();

// Releases everything a race loaded; waits for a running loader first.
// Nothing when nothing is loaded.
void UnloadRace(const RaceSession& session, bool keepScripts);
void ReleaseRaceShared();
void UnloadRaceCars();
void UnloadRaceWorld(bool keepScripts);
// Releases what the car load loaded for one car (its body out of the
// race's world first) and its records on the roads.
void ReleaseCarAssets(Car& car);

}  // namespace bm
