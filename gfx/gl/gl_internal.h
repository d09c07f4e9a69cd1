#pragma once
// Internals of the OpenGL backend: its objects and the backend class.

#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gfx/backend.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/program_cache.h"

struct SDL_Window;

namespace bm::gl {

// The size of the current context's drawable as the GL window system has it
// (gl_drawable.cpp); false when it cannot tell.
bool WindowSystemDrawableSize(int* width, int* height);

struct FormatInfo {
    GLenum internal = 0;
    GLenum srgbInternal = 0;  // 0 when the format has no sRGB form
    GLenum format = 0;
    GLenum type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
    bool renderable = false;
    bool depth = false;
    bool stencil = false;
};
const FormatInfo& LookupFormat(D3DFormat format);

// What the backend and its objects share: the GL deletions that objects
// released on other threads (or after the backend) leave behind.
struct Shared {
    std::mutex mutex;
    bool alive = true;
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;
    std::vector<GLuint> renderbuffers;
    std::vector<GLuint> shaders;
    std::vector<uint32_t> shaderIds;
    std::atomic<bool> pending{false};
    // The driver's message about the last program that failed to compile or
    // link (under the mutex).
    std::string programLog;

    // Queues the deletion of a GL object (0 is ignored) into one of the lists.
    void Queue(std::vector<GLuint>* names, GLuint name);
    void QueueShader(GLuint name, uint32_t id);
};

class Texture final : public BackendTexture {
public:
    Texture(std::shared_ptr<Shared> shared, GLenum target, uint32_t width, uint32_t height, uint32_t levels,
            uint32_t faces, D3DFormat format, uint32_t usageFlags, Pool pool);
    ~Texture() override;

    size_t Index(uint32_t face, uint32_t level) const { return static_cast<size_t>(face) * levels + level; }
    bool HasSystemCopy() const { return !cpu.empty(); }

    std::shared_ptr<Shared> shared;
    GLenum target;
    uint32_t width, height, levels, faces;
    D3DFormat format;
    uint32_t usageFlags;
    Pool pool;
    const FormatInfo* info;
    bool srgbStorage = false;
    bool decodeOnCpu = false;
    GLuint name = 0;
    std::vector<std::vector<uint8_t>> cpu;  // per face and level; empty for GPU-only textures
    std::vector<uint8_t> dirty;
    bool anyDirty = false;
};

// A buffer's system copy: bytes that read as zeros from the start without
// being written. The block comes from calloc, whose fresh pages the system
// zeroes only when they are first touched, so a large copy costs at its
// creation nothing of its size; its pages are paid for as they are written
// or read.
class ZeroedBytes {
public:
    ZeroedBytes() = default;
    ~ZeroedBytes() { std::free(data_); }
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;

    // Replaces the block with `size` zero bytes; false (and empty) when the
    // memory is not there.
    [[nodiscard]] bool Allocate(size_t size) {
        Free();
        if (size == 0) return true;
        data_ = static_cast<uint8_t*>(std::calloc(size, 1));
        size_ = data_ != nullptr ? size : 0;
        return data_ != nullptr;
    }
    void Free() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

class Buffer final : public BackendBuffer {
public:
    Buffer(std::shared_ptr<Shared> shared, uint32_t size, uint32_t usageFlags, Pool pool, bool index,
           bool index32);
    ~Buffer() override;

    std::shared_ptr<Shared> shared;
    uint32_t size;
    uint32_t usageFlags;
    Pool pool;
    bool index;
    bool index32;
    GLuint name = 0;
    ZeroedBytes cpu;
    uint32_t dirtyBegin = 0;
    uint32_t dirtyEnd = 0;
    bool orphan = false;
    uint32_t lockOffset = 0;
    uint32_t lockSize = 0;
};

class Surface final : public BackendSurface {
public:
    enum class Kind { TextureLevel, Renderbuffer, Plain };
    Surface(std::shared_ptr<Shared> shared, Kind kind, const SurfaceDesc& desc);
    ~Surface() override;

