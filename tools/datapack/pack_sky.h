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

}  // namespace bm::datapack
