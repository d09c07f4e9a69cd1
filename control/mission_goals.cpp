/*
 * Rebuilds the met flags of the race goals from the current race state, then reacts to what is
 * unmet. RaceInfo is the shared state: its goal switches, limits and progress are read, while
 * GoalMet is reset and cleared goal by goal. If a flag is left at 0, control passes to the limits
 * in kGoalFailureReasons, where the mission script may take over or the player's car goes out of
 * the race, and last to the HUD text. The tests must therefore all finish before the reactions
 * start.
 */
#include "control/mission_goals.h"

#include <algorithm>
#include <cmath>

#include "control/car_flags.h"
#include "control/objectives.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_state.h"
#include "vehicles/car_core.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {
namespace {

using race_cars::CarCount;
using race_cars::OutOfRace;

// Rounds up, so any started tenth counts in full: 12.31 s gives 124, which already breaks a limit
// of 123.
int32_t TenthsUp(float seconds) {
    return static_cast<int32_t>(std::ceil(seconds * 10.0f));
}

bool GoalOn(int32_t goal) {
    return RaceInfo.GoalSet[goal] != 0;
}

// Goal 10: opponents put out, by race mode.
bool OpponentsGoalMet(const GoalCars& cars, int32_t player) {
    const RaceState& state = CurrentRaceState();
    const int32_t mode = state.RaceMode;
    if (mode == kModeFreeMode || mode == kModeWaypoint || mode == kModeContact) return true;
    const int32_t count = cars.Count();
    if (mode == kModeFoxHunting) {
        // A player who holds grid place 1 is the fox here and has nobody to protect, so the goal
        // counts as met. Otherwise it fails once a car with grid place 1 is out.
        if (player >= 0 && player < kRaceCarCount && RaceInfo.Cars[player].GridPos == 1) return true;
        for (int32_t i = 0; i < count; ++i)
            if (RaceInfo.Cars[i].GridPos == 1 && OutOfRace(cars[i])) return false;
        return true;
    }
    // A negative value switches the test off. Zero does so too, except in kModeDestroy, where it
    // widens to the whole field: with 6 cars n becomes 5.
    int32_t n = RaceInfo.GoalValues[kGoalNumOppKills];
    if (n < 0) return true;
    if (n == 0) {
        if (mode != kModeDestroy) return true;
        n = RaceInfo.CarCount - 1;
    }
    // Car indices 0 ... n, bounded by the race's cars.
    const int32_t last = std::min(n, count - 1);
    // The upper index is inclusive. With n = 3, six cars and the player in car 2, cars 0, 1 and 3
    // are tested, and one of them being out is enough to fail.
    for (int32_t i = 0; i <= last; ++i)
        if (i != player && OutOfRace(cars[i])) return false;
    return true;
}

}  // namespace

// Gives an empty string rather than null when the database, the table or the cell text is absent,
// so callers can pass the result straight on.
const char* CurrentRowText(const ObjectiveLinks& links, int32_t column) {
    if (links.Texts == nullptr || links.TextTable < 0) return "";
    const char* text = links.Texts->GetCell(links.TextTable, links.TextRow, column).GetText();
    return text != nullptr ? text : "";
}

