#pragma once
// The interface between the device layer and the graphics API below it.
// Its calls are the ones the device layer makes, shaped like the device
// interface the game was written against: resources with pools and usages,
// locks, surfaces of textures, render and sampler states with recorded state
// blocks, bindings by stage and stream, draws from bound buffers and from
// memory, a presentable back buffer. Two implementations exist: OpenGL
// (gfx/gl) and a recording backend without a GPU for tests
// (gfx/recording).
//
// Threads: the creation calls, LockBuffer/UnlockBuffer and
// LockRect/UnlockRect on objects the calling thread created, and releasing
// objects may run on any thread; everything else runs on the thread that
// created the device.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/formats.h"
#include "gfx/shader_code.h"

namespace bm {

class ProgramCache;

// ---------------------------------------------------------------------------
// Objects. Each has a process-wide unique id (recordings name objects by it).

class BackendObject {
public:
    BackendObject();
    virtual ~BackendObject() = default;
    BackendObject(const BackendObject&) = delete;
    BackendObject& operator=(const BackendObject&) = delete;
    uint32_t id() const { return id_; }

private:
    uint32_t id_;
};

class BackendBuffer : public BackendObject {};
class BackendTexture : public BackendObject {};
class BackendStateBlock : public BackendObject {};
class BackendShader : public BackendObject {};
class BackendDeclaration : public BackendObject {};

struct SurfaceDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    D3DFormat format = D3DFormat::Unknown;
    uint32_t samples = 0;
};

class BackendSurface : public BackendObject {
public:
    explicit BackendSurface(const SurfaceDesc& desc) : desc_(desc) {}
    const SurfaceDesc& desc() const { return desc_; }

private:
    SurfaceDesc desc_;
};

using BufferRef = std::shared_ptr<BackendBuffer>;
using TextureRef = std::shared_ptr<BackendTexture>;
using SurfaceRef = std::shared_ptr<BackendSurface>;
using StateBlockRef = std::shared_ptr<BackendStateBlock>;
using ShaderRef = std::shared_ptr<BackendShader>;
using DeclarationRef = std::shared_ptr<BackendDeclaration>;

// ---------------------------------------------------------------------------
// Values. Enumerations that come from descriptor tables keep 0 as "no valid
// value" (what an out-of-table descriptor entry produces).

enum class DeviceStatus : uint8_t { Ok = 0, Lost = 1, NotReset = 2, Failed = 3 };

enum class Pool : uint8_t { Default, Managed, SystemMem };

// Usage flags of resources, and the queries of CheckDeviceFormat.
namespace usage {
constexpr uint32_t kRenderTarget = 0x1;
constexpr uint32_t kDepthStencil = 0x2;
constexpr uint32_t kWriteOnly = 0x8;
constexpr uint32_t kPoints = 0x40;
constexpr uint32_t kDynamic = 0x200;
// Written once at creation and never locked again: a backend may drop its
// system-memory copy once the data reached the GPU.
constexpr uint32_t kImmutable = 0x1000;
// Normally read (or written) with sRGB conversion: a backend that cannot
// switch the conversion per sampler may store the texture as sRGB.
constexpr uint32_t kSrgbHint = 0x2000;
constexpr uint32_t kQuerySrgbRead = 0x10000;
constexpr uint32_t kQueryFilter = 0x20000;
constexpr uint32_t kQuerySrgbWrite = 0x40000;
constexpr uint32_t kQueryPostPixelShaderBlending = 0x80000;
}  // namespace usage

// Lock flags.
constexpr uint32_t kLockNoOverwrite = 0x1000;
constexpr uint32_t kLockDiscard = 0x2000;

enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };
enum class AddressMode : uint32_t { Invalid = 0, Wrap, Mirror, Clamp, Border, MirrorOnce };
enum class CullMode : uint32_t { Invalid = 0, None, Clockwise, CounterClockwise };
enum class FillMode : uint32_t { Invalid = 0, Point, Wireframe, Solid };
enum class CompareFunc : uint32_t {
    Invalid = 0,
    Never,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always
};
enum class StencilOp : uint32_t { Invalid = 0, Keep, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
enum class BlendFactor : uint32_t {
    Invalid = 0,
    Zero,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestColor,
    InvDestColor,
    DestAlpha,
    InvDestAlpha,
    BlendFactor,
    InvBlendFactor,
    SrcAlphaSat
};
enum class BlendOp : uint32_t { Invalid = 0, Add, Subtract, Min, Max, RevSubtract };

enum class RenderState : uint16_t {
    FillMode,
    CullMode,
    ScissorTestEnable,
    MultisampleAntialias,
    AntialiasedLineEnable,
    ZEnable,
    ZWriteEnable,
    ZFunc,
    StencilEnable,
    TwoSidedStencilMode,
    StencilFunc,
    StencilFail,
    StencilZFail,
    StencilPass,
    CcwStencilFunc,
    CcwStencilFail,
    CcwStencilZFail,
    CcwStencilPass,
    StencilMask,
    StencilWriteMask,
    StencilRef,
    AlphaBlendEnable,
    AlphaTestEnable,
    SrcBlend,
    DestBlend,
    BlendOp,
    SrcBlendAlpha,
    DestBlendAlpha,
    BlendOpAlpha,
    SeparateAlphaBlendEnable,
    AlphaFunc,
    AlphaRef,
    BlendFactor,
    DepthBias,  // the bits of an f32
    FogEnable,
    FogColor,
    ColorWriteEnable,
    SrgbWriteEnable,
    PointSpriteEnable,
    PointScaleEnable,
    Count
};
constexpr uint32_t kRenderStateCount = static_cast<uint32_t>(RenderState::Count);

enum class SamplerStateType : uint16_t {
    AddressU,
    AddressV,
    AddressW,
    BorderColor,
    MagFilter,
    MinFilter,
    MipFilter,
    MipMapLodBias,  // the bits of an f32
    MaxAnisotropy,
    SrgbTexture,
    Count
};
constexpr uint32_t kSamplerStateTypeCount = static_cast<uint32_t>(SamplerStateType::Count);

// Colour write bits.
constexpr uint32_t kColorWriteRed = 1, kColorWriteGreen = 2, kColorWriteBlue = 4, kColorWriteAlpha = 8;

enum class PrimitiveType : uint8_t {
    PointList = 1,
    LineList,
    LineStrip,
    TriangleList,
    TriangleStrip,
    TriangleFan
};

// Number of vertices a draw of `count` primitives reads.
uint32_t PrimitiveVertexCount(PrimitiveType type, uint32_t count);

constexpr uint32_t kClearTarget = 0x1;
constexpr uint32_t kClearZBuffer = 0x2;
constexpr uint32_t kClearStencil = 0x4;

enum class DeclType : uint8_t {
    Float1,
    Float2,
    Float3,
    Float4,
    Float16x2,
    Float16x4,
    Dec3N,
    Short2N,
    UByte4N,
    UByte4,
    D3DColor,
    Unused,
};
enum class DeclUsage : uint8_t { Position, Normal, Color, TexCoord, PositionT };

// One element of a vertex declaration as the backend takes it.
struct DeclElement {
    uint8_t stream = 0;
    uint16_t offset = 0;
    DeclType type = DeclType::Float3;
    DeclUsage usage = DeclUsage::Position;
    uint8_t usageIndex = 0;
};

// Fixed attribute location of a usage: POSITION 0, NORMAL 1, COLOR0 2,
// COLOR1 3, TEXCOORD0..7 4..11, POSITIONT 12; -1 for none.
int AttributeLocation(DeclUsage usage, uint32_t usageIndex);

struct Viewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0.0f;
    float maxZ = 1.0f;
    bool operator==(const Viewport&) const = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const Rect&) const = default;
};

