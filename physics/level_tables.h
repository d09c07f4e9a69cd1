#pragma once
// The level tables as the physics reads them: the static triangles of a
// scenario with their two grids, their surfaces, and the placed objects with
// their collision shape lists.
//
// The scenario owns the tables. When a level is loaded it fills a LevelTables
// record with views of its arrays and hands it to a LevelGeometry, which
// checks the tables once (Assign) and from then on is the only way the
// physics reads them: gathering, ray casts, sweeps and point queries all go
// through it, and every index it follows is bounded at the place it is used,
// so damaged tables never make the physics read outside them.
//
// Units: vertex and placement positions are game units (ten to the metre);
// the physics multiplies them by 0.1. Object bounds are metres.
//
// Grids (W = ScenarioHalfWidth, H = ScenarioHalfDepth; x and z in metres):
//  - chunks of 102.4 m: column floor(x·10/1024) + (W >> 1), row likewise with
//    z and H; W columns by H rows, record column + W·row;
//  - collision cells of 25.6 m: column floor(x·10/256) + 2W, row likewise;
//    4W columns by 4H rows, cell column + 4W·row.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/vec3.h"

namespace bm {

class CollisionShape;
class ConvexShape;
class LooseProp;
class RigidBody;

inline constexpr int32_t kLevelVertexArrayCount = 64;
// A level vertex is 40 bytes (ten floats) and begins with its position.
inline constexpr int32_t kLevelVertexFloats = 10;
// Material classes 0x150 to 0x15F are water surfaces.
inline constexpr uint16_t kFirstWaterMaterialClass = 0x150;
// TextureFlags values the physics reads.
inline constexpr uint8_t kTextureFlagKerb = 2;
inline constexpr uint8_t kTextureFlagGuardRail = 4;

struct LevelChunk {
    int32_t firstTriangle = 0;  // global index of the chunk's local triangle 0
    int32_t firstRange = 0;     // the chunk's records in LevelTriangleRanges
    int32_t rangeCount = 0;
    int16_t firstSceneObject = 0;
    int16_t sceneObjectCount = 0;
    int16_t firstTrackObject = 0;
    int16_t trackObjectCount = 0;
    int32_t firstDynamicObject = -1;  // head of the chunk's dynamic-object list, -1 none
    int32_t dynamicObjectCount = 0;
    int16_t vertexArray = 0;  // index into LevelVertexArrays
};

// A run of triangles of one material; the ranges of a chunk are contiguous
// and ordered by first.
struct LevelTriangleRange {
    int32_t first = 0;  // global triangle index
    int32_t count = 0;
    int16_t material = 0;  // index into LevelMaterials
};

struct LevelMaterial {
    int16_t texture = 0;  // scenario texture index
    uint16_t materialClass = 0;
};

// The physics' view of a scenario surface type.
struct LevelSurfaceType {
    uint16_t nonSolid = 0;  // not 0: no collisions, ray casts or sweeps
};

struct LevelVertexArray {
    const float* vertices = nullptr;  // kLevelVertexFloats floats per vertex
    int32_t count = 0;                // vertices
};

// The physics' view of an object definition.
struct LevelObjectDef {
    int16_t model = -1;       // -1 none
    int16_t objectClass = 0;  // 16 tree model, 17 impostor (.trx) model, else a .mox model
    int16_t looseClass = -1;  // -1 fixed, 0 or more kickable, -2 or less never collides
    int16_t mass = 0;         // kg of a knocked-over object, 0 none (the shapes decide)
    int16_t hitSound = 0;     // sample indices of the two sounds a knocked-over object makes
    int16_t secondHitSound = 0;
};

// What the loose props need of a model (the race load fills one record per
// slot of the model table, the alternative "_kp" model already chosen where
// one exists). Lengths are game units in model space.
struct PropModel {
    uint8_t loaded = 0;  // 0: no model in this slot
    Vec3 boundsMin;      // box of the whole model
    Vec3 boundsMax;
    float radius = 0.0f;
    int32_t damagePoints = 0;
    int32_t firstNode = 0;  // the model's nodes in PropNodes
    int32_t nodeCount = 0;
};

// One node of a prop model.
struct PropNode {
    Vec3 boundsMin;  // box of the node's parts in the node's own frame
    Vec3 boundsMax;
    float radius = 0.0f;
    int32_t damagePoints = 0;
    int32_t collisionGroup = -1;  // the node's child list of the model's collision shapes, -1 none
    Mat3 axes;                    // rows: the node's axes in model space (the node tree composed)
    Vec3 position;                // the node's origin in model space
};

// The physics' view of one placed object (a scene, track or dynamic object).
struct LevelPlacement {
    int16_t def = -1;       // LevelObjectDef index; negative none
    int16_t namedObj = -1;  // index into NamedObjBodies, -1 none
    int16_t gone = 0;       // not 0 while knocked loose or removed
    Vec3 position;          // game units
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float scale = 1.0f;
    Vec3 boundsMin;  // metres
    Vec3 boundsMax;
    int32_t nextInChunk = -1;  // dynamic objects: next of the chunk's list, -1 end
    int16_t shade = 0;         // the object's shade value, which a loose prop of it copies
};

// What the scenario hands over: views of its own arrays, which must stay
// alive and unchanged (placements and the chunks' object lists excepted)
// until the LevelGeometry is cleared.
struct LevelTables {
    int32_t ScenarioHalfWidth = 0;  // W: the level spans ±512·W game units along x
    int32_t ScenarioHalfDepth = 0;  // H: likewise along z
    std::span<const LevelChunk> LevelChunks;
    // One 32-bit byte offset per collision cell, then the cells' triangle
    // lists: groups of {16-bit count n (0 ends the list), 16-bit chunk index,
    // n 16-bit triangle indices local to that chunk}.
    std::span<const uint8_t> LevelCellTable;
    std::span<const uint16_t> LevelTriangles;  // three vertex indices per triangle
    std::span<const Vec3> LevelTriangleNormals;
    std::span<const LevelTriangleRange> LevelTriangleRanges;
    std::span<const LevelMaterial> LevelMaterials;
    std::span<const int16_t> TextureSurfaceType;  // per texture, index into SurfaceTypes
    std::span<const LevelSurfaceType> SurfaceTypes;
    std::span<const uint8_t> TextureFlags;  // per texture
    LevelVertexArray LevelVertexArrays[kLevelVertexArrayCount];
    float LevelMinHeight = 100000.0f;  // lowest vertex y, game units
    float LevelMaxHeight = -100000.0f;
    std::span<const LevelObjectDef> ObjectDefs;
    std::span<LevelPlacement> SceneObjects;
    std::span<LevelPlacement> TrackObjects;
    std::span<LevelPlacement> DynamicObjects;
    std::span<const CollisionShape* const> TreeCollisionShapes;   // by tree model
    std::span<const CollisionShape* const> TrxCollisionShapes;    // by impostor model
    std::span<const CollisionShape* const> ModelCollisionShapes;  // by .mox model
    std::span<RigidBody* const> NamedObjBodies;
    std::span<const PropModel> PropModels;  // by model index
    std::span<const PropNode> PropNodes;
};

// Which of the three placement lists an object belongs to.
enum class PlacementList : int32_t { Track = 0, Scene = 1, Dynamic = 2 };

// One level triangle met while walking a cell.
struct LevelTriangle {
    int32_t index = 0;  // global triangle index
    int32_t chunk = 0;
    const uint16_t* indices = nullptr;  // its three vertex indices (all valid)
    const float* vertices = nullptr;    // the vertex array they index
    Vec3 normal;
};

// The surface of a triangle as the physics needs it.
enum : uint8_t {
    kSurfaceFound = 1,      // the triangle lies in a range with a valid material
    kSurfaceSolid = 2,      // it takes part in collisions, ray casts and sweeps
    kSurfaceWater = 4,      // not solid, and of a water material
    kSurfaceKerb = 8,       // texture flag 2
    kSurfaceGuardRail = 16  // texture flag 4
};

// The range a surface lookup found last (-1 none): the next lookup tries it
// before it searches.
struct SurfaceLookup {
    int32_t range = -1;
};

// The position of a vertex in game units.
inline Vec3 LevelVertex(const float* vertices, uint16_t index) {
    const float* v = vertices + static_cast<size_t>(index) * kLevelVertexFloats;
    return {v[0], v[1], v[2]};
}

// floor(v) as a grid coordinate; false when v is not a number. Values beyond
// ±2^30 are clamped first, which puts them outside every grid.
[[nodiscard]] bool GridFloor(float v, int32_t& out);

class LevelGeometry {
public:
    LevelGeometry();
    ~LevelGeometry();
    LevelGeometry(const LevelGeometry&) = delete;
    LevelGeometry& operator=(const LevelGeometry&) = delete;

