#pragma once
// Zone tests against a marker model: whether a car stands completely inside
// a box given by a marker model, placed, turned and stretched in the world
// (the jump zone of the "Speed" mode, the contact zones of the "Contact"
// mode and the contact objective), and the "Contact" mode's test that the
// player drives alongside another car long enough.

#include <cstdint>

#include "race/race_info.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarHandling;
struct CarMotion;
struct CarRaceState;

// A car as the zones measure it: its box and axles, and where it stands.
using MarkerCar = CarParts<const CarHandling, const CarMotion>;
// The player's car in the contact zones, whose hold time they keep, and the
// cars beside which the zones lie.
using ZonePlayer = CarParts<const CarHandling, const CarMotion, CarRaceState>;
using ZoneCars = CarPartsList<const CarCore, const CarHandling, const CarMotion, const CarRaceState>;

// True when all four footprint points of the car lie inside the marker
// model's box (its x and z extent, bounds inclusive) placed at point, turned
// by orientation (row by row; its first column is the zone's x axis, its
// third the zone's z axis) and stretched by scale (x and z used). The
// footprint is (±h, 0, zr) and (±h, 0, zf) in car space, with h the half
// track of MountFront, zr and zf the axle positions of MountRear and
// MountFront. False when the model is not loaded.
bool IsCarInMarkerBox(MarkerCar car, const float point[3], const float orientation[9], const float scale[3],
                      int32_t model);

// The "Contact" mode's zone test for the player's car, once per step: two
// zones, one on each side of every other car of the race that takes part and
// is neither wrecked nor failed, sized from the player's car and the race's
// ContactSize. While the player stands in a zone its StopHold grows by the
// frame time and the marker blinks; true as soon as StopHold reaches the
// race's StopTime. Every car beside which the player is not resets StopHold
// and the marker colour. False, with StopHold 0, when the marker model is not
// loaded or has no extent.
bool TestContactZone(ZonePlayer player, ZoneCars cars, const RaceInfoBlock& race, float frameTime,
                     int32_t markerModel);

// The blinking colour of a zone the player stands in: alpha 255, red 0,
// green and blue pulsing against each other once per second of race time.
uint32_t ZoneBlinkColour(float raceTime);

// Sets the colour (ARGB) of a marker model: the diffuse colour of its first
// material. Nothing for a model that is not loaded.
void SetMarkerColour(int32_t model, uint32_t argb);

}  // namespace bm
