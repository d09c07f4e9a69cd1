/*
 * Gathers the text numbers declared by the race's rule, objective, wreck, damage and result
 * modules into one table, sorted and freed of repeats at compile time, and hands out a view of it.
 * The view points at constant data, so it stays valid for the whole program and needs no set-up
 * call.
 */
#include "control/race_texts.h"

#include <algorithm>
#include <array>

#include "control/car_wrecks.h"
#include "control/manoeuvres.h"
#include "control/mission_goals.h"
#include "control/objective_kinds.h"
#include "control/pursuit_objectives.h"
#include "control/race_results.h"
#include "control/race_rules.h"
#include "control/route_objectives.h"
#include "race/race_setup.h"
#include "vehicles/car_damage.h"

namespace bm {
namespace {

// Order and repeats don't matter here, as SortedOnce takes care of both.
constexpr auto kListed = std::to_array<int32_t>({
    kPlayerNameText,     kTextLapsBehind,      kOutTextColumn,
    kTextWrecked,        kTextCheckpointBonus, kTextCheckpointTime,
    kTextSeconds,        kTextDamagePercent,   kTextDamageCausedA,
    kTextDamageCausedB,  kTextTimeBonusA,      kTextTimeBonusB,
    kTextContactStep,    kTextDestroyStep,     kTextShootStep,
    kTextHoldBar,        kTextNitroRefilled,   kTextFoxPlayer,
    kTextFoxHunter,      kTextClumsyScore[0],  kTextClumsyScore[1],
    kTextClumsyScore[2], kTextClumsyScore[3],  kTextCheatScore[0],
    kTextCheatScore[1],  kTextCheatScore[2],   kTextCheatScore[3],
    kTextUnfairScore[0], kTextUnfairScore[1],  kTextUnfairScore[2],
    kTextUnfairScore[3], kOvertakeText,        kUnmetGoalTextColumn,
    kTextStopBar,        kTextGearBroken,      kTextTyreBurst,
    kTextEngineFailed1,  kTextEngineFailed2,   kTextOpponentEngineFailed,
});

struct Sorted {
    std::array<int32_t, kListed.size()> numbers{};
    // Entries from count on are unused zeros, not text numbers.
    size_t count = 0;
};

constexpr Sorted SortedOnce() {
    Sorted s;
    std::array<int32_t, kListed.size()> all = kListed;
    std::sort(all.begin(), all.end());
    // Sorting has put equal numbers side by side, so a look at the last kept one is enough: 5, 3,
    // 5 becomes 3, 5, 5 and yields 3, 5 with count 2.
    for (const int32_t n : all)
        if (s.count == 0 || s.numbers[s.count - 1] != n) s.numbers[s.count++] = n;
    return s;
}

constexpr Sorted kSorted = SortedOnce();

}  // namespace

std::span<const int32_t> RaceUiTextNumbers() {
    return {kSorted.numbers.data(), kSorted.count};
}

}  // namespace bm
