#pragma once
// The mission objectives: what a mission script asks of the player (destroy
// a car, stay near a car, drive a route, keep the damage low), each an
// object of one of eighteen kinds derived from Objective. The script call
// RaceInfos:SetObjective creates them; from then on the objective book owns
// them under their names: it activates and updates them once per
// simulation step, passes car-to-car collisions to them, lets them succeed
// or fail, tells the objective's script callback of every state change,
// records each decided objective once for the result list, and deletes
// them. After the objectives the same step checks the mission goals
// (control/mission_goals.h).
//
// Names compare as bytes; every walk visits the names in ascending order.
// An objective replaced or removed under its name is settled and retired:
// it stays alive until the end of the step's evaluation, so a callback may
// replace or delete the objective that is being updated.
//
// Script callbacks raised inside the physics step (the collision notices of
// the contact callback) are queued and delivered right after the physics
// step, in the order raised (DeliverQueuedObjectiveCalls).
//
// Thread rule: main thread (the simulation step, the contact callback of
// the physics step in the same thread, the script calls).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/mission_goals.h"
#include "race/objective_records.h"
#include "vehicles/car_limits.h"
#include "vehicles/car_parts.h"

namespace bm {

class MissionScript;
class ObjectivePanels;
class RaceHud;
class RaceSetup;
struct CarStepState;
struct RaceSession;
class TextDatabase;

// A progress bar the HUD shows for an objective.
struct ObjectiveHudBar {
    float Value = 0.0f;
    float Maximum = 0.0f;
    int32_t TextId = 0;
};
// Cars to mark on the radar and the minimap.
struct ObjectiveRadarTarget {
    int32_t FirstCar = 0;
    int32_t LastCar = 0;
    int32_t Icon = 0;
};
// The world position of an objective's target (game units), for arrows
// and markers, the car it belongs to (it picks the marker model) and what
// the readers do with it (Flags). The kinds that follow a car answer 7
// (all three bits); the range objective without its panel only the marker,
// the marker objective by its marker kind.
struct ObjectiveTargetPosition {
    float Position[3] = {};
    int32_t Car = 0;
    int32_t Flags = 0;
};
// Bits of ObjectiveTargetPosition::Flags: the navigation may aim at the
// target; a marker model stands over the target; (4) the map shows an icon
// there.
inline constexpr int32_t kTargetNavigation = 1;
inline constexpr int32_t kTargetMarker = 2;
inline constexpr int32_t kTargetMapIcon = 4;

class Objective {
public:
    explicit Objective(int32_t callback) : Callback(callback) {}
    // Releases the callback reference while the mission script state exists.
    virtual ~Objective();
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    virtual void Activate() {}
    virtual void Update(float /*frameTime*/) {}
    // State Failed (Success); the callback when the state is new; recorded
    // once. A success adds Reward to the goal counter of GoalIndex.
    virtual void Fail();
    virtual void Succeed();
    virtual ObjectiveDisplayInfo FillHudInfo() const;
    // A named value of the script (RaceInfos:SetObjectiveValue); `value` is
    // empty when the script passed no number. False when the kind raises
    // its wrong-type error.
    [[nodiscard]] virtual bool SetValue(std::string_view /*key*/, std::optional<double> /*value*/) {
        return true;
    }
    // The mission goal whose counter a success increments, -1 none (26
    // counts nothing either).
    virtual int32_t GoalIndex() const = 0;
    virtual int32_t TypeId() const = 0;
    // Decides the outcome when an undecided objective is settled.
    virtual bool IsReached() const { return true; }
    virtual int32_t ResultPoints() const { return 0; }
    // The HUD's queries: they answer only while the objective is Active.
    virtual bool GetHudBar(ObjectiveHudBar& /*bar*/) const { return false; }
    virtual bool GetRadarTarget(ObjectiveRadarTarget& /*target*/) const { return false; }
    virtual bool GetTargetPosition(ObjectiveTargetPosition& /*target*/) const { return false; }
    virtual bool GetMarkerTarget(int32_t& /*car*/, float& /*size*/) const { return false; }
    virtual bool GetWaypointPosition(float (&/*position*/)[3]) const { return false; }
    // A collision between two cars with the given impact.
    virtual void OnCollision(int32_t /*a*/, int32_t /*b*/, float /*impact*/) {}

    // Calls the objective's script callback with State, ResultCode and
    // Name, unless Silent is set, there is no callback or no script.
    void NotifyScript();

