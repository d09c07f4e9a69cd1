#pragma once
// A car blows up through a short sequence: RequestCarExplosion arms it with a
// delay and UpdateCarExplosion, run for every active car in the car pass of
// the simulation step, carries it out. On land the car explodes in one blast
// that blows its body parts off; over water it sinks for a moment (states 2
// to 4, 0.2 s apart) and then explodes at the surface. The water test is
// made at every step, so a car armed on land that reaches water explodes by
// the water rule.
//
// The race start and Car::Repair set the state back to 0; until then a car
// whose sequence has run cannot be armed again.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>

#include "vehicles/car_damage.h"

namespace bm {

class RaceHud;
struct Car;

// What a step of the sequence reaches beside the car.
struct CarExplosionLinks {
    float FrameTime = 0.0f;
    // The engine failure of the blast (its HUD message, end state, smoke).
    CarDamageContext Damage;
    RaceHud* Hud = nullptr;  // the damage report of a blast over water; null: none
};

// Arms the sequence with the delay (seconds): only while ExplosionState is
// 0; a set-back is marked pending unless one is already.
void RequestCarExplosion(Car& car, float delay);

// One step of the sequence (only while ExplosionState is 1 to 4).
void UpdateCarExplosion(Car& car, const CarExplosionLinks& links);

}  // namespace bm
