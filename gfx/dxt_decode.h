#pragma once
// CPU decoding of DXT1 and DXT5 blocks into 32-bit pixels stored B, G, R, A
// (the A8R8G8B8 byte order), for graphics drivers without S3TC support.

#include <cstdint>

#include "gfx/formats.h"

namespace bm {

// Decodes a level of `width` x `height` pixels from its blocks (rows of
// ceil(width / 4) blocks, ceil(height / 4) rows) into `out` (width x height
// x 4 bytes, tightly packed). Only Dxt1 and Dxt5 are decoded; false for
// any other format.
[[nodiscard]] bool DecodeDxtLevel(D3DFormat format, const uint8_t* blocks, uint32_t width, uint32_t height,
                                  uint8_t* out);

}  // namespace bm