void CheckMissionGoals(const ObjectiveLinks& links, GoalCars cars) {
    const int32_t player = cars.PlayerCar();
    // Must come before the references below, which index the cars with this value.
    if (player < 0 || player >= kMaxCars) return;
    CarCore& playerCore = cars[player];
    const CarScriptFields& p = cars[player];
    const CarRaceState& playerRace = cars[player];
    CarRespawnState& playerRespawn = cars[player];
    const RaceState& state = CurrentRaceState();
    // After a car switch in contact mode, the damage tests below use other sources than the
    // player's current car.
    const bool switched = state.RaceMode == kModeContact && state.CarSwitched != 0;
    uint8_t* met = RaceInfo.GoalMet;
    const int32_t* value = RaceInfo.GoalValues;
    // 1.
    std::fill(met, met + kGoalCount, uint8_t{1});
    // 2.
    if (GoalOn(kGoalMinPlacement) && p.Position > value[kGoalMinPlacement]) {
        // Being behind the wanted place is not yet a failure, since the player can still catch up.
        // With a limit of 3 and the player fifth, the goal fails only when the car placed exactly
        // third is out of the race.
        for (int32_t i = 0; i < cars.Count(); ++i) {
            const CarScriptFields& other = cars[i];
            if (other.Position == value[kGoalMinPlacement] && OutOfRace(cars[i])) met[kGoalMinPlacement] = 0;
        }
    }
    // 3. Goal 1 stays met during the race.
    // 4.
    if (GoalOn(kGoalRaceTimeTotal) &&
        (TenthsUp(playerRace.RaceTime) > value[kGoalRaceTimeTotal] || playerRace.Wrecked != 0))
        met[kGoalRaceTimeTotal] = 0;
    // 5.
    if (GoalOn(kGoalGridBack))
        met[kGoalGridBack] = TenthsUp(playerRace.SlowestLapTime) <= value[kGoalGridBack] ? 1 : 0;
    // 6.
    if (GoalOn(kGoalMaxCarDamage)) {
        // Whole points count: 50.9 is floored to 50 and still keeps a limit of 50, while 51 breaks
        // it.
        const float damage = switched ? state.SwitchDamage : p.Damage;
        if (std::floor(damage) > static_cast<float>(value[kGoalMaxCarDamage])) met[kGoalMaxCarDamage] = 0;
    }
    // 7.
    if (GoalOn(kGoalMaxDamageCaused) &&
        RaceInfo.GoalProgress[kGoalMaxDamageCaused] > value[kGoalMaxDamageCaused])
        met[kGoalMaxDamageCaused] = 0;
    // 8.
    if (!OpponentsGoalMet(cars, player)) met[kGoalNumOppKills] = 0;
    // 9.
    if (GoalOn(kGoalMaxOppDamage)) {
        // After a switch the car before the player's is skipped and the player's current car is
        // tested: with player 3, car 2 is left out and car 3 is checked.
        const int32_t excluded = switched ? player - 1 : player;
        for (int32_t i = 0; i < cars.Count(); ++i) {
            const CarScriptFields& other = cars[i];
            if (i != excluded && std::floor(other.Damage) > static_cast<float>(value[kGoalMaxOppDamage]))
                met[kGoalMaxOppDamage] = 0;
        }
    }
    // 10.
    if (std::all_of(met, met + kGoalCount, [](uint8_t m) { return m != 0; })) return;
    // 11.
    bool limitBroken = false;
    // Only goals in the table can end the race early. Others, such as goal 10, lead no further
    // than the text in step 12.
    for (const GoalFailureReason& r : kGoalFailureReasons)
        limitBroken = limitBroken || met[r.goal] == 0;
    if (limitBroken) {
        const GoalFailureReason* report = nullptr;
        for (const GoalFailureReason& r : kGoalFailureReasons) {
            // Takes the first broken limit not yet reported. Once all broken limits have been
            // reported, report stays null, nothing can handle them, and the car goes out below.
            if (met[r.goal] == 0 && RaceInfo.GoalFailureReported[r.goal] == 0) {
                report = &r;
                break;
            }
        }
        bool handled = false;
        if (report != nullptr) {
            // Marked whatever the script answers, so each reason is offered once for as long as
            // the mark stands.
            RaceInfo.GoalFailureReported[report->goal] = 1;
            const ScriptArg arg = ScriptArg::String(report->reason);
            handled = links.Script != nullptr && links.Script->Call("OnFailure", {&arg, 1});
        }
        // A script that handles the failure ends the check for this step.
        if (handled) return;
        playerCore.Flags |= kCarOutOfRace | kCarFailed;
        playerRespawn.SetBackPending = 1;
    }
    // 12.
    if (RaceInfo.ShowFailureText != 0) {
        // Cleared before the HUD test, so the one showing is used up even without a HUD. A handled
        // failure returns earlier and leaves the flag for a later step.
        RaceInfo.ShowFailureText = 0;
        if (links.Hud != nullptr)
            links.Hud->ShowCarEventText(player, CurrentRowText(links, kUnmetGoalTextColumn));
    }
}

}  // namespace bm
