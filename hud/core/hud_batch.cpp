/*
 * Collects HUD triangles in dynamic vertex and index buffers and draws them together. A drawing
 * function goes through Begin, which binds the texture, makes room and locks the buffers, then
 * writes behind the batch's ends and finishes in End, which flushes unless the caller keeps the
 * batch open. They share the one HudBatch of CurrentHudBatch, whose first and end marks bound the
 * range that is written but not yet drawn. Before the texture, mask or matrix changes, that range
 * is drawn with the old one. CreateHudBuffers must have run, otherwise the drawing functions
 * return without writing.
 */
#include "hud/core/hud_batch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "camera/hud_screen.h"
#include "gfx/render_device.h"
#include "render/shader_set.h"
#include "render/shared_states.h"

namespace bm {
namespace {

// The slots of the HUD material in the shader set.
constexpr int kHudLayoutSlot = 28;
constexpr int kHudVertexProgramSlot = 43;
constexpr int kHudPlainProgramSlot = 55;
constexpr int kHudTexturedProgramSlot = 56;
constexpr int kHudMaskedProgramSlot = 57;
constexpr uint32_t kHudVertexStride = sizeof(HudVertex);
constexpr float kPi = 3.14159265358979f;

void Rebind(TextureBase*& slot, TextureBase* texture) {
    if (slot == texture) return;
    if (texture != nullptr) texture->AddRef();
    RefCounted::Release(slot);
    slot = texture;
}

// A mask outranks the texture: with one set the masked program is chosen whether or not a texture
// is bound. The choice reads the batch, so its slots must be updated before the call.
PixelShader* PixelProgramFor(const HudBatch& b) {
    const int slot = b.mask != nullptr      ? kHudMaskedProgramSlot
                     : b.texture != nullptr ? kHudTexturedProgramSlot
                                            : kHudPlainProgramSlot;
    return Shaders.PixelPrograms[slot];
}

void Unlock(HudBatch& b) {
    if (!b.locked) return;
    if (b.vertexBuffer != nullptr) b.vertexBuffer->Unlock();
    if (b.indexBuffer != nullptr) b.indexBuffer->Unlock();
    b.locked = false;
    b.vertices = nullptr;
    b.indices = nullptr;
}

// Draws the pending range (the batch unlocked) and empties it.
void DrawPending(HudBatch& b) {
    RenderDevice* device = CurrentRenderDevice;
    const uint32_t vertexCount = b.vertexEnd - b.firstVertex;
    const uint32_t indexCount = b.indexEnd - b.firstIndex;
    if (device != nullptr && vertexCount > 0 && indexCount >= 3) {
        device->SetStreamSource(0, b.vertexBuffer, kHudVertexStride);
        device->SetIndexBuffer(b.indexBuffer);
        // The base vertex is 0 because the stored indices already count from the start of the
        // buffer.
        device->DrawIndexed(0, b.firstIndex, indexCount / 3, b.firstVertex, vertexCount);
        device->SetStreamSource(0, nullptr, 0);
        device->SetIndexBuffer(nullptr);
        ++b.drawCount;
    }
    // The range is emptied whether or not it was drawn. The marks move up to the ends instead of
    // back to 0, so later writes land behind vertices the GPU may still be reading.
    b.firstVertex = b.vertexEnd;
    b.firstIndex = b.indexEnd;
}

void SetHudConstants(const float matHud[16], const float mask[8], float viewWidth, float viewHeight) {
    RenderDevice* device = CurrentRenderDevice;
    SetVertexShaderConstant(device, "MatHUD", matHud, 4);
    SetVertexShaderConstant(device, "HudMatMask", mask, 2);
    // The size of one view pixel in clip space, which is 2 units wide and high: 0.0015625 for a
    // view 1280 wide. y is negative because layout y runs down and clip y up.
    const float mulOffs[4] = {viewWidth > 0.0f ? 2.0f / viewWidth : 0.0f,
                              viewHeight > 0.0f ? -2.0f / viewHeight : 0.0f, 0.0f, 0.0f};
    SetVertexShaderConstant(device, "HudMulOffs", mulOffs, 1);
}

constexpr float kIdentityMask[8] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};

// The material for `unitsWide` x `unitsHigh` units over the view: the half
// pixel terms move every vertex half a pixel left and up, which puts a
// whole-unit edge at 1:1 between two pixels under the device's pixel centres.
void SetHudMaterial(float unitsWide, float unitsHigh, float viewWidth, float viewHeight) {
    FlushHudBatch();
    const float hx = viewWidth > 0.0f ? 1.0f / viewWidth : 0.0f;
    const float hy = viewHeight > 0.0f ? 1.0f / viewHeight : 0.0f;
    // x is scaled by the first term and shifted by the fourth. With 1280 units over 1280 pixels, x
    // = 0 goes to -1.00078 and x = 1280 to 0.99922, both half a pixel (1/1280) to the left. A size
    // of 0 gives a scale of 0 instead of a division by zero.
    const float matHud[16] = {unitsWide > 0.0f ? 2.0f / unitsWide : 0.0f,
                              0.0f,
                              0.0f,
                              -1.0f - hx,
                              0.0f,
                              unitsHigh > 0.0f ? -2.0f / unitsHigh : 0.0f,
                              0.0f,
                              1.0f + hy,
                              0.0f,
                              0.0f,
                              1.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              1.0f};
    const HudBatch& b = CurrentHudBatch();
    if (b.mask == nullptr) {
        SetHudConstants(matHud, kIdentityMask, viewWidth, viewHeight);
    } else {
        // The mask's mapping stays as SetHudMask set it.
        SetVertexShaderConstant(CurrentRenderDevice, "MatHUD", matHud, 4);
        const float mulOffs[4] = {viewWidth > 0.0f ? 2.0f / viewWidth : 0.0f,
                                  viewHeight > 0.0f ? -2.0f / viewHeight : 0.0f, 0.0f, 0.0f};
        SetVertexShaderConstant(CurrentRenderDevice, "HudMulOffs", mulOffs, 1);
    }
}

// Writes vertices and indices behind the batch's ends, never more than the
// reservation; indices are relative to the first vertex written.
class BatchWriter {
public:
    BatchWriter(HudBatch& b, uint32_t vertexCount, uint32_t indexCount)
        : b_(b), vertexLimit_(vertexCount), indexLimit_(indexCount) {}

    uint32_t Vertex(float x, float y, uint32_t colour, float u = 0.0f, float v = 0.0f, float ox = 0.0f,
                    float oy = 0.0f) {
        const uint32_t n = vertices_;
        if (n < vertexLimit_) b_.vertices[b_.vertexEnd + n] = HudVertex{x, y, 0.0f, colour, u, v, ox, oy};
        ++vertices_;
        return n;
    }
    void Triangle(uint32_t i0, uint32_t i1, uint32_t i2) {
        Index(i0);
        Index(i1);
        Index(i2);
    }
    // The vertex end is added because it moves only in Finish, so the stored index is absolute. It
    // has to fit 16 bits, which holds while kHudBatchVertices is at most 65536.
    void Index(uint32_t i) {
        if (indices_ < indexLimit_)
            b_.indices[b_.indexEnd + indices_] = static_cast<uint16_t>(b_.vertexEnd + i);
        ++indices_;
    }
    // Advances the batch by what was written (at most the reservation).
    void Finish() {
        b_.vertexEnd += std::min(vertices_, vertexLimit_);
        b_.indexEnd += std::min(indices_, indexLimit_);
    }
    uint32_t vertices() const { return vertices_; }
    uint32_t indices() const { return indices_; }

private:
    HudBatch& b_;
    uint32_t vertexLimit_;
    uint32_t indexLimit_;
    uint32_t vertices_ = 0;
    uint32_t indices_ = 0;
};

// Binds, reserves and locks for a primitive; false when it cannot be written.
bool Begin(TextureBase* texture, uint32_t vertexCount, uint32_t indexCount) {
    // Binding and reserving may both draw the pending range and unlock the buffers, so the lock
    // comes after them.
    if (!BindHudTexture(texture)) return false;
    if (vertexCount > kHudBatchVertices || indexCount > kHudBatchIndices) return false;
    ReserveHudBatch(vertexCount, indexCount);
    LockHudBatch();
    const HudBatch& b = CurrentHudBatch();
    return b.vertices != nullptr && b.indices != nullptr;
}

// With keepOpen the buffers stay locked, so following primitives with the same texture can join
// the same draw call; the caller has to flush in the end.
void End(bool keepOpen) {
    if (!keepOpen) FlushHudBatch();
}

}  // namespace