    // Checks the tables and keeps them. Refused (false, and nothing kept)
    // when the grid sizes are negative or too large, or the chunk records or
    // the cell table's offset block are shorter than the grids need.
    [[nodiscard]] bool Assign(const LevelTables& tables);
    void Clear();
    // The dynamic objects again (objects added or cleared after the
    // assignment; the chunks' lists of them are read where the tables
    // keep them).
    void SetDynamicObjects(std::span<LevelPlacement> objects) { tables_.DynamicObjects = objects; }

    bool loaded() const { return loaded_; }
    const LevelTables& tables() const { return tables_; }
    int32_t halfWidth() const { return tables_.ScenarioHalfWidth; }
    int32_t halfDepth() const { return tables_.ScenarioHalfDepth; }
    int32_t cellColumns() const { return 4 * tables_.ScenarioHalfWidth; }
    int32_t cellRows() const { return 4 * tables_.ScenarioHalfDepth; }
    int32_t triangleCount() const { return triangleCount_; }
    float minHeight() const { return tables_.LevelMinHeight; }
    float maxHeight() const { return tables_.LevelMaxHeight; }

    // The cell columns (or rows) covered by [lo, hi] metres along x (or z),
    // clamped into the grid; false when the span lies wholly outside it or
    // is not a number.
    [[nodiscard]] bool CellSpanX(float lo, float hi, int32_t& first, int32_t& last) const;
    [[nodiscard]] bool CellSpanZ(float lo, float hi, int32_t& first, int32_t& last) const;
    // The same for a span already in cell units (game units / 256).
    [[nodiscard]] bool CellSpan(float loCell, float hiCell, bool alongZ, int32_t& first, int32_t& last) const;
    [[nodiscard]] bool ChunkSpanX(float lo, float hi, int32_t& first, int32_t& last) const;
    [[nodiscard]] bool ChunkSpanZ(float lo, float hi, int32_t& first, int32_t& last) const;