    std::shared_ptr<Shared> shared;
    Kind kind;
    std::shared_ptr<Texture> texture;  // TextureLevel
    uint32_t face = 0;
    uint32_t level = 0;
    GLuint renderbuffer = 0;  // Renderbuffer, made on first use
    // A whole clear of a back buffer that has no storage yet, made when the
    // storage is (the colour, ARGB).
    std::optional<uint32_t> pendingClear;
    GLenum internal = 0;
    bool srgbStorage = false;
    std::vector<uint8_t> pixels;  // Plain: B, G, R, A rows
    bool depth = false;
    bool stencil = false;
};

struct BlockEntry {
    bool sampler;
    uint32_t stage;
    uint32_t type;
    uint32_t value;
};

class StateBlock final : public BackendStateBlock {
public:
    std::vector<BlockEntry> entries;
};

// At most this many switches of a pixel program are fixed in its copies.
constexpr size_t kMaxSwitches = 4;

class Shader final : public BackendShader {
public:
    Shader(std::shared_ptr<Shared> shared, ShaderStage stage, std::string source);
    ~Shader() override;

    std::shared_ptr<Shared> shared;
    ShaderStage stage;
    std::string source;
    GLuint name = 0;
    bool compiled = false;
    bool failed = false;
    std::vector<std::pair<std::string, uint32_t>> samplers;
    uint32_t compareStages = 0;  // stages read with a depth comparison
    // A pixel program's switches, each a bool constant's name and register
    // (with GlBackendInfo::switchesInProgram), and the copies of the program
    // with them fixed, keyed by the mask of the switches that are on.
    std::vector<std::pair<std::string, uint32_t>> switches;
    std::vector<std::pair<uint32_t, std::shared_ptr<Shader>>> variants;
};

struct AttribFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

class Declaration final : public BackendDeclaration {
public:
    struct Attrib {
        uint32_t stream;
        uint32_t offset;
        GLuint location;
        AttribFormat format;
    };
    std::vector<DeclElement> elements;
    std::vector<Attrib> attribs;
    uint32_t streamMask = 0;
};

// An ARGB colour as red, green, blue and alpha from 0 to 1.
inline void ColorToFloats(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFFu) / 255.0f;
    out[3] = static_cast<float>((argb >> 24) & 0xFFu) / 255.0f;
}

// The program text of a shader: preamble, constant macros, body, epilogue.
// The program text of a stage; with comparisonShareInSampler, the programs'
// shadow share takes the driver's filtered comparison (see GlBackendInfo).
std::string BuildShaderSource(const ShaderCode& code, bool comparisonShareInSampler = false);
// The program text with each of the switches fixed: bit i of onMask set
// makes switches[i] true, clear makes it false.
std::string FixSwitches(const std::string& source,
                        const std::vector<std::pair<std::string, uint32_t>>& switches, uint32_t onMask);
// Compiles a shader object; false (and the log line) on failure.
[[nodiscard]] bool CompileShader(Shader* shader);

// ---------------------------------------------------------------------------

class Backend final : public RenderBackend {
public:
    Backend(SDL_Window* window, void* context, const GlBackendOptions& options);
    ~Backend() override;
    [[nodiscard]] bool Init();

    const GlBackendInfo& info() const { return info_; }
    const GlBackendStats& stats() const { return stats_; }
    // Benchmarks: every draw's pixel program replaced by one constant colour.
    void UsePlainPixelPrograms(bool on);
    uint64_t TakeErrors();
    [[nodiscard]] bool ReadPixels(Surface* surface, std::vector<uint8_t>* pixels);
    [[nodiscard]] bool ReadFloats(Surface* surface, std::vector<float>* values);

