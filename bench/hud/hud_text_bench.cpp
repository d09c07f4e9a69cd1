// HUD text on OpenGL (llvmpipe when headless) at 1280 x 720: 200 strings a
// frame drawn with the pack's regular vector font into the HUD batch and
// flushed, against the same triangles drawn with plain GL:
//  - BM_HudText200: DrawVecFontText of 200 strings (the batch kept open),
//    the closing flush and the buffers' rotation, through the device layer;
//  - BM_HudText200BatchOnly: the batch of the same triangles, copied in as
//    one mesh a string, flushed and rotated (the text layout's share is the
//    difference to BM_HudText200);
//  - BM_HudText200RawGl: the floor: one plain GL buffer upload of the same
//    vertices and (32-bit) indices and one indexed draw with a minimal
//    program.
// Each iteration ends with glFinish; every benchmark draws its frame twice
// untimed first (bench/gl_warm_up.h).

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/game_graphics.h"
#include "bench/gl_warm_up.h"
#include "camera/hud_screen.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "hud/core/hud_batch.h"
#include "hud/core/vec_text.h"
#include "platform/byte_source.h"
#include "tools/datapack/pack_fonts.h"

namespace bm {
namespace {

constexpr int kWide = 1280;
constexpr int kHigh = 720;
constexpr int kStrings = 200;

// The pack's regular text font, made once from the type face.
const VectorFont& BenchFont() {
    static const VectorFont font = [] {
        VectorFont f;
        test::VtfFont vtf;
        if (datapack::MakeVectorFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                     datapack::TextFontCharacters(), &vtf)) {
            const std::vector<uint8_t> bytes = test::WriteVtf(vtf);
            MemorySource source(bytes);
            static_cast<void>(ReadVecFont(source, "DejaVuSans", f));
        }
        return f;
    }();
    return font;
}

HudScreen BenchScreen() {
    HudScreen s;
    s.viewWidth = kWide;
    s.viewHeight = kHigh;
    s.layoutWidth = 1066.6667f;
    s.layoutHeight = 600.0f;
    return s;
}

// The 200 strings: a lap, a time and a position each, in four columns.
void StringText(int i, char* text, size_t size) {
    std::snprintf(text, size, "Lap %d  %d:%02d.%02d  P%d", i % 9 + 1, i % 4, (i * 7) % 60, i % 100,
                  i % 16 + 1);
}
float StringX(int i) {
    return 10.0f + static_cast<float>(i % 4) * 260.0f;
}
float StringY(int i) {
    return 20.0f + static_cast<float>(i / 4) * 11.5f;
}

void DrawStrings(const VectorFont& font) {
    char text[64];
    for (int i = 0; i < kStrings; ++i) {
        StringText(i, text, sizeof(text));
        DrawVecFontText(font, text, StringX(i), StringY(i), 11.0f, 0xFFFFFFFFu, 0.0f, kVecTextLeft, true);
    }
}

struct Captured {
    std::vector<HudVertex> vertices;
    std::vector<uint32_t> indices;  // into all vertices
    // Each string's part: its first vertex and index, and its counts.
    struct Part {
        size_t firstVertex, vertexCount, firstIndex, indexCount;
    };
    std::vector<Part> parts;
};

// The triangles of the 200 strings as the batch writes them (made once on
// the recording backend, string by string from an empty batch).
const Captured& CapturedStrings() {
    static const Captured captured = [] {
        Captured c;
        bench::RecordingGraphics graphics(bench::Calls::Dropped);
        if (!graphics.ok) return c;
        CreateHudBuffers();
        SetHudMaterialLayout(BenchScreen());
        const VectorFont& font = BenchFont();
        char text[64];
        for (int i = 0; i < kStrings; ++i) {
            FlushHudBatch();
            RotateHudBuffers();
            StringText(i, text, sizeof(text));
            const float x = StringX(i);
            const float y = StringY(i);
            DrawVecFontText(font, text, x, y, 11.0f, 0xFFFFFFFFu, 0.0f, kVecTextLeft, true);
            const HudBatch& b = CurrentHudBatch();
            if (b.vertices == nullptr || b.indices == nullptr) continue;
            const size_t base = c.vertices.size();
            c.parts.push_back({base, b.vertexEnd, c.indices.size(), b.indexEnd});
            c.vertices.insert(c.vertices.end(), b.vertices, b.vertices + b.vertexEnd);
            for (uint32_t k = 0; k < b.indexEnd; ++k)
                c.indices.push_back(static_cast<uint32_t>(base + b.indices[k]));
        }
        ReleaseHudBuffers();
        return c;
    }();
    return captured;
}

void BM_HudText200(benchmark::State& state) {
    const VectorFont& font = BenchFont();
    bench::GameGraphics graphics(kWide, kHigh);
    if (!graphics.ok || font.Empty()) {
        state.SkipWithError("no GL or no font");
        return;
    }
    CreateHudBuffers();
    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    const HudScreen screen = BenchScreen();
    auto frame = [&] {
        SetHudMaterialLayout(screen);
        DrawStrings(font);
        FlushHudBatch();
        RotateHudBuffers();
        device->CommitState();
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    state.counters["triangles"] = static_cast<double>(CapturedStrings().indices.size() / 3);
    ReleaseHudBuffers();
}
BENCHMARK(BM_HudText200)->Unit(benchmark::kMillisecond);

void BM_HudText200BatchOnly(benchmark::State& state) {
    const Captured& captured = CapturedStrings();
    bench::GameGraphics graphics(kWide, kHigh);
    if (!graphics.ok || captured.indices.empty()) {
        state.SkipWithError("no GL or no font");
        return;
    }
    CreateHudBuffers();
    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    const HudScreen screen = BenchScreen();
    std::vector<uint16_t> scratch;
    auto frame = [&] {
        SetHudMaterialLayout(screen);
        for (const Captured::Part& part : captured.parts) {
            std::vector<uint16_t>& local = scratch;
            local.resize(part.indexCount);
            for (size_t k = 0; k < part.indexCount; ++k)
                local[k] = static_cast<uint16_t>(captured.indices[part.firstIndex + k] - part.firstVertex);
            DrawHudMesh(
                nullptr, local,
                std::span<const HudVertex>(captured.vertices.data() + part.firstVertex, part.vertexCount),
                true);
        }
        FlushHudBatch();
        RotateHudBuffers();
        device->CommitState();
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    ReleaseHudBuffers();
}
BENCHMARK(BM_HudText200BatchOnly)->Unit(benchmark::kMillisecond);

GLuint Compile(GLenum kind, const char* text) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

void BM_HudText200RawGl(benchmark::State& state) {
    const Captured& captured = CapturedStrings();
    std::unique_ptr<GlWindow> window = GlWindow::Create(kWide, kHigh);
    void* context = window ? CreateGlContext(window->window()) : nullptr;
    if (context == nullptr || captured.indices.empty()) {
        state.SkipWithError("no GL or no font");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    // The HUD's vertex work (transform, pixel offset) and the plain colour.
    const char* vertexText = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec2 offset;
uniform vec4 scale;
out vec4 vertexColour;
void main() {
    vertexColour = colour.bgra;
    gl_Position = vec4(position.xy * scale.xy + vec2(-1.0, 1.0) + offset * scale.zw, 0.0, 1.0);
}
)";
    const char* pixelText = R"(#version 330 core
in vec4 vertexColour;
out vec4 result;
void main() {
    result = vertexColour;
}
)";
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertexText);
    const GLuint ps = Compile(GL_FRAGMENT_SHADER, pixelText);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    glUseProgram(program);
    const HudScreen screen = BenchScreen();
    glUniform4f(glGetUniformLocation(program, "scale"), 2.0f / screen.layoutWidth,
                -2.0f / screen.layoutHeight, 2.0f / kWide, -2.0f / kHigh);
    GLuint vao = 0;
    GLuint buffers[2] = {};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(HudVertex), nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(HudVertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(HudVertex), reinterpret_cast<void*>(24));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, kWide, kHigh);
    const auto vertexBytes = static_cast<GLsizeiptr>(captured.vertices.size() * sizeof(HudVertex));
    const auto indexBytes = static_cast<GLsizeiptr>(captured.indices.size() * 4);
    auto frame = [&] {
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, captured.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, captured.indices.data(), GL_STREAM_DRAW);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(captured.indices.size()), GL_UNSIGNED_INT, nullptr);
        glFinish();
    };
    bench::WarmUp(state, frame);
    for (auto _ : state)
        frame();
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    SDL_GL_DeleteContext(context);
}
BENCHMARK(BM_HudText200RawGl)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm
