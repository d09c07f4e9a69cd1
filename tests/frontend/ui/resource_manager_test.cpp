// The resource manager: names, sharing and use counts, the readers chosen
// by extension, resources made from memory, and the sound resources on the
// fake sound output.

#include <gtest/gtest.h>

#include <memory>

#include "frontend/ui/resources.h"
#include "gfx/formats.h"
#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_writers.h"
#include "tests/support/vtf_writer.h"
#include "tests/support/wav_writer.h"

namespace bm {
namespace {

// Loads resources by name from a temporary folder tree and checks how they are keyed, shared,
// counted and destroyed. SetUp writes the tree and makes it the current directory, because the
// base path is relative. Each successful Load gives the test a use that it must release. Sounds
// run on a fake device whose buffers the tests inspect, and clearing a buffer's playing flag
// stands for the end of the sound. The playing list holds uses of its own, so TearDown empties it
// while the manager still exists.
class ResourceManagerTest : public test::RecordingDeviceTest {
protected:
    void SetUp() override {
        RecordingDeviceTest::SetUp();
        audio_ = std::make_shared<FakeAudioDevice>();
        output_ = std::make_unique<FakeAudioOutput>(audio_);
        // The manager gets a plain pointer to the output, and later one to the playing list, so
        // both must outlive it.
        manager_ = std::make_unique<ResourceManager>(device_, output_.get());
        ASSERT_TRUE(manager_->SetBasePath("FrontEnd2"));
        manager_->SetPlayingList(&playing_);
        const std::vector<uint8_t> image = test::WriteTgaArgb(2, 1, {0xFF112233, 0x80445566});
        dir_.Write("FrontEnd2/Logos/Logo.tga", image);
        // This image has the same file name as the one in Logos but another size and depth, so the
        // two can be told apart if both are ever loaded.
        dir_.Write("FrontEnd2/Other/Logo.tga", test::WriteTgaGrey(1, 1, {7}));
        dir_.Write("FrontEnd2/Logos/Plain", image);
        // 44,100 samples at 22,050 a second make a sound of 2 seconds.
        dir_.Write("FrontEnd2/Sounds/Logo.wav", test::MonoWav16(std::vector<int16_t>(44100, 5), 22050));
        dir_.Write("FrontEnd2/Logos/Bad.tga", std::vector<uint8_t>{1, 2, 3});
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_ / "");
    }
    void TearDown() override {
        playing_.ReleaseAll();
        manager_.reset();
        // The current directory is left before dir_ is destroyed, since Windows doesn't delete a
        // directory that a process is in.
        cwd_.reset();
        RecordingDeviceTest::TearDown();
    }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    std::shared_ptr<FakeAudioDevice> audio_;
    std::unique_ptr<FakeAudioOutput> output_;
    PlayingSoundList playing_;
    std::unique_ptr<ResourceManager> manager_;
};

TEST_F(ResourceManagerTest, ABasePathGetsItsBackslash) {
    EXPECT_STREQ(manager_->base_path(), "FrontEnd2\\");
    ASSERT_TRUE(manager_->SetBasePath("Data\\"));
    EXPECT_STREQ(manager_->base_path(), "Data\\");
    // A path that is too long is refused as a whole, and the earlier base path stays in force.
    EXPECT_FALSE(manager_->SetBasePath(std::string(300, 'x')));
    EXPECT_STREQ(manager_->base_path(), "Data\\");
}

TEST_F(ResourceManagerTest, LoadingTwiceSharesOneObjectAndTheLastReleaseDestroysIt) {
    Rsc* a = manager_->Load("Logos\\Logo.tga", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name(), "RscImage::Logo.tga");
    EXPECT_EQ(a->UseCount(), 1);
    Rsc* b = manager_->Load("Logos\\Logo.tga", nullptr);
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->UseCount(), 2);
    auto* image = ResourceCast<RscImage>(a);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->hasColour, 1);
    ASSERT_NE(image->texture, nullptr);
    // The check covers the low 16 bits, which hold the format's number, and leaves out whatever
    // the upper bits add.
    EXPECT_EQ(image->texture->format() & 0xFFFFu, kFormatA8R8G8B8);
    // The cast goes by the resource's kind and gives null for another one.
    EXPECT_EQ(ResourceCast<RscSound>(a), nullptr);
    RefCounted::Release(b);
    // The first release only lowers the count; the object leaves the manager with the second.
    EXPECT_EQ(manager_->Count(), 1u);
    RefCounted::Release(a);
    EXPECT_EQ(manager_->Count(), 0u);
}

