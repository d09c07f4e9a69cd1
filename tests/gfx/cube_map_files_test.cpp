/*
 * Writes small TGA and DDS files into a temporary folder, reads them with ReadCrossCubeImage and
 * ReadDdsCubeFile, and compares the results with the generated pixels. The good files come first
 * for each format and show where each face and level must land. Refused files follow, each spoiled
 * in one respect, so that a wrong acceptance points to one missing check. The last test calls the
 * word swap directly, without a file.
 */
#include "gfx/cube_map_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/input_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

// Faces are stored as rows of edge pixels, 4 bytes each, with no padding: at edge 64, pixel (1, 2)
// starts at byte (2 * 64 + 1) * 4 = 516. Nothing checks the arguments, so face must be 0 to 5 and
// x and y below image.edge.
uint32_t PixelAt(const CrossCubeImage& image, int face, uint32_t x, uint32_t y) {
    uint32_t v;
    std::memcpy(&v, image.Face(face) + (static_cast<size_t>(y) * image.edge + x) * 4, 4);
    return v;
}

class CubeMapFilesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each starts with its own folder;
    // within a test, writing the same name again replaces the file.
    test::TempDir dir;
};

TEST_F(CubeMapFilesTest, CrossFacesComeOutInFaceOrderWithMinusZTurned) {
    for (int16_t width : {192, 384}) {
        SCOPED_TRACE(width);
        // The cross is three cells wide and four high: width 192 gives edge 64 and height 256,
        // width 384 gives edge 128 and height 512.
        const uint32_t edge = static_cast<uint32_t>(width) / 3;
        const std::string path = dir.Write("Extra/Env_Cube.TGA",
                                           test::WriteTga32(width, static_cast<int16_t>(width / 3 * 4),
                                                            test::MakeCrossImage(edge, test::CubeFacePixel)));
        CrossCubeImage image;
        ASSERT_TRUE(ReadCrossCubeImage(path, &image));
        // Has to stop the test on a mismatch, since the loops below index the faces with this
        // edge.
        ASSERT_EQ(image.edge, edge);
        // One flag for all pixels, so a misplaced face gives one failure and not thousands.
        bool all = true;
        for (int face = 0; face < 6; ++face)
            for (uint32_t y = 0; y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x)
                    all = all && PixelAt(image, face, x, y) == test::CubeFacePixel(face, x, y);
        EXPECT_TRUE(all);
    }
    // Where the faces sit in the image, spelled out for one pixel each: the
    // top-left pixel of +Y is image pixel (E, 0); of -Z it is the bottom-right
    // pixel of the bottom cell, image pixel (2E - 1, 4E - 1).
    const uint32_t e = 64;
    std::vector<uint32_t> cross(192 * 256, 0);
    cross[e] = 0xFF00FF00;
    // With e = 64 this is index 255 * 192 + 127 = 49087, in the last row of the image.
    cross[(4 * e - 1) * 192 + 2 * e - 1] = 0xFFFF0000;
    CrossCubeImage image;
    ASSERT_TRUE(ReadCrossCubeImage(dir.Write("Cross.TGA", test::WriteTga32(192, 256, cross)), &image));
    EXPECT_EQ(PixelAt(image, 2, 0, 0), 0xFF00FF00u);
    // Face 5 is stored turned by 180 degrees, which brings the bottom-right pixel of its cell to
    // (0, 0).
    EXPECT_EQ(PixelAt(image, 5, 0, 0), 0xFFFF0000u);
}

TEST_F(CubeMapFilesTest, OtherImagesAreRefused) {
    // Holds more pixels than the dimensions of any case below call for, so one vector serves them
    // all.
    const std::vector<uint32_t> pixels(384 * 512, 0xFFFFFFFF);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"square", test::WriteTga32(256, 256, pixels)},
        {"wide", test::WriteTga32(384, 256, pixels)},
        {"negative", test::WriteTga32(-192, 256, pixels)},
        {"compressed", test::WriteTga32(192, 256, pixels, 10)},
        {"24 bits", test::WriteTga32(192, 256, pixels, 2, 24)},
        {"short header", std::vector<uint8_t>(17, 0)},
        {"short pixels",
         [&] {
             std::vector<uint8_t> f = test::WriteTga32(192, 256, pixels);
             // The header still promises 192 x 256 pixels and a single byte is missing, so a check
             // that is off by one would let this through.
             f.pop_back();
             return f;
         }()},
    };
    for (const Case& c : cases) {
        CrossCubeImage image;
        EXPECT_FALSE(ReadCrossCubeImage(dir.Write("Bad.TGA", c.file), &image)) << c.what;
        EXPECT_EQ(image.edge, 0u);
    }
    CrossCubeImage image;
    EXPECT_FALSE(ReadCrossCubeImage(dir / "Missing.TGA", &image));
}

