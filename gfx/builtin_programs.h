#pragma once
// A few small programs of the device layer itself: a coloured quad, a
// textured quad and a point sprite, with their vertex layouts. They prove
// the path from a program's constant table to the pixels and serve as the
// pattern for the renderers' own programs.
//
// Constants (vertex programs): "WorldViewProjMtx" (4 registers, the
// transposed matrix as the game uploads it) at register 0; the sprite
// program adds "SpritePointSize" (x: pixels per unit of the size input) at
// register 4. Pixel programs: "DiffuseTex" on stage 0; the coloured and
// textured programs multiply by "TintColor" (register 0) when the bool
// "TintEnable" (register 0) is set.

#include "gfx/shader_code.h"
#include "gfx/shader_table.h"
#include "gfx/shaders.h"

namespace bm {

// POSITION FLOAT3, COLOR0 D3DCOLOR at 12 (16 bytes).
extern const VertexElement kColoredVertexElements[];
// POSITION FLOAT3, TEXCOORD0 FLOAT2 at 12 (20 bytes).
extern const VertexElement kTexturedVertexElements[];
// POSITION FLOAT3, TEXCOORD0 FLOAT1 (point size) at 12, COLOR0 D3DCOLOR at 16
// (20 bytes).
extern const VertexElement kSpriteVertexElements[];

extern const ShaderCode kColoredVertexProgram;
// Its GLSL (the position through WorldViewProjMtx, the vertex colour passed
// on), for program sets of their own over the same vertices.
extern const char kColoredVertexSource[];
extern const ShaderCode kTexturedVertexProgram;
extern const ShaderCode kSpriteVertexProgram;
extern const ShaderCode kColoredPixelProgram;
extern const ShaderCode kTexturedPixelProgram;
extern const ShaderCode kSpritePixelProgram;

// The objects made from them.
struct BuiltinPrograms {
    VertexDeclaration* coloredLayout = nullptr;
    VertexDeclaration* texturedLayout = nullptr;
    VertexDeclaration* spriteLayout = nullptr;
    VertexShader* coloredVertex = nullptr;
    VertexShader* texturedVertex = nullptr;
    VertexShader* spriteVertex = nullptr;
    PixelShader* coloredPixel = nullptr;
    PixelShader* texturedPixel = nullptr;
    PixelShader* spritePixel = nullptr;
};

// The shader table whose places are the fields of `programs` (the arrays
// live in `storage`, which must outlive the table).
struct BuiltinShaderTable {
    VertexDeclarationEntry declarations[4];
    VertexShaderEntry vertexShaders[4];
    PixelShaderEntry pixelShaders[4];
    ShaderTable table() const { return ShaderTable{declarations, vertexShaders, pixelShaders}; }
};
BuiltinShaderTable MakeBuiltinShaderTable(BuiltinPrograms* programs);

}  // namespace bm