HudBatch& CurrentHudBatch() {
    static HudBatch batch;
    return batch;
}

void CreateHudBuffers() {
    ReleaseHudBuffers();
    HudBatch& b = CurrentHudBatch();
    RenderDevice* device = CurrentRenderDevice;
    if (device != nullptr) {
        const uint32_t vertexBytes = kHudBatchVertices * kHudVertexStride;
        const uint32_t indexBytes = kHudBatchIndices * 2;
        b.vertexBuffer = device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, vertexBytes);
        b.spareVertexBuffer = device->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, vertexBytes);
        b.indexBuffer = device->CreateIndexBuffer(false, ResourceUsage::Dynamic, nullptr, indexBytes);
        b.spareIndexBuffer = device->CreateIndexBuffer(false, ResourceUsage::Dynamic, nullptr, indexBytes);
        // All four or none: BindHudTexture tests just vertexBuffer, so a partial set must not
        // remain.
        if (b.vertexBuffer == nullptr || b.spareVertexBuffer == nullptr || b.indexBuffer == nullptr ||
            b.spareIndexBuffer == nullptr) {
            ReleaseHudBuffers();
        }
    }
    b.locked = false;
    b.vertices = nullptr;
    b.indices = nullptr;
    b.firstVertex = b.vertexEnd = b.firstIndex = b.indexEnd = 0;
    b.materialBound = false;
    b.drawCount = 0;
}

void ReleaseHudBuffers() {
    HudBatch& b = CurrentHudBatch();
    // The buffers are unlocked before their uses are given up; pending vertices are dropped, not
    // drawn.
    Unlock(b);
    b.materialBound = false;
    RenderDevice* device = CurrentRenderDevice;
    if (device != nullptr && b.vertexBuffer != nullptr) {
        device->SetStreamSource(0, nullptr, 0);
        device->SetIndexBuffer(nullptr);
    }
    if (device != nullptr) {
        if (b.texture != nullptr) device->SetTexture(0, nullptr);
        if (b.mask != nullptr) device->SetTexture(1, nullptr);
    }
    Rebind(b.texture, nullptr);
    Rebind(b.mask, nullptr);
    RefCounted::Release(b.vertexBuffer);
    RefCounted::Release(b.spareVertexBuffer);
    RefCounted::Release(b.indexBuffer);
    RefCounted::Release(b.spareIndexBuffer);
    b.vertexBuffer = b.spareVertexBuffer = nullptr;
    b.indexBuffer = b.spareIndexBuffer = nullptr;
    b.firstVertex = b.vertexEnd = b.firstIndex = b.indexEnd = 0;
}

// Swaps in the other pair of buffers, so one pair can be filled while the GPU may still read the
// other. Pending vertices are dropped, so the batch must be flushed first. With the marks at 0 the
// next lock discards.
void RotateHudBuffers() {
    HudBatch& b = CurrentHudBatch();
    Unlock(b);
    std::swap(b.vertexBuffer, b.spareVertexBuffer);
    std::swap(b.indexBuffer, b.spareIndexBuffer);
    b.firstVertex = b.vertexEnd = b.firstIndex = b.indexEnd = 0;
    b.materialBound = false;
}

