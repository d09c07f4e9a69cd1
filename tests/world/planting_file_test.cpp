// The planting file: its records, the enlargement of version 1.0 maps, the
// weight normalisation, and the refusal of files that do not hold what
// their header promises.
#include "world/planting_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "tests/support/mutations.h"
#include "tests/world/planting_fixture.h"

namespace bm {
namespace {

using test::PlgFile;
using test::ReadBytes;

// The sixteen bits are one sign bit, five exponent bits and ten mantissa bits. Exponent e from 1
// to 31 gives (m + 1024) 2^(e - 17), and e = 0 drops the implied 1024 while keeping the scale of e
// = 1. For example 0x1E00 has e = 7 and m = 512, so 1536 / 1024 = 1.5. No exponent is kept for
// infinity or NaN, which is why every case must also be finite.
TEST(ShortFloatTest, ExponentMantissaAndSign) {
    struct Case {
        uint16_t bits;
        float value;
    };
    const Case cases[] = {
        {0x0000, 0.0f},
        {0x0001, 1.0f / 65536.0f},  // e = 0: m 2^-16
        {0x03FF, 1023.0f / 65536.0f},
        {0x0400, 1024.0f / 65536.0f},  // e = 1: (m + 1024) 2^-16
        {0x1C00, 1.0f},                // e = 7: 1024 2^-10
        {0x1E00, 1.5f},
        {0x9C00, -1.0f},
        {0x7FFF, 2047.0f * 16384.0f},  // e = 31 is an ordinary exponent
        {0x8000, -0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortFloatValue(c.bits), c.value) << std::hex << c.bits;
        EXPECT_TRUE(std::isfinite(ShortFloatValue(c.bits)));
    }
    // The writer's encoding comes back.
    for (const float v : {0.0f, 0.25f, 0.5f, 1.0f, 3.75f, -2.5f, 100.0f})
        EXPECT_EQ(ShortFloatValue(test::EncodeShortFloat(v)), v) << v;
}

// Two fields are changed before the file is built, so that the test can tell the record it reads
// from a neighbour filled with the same defaults. The counts follow from the small file: a mesh of
// 2 x 2 squares has 3 x 3 = 9 vertices and 8 triangles, and both layers cover it, which makes 16
// triangles.
TEST(PlantingFileTest, RecordsAreReadFieldByField) {
    PlgFile f = test::SmallPlanting();
    f.vertices[4].normal[0] = -127;
    f.vertices[4].colour = 0xF81F;
    PlantingData d;
    ASSERT_TRUE(ReadBytes(f.Build(), d));
    // "grass.tga" takes 10 bytes with its terminator and "flowers.tga" takes 12, so the block
    // holds 22.
    EXPECT_EQ(d.NameBlockSize, 22u);
    EXPECT_EQ(d.NameCount, 2u);
    EXPECT_STREQ(d.Name(0), "grass.tga");
    EXPECT_STREQ(d.Name(1), "flowers.tga");
    ASSERT_EQ(d.Kinds.size(), 3u);
    EXPECT_EQ(d.Kinds[2].NameIndex, 1u);
    EXPECT_EQ(d.Kinds[2].TexLeft, 0.5f);
    EXPECT_EQ(d.Kinds[2].QuadWidth, 20.0f);
    EXPECT_EQ(d.Kinds[2].QuadHeight, 10.0f);
    EXPECT_EQ(d.Kinds[2].KindFlags, 1u);
    ASSERT_EQ(d.Groups.size(), 2u);
    EXPECT_EQ(d.Groups[1].FirstKind, 1u);
    EXPECT_EQ(d.Groups[1].KindCount, 2u);
    ASSERT_EQ(d.Maps.size(), 2u);
    // Index 255 is the last texel of a 16 x 16 map, so a map read too short or at the wrong stride
    // shows here.
    EXPECT_EQ(d.Maps[1].Texels[255], 0x80FF0000u);
    EXPECT_EQ(d.Maps[1].MapDensity, 0.5f);
    ASSERT_EQ(d.Vertices.size(), 9u);
    // A negative value proves that normals are read as signed bytes; read as unsigned, this one
    // would be 129.
    EXPECT_EQ(d.Vertices[4].Normal[0], -127);
    EXPECT_EQ(d.Vertices[4].GroundColour, 0xF81Fu);
    EXPECT_EQ(d.Vertices[4].X, f.vertices[4].x);
    ASSERT_EQ(d.Triangles.size(), 16u);
    EXPECT_EQ(d.Triangles[15].Index[2], f.triangles[15].c);
    ASSERT_EQ(d.Layers.size(), 2u);
    EXPECT_EQ(d.Layers[0].LayerMode, 0);
    EXPECT_EQ(d.Layers[0].GroupIndex, 1);
    EXPECT_EQ(d.Layers[0].TriangleCount, 8);
    EXPECT_EQ(d.Layers[1].MapIndex[0], 1);
    EXPECT_EQ(d.Layers[1].DensityPercent, 100);
    ASSERT_EQ(d.Cells.size(), 2u);
    EXPECT_EQ(d.GridWidth, 2u);
    EXPECT_EQ(d.GridHeight, 1u);
    EXPECT_EQ(d.Cells[0].MinY, 5.0f);
    EXPECT_EQ(d.Cells[0].VertexCount, 9);
    EXPECT_EQ(d.Cells[0].LayerCount, 2);
    EXPECT_EQ(d.Cells[0].CellSeed, 1234u);
    EXPECT_EQ(d.Cells[1].LayerCount, 0);
}

// Loading divides each kind's weight by the sum over its group, after raising negatives to 0.
// Weights 1 and 3 sum to 4 and become 0.25 and 0.75. The division happens only when the sum is
// above 1e-32, so a group without usable weights never divides by zero.
TEST(PlantingFileTest, WeightsAreNormalisedPerGroup) {
    struct Case {
        std::vector<float> weights;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{1.0f, 3.0f}, {0.25f, 0.75f}}, {{0.0f, 0.0f}, {0.0f, 0.0f}},  // no division
        {{-1.0f, -2.0f}, {0.0f, 0.0f}},  // negatives become 0, then nothing to divide
        {{-1.0f, 2.0f}, {0.0f, 1.0f}},  {{1e-33f, 1e-33f}, {1e-33f, 1e-33f}},  // a sum at most 1e-32 is left
    };
    for (const Case& c : cases) {
        PlgFile f = test::SmallPlanting();
        // Kinds 1 and 2 are exactly the members of group 1, so the two weights of a case are
        // normalised against each other and nothing else.
        f.kinds[1].weight = c.weights[0];
        f.kinds[2].weight = c.weights[1];
        PlantingData d;
        ASSERT_TRUE(ReadBytes(f.Build(), d));
        EXPECT_EQ(d.Kinds[1].Weight, c.expected[0]) << c.weights[0] << " " << c.weights[1];
        EXPECT_EQ(d.Kinds[2].Weight, c.expected[1]) << c.weights[0] << " " << c.weights[1];
        // Kind 0 is alone in group 0 and its weight is 1 / 1, whatever the other group holds; a
        // sum taken over all kinds would change it.
        EXPECT_EQ(d.Kinds[0].Weight, 1.0f) << "a group of one";
    }
}

// A version 1.0 map holds 8 x 8 texels and is enlarged to 16 x 16 on loading. Stored texels land
// on even rows and even columns, odd columns average their left and right neighbours, and odd rows
// average the rows above and below. Both directions wrap around, so the last column and row blend
// with the first.
TEST(PlantingFileTest, Version10MapsAreEnlargedWithWrapAround) {
    PlgFile f = test::SmallPlanting(test::kPlgVersion10);
    // Rows alternate two colours along the row; every row has its own pair.
    std::vector<uint32_t> small(64);
    // Because every row has its own pair of colours, a wrap that ran on into the next row's first
    // texel instead of returning to its own row would give a different average.
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c)
            small[r * 8 + c] = c % 2 == 0 ? 0xFF000000u + r * 0x101010u : 0x01FFFFFFu - r * 0x000102u;
    }
    small[7] = 0x10203040u;  // row 0, column 7: averaged with column 0
    f.maps[0] = {small, 0.75f};
    PlantingData d;
    ASSERT_TRUE(ReadBytes(f.Build(), d));
    const uint32_t* n = d.Maps[0].Texels;
    EXPECT_EQ(d.Maps[0].MapDensity, 0.75f);
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
            // Small texel (r, c) must arrive unchanged at row 2r, column 2c, so (3, 5) is found at
            // 6 * 16 + 10 = 106.
            EXPECT_EQ(n[(2 * r) * 16 + 2 * c], small[r * 8 + c]);
            EXPECT_EQ(n[(2 * r) * 16 + 2 * c + 1],
                      AverageColour(small[r * 8 + c], small[r * 8 + (c + 1) % 8]));
        }
    }
    // Byte-wise rounded averages.
    EXPECT_EQ(AverageColour(0xFF000000u, 0x01FFFFFFu), 0x80808080u);
    // The low byte is (1 + 2 + 1) / 2 = 2, so halves round up; truncation would give 1.
    EXPECT_EQ(AverageColour(0x00000001u, 0x00000002u), 0x00000002u);
    EXPECT_EQ(n[15], AverageColour(0x10203040u, small[0]));  // column 15 wraps to column 0
    for (uint32_t c = 0; c < 16; ++c) {
        // Odd rows are checked against the enlarged rows, including their odd columns. A texel odd
        // in both directions is therefore an average of two averages, rounded twice, and not one
        // average of four stored texels.
        EXPECT_EQ(n[1 * 16 + c], AverageColour(n[c], n[2 * 16 + c]));
        EXPECT_EQ(n[15 * 16 + c], AverageColour(n[14 * 16 + c], n[c])) << "row 15 averages rows 14 and 0";
    }
}