    uint8_t Activated = 0;
    uint8_t Recorded = 0;
    ObjectiveState State = ObjectiveState::Ignore;
    ObjectiveState PublishedState = ObjectiveState::Ignore;
    int32_t ResultCode = 0;
    int32_t Reward = 1;
    int32_t Callback = -1;  // the script's reference, -1 none
    uint8_t Scored = 0;
    uint8_t HasText = 0;
    uint8_t Listed = 0;
    uint8_t Silent = 0;
    std::string Text;
    std::string Name;

protected:
    // Sets State and PublishedState to Active (the usual activation).
    void MakeActive();
    bool IsActive() const { return State == ObjectiveState::Active; }
};

// What the objectives reach beside the race's records. Null links do
// nothing; without a script no callback is made.
struct ObjectiveLinks {
    MissionScript* Script = nullptr;
    RaceHud* Hud = nullptr;
    const TextDatabase* Texts = nullptr;  // the UI texts of the messages
    RaceSetup* Setup = nullptr;           // the result list; null: not kept
    // The front end's current text row (the unmet-goal and out texts); a
    // negative table: none.
    int32_t TextTable = -1;
    int32_t TextRow = -1;
    int32_t OptionsBestFlipperScore = 0;  // the game options' best flipper score
};

// A script callback held back while the physics step runs.
struct QueuedObjectiveCall {
    int32_t Callback = -1;
    int32_t State = 0;
    int32_t ResultCode = 0;
    std::string Name;
};

// The objectives of the running race.
struct ObjectiveBook {
    std::map<std::string, std::unique_ptr<Objective>, std::less<>> Active;
    // Replaced or removed objectives, each settled once, deleted at the end
    // of the next evaluation that gets that far.
    std::vector<std::unique_ptr<Objective>> Retired;
    ObjectiveLinks Links;
    bool HoldCalls = false;  // the physics step runs: callbacks are queued
    std::vector<QueuedObjectiveCall> Queued;
    // The route objectives (Waypoint, Flipper): how many are alive, the
    // waypoint the HUD shows as current, and the best flipper score of the
    // game options while a Flipper objective lives.
    int32_t RouteObjectives = 0;
    int32_t HudWaypoint = 1;
    int32_t BestFlipperScore = 0;
    // This step's events that the info box turns to (cleared when a step
    // starts): a shot hit a Shoot objective's car; a car's bomb went off
    // (the player's, on a Bombs objective's car).
    bool ShotEvent = false;
    bool ExplosionEvent[kMaxCars] = {};
};

// The one book of the process. Its links are the race session's (the race
// start fills them, StartRace).
ObjectiveBook& Objectives();
// The objectives' part of the race session.
ObjectiveLinks ObjectiveLinksOf(const RaceSession& session);

// Puts the objective under the name: an objective already there is settled
// (without a callback) and retired. A null objective only removes.
// Result: the objective passed in.
Objective* SetNamedObjective(std::string_view name, std::unique_ptr<Objective> objective);
// The named objective, or null.
Objective* FindObjective(std::string_view name);
void SetObjectiveListed(std::string_view name, bool listed);
// Deletes every objective (race load, unload, reload).
void DeleteAllObjectives();
// Once per simulation step after the race rules: activates and updates
// every objective, then checks the mission goals of a mission and deletes
// the retired objectives (both not while the player's car of cars is out of
// the race).
void EvaluateObjectives(float frameTime, GoalCars cars);
// Decides an undecided objective by IsReached, without a callback.
void SettleObjective(Objective& objective);
// The decided objective's result points and its entry in the result list.
void RecordObjectiveResult(Objective& objective);
// A collision between cars a and b (slots of cars): from an impact of 0.6
// on, the impact is added to both cars' OpponentImpact and every objective
// hears of it.
void NotifyObjectivesOfCollision(int32_t a, int32_t b, float impact, CarPartsList<CarStepState> cars);
// A short message on the HUD's first race screen.
void ShowObjectiveMessage(const char* text);
// The info box's panels of the first race screen (null: no HUD).
ObjectivePanels* InfoPanels();
// Brackets the physics step: callbacks raised between the two calls are
// queued, then delivered in order.
void HoldObjectiveCalls();
void DeliverQueuedObjectiveCalls();

// Adds the reward to the goal counter at goal when goal is 0 ... 25.
void CountObjectiveGoal(int32_t goal, int32_t reward);
// The UI text of the objectives' messages ("" without a text database).
const char* ObjectiveUiText(int32_t number);

}  // namespace bm
