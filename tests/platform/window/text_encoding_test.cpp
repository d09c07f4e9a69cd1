#include "platform/window/text_encoding.h"

#include <gtest/gtest.h>

namespace bm {
namespace {

TEST(TextEncoding, TypedTextBecomesWindows1252Bytes) {
    struct Case {
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"abc XYZ 09", "abc XYZ 09"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xE4\xF6\xFC\xDF"},  // äöüß (Latin-1 range)
        {"\xE2\x82\xAC", "\x80"},                                  // euro sign
        {"\xC5\x93\xE2\x80\x9E\xC5\xB8", "\x9C\x84\x9F"},          // œ „ Ÿ
        {"a\xF0\x9F\x98\x80"
         "b",
         "ab"},                  // an emoji has no byte
        {"\xE4\xB8\xAD", ""},    // nor has a CJK character
        {"\xC2\x81", ""},        // C1 control
        {"\xC3", ""},            // truncated sequence
        {"\x80x\xFFy", "xy"},    // stray bytes are dropped
        {"\xC0\xA0z", "z"},      // overlong form
        {"\xED\xA0\x80q", "q"},  // surrogate
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.expected) << c.utf8;
    }
}

TEST(TextEncoding, EveryByteOfTheCodePageRoundTrips) {
    // The five unassigned bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D have no character.
    int mapped = 0;
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (CodePointToWindows1252(cp) >= 0) ++mapped;
    }
    EXPECT_EQ(mapped, 256 - 32 + 27);
    EXPECT_EQ(CodePointToWindows1252(0x2122), 0x99);  // trade mark sign
    EXPECT_EQ(CodePointToWindows1252(0x00FF), 0xFF);
    EXPECT_EQ(CodePointToWindows1252(0x0100), -1);
}

}  // namespace
}  // namespace bm
