#pragma once
// What race control (and the vehicles below it) reach above themselves: the
// front end's event queue, the mission script and the HUD. Each is a small
// interface declared here and implemented above; the program hands the
// implementations down at start-up (RaceLinks). Until the mission scripts and
// the HUD exist the game hands down the null implementations below (every
// callback skipped, as a script that defines none); tests use the recording
// ones of tests/support.

#include <cstdint>
#include <span>

namespace bm {

// The front end's event queue: named events for the front end's dispatcher.
class RaceEventSink {
public:
    virtual ~RaceEventSink() = default;
    // Queues the event ("LoadReadyRace", "QuitRace", "BadDisc" ...) with its
    // argument; the front end hands it on once per frame.
    virtual void PostEvent(const char* name, int32_t argument) = 0;
    // Applies the front end's game options to the race at once (not
    // queued); with skipSound the volumes are left alone. Nothing by default.
    virtual void ApplyOptions(bool /*skipSound*/) {}
};

// One argument of a mission callback.
struct ScriptArg {
    enum class Kind : uint8_t {
        Car,      // a car index, passed as the car's entry of the script table "Cars"
        Integer,  // a number
        Number,   // a number
        Text,     // a string
    };
    Kind kind = Kind::Integer;
    int32_t integer = 0;  // Car and Integer
    float number = 0.0f;  // Number
    const char* text = "";

    static ScriptArg CarIndex(int32_t car) { return {Kind::Car, car, 0.0f, ""}; }
    static ScriptArg Int(int32_t value) { return {Kind::Integer, value, 0.0f, ""}; }
    static ScriptArg Float(float value) { return {Kind::Number, 0, value, ""}; }
    static ScriptArg String(const char* value) {
        return {Kind::Text, 0, 0.0f, value != nullptr ? value : ""};
    }
};

// The mission script state: callbacks by name.
struct Heli;
struct TrafficCar;
struct Train;

// The vehicles of the running race as the scripts' tables "TrafficCars",
// "Trains" and "Helis" list them: the traffic cars in the traffic manager's
// order, the train array (the units of a train one after the other), the
// helicopter array. The race keeps them alive until it withdraws them.
struct ScriptVehicleLists {
    std::span<TrafficCar* const> traffic;
    std::span<Train> trains;
    std::span<Heli> helis;
};

class MissionScript {
public:
    virtual ~MissionScript() = default;
    // Calls the script's global function `name` with the arguments when the
    // script defines it as a function; otherwise nothing happens. A script
    // error goes to the log and is dropped. True when the function was
    // called.
    virtual bool Call(const char* name, std::span<const ScriptArg> args) = 0;
    bool Call(const char* name) { return Call(name, {}); }
    // Clears the trigger set, closes the mission script state and prepares a
    // fresh one (the free-race builders start from a clean script state).
    virtual void ClearAndPrepare() = 0;
    // Race load (loader thread, the main thread waiting), before the loading
    // callbacks: the script's timers end, its globals stay, and the race's
    // objects ("RaceInfos", "Cars" ...) are published again, the traffic,
    // trains and helicopters from the race's vehicle lists.
    virtual void PublishRaceObjects(const ScriptVehicleLists& /*vehicles*/) {}
    // Race unload, before the race's vehicles are freed: the scripts' tables
    // of traffic cars, trains and helicopters become empty.
    virtual void WithdrawRaceVehicles() {}
    // Race load, after the loading callbacks: the scenario's trigger file
    // (a game path) with its chunk run and its triggers' fields read. A
    // missing or damaged file is logged; the race goes on without it.
    virtual void LoadTriggerFile(const char* /*path*/) {}
    // Race load, after "StartTrafficLights" (the traffic rebuilt): the
    // states of every stop-line trigger go to the traffic.
    virtual void SyncStopLines() {}
    // Once per simulation step after the physics step: the script timers,
    // the stop lines whose trigger changed, the on-cancel time-out and a
    // step of the script's collector.
    virtual void UpdateScripts(float /*frameTime*/) {}
    // The skip key: runs the pending on-cancel function; true when one was
    // pending.
    virtual bool FireOnCancel() { return false; }
    // Whether an on-cancel function is pending (it holds the replays back).
    virtual bool OnCancelPending() const { return false; }
    // An objective's callback: the function the script registered under
    // `reference` when it set the objective, called with the objective's
    // state, its result code and its name. Nothing happens when the
    // reference holds no function (it is then dropped); a script error goes
    // to the log and is dropped.
    virtual void CallObjectiveCallback(int32_t /*reference*/, int32_t /*state*/, int32_t /*resultCode*/,
                                       const char* /*name*/) {}
    // The objective that held `reference` is deleted: the reference is
    // released.
    virtual void ReleaseObjectiveCallback(int32_t /*reference*/) {}
};

class DepthSurface;
class RenderTarget;
struct RenderView;

// A model the HUD draws into a race view's scene.
struct HudSceneModel {
    int32_t model = -1;                                                             // the model's slot
    float position[3] = {};                                                         // game units
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};  // row by row
    float scale = 1.0f;
    float alpha = 1.0f;
};