// An empty planting file is valid, while another version, another first byte or a shortened header
// is refused.
TEST(PlantingFileTest, HeaderRulesAndAnEmptyFile) {
    PlantingData d;
    // Every count zero: loads, nothing allocated.
    PlgFile empty;
    ASSERT_TRUE(ReadBytes(empty.Build(), d));
    EXPECT_TRUE(d.NameBlock.empty());
    EXPECT_TRUE(d.Cells.empty());
    EXPECT_EQ(d.GridWidth, 0u);
    // Versions 1.0 and 1.1 only.
    for (const uint32_t version : {0x00010002u, 0x00000001u, 0x00020000u}) {
        PlgFile f;
        f.version = version;
        EXPECT_FALSE(ReadBytes(f.Build(), d)) << std::hex << version;
    }
    std::vector<uint8_t> bytes = empty.Build();
    bytes[0] = 'M';
    EXPECT_FALSE(ReadBytes(bytes, d));
    bytes = empty.Build();
    bytes.resize(63);
    EXPECT_FALSE(ReadBytes(bytes, d));
}

// A file patched so that one promise of its header is broken.
struct Damage {
    // Printed with a failed check, since all the damages run through the same loop.
    const char* what;
    // Edits the description, so the writer lays out a well-formed file whose records point outside
    // their tables.
    std::function<void(PlgFile&)> edit;                                        // before building
    // Changes raw bytes at header offsets or at the section offsets of the layout, for damage that
    // the description cannot express, such as a count that differs from the records written.
    std::function<void(std::vector<uint8_t>&, const PlgFile::Layout&)> patch;  // after
};