void SetHudMaterialLayout(const HudScreen& screen) {
    SetHudMaterial(screen.layoutWidth, screen.layoutHeight, screen.viewWidth, screen.viewHeight);
}

// One unit is one pixel of the view. DrawAll sets layout units once before its walk, so an element
// that switches to pixels has to switch back for those drawn after it.
void SetHudMaterialPixels(const HudScreen& screen) {
    SetHudMaterial(screen.viewWidth, screen.viewHeight, screen.viewWidth, screen.viewHeight);
}

void SetHudMask(TextureBase* mask, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                float tv1) {
    HudBatch& b = CurrentHudBatch();
    if (mask == nullptr && b.mask == nullptr) return;
    // Pending vertices belong to the old mask. Flushing an open batch also clears materialBound,
    // so the next bind picks the pixel program anew.
    FlushHudBatch();
    if (mask != nullptr) {
        // A linear map of the rectangle onto the mask's texture coordinates. For x0 = 100, x1 =
        // 300 and tu from 0 to 1, su is 0.005 and the offset -0.5, so x = 200 gives 0.5. A
        // rectangle without width gives tu0 everywhere.
        const float su = x1 != x0 ? (tu1 - tu0) / (x1 - x0) : 0.0f;
        const float sv = y1 != y0 ? (tv1 - tv0) / (y1 - y0) : 0.0f;
        const float rows[8] = {su, 0.0f, 0.0f, tu0 - su * x0, 0.0f, sv, 0.0f, tv0 - sv * y0};
        SetVertexShaderConstant(CurrentRenderDevice, "HudMatMask", rows, 2);
    } else {
        SetVertexShaderConstant(CurrentRenderDevice, "HudMatMask", kIdentityMask, 2);
    }
    if (mask != b.mask) {
        Rebind(b.mask, mask);
        if (CurrentRenderDevice != nullptr) {
            CurrentRenderDevice->SetTexture(1, mask);
            if (mask != nullptr) CurrentRenderDevice->SetSamplerState(1, SharedStates.SamplerBilinearClamp);
        }
    }
}

bool BindHudTexture(TextureBase* texture) {
    HudBatch& b = CurrentHudBatch();
    RenderDevice* device = CurrentRenderDevice;
    if (b.vertexBuffer == nullptr || device == nullptr) return false;
    // The pending vertices need the old texture, so they are drawn before the switch. The batch is
    // left unlocked, and Begin locks it again.
    if (b.locked && texture != b.texture && b.indexEnd > b.firstIndex) {
        Unlock(b);
        DrawPending(b);
    }
    if (!b.materialBound) {
        Rebind(b.texture, texture);
        device->SetVertexDeclaration(Shaders.VertexLayouts[kHudLayoutSlot]);
        device->SetVertexShader(Shaders.VertexPrograms[kHudVertexProgramSlot]);
        device->SetPixelShader(PixelProgramFor(b));
        device->SetTexture(0, texture);
        device->SetSamplerState(0, SharedStates.SamplerBilinearClamp);
        device->SetBlendState(SharedStates.BlendAlpha);
        device->SetDepthStencilState(SharedStates.DepthOff);
        device->SetRasterizerState(SharedStates.CullNone);
        b.materialBound = true;
    } else if (texture != b.texture) {
        Rebind(b.texture, texture);
        device->SetPixelShader(PixelProgramFor(b));
        device->SetTexture(0, texture);
    }
    return true;
}

void ReserveHudBatch(uint32_t vertexCount, uint32_t indexCount) {
    HudBatch& b = CurrentHudBatch();
    if (uint64_t{b.vertexEnd} + vertexCount <= kHudBatchVertices &&
        uint64_t{b.indexEnd} + indexCount <= kHudBatchIndices)
        return;
    if (b.locked) {
        Unlock(b);
        DrawPending(b);
    }
    b.firstVertex = b.vertexEnd = b.firstIndex = b.indexEnd = 0;
}

