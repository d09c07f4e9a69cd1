/*
 * Checks copying UTF-8 text into fixed buffers, where a cut must not split a character, and the
 * factors that convert speeds and lengths.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/units.h"

namespace bm {
namespace {

TEST(CopyTextCut, CutsAtACharacterBoundary) {
    struct Case {
        std::string text;
        size_t size;
        std::string copied;
        bool whole;
    };
    const std::string ae = "\xC3\xA4";        // two bytes
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // The size includes the terminator: 4 leaves three bytes, so "ab" and a two-byte character,
    // four in all, is cut to "ab".
    const Case cases[] = {
        {"plate", 32, "plate", true},
        {"abcdef", 4, "abc", false},
        {"ab" + ae, 4, "ab", false},  // the two-byte character would be split
        {"a" + ae, 4, "a" + ae, true},
        {"a" + euro + "b", 4, "a", false},  // three bytes do not fit after "a"
        {"a" + euro + "b", 5, "a" + euro, false},
        {ae + ae, 4, ae, false},
        {"", 1, "", true},
        {"x", 1, "", false},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filled with nonzero bytes so that the terminator found must come from the copy.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(CopyTextCut(buffer, c.size, c.text), c.whole) << c.text;
        EXPECT_EQ(std::string(buffer), c.copied) << c.text << " into " << c.size;
    }
    EXPECT_FALSE(CopyTextCut(nullptr, 8, "x"));
    // A text ends at its first zero byte.
    char buffer[8];
    EXPECT_TRUE(CopyTextCut(buffer, sizeof buffer, std::string_view("ab\0cd", 5)));
    EXPECT_STREQ(buffer, "ab");
}

TEST(Units, Conversions) {
    // These compare exactly, so the factor counts to its last bit. 100 km/h is about 62.1 mph and
    // gives 62.
    EXPECT_EQ(120.0f * kKmhToMs, 33.333336f);
    EXPECT_EQ(300.0f * kKmhToMs, 83.333336f);
    EXPECT_EQ(KmhGoalToMph(100), 62);
    EXPECT_EQ(KmhGoalToMph(161), 100);
    EXPECT_EQ(1.5f * kGameUnitsPerMetre, 15.0f);
}

}  // namespace
}  // namespace bm
