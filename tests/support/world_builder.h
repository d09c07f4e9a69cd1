#pragma once
// Builds the scenario's level and models in memory, on CurrentRenderDevice:
// a grid of cells with triangle runs (the terrain tables of world/
// scenario.h, with vertex buffers, the index buffer and each cell's
// bounding sphere), object definitions and scene objects sorted into their
// cells, and node-tree models with parts, materials and dummies installed in
// the model table (world/model_table.h). Header-only and without
// GoogleTest, for the render tests and benchmarks.
//
//   WorldLevelBuilder level(8, 8);
//   const int16_t ground = level.AddMaterial(1, {level.AddTexture(grass)});
//   level.AddHeightfield(0, 0, 5, [](float x, float z) { return 0.0f; }, ground);
//   level.Finish();        // buffers and spheres; Release() frees them
//
// Vertices follow the level vertex layout (40 bytes: position, normal as a
// colour, two texture-coordinate pairs, the weights with the baked shade in
// alpha, the tint with the occlusion in alpha).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gfx/render_device.h"
#include "tests/support/terrain_writers.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"
#include "world/terrain_geometry.h"

namespace bm::test {

class WorldLevelBuilder {
public:
    WorldLevelBuilder(int32_t gx, int32_t gz) : gx_(gx), gz_(gz), cells_(static_cast<size_t>(gx * gz)) {
        ScenarioState& s = Scenario;
        s.GX = gx;
        s.GZ = gz;
        s.Quads.assign(static_cast<size_t>(gx * gz), TerrainQuad{});
    }

    // A scenario texture slot.
    int16_t AddTexture(Texture* texture) {
        Scenario.ScenarioTextures.push_back(texture);
        return static_cast<int16_t>(Scenario.ScenarioTextures.size() - 1);
    }

    // A material (texture chunk) of a class with up to four texture slots,
    // a texture animation and the two UV modifiers with identities.
    int16_t AddMaterial(int32_t materialClass, std::array<int16_t, 4> textures = {-1, -1, -1, -1},
                        int16_t uvAnim = 0, std::array<float, 4> uvModifier1 = {1.0f, 1.0f, 0.0f, 0.0f},
                        uint32_t uvModifier1Id = 1,
                        std::array<float, 4> uvModifier2 = {1.0f, 1.0f, 0.0f, 0.0f},
                        uint32_t uvModifier2Id = 1) {
        TexChunk c;
        std::copy(textures.begin(), textures.end(), c.textures);
        c.material = static_cast<uint16_t>(materialClass << 4);
        c.value16 = static_cast<uint16_t>(uvAnim);
        std::copy(uvModifier1.begin(), uvModifier1.end(), c.renderFloats);
        std::copy(uvModifier2.begin(), uvModifier2.end(), c.renderFloats + 4);
        c.renderValues2[0] = uvModifier1Id;
        c.renderValues2[1] = uvModifier2Id;
        Scenario.TexChunks.push_back(c);
        return static_cast<int16_t>(Scenario.TexChunks.size() - 1);
    }

    // A run of triangles in a cell (one range); indices are local to the
    // given vertices.
    void AddTriangles(int32_t cx, int32_t cz, int16_t material,
                      const std::vector<LevelVertexValues>& vertices, const std::vector<uint16_t>& indices) {
        cells_[Cell(cx, cz)].runs.push_back({material, vertices, indices});
    }

