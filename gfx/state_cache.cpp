// The cache of bound objects: setters record and mark, CommitState applies
// everything pending in a fixed order before each draw and clear.

#include <bit>
#include <cmath>

#include "gfx/render_device.h"

namespace bm {
namespace {

// Replaces a held binding: adds a use to the new object, releases the old.
template <typename T>
void Rebind(T*& slot, T* object) {
    // The new object gains its use before the old one loses its own, so a release that sets off
    // further releases cannot take the new object with it. The slot already holds the new pointer
    // when the old object may be destroyed.
    if (object != nullptr) object->AddRef();
    T* old = slot;
    slot = object;
    RefCounted::Release(old);
}

}  // namespace

void RenderDevice::Queue(ApplyFn fn, uint32_t argument) {
    if (queueLength_ >= kApplyQueueSize) return;  // cannot happen: each kind queues once
    queue_[queueLength_++] = ApplyEntry{fn, argument};
}

void RenderDevice::Mark(uint32_t& mask, uint32_t bit, ApplyFn fn, uint32_t argument) {
    // An entry is queued only when the bit goes from clear to set. Callbacks read the binding at
    // commit time, so a second change needs no second entry: blend state A then B before one draw
    // queues one call, and that call applies B.
    if ((mask & bit) == 0) Queue(fn, argument);
    mask |= bit;
}

void RenderDevice::SetTexture(uint32_t stage, TextureBase* texture) {
    // Stages past 15 are ignored without an error. Setting the object already bound costs nothing
    // and takes no extra use.
    if (stage >= 16 || textures_[stage] == texture) return;
    Rebind(textures_[stage], texture);
    Mark(stageMask_, dirty::Texture(stage), &RenderDevice::ApplyTexture, stage);
}

void RenderDevice::SetSamplerState(uint32_t stage, SamplerState* state) {
    if (stage >= 16 || samplers_[stage] == state) return;
    Rebind(samplers_[stage], state);
    Mark(stageMask_, dirty::Sampler(stage), &RenderDevice::ApplySamplerState, stage);
}

void RenderDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
    if (stream >= kStreamCount) return;
    StreamBinding& binding = streams_[stream];
    // The stream field is compared as well, so an entry that does not yet carry its own index is
    // written even when buffer and stride match.
    if (binding.stream == stream && binding.buffer == buffer && binding.offset == 0 &&
        binding.stride == stride)
        return;
    Rebind(binding.buffer, buffer);
    binding.stream = stream;
    binding.offset = 0;
    binding.stride = stride;
    // Streams have no queue entry. CommitState walks these bits itself, which fixes their place
    // after the declaration.
    targetStreamMask_ |= dirty::Stream(stream);
}

void RenderDevice::SetIndexBuffer(IndexBuffer* buffer) {
    if (indexBuffer_ == buffer) return;
    Rebind(indexBuffer_, buffer);
    Mark(stateMask_, dirty::kIndexBuffer, &RenderDevice::ApplyIndexBuffer);
}

void RenderDevice::SetVertexDeclaration(VertexDeclaration* declaration) {
    if (declaration_ == declaration) return;
    Rebind(declaration_, declaration);
    // Only the bit is set, as for the two shaders below. CommitState handles these three directly,
    // ahead of the queued callbacks.
    stateMask_ |= dirty::kDeclaration;
}

void RenderDevice::SetVertexShader(VertexShader* shader) {
    if (vertexShader_ == shader) return;
    Rebind(vertexShader_, shader);
    stateMask_ |= dirty::kVertexShader;
}

void RenderDevice::SetPixelShader(PixelShader* shader) {
    if (pixelShader_ == shader) return;
    Rebind(pixelShader_, shader);
    stateMask_ |= dirty::kPixelShader;
}

void RenderDevice::SetBlendState(BlendState* state) {
    if (blend_ == state) return;
    Rebind(blend_, state);
    Mark(stateMask_, dirty::kBlendState, &RenderDevice::ApplyBlendState);
}

void RenderDevice::SetDepthStencilState(DepthStencilState* state) {
    if (depthStencil_ == state) return;
    Rebind(depthStencil_, state);
    Mark(stateMask_, dirty::kDepthStencilState, &RenderDevice::ApplyDepthStencilState);
}

void RenderDevice::SetRasterizerState(RasterizerState* state) {
    if (rasterizer_ == state) return;
    Rebind(rasterizer_, state);
    Mark(stateMask_, dirty::kRasterizerState, &RenderDevice::ApplyRasterizerState);
}

