// Loading threads create and release resources while the main thread runs
// the reset walks. Run under ThreadSanitizer with the "threads" label (see
// docs/building.md).

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

// Creates one resource of a kind picked by the counter.
RefCounted* MakeResource(RenderDevice* device, int i) {
    // Static, so the bytes outlive each call; they are only read. The 64 bytes serve as plain
    // buffer data and as a 4x4 texture with rows of 16.
    static const uint8_t bytes[4 * 4 * 4] = {1, 2, 3, 4};
    const TextureLevelData level{bytes, 16, sizeof(bytes)};
    switch (i % 6) {
        case 0:
            return device->CreateVertexBuffer(ResourceUsage::Immutable, bytes, sizeof(bytes));
        case 1:
            return device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 256);
        case 2:
            return device->CreateIndexBuffer(false, ResourceUsage::Managed, bytes, sizeof(bytes));
        case 3:
            return device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
        case 4:
            return device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Dynamic, &level, 0);
        default:
            return device->CreateTexture(8, 8, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    }
}

// Makes and releases `count` resources, holding up to 16 at a time so that
// releases interleave with creations.
void LoaderLoop(RenderDevice* device, int count, std::atomic<int>* failures) {
    // All slots start as null, so the first 16 rounds release null, which Release has to accept.
    std::array<RefCounted*, 16> held{};
    for (int i = 0; i < count; ++i) {
        // Round 16 returns to slot 0 and releases what round 0 made before creating its own.
        RefCounted*& slot = held[static_cast<size_t>(i) % held.size()];
        RefCounted::Release(slot);
        slot = MakeResource(device, i);
        if (slot == nullptr) failures->fetch_add(1);
    }
    // Without this the last 16 resources would stay registered and the final count would not
    // return to its base.
    for (RefCounted*& slot : held)
        ReleaseAndClear(slot);
}

TEST(DeviceThreads, LoaderCreatesAndReleasesWhileTheMainThreadResets) {
    auto owned = std::make_unique<RecordingBackend>();
    // The device takes ownership of the backend, so this pointer is good only while the device
    // lives.
    RecordingBackend* backend = owned.get();
    RenderDevice* device = RenderDevice::Create(test::TestSettings(), std::move(owned));
    ASSERT_NE(device, nullptr);
    // Only the log is switched off; the call counts go on and are checked at the end.
    backend->set_recording(false);
    const int32_t base = device->registered_count();

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread loader([&] {
        LoaderLoop(device, 10000, &failures);
        // Set after the loop has also released its last resources, so resets overlap the whole of
        // the loader's work.
        done = true;
    });
    int walks = 0;
    while (!done.load()) {
        EXPECT_TRUE(device->Reset(nullptr));
        ++walks;
    }
    // Joining first makes the counts below final.
    loader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(walks, 0);
    EXPECT_EQ(device->registered_count(), base);
    EXPECT_GT(backend->Count(Call::CreateTexture), 0u);
    RefCounted::Release(device);
}

TEST(DeviceThreads, UseCountsSurviveAddsAndReleasesFromTwoThreads) {
    auto owned = std::make_unique<RecordingBackend>();
    RenderDevice* device = RenderDevice::Create(test::TestSettings(), std::move(owned));
    ASSERT_NE(device, nullptr);
    VertexBuffer* shared = device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 64);
    auto churn = [shared] {
        // Each thread adds before it releases, so with the main thread's own reference the count
        // stays between 1 and 3 and never destroys the buffer. A lost update would leave something
        // other than 1.
        for (int i = 0; i < 20000; ++i) {
            shared->AddRef();
            RefCounted::Release(shared);
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    a.join();
    b.join();
    EXPECT_EQ(shared->UseCount(), 1);
    RefCounted::Release(shared);
    RefCounted::Release(device);
}

}  // namespace
}  // namespace bm