TEST_F(CubeMapFilesTest, DdsCubeLevelsFaceByFace) {
    // Edge 16 with five levels is the full chain 16, 8, 4, 2, 1: 341 pixels a face at 8 bytes
    // each, 16368 bytes for six faces.
    const std::vector<uint16_t> data = test::MakeDdsCubeData(16, 5);
    DdsCubeImage image;
    ASSERT_TRUE(ReadDdsCubeFile(
        dir.Write("stdstuff/Showroom.dds", test::WriteDds(test::DdsCubeHeader(16, 5), data)), &image));
    EXPECT_EQ(image.edge, 16u);
    EXPECT_EQ(image.levelCount, 5u);
    // The image counts bytes, the source vector 16-bit values. The comparison below reads this
    // many bytes from both, so a mismatch must end the test first.
    ASSERT_EQ(image.size, data.size() * 2);
    EXPECT_EQ(std::memcmp(image.data.get(), data.data(), image.size), 0);
    ASSERT_EQ(image.levels.size(), 30u);
    size_t offset = 0;
    for (int face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 5; ++level) {
            // Records run through all levels of a face before the next face: face 2, level 3 is
            // record 2 * 5 + 3 = 13.
            const DdsCubeImage::Level& record = image.levels[static_cast<size_t>(face) * 5 + level];
            const uint32_t e = 16 >> level;
            EXPECT_EQ(record.pixels, image.data.get() + offset);
            EXPECT_EQ(record.rowPitch, static_cast<int32_t>(e * 8));
            uint16_t first;
            std::memcpy(&first, record.pixels, 2);
            // The generated data carries its own position in the first value of each level: face
            // 5, level 4 gives 0xA000 | 0x0800 = 0xA800.
            EXPECT_EQ(first, (face << 13) | (level << 9));
            offset += static_cast<size_t>(e) * e * 8;
        }
}

TEST_F(CubeMapFilesTest, SwappedDdsEqualsTheNormalOne) {
    // Covers a cube without mipmaps and one with the full chain 8, 4, 2, 1.
    for (uint32_t mips : {1u, 4u}) {
        const auto header = test::DdsCubeHeader(8, mips);
        const std::vector<uint16_t> data = test::MakeDdsCubeData(8, mips);
        DdsCubeImage normal, swapped;
        ASSERT_TRUE(ReadDdsCubeFile(dir.Write("Normal.dds", test::WriteDds(header, data)), &normal));
        ASSERT_TRUE(ReadDdsCubeFile(dir.Write("Swapped.dds", test::WriteDds(header, data, true)), &swapped));
        EXPECT_EQ(swapped.edge, normal.edge);
        EXPECT_EQ(swapped.levelCount, mips);
        ASSERT_EQ(swapped.size, normal.size);
        EXPECT_EQ(std::memcmp(swapped.data.get(), normal.data.get(), normal.size), 0);
    }
}

TEST_F(CubeMapFilesTest, DdsFilesThatAreNoCompleteCubeAreRefused) {
    using Header = std::array<uint32_t, 32>;
    // Words are counted from the start of the file with the magic as word 0, so word 3 is the
    // height and word 7 the mip count. Changing one word of a valid header leaves a single reason
    // for the refusal.
    const auto with = [](uint32_t mips, size_t word, uint32_t value) {
        Header h = test::DdsCubeHeader(16, mips);
        h[word] = value;
        return h;
    };
    struct Case {
        const char* what;
        Header header;
    } cases[] = {
        {"magic", with(5, 0, 0x20534445)},
        {"header size", with(5, 1, 128)},
        {"no width flag", with(5, 2, 0x21003)},
        {"mip count without mipmap caps", with(5, 27, 0x1008)},
        {"mipmap caps without mip count", with(1, 27, 0x401008)},
        {"mip count 0", with(5, 7, 0)},
        {"mip count beyond the halvings", with(5, 7, 6)},
        {"mip count 40", with(5, 7, 40)},
        {"five faces", with(5, 28, 0xFE00 & ~0x8000u)},
        {"volume", with(5, 28, 0xFE00 | 0x200000)},
        {"no cube bit", with(5, 28, 0xFC00)},
        {"not complex", with(5, 27, 0x401000)},
        {"not square", with(5, 3, 8)},
        {"not a power of two",
         [] {
             Header h = test::DdsCubeHeader(12, 1);
             return h;
         }()},
        {"huge edge",
         [] {
             // This edge is a power of two, so that check alone does not stop it; edge * edge * 8
             // would be 2^65 and wrap to 0 in 64 bits.
             Header h = test::DdsCubeHeader(0x80000000u, 1);
             return h;
         }()},
        {"no FourCC flag", with(5, 20, 0x40)},
        {"other FourCC", with(5, 21, 116)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint16_t> data = test::MakeDdsCubeData(16, 5);
        DdsCubeImage image;
        EXPECT_FALSE(ReadDdsCubeFile(dir.Write("Bad.dds", test::WriteDds(c.header, data)), &image));
        // The same fault must be found in the swapped form too, after the header has been put in
        // normal order.
        EXPECT_FALSE(ReadDdsCubeFile(dir.Write("Bad.dds", test::WriteDds(c.header, data, true)), &image));
        EXPECT_EQ(image.data, nullptr);
    }
}

TEST_F(CubeMapFilesTest, EveryTruncatedDdsIsRefused) {
    // The pixels take 6 * (16 + 4 + 1) * 8 = 1008 bytes, few enough to try every shorter length.
    const std::vector<uint8_t> file = test::WriteDds(test::DdsCubeHeader(4, 3), test::MakeDdsCubeData(4, 3));
    DdsCubeImage image;
    ASSERT_TRUE(ReadDdsCubeFile(dir.Write("Cube.dds", file), &image));
    for (size_t n = 0; n < file.size(); ++n) {
        const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_FALSE(ReadDdsCubeFile(dir.Write("Cube.dds", cut), &image)) << n;
    }
}

// The count is in 32-bit words, not bytes: 2 covers the first eight bytes.
TEST(SwapBytes32, ReversesEachWord) {
    uint32_t words[3] = {0x11223344, 0xA0B0C0D0, 0};
    SwapBytes32(words, 2);
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0xD0C0B0A0u);
    EXPECT_EQ(words[2], 0u);
}

}  // namespace
}  // namespace bm
