#include "gfx/ptx_file.h"

#include <gtest/gtest.h>

#include "tests/support/log_capture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/dxt_decode.h"
#include "gfx/formats.h"
#include "platform/input_file.h"
#include "platform/log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

using test::MakePtx;
using test::MakePtxLevels;
using test::PtxFormatWord;
using test::PtxLevelData;
using test::PtxPatternByte;
using test::WritePtx;

class PtxFileTest : public ::testing::Test {
protected:
    std::string Write(const std::vector<uint8_t>& bytes, const char* name = "Tex/Image.PTX") {
        return dir.Write(name, bytes);
    }

    // True when the kept level k of the image holds level k + dropped of the file.
    static bool HoldsFileLevel(const PtxImage& image, uint32_t k) {
        const PtxLevel& level = image.levels[k];
        for (uint32_t i = 0; i < level.size; ++i)
            if (level.pixels[i] != PtxPatternByte(k + image.droppedLevels, i)) return false;
        return true;
    }

    test::TempDir dir;
};

TEST(PtxTextureFormat, EveryFormatWord) {
    struct Case {
        uint32_t bits;
        bool compressed;
        uint32_t code;
        uint32_t unit;
        bool takesSrgb;
    } cases[] = {
        {16, false, kFormatA1R5G5B5, 2, false},
        {24, false, kFormatX8R8G8B8, 4, true},
        {32, false, kFormatA8R8G8B8, 4, true},
        {16, true, kFormatDxt1, 2, true},
        {24, true, kFormatDxt1, 2, true},
        {32, true, kFormatDxt5, 4, true},
        {8, false, 0, 0, false},
        {0, true, 0, 0, false},
        {48, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compressed " << c.compressed);
        uint32_t unit = 99;
        EXPECT_EQ(PtxTextureFormat(c.bits, c.compressed, false, &unit), c.code);
        EXPECT_EQ(unit, c.unit);
        EXPECT_EQ(PtxTextureFormat(c.bits, c.compressed, true, &unit),
                  c.code | (c.takesSrgb ? kFormatSrgbBit : 0));
    }
}

TEST_F(PtxFileTest, LimitDropsTheLargestLevels) {
    // 1024 wide with 11 levels and a limit of 256: 256 wide with 9 levels.
    const std::string path = Write(MakePtx(32, false, 1024, 512, 11, 0xABCDEF));
    PtxImage image;
    ASSERT_TRUE(ReadPtxImage(path, true, 256, &image));
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 128u);
    EXPECT_EQ(image.levels.size(), 9u);
    EXPECT_EQ(image.droppedLevels, 2u);
    EXPECT_EQ(image.formatCode, kFormatA8R8G8B8 | kFormatSrgbBit);
    EXPECT_EQ(image.headerValue, 0xABCDEFu);
    for (uint32_t k = 0; k < image.levels.size(); ++k) {
        EXPECT_EQ(image.levels[k].rowPitch, static_cast<int32_t>(256 * 4) >> k) << k;
        EXPECT_TRUE(HoldsFileLevel(image, k)) << k;
    }

    for (uint32_t limit : {0u, 1024u, 5000u}) {
        ASSERT_TRUE(ReadPtxImage(path, false, limit, &image)) << limit;
        EXPECT_EQ(image.width, 1024u);
        EXPECT_EQ(image.levels.size(), 11u);
        EXPECT_EQ(image.formatCode, kFormatA8R8G8B8);
    }
    // A limit between two sizes keeps the first level not above it.
    ASSERT_TRUE(ReadPtxImage(path, false, 300, &image));
    EXPECT_EQ(image.width, 256u);
}

TEST_F(PtxFileTest, DroppingStopsAtOneLevel) {
    PtxImage image;
    ASSERT_TRUE(ReadPtxImage(Write(MakePtx(32, false, 64, 64, 3)), false, 4, &image));
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.levels.size(), 1u);
    EXPECT_TRUE(HoldsFileLevel(image, 0));
    // A texture with a single level is never reduced.
    ASSERT_TRUE(ReadPtxImage(Write(MakePtx(32, false, 64, 64, 1)), false, 4, &image));
    EXPECT_EQ(image.width, 64u);
    // A wide strip keeps a height of at least 1.
    ASSERT_TRUE(ReadPtxImage(Write(MakePtx(32, false, 1024, 2, 11)), false, 128, &image));
    EXPECT_EQ(image.width, 128u);
    EXPECT_EQ(image.height, 1u);
    EXPECT_EQ(image.levels.size(), 8u);
    EXPECT_TRUE(HoldsFileLevel(image, 7));
}

