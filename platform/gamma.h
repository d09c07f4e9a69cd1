#pragma once
// Gamma conversion of colours. Colours are 0xRRGGBB in 32-bit integers;
// linear colours are three floats (red, green, blue) in 0 … 1.

#include <cstdint>

namespace bm {

// Entry i = (i / 255)^2.2; filled before main starts.
extern float GammaTable[256];

// Each channel byte × (1/255) raised to the power 2.2.
void ColorToLinear(uint32_t colour, float out[3]);

// Each channel v^(1/2.2) × 255, truncated toward zero and limited to 0 … 255.
// Channels outside 0 … 1 (and NaN) are clamped before the power.
uint32_t LinearToColor(const float in[3]);

// Fills GammaTable and returns it.
const float* BuildGammaTable();

}  // namespace bm
