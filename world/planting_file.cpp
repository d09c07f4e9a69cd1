/*
 * Reads a planting file into a set of tables and refuses it unless its indices stay inside them.
 * The header is checked first, then the sections are read in file order into a local set, then the
 * indices that link the tables are tested, and last the weights are normalised and the set is
 * moved to the caller. Later readers can therefore index the tables without checks of their own,
 * within the limits noted at the layer test. Small helpers decode short floats and enlarge the
 * maps of version 1.0.
 */
#include "world/planting_file.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "platform/byte_source.h"
#include "platform/log.h"

namespace bm {

PlantingData Planting;

// The records are read as raw bytes into these structs, so a changed field or added padding would
// shift everything read after it.
static_assert(sizeof(PlantKind) == kPlantKindRecordSize);
static_assert(sizeof(PlantGroup) == kPlantGroupRecordSize);
static_assert(sizeof(PlantMap) == kPlantMapRecordSize);
static_assert(sizeof(PlantCell) == kPlantCellRecordSize);

namespace {

struct PlantingHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t reserved;
    uint32_t nameBlockSize;
    uint32_t names;
    uint32_t kinds;
    uint32_t groups;
    uint32_t maps;
    uint32_t vertices;
    uint32_t triangles;
    uint32_t layers;
    uint32_t gridWidth;
    uint32_t gridHeight;
    uint32_t cells;
    uint32_t reserved2[2];
};
static_assert(sizeof(PlantingHeader) == kPlantingHeaderSize);

// A section of `count` records read straight into its table (the records
// have the file's layout).
template <typename Record>
bool ReadSection(ByteSource& source, std::vector<Record>& table, uint32_t count) {
    table.resize(count);
    return source.ReadExact(table.data(), static_cast<uint64_t>(count) * sizeof(Record));
}

// Version 1.1 maps have the layout of PlantMap and are read in one go. Version 1.0 maps are taken
// one by one, 256 bytes of texels and 4 of density, and enlarged on the way.
bool ReadMaps(ByteSource& source, std::vector<PlantMap>& maps, uint32_t count, bool version10) {
    if (!version10) return ReadSection(source, maps, count);
    maps.resize(count);
    for (PlantMap& map : maps) {
        uint32_t small[64];
        float density;
        if (!source.ReadExact(small, sizeof small) || !source.ReadExact(&density, sizeof density))
            return false;
        EnlargePlantMap(small, map.Texels);
        map.MapDensity = density;
    }
    return true;
}

// The bytes the sections of the header take after it.
uint64_t SectionBytes(const PlantingHeader& h, bool version10) {
    // The map size depends on the version; the wrong one would misjudge the file's length. The
    // 64-bit products cannot overflow with 32-bit counts.
    const uint64_t mapSize = version10 ? kPlantMapRecordSizeV10 : kPlantMapRecordSize;
    return uint64_t{h.nameBlockSize} + uint64_t{h.names} * 4 + uint64_t{h.kinds} * kPlantKindRecordSize +
           uint64_t{h.groups} * kPlantGroupRecordSize + uint64_t{h.maps} * mapSize +
           uint64_t{h.vertices} * kPlantVertexRecordSize + uint64_t{h.triangles} * kPlantTriangleRecordSize +
           uint64_t{h.layers} * kPlantLayerRecordSize + uint64_t{h.cells} * kPlantCellRecordSize;
}

// Whether [first, first + count) lies within a table of `size` records.
bool RangeFits(uint64_t first, uint64_t count, uint64_t size) {
    // Subtracting instead of adding avoids any wrap-around. An empty range may begin right at the
    // end: first 10, count 0 fits a table of 10.
    return first <= size && count <= size - first;
}

bool NamesFit(const PlantingData& d) {
    for (const uint32_t offset : d.NameOffsets) {
        if (offset >= d.NameBlockSize) return false;
        // The terminator has to lie inside the block, since Name() hands out a plain C string that
        // is read up to its zero.
        if (std::memchr(d.NameBlock.data() + offset, 0, d.NameBlockSize - offset) == nullptr) return false;
    }
    return true;
}

bool LayerFits(const PlantLayer& layer, const PlantingData& d) {
    if (layer.GroupIndex >= d.GroupCount) return false;
    // The maps its mode reads.
    int maps = 0;
    // In other modes no map is required, so their MapIndex values stay unchecked and must not be
    // used to index the maps.
    if (layer.LayerMode == kLayerModeBlend) maps = 3;
    if (layer.LayerMode == kLayerModeSingle) maps = 1;
    for (int m = 0; m < maps; ++m) {
        if (layer.MapIndex[m] >= d.MapCount) return false;
    }
    return true;
}

bool CellFits(const PlantCell& cell, const PlantingData& d) {
    // The order matters: the layer range is proved before the layers are added up, and the
    // triangle range before the triangles are read.
    if (!RangeFits(cell.FirstVertex, cell.VertexCount, d.VertexCount)) return false;
    if (!RangeFits(cell.FirstLayer, cell.LayerCount, d.LayerCount)) return false;
    uint64_t triangles = 0;
    // A cell stores just its first triangle; the count is the sum over its layers. Layers of 10
    // and 6 triangles starting at 100 need triangles 100 to 115.
    for (uint32_t l = 0; l < cell.LayerCount; ++l)
        triangles += d.Layers[cell.FirstLayer + l].TriangleCount;
    if (!RangeFits(cell.FirstTriangle, triangles, d.TriangleCount)) return false;
    for (uint64_t t = 0; t < triangles; ++t) {
        for (const uint16_t index : d.Triangles[cell.FirstTriangle + t].Index) {
            // Indices count from the cell's own first vertex, so the limit is the cell's vertex
            // count and not the size of the vertex table.
            if (index >= cell.VertexCount) return false;
        }
    }
    return true;
}

// Every index of the set against its table.
bool IndicesFit(const PlantingData& d) {
    if (!NamesFit(d)) return false;
    for (const PlantKind& kind : d.Kinds) {
        if (kind.NameIndex >= d.NameCount) return false;
    }
    for (const PlantGroup& group : d.Groups) {
        if (!RangeFits(group.FirstKind, group.KindCount, d.KindCount)) return false;
    }
    for (const PlantLayer& layer : d.Layers) {
        if (!LayerFits(layer, d)) return false;
    }
    for (const PlantCell& cell : d.Cells) {
        if (!CellFits(cell, d)) return false;
    }
    return true;
}

}  // namespace

