#pragma once
// The render device: the one wrapper of the graphics device in the process,
// reached through CurrentRenderDevice. It owns the resource registry, the
// caches of shared state objects, the cache of bound objects with its dirty
// masks and deferred applies, the two shader constant tables and the
// render-target stacks. When the device is reset, every registered resource
// releases its backend objects before and makes them again after, so no game
// object has to know about it.
//
// Threads: the creators of buffers and textures (and releasing any resource)
// may run on loading threads; everything else runs on the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/backend.h"
#include "gfx/buffers.h"
#include "gfx/device_resource.h"
#include "gfx/formats.h"
#include "gfx/shaders.h"
#include "gfx/state_objects.h"
#include "gfx/textures.h"
#include "platform/ref_counted.h"

namespace bm {

// What the device is made with (and optionally reset to).
struct DisplaySettings {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t fullscreen = 0;
    uint8_t srgbBackBuffer = 0;
    uint8_t waitForVerticalSync = 0;
    uint32_t multisampleIndex = 0;  // 0..4
    uint32_t autoDepthFormat = 0;   // format code, 0 = none
};

// Answers of GetDeviceState.
constexpr int kDeviceReady = 0;
constexpr int kDeviceLost = 1;
constexpr int kDeviceNotReset = 2;
constexpr int kDeviceFailed = 3;

// Clear kinds (index to target, depth and stencil bits): 0 target, 1 depth,
// 2 stencil, 3 all three, 4 target and depth, 5 depth and stencil, 6 target
// and stencil, 7 stencil.
uint32_t ClearFlagsOfKind(uint32_t kind);

// Primitive kinds of the user-pointer draws: 0 triangle list, 1 strip,
// 2 fan, 3 and 4 point list, 5 line list, 6 line strip.
PrimitiveType PrimitiveTypeOfKind(uint32_t kind);

constexpr uint32_t kRenderTargetSlots = 4;
constexpr uint32_t kRenderTargetStackDepth = 8;
constexpr uint32_t kStreamCount = 16;
constexpr uint32_t kApplyQueueSize = 128;

// Dirty bits of the state mask.
namespace dirty {
constexpr uint32_t kViewport = 0x1;
constexpr uint32_t kDepthSurface = 0x4;
constexpr uint32_t kIndexBuffer = 0x8;
constexpr uint32_t kDeclaration = 0x10;
constexpr uint32_t kVertexShader = 0x20;
constexpr uint32_t kPixelShader = 0x40;
constexpr uint32_t kBlendState = 0x80;
constexpr uint32_t kDepthStencilState = 0x100;
constexpr uint32_t kRasterizerState = 0x200;
constexpr uint32_t kDepthBias = 0x400;
constexpr uint32_t kVertexConstants = 0x2000;
constexpr uint32_t kPixelConstants = 0x4000;
// Target and stream mask.
constexpr uint32_t RenderTargetSlot(uint32_t slot) {
    return 0x100u << slot;
}
constexpr uint32_t Stream(uint32_t stream) {
    return 0x1000u << stream;
}
constexpr uint32_t kAllStreams = 0xFFFFu << 12;
// Stage mask.
constexpr uint32_t Texture(uint32_t stage) {
    return 1u << stage;
}
constexpr uint32_t Sampler(uint32_t stage) {
    return 0x10000u << stage;
}
}  // namespace dirty

// Common part of the device: the use count, the registry lock and the two
// constant tables.
class RenderDeviceBase : public RefCounted {
public:
    RenderDeviceBase();
    ~RenderDeviceBase() override;

protected:
    std::recursive_mutex registryMutex_;
    int32_t registeredCount_ = 0;
    DeviceResourceLink* firstLink_ = nullptr;
    DeviceResourceLink* lastLink_ = nullptr;
    std::unique_ptr<ShaderConstantTable> vertexConstants_;
    std::unique_ptr<ShaderConstantTable> pixelConstants_;

    friend DeviceResourceLink* RegisterResource(RenderDevice* device, DeviceResourceLink* link);
    friend DeviceResourceLink* UnregisterResource(RenderDevice* device, DeviceResourceLink* link);
    friend class DeviceResource;
};

class RenderDevice final : public RenderDeviceBase {
public:
    // ---- Device (creation, reset, present) ----------------------------------

    // Makes and initialises the device on the given backend (null gives
    // null); the caller stores it in CurrentRenderDevice.
    static RenderDevice* Create(const DisplaySettings& settings, std::unique_ptr<RenderBackend> backend);
    ~RenderDevice() override;

