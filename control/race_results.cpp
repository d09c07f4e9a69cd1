/*
 * Turns the finished race into the results in the setup: a text and a best lap for each car, the
 * best lap overall and, in a mission, the verdict on its goals. BuildRaceResults runs its steps in
 * a fixed order, because later ones read what earlier ones write: run times and knocked-out cars
 * have to be settled before the slots are filled. DecideGoals comes last, gathers its findings in
 * a GoalOutcome and copies them to RaceInfo and the setup in one loop. Places are taken from
 * RacePosition, which must be final by then.
 */
#include "control/race_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "control/mission_goals.h"
#include "control/objectives.h"
#include "platform/sorts.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Rounds up, so a started tenth counts in full: 12.31 s becomes 124.
int32_t TenthsCeil(float seconds) {
    return static_cast<int32_t>(std::ceil(seconds * 10.0f));
}

int32_t FloorOf(float value) {
    return static_cast<int32_t>(std::floor(value));
}

bool IsOut(const Car& car) {
    return car.Wrecked != 0;
}

bool HasFailed(const Car& car) {
    return (car.Flags & kCarFailed) != 0;
}

struct GoalOutcome {
    bool met[kGoalCount];
    int32_t progress[kGoalCount];
};

// Goal 10 by race mode. Counts of cars are counted over the race's cars:
// the goal's value is a number of opponents, not a bound on car indices.
void DecideOpponentsGoal(GoalOutcome& g, const CarArray& cars, int32_t count, int32_t player) {
    const RaceState& state = CurrentRaceState();
    const int32_t mode = state.RaceMode;
    const int32_t n = RaceInfo.GoalValues[kGoalNumOppKills];
    bool& met = g.met[kGoalNumOppKills];
    int32_t& progress = g.progress[kGoalNumOppKills];
    switch (mode) {
        case kModeFreeMode:
        case kModeWaypoint:
            // Left as it came: met and progress as the race left them.
            met = RaceInfo.GoalMet[kGoalNumOppKills] != 0;
            return;
        case kModeDestroy: {
            // A goal value of 0 means every opponent: 5 in a race of 6 cars. A car counts only
            // when it has failed and its engine damage reaches the threshold as well.
            const int32_t wanted = n != 0 ? n : RaceInfo.CarCount - 1;
            progress = 0;
            for (int32_t i = 0; i < count; ++i)
                if (i != player && HasFailed(cars[i]) &&
                    cars[i].EngineDamage >= RaceInfo.DestroyDamageThreshold)
                    progress += 1;
            met = progress >= wanted;
            return;
        }
        case kModeFoxHunting: {
            // The fox is the car with grid position 1. As the fox, the player meets the goal as
            // long as nothing was decided; otherwise the decision must have come with position 1.
            const bool playerIsFox =
                player >= 0 && player < kRaceCarCount && RaceInfo.Cars[player].GridPos == 1;
            met = playerIsFox ? state.FoxDecided == 0
                              : (state.FoxDecided != 0 && state.FoxDecidedPosition == 1);
            return;
        }
        case kModeContact:
            met = state.CarSwitched != 0;
            return;
        case kModeStop:
        case kModeBrakeFail:
            progress = 0;
            for (int32_t i = 0; i < count; ++i)
                if (i != player && IsOut(cars[i]) && cars[i].EndReason == 6) progress += 1;
            met = progress >= n;
            return;
        default:
            // Without a positive value the goal is met and progress stays as the race left it.
            if (n < 1) {
                met = true;
                return;
            }
            progress = 0;
            for (int32_t i = 0; i < count; ++i)
                if (i != player && IsOut(cars[i])) progress += 1;
            met = progress >= n;
            return;
    }
}

