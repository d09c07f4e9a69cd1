/*
 * Adds triangles, quads and whole houses to a level, choosing each triangle's corner order from
 * the side it should be seen from. AddHouse works out the corners in the house's own axes, turns
 * them into the world, sets normals and texture coordinates and sends the faces through
 * AddQuadFacing and AddFacing to the level builder. Lengths are in units of 10 cm. Nothing is kept
 * between calls, so houses can be added in any order.
 */
#include "tools/datapack/pack_geometry.h"

#include <algorithm>
#include <cmath>

#include "tools/datapack/pack_noise.h"

namespace bm::datapack {

using test::LevelVertexValues;

// Red goes into the lowest byte and alpha into the highest, so the weights (0, 0, 0, 1) that
// AddHouse uses set the top byte alone.
uint32_t VertexWeights(float red, float green, float blue, float alpha) {
    return static_cast<uint32_t>(ToByte(alpha * 255.0f)) << 24 |
           static_cast<uint32_t>(ToByte(blue * 255.0f)) << 16 |
           static_cast<uint32_t>(ToByte(green * 255.0f)) << 8 | ToByte(red * 255.0f);
}

// Adds a triangle or a quad with its front to the side of `facing`.
void AddFacing(test::LevelFileBuilder& level, const LevelVertexValues& a, const LevelVertexValues& b,
               const LevelVertexValues& c, const float facing[3], int16_t material, bool solid) {
    const float e1[3] = {b.position[0] - a.position[0], b.position[1] - a.position[1],
                         b.position[2] - a.position[2]};
    const float e2[3] = {c.position[0] - a.position[0], c.position[1] - a.position[1],
                         c.position[2] - a.position[2]};
    // The cross product of two edges, whose direction depends on the corner order. For (0, 0, 0),
    // (1, 0, 0), (0, 0, 1) it is (0, -1, 0), so with `facing` straight up the last two corners are
    // swapped.
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                        e1[0] * e2[1] - e1[1] * e2[0]};
    // Only the sign counts, so `facing` needn't have length 1. A triangle without area gives 0 and
    // keeps its order. The vertices' own normals are not touched.
    if (n[0] * facing[0] + n[1] * facing[1] + n[2] * facing[2] >= 0.0f) {
        level.AddTriangle(a, b, c, material, solid);
    } else {
        level.AddTriangle(a, c, b, material, solid);
    }
}

// The corners must go round the outline in order, either way, because the quad is split along a-c.
// Each half chooses its own corner order.
void AddQuadFacing(test::LevelFileBuilder& level, const LevelVertexValues& a, const LevelVertexValues& b,
                   const LevelVertexValues& c, const LevelVertexValues& d, const float facing[3],
                   int16_t material, bool solid) {
    AddFacing(level, a, b, c, facing, material, solid);
    AddFacing(level, a, c, d, facing, material, solid);
}