// The race's scene as the HUD's elements use it: the race frame hands one
// over while it draws the HUD (the rear-view mirror renders the scene
// behind a view's car, the waypoint arrow floats in front of the camera).
class HudScene {
public:
    virtual ~HudScene() = default;
    // Draws models into the race view's (0 ... 4) scene while its target is
    // bound, with the view's camera at the near-plane distance `nearPlane`
    // and without shadows; afterwards the view's own projection and frame
    // constants are current again.
    virtual void DrawSceneModels(int32_t /*view*/, float /*nearPlane*/,
                                 std::span<const HudSceneModel> /*models*/) {}
    // Renders what lies behind the car the race view (0 ... 4) follows into
    // the target and its depth surface, over (0, 0, width, height) of them,
    // with `mirror` as the camera (placed at the car, looking back).
    // Afterwards the bound target, depth surface, viewport and states are
    // the race view's again.
    virtual void RenderRearView(int32_t /*view*/, RenderView& /*mirror*/, RenderTarget* /*target*/,
                                DepthSurface* /*depth*/, int32_t /*width*/, int32_t /*height*/) {}
    // The tint of the rendered picture (the scenario's mirror colour, red,
    // green and blue; 1, 1, 1 unless the scenario sets it).
    virtual void MirrorTint(float rgb[3]) const { rgb[0] = rgb[1] = rgb[2] = 1.0f; }
};

// What the HUD pass reads of a race frame.
struct RaceHudFrame {
    float FrameTime = 0.0f;
    bool LeavingRace = false;    // a leave-race event was raised
    bool FlyBy = false;          // the start's fly-by camera runs
    bool StuntCamera = false;    // a stunt-camera sequence runs
    bool InRaceMenu = false;     // the in-race menu is open
    bool ReplayPlaying = false;  // a replay plays back: the race screens stay hidden
    bool Paused = false;         // a menu stands over the race: the race stands still
    HudScene* Scene = nullptr;   // the race's scene; null: the HUD renders none
};

// The race HUD as the race rules, the cars and the race frame use it.
class ObjectivePanels;

class RaceHud {
public:
    virtual ~RaceHud() = default;
    // Shows the text (at most 256 characters) as a new event message on the
    // HUD screen of the view that follows the car; nothing when no view
    // follows it.
    virtual void ShowCarEventText(int32_t car, const char* text) = 0;
    // Appends the text, framed by a plus sign and a blank on each side, to
    // the car's message ring; a text that does not fit is dropped.
    virtual void AppendCarMessage(int32_t car, const char* text) = 0;
    // The player's race position changed or a lap began: the position
    // display is shown again (while the HUD is visible).
    virtual void PushPositionDisplay() {}
    // A wheel was put back on the car: the HUD's fixed event message on the
    // car's screen.
    virtual void ShowWheelBackEvent(int32_t /*car*/) {}
    // The car's damage changed at once (a blast over water). The HUD's
    // damage panels read the damage every frame themselves: nothing more.
    virtual void ReportCarDamage(int32_t /*car*/) {}
    // A short message of the objectives (at most 256 characters) on the
    // first race screen, after its last event message.
    virtual void ShowObjectiveMessage(const char* /*text*/) {}
    // The player's gun: whether its crosshair shows, and where (pixels from
    // the top-left corner of the player's view). Every step while the gun
    // is available.
    virtual void ShowGunCrosshair(bool /*armed*/, float /*x*/, float /*y*/) {}
    // The race starts (a load or a restart): the HUD's own race state goes
    // back to its start (its clocks, messages and fades), and a HUD the
    // mission script switched off shows again.
    virtual void ResetHudState() {}
    // Once per race frame with one view, after the race sound: the start
    // countdown's beeps for the player's car (none while the fly-by runs).
    virtual void UpdateCountdownBeeps(bool /*flyBy*/) {}
    // ---- The mission script's HUD calls.
    // Engine.TextOut: the text (references of the text database resolved)
    // as an event message on the first race screen, after a start delay in
    // seconds.
    virtual void TextOut(const char* /*text*/, float /*delay*/) {}
    // Engine.SetActionIndicator: switched on or off, or filled with a text
    // (null: the UI text of column textColumn), an icon tile and a show time
    // (0: until switched off), and switched on.
    virtual void SwitchActionIndicator(bool /*on*/) {}
    virtual void ShowActionIndicator(const char* /*text*/, int32_t /*textColumn*/, int32_t /*icon*/,
                                     float /*showTime*/) {}
    // Engine.EnableHUD: false fades the race screens out, true in again.
    virtual void EnableHud(bool /*enabled*/) {}
    // Whether the script switched the HUD off.
    virtual bool HudOff() const { return false; }
    // The info box's panels of the first race screen for the objectives
    // (null: none).
    virtual ObjectivePanels* InfoPanels() { return nullptr; }
    // ---- The HUD pass of the race frame. Views are numbered as the race
    // views (0 to 4); 5 is the map view behind the in-race menu.
    // Right after the view's 3D scene, while the scene is still the target.
    virtual void PreRenderView(int32_t /*view*/, const RaceHudFrame& /*frame*/) {}
    // After the view's picture is on the back buffer: its screen updated
    // and drawn.
    virtual void UpdateAndDrawView(int32_t /*view*/, const RaceHudFrame& /*frame*/) {}
    // The action indicator of the view's screen, which the cancel hint moves
    // towards as it fades in: its left edge in layout units and its alpha;
    // false when the screen has none.
    virtual bool ActionIndicatorPlace(int32_t /*view*/, float& /*left*/, float& /*alpha*/) const {
        return false;
    }
    // A full race load (on the loading thread, the main thread waiting):
    // every screen's elements anew.
    virtual void CreateRaceElements() {}
    // ---- The map view behind the in-race menu.
    // The map's legend key: the button legend opens or closes, the symbol
    // legend with it (once a frame).
    virtual void ToggleMapLegend() {}
    // The map's "Toggle Infos" key: the info overlay's next setting (once a
    // frame).
    virtual void ToggleMapInfo() {}
    // The menu opens: the map screen fades in anew; the info overlay learns
    // whether the career is complete.
    virtual void ResetMapScreen(bool /*careerComplete*/) {}
};

