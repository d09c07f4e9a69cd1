#include "platform/gamma.h"

#include <cmath>

namespace bm {

float GammaTable[256];

namespace {

// 1 / 2.2 rounded to single precision.
constexpr float kInverseGamma = 0.45454544f;

uint32_t ChannelToByte(float v) {
    // A negative value has no real power and NaN none at all; values above 1
    // give 255 either way.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    const float scaled = std::pow(v, kInverseGamma) * 255.0f;
    if (scaled >= 255.0f) return 255u;
    return static_cast<uint32_t>(scaled);
}

const bool g_gammaTableBuilt = (BuildGammaTable(), true);

}  // namespace

void ColorToLinear(uint32_t colour, float out[3]) {
    constexpr float kByteScale = 1.0f / 255.0f;
    out[0] = std::pow(static_cast<float>((colour >> 16) & 0xFFu) * kByteScale, 2.2f);
    out[1] = std::pow(static_cast<float>((colour >> 8) & 0xFFu) * kByteScale, 2.2f);
    out[2] = std::pow(static_cast<float>(colour & 0xFFu) * kByteScale, 2.2f);
}

uint32_t LinearToColor(const float in[3]) {
    return (ChannelToByte(in[0]) << 16) | (ChannelToByte(in[1]) << 8) | ChannelToByte(in[2]);
}

const float* BuildGammaTable() {
    for (int i = 0; i < 256; ++i)
        GammaTable[i] = std::pow(static_cast<float>(i) / 255.0f, 2.2f);
    return GammaTable;
}

}  // namespace bm