void RenderDevice::SetDepthSurface(DepthSurface* surface) {
    if (depthSurface_ == surface) return;
    if (surface != nullptr) surface->AddRef();
    DepthSurface* old = depthSurface_;
    depthSurface_ = surface;
    // Flushes the state that was pending before the switch. The commit empties the masks and the
    // queue, so Mark has to follow it; the new surface then stays pending until the next commit.
    CommitState();
    RefCounted::Release(old);
    Mark(stateMask_, dirty::kDepthSurface, &RenderDevice::ApplyDepthSurface);
}

void RenderDevice::SetViewport(const Viewport& viewport) {
    viewport_ = viewport;
    // There is no comparison with the old viewport, so setting an equal one sends it again at the
    // next commit.
    Mark(stateMask_, dirty::kViewport, &RenderDevice::ApplyViewport);
}

void RenderDevice::SetDepthBias(float bias) {
    if (bias == depthBias_) return;  // a value that is not a number is never equal
    depthBias_ = bias;
    Mark(stateMask_, dirty::kDepthBias, &RenderDevice::ApplyDepthBias);
}

void RenderDevice::SetColorWriteMask(uint32_t mask) {
    // This goes straight to the backend and is not recorded, so it takes effect ahead of changes
    // still waiting for a commit.
    backend_->SetRenderState(RenderState::ColorWriteEnable, mask);
}

DepthSurface* RenderDevice::GetBoundDepthSurface() {
    // The caller receives a use of its own and must release it; the same holds for the two getters
    // below. Null means nothing is bound.
    if (depthSurface_ != nullptr) depthSurface_->AddRef();
    return depthSurface_;
}

RenderTarget* RenderDevice::GetBoundRenderTarget() {
    // Slot 0 keeps a stack of targets, and its top entry is the bound one.
    RenderTarget* target = targets_[0].stack[targets_[0].top];
    if (target != nullptr) target->AddRef();
    return target;
}

PixelShader* RenderDevice::GetBoundPixelShader() {
    if (pixelShader_ != nullptr) pixelShader_->AddRef();
    return pixelShader_;
}

// ---------------------------------------------------------------------------
// Callbacks

void RenderDevice::ApplyViewport(uint32_t) {
    backend_->SetViewport(viewport_);
}

void RenderDevice::ApplyDepthSurface(uint32_t) {
    static const SurfaceRef kNone;
    backend_->SetDepthStencilSurface(depthSurface_ != nullptr ? depthSurface_->backend_surface() : kNone);
}

void RenderDevice::ApplyIndexBuffer(uint32_t) {
    static const BufferRef kNone;
    backend_->SetIndices(indexBuffer_ != nullptr ? indexBuffer_->backend_buffer() : kNone);
}

void RenderDevice::ApplyBlendState(uint32_t) {
    // A null state, or one whose block was dropped on device loss, sends nothing, so the backend
    // keeps the settings applied last. The depth-stencil, rasterizer and sampler callbacks behave
    // the same way.
    if (blend_ != nullptr && blend_->block() != nullptr) backend_->ApplyStateBlock(blend_->block());
}

void RenderDevice::ApplyDepthStencilState(uint32_t) {
    if (depthStencil_ != nullptr && depthStencil_->block() != nullptr)
        backend_->ApplyStateBlock(depthStencil_->block());
}

void RenderDevice::ApplyRasterizerState(uint32_t) {
    if (rasterizer_ != nullptr && rasterizer_->block() != nullptr)
        backend_->ApplyStateBlock(rasterizer_->block());
}

void RenderDevice::ApplySamplerState(uint32_t stage) {
    SamplerState* state = samplers_[stage];
    // Sampler settings name their stage, so each stage has its own recorded block and the index
    // must match.
    if (state != nullptr && state->block(stage) != nullptr) backend_->ApplyStateBlock(state->block(stage));
}

void RenderDevice::ApplyDepthBias(uint32_t) {
    // Render states travel as 32-bit integers, so the float is passed by its bit pattern: 1.0f is
    // sent as 0x3F800000.
    backend_->SetRenderState(RenderState::DepthBias, std::bit_cast<uint32_t>(depthBias_));
}

void RenderDevice::ApplyTexture(uint32_t stage) {
    static const TextureRef kNone;
    TextureBase* texture = textures_[stage];
    backend_->SetTexture(stage, texture != nullptr ? texture->base_texture() : kNone);
    // The sRGB flag belongs to the texture but is a sampler setting on the backend, so it is sent
    // only when it differs from the last value sent for this stage. Unbinding leaves both the
    // setting and its cached value alone.
    if (texture != nullptr) {
        const uint32_t srgb = texture->srgb() ? 1 : 0;
        if (srgbStageCache_[stage] != srgb) {
            backend_->SetSamplerState(stage, SamplerStateType::SrgbTexture, srgb);
            srgbStageCache_[stage] = srgb;
        }
    }
}

