#pragma once
// The point-sprite particles of a view: sparks drawn as eight points along
// their path that brighten towards the head (added light), water drops and
// stones as one point each, every point fading over its particle's last
// milliseconds. The points are written once per frame (or again after the
// particles changed) and drawn for every view of the frame.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct ParticlePool;
struct RenderView;

// One point as the point-sprite program reads it, 20 bytes.
struct PointSpriteVertex {
    float position[3];
    float size;       // world units
    uint32_t colour;  // ARGB
};
static_assert(sizeof(PointSpriteVertex) == 20);

// Writes the points of the pool's emitters one after the other into out (at
// most room points, never more than 8192), stores each emitter's number of
// points in the pool and returns the total.
int32_t FillParticlePoints(ParticlePool& pool, PointSpriteVertex* out, int32_t room);

// Draws the particles into the view being drawn.
void DrawParticles(const RenderView& view);

}  // namespace bm
