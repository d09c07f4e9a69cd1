#pragma once
// The textures of the terrain: the texture names of the terrain table file,
// loaded from the scenario's "Textures" folder into densely given-out slots,
// with a flag byte per slot that the physics contact code and the race camera
// read, and the texture chunks' texture numbers turned into slots.
//
// Runs on the race loading thread (textures go through the render device).

#include <cstdint>
#include <string_view>

namespace bm {

// The flags a texture name gives (names compared without regard to case):
// "Busch2", "Wald1", "Wald2", "Wald8", "Wald10", "Wald_Baum01" ...
// "Wald_Baum07" TexFlagForest; else "Feld_Bremse" TexFlagFeldBremse; else a
// name beginning with "BSteig" TexFlagBSteig or with "Leitpl" TexFlagLeitpl.
uint8_t TextureFlagsOfName(std::string_view name);

// Loads every texture name of the terrain tables from "<folder>\%s.tga"
// with the extension "PTX". A texture that loads takes the next slot (its
// header value into that slot's attribute); one that does not maps to slot
// 0. Each texture's flags go to its slot. Then the texture numbers of the
// texture chunks become slots: a number at or above the texture count maps
// to slot 0, a negative number stays.
void LoadScenarioTextures(const char* folder);

// Releases every loaded slot.
void ReleaseScenarioTextures();

}  // namespace bm
