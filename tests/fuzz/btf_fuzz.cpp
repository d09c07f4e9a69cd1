// Bitmap fonts (".btf"), on the bytes in memory; the pages are made on the
// recording device and every lookup of a read font is tried.

#include "frontend/ui/resources.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_device.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/ui_writers.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    ResourceManager manager(UseFuzzDevice(), nullptr);
    MemorySource source(data);
    auto* font = new RscBitmapFont;
    if (ReadBitmapFont(font, source, false, &manager, "fuzz.btf")) {
        // A read font is safe to look anything up in.
        for (const uint32_t c : {0u, 65u, 0x20ACu, 0xFFFFu, 0x10041u, 0x10FFFFu}) {
            const uint32_t g = font->GlyphOf(c);
            const uint32_t f = font->GlyphOfFirstPlane(c);
            if (g >= font->GlyphCount() || f >= font->GlyphCount()) __builtin_trap();
        }
        (void)font->FindGlyphName("AButton");
        (void)font->Kerning(1, 2);
    }
    RefCounted::Release(font);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::BitmapFontWriter named;
    for (const char* name : {"A", "B", "C"}) {
        test::BtfGlyph g;
        g.name = name;
        g.codePoint = name[0];
        g.kerningClass = static_cast<uint16_t>(name[0] - 'A');
        named.Glyph(g);
    }
    named.Kerning(0, 1, 0.25f).Page(std::vector<uint8_t>(256, 0x80));
    test::BitmapFontWriter old;
    test::BtfGlyph g;
    g.codePoint = 0x20AC;
    old.OldVersion().Pages(0x48888, 4, 4).Glyph(g).Page(std::vector<uint8_t>(64, 0xFF));
    return {named.Build(), old.Build()};
}

}  // namespace bm::fuzz
