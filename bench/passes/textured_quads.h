#pragma once
// The GPU floors of the effects and grass benchmarks: an off-screen target
// with a depth surface, and the device layer's built-in textured-quad
// program drawing ready-made quads (four vertices each, the shared quad index
// buffer) with the states of the pass they stand beside.

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx/buffers.h"
#include "gfx/builtin_programs.h"
#include "gfx/render_device.h"
#include "gfx/shader_table.h"
#include "gfx/state_objects.h"
#include "gfx/textures.h"
#include "render/dynamic_buffers.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"

namespace bm::bench {

// A colour target of the given size with a depth surface, bound while the
// object lives.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height) {
        RenderDevice* device = CurrentRenderDevice;
        texture_ = device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1,
                                         kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
        surface_ = texture_->GetRenderTargetSurface(0);
        depth_ = device->CreateDepthSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0);
        device->PushRenderTarget(surface_);
        device->SetDepthSurface(depth_);
    }
    ~OffscreenTarget() {
        CurrentRenderDevice->SetDepthSurface(nullptr);
        CurrentRenderDevice->PopRenderTarget();
        RefCounted::Release(surface_);
        RefCounted::Release(texture_);
        RefCounted::Release(depth_);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Clears what `flags` names (kClearTarget, kClearZBuffer) to `color`
    // and depth 1.
    static void Clear(uint32_t flags, uint32_t color) {
        CurrentRenderDevice->ClearViewport(flags, color, 1.0f);
    }

private:
    Texture* texture_ = nullptr;
    RenderTarget* surface_ = nullptr;
    DepthSurface* depth_ = nullptr;
};

// The states a quad floor draws with.
struct QuadLook {
    BlendState* blend = nullptr;
    DepthStencilState* depth = nullptr;
    SamplerState* sampler = nullptr;
    Texture* texture = nullptr;
};

// The built-in textured-quad program over a dynamic vertex buffer of the
// given quads; each Draw writes them into the buffer (discarding it) and
// draws them as the frame's view sees them (FrameMatrices.ViewProjTransposed).
class TexturedQuads {
public:
    struct Vertex {
        float x, y, z, u, v;
    };

    explicit TexturedQuads(std::vector<Vertex> vertices) : vertices_(std::move(vertices)) {
        table_ = MakeBuiltinShaderTable(&programs_);
        if (CreateShaders(table_.table()) != kShadersOk) return;
        made_ = true;
        const auto bytes = static_cast<uint32_t>(vertices_.size() * sizeof(Vertex));
        buffer_ = CurrentRenderDevice->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, bytes);
    }
    ~TexturedQuads() {
        CurrentRenderDevice->UnbindAll();
        RefCounted::Release(buffer_);
        if (made_) ReleaseShaders(table_.table());
    }
    TexturedQuads(const TexturedQuads&) = delete;
    TexturedQuads& operator=(const TexturedQuads&) = delete;

    bool ok() const { return buffer_ != nullptr; }

    // Copies the quads into the buffer and draws them with `look`; the
    // states are committed, the buffers unbound again.
    void Draw(const QuadLook& look) {
        RenderDevice* device = CurrentRenderDevice;
        const auto quads = static_cast<uint32_t>(vertices_.size() / 4);
        void* out = buffer_->Lock(kLockModeDiscard);
        std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(Vertex));
        buffer_->Unlock();
        device->SetVertexDeclaration(programs_.texturedLayout);
        device->SetVertexShader(programs_.texturedVertex);
        device->SetPixelShader(programs_.texturedPixel);
        device->SetStreamSource(0, buffer_, sizeof(Vertex));
        device->SetIndexBuffer(DynamicBuffers.QuadIndexBuffer);
        device->SetBlendState(look.blend);
        device->SetDepthStencilState(look.depth);
        device->SetSamplerState(0, look.sampler);
        device->SetTexture(0, look.texture);
        SetVertexShaderConstant(device, "WorldViewProjMtx", FrameMatrices.ViewProjTransposed, 4);
        device->DrawIndexed(0, 0, quads * 2, 0, quads * 4);
        device->SetStreamSource(0, nullptr, 0);
        device->SetIndexBuffer(nullptr);
        device->CommitState();
    }

private:
    std::vector<Vertex> vertices_;
    BuiltinPrograms programs_;
    BuiltinShaderTable table_{};
    VertexBuffer* buffer_ = nullptr;
    bool made_ = false;
};

}  // namespace bm::bench
