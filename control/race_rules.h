#pragma once
// The per-frame race rules of one car: its timers, nitro, lap clock and race
// time, the end of its race (finish, time up, knock-out, the mode's goal),
// lap counting with lap times and the lap record, and the three behaviour
// scores of the career (clumsiness, cheating, unfair driving). The
// simulation step calls it for every active car after the car has moved and
// its track position has been updated, before the positions and the race
// phase.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>

#include "vehicles/car_damage.h"

namespace bm {

class CarDamageLinks;
class MissionScript;
class RaceHud;
class RacePhaseServices;
class TextDatabase;
struct Car;

// The UI texts of the rules.
inline constexpr int32_t kTextNitroRefilled = 206;
inline constexpr int32_t kTextFoxPlayer = 574;
inline constexpr int32_t kTextFoxHunter = 573;
// The score messages of a player's car by the points shown (1 ... 4): clumsy
// driving, cheating (a set-back asked for), unfair driving.
inline constexpr int32_t kTextClumsyScore[4] = {553, 553, 554, 555};
inline constexpr int32_t kTextCheatScore[4] = {563, 564, 564, 565};
inline constexpr int32_t kTextUnfairScore[4] = {566, 566, 567, 568};

// What the rules reach beside the race's records.
struct RaceRulesLinks {
    MissionScript* Script = nullptr;
    RaceHud* Hud = nullptr;
    const TextDatabase* Texts = nullptr;
    RacePhaseServices* Services = nullptr;  // explosions; null: none
    CarDamageLinks* Damage = nullptr;       // damage caused, end states; null: none
    int32_t ParticleDetail = 3;             // the particle detail setting (smoke puffs), 0 ... 3
};

// The damage model's view of the race for one step of frameTime seconds.
CarDamageContext RaceDamageContext(float frameTime, const RaceRulesLinks& links);

// The race rules of one car for one step of frameTime seconds.
void UpdateRaceRules(Car& car, float frameTime, const RaceRulesLinks& links);
// The race time of the grass wind: advanced by the frame time while the race
// clock runs (once per step).
void AdvanceRaceTime(float frameTime);

// The nitro refill of a car at a new lap, and its progress per step.
void StartNitroRefill(Car& car);
void UpdateNitroRefill(Car& car, float frameTime, const RaceRulesLinks& links);

// The points of an impact sum (clumsiness): 1 + trunc((sum - 20) / 8), 1 ... 4.
int32_t ClumsinessPoints(float impactSum);

}  // namespace bm