struct LockedRect {
    int32_t pitch = 0;
    void* bits = nullptr;
};

enum class PresentInterval : uint8_t { Default, Immediate };

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    D3DFormat backBufferFormat = D3DFormat::Unknown;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;  // sample count, 0 none
    uint32_t multiSampleQuality = 0;
    bool swapEffectDiscard = true;
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    D3DFormat autoDepthStencilFormat = D3DFormat::Unknown;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    PresentInterval presentationInterval = PresentInterval::Immediate;
    bool operator==(const PresentParameters&) const = default;
};

// ---------------------------------------------------------------------------

class RenderBackend {
public:
    virtual ~RenderBackend() = default;

    // Device.
    [[nodiscard]] virtual bool CreateDevice(const PresentParameters& params) = 0;
    [[nodiscard]] virtual DeviceStatus TestCooperativeLevel() = 0;
    [[nodiscard]] virtual bool Reset(const PresentParameters& params) = 0;
    virtual void Present() = 0;
    // The refresh rate (Hz) of the display that Present waits for, when the
    // device presents at the display's interval and the display tells its
    // rate; 0 when presents do not wait (no display, no vertical sync).
    virtual int32_t DisplayRefreshRate() { return 0; }
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    virtual SurfaceRef GetBackBuffer() = 0;
    virtual SurfaceRef GetDepthStencilSurface() = 0;
    // Format of the display mode; false when it cannot be read.
    [[nodiscard]] virtual bool GetDisplayModeFormat(D3DFormat* format) = 0;
    virtual bool CheckDeviceFormat(D3DFormat adapterFormat, uint32_t usageFlags, D3DFormat format) = 0;
    virtual bool CheckDeviceMultiSampleType(D3DFormat format, bool windowed, uint32_t samples) = 0;

    // Buffers.
    virtual BufferRef CreateVertexBuffer(uint32_t size, uint32_t usageFlags, Pool pool) = 0;
    virtual BufferRef CreateIndexBuffer(uint32_t size, uint32_t usageFlags, Pool pool, bool index32) = 0;
    // offset and size 0 lock the whole buffer.
    virtual void* LockBuffer(BackendBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) = 0;
    virtual void UnlockBuffer(BackendBuffer* buffer) = 0;

