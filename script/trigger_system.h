#pragma once
// The mission script state and its owner. Mission scripts, the race's
// callbacks and the script timers run in one Lua state that lives from one
// mission start to the next; the TriggerSystem owns it with its timers and
// the on-cancel function.
//
// The state is a sandbox: its memory stays within a limit (the allocator
// refuses to grow past it, and Lua raises a memory error), and every entry
// from the game (a chunk, a callback, a timer call, the on-cancel function)
// stops after an instruction budget with "script ran too long" and the
// script's file and line. Every entry runs protected, argument building
// included; an error goes to the log with its file and line and the game
// goes on. Scripts load further files only as game paths through the
// resolver ("dofile", "loadfile"); "load" and "loadstring" take source text
// only, and "string.dump" does not exist.
//
// Threads: one thread at a time drives the state: the race loading thread
// while it publishes the race objects and runs the loading callbacks (the
// main thread only polls the loader flags meanwhile), the main thread
// otherwise.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "race/race_interfaces.h"
#include "script/stunt_camera.h"
#include "script/trigger_set.h"
#include "script/vehicle_classes.h"
#include "scriptvm/lua_api.h"

namespace bm {

class TextDatabase;
class CareerScriptHost;

inline constexpr size_t kMissionScriptMemoryLimit = size_t{64} << 20;
inline constexpr int64_t kMissionScriptInstructionLimit = 50'000'000;
inline constexpr int kMissionScriptHookInterval = 1000;

// Registry references with a meaning of their own.
inline constexpr int32_t kRefNotLookedUp = -2;
inline constexpr int32_t kRefNone = -1;

// Texts that scripts write into the text database (Engine.SetCellData,
// Engine.Muckt) live outside the state's memory: each at most
// kScriptCellTextMax bytes, and all of them together at most
// kScriptCellTextBudget bytes longer than the texts they replaced.
inline constexpr size_t kScriptCellTextMax = size_t{16} << 10;
inline constexpr int64_t kScriptCellTextBudget = int64_t{1} << 20;

struct ScriptLimits {
    size_t memory = kMissionScriptMemoryLimit;
    int64_t instructions = kMissionScriptInstructionLimit;
};

struct ScriptTimer {
    uint8_t active = 0;
    uint32_t id = 0;
    int32_t reference = kRefNone;  // the function, or a table {func = f, [0] = a0, ...}
    int32_t argumentCount = 0;
    float interval = 0.0f;  // seconds
    float elapsed = 0.0f;   // seconds since the last call
};

// Limits of one timer pass: a timer calls at most this often per pass (its
// elapsed time then drops below its interval), and a pass makes at most
// this many calls in all.
inline constexpr int32_t kTimerCallsPerTimer = 100;
inline constexpr int32_t kTimerCallsPerPass = 10'000;

// An objective a script set (RaceInfos:SetObjective), its arguments checked.
// The texts live as long as the script call.
inline constexpr int kScriptObjectiveParams = 8;
struct ScriptObjective {
    const char* name = "";
    const char* kind = "";
    bool hasCallback = false;
    bool listed = false;
    const char* text = nullptr;  // the custom text; null: none
    int32_t car = 0;             // the car parameter, where the kind has one
    float low = 0.0f;            // the min/max parameter, where the kind has one
    float high = 0.0f;
    bool flag = false;
    // Arguments 5 onward as script numbers (0 for anything else or absent).
    float params[kScriptObjectiveParams] = {};
};

// The result a script gives when it ends the race (RaceInfos:FinishRace).
enum class ScriptRaceResult : int32_t { None, Success, Failure };

// What the scripts reach in the game that lives above the script library or
// is not built yet: the front end's options and dialogs, the letterbox, the
// race's deferred restart. The game hands one down; tests record the calls.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    // Engine.FilmBars: the letterbox bars.
    virtual void ShowLetterbox(bool on) = 0;
    // Engine.CancelDialogs: closes the dialog text boxes.
    virtual void CloseDialogs() = 0;
    // Engine.RestartRace: the race reloads after the current step.
    virtual void RequestRaceRestart() = 0;
    // PlayerStats: the red-herring flag of the game options.
    virtual void SetRedHerringFlag(bool on) = 0;
    virtual bool RedHerringFlag() = 0;
    // RaceInfos:SetObjective made an objective of the race (the headless
    // run writes it into its events).
    virtual void SetObjective(const ScriptObjective& /*objective*/) {}
    // RaceInfos:FinishRace ended the race for the player: the front end's
    // part, the setup's result (given by the script or not) and its
    // locations mode.
    virtual void FinishRace(ScriptRaceResult /*result*/) {}
};

