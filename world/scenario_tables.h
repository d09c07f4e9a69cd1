#pragma once
// The records of the scenario tables that the terrain and object files fill:
// the terrain chunks and the grid cells (quads) with their quad chunks and
// texture chunks, the object definitions, the placed scene objects, the
// dummies (point lights and smoke or fire emitters), the surfaces, the
// ambient emitters, the named objects, the texture animations and the static
// shadow. The tables themselves live in the scenario record
// (world/scenario.h).

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bm {

class VertexBuffer;
class IndexBuffer;
class Texture;

// Edge of a grid cell in game units; the grid is centred on the origin.
inline constexpr float kGridCellSize = 1024.0f;

// Object definition kinds that are no model object.
inline constexpr int16_t kObjectKindTree = 16;
inline constexpr int16_t kObjectKindTreeImpostor = 17;

// View distance of an object definition without an entry: drawn at any
// distance.
inline constexpr float kUnlimitedViewDistance = 100000000.0f;

// Dummy kinds.
inline constexpr uint32_t kDummyKindLight = 10;
inline constexpr uint32_t kDummyKindEmitter = 32;

// The terrain mesh: 64 chunks of vertices and one array of 16-bit indices.
inline constexpr int kTerrainChunkCount = 64;
inline constexpr uint32_t kTerrainVertexSize = 40;

// At most this many scenario textures; the slot, attribute, flag and
// surface tables have one entry per texture number.
inline constexpr uint32_t kMaxScenarioTextures = 256;

// Flags of a scenario texture slot.
inline constexpr uint8_t TexFlagForest = 1;
inline constexpr uint8_t TexFlagBSteig = 2;
inline constexpr uint8_t TexFlagLeitpl = 4;
inline constexpr uint8_t TexFlagFeldBremse = 8;

// A terrain vertex: the position in game units, then the attributes of the
// world renderer's terrain vertex declaration.
struct TerrainVertex {
    float position[3];
    uint8_t attributes[28];
};
static_assert(sizeof(TerrainVertex) == kTerrainVertexSize);

// One chunk of the terrain mesh: a vertex buffer that owns the system-memory
// copy of its vertices (the physics queries and the face normals read the
// copy), or nothing for an empty chunk.
struct TerrainChunk {
    VertexBuffer* buffer = nullptr;
    const TerrainVertex* vertices = nullptr;  // the buffer's copy
    uint32_t vertexCount = 0;
};

// The 64-byte head of the terrain table file (.qad).
struct QadHeader {
    uint32_t unused[2] = {};
    int32_t gridX = 0;  // cells along x
    int32_t gridZ = 0;  // cells along z
    uint32_t quadCount = 0;
    uint32_t quadChunkCount = 0;
    uint32_t textureCounts = 0;  // low 16 bits: texture names; high 16 bits: further names, not used
    uint32_t objectDefCount = 0;
    uint32_t triangleCount = 0;  // entries of the face-normal table
    uint32_t texChunkCount = 0;
    uint32_t sceneObjectCount = 0;
    uint32_t surfaceCount = 0;
    uint32_t collisionGridSize = 0;  // bytes
    uint32_t dummies = 0;            // low 24 bits: count; high 8 bits: record format
    uint32_t objectDefFormat = 0;
    uint32_t emitterCount = 0;

    uint32_t textureCount() const { return textureCounts & 0xFFFFu; }
    uint32_t furtherTextureCount() const { return textureCounts >> 16; }
    uint32_t dummyCount() const { return dummies & 0xFFFFFFu; }
    uint32_t dummyFormat() const { return dummies >> 24; }
};
static_assert(sizeof(QadHeader) == 64);

// One grid cell: cell (cx, cz) is entry cz * GX + cx.
struct TerrainQuad {
    uint16_t renderValue0 = 0;  // values of the world renderer
    uint16_t renderValue1 = 0;
    uint32_t firstTriangle = 0;  // base of the collision grid's triangle lists
    uint32_t renderValue2 = 0;
    uint32_t firstQuadChunk = 0;
    uint32_t quadChunkCount = 0;
    float visibility[4] = {};  // the world renderer's visibility test
    uint16_t value36 = 0;
    uint16_t value38 = 0;
    uint16_t firstTrackObject = 0;  // filled by the track loader
    uint16_t trackObjectCount = 0;
    int32_t firstDynamicObject = -1;  // the cell's dynamic-object list
    int32_t lastDynamicObject = 0;
    int32_t dynamicObjectCount = 0;
    uint16_t firstDummy = 0;  // the cell's dummies: a range of the dummy table
    uint16_t dummyCount = 0;
    uint16_t terrainChunk = 0;  // terrain chunk (0 ... 63) of the cell's triangles
};

// A run of triangles of one cell with one texture chunk.
struct QuadChunk {
    uint32_t firstTriangle = 0;
    uint32_t triangleCount = 0;
    int16_t texChunk = 0;
    int16_t terrainChunk = 0;  // after the load: the chunk of the quad that owns it
};

// Textures and material of a run of terrain triangles (the world renderer
// reads the values it does not name).
struct TexChunk {
    int16_t textures[4] = {};  // texture numbers, texture slots after the load
    uint16_t renderValues[3] = {};
    uint16_t material = 0;  // class = material >> 4
    uint32_t value16 = 0;
    float renderFloats[8] = {};
    uint32_t renderValues2[2] = {};
};
static_assert(sizeof(TexChunk) == 60);

// The unit normal of one terrain triangle (zero for a degenerate one).
struct TerrainNormal {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One kind of object: the model, tree or impostor that its name names.
struct ObjectDef {
    char name[32] = {};
    int16_t modelNumber = -1;  // model, tree or impostor by kind; -1 none
    int16_t kind = 0;
    // -1 never loose, -2 names beginning with "zus", else a class from 0 on
    // (classes above 1 have sounds).
    int16_t looseClass = -1;
    uint16_t value = 0;
    std::string firstSound;  // names under "Sounds\"
    std::string secondSound;
    int16_t firstSample = -1;
    int16_t secondSample = -1;
    float boundingRadius = 0.0f;                     // game units, set when the model is loaded
    float farViewDistance = kUnlimitedViewDistance;  // game units
    float nearViewDistance = kUnlimitedViewDistance;
};

// One placement of an object definition.
struct SceneObject {
    int16_t objectDef = -1;
    uint16_t value = 0;
    uint16_t namedObject = 0xFFFF;                    // 0xFFFF: no named object
    uint16_t hidden = 0;                              // the world renderer skips it when not 0
    float position[3] = {};                           // game units
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w
    float scale = 1.0f;
    float value2 = -1.0f;
    float bounds[6] = {};  // minimum x, y, z, maximum x, y, z in metres
};

// A placement that a mission script adds from a ".dyn" file (world/
// dynamic_objects.h). Free slots of the table chain through next.
struct DynamicObject {
    int16_t objectDef = -1;
    uint16_t value = 0xFFFF;
    float position[3] = {};                           // game units
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // quaternion x, y, z, w
    float scale = 1.0f;
    uint16_t inStaticShadow = 0;  // the point 6 units above the position, when added
    uint16_t hidden = 0;          // the world renderer skips it when not 0
    int32_t next = -1;            // the next object of the same grid cell (-1 end), or the next free slot
    int32_t value2 = -1;          // for the renderer, the physics queries and the triggers
    float bounds[6] = {};         // minimum x, y, z, maximum x, y, z in metres
};

// A point of the closed paths of the path objects (.sni file).
struct PathPoint {
    float x = 0.0f;  // game units
    float y = 0.0f;
    float z = 0.0f;
    float speed = 0.0f;     // km/h
    float turnRate = 0.0f;  // percent of a full turn per second
};

inline constexpr size_t kPathSoundNameSize = 32;

// A scenery model that travels along its own closed path (world/
// path_objects.h).
struct PathObject {
    int16_t pointCount = 0;
    int16_t model = -1;  // model table slot
    int16_t firstPoint = 0;
    int16_t orientationMode = 0;
    char soundName[kPathSoundNameSize] = {};  // always terminated; empty = no sound
    int16_t volume = 0;                       // percent
    int16_t pitch = 0;                        // percent
    int16_t referenceDistance = 0;
    float t = 0.0f;     // path parameter: point index and the fraction to the next
    float spin = 0.0f;  // radians
    int32_t sample = -1;
    int32_t voice = -1;
    float position[3] = {};
    // Row by row; its columns are the object's side, up and forward axes.
    float orientation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// A point light or a smoke or fire emitter of the scenario (the same record
// as the dummies inside models).
struct DummyNode {
    uint32_t kind = 0;
    float parameters[3] = {};
    uint32_t colour = 0;  // 0xAARRGGBB
    uint16_t value = 0;
    int16_t link = -1;
    float transform[16] = {};  // rows, translation in the last row
    float worldPosition[3] = {};
};

// The surface of a group of ground textures: the record as read, of which the
// car's wheel-surface code reads most fields.
inline constexpr size_t kSurfaceRecordSize = 156;
inline constexpr size_t kSurfaceNameSize = 64;
struct SurfaceType {
    std::array<uint8_t, kSurfaceRecordSize> record{};
    std::string name;  // the name field up to its terminator

    uint16_t U16(size_t offset) const {
        uint16_t v;
        std::memcpy(&v, record.data() + offset, 2);
        return v;
    }
    void SetU16(size_t offset, uint16_t v) { std::memcpy(record.data() + offset, &v, 2); }
    uint16_t flags() const { return U16(74); }  // bit 0: the wheel-surface code
    uint8_t value76() const { return record[76]; }
    // Terrain chunks of this surface are left out of the shadow-map pass.
    bool excludedFromShadowPass() const { return U16(144) != 0; }
};

// A sound placed in the scenario.
struct AmbientEmitter {
    float position[3] = {};  // game units
    std::string sampleName;  // file under "Sounds\" without extension
    int16_t volume = 0;
    int16_t pitch = 0;
    int16_t range = 0;
    int16_t sample = -1;  // until the emitter sounds are loaded
    int16_t voice = -1;
    uint16_t flags = 0;  // bit 0: a repeated one-shot instead of a loop
    int16_t minInterval = 0;
    int16_t maxInterval = 0;
    float timer = 0.0f;
};

// Move keys of a named object, kept for the replay.
struct PositionKey {
    float time = 0.0f;
    float start[3] = {};
    float target[3] = {};
    float initialVelocity[3] = {};
    float maxSpeed = 0.0f;
    float maxAcceleration = 0.0f;
    PositionKey* next = nullptr;
};
struct OrientationKey {
    float time = 0.0f;
    float start[4] = {};
    float target[4] = {};
    float maxAngularSpeed = 0.0f;
    float maxAngularAcceleration = 0.0f;
    uint8_t orientationKind = 0;
    OrientationKey* next = nullptr;
};

// Where a named object's placement comes from.
inline constexpr int16_t kNamedSourceSceneObject = 0;
inline constexpr int16_t kNamedSourceTrackObject = 1;
inline constexpr int16_t kNamedSourceDynamicObject = 2;

// A placement that scripts address by name and move.
struct NamedObj {
    int16_t sourceKind = kNamedSourceSceneObject;
    uint16_t sourceIndex = 0;
    uint32_t name = 0;  // offset of the zero-terminated name in the name pool
    int16_t positionMoveState = -1;
    int16_t orientationMoveState = -1;
    uint32_t moved = 0;
    float basePosition[3] = {};
    float baseOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float startPosition[3] = {};
    float startOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float targetPosition[3] = {};
    float targetOrientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float initialVelocity[3] = {};
    float velocity[3] = {};
    float angularVelocity[3] = {};
    float maxSpeed = 0.0f;
    float maxAngularSpeed = 0.0f;
    float maxAcceleration = 0.0f;
    float maxAngularAcceleration = 0.0f;
    uint8_t orientationKind = 0;
    float positionTiming[4] = {};
    float orientationTiming[4] = {};
    PositionKey* firstPositionKey = nullptr;
    PositionKey* lastPositionKey = nullptr;
    OrientationKey* firstOrientationKey = nullptr;
    OrientationKey* lastOrientationKey = nullptr;
};

// A texture animation of the world renderer: 67 fields of 32 bits (the
// texture transforms and the phase hold float bits).
inline constexpr int kUvAnimCount = 16;
inline constexpr int kUvAnimFieldCount = 67;
struct UvAnim {
    std::array<uint32_t, kUvAnimFieldCount> fields{};

    float Float(int field) const { return std::bit_cast<float>(fields[static_cast<size_t>(field)]); }
    void SetFloat(int field, float v) { fields[static_cast<size_t>(field)] = std::bit_cast<uint32_t>(v); }
};
// The defaults of a record (field 0 and fields 16 to 30 and 47 to 66); other
// fields are left as they are.
void InitUvAnim(UvAnim& record);

// ---- Static shadow -------------------------------------------------------------

// The 68-byte head of the static shadow map.
struct ShadowMapHeader {
    int32_t width = 0;
    int32_t height = 0;
    float uOffset = 0.0f;
    float uScale = 0.0f;
    float vOffset = 0.0f;
    float vScale = 0.0f;
    float depthOffset = 0.0f;
    float depthScale = 0.0f;
    float projection[9] = {};  // rows
};
static_assert(sizeof(ShadowMapHeader) == 68);

// Depths seen from the sun, rows of width values; empty without a map.
struct StaticShadowMap {
    ShadowMapHeader header;
    std::vector<float> StaticShadowGrid;
};

// One grid cell of the shadow geometry (cell (c, r) at r * GW + c).
struct ShadowCell {
    uint32_t buffer = 0;  // vertex buffer number
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t triangleCount = 0;  // 0: the cell casts nothing
    float bounds[4] = {};        // rectangle in x and z
};
static_assert(sizeof(ShadowCell) == 36);

inline constexpr uint32_t kMaxShadowBuffers = 64;

// The shadow-casting geometry of the scenery, cut into grid cells.
struct ShadowGeometry {
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    uint32_t cellCount = 0;
    float lightRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows
    std::vector<ShadowCell> cells;
    VertexBuffer* buffers[kMaxShadowBuffers] = {};
    uint32_t vertexCounts[kMaxShadowBuffers] = {};
    uint32_t bufferCount = 0;
    uint32_t indexCount = 0;
    IndexBuffer* indexBuffer = nullptr;
};

}  // namespace bm