float ShortFloatValue(uint16_t bits) {
    // 0x3E00 has exponent 15 and mantissa 512, giving 1536 * 2^-2 = 384; 0xBE00 is the same with
    // the sign bit set, -384.
    const int exponent = (bits >> 10) & 31;
    const int mantissa = bits & 1023;
    const float magnitude = exponent > 0 ? std::ldexp(static_cast<float>(mantissa + 1024), exponent - 17)
                                         : std::ldexp(static_cast<float>(mantissa), -16);
    return (bits & 0x8000u) != 0 ? -magnitude : magnitude;
}

uint32_t AverageColour(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFFu;
        const uint32_t cb = (b >> shift) & 0xFFu;
        // Halves round up, so 10 and 13 give 12. Two bytes of 255 give 255, so nothing carries
        // into the next byte.
        out |= ((ca + cb + 1) / 2) << shift;
    }
    return out;
}

void EnlargePlantMap(const uint32_t (&small)[64], uint32_t (&large)[256]) {
    // First pass: fills the even rows, putting the average with the right-hand neighbour between
    // texels. Bytes 10 and 20 become 10, 15, 20; the last column averages with column 0.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const uint32_t texel = small[r * 8 + c];
            large[(2 * r) * 16 + 2 * c] = texel;
            large[(2 * r) * 16 + 2 * c + 1] = AverageColour(texel, small[r * 8 + (c + 1) % 8]);
        }
    }
    // Second pass: each odd row averages the even rows above and below it, so the first pass must
    // be complete. Row 15 uses rows 14 and 0.
    for (int r = 0; r < 8; ++r) {
        const int row = 2 * r + 1;
        for (int c = 0; c < 16; ++c)
            large[row * 16 + c] = AverageColour(large[(row - 1) * 16 + c], large[((row + 1) % 16) * 16 + c]);
    }
}

