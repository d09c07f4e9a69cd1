/*
 * Moves the opponents' strength a small step per frame towards a target taken from their distance
 * to the player, then recomputes the default strength that later targets start from. The targets
 * use the default strength read before this update, so the feedback between the two runs one frame
 * late. Strengths and their running sums live in the roads' car entries, which must share their
 * index with the car list.
 */
#include "drivers/opponent_pace.h"

#include <algorithm>
#include <cmath>

#include "drivers/ki_driver.h"
#include "vehicles/car_core.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {
namespace {

constexpr float kPaceNearFinish = 5000.0f;  // units of race distance left
constexpr float kPacePerPosition = 25.0f;   // metres of gap left alone per race position
constexpr float kPaceFarBehind = 150.0f;    // metres beyond which the strength may reach 1
constexpr float kPaceSlowRate = 0.05f;      // strength per second towards the target
constexpr float kPaceFastRate = 0.5f;       // the same above the upper bound

using PaceCar = CarParts<const CarCore, const CarScriptFields, const CarRaceState>;

bool PaceOpponent(PaceCar car, int32_t player) {
    const CarCore& core = car;
    const CarRaceState& race = car;
    return core.Slot != player && core.Active != 0 && race.IsParticipant != 0;
}

// An opponent whose strength follows the player: not in a duel, neither
// finished nor on the start line.
bool PaceAdjusted(PaceCar car, int32_t player) {
    const CarCore& core = car;
    const CarRaceState& race = car;
    return PaceOpponent(car, player) && race.AiRole != kKiDuel &&
           (core.Flags & (kCarOutOfRace | kCarHeldAtStart)) == 0;
}

// Strength change for d metres beyond the free gap: 60 m gives 0.24 and 100 m about 0.67. At 150 m
// it is already 1.5, so the bounds decide.
float PaceGap(float d) {
    return d * d * 0.02f / 300.0f;
}

}  // namespace

void AdjustOpponentPace(RoadState& roads, PaceCars cars, RaceState& state, const OpponentPaceRace& race) {
    const int32_t count = cars.Count();
    const int32_t p = cars.PlayerCar();
    if (!roads.track.loaded() || race.SplitRace || race.OppTopSpeed > 0.0f || state.NumCarsAtStart < 2 ||
        p < 0 || p >= count)
        return;
    const CarCore& playerCore = cars[p];
    const CarScriptFields& playerPlace = cars[p];
    const CarRaceState& player = cars[p];
    if ((playerCore.Flags & (kCarOutOfRace | kCarHeldAtStart)) != 0) return;
    const float dt = race.FrameTime;

    // 1. Hold until the player reaches the lead position.
    if (state.LeadFlag != 0 && playerPlace.Position > race.LeadPos) return;
    // Nothing here sets the flag again, so a player who falls back later does not restore the
    // hold. Held frames return above and add nothing to the sums.
    state.LeadFlag = 0;

    // 2. Bounds.
    const float base = state.OppPerformance;
    // A starting strength of 0.8 gives a floor of 0.48, one of 0.5 gives 0.4.
    const float lower = std::max(0.4f, 0.6f * state.OppPerformanceStart);
    const float left = static_cast<float>(race.Laps + 1) * roads.track.RoadLengthKi - player.TotalDistance;
    const bool nearFinish = left <= kPaceNearFinish;
    if (nearFinish) {
        for (int32_t i = 0; i < count; ++i) {
            if (!PaceAdjusted(cars[i], p)) continue;
            float& strength = roads.cars[static_cast<size_t>(i)].ki.OppStrength;
            // This cap takes effect at once, without the rate limit of the target loop.
            strength = std::min(strength, base);
        }
    }
    const float upper = nearFinish ? base : state.OppPerformanceStart;

    // 3. Each opponent's target.
    for (int32_t i = 0; i < count; ++i) {
        const CarScriptFields& place = cars[i];
        const CarRaceState& car = cars[i];
        if (!PaceAdjusted(cars[i], p) || place.Position == playerPlace.Position) continue;
        CarKi& ki = roads.cars[static_cast<size_t>(i)].ki;
        float top = upper;
        float target = base;
        const int32_t passing = ki.KiPassCar;
        // The car being passed may itself be in a duel or finished; its strength is copied all the
        // same, then clamped below.
        if (passing >= 0 && passing < count && passing != i && PaceOpponent(cars[passing], p)) {
            target = roads.cars[static_cast<size_t>(passing)].ki.OppStrength;
        } else {
            const int32_t positions = std::abs(place.Position - playerPlace.Position);
            const float gap = std::fabs(car.TotalDistance - player.TotalDistance) * 0.1f;
            if (place.Position > playerPlace.Position) {
                // Example with one lap: fifth against a player in second gives n = 2, so 50 m are
                // free. A gap of 110 m leaves d = 60 and raises the target by 0.24.
                const int32_t n = positions - (race.Laps < 2 ? 1 : 0);
                const float d = gap - kPacePerPosition * static_cast<float>(n);
                if (d > 0.0f) {
                    target = base + PaceGap(d);
                    if (d > kPaceFarBehind) top = nearFinish ? base : 1.0f;
                }
            } else {
                const int32_t n = positions - (race.Laps > 2 ? 2 : 1);
                const float d = gap - kPacePerPosition * static_cast<float>(n);
                if (d > 0.0f) target = base - PaceGap(d);
            }
        }
        // std::clamp needs its low bound not above its high one. With a starting strength of 0.3,
        // top can be 0.3 while lower is 0.4; the inner max then makes both 0.4.
        target = std::clamp(target, lower, std::max(lower, top));
        const float step = (ki.OppStrength > top ? kPaceFastRate : kPaceSlowRate) * dt;
        if (ki.OppStrength < target) {
            ki.OppStrength = std::min(ki.OppStrength + step, target);
        } else {
            ki.OppStrength = std::max(ki.OppStrength - step, target);
        }
    }

    // 4. and 5. The sums, and the default strength from them.
    float sumSquareTime = 0.0f, sumTime = 0.0f, sumSquare = 0.0f;
    int32_t opponents = 0;
    for (int32_t i = 0; i < count; ++i) {
        CarKi& ki = roads.cars[static_cast<size_t>(i)].ki;
        if (PaceAdjusted(cars[i], p)) {
            // Squared strength weighted by time, so that dividing by PaceTime and taking the root
            // gives a root mean square.
            ki.PaceStrengthTime += ki.OppStrength * ki.OppStrength * dt;
            ki.PaceTime += dt;
        }
        const CarRaceState& other = cars[i];
        // Finished or held opponents still count here with the sums they gathered earlier.
        if (!PaceOpponent(cars[i], p) || other.AiRole == kKiDuel) continue;
        sumSquareTime += ki.PaceStrengthTime;
        sumTime += ki.PaceTime;
        sumSquare += ki.OppStrength * ki.OppStrength;
        ++opponents;
    }
    // The time is summed over the opponents: with six cars at the start it must exceed 50 s, about
    // 10 s each for five of them.
    if (opponents > 0 && sumTime > static_cast<float>(state.NumCarsAtStart - 1) * 10.0f) {
        // Averages the strength over the race so far with the strength now: 0.6 and 0.8 give 0.7.
        state.OppPerformance = (std::min(1.0f, std::sqrt(sumSquareTime / sumTime)) +
                                std::min(1.0f, std::sqrt(sumSquare / static_cast<float>(opponents)))) *
                               0.5f;
    }
}

}  // namespace bm