void LockHudBatch() {
    HudBatch& b = CurrentHudBatch();
    if (b.locked || b.vertexBuffer == nullptr || b.indexBuffer == nullptr) return;
    // Discard gives fresh memory. No-overwrite keeps the contents and is a promise to leave drawn
    // data alone, which holds because writes go behind the ends. After one flushed quad at the
    // start of the buffers the first marks are 4 and 6, so the next lock is no-overwrite.
    const uint32_t mode = (b.firstVertex == 0 && b.firstIndex == 0) ? kLockModeDiscard : kLockModeNoOverwrite;
    b.vertices = static_cast<HudVertex*>(b.vertexBuffer->Lock(mode));
    b.indices = static_cast<uint16_t*>(b.indexBuffer->Lock(mode));
    b.locked = true;
    if (b.vertices == nullptr || b.indices == nullptr) {
        // Half a lock is no lock: nothing is written through it.
        Unlock(b);
        b.locked = true;
    }
}

void FlushHudBatch() {
    HudBatch& b = CurrentHudBatch();
    if (!b.locked) return;
    Unlock(b);
    DrawPending(b);
    RenderDevice* device = CurrentRenderDevice;
    // Code that draws after the HUD finds opaque blending. Since it may change other device
    // states, the next bind sends the full material.
    if (device != nullptr) device->SetBlendState(SharedStates.BlendOpaque);
    b.materialBound = false;
}

void DrawHudQuad(TextureBase* texture, uint32_t colour, float x0, float y0, float x1, float y1, float tu0,
                 float tv0, float tu1, float tv1, bool keepOpen) {
    if (!Begin(texture, 4, 6)) return;
    // Swapping the texture coordinates along with the edges lets each edge keep its own: x0 = 300
    // with tu 0 and x1 = 100 with tu 1 become x0 = 100 with tu 1, so the picture stays mirrored as
    // asked.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(tu0, tu1);
    }
    if (y1 < y0) {
        std::swap(y0, y1);
        std::swap(tv0, tv1);
    }
    BatchWriter w(CurrentHudBatch(), 4, 6);
    w.Vertex(x0, y1, colour, tu0, tv1);
    w.Vertex(x0, y0, colour, tu0, tv0);
    w.Vertex(x1, y0, colour, tu1, tv0);
    w.Vertex(x1, y1, colour, tu1, tv1);
    w.Triangle(0, 1, 2);
    w.Triangle(0, 2, 3);
    w.Finish();
    End(keepOpen);
}

// The corners must follow one another round the outline, since the triangles split it along the
// line from corner 0 to corner 2.
void DrawHudQuadCorners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3,
                        float tu0, float tv0, float tu1, float tv1, float tu2, float tv2, float tu3,
                        float tv3, uint32_t colour, TextureBase* texture, bool keepOpen) {
    if (!Begin(texture, 4, 6)) return;
    BatchWriter w(CurrentHudBatch(), 4, 6);
    w.Vertex(x0, y0, colour, tu0, tv0);
    w.Vertex(x1, y1, colour, tu1, tv1);
    w.Vertex(x2, y2, colour, tu2, tv2);
    w.Vertex(x3, y3, colour, tu3, tv3);
    w.Triangle(0, 1, 2);
    w.Triangle(0, 2, 3);
    w.Finish();
    End(keepOpen);
}

