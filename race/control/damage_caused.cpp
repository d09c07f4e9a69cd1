/*
 * Credits damage to the car that caused it and the same points to its linked car, then to the
 * statistics and the race goal unless the pair is wholly computer-driven or the screen is split.
 * The points are first cut to the room left in the cars' totals, and that cut number is used
 * everywhere after. RaceDamageLinks forwards to the free functions and supplies its statistics_.
 */
#include "race/control/damage_caused.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "race/control/car_wrecks.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr int32_t kMostDamageCaused = std::numeric_limits<int32_t>::max();

bool DrivenByComputer(const Car& car) {
    return (car.Flags & kCarComputerDriven) != 0;
}

// The car's drone, else its carrier, else none.
Car* LinkedCar(const Car& car) {
    CarArray& cars = Cars();
    if (car.DroneIndex >= 0 && car.DroneIndex < kMaxCars) return &cars[car.DroneIndex];
    if (car.CarrierIndex >= 0 && car.CarrierIndex < kMaxCars) return &cars[car.CarrierIndex];
    return nullptr;
}

}  // namespace

void AddDamageCaused(int32_t points, Car& car, PlayerStatistics* statistics) {
    // 1.
    if (points <= 0 || (car.Flags & kCarOutOfRace) != 0) return;
    // 2.
    Car* linked = LinkedCar(car);
    // 3.
    int32_t room = kMostDamageCaused - std::max(car.DamageCaused, 0);
    // The higher total sets the room, so neither car's total overflows: at 10 and 4 below the
    // maximum, 20 points become 4 for both.
    if (linked != nullptr && linked->DamageCaused > car.DamageCaused)
        room = kMostDamageCaused - std::max(linked->DamageCaused, 0);
    if (room <= 0) return;
    points = std::min(points, room);
    // 4.
    car.DamageCausedRecent += points;
    car.DamageCaused += points;
    if (linked != nullptr) {
        linked->DamageCausedRecent += points;
        linked->DamageCaused += points;
    }
    // 5.
    if (DrivenByComputer(car) && (linked == nullptr || DrivenByComputer(*linked))) return;
    if (RaceInfo.SplitScreen != 0) return;
    // 6. The race's total is the progress of the goal "MaxDamageCaused".
    if (statistics != nullptr) {
        if (statistics->DamageCaused != nullptr) *statistics->DamageCaused += points;
        if (RaceInfo.Mission != 0 && statistics->DamageCausedMission != nullptr)
            *statistics->DamageCausedMission += points;
    }
    int32_t& total = RaceInfo.GoalProgress[kGoalMaxDamageCaused];
    // This total gathers points from several cars, so the cars' room does not bound it; the sum is
    // made in 64 bits and then capped.
    total = static_cast<int32_t>(std::min<int64_t>(int64_t{total} + points, kMostDamageCaused));
}

void RaceDamageLinks::AddDamageCaused(Car& car, int32_t points) {
    bm::AddDamageCaused(points, car, statistics_);
}

void RaceDamageLinks::SetCarEndState(Car& car, int16_t reason, float delay) {
    // Without bm:: the name would find this member, which would call itself without end.
    bm::SetCarEndState(car, reason, delay);
}

void RaceDamageLinks::RequestActionReplay(int32_t, float, float) {}

}  // namespace bm
