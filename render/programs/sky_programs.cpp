// The sky ball: its programs follow the sky pass.

#include "render/programs/sky_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// Holds the GLSL of the sky ball as text and turns it into one vertex and one pixel program.
// JoinGlsl puts a helper function ahead of the main part, because GLSL needs a function declared
// before its call; ConstantTable lists the uniforms, and ProgramCode takes text and table together
// at the end. The vertex program hands the untransformed ball position on as a direction, and the
// pixel program works out the sky colour from it.
constexpr char kSkyVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
out vec2 bm_TEXCOORD0;
out vec3 bm_DIRECTION;
void main() {
    bm_TEXCOORD0 = inTex0;
    bm_DIRECTION = bm_NormalOrUp(inPosition);
    bm_SetPosition(vec4(inPosition, 1.0) * SkyBallMtx);
}
)";
constexpr auto kSkyVertexSource = JoinGlsl(BM_GLSL_NORMAL_OR_UP, kSkyVertexPart);
constexpr auto kSkyVertexConstants = ConstantTable(kVS, {"SkyBallMtx"});

// The procedural sky: haze by the path length through a shell of air, the
// glow round the sun, the sun disc, and the cloud picture laid over it.
constexpr char kSkyPixelPart[] = R"(
uniform sampler2D SkyBallTex;
in vec2 bm_TEXCOORD0;
in vec3 bm_DIRECTION;
void main() {
    vec3 d = normalize(bm_DIRECTION);
    float h = clamp(d.y, 0.0, 1.0);
    float c = dot(d, LightVec.xyz);
    float L = sqrt(49350624.0 - 49000000.0 + (7000.0 * h) * (7000.0 * h)) - 7000.0 * h;
    float t = 1.0 - exp(-0.0125 * L);
    float g = pow((1.0 + c) * 0.5, 20.0);
    float q = min(1.0, max(0.0, t + 0.3 * g));
    float m = 1.0 - q * q;
    vec3 sky = SkyColor1.rgb + m * (SkyColor2.rgb - SkyColor1.rgb);
    float k = min(1.0, 5.0 * exp(4000.0 * (max(0.0, c) - 1.0))) * BloomVal.z;
    vec3 C = sky + k * SunColor.rgb;
    vec4 T = texture(SkyBallTex, bm_TEXCOORD0);
    vec3 T2 = bm_Decolour(T.rgb, Exposure.w);
    float a = T.a * SkyStrength.w;
    bm_Output(vec4(((1.0 - a) * C + a * T2) * SkyStrength.xyz, 1.0));
}
)";
// The haze at its two ends: straight up h is 1, L about 25 and t about 0.27, so away from the sun
// m is about 0.93 and the colour lies near SkyColor2. At the horizon h is 0, L about 592 and t
// almost 1, which leaves SkyColor1. Clamping h carries that horizon value on below it.
constexpr auto kSkyPixelSource = JoinGlsl(BM_GLSL_DECOLOUR, kSkyPixelPart);
constexpr auto kSkyPixelConstants = ConstantTable(kPS, {"BloomVal", "Exposure", "LightVec", "SkyBallTex",
                                                        "SkyColor1", "SkyColor2", "SkyStrength", "SunColor"});

}  // namespace

const VertexElement kLayoutSkyBall[] = {E(kFloat3, kPosition), E(kFloat2, TexCoord(0)), kEnd};

const ShaderCode kSkyVertexProgram = ProgramCode(kVS, kSkyVertexSource.data(), kSkyVertexConstants);
const ShaderCode kSkyPixelProgram = ProgramCode(kPS, kSkyPixelSource.data(), kSkyPixelConstants);

}  // namespace bm
