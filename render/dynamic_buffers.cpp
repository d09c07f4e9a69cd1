/*
 * Hands out space in per-frame buffers batch by batch. CreateDynamicBuffers makes two sets,
 * ExchangeDynamicBuffers swaps them, and each lock function moves its cursor past the last batch
 * and returns how much the caller may write. The caller must store the number written in the
 * cursor's count, or the next lock hands out the same elements again. Exchanging does not touch
 * the cursors, so ResetBatchCursors has to run as well before a new frame's first lock.
 */
#include "render/dynamic_buffers.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace bm {

DynamicBufferState DynamicBuffers;

namespace {

// Overwrites the four current pointers without releasing what they held, so the caller must have
// moved or released the old buffers first.
void CreateCurrentSet(RenderDevice* device) {
    DynamicBuffers.FlareVertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kFlareVertexBufferSize);
    DynamicBuffers.CloudVertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kCloudVertexBufferSize);
    DynamicBuffers.SkidMarkVertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kSkidMarkVertexBufferSize);
    DynamicBuffers.PointSpriteVertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::PointSprites, nullptr, kPointSpriteVertexBufferSize);
}

// The batch rule shared by the two vertex buffers locked here: the granted
// number of elements, 0 without a pointer.
int32_t LockVertexBatch(VertexBuffer* buffer, BatchCursor& cursor, uint8_t*& write, uint32_t stride,
                        int32_t wanted) {
    // The cursor moves on before any check, so a failed lock still passes over the previous batch;
    // with count back at 0, a retry does not move it again.
    cursor.first += cursor.count;
    cursor.count = 0;
    write = nullptr;
    if (buffer == nullptr || cursor.first < 0 || wanted <= 0) return 0;
    const uint64_t offset = static_cast<uint64_t>(cursor.first) * stride;
    // Only whole elements count. A flare cursor at 3840 gives offset 153,600, leaving 384 of the
    // 153,984 bytes, so 9 vertices of 40 bytes are granted even if 100 are wanted.
    const uint64_t room = offset < buffer->size() ? (buffer->size() - offset) / stride : 0;
    if (room == 0) return 0;
    // Discard is chosen by position, not by call: while no batch has recorded any elements, first
    // stays 0 and the next lock discards again.
    void* base = buffer->Lock(cursor.first >= 1 ? kLockModeNoOverwrite : kLockModeDiscard);
    if (base == nullptr) return 0;
    // The pointer from Lock is taken as the start of the buffer, so the batch's offset is added
    // here.
    write = static_cast<uint8_t*>(base) + offset;
    return static_cast<int32_t>(std::min<uint64_t>(room, static_cast<uint64_t>(wanted)));
}

}  // namespace

void CreateDynamicBuffers() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    // From the C heap, zeroed by calloc: its fresh pages cost nothing until
    // the scenario-object pass writes records into them.
    DynamicBuffers.InstanceTransformBlock =
        static_cast<float*>(std::calloc(kInstanceTransformRecords * kInstanceTransformFloats, sizeof(float)));
    CreateCurrentSet(device);
    // The first set is parked as the spare before the second is made over the current pointers.
    // The initialisers must follow the member order of DynamicBufferSet. The one transform block
    // goes into both sets.
    DynamicBuffers.SpareDynamicBuffers = {DynamicBuffers.FlareVertexBuffer, DynamicBuffers.CloudVertexBuffer,
                                          DynamicBuffers.SkidMarkVertexBuffer,
                                          DynamicBuffers.PointSpriteVertexBuffer,
                                          DynamicBuffers.InstanceTransformBlock};
    CreateCurrentSet(device);
    ResetBatchCursors();
}

void ReleaseDynamicBuffers() {
    ReleaseAndClear(DynamicBuffers.FlareVertexBuffer);
    ReleaseAndClear(DynamicBuffers.CloudVertexBuffer);
    ReleaseAndClear(DynamicBuffers.SkidMarkVertexBuffer);
    ReleaseAndClear(DynamicBuffers.PointSpriteVertexBuffer);
    ReleaseAndClear(DynamicBuffers.SpareDynamicBuffers.flareVertices);
    ReleaseAndClear(DynamicBuffers.SpareDynamicBuffers.cloudVertices);
    ReleaseAndClear(DynamicBuffers.SpareDynamicBuffers.skidMarkVertices);
    ReleaseAndClear(DynamicBuffers.SpareDynamicBuffers.pointSpriteVertices);
    // Both sets point at this one block, so it is freed once and both pointers are cleared.
    std::free(DynamicBuffers.InstanceTransformBlock);
    DynamicBuffers.InstanceTransformBlock = nullptr;
    DynamicBuffers.SpareDynamicBuffers.instanceTransforms = nullptr;
    ResetBatchCursors();
}

