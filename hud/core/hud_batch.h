#pragma once
// The HUD's 2D batch: one process-wide triangle batch into which every HUD
// primitive (and the vector-font text) appends vertices and 16-bit indices,
// submitted as one indexed triangle list whenever the texture or the material
// changes, the buffers are full, or a caller closes the batch.
//
// Two pairs of dynamic buffers alternate by frame (RotateHudBuffers before
// the present): the first lock of a frame discards, later locks write behind
// what is pending without overwriting, so the device keeps reading the
// previous frame's pair. Vertices go straight into the locked buffer.
//
// The HUD material: the vertex program (vertex program 43 of the shader set)
// transforms a position by "MatHUD", adds the pixel offset times
// "HudMulOffs", and passes the position through "HudMatMask" to the mask
// coordinates; the pixel program is plain (55), textured (56) or masked (57)
// by what is bound. The render device's pixel centres are the ones the
// half-pixel terms of the matrices are made for, so a layout unit edge at a
// whole pixel lies between two pixels and a line of text is sharp at 1:1.
//
// Main thread only.

#include <cstdint>
#include <span>

namespace bm {

struct HudScreen;
class TextureBase;
class VertexBuffer;
class IndexBuffer;

// One vertex of the batch (32 bytes, stream 0 of vertex layout 28).
struct HudVertex {
    float x = 0.0f;  // in the units of the current HUD material
    float y = 0.0f;
    float z = 0.0f;
    uint32_t colour = 0;  // ARGB, alpha in the top byte
    float u = 0.0f;       // coordinates into the bound texture
    float v = 0.0f;
    float offsetX = 0.0f;  // pixels added after the transform (x right, y down)
    float offsetY = 0.0f;
};
static_assert(sizeof(HudVertex) == 32);

inline constexpr uint32_t kHudBatchVertices = 24576;
inline constexpr uint32_t kHudBatchIndices = 98304;

// The batch state (one instance, CurrentHudBatch).
struct HudBatch {
    VertexBuffer* vertexBuffer = nullptr;  // the current pair
    IndexBuffer* indexBuffer = nullptr;
    VertexBuffer* spareVertexBuffer = nullptr;  // the next frame's pair
    IndexBuffer* spareIndexBuffer = nullptr;
    bool locked = false;
    HudVertex* vertices = nullptr;  // the locked memory; null when not locked or the lock failed
    uint16_t* indices = nullptr;
    // Written but not yet drawn: vertices firstVertex ... vertexEnd - 1 and
    // indices firstIndex ... indexEnd - 1.
    uint32_t firstVertex = 0;
    uint32_t vertexEnd = 0;
    uint32_t firstIndex = 0;
    uint32_t indexEnd = 0;
    TextureBase* texture = nullptr;  // bound on stage 0 (one use held)
    TextureBase* mask = nullptr;     // bound on stage 1 (one use held)
    bool materialBound = false;      // layout, programs, blend and depth states are bound
    uint32_t drawCount = 0;          // draws submitted since the buffers were made (tests, benchmarks)
};
HudBatch& CurrentHudBatch();

// Makes the two vertex buffers and the two index buffers on the render
// device; when any of them cannot be made all are released (the HUD then
// draws nothing). Resets the batch state.
void CreateHudBuffers();
// Unlocks (pending geometry is dropped), unbinds and releases the buffers.
void ReleaseHudBuffers();
// Once a frame before the present: drops pending, unclosed geometry, swaps
// the current and the spare pair and starts empty.
void RotateHudBuffers();

// The material in layout units or in pixels of a view's HUD screen (each
// closes the batch first).
void SetHudMaterialLayout(const HudScreen& screen);
void SetHudMaterialPixels(const HudScreen& screen);
// Binds a mask (null: none) mapped so that (x0, y0)-(x1, y1) in the current
// HUD units covers (tu0, tv0)-(tu1, tv1) of the mask; closes the batch
// first. Nothing when both the given and the bound mask are null.
void SetHudMask(TextureBase* mask, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                float tv1);

// Binds the material with a texture (null: untextured); false only when the
// buffers do not exist. A different texture draws what is pending first.
[[nodiscard]] bool BindHudTexture(TextureBase* texture);
// Makes room for the counts: when they do not fit behind what is written,
// the pending geometry is drawn and the batch starts again at the
// beginning (the next lock discards).
void ReserveHudBatch(uint32_t vertexCount, uint32_t indexCount);
// Locks the current pair (discard at the start, no-overwrite behind pending
// geometry); a failed lock leaves null pointers.
void LockHudBatch();
// Closes the batch: draws what is pending as one indexed triangle list and
// restores the opaque blend state.
void FlushHudBatch();

// An axis-aligned rectangle; reversed corners are put in order with their
// texture coordinates.
void DrawHudQuad(TextureBase* texture, uint32_t colour, float x0, float y0, float x1, float y1, float tu0,
                 float tv0, float tu1, float tv1, bool keepOpen);
// A quad of four free corners, taken in order.
void DrawHudQuadCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                        float tu0, float tv0, float tu1, float tv1, float tu2, float tv2, float tu3,
                        float tv3, uint32_t colour, TextureBase* texture, bool keepOpen);
// The caller's vertices and indices (relative to its first vertex). An odd
// index count is padded by repeating the last index three times. Indices that
// name no given vertex, and meshes larger than the batch, are not drawn.
void DrawHudMesh(TextureBase* texture, std::span<const uint16_t> indices, std::span<const HudVertex> vertices,
                 bool keepOpen);
// A filled, untextured rectangle whose named edges (bit 0 left, 1 top, 2
// right, 3 bottom) carry a solid rim of `radius` and a soft fringe of
// `fringe` inside it, rounded where two named edges meet (up to 64
// segments a corner).
void DrawHudRoundedRect(float x0, float y0, float x1, float y1, uint32_t edges, float radius, float fringe,
                        uint32_t segments, uint32_t colour, bool keepOpen);

// The vertex and index counts DrawHudRoundedRect reserves for its arguments
// (after the shrinking of a small rectangle).
struct HudRoundedRectCounts {
    uint32_t vertices = 0;
    uint32_t indices = 0;
};
HudRoundedRectCounts CountHudRoundedRect(float x0, float y0, float x1, float y1, uint32_t edges, float radius,
                                         float fringe, uint32_t segments);

}  // namespace bm
