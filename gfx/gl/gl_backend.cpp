// The OpenGL backend: device, resources, surfaces, presentation.

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "gfx/dxt_decode.h"
#include "gfx/gl/gl_internal.h"
#include "gfx/gl/gl_window.h"
#include "gfx/program_cache.h"
#include "platform/log.h"

namespace bm {
namespace gl {

// ---------------------------------------------------------------------------
// Objects

void Shared::Queue(std::vector<GLuint>* names, GLuint name) {
    // Name 0 means no GL object was made, so there is nothing to delete.
    if (name == 0) return;
    std::lock_guard lock(mutex);
    // Once the backend's destructor has cleared this flag, the context is going or gone and takes
    // its objects with it, so the name is dropped. The flag is read under the same mutex that
    // guards the lists.
    if (!alive) return;
    names->push_back(name);
    pending = true;
}

// Queues the id even when the shader was not compiled and its name is 0. Programs are keyed by
// shader ids, and a program loaded from the cache exists without its shaders having been compiled,
// so the id alone must be enough to drop it.
void Shared::QueueShader(GLuint name, uint32_t id) {
    std::lock_guard lock(mutex);
    if (!alive) return;
    if (name != 0) shaders.push_back(name);
    shaderIds.push_back(id);
    pending = true;
}

// Records the description and makes no GL object; RealizeTexture generates the name on first use.
// The shared pointer keeps the deletion lists alive for the destructor even when the texture
// outlives the backend.
Texture::Texture(std::shared_ptr<Shared> s, GLenum t, uint32_t w, uint32_t h, uint32_t levelCount,
                 uint32_t faceCount, D3DFormat f, uint32_t flags, Pool p)
    : shared(std::move(s)),
      target(t),
      width(w),
      height(h),
      levels(levelCount),
      faces(faceCount),
      format(f),
      usageFlags(flags),
      pool(p),
      info(&LookupFormat(f)) {}

// Hands the name over instead of deleting it here, so dropping the last reference makes no GL
// call. ProcessDeadObjects deletes the queued names later, with the context at hand.
Texture::~Texture() {
    shared->Queue(&shared->textures, name);
}

Buffer::Buffer(std::shared_ptr<Shared> s, uint32_t bytes, uint32_t flags, Pool p, bool isIndex, bool is32)
    : shared(std::move(s)), size(bytes), usageFlags(flags), pool(p), index(isIndex), index32(is32) {}

Buffer::~Buffer() {
    shared->Queue(&shared->buffers, name);
}

Surface::Surface(std::shared_ptr<Shared> s, Kind k, const SurfaceDesc& desc)
    : BackendSurface(desc), shared(std::move(s)), kind(k) {}

Surface::~Surface() {
    shared->Queue(&shared->renderbuffers, renderbuffer);
}

Shader::Shader(std::shared_ptr<Shared> s, ShaderStage st, std::string text)
    : shared(std::move(s)), stage(st), source(std::move(text)) {}

// The id is passed along with the name so that ProcessDeadObjects can also remove the linked
// programs this shader belongs to.
Shader::~Shader() {
    shared->QueueShader(name, id());
}

// ---------------------------------------------------------------------------
// Device

namespace {

// Where a surface attaches to a framebuffer: colour 0, depth or depth and
// stencil.
GLenum AttachPointOf(const Surface* surface) {
    if (!surface->depth) return GL_COLOR_ATTACHMENT0;
    return surface->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

// The sampler stages use units 0 to 15. Uploads bind on unit 16, so they leave the textures bound
// for drawing, and the record of them in gl_.textures, untouched.
constexpr GLuint kScratchUnit = 16;
// 1 GiB, the largest buffer MakeBuffer accepts.
constexpr uint32_t kMaxBufferBytes = 1u << 30;

}  // namespace

// Makes no GL calls: it takes over the window and context, records the constructing thread as the
// render thread and fills in the starting states. Init must succeed before the object is used.
Backend::Backend(SDL_Window* window, void* context, const GlBackendOptions& options)
    : window_(window),
      context_(context),
      options_(options),
      shared_(std::make_shared<Shared>()),
      renderThread_(std::this_thread::get_id()) {
    // The values set here are Direct3D 9's defaults, which callers may rely on without setting
    // them. ZEnable is left out because its start value depends on the automatic depth buffer;
    // MakeBackBuffers sets it.
    auto set = [this](RenderState s, uint32_t v) { rs_[static_cast<size_t>(s)] = v; };
    set(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
    set(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
    set(RenderState::MultisampleAntialias, 1);
    set(RenderState::ZWriteEnable, 1);
    set(RenderState::ZFunc, static_cast<uint32_t>(CompareFunc::LessEqual));
    for (RenderState s : {RenderState::StencilFunc, RenderState::CcwStencilFunc, RenderState::AlphaFunc}) {
        set(s, static_cast<uint32_t>(CompareFunc::Always));
    }
    for (RenderState s :
         {RenderState::StencilFail, RenderState::StencilZFail, RenderState::StencilPass,
          RenderState::CcwStencilFail, RenderState::CcwStencilZFail, RenderState::CcwStencilPass}) {
        set(s, static_cast<uint32_t>(StencilOp::Keep));
    }
    set(RenderState::StencilMask, 0xFFFFFFFFu);
    set(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    set(RenderState::SrcBlend, static_cast<uint32_t>(BlendFactor::One));
    set(RenderState::DestBlend, static_cast<uint32_t>(BlendFactor::Zero));
    set(RenderState::BlendOp, static_cast<uint32_t>(BlendOp::Add));
    set(RenderState::SrcBlendAlpha, static_cast<uint32_t>(BlendFactor::One));
    set(RenderState::DestBlendAlpha, static_cast<uint32_t>(BlendFactor::Zero));
    set(RenderState::BlendOpAlpha, static_cast<uint32_t>(BlendOp::Add));
    set(RenderState::BlendFactor, 0xFFFFFFFFu);
    set(RenderState::ColorWriteEnable, 0xFu);
    // Every stage starts with wrapped addressing and point sampling without mip levels.
    for (auto& stage : ss_) {
        stage[static_cast<size_t>(SamplerStateType::AddressU)] = static_cast<uint32_t>(AddressMode::Wrap);
        stage[static_cast<size_t>(SamplerStateType::AddressV)] = static_cast<uint32_t>(AddressMode::Wrap);
        stage[static_cast<size_t>(SamplerStateType::AddressW)] = static_cast<uint32_t>(AddressMode::Wrap);
        stage[static_cast<size_t>(SamplerStateType::MagFilter)] = static_cast<uint32_t>(TextureFilter::Point);
        stage[static_cast<size_t>(SamplerStateType::MinFilter)] = static_cast<uint32_t>(TextureFilter::Point);
        stage[static_cast<size_t>(SamplerStateType::MipFilter)] = static_cast<uint32_t>(TextureFilter::None);
        stage[static_cast<size_t>(SamplerStateType::MaxAnisotropy)] = 1;
    }
}

// The order matters: the context is made current, then alive is cleared under the lock, then the
// context is deleted. A destructor running elsewhere has either queued its name before the flag
// changed or finds it false. Members destroyed after this body, such as the back buffers, also
// call Queue and are turned away there.
Backend::~Backend() {
    SDL_GL_MakeCurrent(window_, context_);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->alive = false;
    }
    // Objects still alive elsewhere no longer reach GL; the context takes
    // its objects with it.
    SDL_GL_DeleteContext(context_);
}

// Reads the driver's version and extensions to choose features, then sets the GL state the other
// methods count on. It needs the context to be current and must run before CreateDevice, whose
// back buffers use the sample limit read here. A version below 3.3 makes it fail.
bool Backend::Init() {
    // The version comes as major times ten plus minor, so 3.3 is 33 and 4.5 is 45.
    const int version = epoxy_gl_version();
    if (version < 33) {
        LogLine("GL: version %d.%d is below 3.3\n", version / 10, version % 10);
        return false;
    }
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    info_.renderer = renderer != nullptr ? renderer : "";
    LogLine("GL: %s, version %d.%d\n", info_.renderer.c_str(), version / 10, version % 10);
    // Clip control is core from 4.5 and an extension before that. The option can only switch the
    // feature off, not force it on a driver that lacks it.
    info_.clipControl =
        options_.allowClipControl && (version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
    info_.srgbDecode = options_.allowSrgbDecode && epoxy_has_gl_extension("GL_EXT_texture_sRGB_decode");
    const std::string_view rendererName = info_.renderer;
    info_.softwareRenderer = rendererName.find("llvmpipe") != std::string_view::npos ||
                             rendererName.find("softpipe") != std::string_view::npos ||
                             rendererName.find("swrast") != std::string_view::npos;
    info_.comparisonShareInSampler = rendererName.find("llvmpipe") != std::string_view::npos;
    // When this is on, MakeShader lists a pixel shader's bool constants as switches, and
    // SwitchVariant makes one copy of the shader for each combination of values met.
    info_.switchesInProgram =
        options_.allowSwitchesInProgram && rendererName.find("llvmpipe") != std::string_view::npos;
    // Without this, DXT textures are marked decodeOnCpu and RealizeTexture uploads them as 32-bit
    // pixels. A software renderer counts as lacking it, whatever it reports, unless the options
    // say otherwise.
    info_.s3tc = options_.allowS3tc && epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc") &&
                 (!info_.softwareRenderer || options_.allowSoftwareS3tc);
    info_.anisotropic = (version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                         epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) &&
                        (!info_.softwareRenderer || options_.allowSoftwareAnisotropy);
    mirrorClamp_ = version >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge");
    glGetIntegerv(GL_MAX_SAMPLES, &info_.maxSamples);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &info_.maxTextureSize);
    if (info_.anisotropic) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &info_.maxAnisotropy);

    // The programs' epilogue flips y (image row 0 is the top). Which side
    // a pixel centre lying exactly on an edge falls to is left to each
    // driver (only that two triangles sharing the edge do not both get it),
    // so the device's quads are placed with no edge on a centre
    // (gfx/screen_quads.h). Clip control, where the driver has it, only
    // takes the depth range 0 to 1 and keeps the lower-left origin. Device
    // winding: clockwise on screen is the front, which through the flip
    // reads as counter-clockwise.
    if (info_.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    frontFace_ = GL_CCW;
    glFrontFace(frontFace_);

    // A core profile draws only with a vertex array object bound, so one is made here and left
    // bound.
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    // The position in this array is the uniform binding point, and the block names in ProgramFor
    // must stand in the same order. A float register takes 16 bytes, a bool register 4.
    GLuint* ubos[5] = {&systemUbo_, &vertexFloatUbo_, &vertexBoolUbo_, &pixelFloatUbo_, &pixelBoolUbo_};
    const GLsizeiptr sizes[5] = {48, kFloatRegisterCount * 16, kBoolRegisterCount * 4,
                                 kFloatRegisterCount * 16, kBoolRegisterCount * 4};
    for (int i = 0; i < 5; ++i) {
        glGenBuffers(1, ubos[i]);
        glBindBuffer(GL_UNIFORM_BUFFER, *ubos[i]);
        // Storage from glBufferData without data has undefined contents. Starting from zeros makes
        // a constant that is read before it is set come out as 0.
        std::vector<uint8_t> zeros(static_cast<size_t>(sizes[i]), 0);
        glBufferData(GL_UNIFORM_BUFFER, sizes[i], zeros.data(), GL_DYNAMIC_DRAW);
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(i), *ubos[i]);
    }
    // A bound sampler object overrides the texture's own filter and wrap parameters. That is why
    // RealizeTexture sets just the level range and swizzle on the texture itself.
    glGenSamplers(16, samplers_);
    for (GLuint i = 0; i < 16; ++i)
        glBindSampler(i, samplers_[i]);
    // Rows are tightly packed here, while GL's default alignment is 4. A 3-pixel-wide L8 level has
    // 3-byte rows, which GL would otherwise step through 4 bytes at a time, shearing the image and
    // reading past its end.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Lets the vertex program give the point size; without it GL uses one fixed size.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Sprite coordinates start at the top row, as images do here.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);

    glGenFramebuffers(1, &scratchRead_);
    glGenFramebuffers(1, &scratchDraw_);

    // Drops errors raised during setup, so that the first TakeErrors does not count them.
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

// Dead objects are processed first, so errors from deleting them are part of this count.
// glGetError hands out one recorded error per call, hence the loop until it reports none.
uint64_t Backend::TakeErrors() {
    ProcessDeadObjects();
    uint64_t count = 0;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        LogLine("GL error 0x%04X\n", error);
        ++count;
    }
    stats_.glErrors += count;
    return count;
}

// In this backend 0 stands for single-sampled storage, so requests for 0 and 1 both give 0. A
// larger request is lowered to the driver's limit: 8 samples with a limit of 4 gives 4.
uint32_t Backend::MapSamples(uint32_t samples) const {
    if (samples <= 1 || info_.maxSamples < 2) return 0;
    return std::min(samples, static_cast<uint32_t>(info_.maxSamples));
}

bool Backend::SrgbStorageFor(const FormatInfo& info, uint32_t usageFlags) const {
    // An srgbInternal of 0 marks a format with no sRGB storage, so neither usage flag can ask for
    // it.
    if (info.srgbInternal == 0) return false;
    // A render target may be written through its sRGB view and read either
    // way: with per-sampler decoding it is stored as sRGB and the conversion
    // is switched per use. Other textures are stored as they are read.
    if ((usageFlags & usage::kRenderTarget) != 0) return info_.srgbDecode;
    return (usageFlags & usage::kSrgbHint) != 0;
}

std::shared_ptr<Surface> Backend::MakeRenderbufferSurface(uint32_t width, uint32_t height, D3DFormat format,
                                                          uint32_t samples) {
    // Describes the surface without making GL storage; RealizeSurface does that on first use. The
    // delay leaves room for a whole clear to stay pending, so a back buffer that is cleared and
    // presented may need no storage at all. The internal format is fixed here, because a resolve
    // later has to match it.
    const FormatInfo& info = LookupFormat(format);
    auto surface = std::make_shared<Surface>(shared_, Surface::Kind::Renderbuffer,
                                             SurfaceDesc{width, height, format, samples});
    surface->srgbStorage = SrgbStorageFor(info, usage::kRenderTarget);
    surface->internal = surface->srgbStorage ? info.srgbInternal : info.internal;
    surface->depth = info.depth;
    surface->stencil = info.stencil;
    return surface;
}

void Backend::DrawableSize(int* width, int* height) {
    // SDL's answer is the fallback. When the window system can be asked directly, its size
    // replaces SDL's.
    SDL_GL_GetDrawableSize(window_, width, height);
    int w = 0, h = 0;
    if (WindowSystemDrawableSize(&w, &h)) {
        *width = w;
        *height = h;
    }
}

// Replaces both back buffers and the automatic depth buffer, then points colour target 0, the
// depth target and the viewport at the new ones. CreateDevice and Reset share it. Surfaces that
// lose their last reference here queue their renderbuffers for ProcessDeadObjects.
void Backend::MakeBackBuffers() {
    uint32_t width = params_.backBufferWidth;
    uint32_t height = params_.backBufferHeight;
    // A zero in either dimension takes both from the window. The result is raised to at least 1,
    // because a drawable of size 0 would give an attachment that cannot be complete.
    if (width == 0 || height == 0) {
        int w = 0, h = 0;
        DrawableSize(&w, &h);
        width = static_cast<uint32_t>(std::max(w, 1));
        height = static_cast<uint32_t>(std::max(h, 1));
    }
    const uint32_t samples = MapSamples(params_.multiSampleType);
    for (auto& buffer : backBuffers_)
        buffer = MakeRenderbufferSurface(width, height, D3DFormat::A8R8G8B8, samples);
    autoDepth_.reset();
    // A requested depth buffer with a format that is not a depth format is skipped silently, which
    // leaves the depth target empty and ZEnable at 0 below.
    if (params_.enableAutoDepthStencil && IsDepthFormat(params_.autoDepthStencilFormat)) {
        autoDepth_ = MakeRenderbufferSurface(width, height, params_.autoDepthStencilFormat, samples);
    }
    current_ = 0;
    // Minus one means that nothing has been presented since the buffers were made;
    // GetFrontBufferData then gives zeros.
    front_ = -1;
    // The recorded colours described the old buffers. Kept, they would make Present clear the
    // window with a colour the new buffers do not hold.
    backBufferColour_[0].reset();
    backBufferColour_[1].reset();
    targets_[0] = backBuffers_[current_];
    for (int slot = 1; slot < 4; ++slot)
        targets_[slot].reset();
    depth_ = autoDepth_;
    viewport_ = Viewport{0, 0, width, height, 0.0f, 1.0f};
    dirty_ |= kDirtyFramebuffer | kDirtyViewport | kDirtySystem;
    // As in Direct3D 9, depth testing starts on when the device makes its own depth buffer and off
    // otherwise.
    rs_[static_cast<size_t>(RenderState::ZEnable)] = autoDepth_ ? 1 : 0;
    dirty_ |= kDirtyDepth;
}

bool Backend::CreateDevice(const PresentParameters& params) {
    params_ = params;
    MakeBackBuffers();
    // Default waits for one vertical blank per swap; the other intervals are all treated as
    // immediate.
    SDL_GL_SetSwapInterval(params.presentationInterval == PresentInterval::Default ? 1 : 0);
    if (!params.windowed) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    return true;
}

bool Backend::Reset(const PresentParameters& params) {
    // Taken before params_ is overwritten, so that the window mode is switched just when it really
    // changes.
    const bool wasWindowed = params_.windowed;
    params_ = params;
    MakeBackBuffers();
    SDL_GL_SetSwapInterval(params.presentationInterval == PresentInterval::Default ? 1 : 0);
    if (wasWindowed != params.windowed) {
        SDL_SetWindowFullscreen(window_, params.windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    return true;
}

// Gives the rate at which presents are paced. A 0 means the display does not pace them or its rate
// is unknown: another interval was asked for, the driver did not keep the swap interval, or SDL
// could not name the display mode.
int32_t Backend::DisplayRefreshRate() {
    if (params_.presentationInterval != PresentInterval::Default || SDL_GL_GetSwapInterval() == 0) return 0;
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return std::max(mode.refresh_rate, 0);
}

// gl_.framebuffer remembers what GL_FRAMEBUFFER is bound to, which saves repeated binds. Code that
// binds the read and draw targets apart sets it to UINT32_MAX, which matches no real name and so
// forces the next bind through.
void Backend::BindFramebuffer(GLuint fbo) {
    if (gl_.framebuffer == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl_.framebuffer = fbo;
}

void Backend::Blit(GLuint readFbo, const Rect& source, GLuint drawFbo, const Rect& dest, GLbitfield mask,
                   GLenum filter) {
    // Blits obey the scissor test and sRGB conversion: switch both off.
    SetEnabled(GL_SCISSOR_TEST, false, &gl_.scissor);
    // Both switches go through the cached state, and the dirty bit makes the next draw set its own
    // sRGB choice again.
    SetEnabled(GL_FRAMEBUFFER_SRGB, false, &gl_.srgb);
    dirty_ |= kDirtySrgbWrite;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo);
    glBlitFramebuffer(source.left, source.top, source.right, source.bottom, dest.left, dest.top, dest.right,
                      dest.bottom, mask, filter);
    // The read and draw targets now differ, so no single name describes the binding. Callers that
    // go on to use GL_FRAMEBUFFER must bind it again.
    gl_.framebuffer = UINT32_MAX;
    dirty_ |= kDirtyFramebuffer;
}

// backBufferColour_ holds the one colour a back buffer is known to be filled with, which lets
// Present clear the window instead of copying. Whoever changes a back buffer must drop that record
// first, or the window would show the old colour. A given surface affects its own entry; null
// affects the back buffers bound as colour targets.
void Backend::ForgetBackBufferColours(const Surface* surface) {
    for (int i = 0; i < 2; ++i) {
        const Surface* back = backBuffers_[i].get();
        if (surface != nullptr) {
            if (surface == back) backBufferColour_[i].reset();
            continue;
        }
        for (const SurfaceRef& target : targets_) {
            if (target.get() == back) backBufferColour_[i].reset();
        }
    }
}

// Shows the current back buffer and swaps. A buffer known to hold one colour becomes a clear of
// the window; another is copied, by way of a resolve when it is multisampled. An incomplete
// framebuffer skips both, yet the swap and the change of buffers still take place.
void Backend::Present() {
    ProcessDeadObjects();
    Surface* back = backBuffers_[current_].get();
    // A back buffer whose one whole clear is still pending has no storage:
    // the window is cleared with its colour without making it.
    const bool unmade =
        back->renderbuffer == 0 && back->pendingClear.has_value() && backBufferColour_[current_].has_value();
    bool complete = unmade;
    GLuint source = 0;
    if (!unmade) {
        // Storage must exist before AttachmentOf, which copies the renderbuffer name as it stands
        // at that moment.
        RealizeSurface(back);
        FramebufferKey key;
        key.color[0] = AttachmentOf(back);
        source = FramebufferFor(key, &complete);
    }
    const uint32_t width = back->desc().width;
    const uint32_t height = back->desc().height;
    const Rect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // GL resolves samples only between rectangles of the same size and place, so a multisampled
    // buffer cannot be flipped or scaled in the same blit. It is resolved into a single-sampled
    // buffer of its own size, and that one is copied to the window. The buffer is kept between
    // frames and given new storage when the size changes.
    if (complete && back->desc().samples > 0) {
        if (resolveFbo_ == 0 || resolveWidth_ != width || resolveHeight_ != height) {
            if (resolveFbo_ == 0) glGenFramebuffers(1, &resolveFbo_);
            if (resolveRenderbuffer_ == 0) glGenRenderbuffers(1, &resolveRenderbuffer_);
            glBindRenderbuffer(GL_RENDERBUFFER, resolveRenderbuffer_);
            // A blit from a multisampled source needs matching colour formats, so the target takes
            // the back buffer's own internal format.
            glRenderbufferStorage(GL_RENDERBUFFER, back->internal, static_cast<GLsizei>(width),
                                  static_cast<GLsizei>(height));
            glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      resolveRenderbuffer_);
            gl_.framebuffer = resolveFbo_;
            resolveWidth_ = width;
            resolveHeight_ = height;
        }
        Blit(source, whole, resolveFbo_, whole, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = resolveFbo_;
    }
    if (complete && back->desc().samples == 0 && backBufferColour_[current_].has_value()) {
        // The frame is one colour: the window is cleared with it (the same
        // picture as the copy, at any size).
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Framebuffer 0 was bound directly. Marking the binding unknown and dirty makes the next
        // draw bind its targets again instead of drawing to the window.
        gl_.framebuffer = UINT32_MAX;
        dirty_ |= kDirtyFramebuffer;
        SetEnabled(GL_SCISSOR_TEST, false, &gl_.scissor);
        SetEnabled(GL_FRAMEBUFFER_SRGB, false, &gl_.srgb);
        // Scissor, sRGB conversion and colour mask would each alter what the clear writes, so they
        // are neutralised. The dirty bits make the next draw restore the values it needs.
        dirty_ |= kDirtySrgbWrite | kDirtyRaster;
        if (gl_.colorMask != 0xFu) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl_.colorMask = 0xFu;
        }
        dirty_ |= kDirtyColorMask;
        float c[4];
        ColorToFloats(*backBufferColour_[current_], c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ++stats_.presentClears;
    } else if (complete) {
        ++stats_.presentCopies;
        // The window's real size, taken again at every present: the window
        // may have been resized, or may not have taken the size it was asked
        // for (SDL then reports the size asked for).
        int drawableWidth = 0, drawableHeight = 0;
        DrawableSize(&drawableWidth, &drawableHeight);
        // At equal size, nearest sampling copies the pixels exactly; linear is used when the
        // picture has to be scaled. With a drawable height of 720, the destination runs from y 720
        // down to 0, so row 0 ends up at the top of the window.
        const bool same =
            static_cast<uint32_t>(drawableWidth) == width && static_cast<uint32_t>(drawableHeight) == height;
        // The window's rows run bottom-up: flip while copying.
        Blit(source, whole, 0, Rect{0, drawableHeight, drawableWidth, 0}, GL_COLOR_BUFFER_BIT,
             same ? GL_NEAREST : GL_LINEAR);
    }
    SDL_GL_SwapWindow(window_);
    // The buffer just shown becomes the one GetFrontBufferData reads, and the exclusive or moves
    // current_ from 0 to 1 or from 1 back to 0.
    front_ = current_;
    current_ ^= 1;
}

bool Backend::GetDisplayModeFormat(D3DFormat* format) {
    *format = D3DFormat::X8R8G8B8;
    return true;
}

// Each usage bit given adds a condition, and the first one not met answers false. With no known
// bits set, a format other than Unknown passes. Blending after the pixel program is taken to work
// on every renderable format.
bool Backend::CheckDeviceFormat(D3DFormat, uint32_t usageFlags, D3DFormat format) {
    if (format == D3DFormat::Unknown) return false;
    const FormatInfo& info = LookupFormat(format);
    if ((usageFlags & usage::kRenderTarget) != 0 && !info.renderable) return false;
    if ((usageFlags & usage::kDepthStencil) != 0 && !info.depth) return false;
    if ((usageFlags & usage::kQuerySrgbRead) != 0 && info.srgbInternal == 0) return false;
    if ((usageFlags & usage::kQuerySrgbWrite) != 0 && (info.srgbInternal == 0 || !info.renderable))
        return false;
    if ((usageFlags & usage::kQueryPostPixelShaderBlending) != 0 && !info.renderable) return false;
    return true;
}

// Counts of 0 and 1 pass for a format that can be a colour or depth target. A count above the
// driver's limit is refused here, while MapSamples lowers it at creation.
bool Backend::CheckDeviceMultiSampleType(D3DFormat format, bool, uint32_t samples) {
    const FormatInfo& info = LookupFormat(format);
    if (!info.renderable && !info.depth) return false;
    return samples <= 1 || samples <= static_cast<uint32_t>(info_.maxSamples);
}

// ---------------------------------------------------------------------------
// Buffers

BufferRef Backend::MakeBuffer(uint32_t size, uint32_t usageFlags, Pool pool, bool index, bool index32) {
    // Makes the system copy alone; RealizeBuffer creates the GL buffer when it is first needed.
    // Locks therefore need no context. Running out of memory gives null, whether Allocate reports
    // it or make_shared throws.
    if (size == 0 || size > kMaxBufferBytes) return nullptr;
    try {
        auto buffer = std::make_shared<Buffer>(shared_, size, usageFlags, pool, index, index32);
        if (!buffer->cpu.Allocate(size)) return nullptr;
        return buffer;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

BufferRef Backend::CreateVertexBuffer(uint32_t size, uint32_t usageFlags, Pool pool) {
    return MakeBuffer(size, usageFlags, pool, false, false);
}

BufferRef Backend::CreateIndexBuffer(uint32_t size, uint32_t usageFlags, Pool pool, bool index32) {
    return MakeBuffer(size, usageFlags, pool, true, index32);
}

// Returns a pointer into the system copy and records the range for UnlockBuffer. A size of 0 means
// the rest of the buffer: offset 40 in a buffer of 100 bytes locks 60. An immutable buffer has
// lost its system copy after its first upload, so locking it then gives null.
void* Backend::LockBuffer(BackendBuffer* backendBuffer, uint32_t offset, uint32_t size, uint32_t flags) {
    auto* buffer = static_cast<Buffer*>(backendBuffer);
    // The offset is checked before it is subtracted from the size below; otherwise the unsigned
    // difference would wrap and let a bad range through.
    if (buffer == nullptr || buffer->cpu.empty() || offset > buffer->size) return nullptr;
    if (size == 0) size = buffer->size - offset;
    if (size > buffer->size - offset) return nullptr;
    buffer->lockOffset = offset;
    buffer->lockSize = size;
    // The discard is just noted here. It takes effect in RealizeBuffer, where the GL storage can
    // be dropped.
    if ((flags & kLockDiscard) != 0) buffer->orphan = true;
    return buffer->cpu.data() + offset;
}

void Backend::UnlockBuffer(BackendBuffer* backendBuffer) {
    auto* buffer = static_cast<Buffer*>(backendBuffer);
    // A lock size of 0 marks a buffer that is not locked, so a second unlock changes nothing.
    if (buffer == nullptr || buffer->lockSize == 0) return;
    const uint32_t begin = buffer->lockOffset;
    const uint32_t end = buffer->lockOffset + buffer->lockSize;
    // An empty dirty range has its begin at or past its end. Otherwise the two ranges grow into
    // one that covers both: 0 to 16 and 64 to 80 become 0 to 80. The bytes between are uploaded
    // too, which does no harm because the system copy holds their current values.
    if (buffer->dirtyBegin >= buffer->dirtyEnd) {
        buffer->dirtyBegin = begin;
        buffer->dirtyEnd = end;
    } else {
        buffer->dirtyBegin = std::min(buffer->dirtyBegin, begin);
        buffer->dirtyEnd = std::max(buffer->dirtyEnd, end);
    }
    buffer->lockSize = 0;
}

void Backend::RealizeBuffer(Buffer* buffer) {
    // Nothing to do when the GL buffer exists and no unlock has touched the copy since the last
    // upload. Must run with the context current, after the writer has unlocked.
    if (buffer->name != 0 && buffer->dirtyBegin >= buffer->dirtyEnd) return;
    const GLenum glUsage = (buffer->usageFlags & usage::kDynamic) != 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
    if (buffer->name == 0) {
        glGenBuffers(1, &buffer->name);
        // The copy-write target is used because binding there changes neither the vertex array's
        // index buffer nor the array buffer binding.
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
        // The first upload sends the whole system copy, whatever the dirty range says.
        glBufferData(GL_COPY_WRITE_BUFFER, buffer->size, buffer->cpu.empty() ? nullptr : buffer->cpu.data(),
                     glUsage);
        stats_.uploadBytes += buffer->size;
    } else {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
        const uint32_t bytes = buffer->dirtyEnd - buffer->dirtyBegin;
        const uint8_t* written = buffer->cpu.data() + buffer->dirtyBegin;
        // A discarding lock drops the old contents through the map instead
        // of asking for new storage: the driver may keep the storage when no
        // draw reads it any more. (Mesa's software renderer, whose draws have
        // read their vertices already, otherwise allocates and zeroes a new
        // block for every discard: a sixth of a race frame's time there.)
        void* mapped = buffer->orphan ? glMapBufferRange(GL_COPY_WRITE_BUFFER, buffer->dirtyBegin, bytes,
                                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT)
                                      : nullptr;
        // The map is tried just for a discarding lock, so null here means either an ordinary
        // update or a map that failed.
        if (mapped != nullptr) {
            std::memcpy(mapped, written, bytes);
            // A store lost while mapped (GL_FALSE) is written again.
            if (glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_FALSE)
                glBufferSubData(GL_COPY_WRITE_BUFFER, buffer->dirtyBegin, bytes, written);
        } else {
            // If the map failed, a null glBufferData drops the old contents instead. It has to
            // come before the write, which fills the new storage.
            if (buffer->orphan) glBufferData(GL_COPY_WRITE_BUFFER, buffer->size, nullptr, glUsage);
            glBufferSubData(GL_COPY_WRITE_BUFFER, buffer->dirtyBegin, bytes, written);
        }
        stats_.uploadBytes += buffer->dirtyEnd - buffer->dirtyBegin;
    }
    ++stats_.bufferUploads;
    // Equal ends make the range empty again, the state UnlockBuffer and the test at the top look
    // for.
    buffer->dirtyBegin = buffer->dirtyEnd = 0;
    buffer->orphan = false;
    // Written once: the system copy is no longer needed.
    if ((buffer->usageFlags & usage::kImmutable) != 0) {
        buffer->cpu.Free();
    }
}

// ---------------------------------------------------------------------------
// Textures and surfaces

TextureRef Backend::MakeTexture(GLenum target, uint32_t width, uint32_t height, uint32_t levels,
                                uint32_t faces, uint32_t usageFlags, D3DFormat format, Pool pool) {
    // Checks no sizes itself; CreateTexture and CreateCubeTexture do that before they call it. No
    // GL object is made here.
    const FormatInfo& info = LookupFormat(format);
    try {
        auto texture = std::make_shared<Texture>(shared_, target, width, height, levels, faces, format,
                                                 usageFlags, pool);
        texture->srgbStorage = SrgbStorageFor(info, usageFlags);
        // A compressed format the driver cannot take keeps its blocks in the system copy, so locks
        // see the same layout either way. The blocks are turned into pixels at upload.
        texture->decodeOnCpu = info.compressed && !info_.s3tc;
        // Render targets and depth textures are never locked: no system copy.
        if ((usageFlags & (usage::kRenderTarget | usage::kDepthStencil)) == 0) {
            // One zero-filled byte array per face and level, so a level that is not written is
            // uploaded as zeros. A 256 x 256 DXT1 level takes 64 x 64 blocks of 8 bytes, 32768 in
            // all.
            texture->cpu.resize(static_cast<size_t>(levels) * faces);
            for (uint32_t face = 0; face < faces; ++face) {
                for (uint32_t level = 0; level < levels; ++level) {
                    texture->cpu[texture->Index(face, level)].assign(
                        ComputeLevelLayout(format, width, height, level).size, 0);
                }
            }
            // The flags start clear because the first upload takes every level regardless of them.
            texture->dirty.assign(static_cast<size_t>(levels) * faces, 0);
        }
        return texture;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

TextureRef Backend::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usageFlags,
                                  D3DFormat format, Pool pool) {
    const FormatInfo& info = LookupFormat(format);
    const bool target = (usageFlags & usage::kRenderTarget) != 0;
    const bool depth = (usageFlags & usage::kDepthStencil) != 0;
    const auto limit = static_cast<uint32_t>(info_.maxTextureSize);
    // A level count of 0 is refused, not read as a full chain; 256 x 64 accepts 1 to 9 levels.
    // Depth usage and depth formats must come together: either one without the other gives null.
    if (format == D3DFormat::Unknown || width == 0 || height == 0 || width > limit || height > limit ||
        levels < 1 || levels > FullLevelCount(width, height) || (target && !info.renderable) ||
        depth != info.depth) {
        return nullptr;
    }
    return MakeTexture(GL_TEXTURE_2D, width, height, levels, 1, usageFlags, format, pool);
}

TextureRef Backend::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usageFlags, D3DFormat format,
                                      Pool pool) {
    const FormatInfo& info = LookupFormat(format);
    const bool target = (usageFlags & usage::kRenderTarget) != 0;
    // Cube textures are colour only, so both a depth format and depth usage are refused. The one
    // edge serves as width and height of six faces.
    if (format == D3DFormat::Unknown || info.depth || edge == 0 ||
        edge > static_cast<uint32_t>(info_.maxTextureSize) || levels < 1 ||
        levels > FullLevelCount(edge, edge) || (target && !info.renderable) ||
        (usageFlags & usage::kDepthStencil) != 0) {
        return nullptr;
    }
    return MakeTexture(GL_TEXTURE_CUBE_MAP, edge, edge, levels, 6, usageFlags, format, pool);
}

SurfaceRef Backend::CreateRenderTarget(uint32_t width, uint32_t height, D3DFormat format, uint32_t samples) {
    const FormatInfo& info = LookupFormat(format);
    const auto limit = static_cast<uint32_t>(info_.maxTextureSize);
    // The sizes are limited by the maximum texture size, though the surface is a renderbuffer. The
    // sample count is not a reason to refuse: MapSamples fits it to the driver.
    if (!info.renderable || width == 0 || height == 0 || width > limit || height > limit) return nullptr;
    return MakeRenderbufferSurface(width, height, format, MapSamples(samples));
}

SurfaceRef Backend::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFormat format,
                                              uint32_t samples, bool) {
    const FormatInfo& info = LookupFormat(format);
    const auto limit = static_cast<uint32_t>(info_.maxTextureSize);
    if (!info.depth || width == 0 || height == 0 || width > limit || height > limit) return nullptr;
    return MakeRenderbufferSurface(width, height, format, MapSamples(samples));
}

LockedRect Backend::LockRect(BackendTexture* backendTexture, uint32_t face, uint32_t level, uint32_t) {
    auto* texture = static_cast<Texture*>(backendTexture);
    if (texture == nullptr || !texture->HasSystemCopy() || face >= texture->faces ||
        level >= texture->levels) {
        return {};
    }
    // The returned pointer leads into the system copy. For DXT formats the pitch is that of a row
    // of blocks, so a caller advances four pixel rows with each pitch. Textures without a system
    // copy give an empty result above.
    const LevelLayout layout = ComputeLevelLayout(texture->format, texture->width, texture->height, level);
    return LockedRect{static_cast<int32_t>(layout.pitch), texture->cpu[texture->Index(face, level)].data()};
}

void Backend::UnlockRect(BackendTexture* backendTexture, uint32_t face, uint32_t level) {
    auto* texture = static_cast<Texture*>(backendTexture);
    if (texture == nullptr || !texture->HasSystemCopy() || face >= texture->faces || level >= texture->levels)
        return;
    // The flag covers the whole level, however little was written, and RealizeTexture uploads it
    // in full. anyDirty lets that method return at once for unchanged textures without looking at
    // the single flags.
    texture->dirty[texture->Index(face, level)] = 1;
    texture->anyDirty = true;
}

SurfaceRef Backend::GetSurfaceLevel(const TextureRef& backendTexture, uint32_t face, uint32_t level) {
    auto texture = std::static_pointer_cast<Texture>(backendTexture);
    // Each call makes a new Surface, so two requests for the same level give different objects.
    // The surface holds a reference to its texture and keeps it alive, even when the caller lets
    // the texture go.
    if (!texture || face >= texture->faces || level >= texture->levels) return nullptr;
    const LevelLayout layout = ComputeLevelLayout(texture->format, texture->width, texture->height, level);
    auto surface = std::make_shared<Surface>(shared_, Surface::Kind::TextureLevel,
                                             SurfaceDesc{layout.width, layout.height, texture->format, 0});
    surface->face = face;
    surface->level = level;
    surface->depth = texture->info->depth;
    surface->stencil = texture->info->stencil;
    surface->srgbStorage = texture->srgbStorage;
    surface->texture = std::move(texture);
    return surface;
}

// Brings the GL texture up to date with the system copy. The first call creates it and defines
// every face and level, since a texture with an undefined level would be incomplete; later calls
// upload the dirty levels alone. It works on the scratch unit and leaves that unit active.
void Backend::RealizeTexture(Texture* texture) {
    if (texture->name != 0 && !texture->anyDirty) return;
    const FormatInfo& info = *texture->info;
    GLenum internal = texture->srgbStorage ? info.srgbInternal : info.internal;
    // Decoded pixels are four bytes each for DXT1 and DXT5 alike, so both use the same 32-bit
    // storage.
    if (texture->decodeOnCpu) internal = texture->srgbStorage ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    activeUnit_ = kScratchUnit;
    const bool allocate = texture->name == 0;
    if (allocate) {
        glGenTextures(1, &texture->name);
        glBindTexture(texture->target, texture->name);
        glTexParameteri(texture->target, GL_TEXTURE_BASE_LEVEL, 0);
        // A texture with fewer levels than its filter wants must not sample
        // as incomplete (black).
        glTexParameteri(texture->target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(texture->levels - 1));
        // The swizzle belongs to the format's own storage. Decoded pixels already have their four
        // channels in place and keep GL's default order.
        if (!texture->decodeOnCpu) glTexParameteriv(texture->target, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
    } else {
        glBindTexture(texture->target, texture->name);
    }
    std::vector<uint8_t> decoded;
    for (uint32_t face = 0; face < texture->faces; ++face) {
        // The six cube face targets are consecutive values in GL, starting at positive X, so the
        // face number can be added.
        const GLenum target =
            texture->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        for (uint32_t level = 0; level < texture->levels; ++level) {
            const size_t index = texture->Index(face, level);
            // The size test covers textures with no dirty flags, such as render targets, whose
            // levels have nothing to upload again.
            if (!allocate && (index >= texture->dirty.size() || texture->dirty[index] == 0)) continue;
            const LevelLayout layout =
                ComputeLevelLayout(texture->format, texture->width, texture->height, level);
            const auto w = static_cast<GLsizei>(layout.width);
            const auto h = static_cast<GLsizei>(layout.height);
            // A null pointer makes glTexImage2D allocate storage with undefined contents, which is
            // what a render target or depth texture starts with.
            const uint8_t* data = texture->HasSystemCopy() ? texture->cpu[index].data() : nullptr;
            if (info.compressed && !texture->decodeOnCpu) {
                const auto size = static_cast<GLsizei>(layout.size);
                if (allocate) {
                    glCompressedTexImage2D(target, static_cast<GLint>(level), internal, w, h, 0, size, data);
                } else {
                    glCompressedTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, internal, size,
                                              data);
                }
            } else if (texture->decodeOnCpu) {
                const uint8_t* pixels = nullptr;
                if (data != nullptr) {
                    decoded.resize(static_cast<size_t>(layout.width) * layout.height * 4);
                    // Only the two block formats are decoded here, and both always decode.
                    if (DecodeDxtLevel(texture->format, data, layout.width, layout.height, decoded.data()))
                        pixels = decoded.data();
                }
                if (allocate) {
                    // GL_BGRA with bytes matches the order DecodeDxtLevel writes; GL_RGBA here
                    // would swap red and blue.
                    glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(internal), w, h, 0,
                                 GL_BGRA, GL_UNSIGNED_BYTE, pixels);
                } else {
                    glTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                                    pixels);
                }
            } else if (allocate) {
                glTexImage2D(target, static_cast<GLint>(level), static_cast<GLint>(internal), w, h, 0,
                             info.format, info.type, data);
            } else {
                glTexSubImage2D(target, static_cast<GLint>(level), 0, 0, w, h, info.format, info.type, data);
            }
            // Counts the bytes of the stored layout. A 256 x 256 DXT1 level decoded on the CPU
            // adds 32768, although 262144 bytes go to GL.
            if (data != nullptr) stats_.uploadBytes += layout.size;
            if (index < texture->dirty.size()) texture->dirty[index] = 0;
        }
    }
    texture->anyDirty = false;
    ++stats_.textureUploads;
    // The texture is written once, so the system copy and its flags are released. Later locks find
    // no system copy and return an empty result.
    if ((texture->usageFlags & usage::kImmutable) != 0) {
        texture->cpu.clear();
        texture->cpu.shrink_to_fit();
        texture->dirty.clear();
    }
}

// Makes sure the GL storage behind a surface exists and is current. A texture level realizes its
// whole texture, a renderbuffer is made once, and a plain surface has no GL side. It can change
// framebuffer bindings, so it must run before a caller starts attaching things.
void Backend::RealizeSurface(Surface* surface) {
    if (surface->kind == Surface::Kind::TextureLevel) {
        RealizeTexture(surface->texture.get());
    } else if (surface->kind == Surface::Kind::Renderbuffer && surface->renderbuffer == 0) {
        glGenRenderbuffers(1, &surface->renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        const auto w = static_cast<GLsizei>(surface->desc().width);
        const auto h = static_cast<GLsizei>(surface->desc().height);
        if (surface->desc().samples > 0) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(surface->desc().samples),
                                             surface->internal, w, h);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, surface->internal, w, h);
        }
        ++stats_.renderbuffersMade;
        // New storage has undefined contents, so a clear recorded while there was none is carried
        // out now. The record is removed first, which marks the clear as done.
        if (surface->pendingClear.has_value()) {
            const uint32_t color = *surface->pendingClear;
            surface->pendingClear.reset();
            ClearWhole(surface, color);
        }
    }
}

// Fills a colour renderbuffer that already has storage. The clear values and state are put in
// place here, and the dirty bits make the next draw send its own again.
void Backend::ClearWhole(Surface* surface, uint32_t color) {
    glBindFramebuffer(GL_FRAMEBUFFER, scratchDraw_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->renderbuffer);
    // The state the clear would have had: no scissor, every channel written,
    // no conversion (a pending clear never converts).
    SetEnabled(GL_SCISSOR_TEST, false, &gl_.scissor);
    SetEnabled(GL_FRAMEBUFFER_SRGB, false, &gl_.srgb);
    if (gl_.colorMask != 0xFu) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.colorMask = 0xFu;
    }
    dirty_ |= kDirtyRaster | kDirtySrgbWrite | kDirtyColorMask | kDirtyFramebuffer;
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    // Leave nothing attached to the scratch framebuffer.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    gl_.framebuffer = UINT32_MAX;
}

// Describes how a surface attaches, by the GL name it has now. RealizeSurface must have run
// before, or the name may still be 0. A plain surface matches neither branch and leaves the
// attachment as initialised.
Backend::Attachment Backend::AttachmentOf(Surface* surface) {
    Attachment a;
    if (surface->kind == Surface::Kind::TextureLevel) {
        const Texture* texture = surface->texture.get();
        a.kind = GL_TEXTURE;
        a.name = texture->name;
        a.level = static_cast<GLint>(surface->level);
        a.target = texture->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface->face
                                                          : GL_TEXTURE_2D;
    } else if (surface->kind == Surface::Kind::Renderbuffer) {
        a.kind = GL_RENDERBUFFER;
        a.name = surface->renderbuffer;
    }
    return a;
}

// Acts on whatever GL_FRAMEBUFFER is bound to, so the caller binds the target first. An attachment
// of another kind changes nothing.
void Backend::Attach(GLenum point, const Attachment& attachment) {
    if (attachment.kind == GL_TEXTURE) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, attachment.target, attachment.name, attachment.level);
    } else if (attachment.kind == GL_RENDERBUFFER) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, attachment.name);
    }
}

void Backend::Detach(GLenum point, Surface* surface) {
    // Attaching name 0 removes what is there. The scratch framebuffers are emptied this way so
    // that they do not hold on to a texture or renderbuffer that is deleted later.
    const Attachment attached = AttachmentOf(surface);
    Attach(point, Attachment{attached.kind, 0, 0, attached.target});
}

// Finds or builds the framebuffer for a set of attachments. The key holds GL names, so
// ProcessDeadObjects must remove entries whose names die. Incomplete ones are kept as well, which
// logs the problem once and not at every use. A found entry is not bound, while a new one is left
// bound.
GLuint Backend::FramebufferFor(const FramebufferKey& key, bool* complete) {
    for (const FramebufferEntry& entry : framebuffers_) {
        if (entry.key == key) {
            *complete = entry.complete;
            return entry.fbo;
        }
    }
    FramebufferEntry entry;
    entry.key = key;
    glGenFramebuffers(1, &entry.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, entry.fbo);
    gl_.framebuffer = entry.fbo;
    GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 0;
    for (GLuint i = 0; i < 4; ++i) {
        if (key.color[i].kind == 0) continue;
        Attach(GL_COLOR_ATTACHMENT0 + i, key.color[i]);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        // The count reaches to the highest slot in use, with gaps left as GL_NONE. Targets 0 and 2
        // give a list of attachment 0, none, attachment 2 and a count of 3, so output 2 of the
        // program still lands in slot 2.
        count = static_cast<GLsizei>(i + 1);
    }
    if (key.depth.kind != 0)
        Attach(key.depthHasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, key.depth);
    // With depth alone, one GL_NONE entry is passed so that colour output is switched off.
    glDrawBuffers(std::max<GLsizei>(count, 1), drawBuffers);
    // A read buffer that names a missing attachment makes a framebuffer incomplete in OpenGL 3.3,
    // so a missing target 0 needs GL_NONE.
    glReadBuffer(key.color[0].kind != 0 ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    entry.complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!entry.complete) LogLine("GL: framebuffer incomplete (0x%04X)\n", status);
    ++stats_.framebuffersMade;
    framebuffers_.push_back(entry);
    *complete = entry.complete;
    return entry.fbo;
}

