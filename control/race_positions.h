#pragma once
// Collision blame and race positions. Every car-car contact that the contact
// handling reports is judged here: who ran into whom, or who pushed whom
// from the side, and the per-opponent blame tables of the cars are kept for
// the unfair-driving score of the race rules. Once per step the cars are
// ranked by their distance along the track: cars that finished keep their
// places, wrecks and other non-participants come last.
//
// Thread rule: main thread (the simulation step and the contact handling).

#include "platform/vec3.h"
#include "vehicles/car_core.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_script_fields.h"

namespace bm {

class RaceHud;

// Speed (m/s) above which a side or head-on hit is blamed.
inline constexpr float kBlameSpeed = 8.3f;

// The parts of a car a contact is judged by (its slot, flags and pose) and
// the blame records it changes.
using CollisionCar = CarParts<const CarCore, const CarMotion, CarRaceState>;
// The cars as the recount reads them (their flags) and changes them (who
// takes part, whose place is fixed), and as the ranking reads and writes
// their places.
using ParticipantCars = CarPartsList<const CarCore, CarRaceState>;
using PositionCars = CarPartsList<CarRaceState, CarScriptFields>;

// Judges a contact of car a with car b (velocities in m/s, the impact).
void RecordCarCollision(CollisionCar a, CollisionCar b, const Vec3& velocityB, const Vec3& velocityA,
                        float impact);
// Recounts NumCarsAtStart and fixes the positions of cars that left the race.
void RecountParticipants(ParticipantCars cars);
// Ranks the cars and writes their positions (also into the race block);
// the HUD shows the position again when the player's changed (null: none).
void UpdateRacePositions(PositionCars cars, RaceHud* hud = nullptr);

}  // namespace bm
