#pragma once
// A RenderBackend without a GPU. It records every call with its arguments
// (objects by their ids), keeps the memory of buffers and texture levels so
// that locks and fills work, tracks the current states and bindings, and can
// be told to fail calls, to report a lost device or to fail a reset.
//
// Calls may come from several threads (creation on loading threads); the
// record is guarded by a lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gfx/backend.h"

namespace bm {

enum class Call : uint8_t {
    CreateDevice,
    TestCooperativeLevel,
    Reset,
    Present,
    BeginScene,
    EndScene,
    GetBackBuffer,
    GetDepthStencilSurface,
    GetDisplayModeFormat,
    CheckDeviceFormat,
    CheckDeviceMultiSampleType,
    CreateVertexBuffer,
    CreateIndexBuffer,
    LockBuffer,
    UnlockBuffer,
    CreateTexture,
    CreateCubeTexture,
    CreateRenderTarget,
    CreateDepthStencilSurface,
    LockRect,
    UnlockRect,
    GetSurfaceLevel,
    StretchRect,
    CreateOffscreenPlainSurface,
    GetFrontBufferData,
    SaveSurfaceToBmp,
    SetRenderState,
    SetSamplerState,
    BeginStateBlock,
    EndStateBlock,
    ApplyStateBlock,
    SetTexture,
    SetStreamSource,
    SetIndices,
    SetVertexDeclaration,
    SetVertexShader,
    SetPixelShader,
    SetVertexShaderConstantF,
    SetVertexShaderConstantB,
    SetPixelShaderConstantF,
    SetPixelShaderConstantB,
    SetViewport,
    SetRenderTarget,
    SetDepthStencilSurface,
    Clear,
    DrawPrimitive,
    DrawIndexedPrimitive,
    DrawPrimitiveUP,
    DrawIndexedPrimitiveUP,
    CreateVertexDeclaration,
    CreateVertexShader,
    CreatePixelShader,
    Release,  // an object was destroyed
    Count
};
constexpr size_t kCallKindCount = static_cast<size_t>(Call::Count);
const char* CallName(Call call);

struct RecordedCall {
    Call call = Call::Present;
    uint32_t object = 0;   // the object the call works on or makes (0 none)
    uint32_t object2 = 0;  // a second object (the destination of StretchRect)
    std::array<int64_t, 8> args{};
    std::vector<float> floats;  // constant values, clear depth, viewport depths
    bool failed = false;        // an injected failure
    bool inStateBlock = false;  // recorded into a state block, not applied
    std::string ToString() const;
};

// The argument of a draw call that holds the texture stages the bound
// programs read with a depth comparison (one bit per stage); the creation of
// a program records its own in args[1].
constexpr size_t kComparisonArg = 7;

// One setting recorded into a state block.
struct StateBlockEntry {
    bool sampler = false;
    uint32_t stage = 0;
    uint32_t type = 0;  // RenderState or SamplerStateType
    uint32_t value = 0;
};

class RecordingBackend final : public RenderBackend {
public:
    RecordingBackend();
    ~RecordingBackend() override;

    // ---- Test controls -------------------------------------------------
    // The next `count` calls of this kind fail (creators give null, Reset
    // and the checks false, locks null), after `after` calls that succeed.
    void FailNext(Call call, int count = 1, int after = 0);
    void SetCooperativeLevel(DeviceStatus status);
    void SetDisplayModeAvailable(bool available);
    // Usage flags (of gfx/backend.h, plus kSupportTexture) that
    // CheckDeviceFormat answers true for; also decides what can be created.
    static constexpr uint32_t kSupportTexture = 0x80000000u;
    void SetFormatSupport(D3DFormat format, uint32_t flags);
    uint32_t format_support(D3DFormat format) const;
    void SetMaxSamples(uint32_t samples);
    void SetMaxTextureSize(uint32_t size);
    // When off, only the per-kind counters are kept (benchmarks).
    void set_recording(bool on);

    // ---- Inspection -----------------------------------------------------
    std::vector<RecordedCall> calls() const;
    std::vector<RecordedCall> CallsOf(Call call) const;
    size_t Count(Call call) const;
    void ClearCalls();
    // The calls as text, one per line (for failure messages).
    std::string Dump() const;

