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

namespace bm {

class RaceHud;
struct Car;

// Speed (m/s) above which a side or head-on hit is blamed.
inline constexpr float kBlameSpeed = 8.3f;

// Judges a contact of car a with car b (velocities in m/s, the impact).
void RecordCarCollision(Car& a, Car& b, const Vec3& velocityB, const Vec3& velocityA, float impact);
// Recounts NumCarsAtStart and fixes the positions of cars that left the race.
void RecountParticipants();
// Ranks the cars and writes their positions (also into the race block);
// the HUD shows the position again when the player's changed (null: none).
void UpdateRacePositions(RaceHud* hud = nullptr);

}  // namespace bm
