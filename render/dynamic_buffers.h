#pragma once
// Buffers that the effects fill anew every frame, and the shared quad index
// buffer.
//
// Two complete sets of the dynamic buffers exist. PresentFrame exchanges
// them, so a pass always writes into the set that the device did not read in
// the previous frame and never waits for the draws of that frame. The first
// batch of a frame locks its buffer with discard, the later batches with
// no-overwrite behind what was already written.

#include <cstdint>

#include "gfx/render_device.h"

namespace bm {

// The part of a buffer that the current batch occupies, in elements.
struct BatchCursor {
    int32_t first = 0;
    int32_t count = 0;
};

// Sizes in bytes, and the element sizes of the buffers locked here.
constexpr uint32_t kFlareVertexBufferSize = 153984;
constexpr uint32_t kCloudVertexBufferSize = 589824;
constexpr uint32_t kSkidMarkVertexBufferSize = 998400;
constexpr uint32_t kPointSpriteVertexBufferSize = 163840;
constexpr uint32_t kFlareVertexStride = 40;
constexpr uint32_t kCloudVertexStride = 48;
constexpr uint32_t kInstanceTransformRecords = 8192;
constexpr uint32_t kInstanceTransformFloats = 12;  // three rows of four floats

// One of the two sets.
struct DynamicBufferSet {
    VertexBuffer* flareVertices = nullptr;
    VertexBuffer* cloudVertices = nullptr;
    VertexBuffer* skidMarkVertices = nullptr;
    VertexBuffer* pointSpriteVertices = nullptr;
    float* instanceTransforms = nullptr;
};
// The dynamic buffers of the frame, owned by the graphics start-up, the
// frame's present and the passes that lock them (main thread).
struct DynamicBufferState {
    // The set the passes write this frame. Null when a buffer could not be made;
    // its lock then fails and its user skips drawing.
    VertexBuffer* FlareVertexBuffer = nullptr;        // light flares
    VertexBuffer* CloudVertexBuffer = nullptr;        // smoke and fire clouds
    VertexBuffer* SkidMarkVertexBuffer = nullptr;     // skid marks (locked by their own code)
    VertexBuffer* PointSpriteVertexBuffer = nullptr;  // point-sprite particles (locked by their own code)
    // Instance transforms of the scenario-object pass, copied into shader
    // constants rather than read as a stream, so they live in system memory: one
    // block, the same in both sets.
    float* InstanceTransformBlock = nullptr;

    BatchCursor FlareBatch;
    BatchCursor CloudBatch;
    BatchCursor SkidMarkBatch;
    BatchCursor PointSpriteBatch;
    BatchCursor InstanceBatch;

    // Where the current batch is written; valid after a successful lock.
    uint8_t* FlareVertexWrite = nullptr;
    uint8_t* CloudVertexWrite = nullptr;
    float* InstanceTransformWrite = nullptr;

    // The other set, exchanged with the current one by ExchangeDynamicBuffers.
    DynamicBufferSet SpareDynamicBuffers;

    // The shared index buffer of 16,384 quads: quad q is drawn by the indices
    // 4q, 4q+1, 4q+2, 4q, 4q+2, 4q+3. Null when it could not be made.
    IndexBuffer* QuadIndexBuffer = nullptr;
};
extern DynamicBufferState DynamicBuffers;

// Makes both sets on CurrentRenderDevice; every cursor and write pointer
// starts at zero.
void CreateDynamicBuffers();
// Releases both sets and frees the transform block.
void ReleaseDynamicBuffers();
// Every cursor back to {0, 0} and every write pointer to null.
void ResetBatchCursors();
// Swaps the current and the spare set, buffer by buffer.
void ExchangeDynamicBuffers();

// Start the next batch of a buffer for `wanted` elements: the previous
// batch's elements are passed over, the buffer is locked (discard for the
// first batch of the frame, no-overwrite after it) and the write pointer set
// to the first free element. Returns how many elements the caller may write
// there: `wanted`, or fewer when the rest of the buffer holds fewer; 0 (and a
// null write pointer) when the buffer is missing, the lock fails, `wanted` is
// not positive or not one element fits. The caller writes at most that many
// elements, stores their number in the cursor's count, draws them from the
// cursor's first element and unlocks the vertex buffer.
int32_t LockFlareVertices(int32_t wanted);
int32_t LockCloudVertices(int32_t wanted);
int32_t LockInstanceTransforms(int32_t wanted);

constexpr uint32_t kQuadIndexCount = 98304;  // 6 per quad
void CreateQuadIndexBuffer();
void ReleaseQuadIndexBuffer();

}  // namespace bm