    // Calls fn(const LevelTriangle&) for each triangle the cell lists, in
    // list order, until fn returns false (then returns false). A group that
    // names a chunk that does not exist, runs past the table or has no
    // vertex array ends the list; a triangle that does not exist or names a
    // vertex outside its array is skipped.
    template <typename Fn>
    bool ForEachTriangleInCell(int32_t column, int32_t row, Fn&& fn) const;
    // The same, leaving out triangles that cannot touch a sphere of the given
    // radius (metres) around the centre (metres): those whose horizontal box,
    // widened by the room the touch test of the collision gathering allows
    // (rounding, the tolerance at short edges, a normal that does not stand
    // exactly on the triangle), stays farther than the radius from the centre.
    // Every triangle that test would accept is still visited, in list order.
    template <typename Fn>
    bool ForEachTriangleInCellNear(int32_t column, int32_t row, const Vec3& centre, float radius,
                                   Fn&& fn) const;

    // The surface (kSurface* bits) of triangle t of the chunk: 0 when no
    // range of the chunk holds it or the range's material, texture or surface
    // type does not exist. On success lookup.range is the range that holds t.
    uint8_t Surface(int32_t chunk, int32_t t, SurfaceLookup& lookup) const;
    const LevelTriangleRange& Range(int32_t range) const {
        return tables_.LevelTriangleRanges[static_cast<size_t>(range)];
    }

    const LevelChunk* Chunk(int32_t column, int32_t row) const;

