#include "render/dynamic_buffers.h"

#include <new>
#include <utility>
#include <vector>

namespace bm {

DynamicBufferState DynamicBuffers;

namespace {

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

// The batch rule shared by the two vertex buffers locked here.
bool LockVertexBatch(VertexBuffer* buffer, BatchCursor& cursor, uint8_t*& write, uint32_t stride) {
    cursor.first += cursor.count;
    cursor.count = 0;
    write = nullptr;
    if (buffer == nullptr || cursor.first < 0) return false;
    // The users bound what they write per frame; a batch without room for
    // one element gets no pointer at all.
    const uint64_t offset = static_cast<uint64_t>(cursor.first) * stride;
    if (offset + stride > buffer->size()) return false;
    void* base = buffer->Lock(cursor.first >= 1 ? kLockModeNoOverwrite : kLockModeDiscard);
    if (base == nullptr) return false;
    write = static_cast<uint8_t*>(base) + offset;
    return true;
}

}  // namespace

void CreateDynamicBuffers() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    DynamicBuffers.InstanceTransformBlock =
        new (std::nothrow) float[kInstanceTransformRecords * kInstanceTransformFloats]();
    CreateCurrentSet(device);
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
    delete[] DynamicBuffers.InstanceTransformBlock;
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

bool LockFlareVertices() {
    return LockVertexBatch(DynamicBuffers.FlareVertexBuffer, DynamicBuffers.FlareBatch,
                           DynamicBuffers.FlareVertexWrite, kFlareVertexStride);
}

bool LockCloudVertices() {
    return LockVertexBatch(DynamicBuffers.CloudVertexBuffer, DynamicBuffers.CloudBatch,
                           DynamicBuffers.CloudVertexWrite, kCloudVertexStride);
}

bool LockInstanceTransforms() {
    DynamicBuffers.InstanceBatch.first += DynamicBuffers.InstanceBatch.count;
    DynamicBuffers.InstanceBatch.count = 0;
    DynamicBuffers.InstanceTransformWrite = nullptr;
    if (DynamicBuffers.InstanceTransformBlock == nullptr || DynamicBuffers.InstanceBatch.first < 0)
        return false;
    if (static_cast<uint32_t>(DynamicBuffers.InstanceBatch.first) >= kInstanceTransformRecords) return false;
    DynamicBuffers.InstanceTransformWrite =
        DynamicBuffers.InstanceTransformBlock +
        static_cast<size_t>(DynamicBuffers.InstanceBatch.first) * kInstanceTransformFloats;
    return true;
}

void CreateQuadIndexBuffer() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    std::vector<uint16_t> indices(kQuadIndexCount);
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

void ReleaseQuadIndexBuffer() {
    ReleaseAndClear(DynamicBuffers.QuadIndexBuffer);
}

}  // namespace bm