void AddHouse(test::LevelFileBuilder& level, int16_t wallMaterial, int16_t roofMaterial, const House& h,
              uint32_t tint) {
    // At angle 0 the house's axes are the world's; at 90 degrees its x runs along world -z and its
    // z along world x.
    const float c = std::cos(h.angle), s = std::sin(h.angle);
    const float ex[3] = {c, 0.0f, -s};  // the house's own x (along the road) and z
    const float ez[3] = {s, 0.0f, c};
    // Turns and shifts a point of the house's plan. The height is taken as it is, already in world
    // terms, and centre[1] is a world z.
    auto world = [&](float lx, float y, float lz) {
        LevelVertexValues v;
        v.position[0] = h.centre[0] + ex[0] * lx + ez[0] * lz;
        v.position[1] = y;
        v.position[2] = h.centre[1] + ex[2] * lx + ez[2] * lz;
        v.weights = VertexWeights(0.0f, 0.0f, 0.0f, 1.0f);
        v.tint = tint;
        return v;
    };
    // The walls reach 30 cm below the base, so ground that dips less than that leaves no gap under
    // them.
    const float y0 = h.base - 3.0f;
    const float y1 = h.base + h.wallHeight;
    const float hx = h.halfSize[0], hz = h.halfSize[1];
    // Walls: u along the wall (a window every 4 m), v from the eaves down
    // (3 m a storey).
    struct Wall {
        float fromX, fromZ, toX, toZ;
        const float* normal;
        float sign;
    };
    // The two long sides at +z and -z, then the two ends at +x and -x, each with the axis and sign
    // of its outward normal.
    const Wall walls[4] = {{-hx, hz, hx, hz, ez, 1.0f},
                           {hx, -hz, -hx, -hz, ez, -1.0f},
                           {hx, hz, hx, -hz, ex, 1.0f},
                           {-hx, -hz, -hx, hz, ex, -1.0f}};
    for (const Wall& w : walls) {
        const float length = std::hypot(w.toX - w.fromX, w.toZ - w.fromZ);
        const float n[3] = {w.normal[0] * w.sign, 0.0f, w.normal[2] * w.sign};
        LevelVertexValues q[4] = {world(w.fromX, y0, w.fromZ), world(w.fromX, y1, w.fromZ),
                                  world(w.toX, y1, w.toZ), world(w.toX, y0, w.toZ)};
        // A wall 12 m long is 120 units and gets u from 0 to 3, three windows.
        const float u[4] = {0.0f, 0.0f, length / 40.0f, length / 40.0f};
        // The buried strip counts too: a wall height of 57 plus the 3 below the base gives v = 60
        // / 30 = 2 at the bottom.
        const float v[4] = {(y1 - y0) / 30.0f, 0.0f, 0.0f, (y1 - y0) / 30.0f};
        for (int k = 0; k < 4; ++k) {
            std::copy(n, n + 3, q[k].normal);
            q[k].uv[0] = q[k].uv2[0] = u[k];
            q[k].uv[1] = q[k].uv2[1] = v[k];
        }
        AddQuadFacing(level, q[0], q[1], q[2], q[3], n, wallMaterial);
    }
    // The gables at the ends, plaster above the windows.
    for (const float sign : {1.0f, -1.0f}) {
        const float n[3] = {ex[0] * sign, 0.0f, ex[2] * sign};
        LevelVertexValues t[3] = {world(sign * hx, y1, -hz), world(sign * hx, y1 + h.roofHeight, 0.0f),
                                  world(sign * hx, y1, hz)};
        // Uses the same 40 units to a repeat as the end wall below, so the texture has the same
        // width on both.
        const float u[3] = {0.0f, hz / 40.0f, 2.0f * hz / 40.0f};
        const float v[3] = {0.2f, 0.02f, 0.2f};
        for (int k = 0; k < 3; ++k) {
            std::copy(n, n + 3, t[k].normal);
            t[k].uv[0] = t[k].uv2[0] = u[k];
            t[k].uv[1] = t[k].uv2[1] = v[k];
        }
        AddFacing(level, t[0], t[1], t[2], n, wallMaterial);
    }
    // The roof: two slopes with 40 cm of overhang, and their undersides.
    constexpr float kOver = 4.0f;
    // Carries the slope on past the wall. With a roof height of 30 and hz of 40 the eaves hang 3
    // below the wall's top, and the slope is hypot(44, 33) = 55 long. hz must not be 0.
    const float drop = kOver * h.roofHeight / hz;
    const float slope = std::hypot(hz + kOver, h.roofHeight + drop);
    for (const float sign : {1.0f, -1.0f}) {
        const float l = std::hypot(h.roofHeight, hz);
        // Square to the slope: with the same 30 and 40, l is 50 and the normal leans 0.6 outwards
        // and 0.8 upwards.
        const float n[3] = {(ez[0] * sign * h.roofHeight + 0.0f) / l, hz / l,
                            (ez[2] * sign * h.roofHeight) / l};
        // Runs from the eaves up to the ridge at z = 0 and back down, so the two slopes meet along
        // the ridge. The overhang in x also covers the gables.
        LevelVertexValues q[4] = {
            world(-hx - kOver, y1 - drop, sign * (hz + kOver)), world(-hx - kOver, y1 + h.roofHeight, 0.0f),
            world(hx + kOver, y1 + h.roofHeight, 0.0f), world(hx + kOver, y1 - drop, sign * (hz + kOver))};
        const float u[4] = {0.0f, 0.0f, (2.0f * hx + 2.0f * kOver) / 30.0f,
                            (2.0f * hx + 2.0f * kOver) / 30.0f};
        const float v[4] = {slope / 30.0f, 0.0f, 0.0f, slope / 30.0f};
        for (int k = 0; k < 4; ++k) {
            std::copy(n, n + 3, q[k].normal);
            q[k].uv[0] = q[k].uv2[0] = u[k];
            q[k].uv[1] = q[k].uv2[1] = v[k];
        }
        AddQuadFacing(level, q[0], q[1], q[2], q[3], n, roofMaterial);
        // The same four corners with the normal reversed make AddFacing choose the opposite order,
        // which gives the overhang a front towards the ground.
        const float down[3] = {-n[0], -n[1], -n[2]};
        for (auto& corner : q)
            std::copy(down, down + 3, corner.normal);
        AddQuadFacing(level, q[0], q[1], q[2], q[3], down, roofMaterial);
    }
}

}  // namespace bm::datapack
