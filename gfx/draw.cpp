// Render-target stack, clears, draw calls and screenshots.

#include <cstring>
#include <optional>
#include <vector>

#include "gfx/render_device.h"
#include "gfx/screen_quads.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace bm {

// Kind 7 gives the stencil flag just as kind 2 does. A kind of 8 or more gives 0, which selects no
// buffer.
uint32_t ClearFlagsOfKind(uint32_t kind) {
    constexpr uint32_t kFlags[8] = {kClearTarget,
                                    kClearZBuffer,
                                    kClearStencil,
                                    kClearTarget | kClearZBuffer | kClearStencil,
                                    kClearTarget | kClearZBuffer,
                                    kClearZBuffer | kClearStencil,
                                    kClearTarget | kClearStencil,
                                    kClearStencil};
    return kind < 8 ? kFlags[kind] : 0;
}

// Kinds 3 and 4 both map to point lists. An unknown kind falls back to a triangle list instead of
// reading past the table.
PrimitiveType PrimitiveTypeOfKind(uint32_t kind) {
    constexpr PrimitiveType kTypes[7] = {PrimitiveType::TriangleList, PrimitiveType::TriangleStrip,
                                         PrimitiveType::TriangleFan,  PrimitiveType::PointList,
                                         PrimitiveType::PointList,    PrimitiveType::LineList,
                                         PrimitiveType::LineStrip};
    return kind < 7 ? kTypes[kind] : PrimitiveType::TriangleList;
}

namespace {

// Covers the whole target with the full depth range 0 to 1. The target must not be null, so
// callers test it first.
Viewport FullViewport(const RenderTarget* target) {
    return Viewport{
        0, 0, static_cast<uint32_t>(target->width()), static_cast<uint32_t>(target->height()), 0.0f, 1.0f};
}

}  // namespace

// Replaces the top entry of the slot's stack in place; unlike PushRenderTarget it saves nothing.
// Setting the target that is already on top returns early and so leaves a custom viewport as it
// is.
void RenderDevice::SetRenderTarget(uint32_t slot, RenderTarget* target) {
    if (slot >= kRenderTargetSlots) return;
    TargetStack& stack = targets_[slot];
    RenderTarget* previous = stack.stack[stack.top];
    if (previous == target) return;
    // ApplyRenderTarget reads the stack top when it runs, so pending changes must be committed
    // before the top is replaced, or they would be applied with the new target.
    CommitState();
    if (target != nullptr) target->AddRef();
    stack.stack[stack.top] = target;
    // The stack's reference to the old target is dropped only after its resolve, which still needs
    // the object.
    ResolveRenderTargetSurface(previous, viewport_);
    RefCounted::Release(previous);
    Mark(targetStreamMask_, dirty::RenderTargetSlot(slot), &RenderDevice::ApplyRenderTarget, slot);
    if (target != nullptr) SetViewport(FullViewport(target));
}

// Works on slot 0 only. A push onto a full stack is ignored and leaves target, viewport and
// written flag unchanged.
void RenderDevice::PushRenderTarget(RenderTarget* target) {
    TargetStack& stack = targets_[0];
    if (stack.top + 1 >= kRenderTargetStackDepth) return;
    CommitState();
    // Saved under the index of the level being left, which is the index PopRenderTarget has after
    // its decrement. A push from level 0 to 1 writes entry 0, and the pop back to 0 reads entry 0.
    savedWritten_[stack.top] = renderTargetWritten_;
    savedViewports_[stack.top] = viewport_;
    ++stack.top;
    if (target != nullptr) target->AddRef();
    stack.stack[stack.top] = target;
    // The new level starts as unwritten; the draw calls and ClearViewport set the flag.
    renderTargetWritten_ = 0;
    Mark(targetStreamMask_, dirty::RenderTargetSlot(0), &RenderDevice::ApplyRenderTarget, 0);
    if (target != nullptr) SetViewport(FullViewport(target));
}

void RenderDevice::PopRenderTarget() {
    TargetStack& stack = targets_[0];
    // The bottom entry cannot be popped; only SetRenderTarget changes it.
    if (stack.top == 0) return;
    CommitState();
    RenderTarget* taken = stack.stack[stack.top];
    stack.stack[stack.top] = nullptr;
    --stack.top;
    // viewport_ still belongs to the popped level here, so the resolve has to come before the
    // saved viewport is put back at the end.
    ResolveRenderTargetSurface(taken, viewport_);
    renderTargetWritten_ = savedWritten_[stack.top];
    RefCounted::Release(taken);
    Mark(targetStreamMask_, dirty::RenderTargetSlot(0), &RenderDevice::ApplyRenderTarget, 0);
    SetViewport(savedViewports_[stack.top]);
}

