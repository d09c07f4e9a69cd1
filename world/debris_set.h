#pragma once
// The debris pieces that explosions throw: one model file,
// "stdstuff\truemmer.mox" (an ordinary model file of version 0x0200 or
// later with 16-bit indices, exactly one material and 1 to 64 nodes, each
// node a piece), read into a DebrisSet. Every vertex carries the number of
// its piece in its second coordinate pair, and each piece gets a start
// velocity and a spin from its node's local transform; the effects code
// moves the pieces by them.
//
// Thread rule: loaded on the race loading thread with the race, freed on
// the main thread by the race unload; the effects code reads a set only
// between the two.

#include <cstdint>

#include "world/material_file.h"

namespace bm {

class VertexBuffer;
class IndexBuffer;

inline constexpr int32_t kDebrisSetSlots = 64;
inline constexpr int32_t kMaxDebrisPieces = 64;
inline constexpr char kDebrisModelPath[] = "stdstuff\\truemmer.mox";
inline constexpr char kDebrisTexturesFolder[] = "stdstuff\\Textures";

struct DebrisSet {
    VertexBuffer* vertexBuffer = nullptr;  // the 40-byte model vertices, (piece, 0) as second pair
    IndexBuffer* indexBuffer = nullptr;    // 16-bit
    Material material;                     // textures folder "stdstuff\Textures"
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t pieceCount = 0;                         // 1 ... 64
    float pieceVelocity[kMaxDebrisPieces][3] = {};  // game units per second
    float pieceSpin[kMaxDebrisPieces][3] = {};      // axis times radians per second
};

struct DebrisSetTable {
    DebrisSet* slots[kDebrisSetSlots] = {};
    int32_t usedSlots = 0;
};
extern DebrisSetTable DebrisSets;

// Loads "stdstuff\truemmer.mox" with its material file into a new slot; the
// slot, or -1 (nothing left behind) for a missing or refused file, a full
// table or a device buffer that cannot be made. The colour set of the model
// load options picks the material's colours.
int32_t LoadDebrisModel();
// Loads a debris file of another path (tests and tools).
int32_t LoadDebrisModelFrom(const char* path);

// Releases a set with its textures and buffers; negative and empty slots are
// ignored.
void FreeDebrisModel(int32_t slot);

// A piece's start velocity (the node's translation x 50) and spin (its
// rotation as axis x angle, x 5) from the node's local matrix (rows,
// translation in the fourth row).
void ComputeDebrisPiece(const float local[16], float velocity[3], float spin[3]);

}  // namespace bm