// ---------------------------------------------------------------------------

void RenderDevice::CommitState() {
    if (stateMask_ == 0 && targetStreamMask_ == 0 && stageMask_ == 0 && queueLength_ == 0) return;
    static const ShaderRef kNoShader;

    // A new program needs an upload even when no constant changed, because its bindings may place
    // the same constants in other registers.
    if ((stateMask_ & (dirty::kVertexShader | dirty::kVertexConstants)) != 0) {
        if (vertexShader_ != nullptr) {
            vertexConstants_->Upload(vertexShader_->bindings(), vertexShader_->float_binding_count(),
                                     vertexShader_->bool_binding_count(), backend_.get(),
                                     ShaderStage::Vertex);
        }
        if ((stateMask_ & dirty::kVertexShader) != 0) {
            backend_->SetVertexShader(vertexShader_ != nullptr ? vertexShader_->backend_shader() : kNoShader);
        }
    }

    if ((stateMask_ & (dirty::kDeclaration | dirty::kVertexShader)) != 0 ||
        (targetStreamMask_ & dirty::kAllStreams) != 0) {
        // A null declaration sends nothing and the backend keeps the previous one, whereas a null
        // shader is passed on as an empty reference.
        if ((stateMask_ & dirty::kDeclaration) != 0 && declaration_ != nullptr) {
            backend_->SetVertexDeclaration(declaration_->backend_declaration());
        }
        static const BufferRef kNoBuffer;
        uint32_t streams = targetStreamMask_ & dirty::kAllStreams;
        // The loop ends once every marked bit is cleared. With streams 0 and 2 marked it binds 0,
        // skips 1, binds 2 and stops.
        for (uint32_t stream = 0; streams != 0; ++stream) {
            const uint32_t bit = dirty::Stream(stream);
            if ((streams & bit) == 0) continue;
            streams &= ~bit;
            const StreamBinding& binding = streams_[stream];
            backend_->SetStreamSource(
                stream, binding.buffer != nullptr ? binding.buffer->backend_buffer() : kNoBuffer,
                binding.offset, binding.stride);
        }
    }

    if ((stateMask_ & (dirty::kPixelShader | dirty::kPixelConstants)) != 0) {
        if (pixelShader_ != nullptr) {
            pixelConstants_->Upload(pixelShader_->bindings(), pixelShader_->float_binding_count(),
                                    pixelShader_->bool_binding_count(), backend_.get(), ShaderStage::Pixel);
        }
        if ((stateMask_ & dirty::kPixelShader) != 0) {
            backend_->SetPixelShader(pixelShader_ != nullptr ? pixelShader_->backend_shader() : kNoShader);
        }
    }

    // Callbacks run in the order their bits were first marked. The count is taken beforehand, so a
    // callback must not queue anything: a new entry would be neither run nor kept.
    const uint32_t count = queueLength_;
    for (uint32_t i = 0; i < count; ++i) {
        const ApplyEntry entry = queue_[i];
        (this->*entry.fn)(entry.argument);
    }
    queueLength_ = 0;

    // The masks must be cleared together with the queue. A bit left set over an empty queue would
    // make Mark skip queueing, and that change would never be sent.
    stateMask_ = 0;
    targetStreamMask_ = 0;
    stageMask_ = 0;
}

// Drops the uses held by the bindings by setting each to null. Replacing a bound depth surface
// commits on the way, which sends the cleared textures and targets early; the last commit sends
// the rest. Viewport and depth bias are left as they are.
void RenderDevice::UnbindAll() {
    for (uint32_t stage = 0; stage < 16; ++stage) {
        SetTexture(stage, nullptr);
        SetSamplerState(stage, nullptr);
    }
    for (uint32_t slot = 0; slot < kRenderTargetSlots; ++slot)
        SetRenderTarget(slot, nullptr);
    SetDepthSurface(nullptr);
    SetIndexBuffer(nullptr);
    for (uint32_t stream = 0; stream < kStreamCount; ++stream)
        SetStreamSource(stream, nullptr, 0);
    SetVertexDeclaration(nullptr);
    SetVertexShader(nullptr);
    SetPixelShader(nullptr);
    SetBlendState(nullptr);
    SetDepthStencilState(nullptr);
    SetRasterizerState(nullptr);
    CommitState();
}

}  // namespace bm