// Resolves the top target while it stays on the stack, and marks slot 0 so that the next commit
// binds its surface again.
void RenderDevice::ResolveRenderTarget() {
    CommitState();
    ResolveRenderTargetSurface(targets_[0].stack[targets_[0].top], viewport_);
    Mark(targetStreamMask_, dirty::RenderTargetSlot(0), &RenderDevice::ApplyRenderTarget, 0);
}

// Binds whatever is on top of the slot's stack when it runs, not what was there when the slot was
// marked. The sRGB write state follows the target; an empty slot leaves that state alone.
void RenderDevice::ApplyRenderTarget(uint32_t slot) {
    static const SurfaceRef kNone;
    RenderTarget* target = targets_[slot].stack[targets_[slot].top];
    if (target == nullptr) {
        backend_->SetRenderTarget(slot, kNone);
        return;
    }
    backend_->SetRenderTarget(slot, target->backend_surface());
    backend_->SetRenderState(RenderState::SrgbWriteEnable, target->srgb() ? 1 : 0);
}

void RenderDevice::OpenScene() {
    // The flag lets every clear and draw call this first while BeginScene is sent only when no
    // scene is open.
    if (sceneOpen_ != 0) return;
    backend_->BeginScene();
    sceneOpen_ = 1;
}

// Neither commits pending state nor sets the written flag; ClearViewport does both before calling
// it.
void RenderDevice::Clear(const Viewport& rect, uint32_t clearKind, uint32_t color, float depth) {
    OpenScene();
    // The backend takes edges instead of a size: x 10 with width 100 gives left 10 and right 110.
    const Rect r{static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                 static_cast<int32_t>(rect.x + rect.width), static_cast<int32_t>(rect.y + rect.height)};
    backend_->Clear(1, &r, ClearFlagsOfKind(clearKind), color, depth, 0);
}

void RenderDevice::ClearViewport(uint32_t clearKind, uint32_t color, float depth) {
    // Committing first makes the clear reach a target that was set but not yet bound in the
    // backend.
    CommitState();
    renderTargetWritten_ = 1;
    Clear(viewport_, clearKind, color, depth);
}

// Draws triangle lists only. The backend call takes the vertex range before the start index, so
// the arguments change order here.
void RenderDevice::DrawIndexed(int32_t baseVertex, uint32_t startIndex, uint32_t triangleCount,
                               uint32_t minIndex, uint32_t vertexCount) {
    CommitState();
    renderTargetWritten_ = 1;
    OpenScene();
    backend_->DrawIndexedPrimitive(PrimitiveType::TriangleList, baseVertex, minIndex, vertexCount, startIndex,
                                   triangleCount);
}

// primitiveCount counts primitives, not vertices: 2 triangles read 6 vertices as a list but 4 as a
// strip or fan.
void RenderDevice::DrawUserPrimitives(uint32_t kind, uint32_t primitiveCount, const void* vertices,
                                      uint32_t stride) {
    CommitState();
    renderTargetWritten_ = 1;
    // A draw from memory leaves stream 0 unset in the backend; the cache
    // follows, and the change is applied at the next commit.
    SetStreamSource(0, nullptr, 0);
    SubmitUserPrimitives(kind, primitiveCount, vertices, stride);
}

// Moves a four-vertex quad to fit the current viewport, then draws it as 2 primitives, so kind
// must be a strip or fan. Without a vertex declaration, or with a stride above 256, the vertices
// are passed on unplaced.
void RenderDevice::DrawScreenQuad(uint32_t kind, const void* vertices, uint32_t stride) {
    constexpr uint32_t kVertices = 4;
    constexpr uint32_t kMaxStride = 256;
    if (vertices == nullptr || stride == 0 || stride > kMaxStride || declaration_ == nullptr) {
        DrawUserPrimitives(kind, 2, vertices, stride);
        return;
    }
    // Placement rewrites positions, so it works on a copy and the caller's vertices stay
    // unchanged. The stack buffer holds 4 x 256 = 1024 bytes, which is why larger strides are
    // turned away above.
    uint8_t placed[kVertices * kMaxStride];
    std::memcpy(placed, vertices, static_cast<size_t>(kVertices) * stride);
    // A quad the placement cannot read (no position, or not a screen
    // rectangle) is drawn where its vertices put it.
    static_cast<void>(PlaceScreenQuad(placed, stride, declaration_->elements(), viewport_));
    DrawUserPrimitives(kind, 2, placed, stride);
}

void RenderDevice::SubmitUserPrimitives(uint32_t kind, uint32_t primitiveCount, const void* vertices,
                                        uint32_t stride) {
    OpenScene();
    backend_->DrawPrimitiveUP(PrimitiveTypeOfKind(kind), primitiveCount, vertices, stride);
}