void DecideGoals(RaceSetup& setup, bool speedInMph) {
    CarArray& cars = Cars();
    const int32_t count = std::clamp(RaceInfo.CarCount, 0, kMaxCars);
    const int32_t player = std::clamp(cars.PlayerCar, 0, kMaxCars - 1);
    Car& p = cars[player];
    const RaceState& state = CurrentRaceState();
    const bool switched = state.RaceMode == kModeContact && state.CarSwitched != 0;
    const uint8_t* set = RaceInfo.GoalSet;
    const int32_t* value = RaceInfo.GoalValues;
    GoalOutcome g;
    for (int32_t i = 0; i < kGoalCount; ++i) {
        // Goals that aren't set mostly stay met, since decide writes only the set ones; their
        // progress can still be updated.
        g.met[i] = true;
        g.progress[i] = RaceInfo.GoalProgress[i];
    }
    // Goals 24 and 25 have no rule here: they keep what the race left.
    for (const int32_t i : {24, 25})
        g.met[i] = RaceInfo.GoalMet[i] != 0;
    const auto decide = [&](int32_t goal, bool met) {
        if (set[goal] != 0) g.met[goal] = met;
    };
    // The final positions.
    const auto placeOf = [](int32_t car) { return static_cast<int32_t>(RaceInfo.Cars[car].RacePosition); };
    // 0.
    g.progress[kGoalMinPlacement] = placeOf(player);
    decide(kGoalMinPlacement, placeOf(player) <= value[kGoalMinPlacement] && !IsOut(p));
    // 1.
    if (set[1] != 0) {
        g.met[1] = false;
        if (placeOf(player) < RaceInfo.CarCount) {
            // Measures the gap to the car just behind the wanted place. For place 1 that is the
            // car in place 2: drive times of 95.0 for it and 92.5 for the player give 25 tenths.
            const int32_t place = set[kGoalMinPlacement] != 0 ? value[kGoalMinPlacement] : placeOf(player);
            for (int32_t i = 0; i < count; ++i) {
                if (placeOf(i) != place + 1) continue;
                g.progress[1] = TenthsCeil(cars[i].DriveTime - p.DriveTime);
                g.met[1] = g.progress[1] >= value[1];
                break;
            }
        }
    }
    // 2.
    {
        Car& counted = switched && player > 0 ? cars[player - 1] : p;
        // After a switch the damage goal counts the car before the player's in the list, and
        // SwitchDamage is written into that car itself. Goal 11 leaves out the same car.
        if (switched && player > 0) counted.Damage = state.SwitchDamage;
        g.progress[kGoalMaxCarDamage] = FloorOf(counted.Damage);
        decide(kGoalMaxCarDamage, g.progress[kGoalMaxCarDamage] <= value[kGoalMaxCarDamage]);
    }
    // 3.
    g.progress[kGoalRaceTimeTotal] = TenthsCeil(p.RaceTime);
    decide(kGoalRaceTimeTotal, g.progress[kGoalRaceTimeTotal] <= value[kGoalRaceTimeTotal] &&
                                   (!IsOut(p) || state.RaceMode == kModeSpeed));
    // 4.
    g.progress[kGoalGridBack] = TenthsCeil(p.SlowestLapTime);
    // A slowest lap time of 0 can't meet the goal, although it could pass the comparison.
    decide(kGoalGridBack, p.SlowestLapTime != 0.0f && g.progress[kGoalGridBack] <= value[kGoalGridBack]);
    // 5 and 7.
    if (set[kGoalFastDriveSpeed] != 0) {
        g.progress[kGoal7] = p.FastDriveCount;
        g.progress[kGoalFastDriveSpeed] = static_cast<int32_t>(p.RaceTopSpeed);
        // Goal 7's count decides both goals, and only goal 5 needs to be set for it.
        g.met[kGoal7] = g.met[kGoalFastDriveSpeed] = g.progress[kGoal7] >= value[kGoal7];
    }
    // 6.
    g.progress[kGoalAverageSpeed] = FloorOf(p.AverageSpeed * (speedInMph ? 2.2371364f : 3.6f) + 0.5f);
    decide(kGoalAverageSpeed, g.progress[kGoalAverageSpeed] >= RaceInfo.AverageSpeedTarget);
    // 8.
    g.progress[8] = p.SlidePoints;
    decide(8, g.progress[8] >= value[8]);
    // 9.
    const int32_t hitTarget = std::clamp(RaceInfo.HitCountTargetCar, 0, kMaxCars - 1);
    g.progress[kGoalMinOppHitCount] = p.OpponentHits[hitTarget];
    decide(kGoalMinOppHitCount, g.progress[kGoalMinOppHitCount] >= value[kGoalMinOppHitCount]);
    // 10.
    DecideOpponentsGoal(g, cars, count, player);
    // 11.
    if (set[kGoalMaxOppDamage] != 0) {
        const int32_t excluded = switched ? player - 1 : player;
        for (int32_t i = 0; i < count; ++i) {
            // Damage is floored first, so 40.9 still passes a limit of 40. With several cars over
            // the limit, progress shows the last one.
            if (i == excluded || FloorOf(cars[i].Damage) <= value[kGoalMaxOppDamage]) continue;
            g.met[kGoalMaxOppDamage] = false;
            g.progress[kGoalMaxOppDamage] = FloorOf(cars[i].Damage);
        }
    }
    // 12.
    if (state.RaceMode == kModeSpeed) g.met[kGoalRaceSpeedLimit] = p.Landed != 0;
    // 13 to 15.
    decide(kGoalMinRampJumps, RaceInfo.GoalProgress[kGoalMinRampJumps] >= value[kGoalMinRampJumps]);
    decide(kGoalMinTankBooms, RaceInfo.GoalProgress[kGoalMinTankBooms] >= value[kGoalMinTankBooms]);
    decide(kGoalMaxDamageCaused, RaceInfo.GoalProgress[kGoalMaxDamageCaused] <= value[kGoalMaxDamageCaused]);
    // 16 to 23.
    for (int32_t i = kGoalObjectiveStop; i <= kGoalObjectiveEscape; ++i) {
        if (set[i] == 0) continue;
        g.progress[i] = RaceInfo.GoalCounters[i];
        g.met[i] = g.progress[i] >= value[i];
    }
    // The outcome.
    uint8_t outcome = HasFailed(p) && state.RaceMode != kModeSpeed ? 0 : 1;
    for (int32_t i = 0; i < kGoalCount; ++i) {
        RaceInfo.GoalMet[i] = g.met[i] ? 1 : 0;
        RaceInfo.GoalProgress[i] = g.progress[i];
        setup.GoalMetList[i] = g.met[i] ? 1 : 0;
        setup.GoalProgressList[i] = g.progress[i];
        if (set[i] != 0 && !g.met[i]) outcome = 0;
    }
    RaceInfo.ShowFailureText = outcome;
    if (setup.MissionPassedFixed == 0) setup.MissionPassed = outcome;
    // A failed player never passes, whatever the goals or MissionPassedFixed say. This also covers
    // kModeSpeed, where failing doesn't lower the outcome by itself.
    if (HasFailed(p)) setup.MissionPassed = 0;
}

}  // namespace

