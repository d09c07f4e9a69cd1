#pragma once
// Builds the level tables of a scenario in memory (physics/level_tables.h):
// triangles with their chunks, vertex arrays, ranges, normals and the
// collision grid's cell lists, the surfaces, and placed objects with their
// shape lists. Plain data, header-only and without GoogleTest, so that the
// physics tests, the benchmarks and the world tests share it.
//
//   LevelBuilder level(2, 2);                  // 2048 × 2048 game units
//   level.AddQuad({-100, 0, -100}, {100, 0, 100});  // a flat floor
//   const LevelTables& tables = level.Build();
//
// Every triangle belongs to the chunk under its centroid and is listed in
// every collision cell its ground-plane box touches. Triangles keep the
// order in which they were added within their chunk; consecutive triangles
// of one material form a range. After Build the storage is public, so that a
// test can damage a table and hand the result over again (Views).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "physics/level_tables.h"
#include "platform/vec3.h"

namespace bm::test {

class LevelBuilder {
public:
    // The physics vector, also where a test's road writers name another Vec3.
    using Vec3 = ::bm::Vec3;

    // Surface 0 is solid, surface 1 not; texture 0 and material 0 are solid
    // ground, material 1 is water.
    LevelBuilder(int32_t halfWidth, int32_t halfDepth) : halfWidth_(halfWidth), halfDepth_(halfDepth) {
        AddSurfaceType(false);
        AddSurfaceType(true);
        AddMaterial(AddTexture(kSolidSurface));
        AddMaterial(AddTexture(kNonSolidSurface), kFirstWaterMaterialClass);
    }

    static constexpr int16_t kSolidSurface = 0;
    static constexpr int16_t kNonSolidSurface = 1;
    static constexpr int16_t kGroundMaterial = 0;
    static constexpr int16_t kWaterMaterial = 1;

    int16_t AddSurfaceType(bool nonSolid) {
        surfaceTypes.push_back({static_cast<uint16_t>(nonSolid ? 1 : 0)});
        return static_cast<int16_t>(surfaceTypes.size() - 1);
    }
    int16_t AddTexture(int16_t surfaceType, uint8_t flags = 0) {
        textureSurfaceType.push_back(surfaceType);
        textureFlags.push_back(flags);
        return static_cast<int16_t>(textureSurfaceType.size() - 1);
    }
    int16_t AddMaterial(int16_t texture, uint16_t materialClass = 0) {
        materials.push_back({texture, materialClass});
        return static_cast<int16_t>(materials.size() - 1);
    }

    // A triangle in game units, counter-clockwise seen from its front side.
    int32_t AddTriangle(const Vec3& a, const Vec3& b, const Vec3& c, int16_t material = kGroundMaterial) {
        pending_.push_back({{a, b, c}, material});
        return static_cast<int32_t>(pending_.size() - 1);
    }
    // Two triangles over the rectangle between two corners at the height of
    // the first (game units), facing up.
    void AddQuad(const Vec3& lo, const Vec3& hi, int16_t material = kGroundMaterial) {
        const float y = lo.y;
        AddTriangle({lo.x, y, lo.z}, {lo.x, y, hi.z}, {hi.x, y, hi.z}, material);
        AddTriangle({lo.x, y, lo.z}, {hi.x, y, hi.z}, {hi.x, y, lo.z}, material);
    }
    // A grid of nx × nz quads of the given spacing from (x0, z0), two
    // triangles each, facing up, at the heights height(x, z) (game units).
    template <typename HeightFn>
    void AddHeightfield(float x0, float z0, float spacing, int32_t nx, int32_t nz, HeightFn&& height,
                        int16_t material = kGroundMaterial) {
        for (int32_t j = 0; j < nz; ++j) {
            for (int32_t i = 0; i < nx; ++i) {
                const float xa = x0 + spacing * static_cast<float>(i);
                const float za = z0 + spacing * static_cast<float>(j);
                const float xb = xa + spacing;
                const float zb = za + spacing;
                const Vec3 p00{xa, height(xa, za), za};
                const Vec3 p01{xa, height(xa, zb), zb};
                const Vec3 p10{xb, height(xb, za), za};
                const Vec3 p11{xb, height(xb, zb), zb};
                AddTriangle(p00, p01, p11, material);
                AddTriangle(p00, p11, p10, material);
            }
        }
    }

