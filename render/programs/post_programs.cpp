// The full-screen passes: the pass-through vertex program (44) with the
// screen quad's layout (29), the copy of the rotor disc (50), and the
// post-processing: exposure measurement and adaptation, the bright pass and
// the bloom levels, the glare (streaks, halo ring, lens ghosts), motion blur
// and the final composite. Each computes what its pass states, step by step.
//
// Texture coordinates follow the device's convention: a pixel's coordinate
// is that of its top-left corner; every program addresses its source through
// bm_TexelPoint and bm_TexelCentre (render/programs/glsl.h), whose centre
// form is "uv + 0.5 * po".

#include "render/programs/post_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

constexpr char kScreenQuadVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_TEXCOORD1) in vec2 inTex1;
out vec4 bm_COLOR0;
out vec2 bm_TEXCOORD0;
out vec2 bm_TEXCOORD1;
void main() {
    bm_COLOR0 = inColour;
    bm_TEXCOORD0 = inTex0;
    bm_TEXCOORD1 = inTex1;
    bm_SetPosition(vec4(inPosition, 1.0));
}
)";

// A texture as it is (the rotor disc; the video frames).
constexpr char kCopyPixelSource[] = R"(
uniform sampler2D CopyTex;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(CopyTex, bm_TEXCOORD0));
}
)";
constexpr auto kCopyPixelConstants = ConstantTable(kPS, {"CopyTex"});

// The luminance chain: a quarter of one channel of a 4 x 4 block, in all
// four channels. The first step reads the alpha (the normalised log
// luminance of the bright pass), the further steps the red.
constexpr char kAveragePart[] = R"(
uniform sampler2D SourceTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 uv = bm_TEXCOORD0;
    float sum = texture(SourceTex, bm_TexelPoint(uv, po, vec2(1.0, 1.0))).CHANNEL
              + texture(SourceTex, bm_TexelPoint(uv, po, vec2(3.0, 1.0))).CHANNEL
              + texture(SourceTex, bm_TexelPoint(uv, po, vec2(1.0, 3.0))).CHANNEL
              + texture(SourceTex, bm_TexelPoint(uv, po, vec2(3.0, 3.0))).CHANNEL;
    bm_Output(vec4(sum * 0.25));
}
)";
constexpr auto kAverageAlphaSource = JoinGlsl("#define CHANNEL a\n", BM_GLSL_TEXEL_ADDRESSING, kAveragePart);
constexpr auto kAverageRedSource = JoinGlsl("#define CHANNEL r\n", BM_GLSL_TEXEL_ADDRESSING, kAveragePart);
constexpr auto kSourceConstants = ConstantTable(kPS, {"SourceTex", "po"});

// Motion blur: five taps along the screen displacement that the camera's
// movement gives a point at depth 50, masked by the blur mask.
constexpr char kMotionBlurSource[] = R"(
uniform sampler2D SceneTex;
uniform sampler2D BlurMask;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
in vec2 bm_TEXCOORD1;
void main() {
    vec2 uv0 = bm_TEXCOORD0;
    float r = 1.0 / max(1.0, 50.0 + MotionVector.z);
    vec2 p = (uv0 - TexCenter.xy) * ProjData.xy;
    vec2 d = ((50.0 * p + MotionVector.xy) * r - p) / ProjData.xy;
    float len = sqrt(dot(d, d) + 1e-20);
    if (len > 0.2) d *= 0.2 / len;
    float k = texture(BlurMask, bm_TEXCOORD1).a * BlurScale.x * 0.5;
    vec4 sum = texture(SceneTex, uv0 + k * d) + texture(SceneTex, uv0) + texture(SceneTex, uv0 - k * d)
             + texture(SceneTex, uv0 + 0.5 * k * d) + texture(SceneTex, uv0 - 0.5 * k * d);
    bm_Output(0.2 * sum * bm_COLOR0);
}
)";
constexpr auto kMotionBlurConstants =
    ConstantTable(kPS, {"BlurMask", "BlurScale", "MotionVector", "ProjData", "SceneTex", "TexCenter"});

// Downsampling: the bilinear average of the 2 x 2 source texels under the
// pixel.
constexpr char kOffsetCopyPart[] = R"(
uniform sampler2D Tex0;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(Tex0, bm_TexelPoint(bm_TEXCOORD0, po, vec2(1.0, 1.0))));
}
)";
constexpr auto kOffsetCopySource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kOffsetCopyPart);
constexpr auto kOffsetCopyConstants = ConstantTable(kPS, {"Tex0", "po"});