// Copies the value in the machine's own byte order; memcpy is used because the offset into the
// byte vector need not be aligned. The four bytes from at on must lie inside the vector.
void PatchU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

// Each damage is loaded over a set that is already in use. Refusal alone is not enough: the
// earlier set must survive, so a reader may replace its output only after every check has passed.
TEST(PlantingFileTest, ADamagedFileIsRefusedAndLeavesTheSetAlone) {
    const auto none = [](PlgFile&) {};
    const auto nothing = [](std::vector<uint8_t>&, const PlgFile::Layout&) {};
    const Damage damages[] = {
        {"a count beyond the bytes", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) { PatchU32(b, PlgFile::kVerticesAt, 10); }},
        {"counts whose bytes overflow 32 bits", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) {
             // Width times height, 0xFFFFFFFF x 1, agrees with the cell count here. Only comparing
             // the table's size in more than 32 bits with the bytes present can refuse the file.
             PatchU32(b, PlgFile::kCellsAt, 0xFFFFFFFFu);
             PatchU32(b, PlgFile::kGridWidthAt, 0xFFFFFFFFu);
             PatchU32(b, PlgFile::kGridHeightAt, 1);
         }},
        {"the file cut by one byte", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) { b.pop_back(); }},
        {"cells other than width x height", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) { PatchU32(b, PlgFile::kGridWidthAt, 1); }},
        {"width x height wrapping to the cell count", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) {
             // 0x80000001 x 2 is 0x100000002, which is 2 in 32 bits and so matches the cell count;
             // the product has to be formed in a wider type.
             PatchU32(b, PlgFile::kGridWidthAt, 0x80000001u);
             PatchU32(b, PlgFile::kGridHeightAt, 2);
         }},
        {"a name offset outside the block", [](PlgFile& f) { f.extraNameOffsets = {22}; }, nothing},
        {"a name without its end in the block", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout& l) { b[l.nameOffsets - 1] = 'x'; }},
        {"a kind's name beyond the names", [](PlgFile& f) { f.kinds[1].nameIndex = 2; }, nothing},
        {"a group's kinds beyond the kinds",
         [](PlgFile& f) {
             // Kinds 2 and 3 are asked for, but the last of the three kinds is number 2.
             f.groups[1] = {2, 2};
         },
         nothing},
        {"a group's kinds wrapping around",
         [](PlgFile& f) {
             // First plus count wraps to 1 in 32 bits, which would pass a plain comparison with
             // the three kinds.
             f.groups[1] = {0xFFFFFFFFu, 2};
         },
         nothing},
        {"a layer's group beyond the groups", [](PlgFile& f) { f.layers[0].group = 2; }, nothing},
        {"a blend layer's third map beyond the maps", [](PlgFile& f) { f.layers[0].maps[2] = 2; }, nothing},
        {"a one-map layer's map beyond the maps", [](PlgFile& f) { f.layers[1].maps[0] = 7; }, nothing},
        {"a cell's vertices beyond the vertices", [](PlgFile& f) { f.cells[0].firstVertex = 1; }, nothing},
        {"a cell's layers beyond the layers", [](PlgFile& f) { f.cells[0].layerCount = 3; }, nothing},
        {"a cell's triangles beyond the triangles", [](PlgFile& f) { f.cells[0].firstTriangle = 1; },
         nothing},
        {"a layer's triangles beyond the triangles", [](PlgFile& f) { f.layers[1].triangleCount = 9; },
         nothing},
        {"a triangle naming a vertex beyond its cell's", [](PlgFile& f) { f.triangles[3].b = 9; }, nothing},
        {"an empty cell's vertices beyond the vertices",
         [](PlgFile& f) {
             // Cell 1 has no layers, yet its range is checked like any other: vertex 9 is already
             // one past the last of the nine.
             f.cells[1].vertexCount = 1;
             f.cells[1].firstVertex = 9;
         },
         nothing},
        {"a huge name block", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) {
             PatchU32(b, PlgFile::kNameBlockSizeAt, 0xFFFFFFF0u);
         }},
        {"a huge triangle count", none,
         [](std::vector<uint8_t>& b, const PlgFile::Layout&) {
             PatchU32(b, PlgFile::kTrianglesAt, 0x7FFFFFFFu);
         }},
    };
    // The set in use before stays as it was.
    const PlgFile valid = test::SmallPlanting();
    PlantingData before;
    ASSERT_TRUE(ReadBytes(valid.Build(), before));
    for (const Damage& damage : damages) {
        PlgFile f = test::SmallPlanting();
        damage.edit(f);
        std::vector<uint8_t> bytes = f.Build();
        // The layout is taken from the edited description, so its offsets match the bytes just
        // built.
        damage.patch(bytes, f.Sections());
        PlantingData d;
        // A fresh valid set for each damage keeps one refused load from hiding the effects of
        // another.
        ASSERT_TRUE(ReadBytes(valid.Build(), d));
        EXPECT_FALSE(ReadBytes(bytes, d)) << damage.what;
        EXPECT_EQ(d.Cells.size(), 2u) << damage.what;
        EXPECT_EQ(d.Vertices.size(), 9u) << damage.what;
        EXPECT_STREQ(d.Name(1), "flowers.tga") << damage.what;
    }
}

