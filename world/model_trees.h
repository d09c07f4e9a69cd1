#pragma once
// The table of the scenario's trees (".tree" files): 64 slots, each with two
// materials whose first textures the model loader may share (and the tree
// loader shares the models' textures likewise). The tree reader fills it;
// until then it stays empty.
//
// Thread rule: as the model table (world/model_table.h).

#include <cstdint>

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

}  // namespace bm
