// The readers of the front end's resource files: TGA images, WAV sounds and
// bitmap fonts, each refused whole when it is cut short anywhere.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "frontend/ui/resource_data.h"
#include "frontend/ui/resources.h"
#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "tests/gfx/recording_fixture.h"
#include "tests/support/ui_writers.h"
#include "tests/support/wav_writer.h"

namespace bm {
namespace {

using test::TgaLayout;

// Feeds TGA, WAV and bitmap font bytes from memory to their readers and checks the decoded data,
// or that a refused read leaves nothing behind. Good input comes from the writers in the test
// namespace; bad input comes from the same writers with other settings, from Patched, which
// overwrites 32 bits of a built font, or from cutting bytes off the end. Font pages become images
// of a ResourceManager, so BitmapFontTest makes one for each test on the recording device, and its
// Count shows whether a page was left over.
bool ReadTga(const std::vector<uint8_t>& bytes, ImageData* image) {
    MemorySource source(bytes);
    return ReadTgaImage(image, source, false, "test.tga");
}

bool ReadWave(const std::vector<uint8_t>& bytes, WaveData* wave) {
    MemorySource source(bytes);
    return ReadWaveFile(wave, source, "test.wav");
}

// ---- TGA -------------------------------------------------------------------------

struct TgaCase {
    uint8_t depth;
    bool topFirst;
    ImageFormat format;
    // This is the size in the decoded image, not in the file: 24-bit file pixels take 4 bytes
    // here.
    int32_t bytesPerPixel;
    // The first pixel of the top row in the image, as bytes.
    std::vector<uint8_t> topLeft;
};

// A 2 x 2 image whose file rows are "top" and "bottom" rows: each pixel's
// bytes are (row * 2 + column) * 16 + channel.
std::vector<uint8_t> TwoByTwo(uint8_t depth) {
    const int n = depth / 8;
    std::vector<uint8_t> bytes;
    // Pixels count row by row and channels start at 1, so pixel 2, the first of the bottom row,
    // holds 33, 34 and so on. No two bytes of the image are equal, which makes a swapped row or
    // channel visible.
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < n; ++c)
            bytes.push_back(static_cast<uint8_t>(p * 16 + c + 1));
    return bytes;
}

TEST(TgaReader, OrientationAndDepthTable) {
    // Depths 8 and 32 pass through unchanged. At depth 16 the second byte gains its top bit, which
    // is the alpha bit of A1R5G5B5, so 2 becomes 0x82. At depth 24 a fourth byte of 0xFF is added.
    const TgaCase cases[] = {
        {8, false, ImageFormat::A8, 1, {1}},
        {8, true, ImageFormat::A8, 1, {1}},
        {16, false, ImageFormat::A1R5G5B5, 2, {1, 2 | 0x80}},
        {16, true, ImageFormat::A1R5G5B5, 2, {1, 2 | 0x80}},
        {24, false, ImageFormat::X8R8G8B8, 4, {1, 2, 3, 0xFF}},
        {24, true, ImageFormat::X8R8G8B8, 4, {1, 2, 3, 0xFF}},
        {32, false, ImageFormat::A8R8G8B8, 4, {1, 2, 3, 4}},
        {32, true, ImageFormat::A8R8G8B8, 4, {1, 2, 3, 4}},
    };
    for (const TgaCase& c : cases) {
        // The depth is turned into an int because a uint8_t would be printed as a character.
        SCOPED_TRACE(testing::Message()
                     << "depth " << int{c.depth} << (c.topFirst ? " top first" : " bottom first"));
        TgaLayout layout;
        layout.width = 2;
        layout.height = 2;
        layout.depth = c.depth;
        layout.topFirst = c.topFirst;
        ImageData image;
        ASSERT_TRUE(ReadTga(test::WriteTga(layout, TwoByTwo(c.depth)), &image));
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.bytesPerPixel, c.bytesPerPixel);
        // Rows follow each other without padding, so the second row starts at 2 * bytesPerPixel.
        EXPECT_EQ(image.rowPitch, 2 * c.bytesPerPixel);
        ASSERT_EQ(image.pixels.size(), static_cast<size_t>(4 * c.bytesPerPixel));
        // Whatever order the file keeps, the image's top row is the given
        // top row.
        EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + c.bytesPerPixel),
                  c.topLeft);
        const size_t lastRow = static_cast<size_t>(2 * c.bytesPerPixel);
        // The first byte of a pixel is the same in the file and the image at each of these depths,
        // so 33 fits all rows of the table.
        EXPECT_EQ(image.pixels[lastRow], 2 * 16 + 1) << "the bottom row's first pixel";
    }
}

