#pragma once
// The sounds a car starts itself while it is driven.
//
// Thread rule: main thread only.

#include <cstdint>

namespace bm {

struct CarMotion;
struct RaceSamples;

// The nitro's start, the race's "Sounds\nb_einse.wav" as a one-shot at the car (spare
// rule): at "SpielerMotor" for the followed car (the car of race view 0) or
// in split screen, where the car's own listener hears it, else at
// "GegnerMotor". The car is the one in slot, moving as motion. Returns the
// voice, -1 none.
int32_t PlayNitroSound(const RaceSamples& samples, int32_t slot, const CarMotion& motion, bool splitScreen);

}  // namespace bm