    int16_t AddObjectDef(int16_t model, int16_t objectClass = 0, int16_t looseClass = -1) {
        objectDefs.push_back({model, objectClass, looseClass});
        return static_cast<int16_t>(objectDefs.size() - 1);
    }
    // A placed object (position game units, bounds metres); returns a handle
    // for ObjectIndex.
    int32_t AddObject(PlacementList list, int16_t def, const Vec3& position, const Vec3& boundsMin,
                      const Vec3& boundsMax, int16_t namedObj = -1) {
        LevelPlacement p;
        p.def = def;
        p.namedObj = namedObj;
        p.position = position;
        p.boundsMin = boundsMin;
        p.boundsMax = boundsMax;
        objects_.push_back({list, p});
        return static_cast<int32_t>(objects_.size() - 1);
    }
    // The same with a box of the given half size (metres) around the position.
    int32_t AddObjectAt(PlacementList list, int16_t def, const Vec3& position, float halfSize,
                        int16_t namedObj = -1) {
        const Vec3 c = position * 0.1f;
        const Vec3 h{halfSize, halfSize, halfSize};
        return AddObject(list, def, position, c - h, c + h, namedObj);
    }
    void SetModelShapes(int32_t model, const CollisionShape* shapes) { SetEntry(modelShapes, model, shapes); }
    void SetTreeShapes(int32_t model, const CollisionShape* shapes) { SetEntry(treeShapes, model, shapes); }
    void SetTrxShapes(int32_t model, const CollisionShape* shapes) { SetEntry(trxShapes, model, shapes); }
    // The prop record of a model slot with its nodes (game units; the nodes
    // are appended to the node table).
    void SetPropModel(int32_t model, const Vec3& boundsMin, const Vec3& boundsMax, float radius,
                      int32_t damagePoints = 0, const std::vector<PropNode>& nodes = {}) {
        if (static_cast<size_t>(model) >= propModels.size())
            propModels.resize(static_cast<size_t>(model) + 1);
        PropModel& m = propModels[static_cast<size_t>(model)];
        m.loaded = 1;
        m.boundsMin = boundsMin;
        m.boundsMax = boundsMax;
        m.radius = radius;
        m.damagePoints = damagePoints;
        m.firstNode = static_cast<int32_t>(propNodes.size());
        m.nodeCount = static_cast<int32_t>(nodes.size());
        propNodes.insert(propNodes.end(), nodes.begin(), nodes.end());
    }
    // A node at an offset (model space, game units) with its own box.
    static PropNode MakePropNode(const Vec3& offset, const Vec3& boundsMin, const Vec3& boundsMax,
                                 int32_t damagePoints = 0, int32_t collisionGroup = -1) {
        PropNode n;
        n.position = offset;
        n.boundsMin = boundsMin;
        n.boundsMax = boundsMax;
        n.radius = Length(boundsMax - boundsMin) * 0.5f;
        n.damagePoints = damagePoints;
        n.collisionGroup = collisionGroup;
        return n;
    }
    int16_t AddNamedBody(RigidBody* body) {
        namedBodies.push_back(body);
        return static_cast<int16_t>(namedBodies.size() - 1);
    }

