#pragma once
// Builds the terrain files of a level (.geo and the terrain tables of the
// .qad) from triangles: every triangle goes to the grid cell under its
// centroid, each cell becomes one terrain chunk (its vertices shared where
// they are equal) with one run of triangles per material, and the collision
// grid lists every solid triangle in each collision cell of 256 units its
// ground-plane box touches. Header-only, without GoogleTest: the tests and
// the data pack share it.
//
//   LevelFileBuilder level(4, 4);          // 4096 x 4096 units
//   const int16_t grass = level.AddTexture("Gras");
//   const int16_t ground = level.AddMaterial(0x10, {grass});
//   level.AddTriangle(a, b, c, ground);    // front side: (b - a) x (c - a)
//   level.Build(geo, qad);

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/byte_writer.h"
#include "tests/support/terrain_writers.h"

namespace bm::test {

class LevelFileBuilder {
public:
    static constexpr float kCell = 1024.0f;
    static constexpr float kCollisionCell = 256.0f;

    LevelFileBuilder(int32_t gx, int32_t gz) : gx_(gx), gz_(gz), cells_(static_cast<size_t>(gx * gz)) {
        if (gx <= 0 || gz <= 0 || gx * gz > 64) throw std::invalid_argument("a level of 1 to 64 cells");
    }

    int16_t AddTexture(const std::string& name) {
        textures_.push_back(name);
        return static_cast<int16_t>(textures_.size() - 1);
    }

    // A material: the texture chunk's material value (class << 4), its
    // textures (stages 0, 2, 4, 6) and "TexUVMod1" (scale u, v, offset u, v).
    int16_t AddMaterial(uint16_t material, std::initializer_list<int16_t> textures,
                        std::array<float, 4> uvModifier = {1.0f, 1.0f, 0.0f, 0.0f}) {
        QadTexChunk chunk;
        size_t k = 0;
        for (const int16_t t : textures) {
            if (k < 4) chunk.textures[k++] = t;
        }
        chunk.material = material;
        std::copy(uvModifier.begin(), uvModifier.end(), chunk.renderFloats);
        chunk.renderValues2[0] = static_cast<uint32_t>(texChunks_.size() + 1);
        texChunks_.push_back(chunk);
        return static_cast<int16_t>(texChunks_.size() - 1);
    }

    // A triangle whose front side is (b - a) x (c - a); `solid` false keeps
    // it out of the collision grid.
    void AddTriangle(const LevelVertexValues& a, const LevelVertexValues& b, const LevelVertexValues& c,
                     int16_t material, bool solid = true) {
        const float cx = (a.position[0] + b.position[0] + c.position[0]) / 3.0f;
        const float cz = (a.position[2] + b.position[2] + c.position[2]) / 3.0f;
        const int32_t column = std::clamp(static_cast<int32_t>(std::floor(cx / kCell)) + gx_ / 2, 0, gx_ - 1);
        const int32_t row = std::clamp(static_cast<int32_t>(std::floor(cz / kCell)) + gz_ / 2, 0, gz_ - 1);
        Cell& cell = cells_[static_cast<size_t>(row * gx_ + column)];
        Triangle t;
        t.material = material;
        t.solid = solid;
        const LevelVertexValues* corners[3] = {&a, &b, &c};
        for (int k = 0; k < 3; ++k)
            t.vertices[k] = cell.Vertex(*corners[k]);
        cell.triangles.push_back(t);
    }

    // A quad a b c d (front side as for its triangles a b c and a c d).
    void AddQuad(const LevelVertexValues& a, const LevelVertexValues& b, const LevelVertexValues& c,
                 const LevelVertexValues& d, int16_t material, bool solid = true) {
        AddTriangle(a, b, c, material, solid);
        AddTriangle(a, c, d, material, solid);
    }

