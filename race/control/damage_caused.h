#pragma once
// Damage caused: the points a car scores for what it damaged (cars,
// traffic, scenery), credited to the car, to its linked drone or carrier
// car and, for a player-driven car, to the race's total (the progress of
// the goal "MaxDamageCaused") and the player's statistics; and the links
// through which the cars' damage model reaches race control.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>

#include "vehicles/car_damage.h"

namespace bm {

struct Car;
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

// The damage model's links in a race: damage caused with the statistics,
// the end state of the wreck rules; the action replay is not there
// yet (requests are dropped).
class RaceDamageLinks final : public CarDamageLinks {
public:
    explicit RaceDamageLinks(PlayerStatistics* statistics) : statistics_(statistics) {}
    void AddDamageCaused(Car& car, int32_t points) override;
    void SetCarEndState(Car& car, int16_t reason, float delay) override;
    void RequestActionReplay(int32_t subject, float start, float delay) override;

private:
    PlayerStatistics* statistics_;
};

}  // namespace bm
