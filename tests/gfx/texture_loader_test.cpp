// Texture files made into device textures, on the recording backend.
#include "gfx/texture_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/cube_maps.h"
#include "gfx/texture_limits.h"
#include "platform/config.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

using test::PtxPatternByte;

// Gives the loader a device on the recording backend and checks for leaks. SetUp notes the number
// of live backend objects and of loaded textures, and TearDown expects both to be back at those
// values, so a test that misses a release fails there even if its own checks pass.
class TextureLoaderTest : public test::RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        // The loader takes no device argument and works on this global, which can be set once the
        // base class has made the device.
        CurrentRenderDevice = device_;
        ClearTexLimits();
        savedTexRes_ = Config.TexRes;
        // Selects the first column of a limits table unless a test changes it.
        Config.TexRes = 0;
        liveAtStart_ = backend_->live_objects();
        loadedAtStart_ = LoadedTextureCount();
    }
    void TearDown() override {
        // The environment cube and the shared registry hold uses of their own. They must let go
        // before the counts are compared, or what they keep would look like a leak.
        ReleaseCrossCubeMap();
        ReleaseUnusedSharedTextures();
        EXPECT_EQ(LoadedTextureCount(), loadedAtStart_) << "every loaded texture was released";
        EXPECT_EQ(backend_->live_objects(), liveAtStart_) << "no backend object is left behind";
        ClearTexLimits();
        Config.TexRes = savedTexRes_;
        // Cleared before the base class takes the device down, so the global does not point at a
        // dead object.
        CurrentRenderDevice = nullptr;
        RecordingDeviceTest::TearDown();
    }

    std::string Folder(const char* name) const { return dir.path() + "\\" + name; }

    // The bytes of a level of a device texture.
    static std::vector<uint8_t> LevelBytes(const TextureBase* texture, uint32_t face, uint32_t level) {
        // Gives a copy of the bytes. A level the backend does not have becomes an empty vector,
        // which a size check in the test then reports.
        const std::vector<uint8_t>* bytes =
            RecordingBackend::TextureLevel(texture->base_texture().get(), face, level);
        return bytes != nullptr ? *bytes : std::vector<uint8_t>{};
    }

    test::TempDir dir;
    int32_t savedTexRes_ = 0;
    int liveAtStart_ = 0;
    int32_t loadedAtStart_ = 0;
};

TEST_F(TextureLoaderTest, LimitedTextureKeepsTheSmallerLevels) {
    dir.Write("Cars/Tex/Body.PTX", test::MakePtx(32, false, 1024, 1024, 11, 0x1234));
    dir.Write("Cars/Tex/TexLimits.lc", std::string("body = { 256, 1024 }\n"));
    const std::string folder = Folder("Cars\\Tex");

    uint32_t headerValue = 0;
    // The request names a .tga file, but the .PTX beside it is what gets loaded. The last argument
    // asks for sRGB reading and adds that bit to the format.
    Texture* texture = LoadTexture(folder.c_str(), "Body.tga", &headerValue, true);
    ASSERT_NE(texture, nullptr);
    // The limit of 256 is reached by dropping two levels, 1024 and 512, which leaves 9 of the 11.
    EXPECT_EQ(texture->width(), 256);
    EXPECT_EQ(texture->height(), 256);
    EXPECT_EQ(texture->levels(), 9);
    EXPECT_EQ(texture->format(), kFormatA8R8G8B8 | kFormatSrgbBit);
    EXPECT_EQ(texture->kind(), ResourceUsage::Immutable);
    EXPECT_EQ(headerValue, 0x1234u);
    EXPECT_EQ(LoadedTextureCount(), loadedAtStart_ + 1);
    // Level 0 of the texture is level 2 of the file.
    const std::vector<uint8_t> top = LevelBytes(texture, 0, 0);
    ASSERT_EQ(top.size(), 256u * 256 * 4);
    bool same = true;
    // Gathers 262144 comparisons into one flag, so a wrong level gives one failure and not one for
    // each byte.
    for (uint32_t i = 0; i < top.size(); ++i)
        same = same && top[i] == PtxPatternByte(2, i);
    EXPECT_TRUE(same);
    ReleaseLoadedTexture(texture);
    EXPECT_EQ(LoadedTextureCount(), loadedAtStart_);

    // The other resolution setting: no reduction.
    Config.TexRes = 1;
    texture = LoadTexture(folder.c_str(), "body.TGA", nullptr, false);
    // The second column allows 1024, which is the size of the file, so its 11 levels stay. A null
    // pointer for the header value is accepted.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 1024);
    EXPECT_EQ(texture->levels(), 11);
    EXPECT_EQ(texture->format(), kFormatA8R8G8B8);
    ReleaseLoadedTexture(texture);
}

