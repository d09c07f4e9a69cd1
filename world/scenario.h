#pragma once
// The process-wide state of the scenario world: which scenario variant is
// loaded, the look that its sky table and level file give, and its tables.
//
// Thread rule: LoadScenario fills the record on the race loading thread
// while the main thread only shows the loading page; the main thread reads
// it once the loader flags (race/race_loader.h) report a finished load, and
// UnloadScenario runs on whichever thread owns the race at that moment
// (the loading thread after a failed load, else the main thread). SkyVariant
// is advanced by the front end on the main thread before a load starts.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "physics/collision_shape.h"
#include "physics/rigid_body.h"
#include "race/race_info.h"
#include "world/scenario_tables.h"

namespace bm {

class ObjectCollisionReader;
class TrackObjectPlacements;

inline constexpr char kNoScenarioName[] = "nix";
// The size of the buffers that the scenario's file paths are built in, with
// the terminating zero.
inline constexpr size_t kPathSize = 260;
inline constexpr uint32_t kDefaultFogColour = 0x5B624B;

struct ScenarioState {
    // ---- Identity
    char ScenarioName[kScenarioNameSize] = "nix";  // "nix" while none is loaded
    int32_t ScenarioVariant = 1;                   // the V folder, 1 ... 3
    bool NightFlag = false;                        // the variant was chosen as the night one
    int32_t SkyVariant = -1;                       // lighting set of the race, -1 before the first race
    uint32_t SkyRandom = 0;                        // 24-bit draw of every load: the sky table's section
    bool ScenarioLoaded = false;                   // set as the last step of a successful load
    int32_t TrackNumber = 0;                       // for the track loader

    // ---- Look (sky table and level file); kept over an unload
    uint32_t FogColour = kDefaultFogColour;  // 0x00RRGGBB
    // Start view: position (game units), then a 3x3 rotation in file order.
    float StartCamera[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    float SunDirection[3] = {0.0f, 1.0f, 0.0f};  // unit length, y never negative
    // The two colour masks of the world pass, null when missing. Released by
    // the next load (or ReleaseColorMasks).
    Texture* ColorMaskTexture = nullptr;
    Texture* ColorMaskMapTexture = nullptr;

    // ---- Static shadow (optional files; empty without them)
    StaticShadowMap ShadowMap;
    ShadowGeometry ShadowGeo;

    // ---- Terrain geometry (.geo)
    uint32_t ScenarioDataVersion = 0;  // for the track-object loader
    TerrainChunk TerrainChunks[kTerrainChunkCount] = {};
    std::vector<uint16_t> TerrainIndices;       // three per triangle
    IndexBuffer* TerrainIndexBuffer = nullptr;  // null when its creation failed
    float TerrainMinY = 100000.0f;
    float TerrainMaxY = -100000.0f;

    // ---- Terrain tables (.qad)
    uint32_t QadVersion = 0;  // 0 for a file without magic
    QadHeader Qad;
    int32_t GX = 0;                  // grid cells along x
    int32_t GZ = 0;                  // grid cells along z
    std::vector<TerrainQuad> Quads;  // GX * GZ cells, row by row
    std::vector<QuadChunk> QuadChunks;
    std::vector<TexChunk> TexChunks;
    std::vector<uint8_t> LevelCollisionGrid;        // read by the physics level queries
    std::vector<uint64_t> TerrainSortList;          // the world renderer's, one entry per quad chunk
    std::vector<TerrainNormal> TerrainFaceNormals;  // one per triangle
    // The names of the file, kept until the textures and the object models
    // are loaded.
    std::vector<std::string> QadTextureNames;
    std::vector<std::string> QadObjectNames;

    // ---- Scenario textures (slots given out densely from 0)
    std::vector<Texture*> ScenarioTextures;
    uint32_t TextureAttributes[kMaxScenarioTextures] = {};  // from the texture files' headers
    uint8_t TextureFlags[kMaxScenarioTextures] = {};        // TexFlag... per slot

    // ---- Object tables (.qad)
    std::vector<ObjectDef> ObjectDefs;
    std::vector<SceneObject> SceneObjects;
    std::vector<DummyNode> Dummies;
    std::vector<SurfaceType> Surfaces;
    uint16_t SurfaceByTexture[kMaxScenarioTextures] = {};  // surface number per texture number
    std::vector<AmbientEmitter> AmbientEmitters;
    // Refilled by every load; their defaults hold from the program start.
    UvAnim UvAnims[kUvAnimCount];

    // ---- Named objects: the name pool (zero-terminated names), one record
    // and one body per named object, in the same order.
    std::vector<char> NamePool;
    std::vector<NamedObj> NamedObjects;
    std::vector<std::unique_ptr<RigidBody>> NamedObjectBodies;

    // ---- Object models (world/scenario_objects.h)
    int32_t StartzModel = -1;       // model of the definition named "Startz", -1 none
    int32_t RichtungspfModel = -1;  // model of the definition named "Richtungspf", -1 none
    // The 1 x 1 x 1 box of the loose-object pool, made by every load.
    std::unique_ptr<CollisionShape> UnitBox;
    // Where the collision files come from; null: the physics' reader.
    ObjectCollisionReader* CollisionReader = nullptr;

    // ---- Dynamic objects (world/dynamic_objects.h): capacity slots (a
    // multiple of 256), of which DynamicObjectCount are used; free slots are
    // chained from FirstFreeDynamicObject in increasing order.
    std::vector<DynamicObject> DynamicObjects;
    int32_t DynamicObjectCount = 0;
    int32_t FirstFreeDynamicObject = -1;
    // Counts every adding and clearing of dynamic objects (the physics'
    // view of the level follows them).
    uint32_t DynamicObjectChanges = 0;

    // ---- Path objects (world/path_objects.h) and the points of their paths
    std::vector<PathObject> PathObjects;
    std::vector<PathPoint> PathPoints;

    // The race's track objects as named objects and bounds reach them; null
    // while there are none (the race load hands them in).
    TrackObjectPlacements* TrackObjects = nullptr;

    ScenarioState();
};
extern ScenarioState Scenario;

// Tests: the start state (the colour masks are released first).
void ResetScenarioStateForTesting();

}  // namespace bm