TEST_F(ResourceManagerTest, TheKeyIsTheKindAndTheFileNameWhateverTheFolderAndCase) {
    Rsc* a = manager_->Load("Logos\\Logo.tga", nullptr);
    // Another file exists at this path, but the key matches the loaded image, so its 2 x 1 picture
    // is returned.
    Rsc* other = manager_->Load("Other\\LOGO.TGA", nullptr);
    EXPECT_EQ(other, a) << "same file name and kind: shared, whichever came first";
    Rsc* sound = manager_->Load("Sounds\\Logo.wav", nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_NE(sound, a);
    EXPECT_STREQ(sound->name(), "RscSound::Logo.wav");
    RefCounted::Release(a);
    RefCounted::Release(other);
    RefCounted::Release(sound);
}

TEST_F(ResourceManagerTest, TheExtensionChoosesTheReader) {
    struct Case {
        const char* name;
        const char* extension;
        const char* kind;  // null: refused
    };
    // An extension argument takes the place of the one in the name: "Plain" loads only as "tga",
    // and a TGA file offered as "wav" is refused by the WAV reader. Bad.tga has 3 bytes, fewer
    // than a TGA header.
    const Case cases[] = {
        {"Logos\\Logo.tga", nullptr, "RscImage"}, {"Logos\\Logo.TGA", nullptr, "RscImage"},
        {"Logos\\Plain", "tga", "RscImage"},      {"Logos\\Plain", nullptr, nullptr},
        {"Logos\\Logo.png", nullptr, nullptr},    {"Sounds\\Logo.wav", nullptr, "RscSound"},
        {"Logos\\Logo.tga", "wav", nullptr},      {"", nullptr, nullptr},
        {"Logos\\Missing.tga", nullptr, nullptr}, {"Logos\\Bad.tga", nullptr, nullptr},
        {"Fonts\\Missing.btf", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " / " << (c.extension != nullptr ? c.extension : "-"));
        Rsc* r = manager_->Load(c.name, c.extension);
        if (c.kind == nullptr) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r->GetKind(), c.kind);
            // Releasing in every round empties the manager, so the next row reads its file instead
            // of finding the same key still loaded.
            RefCounted::Release(r);
        }
    }
    // The extension argument's file is registered under the name's file part.
    Rsc* plain = manager_->Load("Logos\\Plain", "tga");
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->name(), "RscImage::Plain");
    RefCounted::Release(plain);
    EXPECT_EQ(manager_->Count(), 0u) << "failures are not cached";
}

TEST_F(ResourceManagerTest, ImagesFromMemoryStaySeparateAndAreNeverLoadedByName) {
    ImageData data;
    data.width = 1;
    data.height = 1;
    data.bytesPerPixel = 1;
    data.rowPitch = 1;
    data.pixels = {9};
    data.format = ImageFormat::A8;
    RscImage* a = manager_->CreateFromData(data);
    RscImage* b = manager_->CreateFromData(data);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->name(), "RscImage::<mem>");
    EXPECT_EQ(a->hasColour, 0);
    // Two images with this name are alive at this point, yet the lookup must pass them over; it
    // then finds no such file.
    EXPECT_EQ(manager_->Load("<mem>", "tga"), nullptr);
    // The pixels are still there, but without a format no texture can be made from them.
    data.format = ImageFormat::None;
    EXPECT_EQ(manager_->CreateFromData(data), nullptr);
    RefCounted::Release(a);
    RefCounted::Release(b);
}

