#pragma once
// The shader table: three groups of entries {source, place that receives the
// object, required flag} - vertex declarations, vertex programs, pixel
// programs - each group ended by an entry whose source is null. The creation
// pass makes every object on CurrentRenderDevice and stores it in its place;
// a required entry that gives null stops the pass at once with
// kShadersFailed (the later places stay null). The release pass releases
// every object held in a place and clears the place.

#include <cstdint>

#include "gfx/render_device.h"
#include "gfx/shader_code.h"
#include "gfx/shaders.h"

namespace bm {

struct VertexDeclarationEntry {
    const VertexElement* source;
    VertexDeclaration** result;  // null: the entry is skipped
    bool required;
};

struct VertexShaderEntry {
    const ShaderCode* source;
    VertexShader** result;
    bool required;
};

struct PixelShaderEntry {
    const ShaderCode* source;
    PixelShader** result;
    bool required;
};

struct ShaderTable {
    const VertexDeclarationEntry* declarations;
    const VertexShaderEntry* vertexShaders;
    const PixelShaderEntry* pixelShaders;
};

constexpr int32_t kShadersOk = 0;
constexpr int32_t kShadersFailed = static_cast<int32_t>(0x80004005u);

// The creation pass on CurrentRenderDevice (kShadersFailed without one).
int32_t CreateShaders(const ShaderTable& table);
// The release pass; harmless to run twice.
void ReleaseShaders(const ShaderTable& table);

}  // namespace bm
