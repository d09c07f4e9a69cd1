#pragma once
// The HUD's vector fonts of the pack: "stdstuff\HUDFont*.vtf" (DejaVu Sans
// Condensed), "stdstuff\VecFont*.vtf" (DejaVu Sans), each regular, bold,
// italic and bold italic, and "stdstuff\Arrows.vtf" (the arrows of DejaVu
// Sans). The outlines are read with FreeType from the system's DejaVu fonts
// (Debian's fonts-dejavu-core), their curves flattened, the shapes
// triangulated with GLU's tessellator and given a one-pixel fringe along
// every contour for the anti-aliased edge; kerning pairs come from the face.
// Every character of Windows-1252 the face has is in the text fonts.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/vtf_writer.h"

namespace bm::datapack {

struct PackFile;

// A character of a font: its code and the face's character drawn for it.
using FontChar = std::pair<uint32_t, uint32_t>;

// The font of a face file (an absolute path) with the characters given, in
// code order; false when the face cannot be read.
[[nodiscard]] bool MakeVectorFont(const std::string& facePath, const std::vector<FontChar>& chars,
                                  test::VtfFont* font);

// The characters of the text fonts: every defined Windows-1252 character
// from the space on. The arrows font: the arrows (U+2190 to U+21FF), the
// four plain ones also at '<', '>', '^' and 'v'.
std::vector<FontChar> TextFontCharacters();
std::vector<FontChar> ArrowFontCharacters();

// Appends the nine fonts; a face that is missing leaves its font out (the
// HUD then draws no text with it) and says so on stderr.
void AddHudFonts(std::vector<PackFile>& files);

}  // namespace bm::datapack