void DrawHudMesh(TextureBase* texture, std::span<const uint16_t> indices, std::span<const HudVertex> vertices,
                 bool keepOpen) {
    if (vertices.empty() || indices.empty()) return;
    for (uint16_t i : indices) {
        if (i >= vertices.size()) return;
    }
    // Sizes above the capacity become capacity + 1, which Begin refuses; a plain cast could wrap a
    // huge size to a small one.
    const auto vertexCount = static_cast<uint32_t>(std::min<size_t>(vertices.size(), kHudBatchVertices + 1));
    // An odd number of indices gets three more, 9 becoming 12, so the count is even. They repeat
    // the last index, which makes a triangle without area.
    const size_t padded = indices.size() + ((indices.size() % 2) != 0 ? 3 : 0);
    const auto indexCount = static_cast<uint32_t>(std::min<size_t>(padded, kHudBatchIndices + 1));
    if (!Begin(texture, vertexCount, indexCount)) return;
    HudBatch& b = CurrentHudBatch();
    std::copy(vertices.begin(), vertices.end(), b.vertices + b.vertexEnd);
    uint16_t* out = b.indices + b.indexEnd;
    for (uint16_t i : indices)
        *out++ = static_cast<uint16_t>(b.vertexEnd + i);
    for (size_t k = indices.size(); k < padded; ++k)
        *out++ = static_cast<uint16_t>(b.vertexEnd + indices.back());
    b.vertexEnd += vertexCount;
    b.indexEnd += indexCount;
    End(keepOpen);
}

// ---- Rounded rectangles

namespace {

// After Prepare, x0 to y1 is the inner rectangle; the solid rim (radius) and then the soft fringe
// lie outside it on the edges named in `edges`: bit 0 left, 1 top, 2 right, 3 bottom.
struct RoundedRect {
    float x0, y0, x1, y1;
    uint32_t edges;
    float radius;
    float fringe;
    uint32_t segments;
};

bool Named(uint32_t edges, int e) {
    return (edges & (1u << (e & 3))) != 0;
}

// Steps 2 to 5: the segments, radius and fringe in force and the inner
// rectangle.
RoundedRect Prepare(float x0, float y0, float x1, float y1, uint32_t edges, float radius, float fringe,
                    uint32_t segments) {
    // At most 64 segments, the size of the sine and cosine tables in DrawHudRoundedRect.
    RoundedRect r{x0,
                  y0,
                  x1,
                  y1,
                  edges & 15u,
                  std::max(radius, 0.0f),
                  std::max(fringe, 0.0f),
                  std::min<uint32_t>(segments, 64)};
    const bool horizontal = (r.edges & 5u) != 0;
    const bool vertical = (r.edges & 10u) != 0;
    // A radius needs a corner, which takes a left or right edge (mask 5) and a top or bottom edge
    // (mask 10), and segments to round it. The fringe stays.
    if (r.segments == 0 || !horizontal || !vertical) r.radius = 0.0f;
    if (r.x1 < r.x0) std::swap(r.x0, r.x1);
    if (r.y1 < r.y0) std::swap(r.y0, r.y1);
    auto inset = [&r](float s) {
        if (Named(r.edges, 0)) r.x0 += s;
        if (Named(r.edges, 1)) r.y0 += s;
        if (Named(r.edges, 2)) r.x1 -= s;
        if (Named(r.edges, 3)) r.y1 -= s;
    };
    inset(r.radius + r.fringe);
    if (r.x1 < r.x0 || r.y1 < r.y0) {
        const float d = std::max(r.x0 - r.x1, r.y0 - r.y1);
        // Two opposite edges each give back half the overlap, from the radius first, then from the
        // fringe. A width of 20 with radius 10 and fringe 2 on both sides gives x0 = 12 and x1 =
        // 8; s = 2 brings both to 10 and the radius to 8, and the outer edges are still at 0 and
        // 20.
        float s = std::min(r.radius, d * 0.5f);
        inset(-s);
        r.radius -= s;
        const float d2 = std::max(r.x0 - r.x1, r.y0 - r.y1);
        if (d2 > 0.0f) {
            s = std::min(r.fringe, d2 * 0.5f);
            inset(-s);
            r.fringe -= s;
        }
    }
    return r;
}

// Has to agree with what DrawHudRoundedRect writes, as the reservation and the writer's limits
// come from here. All four edges with radius, fringe and 4 segments give 4 + 16 + 24 = 44 vertices
// and 6 + 48 + 144 = 198 indices.
HudRoundedRectCounts Count(const RoundedRect& r) {
    int64_t vertices = 4;
    int64_t indices = 6;
    const bool rim = r.radius > 0.0f;
    const bool soft = r.fringe > 0.0f;
    const auto s = static_cast<int64_t>(r.segments);
    for (int e = 0; e < 4; ++e) {
        if (!Named(r.edges, e)) continue;
        if (rim) vertices += 2, indices += 6;
        if (soft) vertices += 2, indices += 6;
        if (!Named(r.edges, e + 1)) continue;
        if ((s % 2) == 1 && r.radius + r.fringe > 0.0f) indices += 3;
        if (rim) indices += 3 * s, vertices += s - 1;
        if (soft) {
            indices += 3 * s;
            // With 0 segments this adds -1: the two fringes then share one vertex at the sharp
            // corner. Hence the signed counts.
            vertices += s - 1;
            if (rim) indices += 3 * s;
        }
    }
    return {static_cast<uint32_t>(std::max<int64_t>(vertices, 0)),
            static_cast<uint32_t>(std::max<int64_t>(indices, 0))};
}

}  // namespace