// The bright pass: the average of a 2 x 2 block of the scene, its normalised
// log luminance in alpha, and what lies above 1.5 times the adapted
// luminance, dim remainders pulled towards grey.
constexpr char kBrightPassPart[] = R"(
uniform sampler2D Tex0;
uniform sampler2D ExposeTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 uv = bm_TEXCOORD0;
    float e = exp2(texture(ExposeTex, vec2(0.5, 0.5)).r);
    vec4 t1 = texture(Tex0, bm_TexelPoint(uv, po, vec2(0.5, 0.5)));
    vec4 t2 = texture(Tex0, bm_TexelPoint(uv, po, vec2(1.5, 0.5)));
    vec4 t3 = texture(Tex0, bm_TexelPoint(uv, po, vec2(0.5, 1.5)));
    vec4 t4 = texture(Tex0, bm_TexelPoint(uv, po, vec2(1.5, 1.5)));
    vec4 a = (t1 + t2 + t3 + t4) / 4.0;
    float alpha = clamp((log2(bm_Luminance(a.rgb) + Exposure.y) + 8.0) * 0.125, 0.0, 1.0);
    vec3 b = max(a.rgb - 1.5 * e, vec3(0.0));
    float lb = bm_Luminance(b);
    bm_Output(vec4(b + exp2(-5.0 * lb) * (lb - b), alpha));
}
)";
constexpr auto kBrightPassSource = JoinGlsl(BM_GLSL_LUMINANCE, BM_GLSL_TEXEL_ADDRESSING, kBrightPassPart);
constexpr auto kBrightPassConstants = ConstantTable(kPS, {{"ExposeTex", 1}, "Exposure", "Tex0", "po"});

// The final composite of a view.
constexpr char kCompositePart[] = R"(
uniform sampler2D SceneTex;
uniform sampler2D ColorMask;
uniform sampler2D ExposeTex;
uniform sampler2D Streaks;
uniform sampler2D Flares;
uniform sampler2D Bloom1;
in vec2 bm_TEXCOORD0;
in vec2 bm_TEXCOORD1;
void main() {
    vec2 uv0 = bm_TEXCOORD0;
    vec2 uv1 = bm_TEXCOORD1;
    // 1. Glare.
    vec3 s = 1.6 * texture(Streaks, uv1).rgb;
    vec3 glare = s * s + 0.25 * texture(Flares, uv1).rgb + 0.66 * texture(Bloom1, uv1).rgb;
    // 2. Scene and glare.
    vec4 c = texture(SceneTex, uv0);
    c.rgb += glare * BloomVal.x;
    // 3. Exposure.
    float e = exp2(texture(ExposeTex, vec2(0.5, 0.5)).r);
    c = c * Exposure.x / e;
    // 4. Colour mask (only where a scenario has one and blends it: without,
    // the step adds nothing, and its lookup is left out).
    if (ColorMaskFlag) {
        vec4 m = texture(ColorMask, uv1);
        c.rgb += (m.rgb * bm_Luminance(c.rgb) - c.rgb) * m.a * ColBlendMul.w;
    }
    // 5. Compression.
    if (Compress.x > 0.0) c = 1.0 - exp2(-pow(max(c, vec4(0.0)), vec4(Exposure.z)));
    // 6. Saturation.
    float y = bm_Luminance(c.rgb);
    c.rgb = y + (c.rgb - y) * FinalBright.w;
    // 7. Brightness, contrast and gamma (the default power of one half as a
    // square root, a fraction of a general power's cost).
    vec3 lit = clamp(c.rgb * FinalBright.x + FinalBright.y, 0.0, 1.0);
    vec3 outColour = GammaHalfFlag ? sqrt(lit) : pow(lit, vec3(FinalBright.z));
    bm_Output(vec4(outColour, c.a));
}
)";
constexpr auto kCompositeSource = JoinGlsl(BM_GLSL_LUMINANCE, kCompositePart);
constexpr auto kCompositeConstants = ConstantTable(kPS, {"Bloom1",
                                                         "BloomVal",
                                                         "ColBlendMul",
                                                         "ColorMask",
                                                         "Compress",
                                                         {"ExposeTex", 2},
                                                         "Exposure",
                                                         "FinalBright",
                                                         "Flares",
                                                         "SceneTex",
                                                         "Streaks",
                                                         "ColorMaskFlag",
                                                         "GammaHalfFlag"});

// The Gaussian blur of a bloom level: 15 point-sampled taps along one axis.
constexpr char kBlurPart[] = R"(
uniform sampler2D SourceTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 base = bm_TexelCentre(bm_TEXCOORD0, po);
    vec2 stepAxis = po.xy * blurrdir.xy;
    float w[8] = float[8](gb1.x, gb1.y, gb1.z, gb1.w, gb2.x, gb2.y, gb2.z, gb2.w);
    vec4 sum = w[0] * texture(SourceTex, base);
    for (int i = 1; i < 8; ++i)
        sum += w[i] * (texture(SourceTex, base + float(i) * stepAxis) + texture(SourceTex, base - float(i) * stepAxis));
    bm_Output(sum);
}
)";
constexpr auto kBlurSource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kBlurPart);
constexpr auto kBlurConstants = ConstantTable(kPS, {"SourceTex", "blurrdir", "gb1", "gb2", "po"});