    uint32_t render_state(RenderState state) const { return renderStates_[static_cast<size_t>(state)]; }
    uint32_t sampler_state(uint32_t stage, SamplerStateType type) const {
        return samplerStates_[stage][static_cast<size_t>(type)];
    }
    uint32_t bound_texture(uint32_t stage) const { return textures_[stage] ? textures_[stage]->id() : 0; }
    uint32_t bound_stream(uint32_t stream) const { return streams_[stream] ? streams_[stream]->id() : 0; }
    uint32_t bound_render_target(uint32_t slot) const { return targets_[slot] ? targets_[slot]->id() : 0; }
    uint32_t bound_depth_surface() const { return depth_ ? depth_->id() : 0; }
    uint32_t bound_vertex_shader() const { return vertexShader_ ? vertexShader_->id() : 0; }
    uint32_t bound_pixel_shader() const { return pixelShader_ ? pixelShader_->id() : 0; }
    uint32_t bound_declaration() const { return declaration_ ? declaration_->id() : 0; }
    uint32_t bound_indices() const { return indices_ ? indices_->id() : 0; }
    // The stages the bound programs read with a depth comparison.
    uint32_t comparison_stages() const;
    const Viewport& viewport() const { return viewport_; }
    const float* vertex_register(uint32_t reg) const { return vertexFloats_[reg].data(); }
    const float* pixel_register(uint32_t reg) const { return pixelFloats_[reg].data(); }
    uint32_t pixel_bool(uint32_t reg) const { return pixelBools_[reg]; }
    const PresentParameters& present_parameters() const { return params_; }
    int present_count() const { return presentCount_; }
    uint32_t back_buffer_id() const { return backBuffer_ ? backBuffer_->id() : 0; }
    // Bytes of a texture level (tests check fills).
    static const std::vector<uint8_t>* TextureLevel(BackendTexture* texture, uint32_t face, uint32_t level);
    static const std::vector<uint8_t>* BufferData(BackendBuffer* buffer);
    static std::vector<StateBlockEntry> BlockEntries(BackendStateBlock* block);
    // Live objects made by this backend.
    int live_objects() const;

