/*
 * Books the points for damage in several places at once: on the car, on its linked drone or
 * carrier, in the race's goal total and in the player's statistics. The free AddDamageCaused does
 * that adding, while the knock credit and damage link classes turn slots or callbacks into calls
 * to it. UpdatePlayerStatistics instead compares the car's state with what it remembered from
 * earlier steps. Statistics counters are pointers that may be null, so each is tested before it is
 * written.
 */
#include "control/damage_caused.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "control/car_wrecks.h"
#include "physics/rigid_body.h"
#include "platform/vec3.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "replay/replay_playback.h"
#include "traffic/traffic_car.h"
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
    // The drone goes first, so a car with two valid indices shares its points with the drone
    // alone. An index out of range counts as no link.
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
    // The fuller of the two totals sets the room, so neither can pass the cap. With the car at 100
    // and the linked car 10 below the cap, 50 points shrink to 10 for both. A negative total
    // counts as 0, which keeps the subtraction itself from overflowing.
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
    // The cars' own totals have already grown here; a split-screen race only leaves out the shared
    // counters.
    if (RaceInfo.SplitScreen != 0) return;
    // 6. The race's total is the progress of the goal "MaxDamageCaused".
    if (statistics != nullptr) {
        if (statistics->DamageCaused != nullptr) *statistics->DamageCaused += points;
        if (RaceInfo.Mission != 0 && statistics->DamageCausedMission != nullptr)
            *statistics->DamageCausedMission += points;
    }
    // This total gathers the points of several cars and can fill before a single car's does, so it
    // is summed in 64 bits and sticks at the cap.
    int32_t& total = RaceInfo.GoalProgress[kGoalMaxDamageCaused];
    total = static_cast<int32_t>(std::min<int64_t>(int64_t{total} + points, kMostDamageCaused));
}

void UpdatePlayerStatistics(Car& car, float frameTime, bool automaticGearbox, PlayerStatistics* statistics) {
    if (RaceInfo.SplitScreen != 0) return;
    const auto raise = [](int32_t* counter, int32_t by) {
        if (counter != nullptr)
            *counter = static_cast<int32_t>(std::min<int64_t>(int64_t{*counter} + by, kMostDamageCaused));
    };
    const auto add = [](float* counter, float by) {
        if (counter != nullptr) *counter += by;
    };
    PlayerStatistics none;
    const PlayerStatistics& stats = statistics != nullptr ? *statistics : none;
    if (DrivenByComputer(car)) {
        if (car.PlayerContactFlag > 0.0f) {
            // The test above uses the time left before this step: with 0.01 s left and a step of
            // 0.02 s, a wreck found now still counts.
            car.PlayerContactFlag = std::max(car.PlayerContactFlag - frameTime, 0.0f);
            if (car.Wrecked != 0) {
                if (car.EndReason == kEndWrecked || car.EndReason == kEndExploded)
                    raise(stats.OpponentsWrecked, 1);
                // Ending the countdown keeps the same wreck from being counted again in the next
                // step.
                car.PlayerContactFlag = 0.0f;
            }
        }
        return;
    }
    // 1. The distance, with every intact wheel on the ground.
    const RigidBody& body = car.Body;
    // Without the first test a car that has lost all its wheels would pass, as 0 equals 0.
    if (body.wheelsOnGround > 0 && body.wheelsOnGround == body.wheelsAttached) {
        const float metres = Distance(car.Pos, car.PrevPos) * 0.1f;
        add(stats.Distance, metres);
        if (RaceInfo.Mission != 0) add(stats.DistanceMission, metres);
        if (car.IsInCarPark != 0) add(stats.DistanceCarPark, metres);
        if (!automaticGearbox) add(stats.DistanceManual, metres);
        std::copy(std::begin(car.Pos), std::end(car.Pos), car.LastGroundPos);
    }
    // 2. Airborne runs: once when a run passes a second.
    if (body.contactPairCount > 0) {
        std::copy(std::begin(car.Pos), std::end(car.Pos), car.LastContactPos);
        car.AirTime = 0.0f;
    } else {
        const float before = car.AirTime;
        car.AirTime += frameTime;
        // Only the step that crosses one second counts: 0.99 to 1.01 does, 1.01 to 1.03 does not.
        if (before < 1.0f && car.AirTime >= 1.0f) raise(stats.Airborne, 1);
    }
    // 3. The ramps the race counted since the last step.
    const int32_t done = RaceInfo.GoalProgress[kGoalMinRampJumps];
    if (done > car.RampsCounted) {
        raise(stats.Ramps, done - car.RampsCounted);
        car.RampsCounted = done;
    }
}

Car* RaceKnockCredit::At(int32_t car) {
    return car >= 0 && car < kMaxCars ? &cars_[car] : nullptr;
}

int32_t RaceKnockCredit::CreditedCar(const RigidBody& body) {
    if (const Car* car = CarOfBody(body)) return car->Slot;
    const TrafficCar* traffic = TrafficCarOfBody(body);
    return traffic != nullptr && At(traffic->Offender) != nullptr ? traffic->Offender : -1;
}

void RaceKnockCredit::CountKnockedObject(int32_t slot) {
    const Car* car = At(slot);
    if (car == nullptr || DrivenByComputer(*car) || RaceInfo.SplitScreen != 0) return;
    if (statistics_ != nullptr && statistics_->KnockedObjects != nullptr) ++*statistics_->KnockedObjects;
}

void RaceKnockCredit::AddDamageCaused(int32_t slot, int32_t points) {
    if (Car* car = At(slot)) bm::AddDamageCaused(points, *car, statistics_);
}

void RaceKnockCredit::AddKnocks(int32_t slot, int32_t count, float raceClock) {
    Car* car = At(slot);
    if (car == nullptr || count <= 0) return;
    // Must come before the count is raised: the start time belongs to the first knock and stays
    // until the count is back at 0.
    if (car->KnockCount == 0) car->KnockStartTime = raceClock;
    car->KnockCount += count;
    car->KnockIntensity = 1.0f;
}

void RaceDamageLinks::AddDamageCaused(Car& car, int32_t points) {
    bm::AddDamageCaused(points, car, statistics_);
}

void RaceDamageLinks::SetCarEndState(Car& car, int16_t reason, float delay) {
    bm::SetCarEndState(car, reason, delay);
}

void RaceDamageLinks::RequestActionReplay(int32_t subject, float start, float delay) {
    if (request_ == nullptr) return;
    // Delay and start change places in this call; both are floats, so the compiler would not
    // notice a mix-up.
    bm::RequestActionReplay(*request_, subject, delay, start, hold_ != nullptr ? *hold_ : ActionReplayHold{});
}

}  // namespace bm
