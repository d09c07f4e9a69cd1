/*
 * Exercises the loading and release of the shared textures in StdTextures, using small generated
 * PTX files and a backend whose stored bytes can be read back. Where files matter, a test writes
 * them and makes their folder current before Start, because the texture paths are relative. Leaks
 * and double loads show as differences in LoadedTextureCount, so the tests compare it with
 * baselines taken earlier, down to the explicit ShutdownGraphics that must return it to the first.
 */
#include "render/std_textures.h"

#include <gtest/gtest.h>

#include "gfx/texture_limits.h"
#include "gfx/texture_loader.h"
#include "tests/render/graphics_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

using test::GraphicsTest;

// Copies the bytes the backend recorded for a texture. No record gives an empty vector, so the
// callers' size assertion fails before they index into it. The texture must not be null, which the
// callers assert first.
std::vector<uint8_t> LevelBytes(const Texture* texture) {
    const std::vector<uint8_t>* bytes = RecordingBackend::TextureLevel(texture->base_texture().get(), 0, 0);
    return bytes != nullptr ? *bytes : std::vector<uint8_t>{};
}

TEST_F(GraphicsTest, TheStandardTexturesLoadFromTheirFoldersAndGoBackAtShutdown) {
    test::TempDir dir;
    dir.Write("stdstuff/particle3.PTX", test::MakePtx(32, false, 8, 8, 1));
    dir.Write("stdstuff/particle3n.PTX", test::MakePtx(32, false, 8, 8, 1));
    dir.Write("stdstuff/combi2.PTX", test::MakePtx(32, false, 16, 8, 1));
    dir.Write("Traffic/Dirt.PTX", test::MakePtx(32, false, 4, 4, 1));
    // Must come before Start, which opens the files by relative path. Being declared after dir, it
    // is also destroyed first.
    test::ScopedCurrentDir inGame(dir.path());
    ClearTexLimits();
    const int32_t loadedBefore = LoadedTextureCount();

    Start();
    // Colour textures read as sRGB, the smoke's normal map does not.
    ASSERT_NE(StdTextures.SmokeTexture, nullptr);
    ASSERT_NE(StdTextures.SmokeNormalTexture, nullptr);
    EXPECT_TRUE(StdTextures.SmokeTexture->srgb());
    EXPECT_FALSE(StdTextures.SmokeNormalTexture->srgb());
    ASSERT_NE(StdTextures.ClusterTexture, nullptr);  // read by its whole path
    EXPECT_EQ(StdTextures.ClusterTexture->width(), 16);
    ASSERT_NE(StdTextures.TrafficDirtTexture, nullptr);
    // A missing file leaves its texture null.
    EXPECT_EQ(StdTextures.DebugFontTexture, nullptr);
    EXPECT_EQ(StdTextures.TrafficScratchTexture, nullptr);
    // Four files were written and four textures are counted: the solid textures, checked below, do
    // not enter the count.
    EXPECT_EQ(LoadedTextureCount(), loadedBefore + 4);

    // The solid textures: 4 x 4, bytes B, G, R, A.
    ASSERT_NE(StdTextures.SolidWhiteTexture, nullptr);
    ASSERT_NE(StdTextures.SolidTintTexture, nullptr);
    EXPECT_EQ(StdTextures.SolidTintTexture->width(), 4);
    const std::vector<uint8_t> white = LevelBytes(StdTextures.SolidWhiteTexture);
    const std::vector<uint8_t> tint = LevelBytes(StdTextures.SolidTintTexture);
    ASSERT_EQ(white.size(), 64u);
    ASSERT_EQ(tint.size(), 64u);
    for (size_t i = 0; i < 64; i += 4) {
        // The AND is 0xFF only when all four channels are 0xFF, so one check covers the whole
        // pixel.
        EXPECT_EQ(white[i] & white[i + 1] & white[i + 2] & white[i + 3], 0xFF);
        EXPECT_EQ(tint[i], 0xFF);  // blue
        EXPECT_EQ(tint[i + 1], 0x80);
        EXPECT_EQ(tint[i + 2], 0x80);
        EXPECT_EQ(tint[i + 3], 0x80);  // alpha
    }

    ShutdownGraphics();
    EXPECT_EQ(StdTextures.SmokeTexture, nullptr);
    EXPECT_EQ(StdTextures.SolidTintTexture, nullptr);
    EXPECT_EQ(LoadedTextureCount(), loadedBefore);
    ClearTexLimits();
}

