#pragma once
// The loaded scenario's level as the physics reads it: the race load builds
// a LevelTables view (physics/level_tables.h) of the scenario's terrain,
// collision grid, surfaces and placed objects and hands it to RaceLevel.
// Most tables are views of the scenario's own arrays; what the physics reads
// in another form (chunks, triangle ranges, materials, normals, surfaces,
// object definitions and placements) is converted into the record's own
// storage, which must stay alive while RaceLevel holds the view.
//
// Surface records carry no solidity field of their own: a texture that only
// water materials use (classes 0x150 ... 0x15F) gets a non-solid surface, so
// the physics treats its triangles as water; every other texture keeps its
// surface and is solid.
//
// Thread rule: as the scenario (the race loading thread builds it after the
// scenario load; the main thread reads it once the load is done).

#include <vector>

#include "physics/level_tables.h"
#include "world/prop_models.h"

namespace bm {

struct LevelHandOver {
    LevelTables Tables;

    std::vector<LevelChunk> Chunks;
    std::vector<LevelTriangleRange> Ranges;
    std::vector<LevelMaterial> Materials;
    std::vector<Vec3> Normals;
    std::vector<int16_t> TextureSurfaces;
    std::vector<LevelSurfaceType> Surfaces;
    std::vector<LevelObjectDef> ObjectDefs;
    std::vector<LevelPlacement> SceneObjects;
    std::vector<LevelPlacement> TrackObjects;
    std::vector<LevelPlacement> DynamicObjects;
    std::vector<const CollisionShape*> TreeShapes;
    std::vector<const CollisionShape*> TrxShapes;
    std::vector<const CollisionShape*> ModelShapes;
    std::vector<RigidBody*> NamedBodies;
    PropModelTables Props;  // the loose props' records of the loaded models
    // The scenario's count of dynamic-object changes the placements show.
    uint32_t DynamicObjectChanges = 0;

    // Everything empty again (after RaceLevel was cleared).
    void Clear();
};

// Fills the record from the loaded scenario (world/scenario.h), its track
// objects (Scenario.TrackObjects, none when null), the model and tree
// tables and the loose props' records of the loaded models.
void BuildLevelTables(LevelHandOver& out);

// The dynamic objects again after a script added or cleared some: every
// placement from the scenario's table (an object still in its slot keeps
// what the physics made of it, such as being knocked loose) and the chunks'
// lists of them. False (nothing changed) when the scenario's objects are
// those of the record, or the record is not of the scenario's grid.
[[nodiscard]] bool RefreshLevelDynamicObjects(LevelHandOver& out);

}  // namespace bm
