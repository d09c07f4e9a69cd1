// The device layer on OpenGL against plain GL doing the same work, each in a
// hidden window of its own (llvmpipe when headless), each timed after
// untimed warm-up frames (bench/gl_warm_up.h).

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/gl_warm_up.h"
#include "bench/plain_gl_frame.h"
#include "bench/raw_gl.h"
#include "gfx/builtin_programs.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/render_device.h"

namespace bm {
namespace {

// A device on the GL backend with the built-in programs.
struct LayerScene {
    // Declared before the other members and so destroyed after them. The destructor body releases
    // the device first, which leaves the window and its GL context alive for that work.
    std::unique_ptr<GlWindow> window;
    RenderDevice* device = nullptr;
    BuiltinPrograms programs;
    BuiltinShaderTable table{};

    // Returns early with `device` still null when the window or the backend can't be made. Callers
    // check ok() before they touch the scene and skip the benchmark otherwise.
    LayerScene(uint32_t width, uint32_t height) {
        window = GlWindow::Create(static_cast<int>(width), static_cast<int>(height));
        if (!window) return;
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
        if (!backend) return;
        DisplaySettings settings;
        settings.width = width;
        settings.height = height;
        device = RenderDevice::Create(settings, std::move(backend));
        // CreateShaders is given the table but no device, so the global stands in for that
        // argument here. It is cleared straight after, and the rest of the scene works through its
        // own `device` pointer.
        CurrentRenderDevice = device;
        table = MakeBuiltinShaderTable(&programs);
        CreateShaders(table.table());
        CurrentRenderDevice = nullptr;
        // Pixel coordinates to clip space, transposed.
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // Each row is dotted with (x, y, z, 1), so the offsets sit in the fourth column. With a
        // width of 64, x = 0 gives -1 and x = 64 gives 1; y is negated, so y = 0 is the top edge
        // at 1 and y = 64 the bottom at -1. Depth passes through unchanged.
        const float m[16] = {2.0f / w, 0, 0, -1, 0, -2.0f / h, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
        SetVertexShaderConstant(device, "WorldViewProjMtx", m, 4);
    }
    // The order matters: bindings go first so that nothing released is still set on the device,
    // then the shaders, then the device they were made on. A scene that failed to start has a null
    // device and no shaders, so there is nothing to undo.
    ~LayerScene() {
        if (device != nullptr) {
            device->UnbindAll();
            ReleaseShaders(table.table());
            RefCounted::Release(device);
        }
    }
    bool ok() const { return device != nullptr; }
};

GLuint Compile(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    // The null length array tells GL that the text is one null-terminated string.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// ---------------------------------------------------------------------------
// Upload throughput: textures made on a loading thread, uploaded on first
// use on the main thread. Three sides:
//  - the layer: a loading thread creates the texture (the level data is
//    copied into the texture's system-memory copy), the main thread joins it,
//    binds the texture and draws one triangle (the upload happens at this
//    first use), waits for the GL;
//  - plain, the same work: a thread copies the level data into buffers of
//    its own, the main thread joins it, uploads every level from them, draws
//    one textured triangle with a minimal program, waits;
//  - plain, the bare upload: glTexImage2D (or glCompressedTexImage2D) of
//    every level straight from the data, then waits; no thread, no copy, no
//    draw.

struct MipChain {
    // Owns the bytes that `records` points into, so the chain has to stay alive and unchanged for
    // as long as a texture is being created from the records.
    std::vector<std::vector<uint8_t>> levels;
    std::vector<TextureLevelData> records;
    uint64_t bytes = 0;
    MipChain(D3DFormat format, uint32_t edge) {
        // A full chain halves the edge down to one texel: an edge of 1024 has 11 levels, 1024 to
        // 1.
        const uint32_t count = FullLevelCount(edge, edge);
        for (uint32_t level = 0; level < count; ++level) {
            const LevelLayout layout = ComputeLevelLayout(format, edge, edge, level);
            levels.emplace_back(layout.size);
            // A pattern that varies with position and level, cut to a byte: byte 10 of level 2 is
            // 10 * 31 + 2 = 312, stored as 56.
            for (size_t i = 0; i < levels.back().size(); ++i)
                levels.back()[i] = static_cast<uint8_t>(i * 31 + level);
            bytes += layout.size;
        }
        // A second pass, so the data pointers are taken once `levels` has its final size and is
        // not going to grow again.
        for (uint32_t level = 0; level < count; ++level) {
            const LevelLayout layout = ComputeLevelLayout(format, edge, edge, level);
            records.push_back({levels[level].data(), static_cast<int32_t>(layout.pitch),
                               static_cast<uint32_t>(layout.size)});
        }
    }
};

// Takes the numeric format code because CreateTexture wants it, and looks up the D3DFormat for the
// level layouts. The level data is built once, outside the timed frames, so a frame pays for
// copying it but not for generating it.
void LayerUpload(benchmark::State& state, uint32_t code, uint32_t edge) {
    LayerScene scene(64, 64);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    const D3DFormat format = LookupD3DFormat(code);
    MipChain chain(format, edge);
    const auto levels = static_cast<int32_t>(chain.records.size());
    auto frame = [&] {
        Texture* texture = nullptr;
        // A new thread for each frame, so the cost of starting and joining it is part of the
        // figure. PlainLoaderUpload starts one per frame as well, which keeps the two comparable.
        std::thread loader([&] {
            texture = scene.device->CreateTexture(edge, edge, levels, code, ResourceUsage::Immutable,
                                                  chain.records.data(), 0);
        });
        // The join makes the pointer written by the loader visible here. Without it the main
        // thread could bind a texture that is still null or half made.
        loader.join();
        scene.device->SetTexture(0, texture);
        scene.device->SetVertexDeclaration(scene.programs.texturedLayout);
        scene.device->SetVertexShader(scene.programs.texturedVertex);
        scene.device->SetPixelShader(scene.programs.texturedPixel);
        // Three vertices of five floats, 20 bytes each: position, then texture coordinates. Under
        // the scene's pixel matrix the triangle is one pixel wide and high, so the draw triggers
        // the upload while adding next to no fill work.
        const float quad[3 * 5] = {0, 0, 0.5f, 0, 0, 1, 0, 0.5f, 1, 0, 0, 1, 0.5f, 0, 1};
        scene.device->DrawUserPrimitives(0, 1, quad, 20);
        // Waits for the upload and the draw to be carried out; otherwise the time could cover just
        // the queuing of commands.
        glFinish();
        // Unbinds before the release, so the device keeps no binding to a texture this frame has
        // given up. The next frame starts with a new texture and so has to upload again.
        scene.device->SetTexture(0, nullptr);
        RefCounted::Release(texture);
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    // Counts the bytes of the whole chain, not just the top level, once per timed iteration. The
    // warm-up frames are not among the iterations.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chain.bytes));
}

void PlainUpload(benchmark::State& state, D3DFormat format, uint32_t edge) {
    bench::RawScene scene(64, 64);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    MipChain chain(format, edge);
    // Rows are read as tightly packed, with no padding to GL's initial 4-byte alignment. For
    // 4-byte texels both settings read the same bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    auto frame = [&] {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        for (size_t level = 0; level < chain.levels.size(); ++level) {
            const LevelLayout layout = ComputeLevelLayout(format, edge, edge, static_cast<uint32_t>(level));
            // Compressed data goes up as blocks with an explicit byte size. Every other format
            // takes the BGRA branch, which fits A8R8G8B8 as little-endian memory holds it (blue,
            // green, red, alpha), so a further format would need a branch of its own.
            if (format == D3DFormat::Dxt5) {
                glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level),
                                       GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, static_cast<GLsizei>(layout.width),
                                       static_cast<GLsizei>(layout.height), 0,
                                       static_cast<GLsizei>(layout.size), chain.levels[level].data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8,
                             static_cast<GLsizei>(layout.width), static_cast<GLsizei>(layout.height), 0,
                             GL_BGRA, GL_UNSIGNED_BYTE, chain.levels[level].data());
            }
        }
        // Waits for the uploads before the texture is deleted, so that each frame carries the full
        // cost of its own transfer.
        glFinish();
        glDeleteTextures(1, &texture);
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chain.bytes));
}

