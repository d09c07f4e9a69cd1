#pragma once
// Screen quads: four vertices given in clip space (w = 1, passed through by
// the vertex program) that span a rectangle aligned with the target's axes,
// as the full-screen and post-processing passes and the video picture draw
// them.
//
// The device covers the pixels whose centres lie inside such a rectangle or
// on its top or left edge, never those on its right or bottom edge. The edges
// of these quads mostly lie exactly on pixel centres (a quad over the whole
// viewport has all four there), and GL leaves the side a centre on an edge
// falls to to each driver: one driver covers the top row, another leaves it
// out. Placed, every edge lies on the boundary between two pixels instead
// (the one before the first centre it covers) and every vertex carries the
// values its attributes take at its new place, so each pixel gets the same
// coverage and the same interpolated values on every driver.

#include <cstdint>
#include <span>

#include "gfx/backend.h"

namespace bm {

// Pixels of a viewport edge are snapped to 1/256 before the rule is
// applied, as rasterisers snap vertices to their sub-pixel grid: a corner
// computed as 79.99999 or 80.00001 pixels counts as 80.
inline constexpr double kScreenQuadSubpixels = 256.0;

// Places the four vertices (each `stride` bytes; the elements of stream 0 of
// `elements` describe them) on the viewport: the position (usage POSITION 0,
// three floats, or four with w = 1) moves to the pixel boundaries; float
// attributes and colours are extended along (colour bytes rounded and held
// to 0..255); other attributes keep their values. False, with the vertices
// unchanged, when there is no position or the four do not span a rectangle
// of the axes with a corner each, or the viewport is empty.
[[nodiscard]] bool PlaceScreenQuad(uint8_t* vertices, uint32_t stride, std::span<const DeclElement> elements,
                                   const Viewport& viewport);

// The first pixel centre (in pixels from the viewport's left or top edge) that
// an edge at `edge` pixels covers: edges in the same place cover the same
// pixels. A rectangle from `low` to `high` covers the centres from
// FirstCoveredCentre(low) to FirstCoveredCentre(high) - 1.
int64_t FirstCoveredCentre(double edge);

}  // namespace bm
