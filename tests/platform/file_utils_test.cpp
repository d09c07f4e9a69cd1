#include "platform/file_utils.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace bm {
namespace {

TEST(FileUtils, ReplaceExtension) {
    struct Case {
        const char* in;
        const char* ext;
        const char* out;
    } cases[] = {
        {"Cars\\a.b\\model", "lc", "Cars\\a.b\\model.lc"},
        {"Objects\\tree.mox", "PTX", "Objects\\tree.PTX"},
        {".word", "lc", ".lc"},
        {"stdstuff\\ObjValues.lua", "lc", "stdstuff\\ObjValues.lc"},
        {"", "lc", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        ReplaceExtension(s, c.ext);
        EXPECT_EQ(s, c.out) << c.in;
    }
    char fits[16] = "a\\b.mox";
    EXPECT_TRUE(ReplaceExtension(fits, sizeof fits, "PTX"));
    EXPECT_STREQ(fits, "a\\b.PTX");
    char tight[6] = "a.mox";
    EXPECT_FALSE(ReplaceExtension(tight, sizeof tight, "lc1234"));
    EXPECT_STREQ(tight, "a.mox");
}

TEST(FileUtils, ParseHexAndBlanks) {
    EXPECT_EQ(ParseHex64("0x1F"), 31u);
    EXPECT_EQ(ParseHex64("ff-ff"), 65535u);
    EXPECT_EQ(ParseHex64(""), 0u);
    EXPECT_EQ(ParseHex64("123456789abcdef0FF"), 0x3456789abcdef0FFull) << "only the last 16 digits survive";
    EXPECT_EQ(CopyBlanksToUnderscores("Sport Coupe 2"), "Sport_Coupe_2");
}

TEST(FileUtils, ElapsedMillisecondsSurvivesTheClockWrap) {
    // 5 ms before the counter wraps, then 20 ms later (the clock's test
    // offset stands in for the time passing), the counter past its wrap.
    const uint32_t offset = 0xFFFFFFFFu - MillisecondClock() - 5;
    SetMillisecondClockOffsetForTesting(offset);
    GetElapsedMilliseconds();
    SetMillisecondClockOffsetForTesting(offset + 20);
    const uint32_t elapsed = GetElapsedMilliseconds();
    SetMillisecondClockOffsetForTesting(0);
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 5000u);  // the real time between the two calls adds little
}

}  // namespace
}  // namespace bm
