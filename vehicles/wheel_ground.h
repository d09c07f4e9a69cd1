#pragma once
// The ground under the wheels: what the car update needs of the level where
// a wheel touches it. A wheel contact on level geometry names a triangle
// (its ground id: the triangle range in the high 16 bits, the triangle
// within the range in the low 16 bits) and the contact's barycentric place
// in it. The level's material of that triangle gives a base surface, three
// blend surfaces and a blend mode (bit c: vertex blend channel c is used);
// each vertex carries three blend channel values and a shade value (bytes).
// Every surface has a wheel-surface record: its class (the rolling and skid
// sounds), front and rear grip, drag and surface factor in percent, and
// flags (bit 0 loose ground, bit 1 soft ground), and a ground colour.

#include "world/level_ground.h"

namespace bm {

struct GroundContact;

// Resolves the ground under a wheel contact (its ContactId, U and V set):
// Mesh and Triangle from the id, then the surface and its class, the
// ground colour and the shaded colour. For every blend channel the mode
// uses, the channel's weight at the contact, w = clamp(value x 8 - 896, 0,
// 255) with the value interpolated over the triangle in steps of 1/256,
// blends the channel surface's colour over the colour so far, and a weight
// above 128 makes that surface the contact's. The shade s = clamp((143 -
// interpolated shade) x 8, 0, 255) gives the shaded colour = colour x (128
// + s / 2) / 256. Valid and the surface factor are set; false (the contact
// invalid) when the id names no triangle. Returns the ground colour through
// the contact.
bool GroundMaterialUnderWheel(GroundContact& contact, const WheelGround& ground);

}  // namespace bm
