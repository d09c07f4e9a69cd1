#pragma once
// The records of the scenario tables that the terrain and object files fill:
// the grid cells (quads) with their ranges of dummies, the object
// definitions, the placed scene objects and the dummies (point lights and
// smoke or fire emitters). The tables themselves live in the scenario record
// (world/scenario.h).

#include <cstdint>

namespace bm {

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

// One kind of object: the model, tree or impostor that its name names.
struct ObjectDef {
    char name[32] = {};
    int16_t modelNumber = -1;  // model, tree or impostor by kind; -1 none
    int16_t kind = 0;
    // -1 never loose, -2 names beginning with "zus", else a class from 0 on
    // (classes above 1 have sounds).
    int16_t looseClass = -1;
    uint16_t value = 0;
    char firstSound[16] = {};
    char secondSound[16] = {};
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

}  // namespace bm