    void Init();
    void BuildPresentParameters();
    // 0 ready, 1 lost, 2 lost and ready to be reset, 3 any other failure.
    [[nodiscard]] int GetDeviceState();
    // True when the device and every resource are back. Without settings the
    // previous present parameters are used again.
    [[nodiscard]] bool Reset(const DisplaySettings* settings);
    void Present();
    void AcquireBackBuffers();
    uint32_t FormatCaps(uint32_t formatCode);
    // The largest edge of a texture or render target (0: no known limit).
    uint32_t MaxTextureSize();

    // ---- Buffers and textures ------------------------------------------------

    VertexBuffer* CreateVertexBuffer(ResourceUsage kind, const void* data, uint32_t size);
    IndexBuffer* CreateIndexBuffer(bool index32, ResourceUsage kind, const void* data, uint32_t size);
    Texture* CreateTexture(uint32_t width, uint32_t height, int32_t levels, uint32_t formatCode,
                           ResourceUsage kind, const TextureLevelData* levelData, uint32_t multisampleIndex);
    CubeTexture* CreateCubeTexture(uint32_t edge, int32_t levels, uint32_t formatCode, ResourceUsage kind,
                                   const TextureLevelData* levelData);
    DepthSurface* CreateDepthSurface(uint32_t width, uint32_t height, uint32_t multisampleIndex);

    // ---- State objects -------------------------------------------------------

    SamplerState* CreateSamplerState(const SamplerDesc& desc);
    RasterizerState* CreateRasterizerState(const RasterizerDesc& desc);
    DepthStencilState* CreateDepthStencilState(const DepthStencilDesc& desc);
    BlendState* CreateBlendState(const BlendDesc& desc);

    // ---- Shaders and constants -----------------------------------------------

    VertexDeclaration* CreateVertexDeclaration(const VertexElement* elements);
    VertexShader* CreateVertexShader(const ShaderCode& code);
    PixelShader* CreatePixelShader(const ShaderCode& code);
    // Joins the two programs ahead of their first draw (backends that link
    // programs); false when either is null or they do not fit together.
    [[nodiscard]] bool LinkPrograms(VertexShader* vertex, PixelShader* pixel);
    // The driver's message about the last program that failed to compile or
    // link; reading it clears it.
    std::string TakeProgramLog();
    ShaderConstantTable* vertex_constants() const { return vertexConstants_.get(); }
    ShaderConstantTable* pixel_constants() const { return pixelConstants_.get(); }

    // ---- Bindings ------------------------------------------------------------

    void SetTexture(uint32_t stage, TextureBase* texture);
    void SetSamplerState(uint32_t stage, SamplerState* state);
    void SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride);
    void SetIndexBuffer(IndexBuffer* buffer);
    void SetVertexDeclaration(VertexDeclaration* declaration);
    void SetVertexShader(VertexShader* shader);
    void SetPixelShader(PixelShader* shader);
    void SetBlendState(BlendState* state);
    void SetDepthStencilState(DepthStencilState* state);
    void SetRasterizerState(RasterizerState* state);
    void SetDepthSurface(DepthSurface* surface);
    void SetViewport(const Viewport& viewport);
    void SetDepthBias(float bias);
    // Sets the colour write channels at once; not cached.
    void SetColorWriteMask(uint32_t mask);

    Viewport GetViewport() const { return viewport_; }
    // Each with a use added for the caller.
    DepthSurface* GetBoundDepthSurface();
    RenderTarget* GetBoundRenderTarget();
    PixelShader* GetBoundPixelShader();

    void CommitState();
    // Drops every binding and hands the empty bindings to the backend at
    // once, so that neither keeps an object alive after its owner let go of
    // it (the backend holds what it was last given until it is given
    // something else).
    void UnbindAll();

    // ---- Render targets, clears, draws, screenshots --------------------------

    void SetRenderTarget(uint32_t slot, RenderTarget* target);
    void PushRenderTarget(RenderTarget* target);
    void PopRenderTarget();
    void ResolveRenderTarget();

