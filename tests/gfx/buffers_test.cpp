/*
 * Checks how the device creates, fills, locks, resets and releases vertex and index buffers. Each
 * test makes buffers through device_ and then compares the returned pointers with the calls that
 * backend_ recorded. FailNext makes the next backend call of one kind fail, which reaches the
 * error paths. Buffers that were made are released by hand, so a new test has to do the same.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gfx/render_device.h"
#include "tests/gfx/recording_fixture.h"

namespace bm {
namespace {

using test::RecordingDeviceTest;

TEST_F(RecordingDeviceTest, VertexBufferKindsDecideDataLocksAndPools) {
    const uint8_t data[32] = {1, 2, 3, 4, 5, 6, 7, 8};
    // One row is one creation attempt. The flags and pool are compared only when made is true, so
    // in the refused rows they are just fillers.
    struct Case {
        ResourceUsage kind;
        bool withData;
        bool made;
        bool lockable;
        uint32_t usageFlags;
        Pool pool;
    };
    // Immutable is refused without data because it could not be filled later. RenderTarget and the
    // value 9 are refused even with data.
    const Case cases[] = {
        {ResourceUsage::Immutable, false, false, false, 0, Pool::Managed},
        {ResourceUsage::Immutable, true, true, false, usage::kWriteOnly | usage::kImmutable, Pool::Managed},
        {ResourceUsage::Dynamic, false, true, true, usage::kDynamic | usage::kWriteOnly, Pool::Default},
        {ResourceUsage::Managed, false, true, true, 0, Pool::Managed},
        {ResourceUsage::Managed, true, true, true, 0, Pool::Managed},
        {ResourceUsage::PointSprites, false, true, true, usage::kDynamic | usage::kWriteOnly | usage::kPoints,
         Pool::Default},
        {ResourceUsage::RenderTarget, true, false, false, 0, Pool::Managed},
        {static_cast<ResourceUsage>(9), true, false, false, 0, Pool::Managed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Drops the calls of the earlier rows, so that exactly one creation is expected below.
        backend_->ClearCalls();
        VertexBuffer* buffer = device_->CreateVertexBuffer(c.kind, c.withData ? data : nullptr, sizeof(data));
        // A refusal that was expected passes here and then skips the rest of the row.
        ASSERT_EQ(buffer != nullptr, c.made);
        if (buffer == nullptr) continue;
        auto creates = backend_->CallsOf(Call::CreateVertexBuffer);
        ASSERT_EQ(creates.size(), 1u);
        EXPECT_EQ(creates[0].args[1], c.usageFlags);
        EXPECT_EQ(creates[0].args[2], static_cast<int64_t>(c.pool));
        const std::vector<uint8_t>* bytes = RecordingBackend::BufferData(buffer->backend_buffer().get());
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(bytes->size(), sizeof(data));
        // Without initial data only the size is checked, not the contents.
        if (c.withData) {
            EXPECT_EQ(std::memcmp(bytes->data(), data, sizeof(data)), 0);
        }
        // Every lockable kind has to pass the discard mode on to the backend; the others return
        // null and must not be unlocked.
        void* bits = buffer->Lock(kLockModeDiscard);
        EXPECT_EQ(bits != nullptr, c.lockable);
        if (bits != nullptr) {
            buffer->Unlock();
            EXPECT_EQ(backend_->CallsOf(Call::LockBuffer).back().args[2], kLockDiscard);
        }
        RefCounted::Release(buffer);
    }
}

TEST_F(RecordingDeviceTest, IndexBufferRefusesTheVertexOnlyKinds) {
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The indices are on the stack, so refusing ManagedWithData must not free them. This differs
    // from vertex buffers, where a failed creation frees the block.
    for (ResourceUsage kind : {ResourceUsage::ManagedWithData, ResourceUsage::PointSprites}) {
        EXPECT_EQ(device_->CreateIndexBuffer(false, kind, indices, sizeof(indices)), nullptr);
    }
    IndexBuffer* buffer =
        device_->CreateIndexBuffer(true, ResourceUsage::Immutable, indices, sizeof(indices));
    ASSERT_NE(buffer, nullptr);
    EXPECT_TRUE(buffer->index32());
    EXPECT_EQ(buffer->Lock(kLockModeNone), nullptr);
    EXPECT_EQ(backend_->CallsOf(Call::CreateIndexBuffer)[0].args[3], 1);
    RefCounted::Release(buffer);
    // A size without data is refused, as for immutable vertex buffers.
    EXPECT_EQ(device_->CreateIndexBuffer(false, ResourceUsage::Immutable, nullptr, 12), nullptr);
}

TEST_F(RecordingDeviceTest, KindSevenOwnsItsBlockAndIsNotLockable) {
    // The block has to come from malloc, because the buffer takes it over and frees it.
    auto* block = static_cast<uint8_t*>(std::malloc(64));
    std::memset(block, 7, 64);
    VertexBuffer* buffer = device_->CreateVertexBuffer(ResourceUsage::ManagedWithData, block, 64);
    ASSERT_NE(buffer, nullptr);
    // The same pointer shows that the buffer keeps the caller's block and not a copy.
    EXPECT_EQ(buffer->data(), block);
    EXPECT_EQ(buffer->Lock(kLockModeNone), nullptr);
    EXPECT_EQ(buffer->LockRange(0, 16), nullptr);
    RefCounted::Release(buffer);  // frees the block (the leak checker sees it)

    // When creation fails the creator frees the block.
    backend_->FailNext(Call::CreateVertexBuffer);
    EXPECT_EQ(device_->CreateVertexBuffer(ResourceUsage::ManagedWithData, std::malloc(64), 64), nullptr);
    // The second way to fail: the backend buffer exists, but the lock for the first copy fails.
    // The block has to be freed here too.
    backend_->FailNext(Call::LockBuffer);
    EXPECT_EQ(device_->CreateVertexBuffer(ResourceUsage::ManagedWithData, std::malloc(64), 64), nullptr);
}

TEST_F(RecordingDeviceTest, FailedInitialCopyGivesNoBuffer) {
    const uint8_t data[16] = {};
    backend_->FailNext(Call::LockBuffer);
    EXPECT_EQ(device_->CreateVertexBuffer(ResourceUsage::Immutable, data, sizeof(data)), nullptr);
    EXPECT_EQ(backend_->Count(Call::Release), 1u);  // the backend buffer went again
    // A size of zero is refused as well.
    EXPECT_EQ(device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 0), nullptr);
}

TEST_F(RecordingDeviceTest, LockRangeStaysInsideTheBuffer) {
    VertexBuffer* buffer = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 100);
    ASSERT_NE(buffer, nullptr);
    // Locked only to learn the start address, which the range below is measured against.
    void* whole = buffer->Lock(kLockModeNone);
    buffer->Unlock();
    // 40 + 60 is exactly 100, the largest range that fits from there; 61 bytes is one too many.
    uint8_t* range = static_cast<uint8_t*>(buffer->LockRange(40, 60));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range, static_cast<uint8_t*>(whole) + 40);
    buffer->Unlock();
    EXPECT_EQ(backend_->CallsOf(Call::LockBuffer).back().args[2], kLockNoOverwrite);
    EXPECT_EQ(buffer->LockRange(40, 61), nullptr);
    // In 32 bits this sum wraps round to 0x10, which a plain check of offset plus size against 100
    // would accept.
    EXPECT_EQ(buffer->LockRange(0xFFFFFFF0u, 0x20), nullptr);
    RefCounted::Release(buffer);
}

// Dynamic buffers live in the default pool, which a reset loses, so they are made again with their
// old size. Managed ones keep their backend buffer.
TEST_F(RecordingDeviceTest, DynamicBuffersComeBackEmptyAfterAReset) {
    VertexBuffer* vertices = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, 512);
    IndexBuffer* indices = device_->CreateIndexBuffer(false, ResourceUsage::Dynamic, nullptr, 128);
    const uint8_t data[64] = {9};
    VertexBuffer* managed = device_->CreateVertexBuffer(ResourceUsage::Managed, data, sizeof(data));
    // The ids are taken before the reset, because afterwards the wrapper points to a different
    // backend buffer.
    const uint32_t oldVertices = vertices->backend_buffer()->id();
    const uint32_t oldManaged = managed->backend_buffer()->id();
    // Leaves only the calls made from the reset on, so the release found below belongs to it.
    backend_->ClearCalls();
    ASSERT_TRUE(device_->Reset(nullptr));
    EXPECT_NE(vertices->backend_buffer()->id(), oldVertices);
    EXPECT_EQ(vertices->size(), 512u);
    EXPECT_EQ(RecordingBackend::BufferData(vertices->backend_buffer().get())->size(), 512u);
    EXPECT_EQ(RecordingBackend::BufferData(indices->backend_buffer().get())->size(), 128u);
    EXPECT_EQ(managed->backend_buffer()->id(), oldManaged);
    const std::vector<uint32_t> released = ObjectsOf(Call::Release);
    EXPECT_NE(std::find(released.begin(), released.end(), oldVertices), released.end());
    RefCounted::Release(vertices);
    RefCounted::Release(indices);
    RefCounted::Release(managed);
}

}  // namespace
}  // namespace bm