    // RenderBackend
    [[nodiscard]] bool CreateDevice(const PresentParameters& params) override;
    [[nodiscard]] DeviceStatus TestCooperativeLevel() override { return DeviceStatus::Ok; }
    [[nodiscard]] bool Reset(const PresentParameters& params) override;
    void Present() override;
    int32_t DisplayRefreshRate() override;
    void BeginScene() override {}
    void EndScene() override {}
    SurfaceRef GetBackBuffer() override { return backBuffers_[current_]; }
    SurfaceRef GetDepthStencilSurface() override { return autoDepth_; }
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
    uint32_t MaxTextureSize() override { return static_cast<uint32_t>(info_.maxTextureSize); }
    [[nodiscard]] bool LinkPrograms(const ShaderRef& vertex, const ShaderRef& pixel) override;
    std::string TakeProgramLog() override;
    std::string ProgramCacheDriver() override;
    std::string RendererName() override { return info_.renderer; }
    void UseProgramCache(ProgramCache* cache) override { programCache_ = cache; }
    void CompileAtFirstLink(bool on) override { compileAtFirstLink_ = on; }
    [[nodiscard]] bool ReadPlainSurface(BackendSurface* surface, std::vector<uint8_t>* pixels) override;

private:
    // Dirty groups of the device state.
    enum : uint32_t {
        kDirtyRaster = 1u << 0,
        kDirtyDepth = 1u << 1,
        kDirtyStencil = 1u << 2,
        kDirtyBlend = 1u << 3,
        kDirtySystem = 1u << 4,
        kDirtyColorMask = 1u << 5,
        kDirtySrgbWrite = 1u << 6,
        kDirtyFramebuffer = 1u << 7,
        kDirtyViewport = 1u << 8,
        kDirtyProgram = 1u << 9,
        kDirtyVertexInput = 1u << 10,
        kDirtyIndices = 1u << 11,
        kDirtyVertexFloats = 1u << 12,
        kDirtyVertexBools = 1u << 13,
        kDirtyPixelFloats = 1u << 14,
        kDirtyPixelBools = 1u << 15,
        kDirtyAll = 0xFFFFu,
    };
    struct Attachment {
        GLenum kind = 0;  // 0, GL_TEXTURE or GL_RENDERBUFFER
        GLuint name = 0;
        GLint level = 0;
        GLenum target = 0;  // texture target of the attached image
        bool operator==(const Attachment&) const = default;
    };
    struct FramebufferKey {
        Attachment color[4];
        Attachment depth;
        bool depthHasStencil = false;
        bool operator==(const FramebufferKey&) const = default;
    };
    struct FramebufferEntry {
        FramebufferKey key;
        GLuint fbo = 0;
        bool complete = false;
    };
    struct Program {
        GLuint name = 0;
        bool ok = false;
        uint32_t compareStages = 0;  // of both programs
    };
    struct Range {
        uint32_t begin = UINT32_MAX;
        uint32_t end = 0;
        void Add(uint32_t b, uint32_t e) {
            if (b < begin) begin = b;
            if (e > end) end = e;
        }
        bool Empty() const { return begin >= end; }
        void Clear() {
            begin = UINT32_MAX;
            end = 0;
        }
    };

    bool OnRenderThread() const { return std::this_thread::get_id() == renderThread_; }
    void ProcessDeadObjects();
    void MakeBackBuffers();
    // The window's drawable in pixels, as the window system has it.
    void DrawableSize(int* width, int* height);
    std::shared_ptr<Surface> MakeRenderbufferSurface(uint32_t width, uint32_t height, D3DFormat format,
                                                     uint32_t samples);
    uint32_t MapSamples(uint32_t samples) const;
    bool SrgbStorageFor(const FormatInfo& info, uint32_t usageFlags) const;
    BufferRef MakeBuffer(uint32_t size, uint32_t usageFlags, Pool pool, bool index, bool index32);
    TextureRef MakeTexture(GLenum target, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces,
                           uint32_t usageFlags, D3DFormat format, Pool pool);

    // Making GL objects on first use.
    void RealizeTexture(Texture* texture);
    void RealizeBuffer(Buffer* buffer);
    void RealizeSurface(Surface* surface);
    Attachment AttachmentOf(Surface* surface);
    void Attach(GLenum point, const Attachment& attachment);
    // Attaches nothing where the surface was attached.
    void Detach(GLenum point, Surface* surface);
    GLuint FramebufferFor(const FramebufferKey& key, bool* complete);

