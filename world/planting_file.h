#pragma once
// The planting file of a scenario variant,
// "Scenarios\%s\V%i\Extra\Planting.plg": where grass and small plants may
// grow. It lays a grid of square cells of 512 game units over the scenario,
// centred on the origin; each cell carries a small triangle mesh that
// follows the ground, and each run of its triangles (a layer) names the
// family of plant kinds that grows there, how densely and how large, and
// which colour maps tint and thin it.
// The plants themselves are made cell by cell at run time by the grass
// generator (world/grass.h).
//
// File, little-endian: a 64-byte header, then nine sections, each the plain
// concatenation of its records:
//   0  "mGlP"                    4  version 0x00010000 (1.0) or 0x00010001 (1.1)
//   8  reserved                 12  name block size in bytes
//  16  names    20 kinds    24 groups    28 colour maps    32 vertices
//  36  triangles    40 layers    44 grid width    48 grid height
//  52  cells    56  8 reserved bytes
// Sections: name block (zero-terminated texture names), name offsets (u32
// each), kinds (44 bytes), groups (8), colour maps (1,028 bytes; version 1.0
// stores 8 x 8 texels in 260 bytes, enlarged to 16 x 16 on reading),
// vertices (22), triangles (6), layers (12), cells (28). The records below
// give the fields.
//
// Cell (i, j) is record j * width + i; it covers x from (i - floor(width /
// 2)) * 512 and z from (j - floor(height / 2)) * 512, 512 units each way.
//
// Thread rule: LoadPlanting runs on the race loading thread during the
// scenario load, FreePlanting where the scenario unload runs; the main thread
// reads the set (through the grass generator) only between a finished load
// and the unload.

#include <cstdint>
#include <vector>

namespace bm {

class ByteSource;

inline constexpr uint32_t kPlantingMagic = 0x506C476Du;  // "mGlP"
inline constexpr uint32_t kPlantingVersion10 = 0x00010000u;
inline constexpr uint32_t kPlantingVersion11 = 0x00010001u;
inline constexpr uint32_t kPlantingHeaderSize = 64;
inline constexpr float kPlantCellEdge = 512.0f;  // game units

// Bytes of the records in the file.
inline constexpr uint32_t kPlantKindRecordSize = 44;
inline constexpr uint32_t kPlantGroupRecordSize = 8;
inline constexpr uint32_t kPlantMapRecordSize = 1028;    // version 1.1
inline constexpr uint32_t kPlantMapRecordSizeV10 = 260;  // version 1.0
inline constexpr uint32_t kPlantVertexRecordSize = 22;
inline constexpr uint32_t kPlantTriangleRecordSize = 6;
inline constexpr uint32_t kPlantLayerRecordSize = 12;
inline constexpr uint32_t kPlantCellRecordSize = 28;

// Layer modes that place plants.
inline constexpr uint8_t kLayerModeBlend = 0;   // blend of three colour maps
inline constexpr uint8_t kLayerModeSingle = 2;  // one colour map

// One kind of plant: its texture, the part of the texture it shows, its quad
// at size 1, its range of sizes and how often it grows within its group.
struct PlantKind {
    uint32_t NameIndex = 0;  // the texture: an index into the names
    float TexLeft = 0.0f;    // texture u of the left edge of the quad
    float TexTop = 0.0f;     // texture v of the top edge
    float TexRight = 0.0f;   // texture u of the right edge
    float TexBottom = 0.0f;  // texture v of the bottom edge (on the ground)
    float QuadWidth = 0.0f;
    float QuadHeight = 0.0f;
    float MinSize = 0.0f;
    float MaxSize = 0.0f;
    float Weight = 0.0f;     // within its group; normalised on reading
    uint32_t KindFlags = 0;  // bit 0: tinted by the colour maps
};

// The kinds FirstKind ... FirstKind + KindCount - 1.
struct PlantGroup {
    uint32_t FirstKind = 0;
    uint32_t KindCount = 0;
};

// A colour map of 16 x 16 texels 0xAARRGGBB, row by row, and its density.
struct PlantMap {
    uint32_t Texels[256] = {};
    float MapDensity = 0.0f;
};

// One vertex of a cell's mesh, as stored (22 bytes).
struct PlantVertex {
    uint16_t X = 0;     // x = cell minimum x - 768 + q * 2048 / 65535
    uint16_t Y = 0;     // y = MinY + q * (MaxY - MinY) / 65535
    uint16_t Z = 0;     // as x, with the cell's minimum z
    uint16_t MapU = 0;  // short floats: the first colour map coordinate
    uint16_t MapV = 0;
    uint16_t BlendU = 0;  // short floats: the blend map (map 2) coordinate
    uint16_t BlendV = 0;
    int8_t Normal[3] = {};      // each / 127
    uint8_t Blend1 = 0;         // first blend weight: value * 8 / 255 - 3.5
    uint8_t Blend2 = 0;         // second blend weight, likewise
    uint8_t Shade = 0;          // ground shade: 4.5 - value * 8 / 255
    uint16_t GroundColour = 0;  // 5-6-5 red, green, blue (red in the top bits)
};
static_assert(sizeof(PlantVertex) == kPlantVertexRecordSize);

// Three vertex indices, counted from the first vertex of the cell.
struct PlantTriangle {
    uint16_t Index[3] = {};
};
static_assert(sizeof(PlantTriangle) == kPlantTriangleRecordSize);

struct PlantLayer {
    uint16_t TriangleCount = 0;
    uint8_t LayerMode = 0;   // 0 three maps, 2 one map; other modes place nothing
    uint8_t GroupIndex = 0;  // the group of kinds that grows in the layer
    uint8_t MapIndex[3] = {};
    uint8_t TexScale = 0;  // s: second map coordinate = first * 2^((s - 100) / 20) + offset
    uint8_t UOffset = 0;   // offset of the second coordinate in 1/256
    uint8_t VOffset = 0;
    uint8_t DensityPercent = 0;  // share of the candidate places that may carry a plant
    uint8_t SizePercent = 0;     // size factor of every plant of the layer
};
static_assert(sizeof(PlantLayer) == kPlantLayerRecordSize);

// A cell's mesh: its vertices, and its layers with their triangles (its
// first layer uses the first TriangleCount triangles from FirstTriangle,
// the next layer the following ones).
struct PlantCell {
    float MinY = 0.0f;
    float MaxY = 0.0f;
    uint32_t FirstVertex = 0;
    uint32_t FirstTriangle = 0;
    uint32_t FirstLayer = 0;
    uint16_t VertexCount = 0;
    uint16_t LayerCount = 0;  // 0: the cell has no planting
    uint32_t CellSeed = 0;    // seed of the cell's random numbers
};

// The one planting set of the process; every table empty and every count 0
// while no planting is loaded. The counts are those of the header; each
// table holds exactly its count of records.
struct PlantingData {
    std::vector<char> NameBlock;
    std::vector<uint32_t> NameOffsets;  // where each name begins in the block
    std::vector<PlantKind> Kinds;
    std::vector<PlantGroup> Groups;
    std::vector<PlantMap> Maps;
    std::vector<PlantVertex> Vertices;
    std::vector<PlantTriangle> Triangles;
    std::vector<PlantLayer> Layers;
    std::vector<PlantCell> Cells;