    // A cell of n x n vertices over its 1024-unit square at the heights
    // height(x, z), two triangles per square facing up, texture coordinates
    // one repeat per cell; weights as LevelVertexValues's.
    template <typename HeightFn>
    void AddHeightfield(int32_t cx, int32_t cz, int32_t n, HeightFn&& height, int16_t material,
                        uint32_t tint = 0xFFFFFFFFu, uint32_t weights = 0xFF000000u) {
        const float x0 = static_cast<float>(cx - gx_ / 2) * 1024.0f;
        const float z0 = static_cast<float>(cz - gz_ / 2) * 1024.0f;
        const float step = 1024.0f / static_cast<float>(n - 1);
        std::vector<LevelVertexValues> vertices;
        for (int32_t j = 0; j < n; ++j) {
            for (int32_t i = 0; i < n; ++i) {
                LevelVertexValues v;
                const float x = x0 + step * static_cast<float>(i);
                const float z = z0 + step * static_cast<float>(j);
                v.position[0] = x;
                v.position[1] = height(x, z);
                v.position[2] = z;
                const float e = 1.0f;
                const float nx = height(x - e, z) - height(x + e, z);
                const float nz = height(x, z - e) - height(x, z + e);
                const float ny = 2.0f * e;
                const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
                v.normal[0] = nx / length;
                v.normal[1] = ny / length;
                v.normal[2] = nz / length;
                v.uv[0] = static_cast<float>(i) / static_cast<float>(n - 1);
                v.uv[1] = static_cast<float>(j) / static_cast<float>(n - 1);
                v.uv2[0] = v.uv[0];
                v.uv2[1] = v.uv[1];
                v.tint = tint;
                v.weights = weights;
                vertices.push_back(v);
            }
        }
        std::vector<uint16_t> indices;
        for (int32_t j = 0; j + 1 < n; ++j) {
            for (int32_t i = 0; i + 1 < n; ++i) {
                const auto at = [&](int32_t a, int32_t b) { return static_cast<uint16_t>(b * n + a); };
                for (uint16_t k :
                     {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)})
                    indices.push_back(k);
            }
        }
        AddTriangles(cx, cz, material, vertices, indices);
    }

    // An object definition: its model, class (kind), model radius, view
    // distances and loose class.
    int16_t AddObjectDef(int16_t model, int16_t kind = 0, float radius = 50.0f,
                         float viewDistance = kUnlimitedViewDistance, int16_t looseClass = -1,
                         const char* name = "Object") {
        ObjectDef d;
        std::snprintf(d.name, sizeof d.name, "%s", name);
        d.modelNumber = model;
        d.kind = kind;
        d.boundingRadius = radius;
        d.farViewDistance = viewDistance;
        d.nearViewDistance = viewDistance;
        d.looseClass = looseClass;
        Scenario.ObjectDefs.push_back(d);
        return static_cast<int16_t>(Scenario.ObjectDefs.size() - 1);
    }

    // A scene object; Finish sorts the objects by cell (the cell of their
    // position, clamped to the grid).
    void AddSceneObject(int16_t def, float x, float y, float z,
                        std::array<float, 4> quaternion = {0, 0, 0, 1}, float scale = 1.0f) {
        SceneObject o;
        o.objectDef = def;
        o.position[0] = x;
        o.position[1] = y;
        o.position[2] = z;
        std::copy(quaternion.begin(), quaternion.end(), o.orientation);
        o.scale = scale;
        objects_.push_back(o);
    }