    void Clear(const Viewport& rect, uint32_t clearKind, uint32_t color, float depth);
    void ClearViewport(uint32_t clearKind, uint32_t color, float depth);
    void DrawIndexed(int32_t baseVertex, uint32_t startIndex, uint32_t triangleCount, uint32_t minIndex,
                     uint32_t vertexCount);
    void DrawUserPrimitives(uint32_t kind, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    // A screen quad (gfx/screen_quads.h): four vertices of the bound vertex
    // declaration in clip space, a strip (kind 1) or a fan (kind 2) of two
    // triangles, placed on the current viewport so that it covers the same
    // pixels with the same values on every backend, then drawn as
    // DrawUserPrimitives draws. Vertices that span no such quad are drawn as
    // given.
    void DrawScreenQuad(uint32_t kind, const void* vertices, uint32_t stride);
    void SubmitUserPrimitives(uint32_t kind, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    void DrawIndexedUserPrimitives(uint32_t triangleCount, const uint16_t* indices, const void* vertices,
                                   uint32_t stride, uint32_t vertexCount);
    // Uncommitted form, and the committed one.
    void SubmitPointSprites(uint32_t startVertex, uint32_t pointCount);
    void DrawPointSprites(uint32_t startVertex, uint32_t pointCount);
    [[nodiscard]] bool SaveScreenshot(const std::string& fileName);
    // The last presented picture: its size and its pixels as B, G, R, A bytes,
    // rows from the top. False when it cannot be read.
    [[nodiscard]] bool ReadFrontBuffer(uint32_t* width, uint32_t* height, std::vector<uint8_t>* pixels);

    // ---- Access --------------------------------------------------------------

    RenderBackend* backend() const { return backend_.get(); }
    const DisplaySettings& settings() const { return settings_; }
    const PresentParameters& present_parameters() const { return presentParams_; }
    uint32_t back_buffer_format() const { return backBufferFormat_; }
    RenderTarget* back_buffer() const { return backBuffer_; }
    DepthSurface* default_depth_surface() const { return defaultDepth_; }
    BlendState* default_blend_state() const { return defaultBlend_; }
    DepthStencilState* default_depth_stencil_state() const { return defaultDepthStencil_; }
    RasterizerState* default_rasterizer_state() const { return defaultRasterizer_; }
    SamplerState* default_sampler_state() const { return defaultSampler_; }
    bool render_target_written() const { return renderTargetWritten_ != 0; }
    void set_render_target_written(bool written) { renderTargetWritten_ = written ? 1 : 0; }
    bool scene_open() const { return sceneOpen_ != 0; }
    int32_t registered_count();
    // Calls fn(resource) for every registered resource in order, under the
    // registry lock (for tests and diagnostics).
    template <typename Fn>
    void ForEachResource(Fn&& fn) {
        std::lock_guard lock(registryMutex_);
        for (DeviceResourceLink* link = firstLink_; link != nullptr; link = link->next)
            fn(link->owner);
    }
    DeviceResourceLink* first_link() const { return firstLink_; }
    DeviceResourceLink* last_link() const { return lastLink_; }

    // Bindings, for tests and diagnostics.
    TextureBase* bound_texture(uint32_t stage) const { return stage < 16 ? textures_[stage] : nullptr; }
    SamplerState* bound_sampler_state(uint32_t stage) const {
        return stage < 16 ? samplers_[stage] : nullptr;
    }
    VertexBuffer* bound_stream(uint32_t stream) const {
        return stream < 16 ? streams_[stream].buffer : nullptr;
    }
    IndexBuffer* bound_index_buffer() const { return indexBuffer_; }
    VertexDeclaration* bound_declaration() const { return declaration_; }
    VertexShader* bound_vertex_shader() const { return vertexShader_; }
    BlendState* bound_blend_state() const { return blend_; }
    DepthStencilState* bound_depth_stencil_state() const { return depthStencil_; }
    RasterizerState* bound_rasterizer_state() const { return rasterizer_; }
    RenderTarget* render_target(uint32_t slot) const {
        return slot < kRenderTargetSlots ? targets_[slot].stack[targets_[slot].top] : nullptr;
    }
    uint32_t render_target_depth() const { return targets_[0].top; }
    float depth_bias() const { return depthBias_; }
    uint32_t state_mask() const { return stateMask_; }
    uint32_t target_stream_mask() const { return targetStreamMask_; }
    uint32_t stage_mask() const { return stageMask_; }
    uint32_t apply_queue_length() const { return queueLength_; }

    // Constant-table state bits, set by the constant setters.
    void MarkConstantsChanged(ShaderStage stage) {
        stateMask_ |= stage == ShaderStage::Vertex ? dirty::kVertexConstants : dirty::kPixelConstants;
    }

private:
    RenderDevice();

    using ApplyFn = void (RenderDevice::*)(uint32_t);
    struct ApplyEntry {
        ApplyFn fn = nullptr;
        uint32_t argument = 0;
    };
    struct StreamBinding {
        uint32_t stream = 0;
        VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };
    struct TargetStack {
        RenderTarget* stack[kRenderTargetStackDepth] = {};
        uint32_t top = 0;
    };
    template <typename Object, typename Desc>
    struct CacheEntry {
        Object* object;
        Desc desc;
    };

    void Teardown();
    void Queue(ApplyFn fn, uint32_t argument);
    // Sets `bit` of one of the dirty masks; when it was clear, queues
    // fn(argument) for the next commit.
    void Mark(uint32_t& mask, uint32_t bit, ApplyFn fn, uint32_t argument = 0);
    void OpenScene();
    RenderTarget* MakeBackBufferTarget();
    DepthSurface* MakeDefaultDepthSurface();

    // Queued callbacks.
    void ApplyViewport(uint32_t);
    void ApplyDepthSurface(uint32_t);
    void ApplyIndexBuffer(uint32_t);
    void ApplyBlendState(uint32_t);
    void ApplyDepthStencilState(uint32_t);
    void ApplyRasterizerState(uint32_t);
    void ApplySamplerState(uint32_t stage);
    void ApplyDepthBias(uint32_t);
    void ApplyTexture(uint32_t stage);
    void ApplyRenderTarget(uint32_t slot);

    template <typename Object, typename Desc>
    Object* FindOrCreateState(std::vector<CacheEntry<Object, Desc>>& cache, const Desc& desc);
    template <typename Object, typename Desc>
    void RemoveState(std::vector<CacheEntry<Object, Desc>>& cache, const Object* object);
    friend class SamplerState;
    friend class RasterizerState;
    friend class DepthStencilState;
    friend class BlendState;
    friend void ResolveRenderTargetSurface(RenderTarget* target, const Viewport& viewport);

    // State-object caches, sorted by descriptor bytes; no uses held.
    std::vector<CacheEntry<BlendState, BlendDesc>> blendCache_;
    std::vector<CacheEntry<DepthStencilState, DepthStencilDesc>> depthStencilCache_;
    std::vector<CacheEntry<RasterizerState, RasterizerDesc>> rasterizerCache_;
    std::vector<CacheEntry<SamplerState, SamplerDesc>> samplerCache_;

    BlendState* defaultBlend_ = nullptr;
    DepthStencilState* defaultDepthStencil_ = nullptr;
    RasterizerState* defaultRasterizer_ = nullptr;
    SamplerState* defaultSampler_ = nullptr;

    uint32_t backBufferFormat_ = kFormatA8R8G8B8;
    RenderTarget* backBuffer_ = nullptr;
    DepthSurface* defaultDepth_ = nullptr;

    // Bindings (one use held each).
    TextureBase* textures_[16] = {};
    SamplerState* samplers_[16] = {};
    StreamBinding streams_[kStreamCount];
    IndexBuffer* indexBuffer_ = nullptr;
    VertexDeclaration* declaration_ = nullptr;
    VertexShader* vertexShader_ = nullptr;
    PixelShader* pixelShader_ = nullptr;
    BlendState* blend_ = nullptr;
    DepthStencilState* depthStencil_ = nullptr;
    RasterizerState* rasterizer_ = nullptr;
    DepthSurface* depthSurface_ = nullptr;
    TargetStack targets_[kRenderTargetSlots];
    uint32_t savedWritten_[kRenderTargetStackDepth] = {};
    Viewport savedViewports_[kRenderTargetStackDepth] = {};
    Viewport viewport_;
    float depthBias_ = 0.0f;
    uint32_t stateMask_ = 0;
    uint32_t targetStreamMask_ = 0;
    uint32_t stageMask_ = 0;

    ApplyEntry queue_[kApplyQueueSize];
    uint32_t queueLength_ = 0;

    uint32_t renderTargetWritten_ = 0;

    DisplaySettings settings_;
    std::unique_ptr<RenderBackend> backend_;
    PresentParameters presentParams_;
    uint32_t srgbStageCache_[16] = {};
    uint8_t sceneOpen_ = 0;
};

// The one device of the process.
extern RenderDevice* CurrentRenderDevice;

// The backend of CurrentRenderDevice, for code that sets backend state
// directly (null without a device).
RenderBackend* GetD3DDevice();

// GetDeviceState of CurrentRenderDevice (3 without a device).
[[nodiscard]] int GetDeviceState();

// Forms on CurrentRenderDevice.
RenderTarget* GetBoundRenderTarget();
DepthSurface* GetBoundDepthSurface();
void ResolveRenderTarget();
void DrawUserPrimitives(uint32_t kind, uint32_t primitiveCount, const void* vertices, uint32_t stride);

// Named shader constants. Setting a name that no program declares does
// nothing; more rows than the constant has change nothing but still mark
// the constants as changed.
void SetVertexShaderConstant(RenderDevice* device, const char* name, const float* rows, uint32_t rowCount);
void SetPixelShaderConstant(RenderDevice* device, const char* name, const float* rows, uint32_t rowCount);
void SetVertexShaderConstantEntry(RenderDevice* device, ShaderConstant* constant, const float* rows,
                                  uint32_t rowCount);
void SetPixelShaderConstantEntry(RenderDevice* device, ShaderConstant* constant, const float* rows,
                                 uint32_t rowCount);
void SetPixelShaderBoolConstant(RenderDevice* device, const char* name, uint32_t value);
// Find on the tables of CurrentRenderDevice (null without a device).
ShaderConstant* FindVertexShaderConstant(const char* name);
ShaderConstant* FindPixelShaderConstant(const char* name);

}  // namespace bm