HudRoundedRectCounts CountHudRoundedRect(float x0, float y0, float x1, float y1, uint32_t edges, float radius,
                                         float fringe, uint32_t segments) {
    return Count(Prepare(x0, y0, x1, y1, edges, radius, fringe, segments));
}

void DrawHudRoundedRect(float x0, float y0, float x1, float y1, uint32_t edges, float radius, float fringe,
                        uint32_t segments, uint32_t colour, bool keepOpen) {
    // 1.
    if (!BindHudTexture(nullptr)) return;
    // 2. to 5.
    const RoundedRect r = Prepare(x0, y0, x1, y1, edges, radius, fringe, segments);
    // 6.
    const HudRoundedRectCounts counts = Count(r);
    if (!Begin(nullptr, counts.vertices, counts.indices)) return;
    BatchWriter w(CurrentHudBatch(), counts.vertices, counts.indices);
    // The same colour with alpha 0, so the fringe fades out without a change of hue.
    const uint32_t clear = colour & 0x00FFFFFFu;
    const bool rim = r.radius > 0.0f;
    const bool soft = r.fringe > 0.0f;
    // 7.
    const float cx[4] = {r.x0, r.x0, r.x1, r.x1};
    // Corner e is where edge e starts and the following corner where it ends: lower left, upper
    // left, upper right, lower right.
    const float cy[4] = {r.y1, r.y0, r.y0, r.y1};
    uint32_t corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = w.Vertex(cx[i], cy[i], colour);
    w.Triangle(corner[0], corner[1], corner[2]);
    w.Triangle(corner[0], corner[2], corner[3]);
    // 8.
    const float nx[4] = {-1.0f, 0.0f, 1.0f, 0.0f};
    const float ny[4] = {0.0f, -1.0f, 0.0f, 1.0f};
    uint32_t a[4] = {};
    uint32_t b[4] = {};
    uint32_t ap[4] = {};
    uint32_t bp[4] = {};
    // An edge may write the fringe start of the following edge in advance, and the flag keeps it
    // from being written twice and exceeding the count.
    bool apWritten[4] = {false, false, false, false};
    float ax[4] = {}, ay[4] = {}, bx[4] = {}, by[4] = {};
    for (int e = 0; e < 4; ++e) {
        const int next = (e + 1) & 3;
        ax[e] = cx[e] + nx[e] * r.radius;
        ay[e] = cy[e] + ny[e] * r.radius;
        bx[e] = cx[next] + nx[e] * r.radius;
        by[e] = cy[next] + ny[e] * r.radius;
    }
    // The start of edge e moved outward by the fringe along this edge's direction and that of the
    // edge before it. For the top edge (0, -1) and a fringe of 2 this is 2 left and 2 up.
    auto mitred = [&](int e) {
        return std::pair<float, float>{ax[e] + (nx[e] + ny[e]) * r.fringe,
                                       ay[e] + (ny[e] - nx[e]) * r.fringe};
    };
    for (int e = 0; e < 4; ++e) {
        if (!Named(r.edges, e)) continue;
        const int next = (e + 1) & 3;
        if (rim) {
            a[e] = w.Vertex(ax[e], ay[e], colour);
            b[e] = w.Vertex(bx[e], by[e], colour);
            w.Triangle(corner[e], a[e], corner[next]);
            w.Triangle(a[e], b[e], corner[next]);
        } else {
            a[e] = corner[e];
            b[e] = corner[next];
        }
        if (!soft) continue;
        // With 0 segments no fan fills the corner between two fringes, so they meet in one mitred
        // vertex.
        const bool sharedStart = r.segments == 0 && Named(r.edges, e + 3);
        const bool sharedEnd = r.segments == 0 && Named(r.edges, e + 1);
        if (!apWritten[e]) {
            if (sharedStart) {
                const auto [mx, my] = mitred(e);
                ap[e] = w.Vertex(mx, my, clear);
            } else {
                ap[e] = w.Vertex(ax[e] + nx[e] * r.fringe, ay[e] + ny[e] * r.fringe, clear);
            }
            apWritten[e] = true;
        }
        if (sharedEnd) {
            if (!apWritten[next]) {
                const auto [mx, my] = mitred(next);
                ap[next] = w.Vertex(mx, my, clear);
                apWritten[next] = true;
            }
            bp[e] = ap[next];
        } else {
            bp[e] = w.Vertex(bx[e] + nx[e] * r.fringe, by[e] + ny[e] * r.fringe, clear);
        }
        w.Triangle(a[e], ap[e], b[e]);
        w.Triangle(ap[e], bp[e], b[e]);
    }
    // 9.
    const bool corners =
        r.segments > 0 && (r.edges & 5u) != 0 && (r.edges & 10u) != 0 && r.radius + r.fringe > 0.0f;
    if (corners) {
        float sines[64] = {};
        float cosines[64] = {};
        // The arc's ends exist already from the edges, so just the steps between are computed:
        // 22.5, 45 and 67.5 degrees for 4 segments.
        for (uint32_t k = 1; k < r.segments; ++k) {
            const float angle = static_cast<float>(k) * (kPi * 0.5f) / static_cast<float>(r.segments);
            sines[k] = std::sin(angle);
            cosines[k] = std::cos(angle);
        }
        for (int e = 0; e < 4; ++e) {
            const int next = (e + 1) & 3;
            if (!Named(r.edges, e) || !Named(r.edges, next)) continue;
            const uint32_t c = corner[next];
            // An odd segment count gives an odd number of triangles here; this empty one keeps the
            // index count even, as Count expects.
            if ((r.segments % 2) == 1) w.Triangle(c, c, c);
            // The arc runs from the end of this edge to the start of the next. The edge loop has
            // to finish first, because a[next] and ap[next] close the arc.
            uint32_t p0 = b[e];
            uint32_t q0 = bp[e];
            for (uint32_t k = 1; k <= r.segments; ++k) {
                uint32_t p = c;
                uint32_t q = 0;
                if (k < r.segments) {
                    // Turns the edge's outward direction by the angle: the left edge's (-1, 0)
                    // reaches (0, -1), that of the top edge, at 90 degrees.
                    const float dx = cosines[k] * nx[e] - sines[k] * ny[e];
                    const float dy = sines[k] * nx[e] + cosines[k] * ny[e];
                    const float px = cx[next] + dx * r.radius;
                    const float py = cy[next] + dy * r.radius;
                    if (rim) p = w.Vertex(px, py, colour);
                    if (soft) q = w.Vertex(px + dx * r.fringe, py + dy * r.fringe, clear);
                } else {
                    p = a[next];
                    q = ap[next];
                }
                if (rim) w.Triangle(c, p0, p);
                if (soft) {
                    if (rim) w.Triangle(p0, q0, p);
                    w.Triangle(q0, q, p);
                }
                p0 = p;
                q0 = q;
            }
        }
    }
    // 10.
    w.Finish();
    End(keepOpen);
}

}  // namespace bm
