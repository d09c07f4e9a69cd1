#pragma once
// The level as the world pass draws it: the scenario's grid cells (chunks),
// their triangle ranges and the ranges' materials, checked once when the
// level reaches the renderer (AssignWorldLevel) and from then on the only
// way the pass reads them.
//
// The scenario tables (world/scenario.h) hold the level as read from its
// files; their fields for the renderer are read here as follows:
//   grid cell (TerrainQuad)   renderValue0 and renderValue1: first scene
//                             object and scene-object count; visibility:
//                             bounding sphere (centre x, y, z, radius);
//                             firstQuadChunk and quadChunkCount: the ranges;
//                             firstTrackObject, trackObjectCount, the
//                             dynamic-object list and the dummy run as named;
//   range (QuadChunk)         firstTriangle, triangleCount, texChunk (the
//                             material) and terrainChunk (the vertex buffer);
//   material (TexChunk)       textures: the scenario texture slots of stages
//                             0, 2, 4 and 6; material >> 4: the class;
//                             the low 16 bits of value16: the texture
//                             animation (-1 none; 0 in files without
//                             animations); renderFloats 0 to 3 and 4 to 7:
//                             "TexUVMod1" and "TexUVMod2", renderValues2 0
//                             and 1 their identities.
//
// The check drops (and counts and logs) every range whose material, vertex
// buffer or triangles are out of bounds, or whose indices reach past its
// vertex buffer; cuts a chunk's range run to the ranges that exist; and
// gives a material without a valid texture slot, class or animation a null
// texture, no draw, or no animation. Object runs and dummy runs are bounded
// where they are walked, because their tables change while a race runs.
//
// Thread rule: assigned on the race loading thread after the scenario load
// (the main thread draws no race meanwhile), cleared before the scenario is
// unloaded; read by the main thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bm {

class Texture;
class VertexBuffer;
class IndexBuffer;

inline constexpr int32_t kLevelVertexBuffers = 64;
inline constexpr int32_t kMaterialClassCount = 28;
inline constexpr int32_t kWaterMaterialClass = 21;

// Groups of the material classes.
inline constexpr uint8_t kGroupOpaque = 1;
inline constexpr uint8_t kGroupAlphaTested = 2;
inline constexpr uint8_t kGroupDecal = 4;
inline constexpr uint8_t kGroupWater = 8;

// One entry of the material class table: group, vertex and pixel program,
// the texture stages it binds (bit 2j for texture j) and the UV modifiers it
// sets (bit 0 the first, bit 1 the second).
struct MaterialClassInfo {
    uint8_t group;
    uint8_t vertexProgram;
    uint8_t pixelProgram;
    uint8_t textureMask;
    uint8_t uvModifiers;
};
extern const MaterialClassInfo kMaterialClasses[kMaterialClassCount];
// The class table of the shadow views (vertex program, pixel program,
// texture mask, UV modifiers; the group as above).
extern const MaterialClassInfo kShadowMaterialClasses[kMaterialClassCount];

struct LevelView {
    struct Chunk {
        float centre[3] = {};
        float radius = 0.0f;
        int32_t firstRange = 0;
        int32_t rangeCount = 0;
        int32_t firstSceneObject = 0;
        int32_t sceneObjectCount = 0;
        int32_t firstTrackObject = 0;
        int32_t trackObjectCount = 0;
        int32_t firstDynamicObject = -1;
        int32_t dynamicObjectCount = 0;
        int32_t firstDummy = 0;
        int32_t dummyCount = 0;
    };
    struct Material {
        Texture* textures[4] = {};   // stages 0, 2, 4, 6; null none
        int32_t materialClass = -1;  // -1: not drawn
        uint8_t group = 0;
        int32_t uvAnim = 0;  // 0 ... 15 (0: no animation)
        float uvModifier1[4] = {};
        float uvModifier2[4] = {};
        uint32_t uvModifier1Id = 0;
        uint32_t uvModifier2Id = 0;
        bool castsNoShadow = false;  // the ground of its first texture casts no shadow
    };
    struct Range {
        uint32_t firstIndex = 0;  // first triangle x 3
        uint32_t triangleCount = 0;
        int32_t material = 0;
        int32_t vertexBuffer = 0;
        bool valid = false;  // false: dropped by the check
    };

    bool loaded = false;
    int32_t halfWidth = 0;      // W: chunk columns
    int32_t halfDepth = 0;      // H: chunk rows
    std::vector<Chunk> chunks;  // W x H, column + W x row
    std::vector<Range> ranges;
    std::vector<Material> materials;
    VertexBuffer* vertexBuffers[kLevelVertexBuffers] = {};
    int32_t vertexCounts[kLevelVertexBuffers] = {};
    IndexBuffer* indexBuffer = nullptr;
    // The model of the object definition named "Richtungspf" (drawn only
    // with the driving aid 2), -1 none.
    int32_t directionArrowModel = -1;
    int32_t droppedRanges = 0;

    const Chunk* ChunkAt(int32_t column, int32_t row) const {
        if (column < 0 || row < 0 || column >= halfWidth || row >= halfDepth) return nullptr;
        return &chunks[static_cast<size_t>(column) +
                       static_cast<size_t>(halfWidth) * static_cast<size_t>(row)];
    }
};
extern LevelView WorldLevel;

// Checks and takes the loaded scenario's level (world/scenario.h) and the
// track objects' cell runs; false (and nothing kept) when its grid does not
// match its cell table. Logs every dropped range and refused value.
[[nodiscard]] bool AssignWorldLevel();
// Forgets the level: nothing of it is drawn until the next assignment.
void ClearWorldLevel();

}  // namespace bm
