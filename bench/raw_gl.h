#pragma once
// The plain-GL side of the GL benchmarks: a hidden window with a GL context
// of its own (no device layer), the game's shader programs compiled and
// linked directly, the five constant blocks the programs read, and an
// off-screen colour and depth target.

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gl/gl_internal.h"
#include "gfx/gl/gl_window.h"
#include "gfx/shader_table.h"

namespace bm::bench {

// A hidden window of the given size and a GL context without the device.
struct RawScene {
    std::unique_ptr<GlWindow> window;
    void* context = nullptr;
    RawScene(int width, int height) {
        window = GlWindow::Create(width, height);
        if (window) context = CreateGlContext(window->window());
        if (context != nullptr) SDL_GL_SetSwapInterval(0);
    }
    ~RawScene() {
        if (context != nullptr) SDL_GL_DeleteContext(context);
    }
    RawScene(const RawScene&) = delete;
    RawScene& operator=(const RawScene&) = delete;
    bool ok() const { return context != nullptr; }
};

// Compiles one stage from its GLSL text; 0 on failure.
inline GLuint CompileRawText(GLenum kind, const std::string& text) {
    const GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok == GL_TRUE ? shader : 0;
}

inline GLuint CompileRaw(GLenum kind, const ShaderCode& code) {
    return CompileRawText(kind, gl::BuildShaderSource(code));
}

// Links two compiled stages of the given programs and binds the program's
// blocks to 0 ... 4 and its samplers to their stages; 0 on failure. The
// program stays in use; the stages are left as they are.
inline GLuint LinkRawStages(GLuint vertex, GLuint pixel, const ShaderCode& vs, const ShaderCode& ps) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) return 0;
    glUseProgram(program);
    const char* blocks[5] = {"bm_System", "bm_VertexFloats", "bm_VertexBools", "bm_PixelFloats",
                             "bm_PixelBools"};
    for (GLuint i = 0; i < 5; ++i) {
        const GLuint index = glGetUniformBlockIndex(program, blocks[i]);
        if (index != GL_INVALID_INDEX) glUniformBlockBinding(program, index, i);
    }
    for (const ShaderCode* code : {&vs, &ps}) {
        for (uint32_t i = 0; i < code->constantCount; ++i) {
            const ShaderConstantDesc& d = code->constants[i];
            if (d.registerSet != ConstantRegisterSet::Sampler) continue;
            const GLint location = glGetUniformLocation(program, d.name);
            if (location >= 0) glUniform1i(location, static_cast<GLint>(d.registerIndex));
        }
    }
    return program;
}

// Compiles and links a pair (LinkRawStages) and deletes its stages; 0 on
// failure.
inline GLuint LinkRaw(const ShaderCode& vs, const ShaderCode& ps) {
    const GLuint v = CompileRaw(GL_VERTEX_SHADER, vs);
    const GLuint p = CompileRaw(GL_FRAGMENT_SHADER, ps);
    const GLuint program = v != 0 && p != 0 ? LinkRawStages(v, p, vs, ps) : 0;
    glDeleteShader(v);
    glDeleteShader(p);
    return program;
}

// Compiles and links a pair (LinkRawStages) with the pixel program's
// switches (its single bool constants, as many as the device fixes) fixed
// to the values the draw sets, as the device links the program on a
// software renderer: switch i is on where bools[4 * register] is not 0.
inline GLuint LinkRawFixed(const ShaderCode& vs, const ShaderCode& ps, const std::vector<int32_t>& bools) {
    std::vector<std::pair<std::string, uint32_t>> switches;
    uint32_t on = 0;
    for (uint32_t i = 0; i < ps.constantCount && switches.size() < gl::kMaxSwitches; ++i) {
        const ShaderConstantDesc& d = ps.constants[i];
        if (d.registerSet != ConstantRegisterSet::Bool || d.name == nullptr || d.elements > 1) continue;
        const size_t at = static_cast<size_t>(d.registerIndex) * 4;
        if (at < bools.size() && bools[at] != 0) on |= 1u << switches.size();
        switches.emplace_back(d.name, d.registerIndex);
    }
    const GLuint v = CompileRaw(GL_VERTEX_SHADER, vs);
    const GLuint p =
        CompileRawText(GL_FRAGMENT_SHADER, gl::FixSwitches(gl::BuildShaderSource(ps), switches, on));
    const GLuint program = v != 0 && p != 0 ? LinkRawStages(v, p, vs, ps) : 0;
    glDeleteShader(v);
    glDeleteShader(p);
    return program;
}

// The register of a float constant of a program, -1 without it.
inline int32_t RegisterOf(const ShaderCode& code, const char* name) {
    for (uint32_t i = 0; i < code.constantCount; ++i) {
        if (code.constants[i].registerSet == ConstantRegisterSet::Float4 &&
            std::strcmp(code.constants[i].name, name) == 0)
            return static_cast<int32_t>(code.constants[i].registerIndex);
    }
    return -1;
}

// The five blocks with zeros, the system block as the device fills it for
// a target of the given size.
struct RawBlocks {
    GLuint ubo[5] = {};
    RawBlocks(int width, int height) {
        glGenBuffers(5, ubo);
        std::vector<float> system(12, 0.0f);
        system[0] = 1.0f / static_cast<float>(width);
        system[1] = -1.0f / static_cast<float>(height);
        system[2] = -1.0f;
        system[3] = 1.0f;
        const std::vector<float> zeros(256 * 4, 0.0f);
        for (GLuint i = 0; i < 5; ++i) {
            glBindBuffer(GL_UNIFORM_BUFFER, ubo[i]);
            if (i == 0) {
                glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(system.size() * 4), system.data(),
                             GL_DYNAMIC_DRAW);
            } else {
                glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(zeros.size() * 4), zeros.data(),
                             GL_DYNAMIC_DRAW);
            }
            glBindBufferBase(GL_UNIFORM_BUFFER, i, ubo[i]);
        }
    }
    ~RawBlocks() { glDeleteBuffers(5, ubo); }
    RawBlocks(const RawBlocks&) = delete;
    RawBlocks& operator=(const RawBlocks&) = delete;
    static void Write(GLuint ubo, int32_t reg, const float* rows, int32_t count) {
        if (reg < 0) return;
        glBindBuffer(GL_UNIFORM_BUFFER, ubo);
        glBufferSubData(GL_UNIFORM_BUFFER, reg * 16, count * 16, rows);
    }
};

// An off-screen colour and depth-stencil target of the given size, bound,
// with depth test less-or-equal and back faces (clockwise) culled.
struct RawTarget {
    GLuint fbo = 0, colour = 0, depth = 0;
    RawTarget(int width, int height) {
        glGenFramebuffers(1, &fbo);
        glGenRenderbuffers(1, &colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, width, height);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
    }
    ~RawTarget() {
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
    }
    RawTarget(const RawTarget&) = delete;
    RawTarget& operator=(const RawTarget&) = delete;
    static void Clear() {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
};

}  // namespace bm::bench