void ResetBatchCursors() {
    DynamicBuffers.FlareBatch = {};
    DynamicBuffers.CloudBatch = {};
    DynamicBuffers.SkidMarkBatch = {};
    DynamicBuffers.PointSpriteBatch = {};
    DynamicBuffers.InstanceBatch = {};
    DynamicBuffers.FlareVertexWrite = nullptr;
    DynamicBuffers.CloudVertexWrite = nullptr;
    DynamicBuffers.InstanceTransformWrite = nullptr;
}

void ExchangeDynamicBuffers() {
    std::swap(DynamicBuffers.FlareVertexBuffer, DynamicBuffers.SpareDynamicBuffers.flareVertices);
    std::swap(DynamicBuffers.CloudVertexBuffer, DynamicBuffers.SpareDynamicBuffers.cloudVertices);
    std::swap(DynamicBuffers.SkidMarkVertexBuffer, DynamicBuffers.SpareDynamicBuffers.skidMarkVertices);
    std::swap(DynamicBuffers.PointSpriteVertexBuffer, DynamicBuffers.SpareDynamicBuffers.pointSpriteVertices);
    std::swap(DynamicBuffers.InstanceTransformBlock, DynamicBuffers.SpareDynamicBuffers.instanceTransforms);
}

int32_t LockFlareVertices(int32_t wanted) {
    return LockVertexBatch(DynamicBuffers.FlareVertexBuffer, DynamicBuffers.FlareBatch,
                           DynamicBuffers.FlareVertexWrite, kFlareVertexStride, wanted);
}

int32_t LockCloudVertices(int32_t wanted) {
    return LockVertexBatch(DynamicBuffers.CloudVertexBuffer, DynamicBuffers.CloudBatch,
                           DynamicBuffers.CloudVertexWrite, kCloudVertexStride, wanted);
}

int32_t LockInstanceTransforms(int32_t wanted) {
    BatchCursor& cursor = DynamicBuffers.InstanceBatch;
    cursor.first += cursor.count;
    cursor.count = 0;
    DynamicBuffers.InstanceTransformWrite = nullptr;
    if (DynamicBuffers.InstanceTransformBlock == nullptr || cursor.first < 0 || wanted <= 0) return 0;
    const auto first = static_cast<uint32_t>(cursor.first);
    if (first >= kInstanceTransformRecords) return 0;
    // System memory needs no lock, only a pointer. Record 8000 starts 96,000 floats into the
    // block, and a request for 500 records there is granted the remaining 192.
    DynamicBuffers.InstanceTransformWrite =
        DynamicBuffers.InstanceTransformBlock + static_cast<size_t>(first) * kInstanceTransformFloats;
    return static_cast<int32_t>(
        std::min<uint32_t>(kInstanceTransformRecords - first, static_cast<uint32_t>(wanted)));
}

void CreateQuadIndexBuffer() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    std::vector<uint16_t> indices(kQuadIndexCount);
    // 16,384 quads use 65,536 vertices, so the last quad's indices, 65532 to 65535, just fit 16
    // bits; one more quad would wrap round to vertex 0.
    for (uint32_t quad = 0; quad < kQuadIndexCount / 6; ++quad) {
        const auto v = static_cast<uint16_t>(quad * 4);
        uint16_t* q = &indices[quad * 6];
        q[0] = v;
        q[1] = static_cast<uint16_t>(v + 1);
        q[2] = static_cast<uint16_t>(v + 2);
        q[3] = v;
        q[4] = static_cast<uint16_t>(v + 2);
        q[5] = static_cast<uint16_t>(v + 3);
    }
    DynamicBuffers.QuadIndexBuffer =
        device->CreateIndexBuffer(false, ResourceUsage::Immutable, indices.data(),
                                  static_cast<uint32_t>(indices.size() * sizeof(uint16_t)));
}

// ReleaseDynamicBuffers leaves this buffer alone, so a full clean-up needs both calls.
void ReleaseQuadIndexBuffer() {
    ReleaseAndClear(DynamicBuffers.QuadIndexBuffer);
}

}  // namespace bm