TEST_F(TextureLoaderTest, EveryFormatMakesItsDeviceTexture) {
    struct Case {
        uint32_t bits;
        bool compressed;
        uint32_t format;
    } cases[] = {
        {16, false, kFormatA1R5G5B5}, {24, false, kFormatX8R8G8B8}, {32, false, kFormatA8R8G8B8},
        {16, true, kFormatDxt1},      {24, true, kFormatDxt1},      {32, true, kFormatDxt5},
    };
    // Both the 16-bit and the 24-bit compressed files become DXT1; the 32-bit one becomes DXT5. An
    // uncompressed 24-bit file is widened to four bytes per pixel.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, compressed " << c.compressed);
        dir.Write("Tex/T.PTX", test::MakePtx(c.bits, c.compressed, 64, 32, 7));
        Texture* texture = LoadPtxTexture(dir.path() + "\\Tex\\T.PTX", nullptr, false);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format(), c.format);
        // The longer side goes 64, 32, 16, 8, 4, 2, 1, which is seven levels.
        EXPECT_EQ(texture->levels(), 7);
        const std::vector<uint8_t> level1 = LevelBytes(texture, 0, 1);
        // Stops here if the size is wrong, so reading byte 5 below stays inside the level.
        ASSERT_EQ(level1.size(), test::PtxLevelBytes(c.bits, c.compressed, 64, 32, 1));
        EXPECT_EQ(level1[5], PtxPatternByte(1, 5));
        ReleaseLoadedTexture(texture);
    }
}

TEST_F(TextureLoaderTest, BadFilesAndFailedCreationsGiveNullAndCountNothing) {
    std::vector<uint8_t> truncated = test::MakePtx(32, false, 64, 64, 7);
    // Cuts a single byte off the last level, the smallest shortage a loader can meet.
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> oversized = test::MakePtx(32, false, 64, 64, 1);
    const uint32_t huge = 0x10000;
    // Writes 65536 over the header word at byte 4, while the data that follow are still those of a
    // 64 by 64 texture.
    std::memcpy(oversized.data() + 4, &huge, 4);
    dir.Write("Tex/Truncated.PTX", truncated);
    dir.Write("Tex/Oversized.PTX", oversized);
    const std::string folder = Folder("Tex");
    EXPECT_EQ(LoadTexture(folder.c_str(), "Truncated.tga", nullptr, true), nullptr);
    EXPECT_EQ(LoadTexture(folder.c_str(), "Oversized.tga", nullptr, true), nullptr);
    EXPECT_EQ(LoadTexture(folder.c_str(), "Missing.tga", nullptr, true), nullptr);

    dir.Write("Tex/Good.PTX", test::MakePtx(32, false, 64, 64, 7));
    backend_->FailNext(Call::CreateTexture);
    EXPECT_EQ(LoadTexture(folder.c_str(), "Good.tga", nullptr, true), nullptr);
    // At this point the device texture exists and filling it fails. The loader has to release it,
    // which the live object check in TearDown would otherwise report.
    backend_->FailNext(Call::LockRect, 1, 3);
    EXPECT_EQ(LoadTexture(folder.c_str(), "Good.tga", nullptr, true), nullptr);
    EXPECT_EQ(LoadedTextureCount(), loadedAtStart_);

    CurrentRenderDevice = nullptr;
    EXPECT_EQ(LoadTexture(folder.c_str(), "Good.tga", nullptr, true), nullptr);
    // Put back because TearDown still releases textures with the device in place.
    CurrentRenderDevice = device_;
}