// A streak: twelve taps along one side of a diagonal.
constexpr char kStreakPart[] = R"(
uniform sampler2D SourceTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 base = bm_TexelCentre(bm_TEXCOORD0, po);
    vec2 stepAxis = po.xy * blurrdir.xy;
    float g[12] = float[12](gb1.x, gb1.y, gb1.z, gb1.w, gb2.x, gb2.y, gb2.z, gb2.w, gb3.x, gb3.y, gb3.z, gb3.w);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 12; ++i)
        sum += g[i] * texture(SourceTex, base + float(i) * stepAxis);
    bm_Output(sum);
}
)";
constexpr auto kStreakSource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kStreakPart);
constexpr auto kStreakConstants = ConstantTable(kPS, {"SourceTex", "blurrdir", "gb1", "gb2", "gb3", "po"});

// The glare combine: the four streaks and the bloom levels 2 to 7.
constexpr char kGlareCombinePart[] = R"(
uniform sampler2D Streak1;
uniform sampler2D Streak2;
uniform sampler2D Streak3;
uniform sampler2D Streak4;
uniform sampler2D Bloom2;
uniform sampler2D Bloom3;
uniform sampler2D Bloom4;
uniform sampler2D Bloom5;
uniform sampler2D Bloom6;
uniform sampler2D Bloom7;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 base = bm_TexelCentre(bm_TEXCOORD0, po);
    vec4 sum = 0.5 * (texture(Streak1, base) + texture(Streak2, base) + texture(Streak3, base)
                      + texture(Streak4, base))
             + texture(Bloom2, base) + texture(Bloom3, base) + texture(Bloom4, base)
             + 2.0 * texture(Bloom5, base) + 3.0 * texture(Bloom6, base) + 4.0 * texture(Bloom7, base);
    bm_Output(vec4(sqrt(max(sum.rgb * 0.0526315793, vec3(0.0))), sum.a * 0.0526315793));
}
)";
constexpr auto kGlareCombineSource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kGlareCombinePart);
constexpr auto kGlareCombineConstants =
    ConstantTable(kPS, {"Bloom2", "Bloom3", "Bloom4", "Bloom5", "Bloom6", "Bloom7", "Streak1", "Streak2",
                        "Streak3", "Streak4", "po"});

// Lens ghosts: eight tinted copies of the bloom levels and the halo, mirrored
// through the image centre at their own scales and masked by the lens mask.
constexpr char kGhostPart[] = R"(
uniform sampler2D Tex1;
uniform sampler2D Tex2;
uniform sampler2D Tex3;
uniform sampler2D Tex4;
uniform sampler2D Tex5;
uniform sampler2D Mask;
uniform sampler2D Halo;
in vec2 bm_TEXCOORD0;
vec4 Ghost(sampler2D source, float k, vec2 c, vec4 tint) {
    vec2 g = 0.5 + k * c;
    return texture(source, g) * texture(Mask, g) * tint;
}
void main() {
    vec2 base = bm_TexelCentre(bm_TEXCOORD0, po);
    vec2 c = base - 0.5;
    vec4 sum = Ghost(Tex3, -0.5, c, vec4(0.2, 0.4, 1.0, 1.0))
             + Ghost(Halo, -0.3, c, vec4(1.0))
             + Ghost(Tex5, -0.6, c, vec4(1.0, 0.4, 0.2, 1.0))
             + Ghost(Tex3, -0.9, c, vec4(0.4, 1.0, 0.6, 1.0))
             + Ghost(Tex2, -1.5, c, vec4(1.0))
             + Ghost(Tex2, -2.5, c, vec4(1.0))
             + Ghost(Tex1, -2.75, c, vec4(1.0))
             + Ghost(Tex4, -8.0, c, vec4(0.5, 1.0, 0.7, 1.0));
    bm_Output(sum * 0.125);
}
)";
constexpr auto kGhostSource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kGhostPart);
constexpr auto kGhostConstants =
    ConstantTable(kPS, {"Halo", "Mask", "Tex1", "Tex2", "Tex3", "Tex4", "Tex5", "po"});

