#pragma once
// Breakable glass: every part whose material is breakable glass (first
// texture "Shattglass.tga") gets a pane: the tightest oriented box found
// around its vertices by a small rotation search, thinnest axis last, and
// points on the glass surface where a grid of rays meets the part's
// triangles. The grid's cell follows "ParticleDetail" (1.75, 1.5, 1.25, 1.0
// model units for 0 ... 3) and has at most 64 cells along each axis (the
// cell grows for larger panes). A node has at most 8 panes, and a model at
// most 32767.

#include <cstdint>
#include <span>

namespace bm {

struct Model;
struct MoxVertex;

inline constexpr int kMaxPanesPerNode = 8;
inline constexpr int32_t kMaxGlassGrid = 64;
inline constexpr int32_t kMaxModelPanes = 32767;
inline constexpr int kGlassSearchRounds = 32;

// The grid cell of a "ParticleDetail" value (clamped to 0 ... 3).
float GlassCellSize(int32_t particleDetail);

// Counts the panes of every node and builds them from the model's vertices
// and triangles as loaded (model space). Draws two RandomFloat values per
// grid cell.
void BuildGlassPanes(Model& model, int32_t particleDetail);

// The box of a set of vertices: rows of the basis (axis 2 the thinnest,
// right-handed), the extent along each axis, and the rounds the rotation
// search took (it stops after a round in which no rotation made the box
// smaller, or after 32).
struct GlassBox {
    float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float minimum[3] = {};
    float maximum[3] = {};
    int32_t rounds = 0;
};
GlassBox FitGlassBox(std::span<const MoxVertex> vertices);

}  // namespace bm