    // Before a draw or clear.
    [[nodiscard]] bool PrepareFramebuffer();
    [[nodiscard]] bool PrepareDraw();
    void ApplyRasterState();
    void ApplyDepthState();
    void ApplyStencilState();
    void ApplyBlendState();
    void ApplySystemBlock();
    void ApplyTextures();
    void ApplySamplers();
    // Switches the depth comparison of the stages' samplers to the stages
    // the bound programs read with one.
    void ApplyComparison(uint32_t stages);
    // Points the attributes at the bound streams; a GL buffer name other than
    // 0 stands in for stream 0 (the draws from memory).
    void ApplyVertexInput(GLuint stream0, uint32_t stream0Offset, uint32_t stream0Stride);
    [[nodiscard]] bool PrepareStreams(bool userVertices);
    // Stores constant registers from `start` (cut at the end of the register
    // file) for the next upload.
    void StoreFloats(float (*registers)[4], Range* range, uint32_t dirtyBit, uint32_t start,
                     const float* data, uint32_t count);
    void StoreBools(int32_t* registers, Range* range, uint32_t dirtyBit, uint32_t start, const uint32_t* data,
                    uint32_t count);
    void UploadConstants();
    Program* ProgramFor(Shader* vs, Shader* ps);
    // The copy of a pixel program with its switches fixed to the values the
    // next draw sets (the program itself when it has none).
    Shader* SwitchVariant(Shader* ps);
    // Compiles a program not compiled yet (counted); false when it does not.
    [[nodiscard]] bool Compile(Shader* shader);
    ShaderRef CreateShaderOf(const ShaderCode& code, ShaderStage stage);
    // Puts the binary of a program just linked into the program cache.
    void KeepProgramBinary(GLuint name, const ProgramCacheKey& key);
    void DrawFromMemory(PrimitiveType type, uint32_t vertexCount, const void* vertices, uint32_t stride,
                        const void* indices, uint32_t indexCount, bool index32);
    // A ring gets its buffer and storage at its first write, so a start that
    // draws nothing from memory before its first frame does not wait for
    // the driver to allocate (and clear) them.
    struct Ring {
        GLuint name = 0;
        uint32_t cursor = 0;
        uint32_t capacity = 0;  // bytes of storage; 0 before the first write
        uint32_t firstCapacity = 0;
    };
    // Copies the bytes into the ring; where they start in its buffer.
    uint32_t RingWrite(Ring& ring, const void* data, uint32_t size);
    // The colour of a render target in a GL format and type, pixelSize bytes
    // a pixel.
    [[nodiscard]] bool ReadColour(Surface* surface, GLenum format, GLenum type, size_t pixelSize,
                                  std::vector<uint8_t>* pixels);
    void Blit(GLuint readFbo, const Rect& source, GLuint drawFbo, const Rect& dest, GLbitfield mask,
              GLenum filter);
    void BindFramebuffer(GLuint fbo);
    // The colour targets bound now (the back buffers among them) are written
    // otherwise than by a whole clear; `surface` alone when given.
    void ForgetBackBufferColours(const Surface* surface = nullptr);
    // A clear of the colour alone over the whole of a back buffer that has
    // no storage yet is kept as that buffer's pending clear instead of made
    // (see RealizeSurface); whether it was.
    [[nodiscard]] bool DeferWholeClear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t color);
    // Clears a renderbuffer surface whole with the colour.
    void ClearWhole(Surface* surface, uint32_t color);

    // GL shadow helpers.
    void SetEnabled(GLenum cap, bool on, int8_t* shadow);

    SDL_Window* window_;
    void* context_;
    GlBackendOptions options_;
    GlBackendInfo info_;
    GlBackendStats stats_;
    std::shared_ptr<Shared> shared_;
    std::thread::id renderThread_;
    bool mirrorClamp_ = false;
    GLenum frontFace_ = GL_CW;

    PresentParameters params_;
    std::shared_ptr<Surface> backBuffers_[2];
    std::shared_ptr<Surface> autoDepth_;
    int current_ = 0;
    int front_ = -1;  // the back buffer presented last
    // Per back buffer: nothing but one colour since its last clear of the
    // whole buffer (that colour, ARGB), so that Present clears the window
    // instead of copying. Any draw, partial clear or copy into it ends that.
    std::optional<uint32_t> backBufferColour_[2];
    GLuint resolveFbo_ = 0;
    GLuint resolveRenderbuffer_ = 0;
    uint32_t resolveWidth_ = 0, resolveHeight_ = 0;