    // The terrain files' parts: the 64 chunks and the indices of the .geo;
    // the grid, texture names, quads, collision grid, quad chunks, texture
    // chunks and the triangle count of the .qad (its object tables are left
    // as they are).
    void Build(GeoFileData& geo, QadFileData& qad) const {
        qad.gridX = gx_;
        qad.gridZ = gz_;
        qad.textureNames = textures_;
        qad.texChunks = texChunks_;
        qad.quads.assign(cells_.size(), QadQuad{});
        qad.quadChunks.clear();
        for (auto& chunk : geo.chunks)
            chunk.clear();
        geo.indices.clear();
        // Per cell, the order of its triangles (by material).
        std::vector<std::vector<size_t>> order(cells_.size());
        for (size_t c = 0; c < cells_.size(); ++c) {
            const Cell& cell = cells_[c];
            auto& chunk = geo.chunks[c];
            for (const LevelVertexValues& v : cell.vertices)
                chunk.push_back(MakeGeoVertex(v));
            order[c].resize(cell.triangles.size());
            for (size_t i = 0; i < order[c].size(); ++i)
                order[c][i] = i;
            std::stable_sort(order[c].begin(), order[c].end(), [&](size_t a, size_t b) {
                return cell.triangles[a].material < cell.triangles[b].material;
            });
            QadQuad& quad = qad.quads[c];
            quad.firstTriangle = static_cast<uint32_t>(geo.indices.size() / 3);
            quad.firstQuadChunk = static_cast<uint32_t>(qad.quadChunks.size());
            quad.terrainChunk = static_cast<uint16_t>(c);
            for (size_t i = 0; i < order[c].size(); ++i) {
                const Triangle& t = cell.triangles[order[c][i]];
                for (const uint16_t v : t.vertices)
                    geo.indices.push_back(v);
                const auto global = static_cast<uint32_t>(geo.indices.size() / 3 - 1);
                if (qad.quadChunks.size() > quad.firstQuadChunk &&
                    qad.quadChunks.back().texChunk == t.material) {
                    ++qad.quadChunks.back().triangleCount;
                } else {
                    qad.quadChunks.push_back({global, 1, t.material, -1});
                }
            }
            quad.quadChunkCount = static_cast<uint32_t>(qad.quadChunks.size()) - quad.firstQuadChunk;
            // The cell's bounding sphere.
            float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
            for (const LevelVertexValues& v : cell.vertices) {
                for (int a = 0; a < 3; ++a) {
                    low[a] = std::min(low[a], v.position[a]);
                    high[a] = std::max(high[a], v.position[a]);
                }
            }
            if (cell.vertices.empty()) {
                const float x0 =
                    (static_cast<float>(static_cast<int32_t>(c) % gx_) - static_cast<float>(gx_ / 2)) * kCell;
                const float z0 =
                    (static_cast<float>(static_cast<int32_t>(c) / gx_) - static_cast<float>(gz_ / 2)) * kCell;
                low[0] = x0;
                high[0] = x0 + kCell;
                low[2] = z0;
                high[2] = z0 + kCell;
                low[1] = high[1] = 0.0f;
            }
            float radius = 0.0f;
            for (int a = 0; a < 3; ++a) {
                quad.visibility[a] = (low[a] + high[a]) * 0.5f;
                radius += (high[a] - low[a]) * (high[a] - low[a]) * 0.25f;
            }
            quad.visibility[3] = std::sqrt(radius);
        }
        qad.triangleCount = static_cast<uint32_t>(geo.indices.size() / 3);
        qad.collisionGrid = CollisionGrid(order);
    }

private:
    struct Triangle {
        uint16_t vertices[3] = {};
        int16_t material = 0;
        bool solid = true;
    };
    struct Cell {
        std::vector<LevelVertexValues> vertices;
        std::map<std::array<uint8_t, 40>, uint16_t> lookup;
        std::vector<Triangle> triangles;

        uint16_t Vertex(const LevelVertexValues& v) {
            std::array<uint8_t, 40> key;
            PackLevelVertex(v, key.data());
            const auto found = lookup.find(key);
            if (found != lookup.end()) return found->second;
            if (vertices.size() >= 65536) throw std::length_error("more than 65536 vertices in a cell");
            const auto index = static_cast<uint16_t>(vertices.size());
            vertices.push_back(v);
            lookup.emplace(key, index);
            return index;
        }
    };

    // The collision grid: one offset per collision cell (4 x 4 per grid
    // cell, rows of 4 gx), then each cell's list: groups of {count, chunk,
    // triangles counted from the chunk's first}, ended by a count of 0.
    std::vector<uint8_t> CollisionGrid(const std::vector<std::vector<size_t>>& order) const {
        const int32_t columns = 4 * gx_;
        const int32_t rows = 4 * gz_;
        // Per collision cell, per chunk, the local triangle numbers.
        std::vector<std::map<uint16_t, std::vector<uint16_t>>> lists(static_cast<size_t>(columns * rows));
        for (size_t c = 0; c < cells_.size(); ++c) {
            const Cell& cell = cells_[c];
            for (size_t i = 0; i < order[c].size(); ++i) {
                const Triangle& t = cell.triangles[order[c][i]];
                if (!t.solid) continue;
                float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
                for (const uint16_t v : t.vertices) {
                    const float* p = cell.vertices[v].position;
                    low[0] = std::min(low[0], p[0]);
                    high[0] = std::max(high[0], p[0]);
                    low[1] = std::min(low[1], p[2]);
                    high[1] = std::max(high[1], p[2]);
                }
                const auto index = [&](float v, int32_t count) {
                    return std::clamp(static_cast<int32_t>(std::floor(v / kCollisionCell)) + count / 2, 0,
                                      count - 1);
                };
                for (int32_t row = index(low[1], rows); row <= index(high[1], rows); ++row)
                    for (int32_t column = index(low[0], columns); column <= index(high[0], columns); ++column)
                        lists[static_cast<size_t>(row * columns + column)][static_cast<uint16_t>(c)]
                            .push_back(static_cast<uint16_t>(i));
            }
        }
        ByteWriter offsets;
        ByteWriter body;
        const auto tableBytes = static_cast<uint32_t>(lists.size() * 4);
        for (const auto& list : lists) {
            offsets.U32(tableBytes + static_cast<uint32_t>(body.size()));
            for (const auto& [chunk, triangles] : list) {
                for (size_t start = 0; start < triangles.size(); start += 65535) {
                    const size_t count = std::min<size_t>(65535, triangles.size() - start);
                    body.U16(static_cast<uint16_t>(count)).U16(chunk);
                    for (size_t k = 0; k < count; ++k)
                        body.U16(triangles[start + k]);
                }
            }
            body.U16(0);
        }
        std::vector<uint8_t> grid = offsets.bytes();
        const std::vector<uint8_t>& rest = body.bytes();
        grid.insert(grid.end(), rest.begin(), rest.end());
        return grid;
    }

    int32_t gx_;
    int32_t gz_;
    std::vector<std::string> textures_;
    std::vector<QadTexChunk> texChunks_;
    std::vector<Cell> cells_;
};

}  // namespace bm::test
