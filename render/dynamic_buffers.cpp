#include "render/dynamic_buffers.h"

#include <new>
#include <utility>
#include <vector>

namespace bm {

VertexBuffer* FlareVertexBuffer = nullptr;
VertexBuffer* CloudVertexBuffer = nullptr;
VertexBuffer* SkidMarkVertexBuffer = nullptr;
VertexBuffer* PointSpriteVertexBuffer = nullptr;
float* InstanceTransformBlock = nullptr;

BatchCursor FlareBatch;
BatchCursor CloudBatch;
BatchCursor SkidMarkBatch;
BatchCursor PointSpriteBatch;
BatchCursor InstanceBatch;

uint8_t* FlareVertexWrite = nullptr;
uint8_t* CloudVertexWrite = nullptr;
float* InstanceTransformWrite = nullptr;

DynamicBufferSet SpareDynamicBuffers;

IndexBuffer* QuadIndexBuffer = nullptr;

namespace {

void CreateCurrentSet(RenderDevice* device) {
    FlareVertexBuffer = device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kFlareVertexBufferSize);
    CloudVertexBuffer = device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kCloudVertexBufferSize);
    SkidMarkVertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, kSkidMarkVertexBufferSize);
    PointSpriteVertexBuffer =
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
    InstanceTransformBlock = new (std::nothrow) float[kInstanceTransformRecords * kInstanceTransformFloats]();
    CreateCurrentSet(device);
    SpareDynamicBuffers = {FlareVertexBuffer, CloudVertexBuffer, SkidMarkVertexBuffer,
                           PointSpriteVertexBuffer, InstanceTransformBlock};
    CreateCurrentSet(device);
    ResetBatchCursors();
}

void ReleaseDynamicBuffers() {
    ReleaseAndClear(FlareVertexBuffer);
    ReleaseAndClear(CloudVertexBuffer);
    ReleaseAndClear(SkidMarkVertexBuffer);
    ReleaseAndClear(PointSpriteVertexBuffer);
    ReleaseAndClear(SpareDynamicBuffers.flareVertices);
    ReleaseAndClear(SpareDynamicBuffers.cloudVertices);
    ReleaseAndClear(SpareDynamicBuffers.skidMarkVertices);
    ReleaseAndClear(SpareDynamicBuffers.pointSpriteVertices);
    delete[] InstanceTransformBlock;
    InstanceTransformBlock = nullptr;
    SpareDynamicBuffers.instanceTransforms = nullptr;
    ResetBatchCursors();
}

void ResetBatchCursors() {
    FlareBatch = {};
    CloudBatch = {};
    SkidMarkBatch = {};
    PointSpriteBatch = {};
    InstanceBatch = {};
    FlareVertexWrite = nullptr;
    CloudVertexWrite = nullptr;
    InstanceTransformWrite = nullptr;
}

void ExchangeDynamicBuffers() {
    std::swap(FlareVertexBuffer, SpareDynamicBuffers.flareVertices);
    std::swap(CloudVertexBuffer, SpareDynamicBuffers.cloudVertices);
    std::swap(SkidMarkVertexBuffer, SpareDynamicBuffers.skidMarkVertices);
    std::swap(PointSpriteVertexBuffer, SpareDynamicBuffers.pointSpriteVertices);
    std::swap(InstanceTransformBlock, SpareDynamicBuffers.instanceTransforms);
}

bool LockFlareVertices() {
    return LockVertexBatch(FlareVertexBuffer, FlareBatch, FlareVertexWrite, kFlareVertexStride);
}

bool LockCloudVertices() {
    return LockVertexBatch(CloudVertexBuffer, CloudBatch, CloudVertexWrite, kCloudVertexStride);
}

bool LockInstanceTransforms() {
    InstanceBatch.first += InstanceBatch.count;
    InstanceBatch.count = 0;
    InstanceTransformWrite = nullptr;
    if (InstanceTransformBlock == nullptr || InstanceBatch.first < 0) return false;
    if (static_cast<uint32_t>(InstanceBatch.first) >= kInstanceTransformRecords) return false;
    InstanceTransformWrite =
        InstanceTransformBlock + static_cast<size_t>(InstanceBatch.first) * kInstanceTransformFloats;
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
    QuadIndexBuffer = device->CreateIndexBuffer(false, ResourceUsage::Immutable, indices.data(),
                                                static_cast<uint32_t>(indices.size() * sizeof(uint16_t)));
}

void ReleaseQuadIndexBuffer() {
    ReleaseAndClear(QuadIndexBuffer);
}

}  // namespace bm