    // ---- RenderBackend ---------------------------------------------------
    [[nodiscard]] bool CreateDevice(const PresentParameters& params) override;
    [[nodiscard]] DeviceStatus TestCooperativeLevel() override;
    [[nodiscard]] bool Reset(const PresentParameters& params) override;
    void Present() override;
    void BeginScene() override;
    void EndScene() override;
    SurfaceRef GetBackBuffer() override;
    SurfaceRef GetDepthStencilSurface() override;
    [[nodiscard]] bool GetDisplayModeFormat(D3DFormat* format) override;
    bool CheckDeviceFormat(D3DFormat adapterFormat, uint32_t usageFlags, D3DFormat format) override;
    bool CheckDeviceMultiSampleType(D3DFormat format, bool windowed, uint32_t samples) override;
    BufferRef CreateVertexBuffer(uint32_t size, uint32_t usageFlags, Pool pool) override;
    BufferRef CreateIndexBuffer(uint32_t size, uint32_t usageFlags, Pool pool, bool index32) override;
    void* LockBuffer(BackendBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) override;
    void UnlockBuffer(BackendBuffer* buffer) override;
    TextureRef CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usageFlags,
                             D3DFormat format, Pool pool) override;
    TextureRef CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usageFlags, D3DFormat format,
                                 Pool pool) override;
    SurfaceRef CreateRenderTarget(uint32_t width, uint32_t height, D3DFormat format,
                                  uint32_t samples) override;
    SurfaceRef CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFormat format, uint32_t samples,
                                         bool discard) override;
    LockedRect LockRect(BackendTexture* texture, uint32_t face, uint32_t level, uint32_t flags) override;
    void UnlockRect(BackendTexture* texture, uint32_t face, uint32_t level) override;
    SurfaceRef GetSurfaceLevel(const TextureRef& texture, uint32_t face, uint32_t level) override;
    [[nodiscard]] bool StretchRect(BackendSurface* source, const Rect* sourceRect, BackendSurface* dest,
                                   const Rect* destRect) override;
    SurfaceRef CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFormat format) override;
    [[nodiscard]] bool GetFrontBufferData(BackendSurface* surface) override;
    [[nodiscard]] bool SaveSurfaceToBmp(const std::string& nativePath, BackendSurface* surface) override;
    void SetRenderState(RenderState state, uint32_t value) override;
    void SetSamplerState(uint32_t stage, SamplerStateType type, uint32_t value) override;
    void BeginStateBlock() override;
    StateBlockRef EndStateBlock() override;
    void ApplyStateBlock(BackendStateBlock* block) override;
    void SetTexture(uint32_t stage, const TextureRef& texture) override;
    void SetStreamSource(uint32_t stream, const BufferRef& buffer, uint32_t offset, uint32_t stride) override;
    void SetIndices(const BufferRef& buffer) override;
    void SetVertexDeclaration(const DeclarationRef& declaration) override;
    void SetVertexShader(const ShaderRef& shader) override;
    void SetPixelShader(const ShaderRef& shader) override;
    void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    void SetVertexShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) override;
    void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    void SetPixelShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) override;
    void SetViewport(const Viewport& viewport) override;
    void SetRenderTarget(uint32_t slot, const SurfaceRef& surface) override;
    void SetDepthStencilSurface(const SurfaceRef& surface) override;
    void Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
               uint32_t stencil) override;
    void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
    void DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t startIndex, uint32_t primitiveCount) override;
    void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                         uint32_t stride) override;
    void DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                uint32_t primitiveCount, const void* indexData, bool index32,
                                const void* vertexData, uint32_t stride) override;
    DeclarationRef CreateVertexDeclaration(const DeclElement* elements, uint32_t count) override;
    ShaderRef CreateVertexShader(const ShaderCode& code) override;
    ShaderRef CreatePixelShader(const ShaderCode& code) override;
    uint32_t MaxTextureSize() override { return maxTextureSize_; }
    // Plain surfaces hold zeros unless a test wrote their pixels.
    [[nodiscard]] bool ReadPlainSurface(BackendSurface* surface, std::vector<uint8_t>* pixels) override;

    // Shared with the objects, which record their own release.
    struct Log;

private:
    bool ShouldFail(Call call);
    void Record(RecordedCall&& call);
    // A draw, with the comparison stages of the bound programs.
    void RecordDraw(RecordedCall&& call);
    // Records the call as failed when `failed` is set; returns `failed`.
    bool RecordFailure(RecordedCall& call, bool failed);
    // Records a successful creation with the new object's id.
    template <typename T>
    std::shared_ptr<T> RecordCreated(RecordedCall& call, std::shared_ptr<T> object) {
        call.object = object->id();
        Record(std::move(call));
        return object;
    }
    bool FormatAllows(D3DFormat format, uint32_t usageFlags) const;
    void MakeBackBuffers();

    std::shared_ptr<Log> log_;
    DeviceStatus status_ = DeviceStatus::Ok;
    bool displayModeAvailable_ = true;
    std::array<std::atomic<uint32_t>, kFormatCount> support_{};
    std::atomic<uint32_t> maxSamples_{4};
    std::atomic<uint32_t> maxTextureSize_{8192};
    PresentParameters params_;
    bool created_ = false;
    int presentCount_ = 0;
    SurfaceRef backBuffer_;
    SurfaceRef autoDepth_;

    std::array<uint32_t, kRenderStateCount> renderStates_{};
    std::array<std::array<uint32_t, kSamplerStateTypeCount>, 16> samplerStates_{};
    std::shared_ptr<BackendStateBlock> recordingBlock_;
    TextureRef textures_[16];
    BufferRef streams_[16];
    BufferRef indices_;
    DeclarationRef declaration_;
    ShaderRef vertexShader_;
    ShaderRef pixelShader_;
    SurfaceRef targets_[4];
    SurfaceRef depth_;
    Viewport viewport_;
    std::array<std::array<float, 4>, kFloatRegisterCount> vertexFloats_{};
    std::array<std::array<float, 4>, kFloatRegisterCount> pixelFloats_{};
    std::array<uint32_t, kBoolRegisterCount> vertexBools_{};
    std::array<uint32_t, kBoolRegisterCount> pixelBools_{};
};

}  // namespace bm