    // Makes the vertex buffers (cell c into terrain chunk c % 64), the index
    // array and buffer, the ranges, the cells' ranges, spheres and object
    // runs, and the height range.
    void Finish() {
        ScenarioState& s = Scenario;
        std::array<std::vector<uint8_t>, kTerrainChunkCount> chunkVertices;
        std::vector<uint16_t>& indices = s.TerrainIndices;
        for (size_t cell = 0; cell < cells_.size(); ++cell) {
            TerrainQuad& q = s.Quads[cell];
            const size_t chunk = cell % kTerrainChunkCount;
            q.terrainChunk = static_cast<uint16_t>(chunk);
            q.firstTriangle = static_cast<uint32_t>(indices.size() / 3);
            q.firstQuadChunk = static_cast<uint32_t>(s.QuadChunks.size());
            q.quadChunkCount = static_cast<uint32_t>(cells_[cell].runs.size());
            float lo[3] = {1e30f, 1e30f, 1e30f};
            float hi[3] = {-1e30f, -1e30f, -1e30f};
            for (const Run& run : cells_[cell].runs) {
                const auto base = static_cast<uint32_t>(chunkVertices[chunk].size() / 40);
                QuadChunk qc;
                qc.firstTriangle = static_cast<uint32_t>(indices.size() / 3);
                qc.triangleCount = static_cast<uint32_t>(run.indices.size() / 3);
                qc.texChunk = run.material;
                qc.terrainChunk = static_cast<int16_t>(chunk);
                s.QuadChunks.push_back(qc);
                for (uint16_t i : run.indices)
                    indices.push_back(static_cast<uint16_t>(base + i));
                for (const LevelVertexValues& v : run.vertices) {
                    uint8_t packed[40];
                    PackLevelVertex(v, packed);
                    chunkVertices[chunk].insert(chunkVertices[chunk].end(), packed, packed + 40);
                    for (int k = 0; k < 3; ++k) {
                        lo[k] = std::min(lo[k], v.position[k]);
                        hi[k] = std::max(hi[k], v.position[k]);
                    }
                    s.TerrainMinY = std::min(s.TerrainMinY, v.position[1]);
                    s.TerrainMaxY = std::max(s.TerrainMaxY, v.position[1]);
                }
            }
            if (cells_[cell].runs.empty()) {
                const float x0 = static_cast<float>(static_cast<int32_t>(cell) % gx_ - gx_ / 2) * 1024.0f;
                const float z0 = static_cast<float>(static_cast<int32_t>(cell) / gx_ - gz_ / 2) * 1024.0f;
                lo[0] = x0, lo[1] = 0.0f, lo[2] = z0;
                hi[0] = x0 + 1024.0f, hi[1] = 0.0f, hi[2] = z0 + 1024.0f;
            }
            float radius = 0.0f;
            for (int k = 0; k < 3; ++k) {
                q.visibility[k] = (lo[k] + hi[k]) * 0.5f;
                radius += (hi[k] - lo[k]) * (hi[k] - lo[k]) * 0.25f;
            }
            q.visibility[3] = std::sqrt(radius) + 1.0f;
        }
        RenderDevice* device = CurrentRenderDevice;
        for (size_t chunk = 0; chunk < kTerrainChunkCount; ++chunk) {
            const std::vector<uint8_t>& bytes = chunkVertices[chunk];
            if (bytes.empty() || device == nullptr) continue;
            void* block = std::malloc(bytes.size());
            std::memcpy(block, bytes.data(), bytes.size());
            VertexBuffer* buffer = device->CreateVertexBuffer(ResourceUsage::ManagedWithData, block,
                                                              static_cast<uint32_t>(bytes.size()));
            if (buffer == nullptr) {
                std::free(block);
                continue;
            }
            s.TerrainChunks[chunk].buffer = buffer;
            s.TerrainChunks[chunk].vertices = static_cast<const TerrainVertex*>(buffer->data());
            s.TerrainChunks[chunk].vertexCount = static_cast<uint32_t>(bytes.size() / 40);
        }
        if (device != nullptr && !indices.empty()) {
            s.TerrainIndexBuffer = device->CreateIndexBuffer(false, ResourceUsage::Immutable, indices.data(),
                                                             static_cast<uint32_t>(indices.size() * 2));
        }
        // Scene objects by cell.
        std::vector<std::vector<SceneObject>> byCell(cells_.size());
        for (const SceneObject& o : objects_)
            byCell[CellOf(o.position[0], o.position[2])].push_back(o);
        for (size_t cell = 0; cell < cells_.size(); ++cell) {
            s.Quads[cell].renderValue0 = static_cast<uint16_t>(s.SceneObjects.size());
            s.Quads[cell].renderValue1 = static_cast<uint16_t>(byCell[cell].size());
            s.SceneObjects.insert(s.SceneObjects.end(), byCell[cell].begin(), byCell[cell].end());
        }
    }

    // Releases the buffers and empties the scenario record.
    static void Release() {
        ReleaseTerrainBuffers();
        ResetScenarioStateForTesting();
    }

    size_t CellOf(float x, float z) const {
        const int32_t cx = std::clamp(static_cast<int32_t>(std::floor(x / 1024.0f)) + gx_ / 2, 0, gx_ - 1);
        const int32_t cz = std::clamp(static_cast<int32_t>(std::floor(z / 1024.0f)) + gz_ / 2, 0, gz_ - 1);
        return static_cast<size_t>(cz * gx_ + cx);
    }

private:
    struct Run {
        int16_t material;
        std::vector<LevelVertexValues> vertices;
        std::vector<uint16_t> indices;
    };
    struct CellRuns {
        std::vector<Run> runs;
    };
    size_t Cell(int32_t cx, int32_t cz) const { return static_cast<size_t>(cz * gx_ + cx); }

    int32_t gx_;
    int32_t gz_;
    std::vector<CellRuns> cells_;
    std::vector<SceneObject> objects_;
};

// ---- Models ----------------------------------------------------------------------