TEST(PlantingFileTest, LayersOfOtherModesNeedNoMaps) {
    // A mode reads no map: its map indices are not looked at. Mode 2 reads
    // only its first.
    PlgFile f = test::SmallPlanting();
    // Index 200 is far beyond the two maps. The file loads only if the mode decides how many
    // indices are checked: three in mode 0, the first in mode 2, none in mode 1.
    f.layers[0].mode = 1;
    f.layers[0].maps[0] = f.layers[0].maps[1] = f.layers[0].maps[2] = 200;
    f.layers[1].maps[1] = f.layers[1].maps[2] = 200;
    PlantingData d;
    EXPECT_TRUE(ReadBytes(f.Build(), d));
}

// Damaged input may load or be refused; what matters is that reading it returns at all. Both
// versions run because version 1.0 takes the extra path that enlarges the maps.
TEST(PlantingFileTest, EveryTruncationAndOverwriteIsReadSafely) {
    for (const uint32_t version : {test::kPlgVersion10, test::kPlgVersion11}) {
        const std::vector<uint8_t> valid = test::SmallPlanting(version).Build();
        int loaded = 0;
        test::ForEachMutation(valid, [&](std::span<const uint8_t> bytes) {
            MemorySource source(bytes);
            PlantingData d;
            if (ReadPlanting(source, d)) ++loaded;
        });
        // Requiring more than one success shows that the mutations also reach the code behind the
        // header checks.
        EXPECT_GT(loaded, 1) << "the file itself and harmless overwrites load";
    }
}