    // Builds every table from what was added and returns views of them.
    const LevelTables& Build() {
        const int32_t w = halfWidth_;
        const int32_t h = halfDepth_;
        const int32_t chunkCount = w * h;
        chunks.assign(static_cast<size_t>(chunkCount), LevelChunk{});
        triangles.clear();
        normals.clear();
        ranges.clear();
        for (auto& array : vertices)
            array.clear();
        triangleIndex_.assign(pending_.size(), -1);
        triangleChunk_.clear();

        // Triangles by chunk, in the order they were added.
        std::vector<std::vector<int32_t>> byChunk(static_cast<size_t>(chunkCount));
        for (size_t i = 0; i < pending_.size(); ++i) {
            const Pending& t = pending_[i];
            const Vec3 centre = (t.v[0] + t.v[1] + t.v[2]) * (1.0f / 3.0f);
            byChunk[static_cast<size_t>(ChunkAt(centre))].push_back(static_cast<int32_t>(i));
        }
        minHeight_ = 100000.0f;
        maxHeight_ = -100000.0f;
        for (int32_t c = 0; c < chunkCount; ++c) {
            LevelChunk& chunk = chunks[static_cast<size_t>(c)];
            chunk.firstTriangle = static_cast<int32_t>(normals.size());
            chunk.firstRange = static_cast<int32_t>(ranges.size());
            chunk.vertexArray = static_cast<int16_t>(c % kLevelVertexArrayCount);
            std::vector<float>& array = vertices[static_cast<size_t>(chunk.vertexArray)];
            for (const int32_t i : byChunk[static_cast<size_t>(c)]) {
                const Pending& t = pending_[static_cast<size_t>(i)];
                const int32_t global = static_cast<int32_t>(normals.size());
                triangleIndex_[static_cast<size_t>(i)] = global;
                triangleChunk_.push_back(c);
                for (const Vec3& p : t.v) {
                    const size_t vertex = array.size() / kLevelVertexFloats;
                    if (vertex > 0xFFFF) throw std::length_error("level builder: a vertex array is full");
                    triangles.push_back(static_cast<uint16_t>(vertex));
                    array.insert(array.end(), {p.x, p.y, p.z, 0, 0, 0, 0, 0, 0, 0});
                    minHeight_ = std::fmin(minHeight_, p.y);
                    maxHeight_ = std::fmax(maxHeight_, p.y);
                }
                Vec3 n = Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]);
                const float length = Length(n);
                normals.push_back(length > 0.0f ? n * (1.0f / length) : Vec3{0.0f, 1.0f, 0.0f});
                if (ranges.size() > static_cast<size_t>(chunk.firstRange) &&
                    ranges.back().material == t.material &&
                    ranges.back().first + ranges.back().count == global) {
                    ++ranges.back().count;
                } else {
                    ranges.push_back({global, 1, t.material});
                }
            }
            chunk.rangeCount = static_cast<int32_t>(ranges.size()) - chunk.firstRange;
        }
        BuildCells();
        BuildObjects();
        return Views();
    }

    // Views of the storage as it stands (after a test changed it).
    const LevelTables& Views() {
        const int32_t w = halfWidth_;
        const int32_t h = halfDepth_;
        tables = LevelTables{};
        tables.ScenarioHalfWidth = w;
        tables.ScenarioHalfDepth = h;
        tables.LevelChunks = chunks;
        tables.LevelCellTable = cellTable;
        tables.LevelTriangles = triangles;
        tables.LevelTriangleNormals = normals;
        tables.LevelTriangleRanges = ranges;
        tables.LevelMaterials = materials;
        tables.TextureSurfaceType = textureSurfaceType;
        tables.SurfaceTypes = surfaceTypes;
        tables.TextureFlags = textureFlags;
        for (int32_t k = 0; k < kLevelVertexArrayCount; ++k) {
            const std::vector<float>& array = vertices[static_cast<size_t>(k)];
            tables.LevelVertexArrays[k] = {array.empty() ? nullptr : array.data(),
                                           static_cast<int32_t>(array.size() / kLevelVertexFloats)};
        }
        tables.LevelMinHeight = minHeight_;
        tables.LevelMaxHeight = maxHeight_;
        tables.ObjectDefs = objectDefs;
        tables.SceneObjects = sceneObjects;
        tables.TrackObjects = trackObjects;
        tables.DynamicObjects = dynamicObjects;
        tables.TreeCollisionShapes = treeShapes;
        tables.TrxCollisionShapes = trxShapes;
        tables.ModelCollisionShapes = modelShapes;
        tables.NamedObjBodies = namedBodies;
        tables.PropModels = propModels;
        tables.PropNodes = propNodes;
        return tables;
    }

    // The global index of a triangle after Build (triangles are ordered by chunk).
    int32_t TriangleIndex(int32_t handle) const { return triangleIndex_[static_cast<size_t>(handle)]; }
    // The index of an object in its list after Build.
    int32_t ObjectIndex(int32_t handle) const { return objectIndex_[static_cast<size_t>(handle)]; }
    // The byte offset of a cell's triangle list in cellTable.
    int32_t CellOffset(int32_t column, int32_t row) const {
        int32_t offset;
        std::memcpy(&offset, cellTable.data() + 4 * (static_cast<size_t>(column) + 4 * halfWidth_ * row), 4);
        return offset;
    }

    // The built tables (valid until the builder changes) and their storage.
    LevelTables tables;
    std::vector<LevelChunk> chunks;
    std::vector<uint8_t> cellTable;
    std::vector<uint16_t> triangles;
    std::vector<Vec3> normals;
    std::vector<LevelTriangleRange> ranges;
    std::vector<LevelMaterial> materials;
    std::vector<int16_t> textureSurfaceType;
    std::vector<LevelSurfaceType> surfaceTypes;
    std::vector<uint8_t> textureFlags;
    std::vector<float> vertices[kLevelVertexArrayCount];
    std::vector<LevelObjectDef> objectDefs;
    std::vector<LevelPlacement> sceneObjects;
    std::vector<LevelPlacement> trackObjects;
    std::vector<LevelPlacement> dynamicObjects;
    std::vector<const CollisionShape*> treeShapes;
    std::vector<const CollisionShape*> trxShapes;
    std::vector<const CollisionShape*> modelShapes;
    std::vector<RigidBody*> namedBodies;
    std::vector<PropModel> propModels;
    std::vector<PropNode> propNodes;