// The ghosts and their point reflection through the centre, tinted blue.
constexpr char kGhostMirrorPart[] = R"(
uniform sampler2D Tex1;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 base = bm_TexelCentre(bm_TEXCOORD0, po);
    bm_Output(texture(Tex1, base) + texture(Tex1, 1.0 - base) * vec4(0.2, 0.4, 1.0, 1.0));
}
)";
constexpr auto kGhostMirrorSource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kGhostMirrorPart);
constexpr auto kGhostMirrorConstants = ConstantTable(kPS, {"Tex1", "po"});

// The halo ring: sixteen taps on a circle of 30 scene pixels.
constexpr char kHaloRingPart[] = R"(
uniform sampler2D SourceTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec2 base = bm_TexelCentre(bm_TEXCOORD0, po);
    vec4 r[8] = vec4[8](rad1, rad2, rad3, rad4, rad5, rad6, rad7, rad8);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
        sum += texture(SourceTex, base + r[i].xy) + texture(SourceTex, base + r[i].zw);
    bm_Output(sum / 16.0);
}
)";
constexpr auto kHaloRingSource = JoinGlsl(BM_GLSL_TEXEL_ADDRESSING, kHaloRingPart);
constexpr auto kHaloRingConstants =
    ConstantTable(kPS, {"SourceTex", "po", "rad1", "rad2", "rad3", "rad4", "rad5", "rad6", "rad7", "rad8"});

// The adaptation of a view's exposure towards the measured luminance, with
// a time constant of about 0.53 seconds.
constexpr char kAdaptSource[] = R"(
uniform sampler2D NewExposeVal;
uniform sampler2D PrevExposeTex;
in vec2 bm_TEXCOORD0;
void main() {
    float k = exp2(-2.73696566 * DeltaT.x);
    float N = texture(NewExposeVal, vec2(0.5, 0.5)).r;
    float measured = exp2(8.0 * N - 8.0);
    vec4 P = texture(PrevExposeTex, vec2(0.5, 0.5));
    float previous = exp2(P.r);
    bm_Output(vec4(log2(measured + (previous - measured) * k), P.g, 0.0, 1.0));
}
)";
constexpr auto kAdaptConstants = ConstantTable(kPS, {"DeltaT", "NewExposeVal", "PrevExposeTex"});

constexpr char kExposureInitSource[] = R"(
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(InitExpValue);
}
)";
constexpr auto kExposureInitConstants = ConstantTable(kPS, {"InitExpValue"});

}  // namespace

const VertexElement kLayoutScreenQuad[] = {E(kFloat3, kPosition), E(kColor, kColor0), E(kFloat2, TexCoord(0)),
                                           E(kFloat2, TexCoord(1)), kEnd};

const ShaderCode kScreenQuadVertexProgram = ProgramCode(kVS, kScreenQuadVertexSource);
const ShaderCode kCopyPixelProgram = ProgramCode(kPS, kCopyPixelSource, kCopyPixelConstants);

const ShaderCode kAverageAlphaPixelProgram = ProgramCode(kPS, kAverageAlphaSource.data(), kSourceConstants);
const ShaderCode kAverageRedPixelProgram = ProgramCode(kPS, kAverageRedSource.data(), kSourceConstants);
const ShaderCode kMotionBlurPixelProgram = ProgramCode(kPS, kMotionBlurSource, kMotionBlurConstants);
const ShaderCode kOffsetCopyPixelProgram = ProgramCode(kPS, kOffsetCopySource.data(), kOffsetCopyConstants);
const ShaderCode kBrightPassPixelProgram = ProgramCode(kPS, kBrightPassSource.data(), kBrightPassConstants);
const ShaderCode kCompositePixelProgram = ProgramCode(kPS, kCompositeSource.data(), kCompositeConstants);
const ShaderCode kBlurPixelProgram = ProgramCode(kPS, kBlurSource.data(), kBlurConstants);
const ShaderCode kStreakPixelProgram = ProgramCode(kPS, kStreakSource.data(), kStreakConstants);
const ShaderCode kGlareCombinePixelProgram =
    ProgramCode(kPS, kGlareCombineSource.data(), kGlareCombineConstants);
const ShaderCode kGhostPixelProgram = ProgramCode(kPS, kGhostSource.data(), kGhostConstants);
const ShaderCode kGhostMirrorPixelProgram =
    ProgramCode(kPS, kGhostMirrorSource.data(), kGhostMirrorConstants);
const ShaderCode kHaloRingPixelProgram = ProgramCode(kPS, kHaloRingSource.data(), kHaloRingConstants);
const ShaderCode kAdaptPixelProgram = ProgramCode(kPS, kAdaptSource, kAdaptConstants);
const ShaderCode kExposureInitPixelProgram = ProgramCode(kPS, kExposureInitSource, kExposureInitConstants);

}  // namespace bm
