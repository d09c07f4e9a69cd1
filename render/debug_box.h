#pragma once
// A debug facility: a solid box drawn with the orientation and extents of a
// body, each face in its own colour (+X red, -X dark red, +Y green, -Y dark
// green, +Z blue, -Z dark blue), for looking at physics bodies over the
// scene (passes/physics_debug.h).
//
// Main thread only, inside a view whose frame constants are set.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

// One vertex of the mesh: 16 bytes, the layout of vertex layout 2.
struct DebugBoxVertex {
    float position[3];
    uint32_t colour;  // A, R, G, B from the high byte down
};
static_assert(sizeof(DebugBoxVertex) == 16);

// The cube from -1 to +1 on every axis, four vertices per face, and its 12
// triangles (face f is (4f, 4f+1, 4f+2) and (4f+2, 4f+3, 4f)).
inline constexpr int32_t kDebugBoxVertexCount = 24;
inline constexpr int32_t kDebugBoxIndexCount = 36;
extern const DebugBoxVertex DebugBoxMesh[kDebugBoxVertexCount];
extern const uint16_t DebugBoxIndices[kDebugBoxIndexCount];

// The world matrix of a box (rows: half extent × rotation row, then the
// position; game units), times the frame's view-projection, transposed into
// "WorldViewProjMtx".
void DebugBoxWorldViewProj(const Vec3& halfExtents, const Mat3& rotation, const Vec3& position,
                           float out[16]);

// Draws the box with vertex layout 2, vertex program 4 and pixel program 0,
// opaque. Nothing without a device or those programs.
void DrawDebugBox(const Vec3& halfExtents, const Mat3& rotation, const Vec3& position);

}  // namespace bm