    // The placement of a list entry, or null when the index does not exist.
    LevelPlacement* Placement(PlacementList list, int32_t index) const;
    const LevelObjectDef* ObjectDef(int32_t def) const;
    // The collision shape list of a placed object by its definition (null
    // none). Kickable objects get what a loose prop of the whole model at
    // that scale would get: the model's collision list, or else the shared
    // object box sized to the model (valid until the next call that sizes
    // it).
    const CollisionShape* ShapeList(const LevelObjectDef& def, float scale = 1.0f) const;
    // The prop record of a model slot, null when the slot does not exist or
    // holds no model; a node of it, null when it does not exist.
    const PropModel* PropModelAt(int32_t model) const;
    const PropNode* PropNodeAt(const PropModel& model, int32_t node) const;
    // The scale of a placed object of the given definition: 1 when the value
    // is not positive and finite (logged once per definition and level).
    float CheckedScale(int32_t def, float scale) const;
    // The box shape that temporary bodies borrow (never registered with a
    // world); it lives as long as this record.
    ConvexShape& SharedObjectBox() const { return *sharedObjectBox_; }
    // The body of a named object, or null.
    RigidBody* NamedObjBody(int32_t index) const;

    // Calls fn(PlacementList, index, LevelPlacement&) for every object the
    // chunk lists, until fn returns false (then returns false): scene
    // objects, then track objects, then the dynamic-object list. A run
    // outside its array is cut, and the dynamic list is followed for at most
    // as many steps as there are dynamic objects (it may not cycle). A chunk
    // that is not there (null: outside the level, or no level loaded) holds
    // nothing.
    template <typename Fn>
    bool ForEachObjectInChunk(const LevelChunk* chunk, Fn&& fn) const;

private:
    // A triangle's box over x and z in metres, widened as described at
    // ForEachTriangleInCellNear; unbounded for a triangle that no box can
    // stand for (a very short edge, a normal far from unit length, vertices
    // from more than one array).
    struct TriangleReach {
        float minX, maxX, minZ, maxZ;
    };

    template <typename Fn, typename Keep>
    bool WalkCell(int32_t column, int32_t row, Keep&& keep, Fn&& fn) const;
    void BuildTriangleReach();
    uint8_t RangeSurface(int32_t range) const { return rangeSurfaces_[static_cast<size_t>(range)]; }

    LevelTables tables_;
    bool loaded_ = false;
    int32_t triangleCount_ = 0;
    std::vector<uint8_t> rangeSurfaces_;        // per range: kSurface* bits, 0 when its material is invalid
    std::vector<TriangleReach> triangleReach_;  // per triangle
    LooseProp& ScratchProp() const;

