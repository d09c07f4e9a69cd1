/*
 * Checks how batches are carved out of the per-frame vertex buffers and the instance transform
 * block, and what the fixed quad index buffer contains. A lock starts its batch at the previous
 * batch's first + count, sets the write pointer there and returns how many records were granted,
 * with 0 and a null pointer when there is no room. The caller has to store the number of records
 * it used in the batch's count, since the next lock moves on by that much. The tests set first and
 * count directly to reach the end of a buffer without filling it.
 */
#include "render/dynamic_buffers.h"

#include <gtest/gtest.h>

#include "render/render_frame.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;

// The lock flags of the lock calls made on one buffer.
std::vector<int64_t> LockFlagsOn(RecordingBackend* backend, VertexBuffer* buffer) {
    std::vector<int64_t> flags;
    for (const RecordedCall& c : backend->CallsOf(Call::LockBuffer)) {
        // Other buffers may be locked in the same frame, so calls are matched by the id of the
        // backend object; the flags are the third recorded argument.
        if (c.object == buffer->backend_buffer()->id()) flags.push_back(c.args[2]);
    }
    return flags;
}

TEST_F(GraphicsTest, TheFirstBatchOfAFrameDiscardsAndTheNextOnesAppend) {
    Start();
    // The buffer pointer is fetched again in each round because PresentFrame switches to the other
    // set. Both rounds must begin with a discard at the start of their buffer.
    for (int frame = 0; frame < 2; ++frame) {
        VertexBuffer* clouds = DynamicBuffers.CloudVertexBuffer;
        backend_->ClearCalls();
        ASSERT_EQ(LockCloudVertices(10), 10);
        uint8_t* base = DynamicBuffers.CloudVertexWrite;
        // This stands for a caller that wrote ten vertices. The next lock then begins at 0 + 10
        // and resets count to 0.
        DynamicBuffers.CloudBatch.count = 10;
        clouds->Unlock();
        ASSERT_EQ(LockCloudVertices(1), 1);
        EXPECT_EQ(DynamicBuffers.CloudBatch.first, 10);
        EXPECT_EQ(DynamicBuffers.CloudBatch.count, 0);
        EXPECT_EQ(DynamicBuffers.CloudVertexWrite, base + 10 * kCloudVertexStride);
        clouds->Unlock();
        // The second batch must not discard, or the ten vertices already written for this frame
        // would be lost.
        EXPECT_EQ(LockFlagsOn(backend_, clouds), (std::vector<int64_t>{kLockDiscard, kLockNoOverwrite}));
        PresentFrame();  // the other set, from its start
    }
}

TEST_F(GraphicsTest, ABatchNeverStartsOutsideItsBuffer) {
    Start();
    // Flares: the last whole vertex still gets a pointer, the end does not.
    const int32_t vertices = static_cast<int32_t>(kFlareVertexBufferSize / kFlareVertexStride);
    // The next start is 0 + (vertices - 1), which leaves room for exactly one vertex. Once that
    // one is counted, the start equals the buffer's length and the lock fails.
    DynamicBuffers.FlareBatch = {0, vertices - 1};
    ASSERT_EQ(LockFlareVertices(1), 1);
    DynamicBuffers.FlareVertexBuffer->Unlock();
    DynamicBuffers.FlareBatch.count = 1;
    EXPECT_EQ(LockFlareVertices(1), 0);
    EXPECT_EQ(DynamicBuffers.FlareVertexWrite, nullptr);

    // Transforms: 48-byte records in one block shared by both sets.
    DynamicBuffers.InstanceBatch = {0, 0};
    ASSERT_EQ(LockInstanceTransforms(5), 5);
    EXPECT_EQ(DynamicBuffers.InstanceTransformWrite, DynamicBuffers.InstanceTransformBlock);
    DynamicBuffers.InstanceBatch.count = 5;
    ASSERT_EQ(LockInstanceTransforms(1), 1);
    // The block is addressed in floats, 12 to a 48-byte record, so record 5 lies 60 floats in.
    EXPECT_EQ(DynamicBuffers.InstanceTransformWrite, DynamicBuffers.InstanceTransformBlock + 5 * 12);
    // The last lock left first at 5, so this count puts the next start exactly at the end of the
    // block.
    DynamicBuffers.InstanceBatch.count = static_cast<int32_t>(kInstanceTransformRecords) - 5;
    EXPECT_EQ(LockInstanceTransforms(1), 0);
    EXPECT_EQ(DynamicBuffers.InstanceTransformWrite, nullptr);
}