// The layer's work written plainly (see the comment above).
void PlainLoaderUpload(benchmark::State& state, D3DFormat format, uint32_t edge) {
    bench::RawScene scene(64, 64);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    MipChain chain(format, edge);
    // Maps positions from 0..1 to the whole clip range, -1..1. The triangle (0,0), (1,0), (0,1)
    // therefore covers the lower left half of the 64 x 64 viewport.
    const char* vs = R"(#version 330 core
layout(location = 0) in vec3 p;
layout(location = 1) in vec2 uv;
out vec2 t;
void main() { t = uv; gl_Position = vec4(p.xy * 2.0 - 1.0, p.z, 1.0); }
)";
    // The sampler uniform is not set from the code, so it keeps GL's initial value of 0 and reads
    // texture unit 0.
    const char* fs = R"(#version 330 core
in vec2 t;
uniform sampler2D s;
out vec4 o;
void main() { o = texture(s, t); }
)";
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    glUseProgram(program);
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    // A core profile context needs a vertex array object bound before the attribute set-up below,
    // which is stored in it. It stays bound for every frame, so the frames repeat none of this.
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    const float triangle[3 * 5] = {0, 0, 0.5f, 0, 0, 1, 0, 0.5f, 1, 0, 0, 1, 0.5f, 0, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof(triangle), triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    // The texture coordinates follow three position floats, hence the offset of 12 bytes within
    // the 20-byte vertex.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glViewport(0, 0, 64, 64);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    auto frame = [&] {
        // Made afresh in each frame, so the loader's allocations and copies are timed as well. The
        // buffers live until the frame returns, after the uploads have read them.
        std::vector<std::vector<uint8_t>> copy;
        std::thread loader([&] {
            for (const std::vector<uint8_t>& level : chain.levels)
                copy.emplace_back(level);
        });
        loader.join();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Limits sampling to the levels uploaded below: 11 copies give a highest level of 10. GL's
        // initial minifying filter uses mipmaps, and a texture that lacks a level it may use is
        // incomplete and does not sample its data.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(copy.size() - 1));
        for (size_t level = 0; level < copy.size(); ++level) {
            const LevelLayout layout = ComputeLevelLayout(format, edge, edge, static_cast<uint32_t>(level));
            if (format == D3DFormat::Dxt5) {
                glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level),
                                       GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, static_cast<GLsizei>(layout.width),
                                       static_cast<GLsizei>(layout.height), 0,
                                       static_cast<GLsizei>(layout.size), copy[level].data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8,
                             static_cast<GLsizei>(layout.width), static_cast<GLsizei>(layout.height), 0,
                             GL_BGRA, GL_UNSIGNED_BYTE, copy[level].data());
            }
        }
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glFinish();
        glDeleteTextures(1, &texture);
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chain.bytes));
    // Deleted by hand while `scene` still holds the context; the scene itself goes when the
    // function returns.
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