void NormalisePlantWeights(PlantKind* kinds, uint32_t count) {
    float sum = 0.0f;
    for (uint32_t k = 0; k < count; ++k) {
        if (kinds[k].Weight < 0.0f) kinds[k].Weight = 0.0f;
        sum += kinds[k].Weight;
    }
    // Also true for a sum that is not a number. A group whose weights are all 0 stays that way
    // instead of being divided by 0.
    if (!(sum > 1e-32f)) return;
    // Weights 3, -1 and 1 end as 0.75, 0 and 0.25.
    const float scale = 1.0f / sum;
    for (uint32_t k = 0; k < count; ++k)
        kinds[k].Weight *= scale;
}

bool ReadPlanting(ByteSource& source, PlantingData& out) {
    PlantingHeader h;
    if (!source.ReadExact(&h, kPlantingHeaderSize)) return false;
    if (h.magic != kPlantingMagic) return false;
    if (h.version != kPlantingVersion10 && h.version != kPlantingVersion11) return false;
    const bool version10 = h.version == kPlantingVersion10;
    // Counts against the bytes present, before anything is allocated.
    if (SectionBytes(h, version10) > source.Remaining()) return false;
    // Multiplied in 64 bits, so a huge width and height cannot wrap round to match the cell count.
    if (uint64_t{h.gridWidth} * h.gridHeight != h.cells) return false;

    // Filled locally so that a failure at any later step leaves the caller's set untouched.
    PlantingData d;
    d.NameBlockSize = h.nameBlockSize;
    d.NameCount = h.names;
    d.KindCount = h.kinds;
    d.GroupCount = h.groups;
    d.MapCount = h.maps;
    d.VertexCount = h.vertices;
    d.TriangleCount = h.triangles;
    d.LayerCount = h.layers;
    d.GridWidth = h.gridWidth;
    d.GridHeight = h.gridHeight;
    d.CellCount = h.cells;
    if (!ReadSection(source, d.NameBlock, h.nameBlockSize) || !ReadSection(source, d.NameOffsets, h.names) ||
        !ReadSection(source, d.Kinds, h.kinds) || !ReadSection(source, d.Groups, h.groups) ||
        !ReadMaps(source, d.Maps, h.maps, version10) || !ReadSection(source, d.Vertices, h.vertices) ||
        !ReadSection(source, d.Triangles, h.triangles) || !ReadSection(source, d.Layers, h.layers) ||
        !ReadSection(source, d.Cells, h.cells)) {
        return false;
    }
    // Tested after all sections are in, because the records refer to tables both before and after
    // their own.
    if (!IndicesFit(d)) {
        LogLine("Planting: an index of the file lies outside its table\n");
        return false;
    }
    // Must follow the index test: the group's range is used here as a bare pointer and count into
    // the kinds.
    for (const PlantGroup& group : d.Groups)
        NormalisePlantWeights(d.Kinds.data() + group.FirstKind, group.KindCount);
    out = std::move(d);
    return true;
}

bool LoadPlanting(const char* path) {
    FileSource source(path);
    if (!source.IsOpen()) return false;
    const bool loaded = ReadPlanting(source, Planting);
    return loaded;
}

void FreePlanting() {
    // Assigning a fresh set frees the tables and resets the counts in one step, keeping the two in
    // agreement. Pointers obtained from Name() are invalid afterwards.
    Planting = PlantingData{};
}

}  // namespace bm