// A batch gets what it wants or, near the end, what is left, never more.
TEST_F(GraphicsTest, ALockGrantsAtMostTheRoomLeft) {
    Start();
    const int32_t records = static_cast<int32_t>(kInstanceTransformRecords);
    DynamicBuffers.InstanceBatch = {0, records - 100};
    EXPECT_EQ(LockInstanceTransforms(4096), 100);
    EXPECT_EQ(DynamicBuffers.InstanceTransformWrite,
              DynamicBuffers.InstanceTransformBlock + static_cast<size_t>(records - 100) * 12);
    // Asking for nothing counts as a failed lock even with 100 records free, and it clears the
    // write pointer set by the lock before.
    EXPECT_EQ(LockInstanceTransforms(0), 0);
    EXPECT_EQ(DynamicBuffers.InstanceTransformWrite, nullptr);

    const int32_t clouds = static_cast<int32_t>(kCloudVertexBufferSize / kCloudVertexStride);
    DynamicBuffers.CloudBatch = {0, clouds - 3};
    EXPECT_EQ(LockCloudVertices(100), 3);
    DynamicBuffers.CloudVertexBuffer->Unlock();
    // Three vertices were granted and are now counted as used, so the next batch would start at
    // the very end.
    DynamicBuffers.CloudBatch.count = 3;
    EXPECT_EQ(LockCloudVertices(100), 0);
    EXPECT_EQ(LockFlareVertices(-1), 0);
    EXPECT_EQ(DynamicBuffers.FlareVertexWrite, nullptr);
}

TEST_F(GraphicsTest, ABufferThatCouldNotBeMadeFailsItsLock) {
    Start();
    // An empty buffer pointer is the state a failed creation leaves behind.
    ReleaseAndClear(DynamicBuffers.CloudVertexBuffer);
    EXPECT_EQ(LockCloudVertices(1), 0);
    EXPECT_EQ(DynamicBuffers.CloudVertexWrite, nullptr);
}

TEST_F(GraphicsTest, TheQuadIndexBufferHoldsTwoTrianglesPerQuad) {
    Start();
    ASSERT_NE(DynamicBuffers.QuadIndexBuffer, nullptr);
    // 16384 quads × 6 indices × 2 bytes = 196608.
    EXPECT_EQ(DynamicBuffers.QuadIndexBuffer->size(), 196608u);
    EXPECT_FALSE(DynamicBuffers.QuadIndexBuffer->index32());
    const std::vector<uint8_t>* bytes =
        RecordingBackend::BufferData(DynamicBuffers.QuadIndexBuffer->backend_buffer().get());
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(bytes->size(), 196608u);
    auto index = [&](size_t i) {
        return static_cast<uint16_t>((*bytes)[2 * i] | ((*bytes)[2 * i + 1] << 8));
    };
    // The first two quads show the step of four vertices; quad 16383 is the last one. Its vertices
    // are 65532 to 65535, the highest that 16-bit indices can reach.
    for (const uint32_t quad : {0u, 1u, 16383u}) {
        const uint16_t v = static_cast<uint16_t>(quad * 4);
        const uint16_t expected[6] = {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                                      v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(index(quad * 6 + k), expected[k]) << "quad " << quad << " index " << k;
    }
}

}  // namespace
}  // namespace bm
