#pragma once
// The data pack's files of the race effects: the smoke puff and its normal
// map, the spark, water-drop and stone sprites of the particles, and the
// explosion sounds. Every run makes the same bytes.

#include <vector>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {

// Appends the effect textures ("stdstuff/...") and sounds ("Sounds/...").
void AddEffectFiles(std::vector<PackFile>& files);

}  // namespace bm::datapack