TEST(TgaReader, TwentyFourBitPixelsGetAnOpaqueFourthByteAndSixteenBitPixelsTheirAlphaBit) {
    TgaLayout layout;
    // Three pixels make a file row of 9 bytes that grows to 12, so source and destination advance
    // at different steps.
    layout.width = 3;
    layout.height = 1;
    layout.depth = 24;
    ImageData image;
    ASSERT_TRUE(ReadTga(test::WriteTga(layout, {10, 20, 30, 40, 50, 60, 70, 80, 90}), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{10, 20, 30, 0xFF, 40, 50, 60, 0xFF, 70, 80, 90, 0xFF}));
    layout.depth = 16;
    layout.width = 2;
    // The same image is read into again, and its 12 bytes must give way to 4. In little-endian
    // order 0x34, 0x12 is 0x1234, which becomes 0x9234 with the alpha bit; the zero pixel becomes
    // 0x8000.
    ASSERT_TRUE(ReadTga(test::WriteTga(layout, {0x34, 0x12, 0x00, 0x00}), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0x34, 0x92, 0x00, 0x80}));
}

TEST(TgaReader, SkipsTheIdentifierAndTheColourMap) {
    TgaLayout layout;
    layout.width = 1;
    layout.height = 1;
    layout.identifier = "made by the tests";
    layout.mapLength = 3;
    // The map takes 3 * 2 = 6 bytes and the identifier 17, so after the 18-byte header the pixels
    // start at offset 41. Dividing 15 bits by 8 without rounding up would start them 3 bytes
    // early.
    layout.mapEntryBits = 15;  // two bytes an entry
    ImageData image;
    ASSERT_TRUE(ReadTga(test::WriteTga(layout, {1, 2, 3, 4}), &image));
    EXPECT_EQ(image.pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(TgaReader, RefusesWhatItCannotShow) {
    struct Refused {
        const char* what;
        TgaLayout layout;
    };
    // Each of these layouts departs from the defaults in a single field, so the refusal can be put
    // down to that field.
    TgaLayout rle;
    rle.imageType = 10;
    TgaLayout mapped;
    mapped.imageType = 1;
    TgaLayout depth15;
    depth15.depth = 15;
    TgaLayout interleaved;
    interleaved.descriptorExtra = 0x40;
    TgaLayout bit4;
    bit4.descriptorExtra = 0x10;
    const Refused cases[] = {{"run-length encoded", rle},
                             {"colour-mapped", mapped},
                             {"15-bit depth", depth15},
                             {"interleave bit", interleaved},
                             {"right-to-left bit", bit4}};
    // Each case is copied because its size is filled in below and the table is constant.
    for (Refused c : cases) {
        SCOPED_TRACE(c.what);
        c.layout.width = 2;
        c.layout.height = 2;
        ImageData image;
        // Sixteen bytes are enough for 2 x 2 pixels at up to 32 bits, so the reader can't refuse
        // the file for being short.
        EXPECT_FALSE(ReadTga(test::WriteTga(c.layout, std::vector<uint8_t>(16, 7)), &image));
        // A refusal must leave the image without a format and without pixels, so that a caller
        // can't mistake it for a loaded one.
        EXPECT_EQ(image.format, ImageFormat::None);
        EXPECT_TRUE(image.pixels.empty());
    }
}

TEST(TgaReader, AHeaderClaimingMorePixelsThanTheFileHoldsIsRefusedBeforeAllocating) {
    TgaLayout layout;
    // At 4 bytes a pixel this size needs 65535 * 65535 * 4 = 17,179,344,900 bytes, which doesn't
    // fit in 32 bits; a size worked out in 32 bits would come out wrong.
    layout.width = 65535;
    layout.height = 65535;
    std::vector<uint8_t> bytes = test::WriteTga(layout, {});
    // Some pixel data does follow the header, so the reader has to compare sizes and not just
    // notice an empty rest.
    bytes.resize(bytes.size() + 64, 0);
    ImageData image;
    EXPECT_FALSE(ReadTga(bytes, &image));
    EXPECT_TRUE(image.pixels.empty());
}

// ---- WAV -------------------------------------------------------------------------

std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> v(n);
    // The values fit in 16 bits for up to 328 samples, the last being 327 * 100 = 32,700.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(i * 100);
    return v;
}

TEST(WavReader, ChunkOrdersAndPadBytes) {
    const std::vector<int16_t> pcm = Ramp(6);
    struct WavCase {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    // The refused rows each change one thing about the plain file. A chunk of 3 bytes with padding
    // occupies 4; a reader that steps over 3 would look for the next chunk header one byte too
    // early. Data before fmt is refused even though both chunks are there, and a declared size of
    // 4,000 bytes is checked against the 12 present.
    const WavCase cases[] = {
        {"plain", test::WavWriter().Format(1, 1, 22050, 16).Samples16(pcm).Build(), true},
        {"a LIST chunk between fmt and data",
         test::WavWriter().Format(1, 1, 22050, 16).ExtraChunk("LIST", {1, 2, 3, 4}).Samples16(pcm).Build(),
         true},
        {"an odd-sized chunk with its pad byte before data",
         test::WavWriter()
             .Format(1, 1, 22050, 16)
             .PadOddChunks()
             .ExtraChunk("junk", {1, 2, 3})
             .Samples16(pcm)
             .Build(),
         true},
        {"data before fmt", test::WavWriter().Format(1, 1, 22050, 16).DataFirst().Samples16(pcm).Build(),
         false},
        {"24 bits", test::WavWriter().Format(1, 1, 22050, 24).Samples16(pcm).Build(), false},
        {"4 channels", test::WavWriter().Format(1, 4, 22050, 16).Samples16(pcm).Build(), false},
        {"not PCM", test::WavWriter().Format(2, 1, 22050, 16).Samples16(pcm).Build(), false},
        {"rate 0", test::WavWriter().Format(1, 1, 0, 16).Samples16(pcm).Build(), false},
        {"data size beyond the file",
         test::WavWriter().Format(1, 1, 22050, 16).Samples16(pcm).DeclaredDataSize(4000).Build(), false},
    };
    for (const WavCase& c : cases) {
        SCOPED_TRACE(c.what);
        WaveData wave;
        EXPECT_EQ(ReadWave(c.bytes, &wave), c.loads);
        if (c.loads) {
            // Twelve bytes of mono 16-bit data are 12 / 2 = 6 frames.
            EXPECT_EQ(wave.frames, 6u);
            EXPECT_EQ(wave.channels, 1u);
            EXPECT_EQ(wave.bits, 16u);
            EXPECT_EQ(wave.rate, 22050u);
            ASSERT_EQ(wave.samples.size(), 12u);
            // The samples are kept as the file's bytes, so on a little-endian machine they equal
            // the memory of the source vector.
            EXPECT_EQ(std::memcmp(wave.samples.data(), pcm.data(), 12), 0);
        } else {
            // The reader must not leave part of the samples in a wave that it refuses.
            EXPECT_TRUE(wave.samples.empty());
        }
    }
}

TEST(WavReader, APartialLastFrameIsDropped) {
    // 5 bytes of stereo 16-bit data: one whole frame of 4 bytes.
    const std::vector<uint8_t> bytes =
        test::WavWriter().Format(1, 2, 11025, 16).Bytes(std::vector<uint8_t>{1, 2, 3, 4, 5}).Build();
    WaveData wave;
    ASSERT_TRUE(ReadWave(bytes, &wave));
    EXPECT_EQ(wave.frames, 1u);
    // The fifth byte must be gone from the samples as well as from the frame count, so that the
    // size stays a multiple of the 4-byte frame.
    EXPECT_EQ(wave.samples, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(WavReader, ARiffSizeBelowFourHoldsNothing) {
    std::vector<uint8_t> bytes = test::MonoWav16(Ramp(4), 22050);
    const uint32_t tiny = 2;
    // Bytes 4 to 7 hold the RIFF size, which counts from the form type onwards. The form type
    // alone takes 4 bytes, so a size of 2 leaves no room even for it, although the rest of the
    // file is intact.
    std::memcpy(bytes.data() + 4, &tiny, 4);
    WaveData wave;
    EXPECT_FALSE(ReadWave(bytes, &wave));
}

// ---- Bitmap fonts ------------------------------------------------------------------

class BitmapFontTest : public test::RecordingDeviceTest {
protected:
    void SetUp() override {
        // The base has to run first because it sets up the device that the manager is given.
        RecordingDeviceTest::SetUp();
        manager_ = std::make_unique<ResourceManager>(device_, nullptr);
    }
    void TearDown() override {
        // The manager goes before the device: it may still hold images whose textures belong to
        // that device.
        manager_.reset();
        RecordingDeviceTest::TearDown();
    }

    // Reads the bytes; the font is released at once unless kept.
    RscBitmapFont* Read(const std::vector<uint8_t>& bytes) {
        // The new font starts with one use. A successful read hands that use to the caller, who
        // must release the font; a refused font is released here.
        auto* font = new RscBitmapFont;
        MemorySource source(bytes);
        if (!ReadBitmapFont(font, source, false, manager_.get(), "test.btf")) {
            // A refused font must keep kind 0, the mark of a font that was not read.
            EXPECT_EQ(font->fontKind, 0u);
            RefCounted::Release(font);
            return nullptr;
        }
        return font;
    }

    std::unique_ptr<ResourceManager> manager_;
};

// A font of three glyphs: the default box, "A" and "B" with a kerning pair,
// on one 16 x 16 coverage page, 16 pixels an em.
test::BitmapFontWriter ThreeGlyphFont() {
    test::BitmapFontWriter w;
    // With 16 pixels to an em, the glyph boxes below are in pixels and come out of the reader
    // divided by 16.
    w.Pages(0x10008, 16, 16).Scale(16).Metrics(1.0f, 0.75f, 0.25f, 0.125f).DefaultGlyph(0);
    test::BtfGlyph box;
    box.boxLeft = 0;
    // Box heights grow upwards and texture rows grow downwards, so the top is 12 in the box and 0
    // in the texture, while both describe the same 7 by 12 area.
    box.boxTop = 12;
    box.boxRight = 7;
    box.boxBottom = 0;
    box.texLeft = 0;
    box.texTop = 0;
    box.texRight = 7;
    box.texBottom = 12;
    w.Glyph(box);
    // The copy keeps the box and texture rectangle of the default glyph; only the lookup and
    // spacing values differ.
    test::BtfGlyph a = box;
    a.codePoint = 'A';
    a.kerningClass = 1;
    a.advance = 0.625f;
    w.Glyph(a);
    test::BtfGlyph b = box;
    b.codePoint = 0x20AC;  // the euro sign, in a block of its own
    b.kerningClass = 2;
    b.texLeft = 8;
    b.texRight = 15;
    w.Glyph(b);
    // The pair is ordered: class 1 followed by class 2. The value is one pixel of the 16 and exact
    // in binary.
    w.Kerning(1, 2, -0.0625f);
    // One byte for each pixel: 16 * 16 = 256.
    w.Page(std::vector<uint8_t>(256, 0xFF));
    return w;
}

TEST_F(BitmapFontTest, ReadsTablesGlyphQuadsKerningAndPages) {
    RscBitmapFont* font = Read(ThreeGlyphFont().Build());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontKind, 1u);
    EXPECT_EQ(font->GlyphCount(), 3u);
    // Glyphs are numbered in the order in which they were written, the default box being 0.
    EXPECT_EQ(font->GlyphOf('A'), 1u);
    EXPECT_EQ(font->GlyphOf(0x20AC), 2u);
    EXPECT_EQ(font->GlyphOf('Z'), 0u) << "no glyph: the default glyph";
    // The low 16 bits of 0x10041 are those of 'A', so a lookup that dropped the plane would
    // wrongly give glyph 1.
    EXPECT_EQ(font->GlyphOf(0x10041), 0u) << "a plane without a table";
    EXPECT_FLOAT_EQ(font->Kerning(1, 2), -0.0625f);
    // Kerning for the opposite order was never written, and a pair that isn't found counts as 0.
    EXPECT_FLOAT_EQ(font->Kerning(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(font->Ascent(), 0.75f);
    EXPECT_FLOAT_EQ(font->LineGap(), 0.125f);
    // Box and texture rectangle widened by half a pixel on every side.
    const BitmapGlyphQuad& q = font->quads[1];
    EXPECT_EQ(q.page, 0);
    // The half pixel is applied before the division: left is (0 - 0.5) / 16, top is (12 + 0.5) /
    // 16. Since bottom lies below top in the box, it moves down, to -0.5 / 16. The page is 16
    // pixels wide and high too, so the texture values have the same divisor.
    EXPECT_FLOAT_EQ(q.boxLeft, -0.5f / 16.0f);
    EXPECT_FLOAT_EQ(q.boxTop, 12.5f / 16.0f);
    EXPECT_FLOAT_EQ(q.boxRight, 7.5f / 16.0f);
    EXPECT_FLOAT_EQ(q.boxBottom, -0.5f / 16.0f);
    EXPECT_FLOAT_EQ(q.texLeft, -0.5f / 16.0f);
    EXPECT_FLOAT_EQ(q.texBottom, 12.5f / 16.0f);
    ASSERT_EQ(font->pages.size(), 1u);
    ASSERT_NE(font->pages[0], nullptr);
    EXPECT_STREQ(font->pages[0]->name(), "RscImage::<mem>");
    EXPECT_EQ(font->pages[0]->hasColour, 0) << "a coverage page";
    RefCounted::Release(font);
    EXPECT_EQ(manager_->Count(), 0u) << "the pages go with the font";
}

TEST_F(BitmapFontTest, TheOldVersionReadsLikeTheNewOneWithoutNames) {
    RscBitmapFont* font = Read(ThreeGlyphFont().OldVersion().Build());
    ASSERT_NE(font, nullptr);
    // This character lies in the second block, so finding it shows that the tables after the
    // header were located correctly in the old layout too.
    EXPECT_EQ(font->GlyphOf(0x20AC), 2u);
    EXPECT_FLOAT_EQ(font->Kerning(1, 2), -0.0625f);
    EXPECT_TRUE(font->auxRecords.empty());
    RefCounted::Release(font);
}

TEST_F(BitmapFontTest, WithoutCharacterTablesEveryCharacterShowsTheDefaultGlyph) {
    // The default is moved to 2 because a fallback to a plain 0 would go unnoticed with the usual
    // default glyph. The font does contain a glyph for 'A', but nothing leads to it without
    // tables.
    RscBitmapFont* font = Read(ThreeGlyphFont().NoTables().DefaultGlyph(2).Build());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GlyphOf('A'), 2u);
    // The lookup limited to the first plane has its own entry point and must fall back in the same
    // way.
    EXPECT_EQ(font->GlyphOfFirstPlane('A'), 2u);
    RefCounted::Release(font);
}

TEST_F(BitmapFontTest, GlyphNamesAreFoundByBinarySearch) {
    test::BitmapFontWriter w;
    // The names are written in ascending order, which a binary search depends on; the result is
    // the glyph's index.
    for (const char* name : {"AButton", "BButton", "FChen", "Start"}) {
        test::BtfGlyph g;
        g.name = name;
        w.Glyph(g);
    }
    w.Page(std::vector<uint8_t>(256, 0));
    RscBitmapFont* font = Read(w.Build());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->FindGlyphName("AButton"), 0);
    EXPECT_EQ(font->FindGlyphName("FChen"), 2);
    EXPECT_EQ(font->FindGlyphName("Start"), 3);
    // A name that is only the beginning of a stored one is no match, and "XButton" sorts after the
    // last name, so the search has to stop at the end of the list.
    EXPECT_EQ(font->FindGlyphName("FChe"), -1);
    EXPECT_EQ(font->FindGlyphName("XButton"), -1);
    RefCounted::Release(font);
}

// Patches a 32-bit value of a built font.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t value) {
    // The vector is taken by value, so the good font stays whole for the next case. memcpy writes
    // the value at an offset that need not be aligned.
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

TEST_F(BitmapFontTest, RefusesIndicesAndCountsBeyondTheFile) {
    const std::vector<uint8_t> good = ThreeGlyphFont().Build();
    // Offsets: header 64, metrics 112 (default glyph at 64 + 40), one plane
    // table at 176 (first block at 180, block offsets from 184), two block
    // records from 1208 (first glyph, then the offsets).
    const size_t metrics = 64;
    const size_t plane = metrics + 112;
    const size_t blocks = plane + 1032;
    struct Refused {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The index cases use the first value that is out of range: glyph 3 of glyphs 0 to 2, block 2
    // of blocks 0 and 1, plane 17 where Unicode ends at 16. The page width of 0 shares its 32 bits
    // with a height of 16. A block count of 0x40000000 times a record size divisible by 4 is 0 in
    // 32 bits, so a size check must use wider numbers.
    const Refused cases[] = {
        {"wrong magic", Patched(good, 0, 0x12345678)},
        {"unknown version", Patched(good, 4, 0x20000)},
        {"plane tables without blocks", Patched(good, 0x0C, 0)},
        {"a glyph count beyond the file", Patched(good, 0x10, 0x7FFFFFFF)},
        {"a page count beyond the file", Patched(good, 0x20, 5000)},
        {"an unknown page format", Patched(good, 0x24, 0x30888)},
        {"a page width of 0", Patched(good, 0x28, 0x00100000)},
        {"a default glyph beyond the glyphs", Patched(good, metrics + 40, 3)},
        {"a negative default glyph", Patched(good, metrics + 40, 0xFFFFFFFF)},
        {"a plane number above 16", Patched(good, plane, 17)},
        {"a first block beyond the blocks", Patched(good, plane + 4, 2)},
        {"a first glyph beyond the glyphs", Patched(good, blocks, 3)},
        {"a block count beyond the file", Patched(good, 0x0C, 0x40000000)},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(c.bytes), nullptr);
    }
    // A refusal may come before or after pages have been made; in either case none may stay
    // registered.
    EXPECT_EQ(manager_->Count(), 0u) << "pages of refused fonts are released";
}

TEST_F(BitmapFontTest, AGlyphOnAPageTheFontLacksIsRefused) {
    test::BitmapFontWriter w = ThreeGlyphFont();
    test::BtfGlyph g;
    // The font has one page, number 0, so 1 is the first page number out of range.
    g.page = 1;
    w.Glyph(g);
    EXPECT_EQ(Read(w.Build()), nullptr);
}

// A font of no pages that names the largest page size: nothing is made for
// pages that are not there (this once asked for 17 GB before reading any).
TEST_F(BitmapFontTest, AFontWithoutPagesMakesNoPageBufferWhateverItsPageSize) {
    test::BitmapFontWriter w;
    w.Pages(0x48888, 65535, 65535);
    test::BtfGlyph g;
    // A page of -1 means that the glyph has no picture, which is the one value that fits a font
    // with no pages.
    g.page = -1;
    w.Glyph(g);
    RscBitmapFont* font = Read(w.Build());
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->pages.empty());
    RefCounted::Release(font);
}

// ---- Every truncation --------------------------------------------------------------

TEST_F(BitmapFontTest, EveryTruncationOfEveryFormatIsRefused) {
    TgaLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.depth = 24;
    // The identifier puts cuts into a part that the reader merely skips; the LIST chunk below and
    // the glyph names do the same for the other two formats.
    layout.identifier = "id";
    const std::vector<uint8_t> tga = test::WriteTga(layout, std::vector<uint8_t>(18, 9));
    const std::vector<uint8_t> wav =
        test::WavWriter().Format(1, 1, 22050, 16).ExtraChunk("LIST", {1, 2, 3, 4}).Samples16(Ramp(5)).Build();
    test::BitmapFontWriter named;
    for (const char* name : {"A", "B"}) {
        test::BtfGlyph g;
        g.name = name;
        g.codePoint = name[0];
        g.kerningClass = 1;
        named.Glyph(g);
    }
    named.Kerning(1, 1, 0.5f).Page(std::vector<uint8_t>(256, 1));
    const std::vector<uint8_t> btf = named.Build();

    // The whole files have to load first. Otherwise the cut ones could be refused for some other
    // reason and the loops would prove nothing.
    ImageData image;
    ASSERT_TRUE(ReadTga(tga, &image));
    WaveData wave;
    ASSERT_TRUE(ReadWave(wav, &wave));
    RscBitmapFont* whole = Read(btf);
    ASSERT_NE(whole, nullptr);
    RefCounted::Release(whole);

    // The lengths run from the empty file to one byte short of the whole, so every cut point is
    // tried.
    for (size_t n = 0; n < tga.size(); ++n) {
        EXPECT_FALSE(
            ReadTga(std::vector<uint8_t>(tga.begin(), tga.begin() + static_cast<ptrdiff_t>(n)), &image))
            << "TGA cut at " << n;
    }
    for (size_t n = 0; n < wav.size(); ++n) {
        EXPECT_FALSE(
            ReadWave(std::vector<uint8_t>(wav.begin(), wav.begin() + static_cast<ptrdiff_t>(n)), &wave))
            << "WAV cut at " << n;
    }
    for (size_t n = 0; n < btf.size(); ++n) {
        EXPECT_EQ(Read(std::vector<uint8_t>(btf.begin(), btf.begin() + static_cast<ptrdiff_t>(n))), nullptr)
            << "font cut at " << n;
    }
    // Cuts in or after the page data reach the reader when it may already have made something;
    // nothing of that may remain.
    EXPECT_EQ(manager_->Count(), 0u);
}

}  // namespace
}  // namespace bm
