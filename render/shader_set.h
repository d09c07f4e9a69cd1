#pragma once
// The shader set: every programmable draw of the game uses one vertex
// layout, one vertex program and one pixel program out of this fixed set.
// A slot's position in its group names it everywhere in the render code
// (vertex layout 7, vertex program 6, pixel program 58). The passes bind the
// slots directly and set shader constants by name only.
//
// ShaderSet lists the entries of each group in slot order; each render pass
// adds the entries of its programs as it is written.

#include "gfx/shader_table.h"

namespace bm {

constexpr int kVertexLayoutCount = 31;
constexpr int kVertexProgramCount = 45;
constexpr int kPixelProgramCount = 97;

// The slots; null before CreateShaders, for an entry not listed yet, for an
// optional program that could not be made, and after ReleaseShaders.
extern VertexDeclaration* VertexLayouts[kVertexLayoutCount];
extern VertexShader* VertexPrograms[kVertexProgramCount];
extern PixelShader* PixelPrograms[kPixelProgramCount];

// The table that CreateShaders and ReleaseShaders walk.
extern const ShaderTable ShaderSet;

}  // namespace bm