TEST_F(GraphicsTest, TheMapButtonsFollowTheLanguageAndTheWaterBumpMapAndSplitPictureComeWithARace) {
    test::TempDir dir;
    dir.Write("stdstuff/mapbuttons_en.PTX", test::MakePtx(32, false, 4, 4, 1));
    dir.Write("stdstuff/mapbuttons_de.PTX", test::MakePtx(32, false, 8, 4, 1));
    dir.Write("stdstuff/mapbuttons_fr.PTX", test::MakePtx(32, false, 16, 4, 1));
    dir.Write("stdstuff/wasserbump.PTX", test::MakePtx(32, false, 32, 32, 1));
    dir.Write("stdstuff/MultiDummy.PTX", test::MakePtx(32, false, 16, 8, 1));
    test::ScopedCurrentDir inGame(dir.path());
    ClearTexLimits();
    const int32_t before = LoadedTextureCount();
    Start();
    // Taken after Start so that the counts below cover only textures loaded on demand. The map
    // buttons are among these, as their first load adds one.
    const int32_t loaded = LoadedTextureCount();
    struct Case {
        int32_t language;
        int32_t width;
    };
    // The width tells which file was read: language 2 takes the _de file (8), 4 the _fr file (16),
    // and 3, 0 and 1 the _en file (4).
    for (const Case c : {Case{2, 8}, Case{4, 16}, Case{3, 4}, Case{0, 4}, Case{1, 4}}) {
        LoadMapButtonsTexture(c.language);
        ASSERT_NE(StdTextures.MapButtonsTexture, nullptr) << c.language;
        EXPECT_EQ(StdTextures.MapButtonsTexture->width(), c.width) << c.language;
        EXPECT_EQ(LoadedTextureCount(), loaded + 1);  // the previous one went back
    }

    // A leftover offset, so that the zero seen after the load proves the load resets it.
    StdTextures.WaterAnimOffsets[2] = 0.5f;
    LoadWaterBumpTexture();
    ASSERT_NE(StdTextures.WaterBumpTexture, nullptr);
    EXPECT_FALSE(StdTextures.WaterBumpTexture->srgb());
    EXPECT_EQ(StdTextures.WaterAnimOffsets[2], 0.0f);
    LoadWaterBumpTexture();  // the next race: the old one is given back
    EXPECT_EQ(LoadedTextureCount(), loaded + 2);
    ReleaseWaterBumpTexture();
    EXPECT_EQ(StdTextures.WaterBumpTexture, nullptr);

    // A split-screen race's picture, read as it is stored.
    LoadSplitScreenTexture();
    ASSERT_NE(StdTextures.SplitScreenTexture, nullptr);
    EXPECT_EQ(StdTextures.SplitScreenTexture->width(), 16);
    EXPECT_FALSE(StdTextures.SplitScreenTexture->srgb());
    // The water bump map is already released, so loaded + 2 here is the map buttons plus a single
    // split picture.
    LoadSplitScreenTexture();  // the next race
    EXPECT_EQ(LoadedTextureCount(), loaded + 2);
    ReleaseSplitScreenTexture();
    EXPECT_EQ(StdTextures.SplitScreenTexture, nullptr);
    EXPECT_EQ(LoadedTextureCount(), loaded + 1);

    // Loaded again so that the shutdown has all three on-demand textures to release.
    LoadWaterBumpTexture();
    LoadSplitScreenTexture();
    ShutdownGraphics();  // releases all three
    EXPECT_EQ(StdTextures.MapButtonsTexture, nullptr);
    EXPECT_EQ(StdTextures.WaterBumpTexture, nullptr);
    EXPECT_EQ(StdTextures.SplitScreenTexture, nullptr);
    EXPECT_EQ(LoadedTextureCount(), before);
    ClearTexLimits();
}

// No files are written, since the solid textures do not come from disk. The loop checks the colour
// bytes as well as alpha.
TEST_F(GraphicsTest, TheClearSolidTextureHasAlphaZero) {
    Start();
    ASSERT_NE(StdTextures.SolidClearTexture, nullptr);
    const std::vector<uint8_t> clear = LevelBytes(StdTextures.SolidClearTexture);
    ASSERT_EQ(clear.size(), 64u);
    for (uint8_t byte : clear)
        EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace bm