    std::unique_ptr<ConvexShape> sharedObjectBox_;
    mutable std::unique_ptr<LooseProp> scratchProp_;  // the temporary record of ShapeList
    mutable std::vector<uint8_t> badScaleLogged_;     // per object definition
};

// The race's level: the tables the scenario handed over. Assigned on the race
// loading thread and read by the main thread only after the loader reports
// the load done (race/race_loader.h); cleared before the scenario frees its
// tables.
extern LevelGeometry RaceLevel;

// --- Template bodies ----------------------------------------------------------------

namespace level_detail {

inline uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int32_t ReadI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

}  // namespace level_detail

template <typename Fn>
bool LevelGeometry::ForEachTriangleInCell(int32_t column, int32_t row, Fn&& fn) const {
    return WalkCell(
        column, row, [](int32_t) { return true; }, fn);
}

template <typename Fn>
bool LevelGeometry::ForEachTriangleInCellNear(int32_t column, int32_t row, const Vec3& centre, float radius,
                                              Fn&& fn) const {
    // The touch test accepts points up to the radius times the normal's
    // length from the centre; normals of a kept box are within 0.1 % of 1.
    const float reach = radius * 1.001f;
    const TriangleReach* boxes = triangleReach_.data();
    return WalkCell(
        column, row,
        [&](int32_t t) {
            const TriangleReach& box = boxes[t];
            return !(centre.x - reach > box.maxX || centre.x + reach < box.minX ||
                     centre.z - reach > box.maxZ || centre.z + reach < box.minZ);
        },
        fn);
}

template <typename Fn, typename Keep>
bool LevelGeometry::WalkCell(int32_t column, int32_t row, Keep&& keep, Fn&& fn) const {
    if (!loaded_ || column < 0 || row < 0 || column >= cellColumns() || row >= cellRows()) return true;
    const std::span<const uint8_t> table = tables_.LevelCellTable;
    const size_t size = table.size();
    const size_t cell =
        static_cast<size_t>(column) + static_cast<size_t>(cellColumns()) * static_cast<size_t>(row);
    const int32_t offset = level_detail::ReadI32(table.data() + 4 * cell);
    if (offset < 0) return true;
    size_t pos = static_cast<size_t>(offset);
    const size_t chunkCount = static_cast<size_t>(halfWidth()) * static_cast<size_t>(halfDepth());
    const uint16_t* allIndices = tables_.LevelTriangles.data();
    while (pos + 4 <= size) {
        const uint16_t n = level_detail::ReadU16(table.data() + pos);
        if (n == 0) break;
        const uint16_t chunkIndex = level_detail::ReadU16(table.data() + pos + 2);
        const size_t end = pos + 4 + 2 * static_cast<size_t>(n);
        if (end > size || chunkIndex >= chunkCount) break;
        const LevelChunk& chunk = tables_.LevelChunks[chunkIndex];
        if (chunk.vertexArray < 0 || chunk.vertexArray >= kLevelVertexArrayCount) break;
        const LevelVertexArray& array = tables_.LevelVertexArrays[chunk.vertexArray];
        if (array.vertices == nullptr) break;
        const uint32_t vertexCount = array.count > 0 ? static_cast<uint32_t>(array.count) : 0u;
        for (size_t k = 0; k < n; ++k) {
            const int64_t t =
                int64_t{chunk.firstTriangle} + level_detail::ReadU16(table.data() + pos + 4 + 2 * k);
            if (t < 0 || t >= triangleCount_ || !keep(static_cast<int32_t>(t))) continue;
            const uint16_t* indices = allIndices + 3 * t;
            if (indices[0] >= vertexCount || indices[1] >= vertexCount || indices[2] >= vertexCount) continue;
            LevelTriangle triangle;
            triangle.index = static_cast<int32_t>(t);
            triangle.chunk = chunkIndex;
            triangle.indices = indices;
            triangle.vertices = array.vertices;
            triangle.normal = tables_.LevelTriangleNormals[static_cast<size_t>(t)];
            if (!fn(static_cast<const LevelTriangle&>(triangle))) return false;
        }
        pos = end;
    }
    return true;
}

template <typename Fn>
bool LevelGeometry::ForEachObjectInChunk(const LevelChunk* chunkOrNull, Fn&& fn) const {
    if (chunkOrNull == nullptr) return true;
    const LevelChunk& chunk = *chunkOrNull;
    auto run = [&](PlacementList list, std::span<LevelPlacement> objects, int32_t first, int32_t count) {
        if (first < 0 || count <= 0) return true;
        const int64_t end = std::min<int64_t>(int64_t{first} + count, static_cast<int64_t>(objects.size()));
        for (int64_t i = first; i < end; ++i) {
            if (!fn(list, static_cast<int32_t>(i), objects[static_cast<size_t>(i)])) return false;
        }
        return true;
    };
    if (!run(PlacementList::Scene, tables_.SceneObjects, chunk.firstSceneObject, chunk.sceneObjectCount))
        return false;
    if (!run(PlacementList::Track, tables_.TrackObjects, chunk.firstTrackObject, chunk.trackObjectCount))
        return false;
    const std::span<LevelPlacement> dynamic = tables_.DynamicObjects;
    int32_t i = chunk.firstDynamicObject;
    for (size_t steps = 0; i >= 0 && static_cast<size_t>(i) < dynamic.size() && steps < dynamic.size();
         ++steps) {
        LevelPlacement& object = dynamic[static_cast<size_t>(i)];
        const int32_t next = object.nextInChunk;
        if (!fn(PlacementList::Dynamic, i, object)) return false;
        i = next;
    }
    return true;
}

}  // namespace bm
