#pragma once
// The look of a variant of the pack's "Demo" scenario: the sky table, the
// level file (the start view, the sun and the sky, sun and fog colours),
// the lighting parameters, the environment cube, the colour masks and the
// cloud picture of the sky. Variant 1 is a clear day with fair-weather
// clouds, variant 2 a moonlit night whose windows and street lamps glow.

#include <string>
#include <vector>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {

// The direction towards the sun (or the moon by night), not normalised.
void DemoSunDirection(bool night, float out[3]);

// The files of a variant's look below base (which ends with "/").
void AddVariantLook(std::vector<PackFile>& files, const std::string& base, bool night);

// The same look for a variant of another scenario: its sky table, level
// file and lighting parameters named after the scenario, the start view at
// the point given (game units), by night the moon's light at the strength
// given; the direction towards the sun (or the moon) as given. With a
// heading (a unit direction in x and z) the start view, and a car that free
// mode starts there, look along it; without one they look north.
void AddScenarioLook(std::vector<PackFile>& files, const std::string& base, bool night,
                     const std::string& name, const float startView[3], float moonLight, const float sun[3],
                     const float* heading = nullptr);

}  // namespace bm::datapack