// The registry finds a texture by folder, name and sRGB choice, with case ignored in the first
// two. The same name in another folder, or read without sRGB, is a texture of its own.
TEST_F(TextureLoaderTest, TexturesAreSharedByFolderAndName) {
    dir.Write("A/Road.PTX", test::MakePtx(32, false, 16, 16, 5));
    dir.Write("B/Road.PTX", test::MakePtx(32, false, 16, 16, 5));
    const std::string a = Folder("A");
    const std::string aOtherCase = Folder("a");
    const std::string b = Folder("B");

    Texture* first = AcquireSharedTexture(a.c_str(), "Road.tga", true);
    Texture* second = AcquireSharedTexture(aOtherCase.c_str(), "ROAD.tga", true);
    Texture* other = AcquireSharedTexture(b.c_str(), "Road.tga", true);
    Texture* linear = AcquireSharedTexture(a.c_str(), "Road.tga", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_NE(other, first);
    EXPECT_NE(linear, first);
    EXPECT_EQ(first->UseCount(), 3) << "two users and the registry";
    EXPECT_EQ(SharedTextureCount(), 3u);
    EXPECT_EQ(LoadedTextureCount(), loadedAtStart_ + 3);
    // A failed load leaves no entry behind, so the count stays at 3.
    EXPECT_EQ(AcquireSharedTexture(a.c_str(), "Missing.tga", true), nullptr);
    EXPECT_EQ(SharedTextureCount(), 3u);

    ReleaseSharedTexture(first);
    EXPECT_EQ(second->UseCount(), 2);
    // When the last user leaves, two uses remain: this one and the registry's. Both are dropped,
    // and the texture is freed together with its entry.
    ReleaseSharedTexture(second);
    EXPECT_EQ(SharedTextureCount(), 2u);
    EXPECT_EQ(LoadedTextureCount(), loadedAtStart_ + 2);
    // A new request loads the file again.
    Texture* again = AcquireSharedTexture(a.c_str(), "Road.tga", true);
    ASSERT_NE(again, nullptr);
    // One use for the caller and one for the registry.
    EXPECT_EQ(again->UseCount(), 2);
    ReleaseSharedTexture(again);

    // A user that released its use directly leaves the texture to the purge.
    RefCounted::Release(other);
    // The entry stays, held by the registry's use alone. The purge removes such entries but keeps
    // linear, which still has a user, so the count goes from 2 to 1.
    EXPECT_EQ(SharedTextureCount(), 2u);
    ReleaseUnusedSharedTextures();
    EXPECT_EQ(SharedTextureCount(), 1u);
    ReleaseSharedTexture(linear);
    EXPECT_EQ(SharedTextureCount(), 0u);
}

TEST_F(TextureLoaderTest, CrossCubeBecomesTheEnvironmentCube) {
    // The cross is three faces wide and four high: 192 by 256 gives faces of 64.
    const std::string path = dir.Write(
        "Extra/Env_Cube.TGA", test::WriteTga32(192, 256, test::MakeCrossImage(64, test::CubeFacePixel)));
    LoadCrossCubeMap(path);
    ASSERT_NE(EnvironmentCube, nullptr);
    EXPECT_EQ(EnvironmentCube->width(), 64);
    EXPECT_EQ(EnvironmentCube->levels(), 1);
    EXPECT_EQ(EnvironmentCube->format(), kFormatA8R8G8B8 | kFormatSrgbBit);
    for (uint32_t face = 0; face < 6; ++face) {
        const std::vector<uint8_t> bytes = LevelBytes(EnvironmentCube, face, 0);
        ASSERT_EQ(bytes.size(), 64u * 64 * 4);
        uint32_t pixel;
        // Reads column 9 of row 5, at byte (5 * 64 + 9) * 4 = 1316. The two coordinates differ, so
        // a face that is turned or mirrored gives another pixel.
        std::memcpy(&pixel, bytes.data() + (5 * 64 + 9) * 4, 4);
        EXPECT_EQ(pixel, test::CubeFacePixel(static_cast<int>(face), 9, 5)) << face;
    }

    // A file of the wrong size, or none, leaves the cube as it is.
    CubeTexture* loaded = EnvironmentCube;
    // A square image cannot be split three by four. It is refused before the current cube is
    // touched.
    LoadCrossCubeMap(dir.Write("Extra/Square.TGA", test::WriteTga32(256, 256, {})));
    EXPECT_EQ(EnvironmentCube, loaded);
    LoadCrossCubeMap(dir / "Extra/Missing.TGA");
    EXPECT_EQ(EnvironmentCube, loaded);
    // A new cube replaces the old one; a device failure leaves none.
    LoadCrossCubeMap(dir.Write("Extra/Big.TGA",
                               test::WriteTga32(384, 512, test::MakeCrossImage(128, test::CubeFacePixel))));
    ASSERT_NE(EnvironmentCube, nullptr);
    EXPECT_EQ(EnvironmentCube->width(), 128);
    // The file itself is good, so the 128 cube is already given up when creation fails. Code that
    // reads EnvironmentCube has to expect null.
    backend_->FailNext(Call::CreateCubeTexture);
    LoadCrossCubeMap(path);
    EXPECT_EQ(EnvironmentCube, nullptr);
}

TEST_F(TextureLoaderTest, ShowroomCubeFromNormalAndSwappedFiles) {
    // LoadShowroomCubeMap takes no path and reads stdstuff/Showroom.dds below the current
    // directory, so the test moves into its temporary folder until the end of the scope.
    test::ScopedCurrentDir cwd(dir.path());
    const auto header = test::DdsCubeHeader(16, 5);
    const std::vector<uint16_t> data = test::MakeDdsCubeData(16, 5);
    // One list for each byte order, indexed by the flag. A list holds 6 * 5 = 30 levels, ordered
    // by face and then by level.
    std::vector<std::vector<uint8_t>> faces[2];
    for (bool swapped : {false, true}) {
        dir.Write("stdstuff/Showroom.dds", test::WriteDds(header, data, swapped));
        CubeTexture* cube = LoadShowroomCubeMap();
        ASSERT_NE(cube, nullptr) << swapped;
        EXPECT_EQ(cube->width(), 16);
        EXPECT_EQ(cube->levels(), 5);
        EXPECT_EQ(cube->format(), kFormatA16B16G16R16F);
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t level = 0; level < 5; ++level)
                faces[swapped].push_back(LevelBytes(cube, face, level));
        RefCounted::Release(cube);
    }
    // Swapped files must be turned back while loading, so both orders end as the same bytes in the
    // device.
    EXPECT_EQ(faces[0], faces[1]);
    // Level 2 of face 4 starts with its own words.
    uint16_t first;
    // Entry 4 * 5 + 2 = 22 is face 4, level 2. Its first word is 32768 + 1024 = 33792. The
    // comparison above would also hold if both files were loaded wrongly in the same way; this
    // check would not.
    std::memcpy(&first, faces[0][4 * 5 + 2].data(), 2);
    EXPECT_EQ(first, (4 << 13) | (2 << 9));

    auto fiveFaces = header;
    // Clears the flag of one face, so the header declares five of the six. The data remain
    // complete, which leaves the flag as the reason for the refusal.
    fiveFaces[28] &= ~0x8000u;
    dir.Write("stdstuff/Showroom.dds", test::WriteDds(fiveFaces, data));
    EXPECT_EQ(LoadShowroomCubeMap(), nullptr);
    auto tooManyMips = header;
    // A side of 16 halves to 1 in five levels, so a sixth cannot exist.
    tooManyMips[7] = 6;
    dir.Write("stdstuff/Showroom.dds", test::WriteDds(tooManyMips, data));
    EXPECT_EQ(LoadShowroomCubeMap(), nullptr);
    std::vector<uint8_t> truncated = test::WriteDds(header, data);
    // Removes the last 16-bit word of the data.
    truncated.resize(truncated.size() - 2);
    dir.Write("stdstuff/Showroom.dds", truncated);
    EXPECT_EQ(LoadShowroomCubeMap(), nullptr);
}

TEST_F(TextureLoaderTest, SolidColorTextures) {
    for (uint32_t color : {0xFFFFFFFFu, 0x808080FFu}) {
        Texture* texture = CreateSolidColorTexture(color);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), 4);
        EXPECT_EQ(texture->height(), 4);
        EXPECT_EQ(texture->format(), kFormatA8R8G8B8);
        const std::vector<uint8_t> bytes = LevelBytes(texture, 0, 0);
        // Four by four pixels of 4 bytes make 64.
        ASSERT_EQ(bytes.size(), 64u);
        for (size_t i = 0; i < 16; ++i) {
            uint32_t pixel;
            std::memcpy(&pixel, bytes.data() + i * 4, 4);
            // The colour is stored as the 32-bit value given, without reordering its channels. The
            // second colour has unequal bytes, so a swap would show.
            EXPECT_EQ(pixel, color);
        }
        // The texture does not come from a file, so it is released directly and not through
        // ReleaseLoadedTexture.
        RefCounted::Release(texture);
    }
}

}  // namespace
}  // namespace bm
