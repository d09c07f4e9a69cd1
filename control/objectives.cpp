/*
 * Keeps the objectives by name in one book and takes them from undecided to a recorded result.
 * EvaluateObjectives activates and updates them; Fail and Succeed go through Decide, which tells
 * the script, counts the reward and records the outcome, while an objective replaced under its
 * name is decided by SettleObjective without a call. Replaced objects wait in the retired list
 * because a walk in progress may still hold pointers to them. HoldObjectiveCalls and
 * DeliverQueuedObjectiveCalls must be used as a pair, or the script calls stay queued.
 */
#include "control/objectives.h"

#include <algorithm>
#include <utility>

#include "control/car_flags.h"
#include "control/mission_goals.h"
#include "control/race_session.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_setup.h"
#include "vehicles/car_core.h"
#include "vehicles/car_race_state.h"

namespace bm {
namespace {

bool Decided(ObjectiveState state) {
    return state == ObjectiveState::Success || state == ObjectiveState::Failed;
}

const CarCore* PlayerCarOrNull(const GoalCars& cars) {
    if (cars.PlayerCar() < 0 || cars.PlayerCar() >= kMaxCars) return nullptr;
    const CarCore& player = cars[cars.PlayerCar()];
    return &player;
}

// The base steps of Fail and Succeed.
void Decide(Objective& objective, ObjectiveState state) {
    // State is set before the script is called because NotifyScript passes it on, and because a
    // callback that replaces this objective then finds it decided, so SettleObjective leaves it
    // alone.
    objective.State = state;
    // A repeated Fail stops here. Failed followed by Success gets through and calls the script
    // again, but Recorded keeps the counter and the result list at the first outcome.
    if (objective.PublishedState == state) return;
    objective.PublishedState = state;
    objective.NotifyScript();
    if (objective.Recorded != 0) return;
    objective.Recorded = 1;
    const int32_t goal = objective.GoalIndex();
    if (state == ObjectiveState::Success) CountObjectiveGoal(goal, objective.Reward);
    RecordObjectiveResult(objective);
}

}  // namespace

ObjectiveBook& Objectives() {
    static ObjectiveBook book;
    return book;
}

ObjectiveLinks ObjectiveLinksOf(const RaceSession& session) {
    ObjectiveLinks links;
    links.Script = session.Script;
    links.Hud = session.Hud;
    links.Texts = session.Database;
    links.Setup = session.Setup;
    return links;
}

void CountObjectiveGoal(int32_t goal, int32_t reward) {
    if (goal >= 0 && goal < kGoalCount) RaceInfo.GoalCounters[goal] += reward;
}

const char* ObjectiveUiText(int32_t number) {
    const TextDatabase* texts = Objectives().Links.Texts;
    return texts != nullptr ? texts->GetUiText(number) : "";
}

Objective::~Objective() {
    // The script is reached through the book's links, so these must be null or still valid
    // whenever an objective is destroyed.
    MissionScript* script = Objectives().Links.Script;
    if (script != nullptr && Callback >= 0) script->ReleaseObjectiveCallback(Callback);
}

void Objective::MakeActive() {
    // Setting both states together makes the activation silent, and a later Success or Failed
    // still counts as new.
    State = ObjectiveState::Active;
    PublishedState = ObjectiveState::Active;
}

void Objective::Fail() {
    Decide(*this, ObjectiveState::Failed);
}

void Objective::Succeed() {
    Decide(*this, ObjectiveState::Success);
}

ObjectiveDisplayInfo Objective::FillHudInfo() const {
    ObjectiveDisplayInfo info;
    info.Style = kDisplayTextOnly;
    info.TypeId = TypeId();
    info.Succeeded = State == ObjectiveState::Success ? 1 : 0;
    return info;
}

void Objective::NotifyScript() {
    ObjectiveBook& book = Objectives();
    if (Silent != 0 || Callback < 0 || book.Links.Script == nullptr) return;
    if (book.HoldCalls) {
        // State and code are copied now, so the script later hears what held when the event
        // happened, even if the objective has moved on.
        book.Queued.push_back({Callback, static_cast<int32_t>(State), ResultCode, Name});
        return;
    }
    book.Links.Script->CallObjectiveCallback(Callback, static_cast<int32_t>(State), ResultCode, Name.c_str());
}

Objective* SetNamedObjective(std::string_view name, std::unique_ptr<Objective> objective) {
    ObjectiveBook& book = Objectives();
    // 1.
    if (auto it = book.Active.find(name); it != book.Active.end()) {
        // The old objective leaves the map before it is settled and is retired, not freed, since a
        // caller further up may be in the middle of updating it.
        std::unique_ptr<Objective> old = std::move(it->second);
        book.Active.erase(it);
        if (old != nullptr) {
            SettleObjective(*old);
            book.Retired.push_back(std::move(old));
        }
    }
    // 2. and 3.
    if (objective == nullptr) return nullptr;
    // The pointer is taken before the move, after which the map owns the object and `objective` is
    // empty.
    Objective* placed = objective.get();
    placed->Name = std::string(name);
    book.Active.emplace(std::string(name), std::move(objective));
    return placed;
}

Objective* FindObjective(std::string_view name) {
    ObjectiveBook& book = Objectives();
    const auto it = book.Active.find(name);
    return it != book.Active.end() ? it->second.get() : nullptr;
}

void SetObjectiveListed(std::string_view name, bool listed) {
    if (Objective* objective = FindObjective(name)) objective->Listed = listed ? 1 : 0;
}

void DeleteAllObjectives() {
    ObjectiveBook& book = Objectives();
    // Moved out first: a destructor that reaches the book sees it empty.
    auto active = std::move(book.Active);
    // A moved-from map is valid but not guaranteed to be empty, hence the explicit clear before
    // the objects are destroyed.
    book.Active.clear();
    active.clear();
    auto retired = std::move(book.Retired);
    book.Retired.clear();
    retired.clear();
    // The queued calls carry callback references that the destructors above have released, so they
    // are dropped and not delivered.
    book.Queued.clear();
    book.ShotEvent = false;
    std::fill(std::begin(book.ExplosionEvent), std::end(book.ExplosionEvent), false);
    // The gun's permission came with the Shoot objectives.
    RaceInfo.ShootingEnabled = 0;
}

// An outcome already decided stands. An objective in another state, even one never activated, is
// decided by IsReached, which the base class answers with true.
void SettleObjective(Objective& objective) {
    // 1.
    if (Decided(objective.State)) return;
    // 2. and 3.
    const ObjectiveState state = objective.IsReached() ? ObjectiveState::Success : ObjectiveState::Failed;
    objective.State = state;
    if (objective.PublishedState == state) return;
    objective.PublishedState = state;
    // 4.
    if (objective.Recorded != 0) return;
    objective.Recorded = 1;
    if (state == ObjectiveState::Success) CountObjectiveGoal(objective.GoalIndex(), objective.Reward);
    RecordObjectiveResult(objective);
}

void RecordObjectiveResult(Objective& objective) {
    // 1.
    const int32_t points = objective.ResultPoints();
    // An objective worth 0 points stays out of the count as well as the sum: 80, 0 and 40 give a
    // sum of 120 and a count of 2.
    if (points != 0) {
        RaceInfo.ResultPointsSum += points;
        RaceInfo.ResultPointsCount += 1;
    }
    // 2.
    RaceSetup* setup = Objectives().Links.Setup;
    // The points above count for an unlisted objective too; only its entry in the list is left
    // out.
    if (objective.Listed == 0 || setup == nullptr) return;
    ObjectiveDisplayInfo info = objective.FillHudInfo();
    // Filled in after the virtual call, so these values replace whatever a kind's FillHudInfo put
    // there.
    info.Scored = objective.Scored;
    info.HasText = objective.HasText;
    if (objective.HasText != 0) info.Text = objective.Text;
    info.Decided = Decided(objective.State) ? 1 : 0;
    setup->ObjectiveResults.push_back(std::move(info));
}

void EvaluateObjectives(float frameTime, GoalCars cars) {
    ObjectiveBook& book = Objectives();
    const CarCore* player = PlayerCarOrNull(cars);
    const bool playerOut = player != nullptr && race_cars::OutOfRace(*player);
    // 1. A copy of the pointers: callbacks may replace or remove entries;
    // a replaced objective lives on in the retired list until step 4.
    std::vector<Objective*> walk;
    walk.reserve(book.Active.size());
    for (const auto& entry : book.Active)
        if (entry.second != nullptr) walk.push_back(entry.second.get());
    for (Objective* objective : walk) {
        // Both states change, so the script hears nothing of the pause. The objective is still
        // updated below.
        if (playerOut && objective->State == ObjectiveState::Active) {
            objective->State = ObjectiveState::Pending;
            objective->PublishedState = ObjectiveState::Pending;
        }
        // Activation waits for the first evaluation and is followed by an update in the same pass.
        // An objective placed by a callback during this walk is not in the copy and starts with
        // the next evaluation.
        if (objective->Activated == 0) {
            objective->Activate();
            objective->Activated = 1;
        }
        objective->Update(frameTime);
    }
    // 2.
    if (playerOut) return;
    // 3.
    if (RaceInfo.Mission != 0) CheckMissionGoals(book.Links, cars);
    // 4. Moved out first: a destructor may reach the book.
    auto retired = std::move(book.Retired);
    book.Retired.clear();
    retired.clear();
}

void NotifyObjectivesOfCollision(int32_t a, int32_t b, float impact, CarPartsList<CarStepState> cars) {
    // 1.
    if (!(impact >= 0.6f)) return;
    // 2.
    if (a >= 0 && a < kMaxCars && b >= 0 && b < kMaxCars) {
        // The totals are kept per opponent: an impact of 0.8 between cars 2 and 5 adds 0.8 to
        // entry 5 of car 2 and to entry 2 of car 5.
        cars[a].OpponentImpact[b] += impact;
        cars[b].OpponentImpact[a] += impact;
    }
    // 3. Over a copy of the pointers: an objective's callback may replace
    // or remove entries of the map (the replaced ones live on, retired).
    ObjectiveBook& book = Objectives();
    std::vector<Objective*> walk;
    walk.reserve(book.Active.size());
    for (const auto& entry : book.Active)
        if (entry.second != nullptr) walk.push_back(entry.second.get());
    // This runs even when a or b is no valid slot, so an OnCollision must not use them as indices
    // unchecked.
    for (Objective* objective : walk)
        objective->OnCollision(a, b, impact);
}

ObjectivePanels* InfoPanels() {
    RaceHud* hud = Objectives().Links.Hud;
    return hud != nullptr ? hud->InfoPanels() : nullptr;
}

void ShowObjectiveMessage(const char* text) {
    RaceHud* hud = Objectives().Links.Hud;
    if (hud == nullptr) return;
    // At most the first 256 bytes are shown; null becomes an empty message.
    const std::string shown(text != nullptr ? text : "", 0, 256);
    hud->ShowObjectiveMessage(shown.c_str());
}

void HoldObjectiveCalls() {
    Objectives().HoldCalls = true;
}

void DeliverQueuedObjectiveCalls() {
    ObjectiveBook& book = Objectives();
    book.HoldCalls = false;
    // A delivered callback may raise further calls: they go out at once.
    std::vector<QueuedObjectiveCall> queued = std::move(book.Queued);
    book.Queued.clear();
    MissionScript* script = book.Links.Script;
    // The queue is already empty here, so calls held without a script are dropped, not saved for a
    // later one.
    if (script == nullptr) return;
    for (const QueuedObjectiveCall& call : queued)
        script->CallObjectiveCallback(call.Callback, call.State, call.ResultCode, call.Name.c_str());
}

}  // namespace bm