// One trigger a moving object is inside, or has just left, and what its
// last test made of it.
struct CarTriggerEntry {
    int32_t Trigger = -1;  // the trigger (its group)
    int32_t Event = 0;     // kCarTriggerEnter, kCarTriggerHold or kCarTriggerLeave
};
inline constexpr int32_t kCarTriggerEnter = 0;
inline constexpr int32_t kCarTriggerHold = 1;
inline constexpr int32_t kCarTriggerLeave = 2;

// The trigger categories of the race cars (bits of a trigger's flag word).
inline constexpr uint32_t kTriggerPlayerCars = 1u << 29;
inline constexpr uint32_t kTriggerComputerCars = 1u << 28;

// One marker slot of the trigger boxes (at most 32): the marker kind the
// trigger's script gave it (0 ... 15), where the trigger stands (game
// units), whether it is in use and switched on, and the marker's fade (0 ...
// 1), which the race frame keeps.
struct TriggerMarkerSlot {
    int32_t Kind = 0;
    float Position[3] = {};
    bool On = false;
    float* Fade = nullptr;
};
inline constexpr int32_t kTriggerMarkerSlots = 32;

// The trigger boxes of the mission (".trg" files): what a moving car is
// tested against.
class CarTriggers {
public:
    virtual ~CarTriggers() = default;
    // The marker slots that hold a trigger, at most `capacity` of them into
    // `slots`; the count.
    virtual int32_t TriggerMarkers(TriggerMarkerSlot* /*slots*/, int32_t /*capacity*/) { return 0; }
    // Tests the move from `from` to `to` (game units) against the trigger
    // boxes of the category (bit 29 player cars, bit 28 computer cars);
    // `entries` holds the object's `count` entries of its last test (room
    // for `capacity`) and is rewritten: triggers entered, held and left,
    // ordered by trigger. Result: the new count.
    virtual int32_t TestTriggers(const float from[3], const float to[3], uint32_t category,
                                 CarTriggerEntry* entries, int32_t count, int32_t capacity) = 0;
    // Calls the trigger's script function of the event (OnEnter, OnHold,
    // OnLeave) for object `index` of the script table `table`, moving in
    // the unit direction.
    virtual void CallTriggerCallback(int32_t trigger, int32_t event, const char* table, int32_t index,
                                     const float direction[3]) = 0;
};

// No trigger boxes (until trigger files are loaded).
class NoCarTriggers final : public CarTriggers {
public:
    int32_t TestTriggers(const float*, const float*, uint32_t, CarTriggerEntry*, int32_t, int32_t) override {
        return 0;
    }
    void CallTriggerCallback(int32_t, int32_t, const char*, int32_t, const float*) override {}
};

// The implementations of the game until the mission scripts and the HUD are
// built: every call does nothing (a script without callbacks, a HUD that
// shows nothing).
class NullMissionScript final : public MissionScript {
public:
    using MissionScript::Call;
    bool Call(const char*, std::span<const ScriptArg>) override { return false; }
    void ClearAndPrepare() override {}
};

class NullRaceHud final : public RaceHud {
public:
    void ShowCarEventText(int32_t, const char*) override {}
    void AppendCarMessage(int32_t, const char*) override {}
};

// The implementations race control works with, handed down by the program.
struct RaceLinks {
    RaceEventSink* Events = nullptr;
    MissionScript* Script = nullptr;
    RaceHud* Hud = nullptr;
};

// Logs one line naming each missing link; true when every link is there.
[[nodiscard]] bool CheckRaceLinks(const RaceLinks& links);

}  // namespace bm