    // Device state.
    std::array<uint32_t, kRenderStateCount> rs_{};
    std::array<std::array<uint32_t, kSamplerStateTypeCount>, 16> ss_{};
    std::shared_ptr<StateBlock> recording_;
    uint32_t dirty_ = kDirtyAll;
    uint32_t textureDirty_ = 0xFFFF;
    uint32_t samplerDirty_ = 0xFFFF;
    // Stages whose bound texture has a single level: sampled without
    // anisotropy (see ApplySamplers).
    uint32_t singleLevelStages_ = 0;
    TextureRef textures_[16];
    struct Stream {
        BufferRef buffer;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };
    Stream streams_[16];
    BufferRef indices_;
    DeclarationRef declaration_;
    ShaderRef vertexShader_;
    ShaderRef pixelShader_;
    SurfaceRef targets_[4];
    SurfaceRef depth_;
    Viewport viewport_;
    alignas(16) float vertexFloats_[kFloatRegisterCount][4] = {};
    alignas(16) float pixelFloats_[kFloatRegisterCount][4] = {};
    int32_t vertexBools_[kBoolRegisterCount] = {};
    int32_t pixelBools_[kBoolRegisterCount] = {};
    Range vertexFloatRange_, pixelFloatRange_, vertexBoolRange_, pixelBoolRange_;

    // GL objects of the backend.
    GLuint vao_ = 0;
    GLuint samplers_[16] = {};
    GLuint systemUbo_ = 0, vertexFloatUbo_ = 0, vertexBoolUbo_ = 0, pixelFloatUbo_ = 0, pixelBoolUbo_ = 0;
    // Draws from memory copy their vertices and indices into these rings.
    Ring ringVertices_{.firstCapacity = 4u << 20};
    Ring ringIndices_{.firstCapacity = 1u << 20};
    GLuint scratchRead_ = 0, scratchDraw_ = 0;
    std::vector<FramebufferEntry> framebuffers_;
    std::unordered_map<uint64_t, Program> programs_;
    ProgramCache* programCache_ = nullptr;
    bool compileAtFirstLink_ = false;
    // The plain pixel program of UsePlainPixelPrograms; null while it is off.
    std::shared_ptr<Shader> plainPixels_;

    // GL shadow (-1 / sentinel: unknown).
    struct GlShadow {
        GLuint framebuffer = UINT32_MAX;
        GLuint program = UINT32_MAX;
        FramebufferKey framebufferKey;
        bool framebufferComplete = false;
        GLint viewport[4] = {-1, -1, -1, -1};
        float depthRange[2] = {-1.0f, -1.0f};
        int8_t cull = -1, depthTest = -1, stencilTest = -1, blend = -1, scissor = -1, multisample = -1,
               lineSmooth = -1, polygonOffset = -1, srgb = -1;
        GLenum cullFace = 0;
        GLenum polygonMode = 0;
        float polygonOffsetUnits = -1.0f;
        GLboolean depthMask = 2;
        GLenum depthFunc = 0;
        GLenum stencilFunc[2] = {0, 0};
        GLuint stencilReadMask[2] = {0, 0};
        GLint stencilRef[2] = {-1, -1};
        GLenum stencilOps[2][3] = {};
        GLuint stencilWriteMask = 0x12345678;
        GLenum blendSrc = 0, blendDst = 0, blendSrcAlpha = 0, blendDstAlpha = 0, blendEq = 0,
               blendEqAlpha = 0;
        uint32_t blendColor = 0x12345678;
        uint32_t colorMask = 0xFF;
        GLuint textures[16] = {};
        GLenum textureTargets[16] = {};
        uint32_t enabledAttribs = 0;
        GLuint elementBuffer = UINT32_MAX;
        struct SamplerShadow {
            GLint minFilter = -1, magFilter = -1, wrap[3] = {-1, -1, -1}, decode = -1;
            float lodBias = -1000.0f, anisotropy = -1.0f;
            uint32_t border = 0x12345678;
        } samplers[16];
        float system[12] = {-9.0f};
        uint32_t compareStages = 0;  // samplers with GL_COMPARE_REF_TO_TEXTURE
    } gl_;
    uint64_t currentProgramKey_ = UINT64_MAX;
    GLuint activeUnit_ = UINT32_MAX;
};

}  // namespace bm::gl