// A material of a model: shader class, transparency mode, flags byte
// (MatClass[3]), diffuse colour and first texture.
inline Material MakeMaterial(int32_t shaderClass, int32_t mode, uint8_t flags = 0,
                             uint32_t diffuse = 0xC0C0C0, Texture* texture = nullptr) {
    Material m;
    m.MatClass[1] = static_cast<uint8_t>(shaderClass);
    m.MatClass[2] = static_cast<uint8_t>(mode);
    m.MatClass[3] = flags;
    m.Diffuse = diffuse;
    m.Ambient = diffuse;
    m.textures[0] = texture;
    if (texture != nullptr) texture->AddRef();
    return m;
}

// The corners of a box of half-size 1 about the origin, four per face
// (faces +x, -x, +y, -y, +z, -z), with the face's normal and the corner's
// place (s, t) on the face, each -1 or 1; the face's triangles are corners
// 0 1 2 and 0 2 3, front faces seen from outside (the level's winding).
struct BoxCorner {
    float position[3];
    float normal[3];
    float s;
    float t;
};

inline std::array<BoxCorner, 24> UnitBoxCorners() {
    static const float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::array<BoxCorner, 24> out{};
    size_t i = 0;
    for (const auto& n : kFaces) {
        // u and v across the face with u x v = n.
        float u[3] = {0.0f, 0.0f, 0.0f};
        if (n[0] != 0.0f) {
            u[1] = 1.0f;
        } else if (n[1] != 0.0f) {
            u[2] = 1.0f;
        } else {
            u[0] = 1.0f;
        }
        const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        for (const auto& corner : kCorners) {
            BoxCorner& c = out[i++];
            for (int a = 0; a < 3; ++a) {
                c.position[a] = n[a] + corner[0] * u[a] + corner[1] * v[a];
                c.normal[a] = n[a];
            }
            c.s = corner[0];
            c.t = corner[1];
        }
    }
    return out;
}

class ModelBuilder {
public:
    int32_t AddMaterial(const Material& m) {
        materials_.push_back(m);
        return static_cast<int32_t>(materials_.size() - 1);
    }

    // A node with its local matrix (translation only here); linked as the
    // last child of its parent (-1: the last top-level sibling of node 0).
    int32_t AddNode(int32_t parent, float x = 0.0f, float y = 0.0f, float z = 0.0f,
                    const char* name = "Node") {
        ModelNode n;
        std::snprintf(n.name, sizeof n.name, "%s", name);
        for (int k = 0; k < 16; ++k)
            n.local[k] = k % 5 == 0 ? 1.0f : 0.0f;
        n.local[12] = x;
        n.local[13] = y;
        n.local[14] = z;
        n.parent = static_cast<int16_t>(parent);
        nodes_.push_back(n);
        parts_.emplace_back();
        const auto index = static_cast<int16_t>(nodes_.size() - 1);
        if (index == 0) return 0;
        int16_t* link =
            parent >= 0 ? &nodes_[static_cast<size_t>(parent)].firstChild : &nodes_[0].nextSibling;
        while (*link >= 0)
            link = &nodes_[static_cast<size_t>(*link)].nextSibling;
        *link = index;
        return index;
    }

