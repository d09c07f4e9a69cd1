/*
 * Defines vertex and pixel programs for coloured, textured and sprite drawing, and the table that
 * ties them to the objects made from them. Each program joins a GLSL text with a constant table
 * through MakeShaderCode, and MakeBuiltinShaderTable pairs each program and vertex layout with its
 * field in BuiltinPrograms. The GLSL refers to constants by the names in those tables, so a rename
 * must be made in both.
 */
#include "gfx/builtin_programs.h"

namespace bm {

// The list carries no count; the kVertexElementEnd entry closes it and must stay last when
// elements are added.
const VertexElement kColoredVertexElements[] = {
    {0, 0, 0, 3, 0},   // POSITION FLOAT3
    {0, 0, 0, 12, 2},  // COLOR0 D3DCOLOR
    {kVertexElementEnd, 0, 0, 0, 0},
};

const VertexElement kTexturedVertexElements[] = {
    {0, 0, 0, 3, 0},  // POSITION FLOAT3
    {0, 0, 0, 2, 4},  // TEXCOORD0 FLOAT2
    {kVertexElementEnd, 0, 0, 0, 0},
};

const VertexElement kSpriteVertexElements[] = {
    {0, 0, 0, 3, 0},   // POSITION FLOAT3
    {0, 0, 0, 1, 4},   // TEXCOORD0 FLOAT1: point size
    {0, 0, 0, 12, 2},  // COLOR0 D3DCOLOR
    {kVertexElementEnd, 0, 0, 0, 0},
};

// GLSL treats a vector left of a matrix as a row, so each component of the result is the dot
// product of the position with one matrix column. Swapping the operands would act like transposing
// the matrix.
const char kColoredVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColor;
out vec4 bm_COLOR0;
void main() {
    bm_COLOR0 = inColor;
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";

namespace {

const ShaderConstantDesc kTransformConstants[] = {
    FloatMatrix("WorldViewProjMtx", 0, 4),
};

// The matrix fills registers 0 to 3, which makes 4 the first free one for the point size.
const ShaderConstantDesc kSpriteConstants[] = {
    FloatMatrix("WorldViewProjMtx", 0, 4),
    FloatConstant("SpritePointSize", 4),
};

// Both entries can use register 0 because float and bool constants are numbered separately.
const ShaderConstantDesc kTintConstants[] = {
    FloatConstant("TintColor", 0),
    BoolConstant("TintEnable", 0),
};

const ShaderConstantDesc kTexturedPixelConstants[] = {
    FloatConstant("TintColor", 0),
    BoolConstant("TintEnable", 0),
    SamplerConstant("DiffuseTex", 0),
};

const ShaderConstantDesc kSpritePixelConstants[] = {
    SamplerConstant("DiffuseTex", 0),
};

const char kTexturedVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTexCoord;
out vec2 bm_TEXCOORD0;
void main() {
    bm_TEXCOORD0 = inTexCoord;
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";

// gl_PointSize is in pixels: an inSize of 0.5 with SpritePointSize.x at 64 gives a point 32 pixels
// wide. bm_TEXCOORD0 gets a fixed value because the sprite pixel program declares it as an input
// and passes it to bm_SpriteCoord.
const char kSpriteVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in float inSize;
layout(location = BM_LOC_COLOR0) in vec4 inColor;
out vec4 bm_COLOR0;
out vec2 bm_TEXCOORD0;
void main() {
    bm_COLOR0 = inColor;
    bm_TEXCOORD0 = vec2(0.0, 0.0);
    gl_PointSize = inSize * SpritePointSize.x;
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";

// With TintEnable set, a white vertex colour and a tint of (0.5, 1, 1, 1) give (0.5, 1, 1, 1);
// otherwise the vertex colour passes unchanged.
const char kColoredPixelSource[] = R"(
in vec4 bm_COLOR0;
void main() {
    vec4 color = bm_COLOR0;
    if (TintEnable) color *= TintColor;
    bm_Output(color);
}
)";

const char kTexturedPixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec4 color = texture(DiffuseTex, bm_TEXCOORD0);
    if (TintEnable) color *= TintColor;
    bm_Output(color);
}
)";

const char kSpritePixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(DiffuseTex, bm_SpriteCoord(bm_TEXCOORD0)) * bm_COLOR0);
}
)";

}  // namespace

// Objects at namespace scope in one source file are initialised in the order of their definitions,
// so the programs stay below the texts and tables they are built from.
const ShaderCode kColoredVertexProgram =
    MakeShaderCode(ShaderStage::Vertex, kColoredVertexSource, kTransformConstants);
const ShaderCode kTexturedVertexProgram =
    MakeShaderCode(ShaderStage::Vertex, kTexturedVertexSource, kTransformConstants);
const ShaderCode kSpriteVertexProgram =
    MakeShaderCode(ShaderStage::Vertex, kSpriteVertexSource, kSpriteConstants, 2);
const ShaderCode kColoredPixelProgram =
    MakeShaderCode(ShaderStage::Pixel, kColoredPixelSource, kTintConstants);
const ShaderCode kTexturedPixelProgram =
    MakeShaderCode(ShaderStage::Pixel, kTexturedPixelSource, kTexturedPixelConstants);
const ShaderCode kSpritePixelProgram =
    MakeShaderCode(ShaderStage::Pixel, kSpritePixelSource, kSpritePixelConstants, 2);

// The entries hold the addresses of fields in p, so p must live as long as the table is used. Each
// array has three real rows and a null row that ends it, which fills the four places declared in
// the header; another program needs a larger array there.
BuiltinShaderTable MakeBuiltinShaderTable(BuiltinPrograms* p) {
    BuiltinShaderTable t{
        {{kColoredVertexElements, &p->coloredLayout, true},
         {kTexturedVertexElements, &p->texturedLayout, true},
         {kSpriteVertexElements, &p->spriteLayout, true},
         {nullptr, nullptr, false}},
        {{&kColoredVertexProgram, &p->coloredVertex, true},
         {&kTexturedVertexProgram, &p->texturedVertex, true},
         {&kSpriteVertexProgram, &p->spriteVertex, true},
         {nullptr, nullptr, false}},
        {{&kColoredPixelProgram, &p->coloredPixel, true},
         {&kTexturedPixelProgram, &p->texturedPixel, true},
         {&kSpritePixelProgram, &p->spritePixel, true},
         {nullptr, nullptr, false}},
    };
    return t;
}

}  // namespace bm
