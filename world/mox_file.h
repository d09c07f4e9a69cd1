#pragma once
// The ".mox" model file (little-endian, sections without gaps):
//   header (32 bytes): "!XOM", version word (high 16 bits the version, low
//     16 bits flags; bit 0 selects 32-bit indices), vertex, triangle, part,
//     material, node and dummy counts (u32 each);
//   vertices (40 bytes each), triangles (3 indices of 16 or 32 bits), parts
//   (six u16 before version 0x0200, else six u32), materials (336 bytes, of
//   which only the first u32, the id, is used), nodes (196 bytes), dummies
//   (88 bytes, version 0x0202 and later).
// A file whose version word has the high half 1 is a legacy file: version
// 0x0100, 16-bit indices, no nodes and no dummies whatever its header says.
// A node count below 1 means the file has no node records.
//
// ReadMoxFile checks the whole file before anything is kept: every section
// against the bytes left (sizes in 64 bits), every index against what it
// indexes, and the node tree for links that reach a node twice.

#include <cstdint>
#include <vector>

#include "world/model_records.h"

namespace bm {

class ByteSource;

inline constexpr uint32_t kMoxMagic = 0x4D4F5821;  // "!XOM"
inline constexpr uint32_t kMoxHeaderSize = 32;
inline constexpr uint32_t kMoxVertexSize = 40;
inline constexpr uint32_t kMoxMaterialSize = 336;
inline constexpr uint32_t kMoxNodeSize = 196;
inline constexpr uint32_t kMoxDummySize = 88;
inline constexpr int32_t kMoxLegacyVersion = 0x0100;
inline constexpr int32_t kMoxWidePartsVersion = 0x0200;  // parts of six u32 from here on
inline constexpr int32_t kMoxDummyVersion = 0x0202;      // dummies from here on
// Node links are 16-bit: larger node (and part) counts cannot be linked.
inline constexpr int64_t kMoxMaxNodes = 32767;
inline constexpr int64_t kMoxMaxParts = 32767;

struct MoxHeader {
    uint32_t magic = 0;
    uint32_t versionWord = 0;
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t partCount = 0;
    uint32_t materialCount = 0;
    uint32_t nodeCount = 0;
    uint32_t dummyCount = 0;
};

// Why a file was refused.
enum class MoxError {
    None,
    ShortHeader,
    BadMagic,
    TooManyNodes,   // more than 32767 node records
    TooManyParts,   // more than 32767 parts
    ShortFile,      // the sections need more bytes than the file has
    TriangleIndex,  // an index at or above the vertex count
    PartTriangles,  // a part's triangle range outside the triangles
    PartVertices,   // a part's vertex range outside the vertices (or first > last)
    PartMaterial,   // a part's material index at or above the material count
    NodeLink,       // a parent, child or sibling link outside -1 ... count - 1
    NodeParts,      // a node's part range outside the parts
    NodeCycle,      // child and sibling links reach a node twice from node 0
};
const char* MoxErrorName(MoxError error);

struct MoxFileData {
    MoxHeader header;
    int32_t version = 0;  // 0x0100 for a legacy file
    bool index32 = false;
    std::vector<MoxVertex> vertices;
    std::vector<uint32_t> indices;  // 3 per triangle
    std::vector<ModelPart> parts;
    std::vector<int32_t> materialIds;
    std::vector<ModelNode> nodes;    // empty when the file has no node records
    std::vector<DummyNode> dummies;  // link holds the node number from the file
};

// Reads the 32-byte header: ShortHeader or BadMagic, else None.
[[nodiscard]] MoxError ReadMoxHeader(ByteSource& source, MoxHeader* header);

// Reads and checks a whole file; MoxError::None when it is sound (data then
// holds it), else the first fault found (data is unspecified).
[[nodiscard]] MoxError ReadMoxFile(ByteSource& source, MoxFileData* data);

}  // namespace bm
