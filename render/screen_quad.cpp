#include "render/screen_quad.h"

#include "gfx/builtin_programs.h"

namespace bm {

ScreenQuadSet ScreenQuadResources;

namespace {

const ShaderConstantDesc kPixelConstants[] = {
    SamplerConstant("ScreenTex", 0),
};

const char kVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTexCoord;
out vec2 bm_TEXCOORD0;
void main() {
    bm_TEXCOORD0 = inTexCoord;
    bm_SetPosition(vec4(inPosition, 1.0));
}
)";

const char kPixelSource[] = R"(
uniform sampler2D ScreenTex;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(ScreenTex, bm_TEXCOORD0));
}
)";

// The vertex program reads no constant.
ShaderCode VertexProgramCode() {
    ShaderCode code;
    code.stage = ShaderStage::Vertex;
    code.source = kVertexSource;
    return code;
}
const ShaderCode kPixelProgram = MakeShaderCode(ShaderStage::Pixel, kPixelSource, kPixelConstants);

}  // namespace

void CreateScreenQuadResources() {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return;
    ScreenQuadSet& q = ScreenQuadResources;
    q.Layout = device->CreateVertexDeclaration(kTexturedVertexElements);
    q.VertexProgram = device->CreateVertexShader(VertexProgramCode());
    q.PixelProgram = device->CreatePixelShader(kPixelProgram);
    q.Blend = device->CreateBlendState(BlendDesc{});
    SamplerDesc sampler;
    sampler.filter = 6;                                          // bilinear, no mip filter
    sampler.addressU = sampler.addressV = sampler.addressW = 2;  // clamp
    q.Sampler = device->CreateSamplerState(sampler);
}

void ReleaseScreenQuadResources() {
    ScreenQuadSet& q = ScreenQuadResources;
    ReleaseAndClear(q.Layout);
    ReleaseAndClear(q.VertexProgram);
    ReleaseAndClear(q.PixelProgram);
    ReleaseAndClear(q.Blend);
    ReleaseAndClear(q.Sampler);
}

}  // namespace bm
