/*
 * Turns the loaded scenario into the form the physics reads and points a set of views at the
 * result. BuildLevelTables empties the record, fills its vectors one after another from the global
 * Scenario and the model tables, and sets the views of those vectors last, when they no longer
 * grow. RefreshLevelDynamicObjects later redoes just the dynamic objects, and a change count
 * copied from the scenario tells it whether there is anything to do. Indices, vertices, the cell
 * table and the texture flags are viewed in place, so the scenario's arrays must stay put while
 * the record is in use.
 */
#include "world/level_hand_over.h"

#include <algorithm>
#include <cstring>

#include "world/dynamic_objects.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr uint16_t kWaterFirst = 0x150;
constexpr uint16_t kWaterLast = 0x15F;

// Both ends belong to the range: 0x150 and 0x15F are water, 0x160 is not.
bool IsWater(uint16_t material) {
    return material >= kWaterFirst && material <= kWaterLast;
}

LevelPlacement PlacementOf(int16_t def, uint16_t namedObject, const float position[3],
                           const float orientation[4], float scale, const float bounds[6]) {
    LevelPlacement p;
    p.def = def;
    // 0xFFFF means no named object and becomes -1; any other number keeps its 16 bits.
    p.namedObj = namedObject == 0xFFFF ? int16_t{-1} : static_cast<int16_t>(namedObject);
    p.position = {position[0], position[1], position[2]};
    std::memcpy(p.orientation, orientation, sizeof p.orientation);
    p.scale = scale;
    // The six bounds are the lowest x, y, z followed by the highest x, y, z.
    p.boundsMin = {bounds[0], bounds[1], bounds[2]};
    p.boundsMax = {bounds[3], bounds[4], bounds[5]};
    return p;
}

// The scenario's dynamic objects as placements; a slot whose object is the
// same as before (definition and place) keeps its gone mark.
void CopyDynamicObjects(const ScenarioState& s, std::vector<LevelPlacement>& placements) {
    std::vector<LevelPlacement> out;
    out.reserve(s.DynamicObjects.size());
    for (size_t i = 0; i < s.DynamicObjects.size(); ++i) {
        const DynamicObject& o = s.DynamicObjects[i];
        LevelPlacement p = PlacementOf(o.objectDef, 0xFFFF, o.position, o.orientation, o.scale, o.bounds);
        p.gone = static_cast<int16_t>(o.hidden != 0);
        // Objects are matched by slot number, not searched for: one that moved to another slot
        // starts again from its hidden flag. The exact comparison of floats works because both
        // positions are unchanged copies from the scenario's table.
        if (i < placements.size()) {
            const LevelPlacement& before = placements[i];
            if (before.def == p.def && before.position.x == p.position.x &&
                before.position.y == p.position.y && before.position.z == p.position.z)
                p.gone = before.gone;
        }
        // The link is taken from the scenario even for an object that kept its mark, since adding
        // or clearing others can change the list it belongs to.
        p.nextInChunk = o.next;
        out.push_back(p);
    }
    // The new list is built apart because the loop still reads the old one. The swap brings in
    // other storage, so a view of the old placements is dead after this call and has to be set
    // again.
    placements.swap(out);
}

// Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
template <typename T>
void Release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

}  // namespace

void LevelHandOver::Clear() {
    // The views go first, so that none is left pointing into the vectors freed below.
    Tables = LevelTables{};
    Release(Chunks);
    Release(Ranges);
    Release(Materials);
    Release(Normals);
    Release(TextureSurfaces);
    Release(Surfaces);
    Release(ObjectDefs);
    Release(SceneObjects);
    Release(TrackObjects);
    Release(DynamicObjects);
    Release(TreeShapes);
    Release(TrxShapes);
    Release(ModelShapes);
    Release(NamedBodies);
    Release(Props.models);
    Release(Props.nodes);
}

