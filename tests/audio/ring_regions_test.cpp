// The regions a stream's lock hands out of its ring (RingRegions): every
// stream, the SDL one and the tests' fakes, locks through it.

#include <gtest/gtest.h>

#include <cstdint>

#include "audio/audio_output.h"

namespace bm::test {
namespace {

struct RingCase {
    const char* what;
    uint32_t size;
    uint32_t offset;
    uint32_t bytes;
    bool ok;
    uint32_t first;  // offset of the first region in the ring
    uint32_t firstBytes;
    uint32_t secondBytes;  // the second region starts at the ring's start
};

TEST(RingRegionsTest, SplitsARangeAtTheRingsEnd) {
    const RingCase cases[] = {
        {"inside the ring", 64, 8, 16, true, 8, 16, 0},
        {"up to the end exactly", 64, 48, 16, true, 48, 16, 0},
        {"wrapping past the end", 64, 56, 16, true, 56, 8, 8},
        {"the whole ring from its middle", 64, 32, 64, true, 32, 32, 32},
        {"an offset beyond the ring wraps first", 64, 72, 8, true, 8, 8, 0},
        {"nothing", 64, 10, 0, true, 10, 0, 0},
        {"longer than the ring", 64, 0, 65, false, 0, 0, 0},
        {"an empty ring", 0, 0, 0, false, 0, 0, 0},
    };
    uint8_t ring[64] = {};
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.what);
        LockedRegions r;
        r.firstBytes = 99;  // untouched on failure
        ASSERT_EQ(RingRegions(ring, c.size, c.offset, c.bytes, &r), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.firstBytes, 99u);
            continue;
        }
        EXPECT_EQ(r.first, ring + c.first);
        EXPECT_EQ(r.firstBytes, c.firstBytes);
        EXPECT_EQ(r.secondBytes, c.secondBytes);
        EXPECT_EQ(r.second, c.secondBytes > 0 ? ring : nullptr);
    }
}

}  // namespace
}  // namespace bm::test
