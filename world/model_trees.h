#pragma once
// The tables of the scenario's trees: the ".tree" models (64 slots, each
// with two materials whose first textures the model loader may share, and
// the tree loader shares the models' textures likewise) and their ".trx"
// impostors (64 slots, up to three detail levels in two part lists). The
// tree readers fill them; until then they stay empty.
//
// Thread rule: as the model table (world/model_table.h).

#include <cstdint>
#include <vector>

#include "world/material_file.h"

namespace bm {

class VertexBuffer;
class IndexBuffer;
class CollisionShape;

inline constexpr int32_t kTreeSlotCount = 64;

struct TreeModel {
    VertexBuffer* vertexBuffer = nullptr;  // the 32-byte vertices
    VertexBuffer* leafBuffer = nullptr;    // the leaf centres
    IndexBuffer* indexBuffer = nullptr;    // 16-bit indices
    int32_t ranges[12] = {};               // values 8 and 9: first trunk vertex and trunk vertex count
    uint32_t drawValues[15] = {};          // for the draw passes
    Material materials[2];                 // ids 0 and 1
    int32_t vertexCount = 0;               // nA
    int32_t leafCount = 0;                 // nB
    int32_t indexCount = 0;                // nC
    float distances[3] = {};               // radius x 10, radius x 20, radius
    float trunkBox[6] = {};                // minimum x, y, z, maximum x, y, z
    float radius = 0.0f;
};

struct TreeModelTable {
    TreeModel* slots[kTreeSlotCount] = {};
    int32_t usedSlots = 0;
    CollisionShape* collision[kTreeSlotCount] = {};
};
extern TreeModelTable TreeModels;

// One part of a ".trx" part list: an indexed triangle list drawn from the
// list's vertices. The first index of a part of the second list counts from
// the start of the first list's indices.
struct TrxPart {
    int32_t material = 0;  // index into the slot's materials
    int32_t value = 0;     // stored for the draw passes
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t triangleCount = 0;
};

// A level record: serves the detail levels l with lowestLevel <= l < levelLimit.
struct TrxLevelRecord {
    int16_t firstPart = 0;
    int16_t partCount = 0;
    int16_t lowestLevel = 0;
    int16_t levelLimit = 0;
};

inline constexpr int32_t kTrxDetailLevels = 3;

struct TrxTreeModel {
    VertexBuffer* vertexBuffer = nullptr;  // 40-byte vertices (the model vertex layout), first list
    VertexBuffer* leafBuffer = nullptr;    // 48-byte leaf vertices, second list
    IndexBuffer* indexBuffer = nullptr;    // 16-bit indices of both lists, the first list first
    std::vector<Material> materials;
    std::vector<TrxPart> parts[2];          // the first and the second list
    std::vector<TrxLevelRecord> levels[2];  // the level records of each list
    float values[3] = {};                   // stored for the draw passes
    float radius = 0.0f;
    float scale = 1.0f;  // set by the scenario loader from the tree's radius
    // Per detail level 0, 1, 2: the level record of each list (-1 none), and
    // the effective level (-1 none; levels served by the same records share
    // the lowest such level above 0).
    int32_t levelRecord[kTrxDetailLevels][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    int32_t effectiveLevel[kTrxDetailLevels] = {-1, -1, -1};
    int32_t triangleSum = 0;  // triangles of the first level record of each list
};

struct TrxTreeModelTable {
    TrxTreeModel* slots[kTreeSlotCount] = {};
    int32_t usedSlots = 0;
    CollisionShape* collision[kTreeSlotCount] = {};
};
extern TrxTreeModelTable TrxTreeModels;

}  // namespace bm
