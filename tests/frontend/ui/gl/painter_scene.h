/*
 * Makes its fonts and images in memory, so the picture needs no asset files. DotMatrixFont
 * produces the bytes of a bitmap font, which the PainterScene constructor parses together with a
 * generated vector font, before it creates two images through the manager. A failed step leaves a
 * null pointer, so a caller checks Ready before Draw. Draw keeps no state and issues a fixed list
 * of painter calls whose order decides what covers what.
 */
#pragma once
// The painter's test picture: rounded boxes (filled, feathered, mitred, a
// disc), an inverted band, an image and a tinted image, bitmap text in two
// colours (a dot-matrix font made here) and vector text (the HUD's test
// font), with and without bold, aligned in a wrapped block.

#include <cstdint>
#include <vector>

#include "frontend/ui/painter_interface.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/text_layout.h"
#include "platform/byte_source.h"
#include "tests/support/ui_writers.h"
#include "tests/support/vtf_writer.h"

namespace bm::test {

// A coverage font of 8 x 8 cells on one 128 x 64 page, 8 pixels an em: the
// capital letters and digits as 5 x 7 dot patterns drawn from their codes.
inline std::vector<uint8_t> DotMatrixFont() {
    BitmapFontWriter w;
    w.Pages(0x10008, 128, 64).Scale(8).Metrics(1.0f, 0.875f, 0.125f, 0.25f).DefaultGlyph(0);
    std::vector<uint8_t> page(128 * 64, 0);
    // The outlined box for code -1 comes first because DefaultGlyph(0) names index 0 as the
    // fallback. With the blank, 26 letters and 10 digits there are 38 glyphs, which fill three
    // rows of cells, 24 of the page's 64 lines.
    std::vector<int32_t> codes = {-1, ' '};
    for (int32_t c = 'A'; c <= 'Z'; ++c)
        codes.push_back(c);
    for (int32_t c = '0'; c <= '9'; ++c)
        codes.push_back(c);
    for (size_t i = 0; i < codes.size(); ++i) {
        const int32_t c = codes[i];
        // Sixteen cells of 8 pixels fill a row of 128. 'A' has index 2 and starts at (16, 0); 'O'
        // has index 16 and starts the second row at (0, 8).
        const int cellX = static_cast<int>(i % 16) * 8;
        const int cellY = static_cast<int>(i / 16) * 8;
        // The unsigned product wraps modulo 2 to the 32nd, so a character gets the same scattered
        // bits on every run. The shapes are not readable letters, which a comparison of pictures
        // does not need.
        uint32_t bits = c < 0 ? 0x7FFFFFFFu : c == ' ' ? 0u : static_cast<uint32_t>(c) * 2654435761u;
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 5; ++x) {
                // The 35 dots draw on 31 bits, so the last four reuse bits 0 to 3: x = 1, y = 6
                // gives 31 and reads bit 0. The negative code gets the border of the 5 x 7 area
                // instead.
                const bool on =
                    c < 0 ? (x == 0 || x == 4 || y == 0 || y == 6) : ((bits >> ((y * 5 + x) % 31)) & 1u) != 0;
                // The extra 1 leaves the cell's first column blank, so the dots take columns 1 to
                // 5 and do not touch the neighbouring cell.
                if (on) page[static_cast<size_t>((cellY + y) * 128 + cellX + x + 1)] = 0xFF;
            }
        }
        BtfGlyph g;
        g.codePoint = c;
        g.boxLeft = 0;
        g.boxTop = 7;
        g.boxRight = 6;
        g.boxBottom = 0;
        g.texLeft = static_cast<uint16_t>(cellX);
        g.texTop = static_cast<uint16_t>(cellY);
        g.texRight = static_cast<uint16_t>(cellX + 6);
        g.texBottom = static_cast<uint16_t>(cellY + 6);
        // In ems: 0.875 * 8 = 7 pixels, one more than the 6 of the glyph box.
        g.advance = 0.875f;
        w.Glyph(g);
    }
    w.Page(page);
    return w.Build();
}