void BuildLevelTables(LevelHandOver& out) {
    out.Clear();
    const ScenarioState& s = Scenario;
    LevelTables& t = out.Tables;
    t.ScenarioHalfWidth = s.GX;
    t.ScenarioHalfDepth = s.GZ;

    // Chunks: one per grid cell, in the same order.
    out.Chunks.resize(s.Quads.size());
    for (size_t i = 0; i < s.Quads.size(); ++i) {
        const TerrainQuad& q = s.Quads[i];
        LevelChunk& c = out.Chunks[i];
        // The limit keeps a large unsigned value from turning negative in the signed field:
        // 0x80000000 becomes 2147483647.
        c.firstTriangle = static_cast<int32_t>(std::min<uint32_t>(q.firstTriangle, INT32_MAX));
        c.firstRange = static_cast<int32_t>(std::min<uint32_t>(q.firstQuadChunk, INT32_MAX));
        c.rangeCount = static_cast<int32_t>(std::min<uint32_t>(q.quadChunkCount, INT32_MAX));
        // The two render values of a cell are its first scene object and its number of scene
        // objects.
        c.firstSceneObject = static_cast<int16_t>(q.renderValue0);
        c.sceneObjectCount = static_cast<int16_t>(q.renderValue1);
        c.firstTrackObject = static_cast<int16_t>(q.firstTrackObject);
        c.trackObjectCount = static_cast<int16_t>(q.trackObjectCount);
        c.firstDynamicObject = q.firstDynamicObject;
        c.dynamicObjectCount = q.dynamicObjectCount;
        c.vertexArray = static_cast<int16_t>(q.terrainChunk);
    }
    // Ranges: one per quad chunk; its material is its texture chunk.
    out.Ranges.resize(s.QuadChunks.size());
    for (size_t i = 0; i < s.QuadChunks.size(); ++i) {
        const QuadChunk& q = s.QuadChunks[i];
        out.Ranges[i] = {static_cast<int32_t>(std::min<uint32_t>(q.firstTriangle, INT32_MAX)),
                         static_cast<int32_t>(std::min<uint32_t>(q.triangleCount, INT32_MAX)), q.texChunk};
    }
    // Materials, and the textures only water uses.
    const size_t textureCount = kMaxScenarioTextures;
    // The marks are collected over all materials before any texture is judged, because one texture
    // can appear in both water and land materials.
    std::vector<uint8_t> usedOnLand(textureCount, 0);
    std::vector<uint8_t> usedInWater(textureCount, 0);
    out.Materials.resize(s.TexChunks.size());
    for (size_t i = 0; i < s.TexChunks.size(); ++i) {
        const TexChunk& c = s.TexChunks[i];
        out.Materials[i] = {c.textures[0], c.material};
        // Just the material's first texture counts; a slot number that is negative or beyond the
        // table marks nothing.
        if (c.textures[0] >= 0 && static_cast<size_t>(c.textures[0]) < textureCount)
            (IsWater(c.material) ? usedInWater : usedOnLand)[static_cast<size_t>(c.textures[0])] = 1;
    }
    // Surfaces: the scenario's, all solid, and one non-solid for water.
    out.Surfaces.assign(s.Surfaces.size(), LevelSurfaceType{0});
    // The water surface goes behind the scenario's own, so their numbers stay valid: with 12
    // surfaces (0 to 11) water gets number 12.
    const auto waterSurface = static_cast<int16_t>(out.Surfaces.size());
    out.Surfaces.push_back(LevelSurfaceType{1});
    out.TextureSurfaces.resize(textureCount);
    for (size_t i = 0; i < textureCount; ++i) {
        const uint16_t surface = s.SurfaceByTexture[i];
        // A texture used by water and land, or by no material, keeps its scenario surface. A
        // surface number beyond the scenario's table gives -1.
        out.TextureSurfaces[i] = usedInWater[i] != 0 && usedOnLand[i] == 0 ? waterSurface
                                 : surface < s.Surfaces.size()             ? static_cast<int16_t>(surface)
                                                                           : int16_t{-1};
    }
    // Triangles, normals and vertex arrays.
    const size_t triangles = std::min<size_t>(s.TerrainIndices.size() / 3, s.TerrainFaceNormals.size());
    // The shorter table decides, so that every triangle has three indices and a normal: 300
    // indices with 98 normals give 98 triangles and a view of 294 indices.
    out.Normals.resize(triangles);
    for (size_t i = 0; i < triangles; ++i) {
        const TerrainNormal& n = s.TerrainFaceNormals[i];
        out.Normals[i] = {n.x, n.y, n.z};
    }
    t.LevelTriangles = std::span<const uint16_t>(s.TerrainIndices.data(), triangles * 3);
    for (int k = 0; k < kTerrainChunkCount && k < kLevelVertexArrayCount; ++k) {
        const TerrainChunk& chunk = s.TerrainChunks[k];
        // The pointer goes to the position inside the first vertex of the scenario's own array. A
        // chunk without vertices gets null and a count of 0, whatever its stored count says.
        t.LevelVertexArrays[k].vertices = chunk.vertices != nullptr ? chunk.vertices->position : nullptr;
        t.LevelVertexArrays[k].count =
            chunk.vertices != nullptr ? static_cast<int32_t>(chunk.vertexCount) : 0;
    }
    t.LevelMinHeight = s.TerrainMinY;
    t.LevelMaxHeight = s.TerrainMaxY;

    // Object definitions and placements.
    out.ObjectDefs.resize(s.ObjectDefs.size());
    for (size_t i = 0; i < s.ObjectDefs.size(); ++i) {
        const ObjectDef& d = s.ObjectDefs[i];
        out.ObjectDefs[i] = {d.modelNumber, d.kind, d.looseClass};
    }
    out.SceneObjects.reserve(s.SceneObjects.size());
    for (const SceneObject& o : s.SceneObjects)
        out.SceneObjects.push_back(
            PlacementOf(o.objectDef, o.namedObject, o.position, o.orientation, o.scale, o.bounds));
    if (s.TrackObjects != nullptr) {
        // A negative count is taken as none; cast to size_t for the reserve it would become a huge
        // number.
        const int32_t count = std::max(s.TrackObjects->Count(), 0);
        out.TrackObjects.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const ObjectPlacement p = s.TrackObjects->Placement(i);
            float bounds[6];
            s.TrackObjects->GetBounds(i, bounds);
            out.TrackObjects.push_back(
                PlacementOf(p.objectDef, 0xFFFF, p.position, p.orientation, p.scale, bounds));
        }
    }
    // The list is empty after Clear, so no mark of an earlier level survives and each object
    // starts from its hidden flag.
    CopyDynamicObjects(s, out.DynamicObjects);
    out.DynamicObjectChanges = s.DynamicObjectChanges;
    out.TreeShapes.assign(std::begin(TreeModels.collision), std::end(TreeModels.collision));
    out.TrxShapes.assign(std::begin(TrxTreeModels.collision), std::end(TrxTreeModels.collision));
    out.ModelShapes.assign(std::begin(Models.ModelCollisionShapes), std::end(Models.ModelCollisionShapes));
    // These are plain pointers to bodies the scenario keeps. One entry is added per named object,
    // so the position in the list stays the named object's number.
    out.NamedBodies.reserve(s.NamedObjectBodies.size());
    for (const auto& body : s.NamedObjectBodies)
        out.NamedBodies.push_back(body.get());

    BuildPropModelTables(Models.ModelTable, Models.AltModelTable, out.Props);

    // The views of the record's vectors are set only here: an earlier one could be left behind
    // when a push_back moves the storage.
    t.LevelChunks = out.Chunks;
    t.LevelCellTable = s.LevelCollisionGrid;
    t.LevelTriangleNormals = out.Normals;
    t.LevelTriangleRanges = out.Ranges;
    t.LevelMaterials = out.Materials;
    t.TextureSurfaceType = out.TextureSurfaces;
    t.SurfaceTypes = out.Surfaces;
    t.TextureFlags = std::span<const uint8_t>(s.TextureFlags, kMaxScenarioTextures);
    t.ObjectDefs = out.ObjectDefs;
    t.SceneObjects = out.SceneObjects;
    t.TrackObjects = out.TrackObjects;
    t.DynamicObjects = out.DynamicObjects;
    t.TreeCollisionShapes = out.TreeShapes;
    t.TrxCollisionShapes = out.TrxShapes;
    t.ModelCollisionShapes = out.ModelShapes;
    t.NamedObjBodies = out.NamedBodies;
    t.PropModels = out.Props.models;
    t.PropNodes = out.Props.nodes;
}

bool RefreshLevelDynamicObjects(LevelHandOver& out) {
    const ScenarioState& s = Scenario;
    // The size test also protects the loop below, which writes one chunk for each quad.
    if (out.DynamicObjectChanges == s.DynamicObjectChanges || out.Chunks.size() != s.Quads.size())
        return false;
    CopyDynamicObjects(s, out.DynamicObjects);
    for (size_t i = 0; i < s.Quads.size(); ++i) {
        // The chunks are changed in place, so the existing view of them stays valid.
        out.Chunks[i].firstDynamicObject = s.Quads[i].firstDynamicObject;
        out.Chunks[i].dynamicObjectCount = s.Quads[i].dynamicObjectCount;
    }
    // CopyDynamicObjects exchanged the storage, so the view must be taken again; a copy of the old
    // view made elsewhere no longer points at live placements.
    out.Tables.DynamicObjects = out.DynamicObjects;
    out.DynamicObjectChanges = s.DynamicObjectChanges;
    return true;
}

}  // namespace bm