TEST_F(PtxFileTest, FormatsAndPitches) {
    struct Case {
        uint32_t bits;
        bool compressed;
        uint32_t code;
        int32_t pitch;  // of a 64-wide first level
    } cases[] = {
        {16, false, kFormatA1R5G5B5, 128}, {24, false, kFormatX8R8G8B8, 256},
        {32, false, kFormatA8R8G8B8, 256}, {16, true, kFormatDxt1, 128},
        {24, true, kFormatDxt1, 128},      {32, true, kFormatDxt5, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compressed " << c.compressed);
        // A whole chain down to 1 x 1: the DXT levels below 4 x 4 hold one block.
        PtxImage image;
        ASSERT_TRUE(ReadPtxImage(Write(MakePtx(c.bits, c.compressed, 64, 64, 7)), false, 0, &image));
        EXPECT_EQ(image.formatCode, c.code);
        ASSERT_EQ(image.levels.size(), 7u);
        EXPECT_EQ(image.levels[0].rowPitch, c.pitch);
        EXPECT_EQ(image.levels[0].size, test::PtxLevelBytes(c.bits, c.compressed, 64, 64, 0));
        EXPECT_TRUE(HoldsFileLevel(image, 6));
    }
}

TEST_F(PtxFileTest, SecondSizeIsSkippedWhenDroppedAndRefusedWhenKept) {
    std::vector<PtxLevelData> levels = MakePtxLevels(32, false, 16, 16, 5);
    // Level 0 stored in another form: 100 bytes that only the second size counts.
    levels[0].altSize = 100;
    levels[0].bytes.assign(100, 0xEE);
    const std::vector<uint8_t> file = WritePtx(PtxFormatWord(32, false), 16, 16, 5, levels);
    // The level header's first size no longer matches; write it as files of
    // this form have it: the first size is the plain size.
    std::vector<uint8_t> patched = file;
    const uint32_t plain = 16 * 16 * 4;
    std::memcpy(patched.data() + 16, &plain, 4);
    PtxImage image;
    ASSERT_TRUE(ReadPtxImage(Write(patched), false, 8, &image));
    EXPECT_EQ(image.width, 8u);
    EXPECT_TRUE(HoldsFileLevel(image, 0));
    EXPECT_FALSE(ReadPtxImage(Write(patched), false, 0, &image));
    EXPECT_EQ(image.levels.size(), 0u);
}

TEST_F(PtxFileTest, DamagedFilesAreRefused) {
    const auto header = [](uint32_t format, uint32_t width, uint32_t height, uint32_t levelWord,
                           std::vector<PtxLevelData> levels) {
        return WritePtx(format, width, height, levelWord, levels);
    };
    std::vector<PtxLevelData> shortLevel = MakePtxLevels(32, false, 16, 16, 1);
    shortLevel[0].bytes.resize(16 * 16 * 4 - 1);
    std::vector<PtxLevelData> shortDxt = MakePtxLevels(32, true, 16, 16, 1);
    shortDxt[0].bytes.resize(shortDxt[0].bytes.size() - 16);
    const uint32_t argb = PtxFormatWord(32, false);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"unknown depth", header(PtxFormatWord(8, false), 16, 16, 1, MakePtxLevels(32, false, 16, 16, 1))},
        {"width 0", header(argb, 0, 16, 1, MakePtxLevels(32, false, 16, 16, 1))},
        {"height 0", header(argb, 16, 0, 1, MakePtxLevels(32, false, 16, 16, 1))},
        {"huge width", header(argb, 0x40000000, 1, 1, MakePtxLevels(32, false, 16, 16, 1))},
        {"no levels", header(argb, 16, 16, 0, MakePtxLevels(32, false, 16, 16, 1))},
        {"too many levels", header(argb, 16, 16, 6, MakePtxLevels(32, false, 16, 16, 6))},
        {"level smaller than the texture", header(argb, 16, 16, 1, shortLevel)},
        {"DXT level smaller than the texture", header(PtxFormatWord(32, true), 16, 16, 1, shortDxt)},
        {"level beyond the end",
         [&] {
             std::vector<uint8_t> f = MakePtx(32, false, 16, 16, 1);
             const uint32_t huge = 0x7FFFFFF0;
             std::memcpy(f.data() + 16, &huge, 4);
             return f;
         }()},
        {"dropped level beyond the end",
         [&] {
             std::vector<uint8_t> f = MakePtx(32, false, 16, 16, 2);
             const uint32_t huge = 0x7FFFFFF0;
             std::memcpy(f.data() + 20, &huge, 4);
             return f;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtxImage image;
        EXPECT_FALSE(ReadPtxImage(Write(c.file), false, 8, &image));
        EXPECT_TRUE(image.levels.empty());
    }
}

TEST_F(PtxFileTest, EveryTruncationIsRefused) {
    for (bool compressed : {false, true}) {
        const std::vector<uint8_t> file = MakePtx(32, compressed, 16, 8, 5);
        PtxImage image;
        ASSERT_TRUE(ReadPtxImage(Write(file), false, 0, &image));
        for (size_t n = 0; n < file.size(); ++n) {
            const std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_FALSE(ReadPtxImage(Write(cut), false, 0, &image)) << n;
        }
    }
    PtxImage image;
    EXPECT_FALSE(ReadPtxImage(dir / "Tex/Missing.PTX", false, 0, &image));
}

TEST_F(PtxFileTest, SizeWithoutLoading) {
    Write(MakePtx(16, true, 512, 128, 8), "Cars/Tex/__mirror.PTX");
    uint32_t width = 1, height = 1;
    EXPECT_TRUE(ReadPtxSize(dir / "Cars/Tex/__mirror.PTX", &width, &height));
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 128u);
    const std::string folder = dir.path() + "\\cars\\tex";
    EXPECT_TRUE(GetMirrorTextureSize(folder.c_str(), &width, &height));
    EXPECT_EQ(width, 512u);
    EXPECT_FALSE(GetMirrorTextureSize(dir.path().c_str(), &width, &height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);

    const std::vector<uint8_t> full = MakePtx(32, false, 4, 4, 1);
    Write(std::vector<uint8_t>(full.begin(), full.begin() + 15), "Short.PTX");
    width = height = 7;
    EXPECT_FALSE(ReadPtxSize(dir / "Short.PTX", &width, &height));
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
}

std::vector<std::string> g_log;
test::LogToVector g_logCapture{g_log};

TEST_F(PtxFileTest, TpoFilesAreOnlyNamedInTheLog) {
    const std::string path = dir.Write("Cars/Car.tpo", std::string("anything"));
    g_log.clear();
    SetLogObserver(&g_logCapture);
    LoadTpo(path);
    SetLogObserver(nullptr);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("Car.tpo"), std::string::npos);
    // The reader is free again: the next file opens from its start.
    InputFile* file = OpenInputFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->position, 0u);
    CloseInputFile(file);
}

