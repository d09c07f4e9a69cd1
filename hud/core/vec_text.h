#pragma once
// HUD text: the nine HUD fonts and text drawn with vector fonts into the HUD
// batch (hud/core/hud_batch.h), with alignment, line breaks, weight and the
// shadowed forms.
//
// Main thread only.

#include <cstdint>
#include <string_view>

#include "hud/core/vector_font.h"

namespace bm {

// The nine fonts of the HUD, in the order of their files.
enum class HudFontId : int32_t {
    HudFont = 0,
    HudFontBold,
    HudFontItalic,
    HudFontBoldItalic,
    VecFontRegular,
    VecFontBold,
    VecFontItalic,
    VecFontBoldItalic,
    ArrowsFont,
};
inline constexpr int32_t kHudFontCount = 9;
// "stdstuff\HUDFont.vtf", "stdstuff\HUDFont_B.vtf" ... "stdstuff\Arrows.vtf".
extern const char* const kHudFontFiles[kHudFontCount];

struct HudFonts {
    VectorFont fonts[kHudFontCount];
    VectorFont& operator[](HudFontId id) { return fonts[static_cast<int32_t>(id)]; }
};
HudFonts& CurrentHudFonts();
VectorFont& HudFontOf(HudFontId id);

// At program start: loads the nine fonts (a missing or damaged file leaves
// its font empty) and evens out the digits of the four HudFont fonts.
void LoadHudFonts();
// At program end: every font empty.
void FreeHudFonts();

// Flags of DrawVecFontText.
inline constexpr uint32_t kVecTextLeft = 0;      // x is where the text starts
inline constexpr uint32_t kVecTextCentre = 1;    // the text is centred on x
inline constexpr uint32_t kVecTextRight = 2;     // the text ends at x
inline constexpr uint32_t kVecTextBaseline = 0;  // y is the first line's baseline
inline constexpr uint32_t kVecTextTop = 4;       // y is the top of the first line
inline constexpr uint32_t kVecTextMiddle = 8;    // the text is centred vertically on y
inline constexpr uint32_t kVecTextBottom = 12;   // y is the bottom of the text
inline constexpr uint32_t kVecTextLines = 16;    // a line feed starts a new line

// Draws a text into the HUD batch in the units of the current HUD material:
// size is the em size, colour ARGB, weight (units of x) makes the glyphs
// bolder. Closes the batch at the end unless keepOpen.
void DrawVecFontText(const VectorFont& font, std::string_view text, float x, float y, float size,
                     uint32_t colour, float weight, uint32_t flags, bool keepOpen);
// The text with VecFontBold centred on (x, y) over a black shadow.
void DrawVecFontTextShadowed(std::string_view text, float x, float y, float size, uint32_t colour);
// A text over a black, bolder shadow shifted down and right by 1/80 of size.
void DrawVecTextShadowed(const VectorFont& font, std::string_view text, float x, float y, float size,
                         uint32_t colour, uint32_t flags, bool keepOpen);

}  // namespace bm
