#pragma once
// The race session: every service race control reaches outside its own
// records, in one record that the program builds, owns and hands to each
// entry of race control (the load, the frame, the step, the unload, the
// restart and the leave requests). Race control keeps no copy of it between
// calls: what a call needs arrives with that call, so two sessions can run
// one after the other in one process, and a test builds the services it
// wants without setting or clearing anything process-wide.
//
// Every service may be null; a null service does nothing (a race without a
// script calls no callback, without a HUD shows nothing, without an event
// queue posts nothing).
//
// The parts still to come plug in here: the traffic's manager, the HUD's
// elements and the front end's pages each add their service next to the
// ones below, and the load, the step and the frame pass them on.

namespace bm {

class BodyOwnerAccess;
class CarTriggers;
class Clock;
class ContactCallback;
class EntityGridObstacles;
class MissionScript;
class RaceEventSink;
class RaceFrameHost;
class RaceHud;
class RacePhaseServices;
class RaceSetup;
class ReplayOverlayCanvas;
class StuntCameraScript;
class TextDatabase;
struct LocationZoneSet;
struct PlayerStatistics;

struct RaceSession {
    // ---- Time
    // The clock of the loads (their minimum time and sleeps) and of the
    // frame entry (the frame time); null: the system clock. Tests and the
    // headless race run hand a clock that moves with their frames.
    Clock* LoadClock = nullptr;
    Clock* FrameClock = nullptr;

    // ---- The front end
    // Its event queue ("LoadReadyRace", "QuitRace", "BadDisc" ...) and its
    // text database (the car tables, the stored lap records, the race event
    // text and the UI texts of the race's messages).
    RaceEventSink* Events = nullptr;
    TextDatabase* Database = nullptr;
    // The program around the frame: the controllers' inputs, the race keys,
    // the options applied after a load, the menus.
    RaceFrameHost* Host = nullptr;
    // The race setup the front end keeps: the objectives' result list.
    RaceSetup* Setup = nullptr;
    // The player's statistics in the game options; null: not counted.
    PlayerStatistics* Statistics = nullptr;
    // The career's location zones; null: none.
    LocationZoneSet* Locations = nullptr;

    // ---- The mission script
    MissionScript* Script = nullptr;
    // Its side of the stunt camera ("StuntCamHasSuccessor",
    // "OnStuntCameraDone").
    StuntCameraScript* StuntCamera = nullptr;
    // The mission's trigger boxes the cars are tested against.
    CarTriggers* Triggers = nullptr;
    // The triggers' obstacles in the entity grid and the track segments
    // they block.
    EntityGridObstacles* Obstacles = nullptr;

    // ---- The HUD
    RaceHud* Hud = nullptr;
    // The 2D batch the replay frame draws its film strip, logo and control
    // panel through; null: no overlay.
    ReplayOverlayCanvas* ReplayOverlay = nullptr;

    // ---- The race's own defaults, replaceable by tests and tools
    // The phase machine's services (explosions, computer pace); null: the
    // race's own.
    RacePhaseServices* PhaseServices = nullptr;
    // The vehicles' contact handler and body owners installed into the race
    // physics before its world is made; null: the race's crash responses and
    // records.
    ContactCallback* ContactHandler = nullptr;
    BodyOwnerAccess* BodyOwners = nullptr;
};

}  // namespace bm