std::string FormatRaceTime(float seconds) {
    // Cuts off below a hundredth: 83.456 s becomes 8345 and reads 1:23.45.
    const int32_t t = static_cast<int32_t>(static_cast<double>(seconds) * 100.0);
    const int32_t s = t / 100;
    char text[48];
    std::snprintf(text, sizeof text, "%i:%02d.%02d", s / 60, s % 60, t % 100);
    return text;
}

void BuildRaceResults(RaceSetup& setup, const ObjectiveLinks& links, bool speedInMph) {
    // 1.
    std::vector<Objective*> open;
    // The pointers are collected first, so SettleObjective doesn't run while Active is being
    // walked.
    for (const auto& entry : Objectives().Active)
        if (entry.second != nullptr) open.push_back(entry.second.get());
    for (Objective* objective : open)
        SettleObjective(*objective);
    // 2.
    const int32_t mode = CurrentRaceState().RaceMode;
    if (mode == kModeFreeRide) return;
    CarArray& cars = Cars();
    const int32_t count = std::clamp(RaceInfo.CarCount, 0, kMaxCars);
    // order[0] is read as the winner below, so at least one car is needed.
    if (count == 0) return;
    // 3.
    if (mode == kModeWaypoint || mode == kModeCheckpoint) {
        Car& first = cars[0];
        if (IsOut(first)) {
            first.RaceTime = -1.0f;
        } else {
            first.BestLapTime = first.RaceTime;
            // The whole run counts as one lap here. A record of 0 stands for none, so the first
            // finished run takes it.
            if (RaceInfo.LapRecordTime == 0.0f || RaceInfo.LapRecordTime > first.RaceTime) {
                RaceInfo.LapRecordTime = first.RaceTime;
                RaceInfo.LapRecordHolder = 0;
            }
        }
    }
    // 4.
    IntKeyPair order[kMaxCars];
    for (int32_t i = 0; i < count; ++i)
        order[i] = {RaceInfo.Cars[i].RacePosition, i};
    InsertionSortIntPairs(count, order);
    const Car& winner = cars[order[0].value];
    const float winnerTime = winner.DriveTime;
    const int32_t winnerLaps = winner.Lap;
    // 5.
    if (mode == kModeKORace) {
        // TotalLaps is used as the number of cars knocked out: with 6 cars and 5 laps only the
        // first in the order stays unmarked. The marks must be set before the slots are filled,
        // because IsOut chooses their text.
        const int32_t knocked = std::clamp(RaceInfo.TotalLaps, 0, count);
        for (int32_t k = count - knocked; k < count; ++k) {
            Car& car = cars[order[k].value];
            car.Wrecked = 1;
            car.EndReason = 2;
        }
    }
    // 6.
    const char* outText = CurrentRowText(links, kOutTextColumn);
    const char* lapsText = links.Texts != nullptr ? links.Texts->GetUiText(kTextLapsBehind) : "";
    int32_t bestLapCar = order[0].value;
    float bestLap = 0.0f;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = order[k].value;
        const Car& car = cars[i];
        // Slots go by car index, not by place; the place is kept in GridKey.
        RaceSetupSlot& slot = setup.Slots[i];
        slot.GridKey = order[k].key;
        slot.ResultDamageCaused = car.DamageCaused;
        if (IsOut(car)) {
            slot.ResultText = outText;
        } else if (k == 0) {
            slot.ResultText = FormatRaceTime(car.DriveTime);
        } else if (car.Lap >= winnerLaps) {
            slot.ResultText = FormatRaceTime(car.DriveTime - winnerTime) + "+";
        } else {
            char text[300];
            // A winner with 5 laps and a car with 3 give a 2 before the laps text.
            std::snprintf(text, sizeof text, "%i %s+", winnerLaps - car.Lap, lapsText);
            slot.ResultText = text;
        }
        slot.BestLapText = car.BestLapTime > 0.0f ? FormatRaceTime(car.BestLapTime) : kNoLapTime;
        slot.Finished = IsOut(car) ? 0 : 1;
        // Cars come in order of place and the test is strict, so on equal laps the better placed
        // car keeps the best lap.
        if (car.BestLapTime > 0.0f && (bestLap == 0.0f || car.BestLapTime < bestLap)) {
            bestLap = car.BestLapTime;
            bestLapCar = i;
        }
    }
    // 7.
    setup.BestLapCar = bestLapCar;
    // 8. to 10.
    if (RaceInfo.Mission != 0) DecideGoals(setup, speedInMph);
}

}  // namespace bm