class PlantingLoadTest : public test::WorldTest {};

TEST_F(PlantingLoadTest, LoadPlantingReadsAFileAndClosesIt) {
    const std::string path = "Scenarios/P/V1/Extra/Planting.plg";
    dir.Write(path, test::SmallPlanting().Build());
    // A missing file returns false and leaves the process's set empty, as it was at the start.
    EXPECT_FALSE(LoadPlanting("Scenarios\\P\\V1\\Extra\\Missing.plg"));
    EXPECT_TRUE(Planting.Cells.empty());
    ASSERT_TRUE(LoadPlanting("Scenarios\\P\\V1\\Extra\\Planting.plg"));
    EXPECT_EQ(Planting.Cells.size(), 2u);
    // Kinds 1 and 2 both carry weight 3, so each becomes 3 / 6, which shows that the set was
    // normalised on this path too.
    EXPECT_EQ(Planting.Kinds[2].Weight, 0.5f);
    // A refused file leaves the set; the file is closed either way, so the
    // next load opens its file.
    std::vector<uint8_t> damaged = test::SmallPlanting().Build();
    damaged.resize(damaged.size() - 1);
    dir.Write("Scenarios/P/V1/Extra/Short.plg", damaged);
    EXPECT_FALSE(LoadPlanting("Scenarios\\P\\V1\\Extra\\Short.plg"));
    EXPECT_EQ(Planting.Cells.size(), 2u);
    ASSERT_TRUE(LoadPlanting("Scenarios\\P\\V1\\Extra\\Planting.plg"));
    // Freeing must reset the counts and grid size as well as the arrays, since code that loops by
    // CellCount or GridWidth would otherwise index empty arrays.
    FreePlanting();
    EXPECT_TRUE(Planting.Cells.empty());
    EXPECT_TRUE(Planting.NameBlock.empty());
    EXPECT_EQ(Planting.CellCount, 0u);
    EXPECT_EQ(Planting.GridWidth, 0u);
}

}  // namespace
}  // namespace bm
