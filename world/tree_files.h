#pragma once
// The tree files of a scenario's "Objects" folder and their loaders into the
// tree tables (world/model_trees.h).
//
// ".tree" (little-endian):
//   0    "EERT"
//   4    nA: 32-byte vertices (the first nB are leaf vertices, whose x and z
//        are the offset from their leaf centre; the rest are trunk vertices)
//   8    nB: 16-byte leaf centres (x, y, z, one further value); leaf vertex i
//        belongs to centre i
//   12   nC: 16-bit triangle indices
//   16   two texture names of 64 bytes (materials 0 and 1)
//   144  twelve i32 range values (8 and 9: first trunk vertex and trunk
//        vertex count; 3 is read by the scenario loader)
//   192  fifteen 32-bit values for the draw passes
//   252  the vertices, the leaf centres, the indices
//
// ".trx", the impostor (little-endian): a 60-byte header ("!XRT", version
// 0x00010001, nV, nT, nP1, nL1, nF, nT2, nP2, nL2, nM, three floats, the
// radius), then nV 40-byte vertices (the model vertex layout), nT triangles
// (3 u16), nP1 parts of 24 bytes, nL1 level records of 8 bytes, nF 48-byte
// leaf vertices, nT2 triangles, nP2 parts, nL2 level records and nM material
// records of 336 bytes (of which only the first u32, the id, is used). The
// first list draws from the vertices, the second from the leaf vertices;
// a part's first index counts within its own list's triangles.
//
// The readers check every count against the bytes left (sizes in 64 bits),
// the leaf count against the vertex count, the trunk range and every index
// against the vertices, every part's vertex, index and material range and
// every level record's part range against their lists, and refuse what does
// not fit; nothing is left behind then.
//
// Loads run on the race loading thread with the scenario; the tables are
// freed by the scenario unload.

#include <cstdint>
#include <string>
#include <vector>

#include "world/model_trees.h"

namespace bm {

class ByteSource;
class VehicleTextureProvider;

inline constexpr uint32_t kTreeMagic = 0x54524545;  // "EERT"
inline constexpr uint32_t kTreeHeaderSize = 16;
inline constexpr uint32_t kTreeVertexSize = 32;
inline constexpr uint32_t kTreeCentreSize = 16;
inline constexpr uint32_t kTreeNameRecordSize = 64;
inline constexpr int32_t kTreeRangeCount = 12;
inline constexpr int32_t kTreeDrawValueCount = 15;
inline constexpr int32_t kTreeTrunkFirst = 8;  // range values of the trunk
inline constexpr int32_t kTreeTrunkCount = 9;
inline constexpr uint32_t kTrxMagic = 0x54525821;  // "!XRT"
inline constexpr uint32_t kTrxVersion = 0x00010001;
inline constexpr uint32_t kTrxHeaderSize = 60;
inline constexpr uint32_t kTrxVertexSize = 40;
inline constexpr uint32_t kTrxLeafVertexSize = 48;
inline constexpr uint32_t kTrxPartSize = 24;
inline constexpr uint32_t kTrxLevelSize = 8;
inline constexpr uint32_t kTrxMaterialSize = 336;

// Texture names keep this many characters.
inline constexpr size_t kTreeTextureNameLength = 31;

struct TreeVertex {
    float values[8];  // x, y, z first
};
static_assert(sizeof(TreeVertex) == kTreeVertexSize);

struct TreeLeafCentre {
    float x, y, z, value;
};
static_assert(sizeof(TreeLeafCentre) == kTreeCentreSize);

// A ".tree" file as read and checked.
struct TreeFileData {
    std::string textureNames[2];
    int32_t ranges[kTreeRangeCount] = {};
    uint32_t drawValues[kTreeDrawValueCount] = {};
    std::vector<TreeVertex> vertices;
    std::vector<TreeLeafCentre> centres;  // one per leaf vertex
    std::vector<uint16_t> indices;
};

// A leaf vertex of the impostor: the normal at 12 (computed by the loader)
// and the leaf position at 32.
struct TrxLeafVertex {
    float values[12];
};
static_assert(sizeof(TrxLeafVertex) == kTrxLeafVertexSize);
inline constexpr int kTrxLeafNormal = 3;    // float index of the normal
inline constexpr int kTrxLeafPosition = 8;  // float index of the position

struct TrxVertex {
    float values[10];
};
static_assert(sizeof(TrxVertex) == kTrxVertexSize);

// A ".trx" file as read and checked; the second list's parts already count
// their first index from the start of the first list.
struct TrxFileData {
    std::vector<TrxVertex> vertices;
    std::vector<uint16_t> indices[2];  // three per triangle, each list's own
    std::vector<TrxPart> parts[2];
    std::vector<TrxLevelRecord> levels[2];
    std::vector<TrxLeafVertex> leafVertices;
    std::vector<int32_t> materialIds;
    float values[3] = {};
    float radius = 0.0f;
};

enum class TreeFileError {
    None,
    ShortHeader,
    BadMagic,
    BadVersion,
    ShortFile,      // the sections need more bytes than are left
    TooManyLeaves,  // more leaf vertices than vertices
    TrunkRange,     // the trunk range outside the vertices
    Index,          // a triangle index at or above its vertex count
    PartVertices,   // a part's vertex range outside its list's vertices
    PartIndices,    // a part's index range outside its list's triangles
    PartMaterial,   // a part's material outside the materials
    LevelParts,     // a level record's part range outside its list's parts
    NoParts,        // neither list has a part
};
const char* TreeFileErrorName(TreeFileError error);

[[nodiscard]] TreeFileError ReadTreeFile(ByteSource& source, TreeFileData* data);
[[nodiscard]] TreeFileError ReadTrxFile(ByteSource& source, TrxFileData* data);

// Loads a ".tree" file into a slot of TreeModels; the slot or -1 (a missing
// or refused file, a full table or a device buffer that cannot be made).
// Texture names are looked up in texturesFolder (may be null); with a
// provider its textures are used instead.
int32_t LoadTree(const char* path, const char* texturesFolder, VehicleTextureProvider* provider);
void FreeTree(int32_t slot);

// Loads a ".trx" file (and its material file) into a slot of TrxTreeModels;
// the slot or -1.
int32_t LoadTrxTree(const char* path, const char* texturesFolder, VehicleTextureProvider* provider);
void FreeTrxTree(int32_t slot);

// The parts of the load that work on the CPU copy, for tests:
// Radius and trunk box of a tree (the box cut down to the trunk's base).
void ComputeTreeShape(const TreeFileData& data, TreeModel& tree);
// The level records per detail level and list, and the effective levels.
void ComputeTrxLevels(TrxTreeModel& trx);
// The leaf normals: from the centre of the leaf positions' box to each
// position, its height a quarter.
void ComputeLeafNormals(std::vector<TrxLeafVertex>& leaves);

}  // namespace bm
