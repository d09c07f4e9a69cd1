/*
 * Works out the corner vertices of screen-size quads and draws single textured quads in clip
 * space. The two build functions are plain arithmetic from a pixel rectangle and the scene size to
 * texture coordinates, and touch no device. The textured quads use the shared objects in
 * ScreenQuadResources: creation fills them, the plain and the tinted draw both pass through
 * DrawQuad, which binds them, and release clears them. Creation therefore has to come before the
 * first draw, and ScreenQuadReady tells whether enough of it succeeded.
 */
#include "render/screen_quad.h"

#include "gfx/builtin_programs.h"
#include "render/shared_states.h"

namespace bm {

ScreenQuadSet ScreenQuadResources;

void BuildViewQuad(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sceneWidth,
                   int32_t sceneHeight, ScreenQuadVertex out[4]) {
    // A size of zero or less counts as 1, so the divisions below stay finite. For a view at x 640,
    // 640 wide, in a scene 1280 wide, left becomes 0.5 and right 1.0.
    const float w = sceneWidth > 0 ? static_cast<float>(sceneWidth) : 1.0f;
    const float h = sceneHeight > 0 ? static_cast<float>(sceneHeight) : 1.0f;
    const float left = static_cast<float>(x) / w;
    const float right = static_cast<float>(x + width) / w;
    const float top = static_cast<float>(y) / h;
    const float bottom = static_cast<float>(y + height) / h;
    out[0] = {-1.0f, 1.0f, 0.0f, kScreenQuadWhite, left, top, left, top};
    out[1] = {1.0f, 1.0f, 0.0f, kScreenQuadWhite, right, top, right, top};
    out[2] = {-1.0f, -1.0f, 0.0f, kScreenQuadWhite, left, bottom, left, bottom};
    out[3] = {1.0f, -1.0f, 0.0f, kScreenQuadWhite, right, bottom, right, bottom};
}

void BuildCompositeQuad(const IntRect& rect, int32_t sceneWidth, int32_t sceneHeight,
                        ScreenQuadVertex out[4]) {
    const float w = sceneWidth > 0 ? static_cast<float>(sceneWidth) : 1.0f;
    const float h = sceneHeight > 0 ? static_cast<float>(sceneHeight) : 1.0f;
    // Both edges move by the same half texel, so the rectangle keeps its width: with left 0 and
    // right 640 in a scene 1280 wide, the coordinates run from 0.5 / 1280 to 640.5 / 1280.
    const float left = (static_cast<float>(rect.left) + 0.5f) / w;
    const float right = (static_cast<float>(rect.right) + 0.5f) / w;
    const float top = (static_cast<float>(rect.top) + 0.5f) / h;
    const float bottom = (static_cast<float>(rect.bottom) + 0.5f) / h;
    // As a fan around the bottom-left corner, these make the triangles 0-1-2 and 0-2-3. The strip
    // order of BuildViewQuad would give a wrong shape here.
    out[0] = {-1.0f, -1.0f, 0.0f, kScreenQuadWhite, left, bottom, 0.0f, 1.0f};
    out[1] = {-1.0f, 1.0f, 0.0f, kScreenQuadWhite, left, top, 0.0f, 0.0f};
    out[2] = {1.0f, 1.0f, 0.0f, kScreenQuadWhite, right, top, 1.0f, 0.0f};
    out[3] = {1.0f, -1.0f, 0.0f, kScreenQuadWhite, right, bottom, 1.0f, 1.0f};
}

namespace {

// The names tie three places together: the pixel source below reads them, DrawQuad sets "QuadTint"
// by name, and sampler 0 is the stage on which it binds the texture.
const ShaderConstantDesc kPixelConstants[] = {
    SamplerConstant("ScreenTex", 0),
    FloatConstant("QuadTint", 0),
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
    bm_Output(texture(ScreenTex, bm_TEXCOORD0) * QuadTint);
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

// The blend state and the sampler are left out on purpose: DrawQuad replaces either by the
// device's default when it is null, but has no substitute for the layout and the programs.
bool ScreenQuadReady() {
    const ScreenQuadSet& q = ScreenQuadResources;
    return q.Layout != nullptr && q.VertexProgram != nullptr && q.PixelProgram != nullptr;
}

namespace {

void DrawQuad(RenderDevice& device, const TexturedQuadVertex quad[4], Texture* texture, uint32_t argb,
              BlendState* blend) {
    const ScreenQuadSet& q = ScreenQuadResources;
    device.SetVertexDeclaration(q.Layout);
    device.SetVertexShader(q.VertexProgram);
    device.SetPixelShader(q.PixelProgram);
    // Unpacks ARGB into red, green, blue, alpha, the order in which the shader multiplies.
    // 0x80FF0000 gives 1, 0, 0 and about 0.502; white gives four ones and leaves the texture
    // unchanged.
    const float tint[4] = {
        static_cast<float>((argb >> 16) & 0xFFu) / 255.0f, static_cast<float>((argb >> 8) & 0xFFu) / 255.0f,
        static_cast<float>(argb & 0xFFu) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
    SetPixelShaderConstant(&device, "QuadTint", tint, 1);
    device.SetBlendState(blend != nullptr ? blend : device.default_blend_state());
    device.SetDepthStencilState(SharedStates.DepthOff != nullptr ? SharedStates.DepthOff
                                                                 : device.default_depth_stencil_state());
    device.SetRasterizerState(SharedStates.CullNone != nullptr ? SharedStates.CullNone
                                                               : device.default_rasterizer_state());
    device.SetTexture(0, texture);
    device.SetSamplerState(0, q.Sampler != nullptr ? q.Sampler : device.default_sampler_state());
    device.DrawScreenQuad(2, quad, sizeof(TexturedQuadVertex));
    // Unbinding the texture keeps stage 0 from holding on to it after the draw. The blend state,
    // sampler, programs and layout stay bound, so a later draw has to set its own.
    device.SetTexture(0, nullptr);
    device.SetDepthStencilState(device.default_depth_stencil_state());
    device.SetRasterizerState(device.default_rasterizer_state());
}

}  // namespace

void DrawTexturedQuad(RenderDevice& device, const TexturedQuadVertex quad[4], Texture* texture) {
    DrawQuad(device, quad, texture, kScreenQuadWhite, ScreenQuadResources.Blend);
}

void DrawTintedQuad(RenderDevice& device, const TexturedQuadVertex quad[4], Texture* texture, uint32_t argb) {
    DrawQuad(device, quad, texture, argb, SharedStates.BlendAlpha);
}

// Does nothing without a device. The pointers are overwritten without releasing what they held, so
// a second call needs ReleaseScreenQuadResources before it.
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