bool Backend::StretchRect(BackendSurface* sourceSurface, const Rect* sourceRect, BackendSurface* destSurface,
                          const Rect* destRect) {
    auto* source = static_cast<Surface*>(sourceSurface);
    auto* dest = static_cast<Surface*>(destSurface);
    // Plain surfaces live in system memory, where a blit cannot reach them, and colour cannot be
    // copied to depth or back.
    if (source == nullptr || dest == nullptr || source->kind == Surface::Kind::Plain ||
        dest->kind == Surface::Kind::Plain || source->depth != dest->depth) {
        return false;
    }
    ProcessDeadObjects();
    // Realizing a surface may carry out a pending clear through scratchDraw_. Both surfaces are
    // therefore realized before anything is attached to the scratch framebuffers.
    RealizeSurface(source);
    RealizeSurface(dest);
    const GLenum point = AttachPointOf(source);
    const GLenum destPoint = AttachPointOf(dest);
    glBindFramebuffer(GL_FRAMEBUFFER, scratchRead_);
    Attach(point, AttachmentOf(source));
    glBindFramebuffer(GL_FRAMEBUFFER, scratchDraw_);
    Attach(destPoint, AttachmentOf(dest));
    const Rect wholeSource{0, 0, static_cast<int32_t>(source->desc().width),
                           static_cast<int32_t>(source->desc().height)};
    const Rect wholeDest{0, 0, static_cast<int32_t>(dest->desc().width),
                         static_cast<int32_t>(dest->desc().height)};
    // Stencil is copied along with depth when the source has it. The copy uses nearest sampling
    // for each mask, which GL demands for depth and stencil.
    const GLbitfield mask = source->depth
                                ? (GL_DEPTH_BUFFER_BIT | (source->stencil ? GL_STENCIL_BUFFER_BIT : 0u))
                                : GL_COLOR_BUFFER_BIT;
    // The destination gets new contents, so if it is a back buffer its recorded colour no longer
    // holds.
    ForgetBackBufferColours(dest);
    Blit(scratchRead_, sourceRect != nullptr ? *sourceRect : wholeSource, scratchDraw_,
         destRect != nullptr ? *destRect : wholeDest, mask, GL_NEAREST);
    // Leave nothing attached to the scratch framebuffers.
    glBindFramebuffer(GL_FRAMEBUFFER, scratchRead_);
    Detach(point, source);
    glBindFramebuffer(GL_FRAMEBUFFER, scratchDraw_);
    Detach(destPoint, dest);
    gl_.framebuffer = UINT32_MAX;
    dirty_ |= kDirtyFramebuffer;
    return true;
}

