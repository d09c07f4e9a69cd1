#pragma once
// Damage caused: the points a car scores for what it damaged (cars,
// traffic, scenery), credited to the car, to its linked drone or carrier
// car and, for a player-driven car, to the race's total (the progress of
// the goal "MaxDamageCaused") and the player's statistics; and the links
// through which the cars' damage model reaches race control.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>

#include "physics/knocked_scenery.h"
#include "vehicles/car_damage.h"

namespace bm {

struct ActionReplayHold;
struct ActionReplayRequest;
struct Car;
struct CarArray;
struct PlayerStatistics;

// Credits points to the car (nothing for points <= 0 or a car out of the
// race); each car's total stops at 2^31 - 1. statistics null: no statistics.
void AddDamageCaused(int32_t points, Car& car, PlayerStatistics* statistics);

// The player's statistics of one car in one simulation step (nothing in a
// split-screen race): a computer car wrecked by damage or blown up within a
// second of a touch by the player counts as an opponent wrecked; a player's
// car counts the distance driven with every intact wheel down (metres), runs
// of more than a second clear of everything, and the race's ramps jumped.
// statistics null: only the car's own records move.
void UpdatePlayerStatistics(Car& car, float frameTime, bool automaticGearbox, PlayerStatistics* statistics);

// What knocked scenery credits to the race's cars: a car's body credits
// its car, a traffic vehicle's the car that last hit it; the knocked-object
// statistic (player-driven cars, not in split screen), damage caused and
// the spree watcher's knock count.
class RaceKnockCredit final : public KnockCredit {
public:
    RaceKnockCredit(CarArray& cars, PlayerStatistics* statistics) : cars_(cars), statistics_(statistics) {}
    int32_t CreditedCar(const RigidBody& body) override;
    void CountKnockedObject(int32_t car) override;
    void AddDamageCaused(int32_t car, int32_t points) override;
    void AddKnocks(int32_t car, int32_t count, float raceClock) override;

private:
    Car* At(int32_t car);
    CarArray& cars_;
    PlayerStatistics* statistics_;
};

// The damage model's links in a race: damage caused with the statistics,
// the end state of the wreck rules, and a sudden jump of a car's damage
// scheduling an action replay in the race's request (replay camera mode =
// the subject; dropped while the hold says so, during the cool-down or
// while another replay is scheduled). Null request: nothing is scheduled.
class RaceDamageLinks final : public CarDamageLinks {
public:
    RaceDamageLinks(PlayerStatistics* statistics, ActionReplayRequest* request, const ActionReplayHold* hold)
        : statistics_(statistics), request_(request), hold_(hold) {}
    void AddDamageCaused(Car& car, int32_t points) override;
    void SetCarEndState(Car& car, int16_t reason, float delay) override;
    void RequestActionReplay(int32_t subject, float start, float delay) override;

private:
    PlayerStatistics* statistics_;
    ActionReplayRequest* request_;
    const ActionReplayHold* hold_;  // null: nothing holds replays back
};

}  // namespace bm