    uint32_t NameBlockSize = 0;
    uint32_t NameCount = 0;
    uint32_t KindCount = 0;
    uint32_t GroupCount = 0;
    uint32_t MapCount = 0;
    uint32_t VertexCount = 0;
    uint32_t TriangleCount = 0;
    uint32_t LayerCount = 0;
    uint32_t GridWidth = 0;
    uint32_t GridHeight = 0;
    uint32_t CellCount = 0;

    // The texture name of a name index (the index must be below NameCount).
    const char* Name(uint32_t index) const { return NameBlock.data() + NameOffsets[index]; }
};
extern PlantingData Planting;

// The value of a 16-bit short float: bit 15 sign, bits 10 to 14 exponent e,
// bits 0 to 9 mantissa m; (m + 1024) * 2^(e - 17) for e > 0, m * 2^-16 for
// e = 0 (there are no infinities).
float ShortFloatValue(uint16_t bits);

// The colour halfway between two colours, byte by byte, (a + b + 1) / 2.
uint32_t AverageColour(uint32_t a, uint32_t b);

// A version 1.0 map of 8 x 8 texels enlarged to 16 x 16 with wrap-around:
// the file's texels at even rows and columns, the averages of their
// neighbours in between.
void EnlargePlantMap(const uint32_t (&small)[64], uint32_t (&large)[256]);

// Every negative weight of the group becomes 0; when the sum of the weights
// is above 1e-32 each is divided by it, otherwise they are left.
void NormalisePlantWeights(PlantKind* kinds, uint32_t count);

// Reads a planting file from its first byte into `out` (replacing what it
// held). False, with `out` unchanged, when the header is short, the magic or
// the version is wrong, or the file does not hold what its header promises:
// a section cut short, a cell count other than width x height, a name offset
// outside the name block or a name without its end there, a kind's name
// index, a group's kinds, a layer's group or (for the maps its mode reads) a
// map index outside their tables, a cell's vertices, layers or its layers'
// triangles outside theirs, or a triangle naming a vertex beyond its cell's
// vertex count.
[[nodiscard]] bool ReadPlanting(ByteSource& source, PlantingData& out);

// Reads the file of a game path into Planting; false when the file is
// missing or refused (Planting is left as it was then). The file is closed
// in every case.
[[nodiscard]] bool LoadPlanting(const char* path);

// Releases every table of Planting and sets every count to zero. The grass
// set-up built on it must be released first (ReleaseGrass).
void FreePlanting();

}  // namespace bm
