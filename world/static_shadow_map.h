#pragma once
// The static shadow map of a scenario ("Extra\ShdwMap.smp"): a grid of depths
// seen from the sun, through which any world point can be tested for lying
// in the shadow of the fixed scenery. Optional: without it nothing is in
// static shadow.
//
// File, little-endian: ShadowMapHeader (68 bytes: width W, height H, u
// offset and scale, v offset and scale, depth offset and scale, a 3x3
// projection by rows), then W x H depth floats, rows of W values.
//
// Read on the race loading thread; IsInStaticShadow only reads and is called
// by the main thread during the race and by the loaders of track and
// dynamic objects.

namespace bm {

class ByteSource;

// Reads a shadow map into the scenario record. A short file, a width or
// height below 2, or a zero or non-finite u, v or depth scale leaves no grid
// (false).
[[nodiscard]] bool ReadStaticShadowMap(ByteSource& source);

// ReadStaticShadowMap on the file of a game path; a missing file leaves no
// grid.
void LoadStaticShadowMap(const char* path);

// Whether the point (game units) lies in the static shadow: its projection
// looked up bilinearly in the grid (the cell clamped to the grid, the
// fractional parts kept as they are), in shadow when its depth is above the
// grid's by more than u scale / depth scale. False without a grid and for a
// point whose projection is not a number. Allocates nothing.
bool IsInStaticShadow(float x, float y, float z);

// Frees the grid.
void FreeStaticShadowMap();

}  // namespace bm