SurfaceRef Backend::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFormat format) {
    // A plain surface is just an array of pixels in B, G, R, A order, starting as zeros. The size
    // limit keeps it at no more than 16384 x 16384 x 4 bytes, which is 1 GiB.
    if (width == 0 || height == 0 || format != D3DFormat::A8R8G8B8 || width > 16384 || height > 16384)
        return nullptr;
    auto surface =
        std::make_shared<Surface>(shared_, Surface::Kind::Plain, SurfaceDesc{width, height, format, 0});
    surface->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    return surface;
}

bool Backend::GetFrontBufferData(BackendSurface* backendSurface) {
    auto* surface = static_cast<Surface*>(backendSurface);
    if (surface == nullptr || surface->kind != Surface::Kind::Plain) return false;
    // Cleared first, so the area outside the front buffer is zero when the surface is larger.
    // Before the first present the result is all zeros and still counts as success.
    std::fill(surface->pixels.begin(), surface->pixels.end(), uint8_t{0});
    if (front_ < 0) return true;
    Surface* front = backBuffers_[front_].get();
    // The front buffer may have been presented by clearing the window, without storage of its own.
    // Realizing it now makes the storage and carries out the pending clear, so the right colour is
    // read.
    RealizeSurface(front);
    FramebufferKey key;
    key.color[0] = AttachmentOf(front);
    bool complete = false;
    GLuint fbo = FramebufferFor(key, &complete);
    if (!complete) return false;
    const uint32_t width = std::min(front->desc().width, surface->desc().width);
    const uint32_t height = std::min(front->desc().height, surface->desc().height);
    // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved first. The
    // resolve target is the one Present made for a buffer of this kind.
    if (front->desc().samples > 0) {
        if (resolveFbo_ == 0) return false;
        const Rect whole{0, 0, static_cast<int32_t>(front->desc().width),
                         static_cast<int32_t>(front->desc().height)};
        Blit(fbo, whole, resolveFbo_, whole, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        fbo = resolveFbo_;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl_.framebuffer = fbo;
    dirty_ |= kDirtyFramebuffer;
    std::vector<uint8_t> rows(static_cast<size_t>(width) * height * 4);
    // No flip is needed: row 0 of a back buffer is already the top of the image, as it is in the
    // surface.
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA, GL_UNSIGNED_BYTE,
                 rows.data());
    // The two row lengths can differ, so rows are copied one at a time. A 640-pixel front buffer
    // in an 800-pixel surface copies 2560 bytes per row and steps 3200 in the destination.
    const size_t pitch = static_cast<size_t>(surface->desc().width) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(surface->pixels.data() + y * pitch, rows.data() + static_cast<size_t>(y) * width * 4,
                    static_cast<size_t>(width) * 4);
    }
    return true;
}

