#pragma once
// The OpenGL backend of the device layer.
//
// CreateGlBackend makes an OpenGL 3.3 core context on a window that was
// created with SDL_WINDOW_OPENGL, makes it current on the calling thread
// (which becomes the render thread: every GL call happens there) and returns
// the backend that owns the context. Hand it to RenderDevice::Create; release
// the device before destroying the window.
//
// How it maps the device model onto GL:
//  - Resources made on other threads (loading threads) are kept in system
//    memory; the GL object is made or updated on the render thread before
//    its first use. Releasing from another thread queues the GL deletion.
//  - The back buffer is an off-screen framebuffer; Present blits it to the
//    window (scaled to the drawable size, flipped) and swaps. Two back
//    buffers alternate, so the last presented image stays readable for
//    screenshots. A frame that is nothing but one clear of the whole back
//    buffer is shown by clearing the window with that colour instead (the
//    same picture without the copy, which a software driver first has to
//    compile: the first frames of a start are such clears).
//  - Images are stored with row 0 at the top. Clip space is the device's
//    (depth 0 to 1, y up in clip space, y down on screen) and pixel centres
//    follow its half-pixel rule: the programs' shared epilogue flips y and
//    shifts by half a pixel, and remaps depth unless the driver has clip
//    control (depth 0 to 1). Which side a pixel centre lying exactly on an
//    edge falls to, GL leaves to the driver; the device's screen quads are
//    placed with their edges between pixels (gfx/screen_quads.h).
//  - Render and sampler states are applied as a difference against a shadow
//    of the GL state, right before each draw or clear.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/backend.h"

struct SDL_Window;

namespace bm {

struct GlBackendOptions {
    // Use the driver's features where present; tests switch them off to run
    // the fallbacks.
    bool allowClipControl = true;
    bool allowS3tc = true;
    bool allowSrgbDecode = true;
    // A software renderer (Mesa's llvmpipe, softpipe, swrast) filters
    // anisotropically at about ten times the cost of a trilinear read,
    // whatever the degree: its filter walks the pixel's whole footprint. It
    // gets no anisotropic filtering unless this asks for it.
    bool allowSoftwareAnisotropy = false;
    // A software renderer decodes a compressed block at every texel it
    // reads, several times a pixel; it gets compressed textures decoded once
    // at their upload instead, unless this asks for its own decoding.
    bool allowSoftwareS3tc = false;
    // On a driver that runs both sides of a branch (llvmpipe), the pixel
    // programs' switches are fixed in copies of the programs (see
    // GlBackendInfo::switchesInProgram) unless this says no.
    bool allowSwitchesInProgram = true;
};

struct GlBackendInfo {
    std::string renderer;  // the driver's name of itself (GL_RENDERER)
    bool clipControl = false;
    bool s3tc = false;
    bool srgbDecode = false;
    bool anisotropic = false;
    bool softwareRenderer = false;  // the driver rasterises on the CPU
    // The driver's linear filter of a comparison sampler is the 2 x 2 share
    // of the four texels around the point, blended by its place between
    // their centres (llvmpipe): the shadow programs take one lookup.
    bool comparisonShareInSampler = false;
    // The driver runs both sides of a branch on a constant (llvmpipe): a
    // pixel program's switches (bool constants) are fixed in a copy of the
    // program for each combination of them a draw sets, so a switch that is
    // off costs its pixels nothing.
    bool switchesInProgram = false;
    int maxSamples = 0;
    int maxTextureSize = 0;
    float maxAnisotropy = 1.0f;
};

struct GlBackendStats {
    uint64_t textureUploads = 0;
    uint64_t bufferUploads = 0;
    uint64_t uploadBytes = 0;
    uint64_t draws = 0;
    uint64_t skippedDraws = 0;
    uint64_t programsLinked = 0;
    uint64_t programsFromCache = 0;  // of those, loaded from kept binaries
    uint64_t shadersCompiled = 0;    // vertex and pixel programs given to the compiler
    uint64_t framebuffersMade = 0;
    uint64_t renderbuffersMade = 0;  // storage of back buffers and other renderbuffer surfaces
    uint64_t glErrors = 0;
    uint64_t presentCopies = 0;  // presents that copied the back buffer to the window
    uint64_t presentClears = 0;  // presents of a cleared frame that cleared the window
};

// Null when no GL 3.3 core context can be made on the window.
std::unique_ptr<RenderBackend> CreateGlBackend(SDL_Window* window, const GlBackendOptions& options = {});

// For GL backends only (null otherwise).
const GlBackendInfo* GetGlBackendInfo(RenderBackend* backend);
const GlBackendStats* GetGlBackendStats(RenderBackend* backend);
// For benchmarks: while on, every draw runs its vertex program with a pixel
// program that writes one constant colour and reads nothing, so that a
// pass's draws can be timed without their pixel programs (the floor of
// their pixel cost). No effect on other backends.
void UsePlainPixelPrograms(RenderBackend* backend, bool on);
// Runs the deferred GL work (deletions) and counts GL errors since the last
// call; for tests.
uint64_t CheckGlErrors(RenderBackend* backend);

// The pixels of a surface (a render target, a texture level, a depth-less
// plain surface) as B, G, R, A bytes, rows from the top; false when the
// surface cannot be read. Multisampled surfaces are resolved first. For
// tests and tools.
[[nodiscard]] bool ReadSurfacePixels(RenderBackend* backend, BackendSurface* surface,
                                     std::vector<uint8_t>* pixels);
// The same as floats: red, green, blue, alpha per pixel (channels the
// format lacks read as 0, alpha as 1), rows from the top; render targets
// only.
[[nodiscard]] bool ReadSurfaceFloats(RenderBackend* backend, BackendSurface* surface,
                                     std::vector<float>* values);

}  // namespace bm
