#pragma once
// The finish banner: a band 40 units high stretched across the road at the
// finish line, its texture ("Ziel.tga") repeating every 10 units across and
// four times up and scrolling sideways by two repeats a second. It is a
// quarter opaque close up and fully opaque from 750 units away. Drawn in the
// alpha part of the world pass from four vertices in memory.
//
// Main thread only.

#include <cstdint>

namespace bm {

// One corner, 32 bytes: position, tiled texture coordinates, the corner's
// place on the band (0 ... 1 across and down) and the ARGB colour.
struct BannerVertex {
    float position[3];
    float uv[2];
    float st[2];
    uint32_t colour;
};
static_assert(sizeof(BannerVertex) == 32);

// The banner's alpha byte at a distance from the camera.
uint32_t BannerAlpha(float distance);

// The four corners of the banner (a fan of two triangles) at a segment's
// frame (row by row; its first column across the road, its second up) and
// position, from the left to the right lateral offset; clock is the race's
// effect clock and camera the view's position.
void BuildFinishBanner(const float orientation[9], const float position[3], float left, float right,
                       float clock, const float camera[3], BannerVertex out[4]);

// Draws the banner inside the open model pass (nothing in a shadow view or
// outside a pass).
void DrawFinishBanner(const float orientation[9], float x, float y, float z, float left, float right,
                      float clock);

}  // namespace bm
