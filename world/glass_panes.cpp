/*
 * Turns the breakable-glass parts of a model into panes, each with a centre, three half axes and
 * points on the glass. BuildGlassPanes first gives every node its range of pane indices, then
 * builds the panes in that same order, so both passes must pick the same parts. For each part a
 * box is fitted to the vertices, and its axes then serve as the frame from which rays are cast at
 * the triangles. The points are jittered, so they depend on the state of the shared random
 * generator.
 */
#include "world/glass_panes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/math3d.h"
#include "platform/random.h"
#include "world/model_records.h"

namespace bm {
namespace {

constexpr float kCandidateAngle = 0.0872664675f;  // 5 degrees
constexpr int kCandidateCount = 27;
constexpr int kIdentityCandidate = 13;

// The angles run through -5, 0 and +5 degrees, so i = j = k = 1 is the turn by nothing: 9 + 3 + 1
// = 13, which is kIdentityCandidate. Changing the loop order or the number of angles means
// changing that index too.
struct Candidates {
    float rotations[kCandidateCount][9];
    Candidates() {
        const float angles[3] = {-kCandidateAngle, 0.0f, kCandidateAngle};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    MatrixFromEuler(angles[i], angles[j], angles[k], rotations[9 * i + 3 * j + k]);
    }
};

const Candidates& CandidateRotations() {
    static const Candidates candidates;
    return candidates;
}

// Minimum and maximum of the vertices along the three rows.
void Project(std::span<const MoxVertex> vertices, const float rows[9], float minimum[3], float maximum[3]) {
    for (int a = 0; a < 3; ++a) {
        // With no vertices the minimum stays above the maximum and both stay infinite, which
        // BuildPane's finite test catches before it samples.
        minimum[a] = std::numeric_limits<float>::infinity();
        maximum[a] = -std::numeric_limits<float>::infinity();
    }
    for (const MoxVertex& v : vertices) {
        for (int a = 0; a < 3; ++a) {
            const float d = Dot3(v.position, rows + a * 3);
            minimum[a] = std::min(minimum[a], d);
            maximum[a] = std::max(maximum[a], d);
        }
    }
}

float Volume(std::span<const MoxVertex> vertices, const float rows[9]) {
    float minimum[3], maximum[3];
    Project(vertices, rows, minimum, maximum);
    return (maximum[0] - minimum[0]) * (maximum[1] - minimum[1]) * (maximum[2] - minimum[2]);
}

// candidate x basis, made orthonormal.
void Rotated(const float candidate[9], const float basis[9], float out[9]) {
    float product[9];
    // The product is the middle argument. Only its first two rows go on to the orthonormal step,
    // so rounding errors don't build up over the search rounds.
    MultiplyMatrix3(basis, product, candidate);
    BuildOrthonormalBasis(product, product + 3, out);
}

void CopyRow(const float* from, float* to, float sign) {
    for (int i = 0; i < 3; ++i)
        to[i] = from[i] * sign;
}

// Where the points of a pane lie: rays along axis 2 through a jittered grid
// over axes 0 and 1, each stopped by the first triangle it meets (either
// winding).
void SamplePoints(const Model& model, const ModelPart& part, const GlassBox& box, float cell,
                  GlassPane& pane) {
    const float* axes = box.axes;
    const float e0 = box.maximum[0] - box.minimum[0];
    const float e1 = box.maximum[1] - box.minimum[1];
    // Rounds to the nearest whole number of cells, then the cell is stretched to fit: an extent of
    // 10 with cell 1.75 gives 5.71, so 6 cells of about 1.67. A flat extent still gets one cell,
    // and clamping before the cast keeps the conversion in range.
    auto cells = [&](float extent) {
        const double n = std::floor(static_cast<double>(extent) / static_cast<double>(cell) + 0.5);
        return static_cast<int32_t>(std::clamp(n, 1.0, static_cast<double>(kMaxGlassGrid)));
    };
    const int32_t nu = cells(e0);
    const int32_t nv = cells(e1);
    const float du = e0 / static_cast<float>(nu);
    const float dv = e1 / static_cast<float>(nv);
    pane.points.reserve(static_cast<size_t>(nu) * static_cast<size_t>(nv));
    const float* direction = axes + 6;
    // Rays start one unit below the box along axis 2, so the whole part lies ahead of them.
    const float depth = box.minimum[2] - 1.0f;
    for (int32_t r = 0; r < nv; ++r) {
        for (int32_t c = 0; c < nu; ++c) {
            // Staying within 0.2 to 0.8 of a cell keeps points of neighbouring columns or rows at
            // least 0.4 of a cell apart. Both numbers are drawn before the hit test, so a ray that
            // misses uses them up as well.
            const float j1 = RandomFloat(0.2f, 0.8f);
            const float j2 = RandomFloat(0.2f, 0.8f);
            const float a0 = box.minimum[0] + (static_cast<float>(c) + j1) * du;
            const float a1 = box.minimum[1] + (static_cast<float>(r) + j2) * dv;
            float origin[3];
            for (int i = 0; i < 3; ++i)
                origin[i] = axes[i] * a0 + axes[3 + i] * a1 + axes[6 + i] * depth;
            for (int32_t t = 0; t < part.triangleCount; ++t) {
                const size_t first = (static_cast<size_t>(part.firstTriangle) + static_cast<size_t>(t)) * 3;
                const float* p0 = model.vertices[model.indices[first]].position;
                const float* p1 = model.vertices[model.indices[first + 1]].position;
                const float* p2 = model.vertices[model.indices[first + 2]].position;
                float distance = 0.0f;
                std::array<float, 3> hit{};
                if (RayHitsTriangle(p0, p1, p2, origin, direction, &distance, hit.data()) ||
                    RayHitsTriangle(p0, p2, p1, origin, direction, &distance, hit.data())) {
                    pane.points.push_back(hit);
                    // The first hit in index order ends the search, not the nearest one. A ray
                    // that hits nothing adds no point, so a pane can have fewer points than cells.
                    break;
                }
            }
        }
    }
}

GlassPane BuildPane(const Model& model, const ModelPart& part, float cell) {
    // lastVertex is inclusive, hence the + 1.
    const std::span<const MoxVertex> vertices(model.vertices.data() + part.firstVertex,
                                              static_cast<size_t>(part.lastVertex - part.firstVertex + 1));
    const GlassBox box = FitGlassBox(vertices);
    GlassPane pane;
    for (int i = 0; i < 3; ++i) {
        const float half = (box.maximum[i] - box.minimum[i]) * 0.5f;
        // The middle is a coordinate in the box's own frame; summing axis times middle over the
        // three axes brings it back to model space. An extent from 2 to 6 gives half 2 and middle
        // 4.
        const float middle = (box.minimum[i] + box.maximum[i]) * 0.5f;
        for (int k = 0; k < 3; ++k) {
            pane.halfAxes[i][k] = box.axes[i * 3 + k] * half;
            pane.centre[k] += box.axes[i * 3 + k] * middle;
        }
    }
    bool finite = true;
    for (int i = 0; i < 3; ++i)
        finite = finite && std::isfinite(box.minimum[i]) && std::isfinite(box.maximum[i]);
    if (finite) SamplePoints(model, part, box, cell, pane);
    // A pane has at least one point, even when every ray missed or sampling was skipped.
    if (pane.points.empty()) pane.points.push_back({pane.centre[0], pane.centre[1], pane.centre[2]});
    return pane;
}

}  // namespace

float GlassCellSize(int32_t particleDetail) {
    constexpr float kCells[4] = {1.75f, 1.5f, 1.25f, 1.0f};
    return kCells[std::clamp(particleDetail, 0, 3)];
}

// A greedy search: each round tries 26 small turns of the current basis and moves to the best. The
// step stays at 5 degrees, so the result is a local best to within that step, not a proven
// minimum.
GlassBox FitGlassBox(std::span<const MoxVertex> vertices) {
    const Candidates& candidates = CandidateRotations();
    GlassBox box;
    float* basis = box.axes;
    for (int round = 0; round < kGlassSearchRounds; ++round) {
        ++box.rounds;
        // The current basis (the identity candidate) starts the comparison;
        // another candidate replaces it only when strictly smaller, the first
        // of equal ones. (A flat pane has volume 0 for every turn about its
        // normal; those ties keep the current basis.)
        float best[9];
        Rotated(candidates.rotations[kIdentityCandidate], basis, best);
        float bestVolume = Volume(vertices, best);
        int bestIndex = kIdentityCandidate;
        for (int k = 0; k < kCandidateCount; ++k) {
            if (k == kIdentityCandidate) continue;
            float c[9];
            Rotated(candidates.rotations[k], basis, c);
            const float volume = Volume(vertices, c);
            // A volume that is not a number fails this test, so such a candidate is never taken.
            if (volume < bestVolume) {
                bestVolume = volume;
                bestIndex = k;
                std::copy(c, c + 9, best);
            }
        }
        std::copy(best, best + 9, basis);
        // Another round would start from the same basis and find the same result.
        if (bestIndex == kIdentityCandidate) break;
    }

    // Thinnest axis last, keeping the handedness.
    float minimum[3], maximum[3];
    Project(vertices, basis, minimum, maximum);
    const float e0 = maximum[0] - minimum[0];
    const float e1 = maximum[1] - minimum[1];
    const float e2 = maximum[2] - minimum[2];
    float rows[9];
    std::copy(basis, basis + 9, rows);
    // Swapping two rows flips the handedness and negating one flips it back. Extents 4, 0.1, 3
    // become 4, 3, 0.1. The rows are read from the copy because basis is being overwritten.
    if (e1 < e2 && !(e1 > e0)) {
        CopyRow(rows + 6, basis + 3, 1.0f);
        CopyRow(rows + 3, basis + 6, -1.0f);
    } else if (e0 < e1 && e0 < e2) {
        CopyRow(rows + 6, basis, 1.0f);
        CopyRow(rows, basis + 6, -1.0f);
    }
    // Projected again because a negated axis turns the interval [m, M] into [-M, -m].
    Project(vertices, basis, box.minimum, box.maximum);
    return box;
}

void BuildGlassPanes(Model& model, int32_t particleDetail) {
    model.panes.clear();
    int32_t total = 0;
    for (ModelNode& node : model.nodes) {
        int32_t count = 0;
        for (int32_t p = 0; p < node.partCount; ++p) {
            const ModelPart& part = model.parts[static_cast<size_t>(node.firstPart + p)];
            const Material& material = model.materials[static_cast<size_t>(part.materialIndex)];
            if ((material.flags & kMaterialBreakableGlass) != 0) ++count;
        }
        // With 32765 panes already given out, a node with 11 glass parts gets 2 rather than 8. The
        // model limit also keeps firstPane within int16_t.
        count = std::min({count, kMaxPanesPerNode, kMaxModelPanes - total});
        node.firstPane = static_cast<int16_t>(total);
        node.paneCount = static_cast<int16_t>(count);
        total += count;
    }
    if (total == 0) return;
    const float cell = GlassCellSize(particleDetail);
    model.panes.reserve(static_cast<size_t>(total));
    for (const ModelNode& node : model.nodes) {
        int32_t built = 0;
        // Stopping at paneCount keeps each node's panes starting at its firstPane; glass parts
        // past the limit get no pane.
        for (int32_t p = 0; p < node.partCount && built < node.paneCount; ++p) {
            const ModelPart& part = model.parts[static_cast<size_t>(node.firstPart + p)];
            const Material& material = model.materials[static_cast<size_t>(part.materialIndex)];
            if ((material.flags & kMaterialBreakableGlass) == 0) continue;
            model.panes.push_back(BuildPane(model, part, cell));
            ++built;
        }
    }
}

}  // namespace bm