void BM_LoaderUpload1024Argb(benchmark::State& state) {
    LayerUpload(state, kFormatA8R8G8B8, 1024);
}
void BM_PlainTexImage1024Argb(benchmark::State& state) {
    PlainUpload(state, D3DFormat::A8R8G8B8, 1024);
}
void BM_PlainLoaderUpload1024Argb(benchmark::State& state) {
    PlainLoaderUpload(state, D3DFormat::A8R8G8B8, 1024);
}
// DXT5 stores a 4 x 4 block in 16 bytes, one byte per texel, so the top level at 2048 is 4 MiB.
// That is the same as 1024 x 1024 at four bytes per texel, which makes this case comparable in
// bytes with the ARGB one.
void BM_LoaderUpload2048Dxt5(benchmark::State& state) {
    LayerUpload(state, kFormatDxt5, 2048);
}
void BM_PlainTexImage2048Dxt5(benchmark::State& state) {
    PlainUpload(state, D3DFormat::Dxt5, 2048);
}
void BM_PlainLoaderUpload2048Dxt5(benchmark::State& state) {
    PlainLoaderUpload(state, D3DFormat::Dxt5, 2048);
}
// Wall-clock time is used because part of the work runs on the loader thread and possibly on
// driver threads, and the main thread's CPU time would leave that out.
BENCHMARK(BM_LoaderUpload1024Argb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoaderUpload1024Argb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTexImage1024Argb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoaderUpload2048Dxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainLoaderUpload2048Dxt5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTexImage2048Dxt5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// An empty frame at 800x600: clear and present.

void BM_EmptyFrameLayer(benchmark::State& state) {
    LayerScene scene(800, 600);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    auto frame = [&] {
        scene.device->ClearViewport(0, 0xFF203040u, 1.0f);
        scene.device->Present();
        // Present alone may return before the work is done; the wait puts the clear and the swap
        // inside the measured time, as in the plain versions below.
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_EmptyFrameLayer)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EmptyFramePlainSdlGl(benchmark::State& state) {
    bench::RawScene scene(800, 600);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    glViewport(0, 0, 800, 600);
    auto frame = [&] {
        // In an 8-bit target these round to 0x20, 0x30 and 0x40 (0.125 * 255 = 31.875, stored as
        // 32), the same colour bytes that the layer's empty frame passes.
        glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(scene.window->window());
        // Without waiting, the software driver never carries the clear out.
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
}
BENCHMARK(BM_EmptyFramePlainSdlGl)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The frame in plain GL the way the layer makes a frame with draws (clear an
// off-screen 800x600 target, blit it flipped to the window) and the way it
// made a frame that is one whole clear before it held such a clear of a
// back buffer without storage (clear the off-screen target and the window
// with the same colour); swap, wait. The layer's empty frame is now the
// plain frame's work above: the window cleared, swap, wait.
template <bool ClearWindow>
void BM_EmptyFramePlainOffscreen(benchmark::State& state) {
    bench::RawScene scene(800, 600);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    // Made once before the warm-up, so creating the target is not timed. Declared after `scene`,
    // it is also destroyed before it, while the context still exists.
    const bench::PlainOffscreenFrame offscreen(800, 600);
    auto frame = [&] {
        // The template argument fixes the branch for the whole run: false clears the target and
        // blits it, true clears both target and window.
        if (ClearWindow) {
            offscreen.ClearBothAndSwap(scene.window->window(), 0.125f, 0.1875f, 0.25f, 1.0f);
        } else {
            offscreen.ClearBlitAndSwap(scene.window->window(), 0.125f, 0.1875f, 0.25f, 1.0f);
        }
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
}
// A named function around the template instance gives BENCHMARK a readable name to report.
void BM_EmptyFramePlainOffscreenBlit(benchmark::State& state) {
    BM_EmptyFramePlainOffscreen<false>(state);
}
BENCHMARK(BM_EmptyFramePlainOffscreenBlit)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_EmptyFramePlainOffscreenClear(benchmark::State& state) {
    BM_EmptyFramePlainOffscreen<true>(state);
}
BENCHMARK(BM_EmptyFramePlainOffscreenClear)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------
// 10,000 small indexed draws, each with its own position constant.

constexpr int kDraws = 10000;

// The quad both sides draw: a 4 x 4 pixel square of coloured vertices.
struct QuadVertex {
    // Three floats take 12 bytes, so the colour sits at offset 12 and a vertex is 16 bytes. The
    // plain version writes that offset as a literal, so a change of layout must be made there too.
    float x, y, z;
    uint32_t color;
};
constexpr QuadVertex kQuad[4] = {{0, 0, 0.5f, 0xFFFF8000u},
                                 {4, 0, 0.5f, 0xFFFF8000u},
                                 {4, 4, 0.5f, 0xFFFF8000u},
                                 {0, 4, 0.5f, 0xFFFF8000u}};
// Two triangles that share the diagonal from vertex 1 to vertex 3.
constexpr uint16_t kQuadIndices[6] = {0, 1, 3, 1, 2, 3};

void BM_SmallDrawsLayer(benchmark::State& state) {
    LayerScene scene(800, 600);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    // Buffers, shaders and bindings are set up once, before the frames. Inside the loop just the
    // transform changes, so the figure is the cost of a constant update plus a draw.
    VertexBuffer* vertices = scene.device->CreateVertexBuffer(ResourceUsage::Immutable, kQuad, sizeof(kQuad));
    IndexBuffer* indices =
        scene.device->CreateIndexBuffer(false, ResourceUsage::Immutable, kQuadIndices, sizeof(kQuadIndices));
    scene.device->SetVertexDeclaration(scene.programs.coloredLayout);
    scene.device->SetVertexShader(scene.programs.coloredVertex);
    scene.device->SetPixelShader(scene.programs.coloredPixel);
    scene.device->SetStreamSource(0, vertices, sizeof(QuadVertex));
    scene.device->SetIndexBuffer(indices);
    // Looked up by name once, so that the loop does not pay for a search on each draw.
    ShaderConstant* transform = scene.device->vertex_constants()->Find("WorldViewProjMtx");
    float m[16] = {2.0f / 800, 0, 0, -1, 0, -2.0f / 600, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    auto frame = [&] {
        for (int d = 0; d < kDraws; ++d) {
            // Lays the quads out in 200 columns and 50 rows of 4-pixel cells, filling 800 x 200
            // pixels without overlap. Draw 201 is column 1, row 1: m[3] = -1 + 8/800 = -0.99 and
            // m[7] = 1 - 8/600, about 0.987.
            m[3] = -1.0f + static_cast<float>(d % 200) * 4.0f * 2.0f / 800;
            m[7] = 1.0f - static_cast<float>(d / 200) * 4.0f * 2.0f / 600;
            SetVertexShaderConstantEntry(scene.device, transform, m, 4);
            scene.device->DrawIndexed(0, 0, 2, 0, 4);
        }
        // One wait for the whole batch, not one per draw, which would measure the waiting instead.
        // Nothing is presented.
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    // Counts draws rather than frames, so the reported rate is draws per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDraws);
    // Unbinds first, then releases the buffers; the device they belong to goes later, in the
    // scene's destructor.
    scene.device->UnbindAll();
    RefCounted::Release(vertices);
    RefCounted::Release(indices);
}
BENCHMARK(BM_SmallDrawsLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallDrawsPlainGl(benchmark::State& state) {
    bench::RawScene scene(800, 600);
    if (!scene.ok()) {
        state.SkipWithError("no GL");
        return;
    }
    // The four rows are dotted with the position in the shader, so the same row-ordered matrix as
    // on the layer's side can be sent without transposing it.
    const char* vs = R"(#version 330 core
layout(location = 0) in vec3 p;
layout(location = 2) in vec4 c;
uniform vec4 rows[4];
out vec4 color;
void main() { color = c; vec4 q = vec4(p, 1.0); gl_Position = vec4(dot(q, rows[0]), dot(q, rows[1]), dot(q, rows[2]), dot(q, rows[3])); }
)";
    const char* fs = R"(#version 330 core
in vec4 color;
out vec4 o;
void main() { o = color; }
)";
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs));
    glLinkProgram(program);
    glUseProgram(program);
    const GLint rows = glGetUniformLocation(program, "rows");
    GLuint vao = 0, vbo = 0, ibo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glGenBuffers(1, &ibo);
    // The index buffer binding is stored in the vertex array object, so this has to come after
    // `vao` is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kQuadIndices), kQuadIndices, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(QuadVertex), nullptr);
    // The colour is a packed ARGB integer whose bytes lie in memory as blue, green, red, alpha.
    // GL_BGRA as the size puts them back in order, and GL accepts it for unsigned bytes only with
    // normalising on.
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(QuadVertex),
                          reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(2);
    const bench::PlainOffscreenFrame target(800, 600);
    float m[16] = {2.0f / 800, 0, 0, -1, 0, -2.0f / 600, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    auto frame = [&] {
        for (int d = 0; d < kDraws; ++d) {
            m[3] = -1.0f + static_cast<float>(d % 200) * 4.0f * 2.0f / 800;
            m[7] = 1.0f - static_cast<float>(d / 200) * 4.0f * 2.0f / 600;
            // Sends all four rows in one call to the program in use, so `program` must still be
            // current. The null pointer in the draw is an offset of 0 into the bound index buffer.
            glUniform4fv(rows, 4, m);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDraws);
}
BENCHMARK(BM_SmallDrawsPlainGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bm