    // A box part (12 triangles) of a node, in the node's space; the faces
    // are front faces seen from outside (the level's winding).
    void AddBox(int32_t node, int32_t material, const float centre[3], const float half[3]) {
        const auto base = static_cast<uint32_t>(vertices_.size());
        const std::array<BoxCorner, 24> corners = UnitBoxCorners();
        for (const BoxCorner& corner : corners) {
            MoxVertex vertex{};
            for (int a = 0; a < 3; ++a) {
                vertex.position[a] = centre[a] + half[a] * corner.position[a];
                vertex.normal[a] = corner.normal[a];
            }
            vertex.uv[0] = corner.s * 0.5f + 0.5f;
            vertex.uv[1] = 0.5f - corner.t * 0.5f;
            vertex.uv2[0] = vertex.uv[0];
            vertex.uv2[1] = vertex.uv[1];
            vertices_.push_back(vertex);
        }
        for (uint32_t first = base; first < base + 24; first += 4) {
            const uint32_t q[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
            indices_.insert(indices_.end(), q, q + 6);
        }
        ModelPart part;
        part.materialIndex = material;
        part.firstVertex = static_cast<int32_t>(base);
        part.lastVertex = static_cast<int32_t>(vertices_.size() - 1);
        part.triangleCount = 12;
        part.firstTriangle = static_cast<int32_t>(indices_.size() / 3 - 12);
        parts_[static_cast<size_t>(node)].push_back(part);
    }

    // A dummy of a kind: size, phase, duty, colour, flags, axis, second axis
    // and position.
    void AddDummy(uint32_t kind, const float position[3], float size = 10.0f, float phase = 0.0f,
                  float duty = 1.0f, uint32_t colour = 0xFFFFFFFFu, uint16_t flags = 0,
                  std::array<float, 3> axis = {0, 0, 1}, std::array<float, 3> secondAxis = {1, 0, 0}) {
        DummyNode d;
        d.kind = kind;
        d.parameters[0] = size;
        d.parameters[1] = phase;
        d.parameters[2] = duty;
        d.colour = colour;
        d.value = flags;
        std::copy(secondAxis.begin(), secondAxis.end(), d.transform + 0);
        std::copy(axis.begin(), axis.end(), d.transform + 8);
        std::copy(position, position + 3, d.transform + 12);
        d.transform[15] = 1.0f;
        dummies_.push_back(d);
    }

    // Makes the model's buffers and puts it into a model slot (the first
    // empty one when slot is -1); returns the slot, or -1.
    int32_t Install(int32_t slot = -1) {
        if (slot < 0) {
            slot = 0;
            while (slot < kModelSlotCount && Models.ModelTable[slot] != nullptr)
                ++slot;
        }
        if (slot >= kModelSlotCount || Models.ModelTable[slot] != nullptr) return -1;
        RenderDevice* device = CurrentRenderDevice;
        auto* model = new Model;
        model->vertices = vertices_;
        model->indices = indices_;
        model->materials = materials_;
        model->nodes = nodes_;
        model->dummies = dummies_;
        for (size_t n = 0; n < nodes_.size(); ++n) {
            model->nodes[n].firstPart = static_cast<int16_t>(model->parts.size());
            model->nodes[n].partCount = static_cast<int16_t>(parts_[n].size());
            for (const ModelPart& p : parts_[n])
                model->parts.push_back(p);
        }
        for (const ModelPart& p : model->parts) {
            const int32_t mode = model->materials[static_cast<size_t>(p.materialIndex)].MatClass[2];
            if (mode == 0 || mode == 4) {
                ++model->class04Parts;
            } else {
                ++model->otherClassParts;
            }
        }
        float radius = 0.0f;
        for (const MoxVertex& v : vertices_)
            radius =
                std::max(radius, std::sqrt(v.position[0] * v.position[0] + v.position[1] * v.position[1] +
                                           v.position[2] * v.position[2]));
        model->radius = radius;
        model->partCount = static_cast<int32_t>(model->parts.size());
        model->vertexCount = static_cast<int32_t>(vertices_.size());
        model->triangleCount = static_cast<int32_t>(indices_.size() / 3);
        model->materialCount = static_cast<int32_t>(materials_.size());
        model->nodeCount = static_cast<int32_t>(nodes_.size());
        model->dummyCount = static_cast<int32_t>(dummies_.size());
        model->vertexDataSize = static_cast<uint32_t>(vertices_.size() * sizeof(MoxVertex));
        if (device != nullptr) {
            model->vertexBuffer =
                device->CreateVertexBuffer(ResourceUsage::Managed, vertices_.data(), model->vertexDataSize);
            std::vector<uint16_t> narrow(indices_.begin(), indices_.end());
            model->indexBuffer = device->CreateIndexBuffer(false, ResourceUsage::Managed, narrow.data(),
                                                           static_cast<uint32_t>(narrow.size() * 2));
        }
        Models.ModelTable[slot] = model;
        Models.UsedSlots = std::max(Models.UsedSlots, slot + 1);
        return slot;
    }

private:
    std::vector<MoxVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<Material> materials_;
    std::vector<ModelNode> nodes_;
    std::vector<std::vector<ModelPart>> parts_;
    std::vector<DummyNode> dummies_;
};

// ---- .trx models -------------------------------------------------------------------

// A .trx model of two boxes: the first list a trunk box (12 triangles, 40-byte
// vertices), the second a card box of the leaves (12 triangles, 48-byte
// vertices); one level record per list serving levels 0 to 2, the levels
// 0, 1 and 2 by band, a bounding sphere at the origin. Materials: the trunk
// of shader class 1 and the leaves of a transparency mode, both without
// textures unless given.
inline TrxTreeModel* MakeTrxModel(float half = 20.0f, int32_t leafMode = 4, Texture* texture = nullptr) {
    auto* m = new TrxTreeModel;
    std::vector<uint8_t> trunk;
    std::vector<uint8_t> leaves;
    std::vector<uint16_t> indices;
    static const float kFaces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int list = 0; list < 2; ++list) {
        std::vector<uint8_t>& bytes = list == 0 ? trunk : leaves;
        const uint32_t stride = list == 0 ? 40 : 48;
        const float size = list == 0 ? half * 0.3f : half;
        const float lift = list == 0 ? 0.0f : half;
        for (const auto& n : kFaces) {
            float u[3] = {0.0f, 0.0f, 0.0f};
            if (n[0] != 0.0f) {
                u[1] = 1.0f;
            } else if (n[1] != 0.0f) {
                u[2] = 1.0f;
            } else {
                u[0] = 1.0f;
            }
            const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2],
                                n[0] * u[1] - n[1] * u[0]};
            const auto first = static_cast<uint16_t>(bytes.size() / stride);
            static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : kCorners) {
                float vertex[12] = {};
                for (int a = 0; a < 3; ++a) {
                    vertex[a] = size * (n[a] + corner[0] * u[a] + corner[1] * v[a]) + (a == 1 ? lift : 0.0f);
                    vertex[3 + a] = n[a];
                }
                vertex[6] = corner[0] * 0.5f + 0.5f;
                vertex[7] = 0.5f - corner[1] * 0.5f;
                const size_t at = bytes.size();
                bytes.resize(at + stride);
                std::memcpy(bytes.data() + at, vertex, 32);
                if (list == 0) {
                    std::memcpy(bytes.data() + at + 32, vertex + 6, 8);
                } else {
                    // Cards of no size: the box's corner is each card's
                    // centre (bytes 32 to 43), the corner across the card
                    // (the position) is 0; the vertex colour white with a
                    // full shade term.
                    std::memcpy(bytes.data() + at + 32, vertex, 12);
                    std::memset(bytes.data() + at, 0, 12);
                    const uint32_t white = 0xFFFFFFFFu;
                    std::memcpy(bytes.data() + at + 44, &white, 4);
                }
            }
            for (uint16_t k : {0, 1, 2, 0, 2, 3})
                indices.push_back(static_cast<uint16_t>(first + k));
        }
        TrxPart part;
        part.material = list;
        part.firstVertex = 0;
        part.vertexCount = 24;
        part.firstIndex = list == 0 ? 0 : 36;
        part.triangleCount = 12;
        m->parts[list].push_back(part);
        m->levels[list].push_back({0, 1, 0, 3});
    }
    m->materials.push_back(MakeMaterial(1, 0, 0, 0x806040, texture));
    m->materials.push_back(MakeMaterial(1, leafMode, 0, 0x40A040, texture));
    for (int l = 0; l < kTrxDetailLevels; ++l) {
        m->levelRecord[l][0] = 0;
        m->levelRecord[l][1] = 0;
        m->effectiveLevel[l] = l;
    }
    m->radius = half * 2.0f;
    m->scale = 1.0f;
    if (RenderDevice* device = CurrentRenderDevice; device != nullptr) {
        m->vertexBuffer = device->CreateVertexBuffer(ResourceUsage::Immutable, trunk.data(),
                                                     static_cast<uint32_t>(trunk.size()));
        m->leafBuffer = device->CreateVertexBuffer(ResourceUsage::Immutable, leaves.data(),
                                                   static_cast<uint32_t>(leaves.size()));
        m->indexBuffer = device->CreateIndexBuffer(false, ResourceUsage::Immutable, indices.data(),
                                                   static_cast<uint32_t>(indices.size() * 2));
    }
    return m;
}

// Frees a .trx model of MakeTrxModel.
inline void FreeTrxModel(TrxTreeModel* m) {
    if (m == nullptr) return;
    ReleaseAndClear(m->vertexBuffer);
    ReleaseAndClear(m->leafBuffer);
    ReleaseAndClear(m->indexBuffer);
    for (Material& material : m->materials) {
        for (Texture*& t : material.textures)
            ReleaseAndClear(t);
    }
    delete m;
}

}  // namespace bm::test