TEST_F(ResourceManagerTest, WrappedTexturesKeepAUseAndTellColourFromCoverage) {
    const uint32_t pixel = 0;
    // One zero pixel of 4 bytes serves both textures; the L8 one needs just its first byte.
    TextureLevelData level{&pixel, 4, 4};
    Texture* colour = device_->CreateTexture(1, 1, 1, kFormatX8R8G8B8, ResourceUsage::Immutable, &level, 0);
    Texture* grey = device_->CreateTexture(1, 1, 1, kFormatL8, ResourceUsage::Immutable, &level, 0);
    ASSERT_NE(colour, nullptr);
    ASSERT_NE(grey, nullptr);
    RscImage* image = manager_->WrapTexture(colour);
    ASSERT_NE(image, nullptr);
    // One use belongs to the test and one to the wrapper, which gives its own back when it is
    // released below.
    EXPECT_EQ(colour->UseCount(), 2);
    EXPECT_EQ(image->hasColour, 1);
    EXPECT_EQ(manager_->Count(), 0u) << "wrappers are not registered";
    // A single-channel texture is refused, and the attempt must not leave an extra use on it.
    EXPECT_EQ(manager_->WrapTexture(grey), nullptr);
    EXPECT_EQ(grey->UseCount(), 1);
    RefCounted::Release(image);
    EXPECT_EQ(colour->UseCount(), 1);
    RefCounted::Release(colour);
    RefCounted::Release(grey);
}