// Owns one reference to each font and image that was made. Copying is deleted because two scenes
// would release the same references.
class PainterScene {
public:
    explicit PainterScene(ResourceManager& manager) {
        const std::vector<uint8_t> btf = DotMatrixFont();
        MemorySource bitmapSource(btf);
        bitmap_ = new RscBitmapFont;
        // A font that did not parse is dropped and its pointer cleared, which makes Ready false.
        if (!ReadBitmapFont(bitmap_, bitmapSource, false, &manager, "scene.btf")) ReleaseAndClear(bitmap_);
        const std::vector<uint8_t> vtf = WriteVtf(MakeTestVtfFont());
        MemorySource vectorSource(vtf);
        vector_ = new RscVectorFont;
        if (!ReadVectorFont(vector_, vectorSource, "scene.vtf")) ReleaseAndClear(vector_);
        ImageData data;
        data.width = data.height = 16;
        data.bytesPerPixel = 4;
        data.rowPitch = 64;
        data.format = ImageFormat::A8R8G8B8;
        // Blue grows with x, green with y, and red falls with x, so a flipped or swapped axis
        // shows. Alpha alternates between 160 and 255 in tiles of 4 x 4. Texel (4, 0) is 64, 0,
        // 223, 255.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                for (const int c : {x * 16, y * 16, 255 - x * 8, ((x / 4 + y / 4) % 2) != 0 ? 255 : 160})
                    data.pixels.push_back(static_cast<uint8_t>(c));
        image_ = manager.CreateFromData(data);
        // The same ImageData is reused at its 16 x 16 size. Format, pixel size and pitch must
        // change together, and assign cuts the 1024 colour bytes to 256 coverage bytes: the left
        // half full, the right half empty.
        data.format = ImageFormat::A8;
        data.bytesPerPixel = 1;
        data.rowPitch = 16;
        data.pixels.assign(256, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                data.pixels[static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>(x < 8 ? 255 : 0);
        mask_ = manager.CreateFromData(data);
    }
    ~PainterScene() {
        ReleaseAndClear(bitmap_);
        ReleaseAndClear(vector_);
        ReleaseAndClear(image_);
        ReleaseAndClear(mask_);
    }
    PainterScene(const PainterScene&) = delete;
    PainterScene& operator=(const PainterScene&) = delete;

    bool Ready() const {
        return bitmap_ != nullptr && vector_ != nullptr && image_ != nullptr && mask_ != nullptr;
    }

    // Drawn on a 320 x 180 unit projection.
    void Draw(PainterInterface& p) const {
        // The background covers the whole area, so it has to come first.
        const float full[4] = {0, 0, 320, 180};
        p.FillRoundedRect(full, 0, 0, 0, 0, 0xFF182440u);
        const float box[4] = {8, 8, 150, 84};
        p.FillRoundedRect(box, edge::kAll, 12.0f, 1.5f, 8, 0xC0E0C060u);
        const float disc[4] = {160, 10, 200, 50};
        p.FillRoundedRect(disc, edge::kAll, 40.0f, 1.0f, 16, 0xFF40A0F0u);
        const float mitred[4] = {210, 10, 310, 50};
        p.FillRoundedRect(mitred, edge::kAll, 0.0f, 3.0f, 0, 0xFFF06040u);
        const float tab[4] = {160, 60, 310, 84};
        // The bottom edge is left out of the flags, unlike in the other boxes.
        p.FillRoundedRect(tab, edge::kLeft | edge::kTop | edge::kRight, 8.0f, 1.0f, 6, 0xFF60C080u);
        const float uv[4] = {0, 0, 1, 1};
        const float picture[4] = {12, 96, 44, 128};
        p.DrawImage(picture, uv, 0xFFFFFFFFu, image_, nullptr);
        // The left edge, 84, is greater than the right, 52, which turns the picture round
        // horizontally at the same 32 units of width.
        const float mirrored[4] = {84, 96, 52, 128};
        p.DrawImage(mirrored, uv, 0xFFFFFFFFu, image_, nullptr);
        const float tinted[4] = {92, 96, 124, 128};
        // The mask goes in as the second image here; the next call draws it as an image by itself.
        p.DrawImage(tinted, uv, 0xFFFF4020u, image_, mask_);
        const float coverage[4] = {132, 96, 164, 128};
        p.DrawImage(coverage, uv, 0xFF80FF80u, mask_, nullptr);
        const float line[4] = {16, 16, 142, 40};
        p.DrawText(bitmap_, nullptr, "FRONT END 2026", line, 8.0f, 0xFF000000u, text_flag::kCentre | 0x20, 1,
                   false);
        // The block is 126 units wide. At size 8 a character advances 7 units, so the 19
        // characters need 133 and the text has to wrap.
        const float block[4] = {16, 40, 142, 80};
        p.DrawText(bitmap_, nullptr, "ABC DEF GHI JKL MNO", block, 8.0f, 0xFF2040A0u,
                   text_flag::kRight | text_flag::kTop | text_flag::kMultiLine | text_flag::kWrap, 1, false);
        const float vectorLine[4] = {176, 140, 316, 160};
        p.DrawText(vector_, nullptr, "Vector 123", vectorLine, 14.0f, 0xFFFFFFFFu, 0x20, 1, false);
        const float boldLine[4] = {176, 160, 316, 180};
        p.DrawText(vector_, nullptr, "Bold Text", boldLine, 14.0f, 0xFFFFE080u, 0x20, 1, true);
        // Drawn last, since inverting works on what is already there. The band lies below the
        // images and ends left of the vector text, so it meets bare background.
        const float band[4] = {0, 136, 170, 150};
        p.InvertRect(band, 0xFFFFFFFFu);
    }

private:
    RscBitmapFont* bitmap_ = nullptr;
    RscVectorFont* vector_ = nullptr;
    RscImage* image_ = nullptr;
    RscImage* mask_ = nullptr;
};

}  // namespace bm::test