private:
    struct Pending {
        Vec3 v[3];
        int16_t material = 0;
    };
    struct PendingObject {
        PlacementList list;
        LevelPlacement placement;
    };

    static void SetEntry(std::vector<const CollisionShape*>& lists, int32_t index,
                         const CollisionShape* shapes) {
        if (static_cast<size_t>(index) >= lists.size()) lists.resize(static_cast<size_t>(index) + 1, nullptr);
        lists[static_cast<size_t>(index)] = shapes;
    }

    static int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

    // The chunk under a point (game units), clamped into the grid.
    int32_t ChunkAt(const Vec3& p) const {
        const int32_t column =
            Clamp(static_cast<int32_t>(std::floor(p.x / 1024.0f)) + (halfWidth_ >> 1), 0, halfWidth_ - 1);
        const int32_t row =
            Clamp(static_cast<int32_t>(std::floor(p.z / 1024.0f)) + (halfDepth_ >> 1), 0, halfDepth_ - 1);
        return column + halfWidth_ * row;
    }

    void BuildCells() {
        const int32_t columns = 4 * halfWidth_;
        const int32_t rows = 4 * halfDepth_;
        std::vector<std::vector<int32_t>> cells(static_cast<size_t>(columns) * static_cast<size_t>(rows));
        for (size_t i = 0; i < pending_.size(); ++i) {
            const Pending& t = pending_[i];
            const float x0 = std::fmin(std::fmin(t.v[0].x, t.v[1].x), t.v[2].x);
            const float x1 = std::fmax(std::fmax(t.v[0].x, t.v[1].x), t.v[2].x);
            const float z0 = std::fmin(std::fmin(t.v[0].z, t.v[1].z), t.v[2].z);
            const float z1 = std::fmax(std::fmax(t.v[0].z, t.v[1].z), t.v[2].z);
            const int32_t c0 = static_cast<int32_t>(std::floor(x0 / 256.0f)) + 2 * halfWidth_;
            const int32_t c1 = static_cast<int32_t>(std::floor(x1 / 256.0f)) + 2 * halfWidth_;
            const int32_t r0 = static_cast<int32_t>(std::floor(z0 / 256.0f)) + 2 * halfDepth_;
            const int32_t r1 = static_cast<int32_t>(std::floor(z1 / 256.0f)) + 2 * halfDepth_;
            for (int32_t r = std::max(r0, 0); r <= std::min(r1, rows - 1); ++r) {
                for (int32_t c = std::max(c0, 0); c <= std::min(c1, columns - 1); ++c)
                    cells[static_cast<size_t>(c) + static_cast<size_t>(columns) * static_cast<size_t>(r)]
                        .push_back(triangleIndex_[i]);
            }
        }
        cellTable.assign(4 * cells.size(), 0);
        auto put16 = [&](uint32_t v) {
            cellTable.push_back(static_cast<uint8_t>(v));
            cellTable.push_back(static_cast<uint8_t>(v >> 8));
        };
        for (size_t cell = 0; cell < cells.size(); ++cell) {
            const uint32_t offset = static_cast<uint32_t>(cellTable.size());
            std::memcpy(cellTable.data() + 4 * cell, &offset, 4);
            std::vector<int32_t>& list = cells[cell];
            std::stable_sort(list.begin(), list.end());
            size_t k = 0;
            while (k < list.size()) {
                const int32_t chunk = ChunkOfTriangle(list[k]);
                size_t end = k;
                while (end < list.size() && ChunkOfTriangle(list[end]) == chunk && end - k < 0xFFFF)
                    ++end;
                put16(static_cast<uint32_t>(end - k));
                put16(static_cast<uint32_t>(chunk));
                for (size_t j = k; j < end; ++j)
                    put16(static_cast<uint32_t>(list[j] - chunks[static_cast<size_t>(chunk)].firstTriangle));
                k = end;
            }
            put16(0);
            put16(0);
        }
    }

    int32_t ChunkOfTriangle(int32_t global) const { return triangleChunk_[static_cast<size_t>(global)]; }

    void BuildObjects() {
        sceneObjects.clear();
        trackObjects.clear();
        dynamicObjects.clear();
        objectIndex_.assign(objects_.size(), -1);
        const int32_t chunkCount = halfWidth_ * halfDepth_;
        for (const PlacementList list : {PlacementList::Scene, PlacementList::Track}) {
            std::vector<LevelPlacement>& out = list == PlacementList::Scene ? sceneObjects : trackObjects;
            for (int32_t c = 0; c < chunkCount; ++c) {
                LevelChunk& chunk = chunks[static_cast<size_t>(c)];
                const int16_t first = static_cast<int16_t>(out.size());
                for (size_t i = 0; i < objects_.size(); ++i) {
                    if (objects_[i].list != list || ChunkAt(objects_[i].placement.position) != c) continue;
                    objectIndex_[i] = static_cast<int32_t>(out.size());
                    out.push_back(objects_[i].placement);
                }
                const int16_t count = static_cast<int16_t>(out.size() - static_cast<size_t>(first));
                if (list == PlacementList::Scene) {
                    chunk.firstSceneObject = first;
                    chunk.sceneObjectCount = count;
                } else {
                    chunk.firstTrackObject = first;
                    chunk.trackObjectCount = count;
                }
            }
        }
        std::vector<int32_t> last(static_cast<size_t>(chunkCount), -1);
        for (size_t i = 0; i < objects_.size(); ++i) {
            if (objects_[i].list != PlacementList::Dynamic) continue;
            const int32_t index = static_cast<int32_t>(dynamicObjects.size());
            const int32_t c = ChunkAt(objects_[i].placement.position);
            objectIndex_[i] = index;
            dynamicObjects.push_back(objects_[i].placement);
            dynamicObjects.back().nextInChunk = -1;
            LevelChunk& chunk = chunks[static_cast<size_t>(c)];
            if (last[static_cast<size_t>(c)] < 0)
                chunk.firstDynamicObject = index;
            else
                dynamicObjects[static_cast<size_t>(last[static_cast<size_t>(c)])].nextInChunk = index;
            last[static_cast<size_t>(c)] = index;
            ++chunk.dynamicObjectCount;
        }
    }

    int32_t halfWidth_;
    int32_t halfDepth_;
    float minHeight_ = 100000.0f;
    float maxHeight_ = -100000.0f;
    std::vector<Pending> pending_;
    std::vector<PendingObject> objects_;
    std::vector<int32_t> triangleIndex_;
    std::vector<int32_t> triangleChunk_;
    std::vector<int32_t> objectIndex_;
};

}  // namespace bm::test