// Does nothing; what a game without a HUD or front end gets.
class NullScriptHost : public ScriptHost {
public:
    void ShowLetterbox(bool) override {}
    void CloseDialogs() override {}
    void RequestRaceRestart() override {}
    void SetRedHerringFlag(bool on) override { flag_ = on; }
    bool RedHerringFlag() override { return flag_; }

private:
    bool flag_ = false;
};

class TriggerSystem {
public:
    TriggerSystem() = default;
    ~TriggerSystem();
    TriggerSystem(const TriggerSystem&) = delete;
    TriggerSystem& operator=(const TriggerSystem&) = delete;

    // Limits of the next state made (tests and the fuzz target use smaller
    // instruction budgets).
    void SetLimits(const ScriptLimits& limits) { limits_ = limits; }
    void SetHost(ScriptHost* host) { host_ = host; }
    // The race HUD the scripts' HUD calls reach (Engine.TextOut,
    // SetActionIndicator, EnableHUD); null: they do nothing.
    void SetHud(RaceHud* hud) { hud_ = hud; }
    RaceHud* hud() const { return hud_; }
    // The text database the scripts read and write (Engine.GetCellData ...).
    void SetDatabase(TextDatabase* database) { database_ = database; }
    TextDatabase* database() const { return database_; }
    ScriptHost& host();

    // Creates the state with its libraries when there is none. False when it
    // cannot be made.
    [[nodiscard]] bool Prepare(int32_t triggerCapacity, int32_t nodeCapacity);
    // Empties the trigger set; with keepState the script's own fields of
    // each trigger stay as a plain table under its name; without keepState
    // the state is closed; the timers go unless both flags are set.
    void Clear(bool keepState, bool keepTimers);
    // Drops the timers, publishes the triggers anew (their callbacks looked
    // up again), prepares the state, then loads and runs one script file
    // (its "lc" variant), then reads the triggers' script fields. True when
    // it ran without error; a null path only prepares and publishes.
    [[nodiscard]] bool RunScriptFile(const char* path);

    // Loads a chunk image (source text or a checked precompiled chunk) named
    // by the path in messages, and runs it as one entry. True when it ran
    // without error.
    [[nodiscard]] bool RunChunkImage(std::span<const uint8_t> image, const char* path);

    lua_State* state() const { return state_; }

    // Adds a trigger record to the set: its box enters the grid's cells, a
    // valid name joins the group of an equal name (the group then takes the
    // new record's flag word). The new record's index, or -1 when there is
    // no grid or its cells would pass kMaxTriggerCellEntries. The caller
    // publishes new leaders to the scripts.
    int32_t InsertTrigger(const float axes[3][3], const float centre[3], uint32_t flags, const char* name);
    // Sets or clears the active bit of every record of the group; returns
    // the active bit of its last member before the change.
    bool SetGroupActive(int32_t group, bool active);

    // The triggers (script/trigger_set.h).
    TriggerSet& triggers() { return triggers_; }
    const TriggerSet& triggers() const { return triggers_; }
    // The traffic manager's stop lines; null until traffic exists.
    void SetTraffic(TrafficStopLines* traffic) { traffic_ = traffic; }
    TrafficStopLines* traffic() const { return traffic_; }
    // The traffic cars, trains and helicopters the race publishes; empty
    // until the traffic exists.
    void SetVehicleLists(const ScriptVehicleLists& vehicles) { vehicles_ = vehicles; }
    const ScriptVehicleLists& vehicleLists() const { return vehicles_; }
    // The publication of the named objects (script/named_obj_class.h):
    // objects of an earlier one reach nothing.
    uint32_t namedObjectGeneration() const { return namedObjectGeneration_; }
    // Counts the states made: what holds a state's number (a requester's
    // answer) knows whether the state it belongs to still exists.
    uint64_t stateGeneration() const { return stateGeneration_; }
    // The career the "MissionData" functions reach (script/mission_data_class.h).
    void SetCareerHost(CareerScriptHost* host) { careerHost_ = host; }
    CareerScriptHost* careerHost() const { return careerHost_; }
    void NextNamedObjectGeneration() { ++namedObjectGeneration_; }

