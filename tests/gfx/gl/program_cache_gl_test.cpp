// Linked programs kept in a program cache: a link puts the driver's binary
// into the cache, the next device loads it instead of linking, and a binary
// the driver refuses is linked anew and replaced.

#include <gtest/gtest.h>

#include <vector>

#include "gfx/program_cache.h"
#include "platform/byte_source.h"
#include "tests/gfx/gl/gl_fixture.h"

namespace bm::test {
namespace {

class ProgramCacheGlTest : public GlDeviceTest {
protected:
    // The coloured quad of the built-in programs, drawn in red on a 2 x 2
    // target; true when every pixel came out red.
    bool DrawsRed() {
        Target t = PushTarget(2, 2);
        device_->ClearViewport(0, 0xFF000000u, 1.0f);
        SetPixelTransform(2, 2);
        DrawColoredQuad(-0.5f, -0.5f, 2.5f, 2.5f, 0xFFFF0000u);
        const std::vector<uint32_t> pixels = Read(t.target);
        PopTarget(&t);
        device_->UnbindAll();
        for (const uint32_t p : pixels) {
            if (p != 0xFFFF0000u) return false;
        }
        return !pixels.empty();
    }
    const GlBackendStats& Stats() { return *GetGlBackendStats(device_->backend()); }
    // Makes the programs with the cache in use and draws with them; true
    // when the draw came out red.
    bool DrawsRedThrough(ProgramCache& cache) {
        device_->backend()->UseProgramCache(&cache);
        CreatePrograms();
        const bool red = DrawsRed();
        device_->backend()->UseProgramCache(nullptr);
        return red;
    }
    // Releases the programs and makes a new device.
    void NewDevice() {
        ReleasePrograms();
        MakeDevice(GlBackendOptions{});
    }
};

TEST_F(ProgramCacheGlTest, LinkedProgramsAreKeptAndLoadedByTheNextDevice) {
    const std::string driver = device_->backend()->ProgramCacheDriver();
    if (driver.empty()) GTEST_SKIP() << "the driver keeps no program binaries";
    ProgramCache cache(driver);

    EXPECT_TRUE(DrawsRedThrough(cache));
    EXPECT_EQ(Stats().programsFromCache, 0u);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.changed());

    // A new device with the cache read back from its file.
    ProgramCache kept(driver);
    {
        const std::vector<uint8_t> file = cache.Write();
        MemorySource source(file);
        ASSERT_TRUE(kept.Read(source));
    }
    NewDevice();
    EXPECT_TRUE(DrawsRedThrough(kept));
    EXPECT_EQ(Stats().programsFromCache, 1u);
    EXPECT_FALSE(kept.changed());
}

TEST_F(ProgramCacheGlTest, ARefusedBinaryIsLinkedAnewAndReplaced) {
    const std::string driver = device_->backend()->ProgramCacheDriver();
    if (driver.empty()) GTEST_SKIP() << "the driver keeps no program binaries";
    ProgramCache cache(driver);
    EXPECT_TRUE(DrawsRedThrough(cache));
    ASSERT_EQ(cache.size(), 1u);

    // The kept binary damaged (every byte flipped), as a stale or foreign
    // binary would be.
    ProgramCache damaged(driver);
    {
        std::vector<uint8_t> file = cache.Write();
        const size_t binaryStart = 4 + 4 + 4 + driver.size() + 4 + 16 + 4 + 4;
        for (size_t i = binaryStart; i < file.size(); ++i)
            file[i] ^= 0xFF;
        MemorySource source(file);
        ASSERT_TRUE(damaged.Read(source));
    }
    NewDevice();
    EXPECT_TRUE(DrawsRedThrough(damaged));
    EXPECT_EQ(Stats().programsFromCache, 0u);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_TRUE(damaged.changed());

    // What replaced it loads.
    NewDevice();
    EXPECT_TRUE(DrawsRedThrough(damaged));
    EXPECT_EQ(Stats().programsFromCache, 1u);
}

}  // namespace
}  // namespace bm::test
