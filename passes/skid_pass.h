#pragma once
// The skid marks of a view: the marks stored in the ring and, while the race
// runs, the quads the wheels are still laying (they grow under the cars),
// drawn as dark translucent quads on the ground in one batch. The first view
// of a frame writes the vertices; the later views draw them again.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct SkidMark;
struct WorldPassInputs;

// One corner as the skid-mark program reads it, 40 bytes.
struct SkidVertex {
    float position[3];
    uint32_t colour;   // ARGB, opacity in alpha
    uint32_t colour2;  // the same colour (not read)
    float uv[2];       // u 1 on the side of corners 0 and 3, 0 on the other; v 0
    float zero[3];
};
static_assert(sizeof(SkidVertex) == 40);

// Writes the four vertices of a mark into out.
void WriteSkidQuadVertices(const SkidMark& mark, SkidVertex out[4]);

// Writes the vertices of the marks to draw into out (at most room): every
// stored mark in ring order and then the quads being laid by the wheels of
// the race's cars; while a replay plays only the stored marks older than its
// clock. Returns the number of vertices.
int32_t FillSkidVertices(const WorldPassInputs& inputs, SkidVertex* out, int32_t room);

// Draws the skid marks into the current view; reuse draws the vertices the
// first view of the frame wrote. Nothing before the first mark of the race
// is stored.
void DrawSkidMarks(bool reuse, const WorldPassInputs& inputs);

}  // namespace bm
