#pragma once
// The front end's content of the generated data pack, below "FrontEnd2":
// the bitmap font "Fonts\BmpFont.btf" rendered from the DejaVu Sans type
// face with FreeType (the Windows-1252 characters at 48 pixels an em), the
// vector fonts "Fonts\VecFontNu.vtf" and "Fonts\VecFontNu_B.vtf" (regular
// and bold, made by the HUD fonts' maker), the
// glyph font "Fonts\Glyphs.btf" with the controller buttons drawn here, the
// shared background pictures of "BGrounds" and the scenery icons of
// "Animations" as TGA images drawn procedurally, and the four menu sounds
// of "Sounds", synthesised.

#include <vector>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {

// The type face the bitmap fonts are rendered from.
inline constexpr char kFrontEndFontFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Appends the front end's files; false when the type face cannot be read
// (the fonts are then left out and the rest written).
[[nodiscard]] bool AddFrontEndFiles(std::vector<PackFile>& files);

}  // namespace bm::datapack