bool Backend::SaveSurfaceToBmp(const std::string& nativePath, BackendSurface* backendSurface) {
    auto* surface = static_cast<Surface*>(backendSurface);
    if (surface == nullptr || surface->kind != Surface::Kind::Plain || nativePath.empty()) return false;
    const auto width = static_cast<int>(surface->desc().width);
    const auto height = static_cast<int>(surface->desc().height);
    // SDL borrows the pixel array here and does not copy it. ARGB8888 names a packed 32-bit value,
    // which on a little-endian machine lies in memory as B, G, R, A, the order of the surface.
    SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormatFrom(surface->pixels.data(), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (argb == nullptr) return false;
    // A plain 24-bit bitmap: the alpha of a frame means nothing on screen.
    SDL_Surface* bgr = SDL_ConvertSurfaceFormat(argb, SDL_PIXELFORMAT_BGR24, 0);
    SDL_FreeSurface(argb);
    if (bgr == nullptr) return false;
    const bool ok = SDL_SaveBMP(bgr, nativePath.c_str()) == 0;
    if (!ok) LogLine("Screenshot: %s\n", SDL_GetError());
    SDL_FreeSurface(bgr);
    return ok;
}

// Gives tightly packed B, G, R, A bytes from row 0 down. A plain surface is copied straight from
// memory; other colour surfaces go through ReadColour. Depth surfaces are refused.
bool Backend::ReadPixels(Surface* surface, std::vector<uint8_t>* pixels) {
    if (surface == nullptr || surface->depth) return false;
    if (surface->kind == Surface::Kind::Plain) {
        *pixels = surface->pixels;
        return true;
    }
    return ReadColour(surface, GL_BGRA, GL_UNSIGNED_BYTE, 4, pixels);
}

bool Backend::ReadFloats(Surface* surface, std::vector<float>* values) {
    if (surface == nullptr || surface->depth || surface->kind == Surface::Kind::Plain) return false;
    std::vector<uint8_t> bytes;
    // Each pixel is four floats in R, G, B, A order, 16 bytes, so 640 x 480 gives 4915200 bytes.
    // They arrive as bytes and are moved with memcpy, which needs no float alignment of the
    // source.
    if (!ReadColour(surface, GL_RGBA, GL_FLOAT, 4 * sizeof(float), &bytes)) return false;
    values->assign(bytes.size() / sizeof(float), 0.0f);
    std::memcpy(values->data(), bytes.data(), values->size() * sizeof(float));
    return true;
}

// Reads a colour surface by way of a temporary single-sampled renderbuffer, since glReadPixels
// cannot read multisampled storage directly. Callers must pass the pixel size that fits the format
// and type, because it sets the size of the output array.
bool Backend::ReadColour(Surface* surface, GLenum format, GLenum type, size_t pixelSize,
                         std::vector<uint8_t>* pixels) {
    const uint32_t width = surface->desc().width;
    const uint32_t height = surface->desc().height;
    ProcessDeadObjects();
    RealizeSurface(surface);
    // Copy into a plain single-sampled target of the same format, then read.
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    const FormatInfo& info = LookupFormat(surface->desc().format);
    // The temporary buffer repeats the surface's storage, sRGB or not, because a resolve requires
    // equal formats and the values should arrive unconverted.
    glRenderbufferStorage(GL_RENDERBUFFER, surface->srgbStorage ? info.srgbInternal : info.internal,
                          static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, scratchRead_);
    Attach(GL_COLOR_ATTACHMENT0, AttachmentOf(surface));
    glBindFramebuffer(GL_FRAMEBUFFER, scratchDraw_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    const Rect whole{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    Blit(scratchRead_, whole, scratchDraw_, whole, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Blit left scratchRead_ bound for reading. Binding scratchDraw_ to both targets makes
    // glReadPixels take the copy.
    glBindFramebuffer(GL_FRAMEBUFFER, scratchDraw_);
    pixels->assign(static_cast<size_t>(width) * height * pixelSize, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), format, type,
                 pixels->data());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, scratchRead_);
    Detach(GL_COLOR_ATTACHMENT0, surface);
    // Deleted at once, not queued: this method made the renderbuffer and has just detached it. The
    // surface is detached from the read framebuffer as well.
    glDeleteRenderbuffers(1, &renderbuffer);
    gl_.framebuffer = UINT32_MAX;
    dirty_ |= kDirtyFramebuffer;
    return true;
}

// ---------------------------------------------------------------------------
// Programs and layouts

DeclarationRef Backend::CreateVertexDeclaration(const DeclElement* elements, uint32_t count) {
    // Keeps the full element list and builds from it the attributes GL can use. An element on
    // stream 16 or above, or with a usage that has no attribute location, is skipped and does not
    // make the call fail.
    if (elements == nullptr || count == 0) return nullptr;
    auto declaration = std::make_shared<Declaration>();
    declaration->elements.assign(elements, elements + count);
    for (uint32_t i = 0; i < count; ++i) {
        const DeclElement& e = elements[i];
        if (e.type == DeclType::Unused || e.stream >= 16) continue;
        const int location = AttributeLocation(e.usage, e.usageIndex);
        if (location < 0) continue;
        AttribFormat format{};
        switch (e.type) {
            // The fields are component count, component type and whether integers are scaled to
            // the range of a normalised value. A byte of 255 becomes 1.0 for UByte4N, while UByte4
            // leaves the scaling off.
            case DeclType::Float1:
                format = {1, GL_FLOAT, GL_FALSE};
                break;
            case DeclType::Float2:
                format = {2, GL_FLOAT, GL_FALSE};
                break;
            case DeclType::Float3:
                format = {3, GL_FLOAT, GL_FALSE};
                break;
            case DeclType::Float4:
                format = {4, GL_FLOAT, GL_FALSE};
                break;
            case DeclType::Float16x2:
                format = {2, GL_HALF_FLOAT, GL_FALSE};
                break;
            case DeclType::Float16x4:
                format = {4, GL_HALF_FLOAT, GL_FALSE};
                break;
            case DeclType::Dec3N:
                // GL takes this packed type with four components, so the 2-bit one comes along
                // with the three of 10 bits.
                format = {4, GL_INT_2_10_10_10_REV, GL_TRUE};
                break;
            case DeclType::Short2N:
                format = {2, GL_SHORT, GL_TRUE};
                break;
            case DeclType::UByte4N:
                format = {4, GL_UNSIGNED_BYTE, GL_TRUE};
                break;
            case DeclType::UByte4:
                format = {4, GL_UNSIGNED_BYTE, GL_FALSE};
                break;
            case DeclType::D3DColor:
                // GL_BGRA in place of a count makes GL swap red and blue, so a colour stored as B,
                // G, R, A reaches the program as red, green, blue, alpha. GL allows it just for
                // normalised data.
                format = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
                break;
            // Already skipped above. This continue belongs to the loop, so the element adds no
            // attribute.
            case DeclType::Unused:
                continue;
        }
        declaration->attribs.push_back({e.stream, e.offset, static_cast<GLuint>(location), format});
        // One bit per stream in use: streams 0 and 2 give 5.
        declaration->streamMask |= 1u << e.stream;
    }
    return declaration;
}

namespace {

// Builds the GLSL source and collects what linking needs later: sampler names with their stages,
// and which stages do comparisons. It does not compile.
std::shared_ptr<Shader> MakeShader(const std::shared_ptr<Shared>& shared, const ShaderCode& code,
                                   const GlBackendInfo& info) {
    auto shader =
        std::make_shared<Shader>(shared, code.stage, BuildShaderSource(code, info.comparisonShareInSampler));
    for (uint32_t i = 0; i < code.constantCount; ++i) {
        const ShaderConstantDesc& d = code.constants[i];
        if (d.registerSet == ConstantRegisterSet::Sampler && d.name != nullptr) {
            shader->samplers.emplace_back(d.name, d.registerIndex);
        }
        // Single bools of a pixel shader become switches while there is room. Arrays and bools
        // past kMaxSwitches are not listed, so SwitchVariant does not fix their values.
        if (d.registerSet == ConstantRegisterSet::Bool && d.name != nullptr && d.elements <= 1 &&
            code.stage == ShaderStage::Pixel && info.switchesInProgram &&
            shader->switches.size() < kMaxSwitches) {
            shader->switches.emplace_back(d.name, d.registerIndex);
        }
    }
    shader->compareStages = ComparisonStages(code);
    return shader;
}

}  // namespace

// Returns the copy of a pixel shader whose switches are fixed to the bool registers set now. Bit i
// of the mask stands for switch i, not for its register: with three switches of which the first
// and third are on, the mask is 5. A register outside the range counts as off.
Shader* Backend::SwitchVariant(Shader* ps) {
    if (ps->switches.empty()) return ps;
    uint32_t on = 0;
    for (size_t i = 0; i < ps->switches.size(); ++i) {
        const uint32_t reg = ps->switches[i].second;
        if (reg < kBoolRegisterCount && pixelBools_[reg] != 0) on |= 1u << i;
    }
    // The copies belong to the shader they came from, so the returned pointer lasts as long as
    // that shader does.
    for (const auto& [mask, variant] : ps->variants) {
        if (mask == on) return variant.get();
    }
    auto variant = std::make_shared<Shader>(shared_, ps->stage, FixSwitches(ps->source, ps->switches, on));
    // The copy gets what ProgramFor reads from a shader. Its switch list stays empty, so passing a
    // copy to this method gives the same copy back.
    variant->samplers = ps->samplers;
    variant->compareStages = ps->compareStages;
    ps->variants.emplace_back(on, variant);
    return variant.get();
}

bool Backend::Compile(Shader* shader) {
    // Counted while neither outcome is recorded, so asking again for a shader that has compiled or
    // failed does not count twice.
    if (!shader->compiled && !shader->failed) ++stats_.shadersCompiled;
    return CompileShader(shader);
}

ShaderRef Backend::CreateShaderOf(const ShaderCode& code, ShaderStage stage) {
    // Code for the other stage is refused. A shader made away from the render thread is not
    // compiled here; ProgramFor compiles it at the first link, and an error shows up there as a
    // pair that is not ok.
    if (code.stage != stage) return nullptr;
    std::shared_ptr<Shader> shader = MakeShader(shared_, code, info_);
    // Compiled now (on the render thread) so that a broken program is
    // refused at creation, unless compiles wait for the first link.
    if (OnRenderThread() && !compileAtFirstLink_ && !Compile(shader.get())) return nullptr;
    return shader;
}

ShaderRef Backend::CreateVertexShader(const ShaderCode& code) {
    return CreateShaderOf(code, ShaderStage::Vertex);
}

ShaderRef Backend::CreatePixelShader(const ShaderCode& code) {
    return CreateShaderOf(code, ShaderStage::Pixel);
}

// Finds or links the program of a shader pair. The key has the vertex shader's id in the upper 32
// bits and the pixel shader's in the lower: ids 2 and 5 give 0x200000005. A pair that fails is
// stored with ok false, so it is not tried again at every draw. Linking a new pair changes the
// bound program.
Backend::Program* Backend::ProgramFor(Shader* vs, Shader* ps) {
    const uint64_t key = (static_cast<uint64_t>(vs->id()) << 32) | ps->id();
    auto it = programs_.find(key);
    if (it != programs_.end()) return &it->second;
    Program program;
    program.compareStages = vs->compareStages | ps->compareStages;
    // A binary kept from an earlier run, when the driver takes it; one it
    // refuses is forgotten and the pair linked from its sources.
    const ProgramCacheKey cacheKey =
        programCache_ != nullptr ? ProgramCache::KeyOf(vs->source, ps->source) : ProgramCacheKey{};
    bool fromCache = false;
    if (programCache_ != nullptr) {
        // The cache is loaded no later than the first lookup, so Find sees what an earlier run
        // stored.
        programCache_->LoadNow();
        if (const ProgramBinary* binary = programCache_->Find(cacheKey)) {
            program.name = glCreateProgram();
            glProgramBinary(program.name, binary->format, binary->bytes.data(),
                            static_cast<GLsizei>(binary->bytes.size()));
            GLint ok = GL_FALSE;
            glGetProgramiv(program.name, GL_LINK_STATUS, &ok);
            if (ok == GL_TRUE) {
                fromCache = true;
            } else {
                // A refused binary can raise a GL error. It is an expected outcome, so it is
                // cleared before TakeErrors can count it.
                while (glGetError() != GL_NO_ERROR) {
                }
                glDeleteProgram(program.name);
                program.name = 0;
                programCache_->Forget(cacheKey);
            }
        }
    }
    // A program taken from the cache skips both compiles; its shaders may stay uncompiled for
    // good. If a compile fails, the program keeps name 0 and ok false.
    if (fromCache || (Compile(vs) && Compile(ps))) {
        GLint ok = GL_TRUE;
        if (!fromCache) {
            program.name = glCreateProgram();
            glAttachShader(program.name, vs->name);
            glAttachShader(program.name, ps->name);
            // The hint affects the next link, so it must be set before glLinkProgram.
            if (programCache_ != nullptr)
                glProgramParameteri(program.name, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
            glLinkProgram(program.name);
            glGetProgramiv(program.name, GL_LINK_STATUS, &ok);
            if (ok == GL_TRUE && programCache_ != nullptr) KeepProgramBinary(program.name, cacheKey);
        }
        if (ok != GL_TRUE) {
            char log[2048] = {};
            glGetProgramInfoLog(program.name, sizeof(log), nullptr, log);
            LogLine("GL: programs do not link:\n%s\n", log);
            {
                // TakeProgramLog empties the same string under this mutex.
                std::lock_guard lock(shared_->mutex);
                shared_->programLog = log;
            }
            glDeleteProgram(program.name);
            program.name = 0;
        } else {
            program.ok = true;
            // glUniform1i below writes to the program in use, so it is bound now and the cached
            // name is kept in step.
            glUseProgram(program.name);
            gl_.program = program.name;
            // The order gives the binding points and must match the buffers bound in Init. A block
            // the linker removed has no index and is skipped.
            const char* blocks[5] = {"bm_System", "bm_VertexFloats", "bm_VertexBools", "bm_PixelFloats",
                                     "bm_PixelBools"};
            for (GLuint i = 0; i < 5; ++i) {
                const GLuint index = glGetUniformBlockIndex(program.name, blocks[i]);
                if (index != GL_INVALID_INDEX) glUniformBlockBinding(program.name, index, i);
            }
            // Tells each sampler which texture unit to read. The values stay with the program, so
            // once per link is enough, and a program loaded from a binary needs it too, because
            // loading resets its uniforms. A sampler that was optimised away has location -1.
            for (const Shader* shader : {vs, ps}) {
                for (const auto& [name, stage] : shader->samplers) {
                    const GLint location = glGetUniformLocation(program.name, name.c_str());
                    if (location >= 0) glUniform1i(location, static_cast<GLint>(stage));
                }
            }
            ++stats_.programsLinked;
            if (fromCache) ++stats_.programsFromCache;
        }
    }
    return &programs_.emplace(key, program).first->second;
}

// Switches a constant grey pixel shader on or off. Switching on twice keeps the existing shader
// and the programs linked with it. Switching off lets it go; its destructor then queues its id,
// and ProcessDeadObjects removes those programs.
void Backend::UsePlainPixelPrograms(bool on) {
    if (!on) {
        plainPixels_.reset();
    } else if (plainPixels_ == nullptr) {
        plainPixels_ = std::make_shared<Shader>(shared_, ShaderStage::Pixel,
                                                "#version 330 core\n"
                                                "layout(location = 0) out vec4 bm_Color0;\n"
                                                "void main() { bm_Color0 = vec4(0.5, 0.5, 0.5, 1.0); }\n");
    }
    // The next draw binds its pair anew.
    dirty_ |= kDirtyProgram;
}

// Stores a freshly linked program for a later run. A driver that offers no binary reports length
// 0, and nothing is stored. The array is cut to the number of bytes really written before it goes
// to the cache.
void Backend::KeepProgramBinary(GLuint name, const ProgramCacheKey& key) {
    GLint length = 0;
    glGetProgramiv(name, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    glGetProgramBinary(name, length, &written, &format, bytes.data());
    if (written <= 0 || written > length) return;
    bytes.resize(static_cast<size_t>(written));
    programCache_->Store(key, format, bytes);
}

// Builds a text that identifies the driver, one line each for vendor, renderer, version and
// shading language. A binary fits just the driver that made it, so a change in this text tells old
// binaries apart. An empty result means there are no binary formats or the call came from another
// thread.
std::string Backend::ProgramCacheDriver() {
    if (!OnRenderThread()) return {};
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0) return {};
    std::string driver;
    for (const GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) {
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        driver += text != nullptr ? text : "";
        driver += '\n';
    }
    return driver;
}

bool Backend::LinkPrograms(const ShaderRef& vertex, const ShaderRef& pixel) {
    // The casts give null both for empty references and for shaders of another backend, and such a
    // pair is refused along with swapped stages or a call from another thread.
    auto* vs = dynamic_cast<Shader*>(vertex.get());
    auto* ps = dynamic_cast<Shader*>(pixel.get());
    if (vs == nullptr || ps == nullptr || vs->stage != ShaderStage::Vertex ||
        ps->stage != ShaderStage::Pixel || !OnRenderThread()) {
        return false;
    }
    // Linking binds the new program; the next draw binds its own again. A
    // program with switches is linked as the copy the bools set now give.
    const bool ok = ProgramFor(vs, SwitchVariant(ps))->ok;
    dirty_ |= kDirtyProgram;
    // No program counts as current, so the next draw looks its pair up again instead of assuming
    // it is still bound.
    currentProgramKey_ = UINT64_MAX;
    return ok;
}

// Swapping leaves the stored log empty, so each failure text is handed out once and a second call
// gives an empty string.
std::string Backend::TakeProgramLog() {
    std::lock_guard lock(shared_->mutex);
    std::string log;
    log.swap(shared_->programLog);
    return log;
}

bool Backend::ReadPlainSurface(BackendSurface* surface, std::vector<uint8_t>* pixels) {
    // Copies from memory and needs no GL call. The checked cast turns a null or foreign surface
    // into a refusal.
    auto* plain = dynamic_cast<Surface*>(surface);
    if (plain == nullptr || plain->kind != Surface::Kind::Plain || pixels == nullptr) return false;
    *pixels = plain->pixels;
    return true;
}

// ---------------------------------------------------------------------------

void Backend::ProcessDeadObjects() {
    // Deletes the GL objects whose owners have been destroyed and clears up each cache that still
    // names them. It must run on the render thread. The flag is tested without the lock, which
    // keeps the usual case, nothing queued, cheap.
    if (!shared_->pending.load(std::memory_order_acquire)) return;
    std::vector<GLuint> textures, buffers, renderbuffers, shaders;
    std::vector<uint32_t> shaderIds;
    {
        // The lists are swapped out so that GL is called without holding the lock, and destructors
        // elsewhere wait only briefly. The flag is cleared under the same lock, so a name queued
        // afterwards sets it again and is not missed.
        std::lock_guard lock(shared_->mutex);
        textures.swap(shared_->textures);
        buffers.swap(shared_->buffers);
        renderbuffers.swap(shared_->renderbuffers);
        shaders.swap(shared_->shaders);
        shaderIds.swap(shared_->shaderIds);
        shared_->pending = false;
    }
    auto uses = [](const Attachment& a, GLenum kind, const std::vector<GLuint>& names) {
        return a.kind == kind && std::find(names.begin(), names.end(), a.name) != names.end();
    };
    // GL may give a deleted name to a new object. A framebuffer kept under the old name would then
    // match a new surface's key while pointing at the dead one, so entries with a dead attachment
    // go first.
    auto dead = [&](const FramebufferKey& key) {
        for (const Attachment& a : key.color) {
            if (uses(a, GL_TEXTURE, textures) || uses(a, GL_RENDERBUFFER, renderbuffers)) return true;
        }
        return uses(key.depth, GL_TEXTURE, textures) || uses(key.depth, GL_RENDERBUFFER, renderbuffers);
    };
    if (!textures.empty() || !renderbuffers.empty()) {
        for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
            if (dead(it->key)) {
                // Deleting the bound framebuffer makes GL fall back to 0, so the remembered
                // binding no longer holds.
                if (gl_.framebuffer == it->fbo) {
                    gl_.framebuffer = UINT32_MAX;
                    dirty_ |= kDirtyFramebuffer;
                }
                glDeleteFramebuffers(1, &it->fbo);
                it = framebuffers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (!textures.empty()) {
        for (int stage = 0; stage < 16; ++stage) {
            // Deleting a texture unbinds it in the current context. The record follows, or a new
            // texture that gets the same name would look bound already.
            if (std::find(textures.begin(), textures.end(), gl_.textures[stage]) != textures.end()) {
                gl_.textures[stage] = 0;
            }
        }
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    }
    if (!renderbuffers.empty())
        glDeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
    if (!buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        // The deleted buffer may have been the bound index buffer or a vertex stream. As names are
        // reused, the record is marked unknown and the inputs are set up again at the next draw.
        gl_.elementBuffer = UINT32_MAX;
        dirty_ |= kDirtyVertexInput | kDirtyIndices;
    }
    if (!shaderIds.empty()) {
        for (auto it = programs_.begin(); it != programs_.end();) {
            // Takes the two ids out of the key as ProgramFor packed them. Either one being gone
            // makes the pair unreachable.
            const auto vs = static_cast<uint32_t>(it->first >> 32);
            const auto ps = static_cast<uint32_t>(it->first & 0xFFFFFFFFu);
            const bool gone = std::find(shaderIds.begin(), shaderIds.end(), vs) != shaderIds.end() ||
                              std::find(shaderIds.begin(), shaderIds.end(), ps) != shaderIds.end();
            if (!gone) {
                ++it;
                continue;
            }
            // A pair that failed to link has name 0 and just its entry to remove.
            if (it->second.name != 0) {
                if (gl_.program == it->second.name) gl_.program = UINT32_MAX;
                glDeleteProgram(it->second.name);
            }
            if (currentProgramKey_ == it->first) currentProgramKey_ = UINT64_MAX;
            it = programs_.erase(it);
        }
        dirty_ |= kDirtyProgram;
    }
    // Programs went first: a shader still attached to a program is only marked for deletion until
    // that program is gone.
    for (GLuint shader : shaders)
        glDeleteShader(shader);
}

}  // namespace gl

// ---------------------------------------------------------------------------

std::unique_ptr<RenderBackend> CreateGlBackend(SDL_Window* window, const GlBackendOptions& options) {
    // If Init fails, the backend is destroyed on return and its destructor deletes the context, so
    // nothing is left for the caller to clean up.
    void* context = CreateGlContext(window);
    if (context == nullptr) return nullptr;
    auto backend = std::make_unique<gl::Backend>(window, context, options);
    if (!backend->Init()) return nullptr;
    return backend;
}

const GlBackendInfo* GetGlBackendInfo(RenderBackend* backend) {
    // Gives null for a null backend or one of another kind. The pointer leads into the backend and
    // is valid as long as that lives.
    auto* gl = dynamic_cast<gl::Backend*>(backend);
    return gl != nullptr ? &gl->info() : nullptr;
}

void UsePlainPixelPrograms(RenderBackend* backend, bool on) {
    // Has no effect on a backend that is not the OpenGL one.
    if (auto* gl = dynamic_cast<gl::Backend*>(backend)) gl->UsePlainPixelPrograms(on);
}

const GlBackendStats* GetGlBackendStats(RenderBackend* backend) {
    auto* gl = dynamic_cast<gl::Backend*>(backend);
    return gl != nullptr ? &gl->stats() : nullptr;
}

bool ReadSurfacePixels(RenderBackend* backend, BackendSurface* surface, std::vector<uint8_t>* pixels) {
    auto* gl = dynamic_cast<gl::Backend*>(backend);
    // The surface is cast without a check, so it must come from this same backend; a null one is
    // refused by ReadPixels.
    return gl != nullptr && gl->ReadPixels(static_cast<gl::Surface*>(surface), pixels);
}

bool ReadSurfaceFloats(RenderBackend* backend, BackendSurface* surface, std::vector<float>* values) {
    auto* gl = dynamic_cast<gl::Backend*>(backend);
    return gl != nullptr && gl->ReadFloats(static_cast<gl::Surface*>(surface), values);
}

uint64_t CheckGlErrors(RenderBackend* backend) {
    // Other backends report 0. Reading the errors also clears them, so each is counted once.
    auto* gl = dynamic_cast<gl::Backend*>(backend);
    return gl != nullptr ? gl->TakeErrors() : 0;
}

}  // namespace bm
