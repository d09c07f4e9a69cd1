// The HUD, the front end, the video frames and the physics debug lines.

#include "render/programs/screen_programs.h"

#include "gfx/builtin_programs.h"
#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// ---- Physics debug drawing (4 with 0) ------------------------------------------
// The device layer's coloured vertex program (kColoredVertexSource).
constexpr auto kDebugVertexConstants = ConstantTable(kVS, {"WorldViewProjMtx"});

// The colour of the vertices as it is (the debug lines, plain HUD shapes).
constexpr char kVertexColourPixelSource[] = R"(
in vec4 bm_COLOR0;
void main() {
    bm_Output(bm_COLOR0);
}
)";

// ---- Video frames (5 with 95) ----------------------------------------------------
constexpr char kVideoVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
out vec2 bm_TEXCOORD0;
void main() {
    bm_TEXCOORD0 = inTex0;
    bm_SetPosition(vec4(inPosition, 1.0));
}
)";

// ---- HUD (43 with 55, 56, 57 and 2) --------------------------------------------------
constexpr char kHudVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_TEXCOORD1) in vec2 inOffset;
out vec4 bm_COLOR0;
out vec2 bm_TEXCOORD0;
out vec2 bm_TEXCOORD1;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * MatHUD;
    clip.xy += inOffset * HudMulOffs.xy;
    bm_COLOR0 = inColour;
    bm_TEXCOORD0 = inTex0;
    bm_TEXCOORD1 = vec4(inPosition, 1.0) * HudMatMask;
    bm_SetPosition(clip);
}
)";
constexpr auto kHudVertexConstants = ConstantTable(kVS, {"HudMatMask", "HudMulOffs", "MatHUD"});

constexpr char kHudTexturedPixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(DiffuseTex, bm_TEXCOORD0) * bm_COLOR0);
}
)";

constexpr char kHudMaskedPixelSource[] = R"(
uniform sampler2D DiffuseTex;
uniform sampler2D MaskTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
in vec2 bm_TEXCOORD1;
void main() {
    vec4 c = texture(DiffuseTex, bm_TEXCOORD0) * bm_COLOR0;
    c.a *= texture(MaskTex, bm_TEXCOORD1).a;
    bm_Output(c);
}
)";
constexpr auto kDiffuseConstants = ConstantTable(kPS, {"DiffuseTex"});
constexpr auto kMaskedConstants = ConstantTable(kPS, {"DiffuseTex", "MaskTex"});

// The plain textured program: the texture alone.
constexpr char kTexturePixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(DiffuseTex, bm_TEXCOORD0));
}
)";

// ---- The car preview (5) ----------------------------------------------------------
// The car preview's picture: exposed and compressed like the race picture,
// then brought to the screen with the race picture's default gamma of one
// half (the picture holds linear light), tinted by the scene's colour-blend
// values, raised by the final gain and faded by the vertex colour.
constexpr char kPreviewPixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    vec4 t = texture(DiffuseTex, bm_TEXCOORD0);
    vec3 c = max(t.rgb * Exposure.x, vec3(0.0));
    c = sqrt(1.0 - exp2(-pow(c, vec3(Exposure.z))));
    bm_Output(vec4(c * ColorBlendValues.rgb * BloomVal.w, t.a) * bm_COLOR0);
}
)";
constexpr auto kPreviewPixelConstants =
    ConstantTable(kPS, {"BloomVal", "ColorBlendValues", "DiffuseTex", "Exposure"});

}  // namespace

const VertexElement kLayoutPositionColor[] = {E(kFloat3, kPosition), E(kColor, kColor0), kEnd};
const VertexElement kLayoutPositionTexCoord[] = {E(kFloat3, kPosition), E(kFloat2, TexCoord(0)), kEnd};

const ShaderCode kDebugVertexProgram = ProgramCode(kVS, kColoredVertexSource, kDebugVertexConstants);
const ShaderCode kVideoVertexProgram = ProgramCode(kVS, kVideoVertexSource);
const ShaderCode kHudVertexProgram = ProgramCode(kVS, kHudVertexSource, kHudVertexConstants);

const ShaderCode kVertexColourPixelProgram = ProgramCode(kPS, kVertexColourPixelSource);
const ShaderCode kTexturePixelProgram = ProgramCode(kPS, kTexturePixelSource, kDiffuseConstants);
const ShaderCode kPreviewPixelProgram = ProgramCode(kPS, kPreviewPixelSource, kPreviewPixelConstants, 2);
const ShaderCode kHudTexturedPixelProgram = ProgramCode(kPS, kHudTexturedPixelSource, kDiffuseConstants);
const ShaderCode kHudMaskedPixelProgram = ProgramCode(kPS, kHudMaskedPixelSource, kMaskedConstants);

}  // namespace bm