TEST(PtxPath, NameGetsThePtxExtension) {
    EXPECT_EQ(PtxPathOf("Cars\\Tex", "Tires.tga"), "Cars\\Tex\\Tires.PTX");
    EXPECT_EQ(PtxPathOf(nullptr, "Menu\\Back.tga"), "Menu\\Back.PTX");
    EXPECT_EQ(PtxPathOf("Scenarios\\City.V1", "road"), "Scenarios\\City.V1\\road.PTX");
}

TEST(TextureLevelBytes, CoverTheWholeLevelAndEveryRowAtTheLoadersPitch) {
    // A8R8G8B8 64 x 32, level 1: 32 x 16 pixels.
    EXPECT_EQ(RequiredTextureLevelBytes(kFormatA8R8G8B8, 4, 64, 32, 1), 32u * 16 * 4);
    // DXT5 levels below 4 x 4 still hold one block.
    EXPECT_EQ(RequiredTextureLevelBytes(kFormatDxt5, 4, 64, 64, 6), 16u);
    EXPECT_EQ(RequiredTextureLevelBytes(kFormatDxt1 | kFormatSrgbBit, 2, 8, 8, 0), 4u * 8);
    // An odd width: the halved pitch of the loader (6 bytes) reaches further
    // than the level's own rows (1 x 2 pixels).
    EXPECT_EQ(RequiredTextureLevelBytes(kFormatA8R8G8B8, 4, 3, 4, 1), 6u + 4);
    EXPECT_EQ(RequiredTextureLevelBytes(kFormatA8R8G8B8, 4, 3, 2, 1), 4u);
    // A tall DXT1 level narrower than a block: two block rows, one block each.
    EXPECT_EQ(PtxLevelRowPitch(kFormatDxt1, 2, 16, 64, 3), 8u);
    EXPECT_EQ(RequiredTextureLevelBytes(kFormatDxt1, 2, 16, 64, 3), 16u);
}

}  // namespace
}  // namespace bm