TEST_F(ResourceManagerTest, TheManagerDestroysWhatIsStillRegistered) {
    Rsc* a = manager_->Load("Logos\\Logo.tga", nullptr);
    Rsc* s = manager_->Load("Sounds\\Logo.wav", nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(manager_->Count(), 2u);
    // Both pointers dangle from here on, so they are not released. The reset in TearDown then
    // finds nothing to destroy.
    manager_.reset();  // with a use left on each
}

TEST_F(ResourceManagerTest, SoundsPlayOnceAndJoinThePlayingListOnce) {
    auto* sound = ResourceCast<RscSound>(manager_->Load("Sounds\\Logo.wav", nullptr));
    ASSERT_NE(sound, nullptr);
    auto* buffered = static_cast<RscBufferSound*>(sound);
    EXPECT_FLOAT_EQ(buffered->length, 2.0f);
    sound->Play(false);
    sound->Play(false);
    // First and last being the same sound means that the second Play added no second entry.
    EXPECT_EQ(playing_.first(), sound);
    EXPECT_EQ(playing_.last(), sound);
    EXPECT_EQ(sound->UseCount(), 2) << "one use for the caller, one for the list";
    ASSERT_EQ(audio_->buffers.size(), 1u);
    EXPECT_TRUE(audio_->buffers[0]->playing);
    // The caller lets go; the list keeps it until it has played.
    RefCounted::Release(sound);
    // While the buffer plays, the sweep keeps the entry, and the list's use is what keeps the
    // pointer valid for the next line.
    playing_.Sweep();
    ASSERT_EQ(playing_.first(), sound);
    // The sound ends here; the next sweep drops the entry and with it the last use, which destroys
    // the sound.
    audio_->buffers[0]->playing = false;
    playing_.Sweep();
    EXPECT_EQ(playing_.first(), nullptr);
    EXPECT_EQ(playing_.last(), nullptr);
    EXPECT_EQ(manager_->Count(), 0u) << "the list's use was the last";
}

TEST_F(ResourceManagerTest, SoundPositionsWrapIntoTheSound) {
    auto* sound =
        static_cast<RscBufferSound*>(ResourceCast<RscSound>(manager_->Load("Sounds\\Logo.wav", nullptr)));
    ASSERT_NE(sound, nullptr);
    // Positions wrap at the length of 2 seconds: -0.5 becomes 1.5, and 4.25 becomes 0.25. A second
    // is 22,050 * 2 = 44,100 bytes, so 1.5 is byte 66,150. For 0.25 the product is 11,025, which
    // would split a 16-bit sample, so 11,026 is expected.
    const struct {
        float set;
        float expect;
        uint32_t byte;
    } cases[] = {{-0.5f, 1.5f, 66150}, {2.0f, 0.0f, 0}, {0.5f, 0.5f, 22050}, {4.25f, 0.25f, 11026}};
    for (const auto& c : cases) {
        sound->SetPosition(c.set);
        EXPECT_NEAR(sound->position, c.expect, 1e-4) << c.set;
        EXPECT_EQ(audio_->buffers[0]->position, c.byte) << c.set;
    }
    RefCounted::Release(sound);
}

TEST_F(ResourceManagerTest, VectorFontsAreReadThroughTheHudsReaderIntoTheSharedFontRecord) {
    test::VtfFont vtf;
    vtf.glyphs.push_back(test::MakeBoxGlyph(0.1f, 0.0f, 0.5f, 0.7f, 0.6f));
    test::VtfGlyph a = test::MakeBoxGlyph(0.0f, 0.0f, 0.5f, 0.75f, 0.625f, 1.0f);
    a.spare = 3;  // the kerning class
    test::AddVtfChar(vtf, 'A', a);
    // The upper half holds the bits of the float 2.0, the lower half the two kerning classes, 3
    // and 3.
    vtf.pairs.push_back((uint64_t{0x40000000} << 32) | 0x00030003u);  // 2.0 for the pair A A
    dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::WriteVtf(vtf));
    std::vector<uint8_t> damaged = test::WriteVtf(vtf);
    // One byte off the end is enough to have the whole font refused.
    damaged.resize(damaged.size() - 1);
    dir_.Write("FrontEnd2/Fonts/Damaged.vtf", damaged);

    auto* font = ResourceCast<RscFont>(manager_->Load("Fonts\\VecFontNu.vtf", nullptr));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontKind, 2u);
    EXPECT_STREQ(font->name(), "RscFont::VecFontNu.vtf");
    EXPECT_EQ(font->GlyphOf('A'), 1u);
    // There is no glyph for 'B', so the box at index 0 stands in.
    EXPECT_EQ(font->GlyphOf('B'), 0u);
    EXPECT_FLOAT_EQ(font->glyphs[1].advance, 0.625f);
    EXPECT_FLOAT_EQ(font->Kerning(3, 3), 2.0f);
    const auto* vector = static_cast<RscVectorFont*>(font);
    ASSERT_EQ(vector->geometry.size(), 2u);
    // The box has 4 corners and 4 fringe vertices, and its indices are 6 for the inside plus 4
    // edge quads of 6.
    EXPECT_EQ(vector->geometry[1].vertexCount, 8u);
    EXPECT_EQ(vector->geometry[1].indexCount, 30u);
    // Geometry positions are relative to the glyph's first vertex; the 4 corners come first, so +
    // 4 is the first fringe vertex.
    const VectorFontVertex& fringe = vector->vertices[vector->geometry[1].firstVertex + 4];
    EXPECT_EQ(fringe.fringe, 1);
    EXPECT_FLOAT_EQ(fringe.ox, -1.0f);
    EXPECT_EQ(manager_->Load("Fonts\\Damaged.vtf", nullptr), nullptr);
    RefCounted::Release(font);
}

TEST(SoundVolume, LevelsInHundredthsOfADecibel) {
    // The level is 2000 * log10(volume), rounded down: 0.5 gives -602.06 and so -603, and 0.1
    // gives exactly -2000. Volumes above 1 are held at 0. Zero and negative volumes, which have no
    // logarithm, give the lowest level, -10000.
    const struct {
        float volume;
        int32_t level;
    } cases[] = {{0.5f, -603}, {0.1f, -2000}, {0.0f, -10000}, {3.0f, 0}, {1.0f, 0}, {-1.0f, -10000}};
    for (const auto& c : cases)
        EXPECT_EQ(SoundVolumeLevel(c.volume), c.level) << c.volume;
}

}  // namespace
}  // namespace bm