    // Textures and surfaces. Faces of a cube are 0..5 (+X, -X, +Y, -Y, +Z,
    // -Z); a 2D texture has face 0 only.
    virtual TextureRef CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usageFlags,
                                     D3DFormat format, Pool pool) = 0;
    virtual TextureRef CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usageFlags,
                                         D3DFormat format, Pool pool) = 0;
    virtual SurfaceRef CreateRenderTarget(uint32_t width, uint32_t height, D3DFormat format,
                                          uint32_t samples) = 0;
    virtual SurfaceRef CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFormat format,
                                                 uint32_t samples, bool discard) = 0;
    virtual LockedRect LockRect(BackendTexture* texture, uint32_t face, uint32_t level, uint32_t flags) = 0;
    virtual void UnlockRect(BackendTexture* texture, uint32_t face, uint32_t level) = 0;
    virtual SurfaceRef GetSurfaceLevel(const TextureRef& texture, uint32_t face, uint32_t level) = 0;
    // Null rectangles mean the whole surfaces.
    [[nodiscard]] virtual bool StretchRect(BackendSurface* source, const Rect* sourceRect,
                                           BackendSurface* dest, const Rect* destRect) = 0;
    virtual SurfaceRef CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFormat format) = 0;
    // Copies the last presented image into a plain surface of its size.
    [[nodiscard]] virtual bool GetFrontBufferData(BackendSurface* surface) = 0;
    // Writes a plain surface as a Windows bitmap file at a native path.
    [[nodiscard]] virtual bool SaveSurfaceToBmp(const std::string& nativePath, BackendSurface* surface) = 0;

    // States.
    virtual void SetRenderState(RenderState state, uint32_t value) = 0;
    virtual void SetSamplerState(uint32_t stage, SamplerStateType type, uint32_t value) = 0;
    // Between these two calls, SetRenderState and SetSamplerState are
    // recorded into the block instead of being applied.
    virtual void BeginStateBlock() = 0;
    virtual StateBlockRef EndStateBlock() = 0;
    virtual void ApplyStateBlock(BackendStateBlock* block) = 0;

    // Bindings.
    virtual void SetTexture(uint32_t stage, const TextureRef& texture) = 0;
    virtual void SetStreamSource(uint32_t stream, const BufferRef& buffer, uint32_t offset,
                                 uint32_t stride) = 0;
    virtual void SetIndices(const BufferRef& buffer) = 0;
    virtual void SetVertexDeclaration(const DeclarationRef& declaration) = 0;
    virtual void SetVertexShader(const ShaderRef& shader) = 0;
    virtual void SetPixelShader(const ShaderRef& shader) = 0;
    virtual void SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual void SetVertexShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) = 0;
    virtual void SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual void SetPixelShaderConstantB(uint32_t start, const uint32_t* data, uint32_t count) = 0;
    virtual void SetViewport(const Viewport& viewport) = 0;
    // Slot 0 cannot be set to null (the call is ignored); setting slot 0
    // also sets the viewport to the whole new target.
    virtual void SetRenderTarget(uint32_t slot, const SurfaceRef& surface) = 0;
    virtual void SetDepthStencilSurface(const SurfaceRef& surface) = 0;

    // Drawing. Clear fills the rectangles (or the viewport when none is
    // given) regardless of the write masks.
    virtual void Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) = 0;
    virtual void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual void DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                      uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual void DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                 uint32_t stride) = 0;
    virtual void DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t primitiveCount, const void* indexData, bool index32,
                                        const void* vertexData, uint32_t stride) = 0;

    // Programs and layouts.
    virtual DeclarationRef CreateVertexDeclaration(const DeclElement* elements, uint32_t count) = 0;
    virtual ShaderRef CreateVertexShader(const ShaderCode& code) = 0;
    virtual ShaderRef CreatePixelShader(const ShaderCode& code) = 0;

    // Optional services; the defaults suit a backend that has no such limit
    // or step.
    // The largest edge of a texture or render target (0: no known limit).
    virtual uint32_t MaxTextureSize() { return 0; }
    // Joins a vertex and a pixel program ahead of their first draw; false when
    // the two do not fit together.
    [[nodiscard]] virtual bool LinkPrograms(const ShaderRef& /*vertex*/, const ShaderRef& /*pixel*/) {
        return true;
    }
    // The driver's message about the last program that failed to compile or
    // link (empty when there is none); reading it clears it.
    virtual std::string TakeProgramLog() { return {}; }
    // The driver's name of the renderer that draws (empty when it has none
    // to tell).
    virtual std::string RendererName() { return {}; }
    // Linked programs kept between runs (gfx/program_cache.h): the text that
    // names the driver whose program binaries the backend can load (empty
    // when it keeps none), and the cache that the next links look in and add
    // to (null: none; it must stay alive while it is in use).
    virtual std::string ProgramCacheDriver() { return {}; }
    virtual void UseProgramCache(ProgramCache* /*cache*/) {}
    // While on, programs are compiled at their first link instead of when
    // they are made (one whose pair loads from a kept binary is never
    // compiled); a program that does not compile then fails its link. Off:
    // a broken program is refused when it is made.
    virtual void CompileAtFirstLink(bool /*on*/) {}
    // The pixels of a plain surface as B, G, R, A bytes, rows from the top;
    // false when it cannot be read.
    [[nodiscard]] virtual bool ReadPlainSurface(BackendSurface* /*surface*/,
                                                std::vector<uint8_t>* /*pixels*/) {
        return false;
    }
};

}  // namespace bm