namespace bm {
namespace {

// A picture written with its mip chain reads back level by level at the
// sizes of the chain, in every storage of the writer: A8R8G8B8 as it was,
// DXT1 and DXT5 within the blocks' precision (a gradient along one line of
// colours, which a block's two end colours hold).
TEST_F(PtxFileTest, PicturesWrittenWithTheirMipChainsReadBack) {
    constexpr uint32_t kWidth = 32, kHeight = 16;
    std::vector<uint32_t> picture(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            picture[y * kWidth + x] =
                (x < 16 ? 0x80000000u : 0xFF000000u) | (x * 8u) << 16 | (x * 4u) << 8 | 0x40u;
    const struct {
        test::PtxStorage storage;
        D3DFormat format;
        int tolerance;  // per channel of level 0
    } cases[] = {{test::PtxStorage::Argb32, D3DFormat::A8R8G8B8, 0},
                 {test::PtxStorage::Dxt1, D3DFormat::Dxt1, 8},
                 {test::PtxStorage::Dxt5, D3DFormat::Dxt5, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.storage));
        const std::string path = Write(test::WritePtxPicture(picture, kWidth, kHeight, c.storage));
        PtxImage image;
        ASSERT_TRUE(ReadPtxImage(path, false, 0, &image));
        ASSERT_EQ(image.levels.size(), 6u) << "32 x 16 down to 1 x 1";
        EXPECT_EQ(image.width, kWidth);
        EXPECT_EQ(image.height, kHeight);
        std::vector<uint8_t> pixels(kWidth * kHeight * 4);
        if (c.format == D3DFormat::A8R8G8B8) {
            std::memcpy(pixels.data(), image.levels[0].pixels.get(), pixels.size());
        } else {
            ASSERT_TRUE(
                DecodeDxtLevel(c.format, image.levels[0].pixels.get(), kWidth, kHeight, pixels.data()));
        }
        int worst = 0;
        for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int want = static_cast<int>((picture[i] >> (8 * k)) & 0xFF);
                worst = std::max(worst,
                                 std::abs(want - static_cast<int>(pixels[i * 4 + static_cast<size_t>(k)])));
            }
            const int alpha = c.format == D3DFormat::Dxt1 ? 255 : static_cast<int>(picture[i] >> 24);
            EXPECT_EQ(pixels[i * 4 + 3], alpha) << "alpha of pixel " << i;
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// A mip level averages light, not sRGB values: black and white make the
// grey of half the light (188), the alpha its plain mean.
TEST(MipChain, LevelsAverageTheLight) {
    const std::vector<uint32_t> picture = {0xFF000000u, 0x00FFFFFFu, 0xFFFFFFFFu, 0x00000000u};
    const auto chain = test::MakeMipChain(picture, 2, 2);
    ASSERT_EQ(chain.size(), 2u);
    ASSERT_EQ(chain[1].size(), 1u);
    EXPECT_EQ(chain[1][0], 0x80BCBCBCu);
    // Odd sizes keep their last row and column.
    EXPECT_EQ(test::MakeMipChain(std::vector<uint32_t>(3 * 5, 0xFF102030u), 3, 5).size(), 3u);
}

}  // namespace
}  // namespace bm