void RenderDevice::DrawIndexedUserPrimitives(uint32_t triangleCount, const uint16_t* indices,
                                             const void* vertices, uint32_t stride, uint32_t vertexCount) {
    CommitState();
    renderTargetWritten_ = 1;
    // An indexed draw from memory unsets the index buffer as well as stream 0, so both cached
    // bindings are cleared. This comes after the commit, so the changes wait for the next one.
    SetStreamSource(0, nullptr, 0);
    SetIndexBuffer(nullptr);
    OpenScene();
    backend_->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, vertexCount, triangleCount, indices,
                                     false, vertices, stride);
}

void RenderDevice::SubmitPointSprites(uint32_t startVertex, uint32_t pointCount) {
    OpenScene();
    // The state is set directly on the backend and switched off right after the draw, so that
    // later draws do not inherit it.
    backend_->SetRenderState(RenderState::PointSpriteEnable, 1);
    backend_->DrawPrimitive(PrimitiveType::PointList, startVertex, pointCount);
    backend_->SetRenderState(RenderState::PointSpriteEnable, 0);
}

void RenderDevice::DrawPointSprites(uint32_t startVertex, uint32_t pointCount) {
    CommitState();
    renderTargetWritten_ = 1;
    SubmitPointSprites(startVertex, pointCount);
}

// Copies the front buffer into an offscreen surface of the back buffer's size and saves that as a
// BMP. The path is resolved only once the capture has succeeded.
bool RenderDevice::SaveScreenshot(const std::string& fileName) {
    const uint32_t width = backBuffer_ != nullptr ? static_cast<uint32_t>(backBuffer_->width()) : 0;
    const uint32_t height = backBuffer_ != nullptr ? static_cast<uint32_t>(backBuffer_->height()) : 0;
    SurfaceRef surface = backend_->CreateOffscreenPlainSurface(width, height, D3DFormat::A8R8G8B8);
    if (!surface) return false;
    if (!backend_->GetFrontBufferData(surface.get())) return false;
    std::optional<std::string> path = ResolveCreatePath(fileName);
    if (!path) {
        LogLine("Screenshot: cannot write %s\n", fileName.c_str());
        return false;
    }
    return backend_->SaveSurfaceToBmp(*path, surface.get());
}

bool RenderDevice::ReadFrontBuffer(uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels) {
    const uint32_t w = backBuffer_ != nullptr ? static_cast<uint32_t>(backBuffer_->width()) : 0;
    const uint32_t h = backBuffer_ != nullptr ? static_cast<uint32_t>(backBuffer_->height()) : 0;
    SurfaceRef surface = backend_->CreateOffscreenPlainSurface(w, h, D3DFormat::A8R8G8B8);
    if (!surface || !backend_->GetFrontBufferData(surface.get())) return false;
    if (!backend_->ReadPlainSurface(surface.get(), pixels)) return false;
    // The pixels must be tightly packed at 4 bytes each. Width and height are written only after
    // this check, so a failed call leaves them untouched, though the pixel vector may already have
    // changed.
    if (pixels->size() != static_cast<size_t>(w) * h * 4) return false;
    *width = w;
    *height = h;
    return true;
}

uint32_t RenderDevice::MaxTextureSize() {
    return backend_->MaxTextureSize();
}

// Both shaders are needed; if either is null the backend is not asked and the result is false.
bool RenderDevice::LinkPrograms(VertexShader* vertex, PixelShader* pixel) {
    if (vertex == nullptr || pixel == nullptr) return false;
    return backend_->LinkPrograms(vertex->backend_shader(), pixel->backend_shader());
}

std::string RenderDevice::TakeProgramLog() {
    return backend_->TakeProgramLog();
}

// ---------------------------------------------------------------------------
// Forms on the current device

RenderTarget* GetBoundRenderTarget() {
    // Without a current device these forms return null or do nothing, so callers need no device
    // check of their own.
    return CurrentRenderDevice != nullptr ? CurrentRenderDevice->GetBoundRenderTarget() : nullptr;
}

DepthSurface* GetBoundDepthSurface() {
    return CurrentRenderDevice != nullptr ? CurrentRenderDevice->GetBoundDepthSurface() : nullptr;
}

void ResolveRenderTarget() {
    if (CurrentRenderDevice != nullptr) CurrentRenderDevice->ResolveRenderTarget();
}

void DrawUserPrimitives(uint32_t kind, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    if (CurrentRenderDevice != nullptr)
        CurrentRenderDevice->DrawUserPrimitives(kind, primitiveCount, vertices, stride);
}

}  // namespace bm