    // Runs fn(L) as one entry from the game: protected, with a fresh
    // instruction budget (unless an entry is already running). False when
    // it raised an error; the error is logged with the entry's name.
    [[nodiscard]] bool Enter(lua_CFunction fn, void* userData, const char* what);

    // Calls the global function `name` with the arguments; nothing when the
    // script does not define it as a function. True when the function
    // existed (whether or not it failed).
    [[nodiscard]] bool CallScriptFunction(const char* name, std::span<const ScriptArg> args);

    // Timers.
    int64_t AddScriptTimer(int32_t reference, int32_t argumentCount, float interval);
    [[nodiscard]] bool KillScriptTimer(uint32_t id);
    void UpdateScriptTimers(float frameTime);
    size_t TimerCount() const { return timers_.size(); }
    const ScriptTimer& Timer(size_t i) const { return timers_[i]; }

    // On-cancel.
    void SetOnCancel(int32_t reference, int32_t argumentCount, float timeout);
    bool FireOnCancel();
    bool OnCancelPending() const { return onCancelPending_ != 0; }
    // Advances the pending on-cancel's time-out; fires it once reached.
    void UpdateOnCancelTimeout(float frameTime);

    // One incremental collection step (per simulation step).
    void CollectStep();

    // Objective callbacks: registry references of this state that the
    // race's objectives hold. Closing the state takes them from the
    // objectives (they keep no callback), so a reference of an earlier state
    // can neither reach nor free a value of the state that replaced it; a
    // reference the state did not give an objective is ignored.
    void AdoptObjectiveReference(int32_t reference);
    // Calls the function of the reference with the objective's state, its
    // result code and its name; nothing when the reference is not this
    // state's or holds no function.
    void CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode, const char* name);
    void ReleaseObjectiveReference(int32_t reference);
    bool HoldsObjectiveReference(int32_t reference) const;

    // The sandbox's accounting (read by the allocator and the count hook).
    size_t memoryUsed() const { return used_; }

    // Whether a script may replace a cell text of oldSize bytes by one of
    // newSize bytes (within kScriptCellTextMax and kScriptCellTextBudget);
    // counts it when it may. A refusal is logged (the first of a state)
    // naming the cell.
    [[nodiscard]] bool AdmitCellText(size_t oldSize, size_t newSize, int32_t table, int32_t row,
                                     int32_t column);
    int64_t cellTextGrowth() const { return cellTextGrowth_; }

    // The stunt camera's calls into this state.
    StuntCameraScript& stuntCamera() { return stuntCamera_; }

private:
    friend struct TriggerSystemAccess;
    [[nodiscard]] bool CreateState();
    void CloseState();
    void ReleaseTimers();
    void ForgetObjectiveReferences();
    // Puts each trigger leader's script table (its object's extension
    // table, or nil) back under its name and forgets its callbacks; with
    // republish, makes a new object of it (RunScriptFile).
    void UnpublishTriggers(bool republish);
    void DropTimers();
    // Calls the call target (function or table) of a reference with one
    // result; returns 1 for a true result, 0 for nil or false, -1 for an error.
    int CallTarget(int32_t reference, int32_t argumentCount, const char* what);

    lua_State* state_ = nullptr;
    ScriptLimits limits_;
    ScriptHost* host_ = nullptr;
    RaceHud* hud_ = nullptr;
    TextDatabase* database_ = nullptr;
    NullScriptHost nullHost_;

    size_t used_ = 0;
    int64_t hooksLeft_ = 0;
    int64_t cellTextGrowth_ = 0;
    bool cellTextRefusalLogged_ = false;
    int32_t depth_ = 0;

    std::vector<ScriptTimer> timers_;
    uint32_t nextTimerId_ = 0;
    std::vector<int32_t> objectiveReferences_;

    uint8_t onCancelPending_ = 0;
    int32_t onCancelReference_ = kRefNone;
    int32_t onCancelArgumentCount_ = 0;
    float onCancelTimeout_ = 0.0f;
    float onCancelElapsed_ = 0.0f;

    LuaStuntCameraScript stuntCamera_{*this};
    TriggerSet triggers_;
    TrafficStopLines* traffic_ = nullptr;
    ScriptVehicleLists vehicles_;
    uint32_t namedObjectGeneration_ = 0;
    uint64_t stateGeneration_ = 0;
    CareerScriptHost* careerHost_ = nullptr;
};

// The trigger system of the script state L.
TriggerSystem& TriggerSystemOf(lua_State* L);

}  // namespace bm
