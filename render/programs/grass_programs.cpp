// The grass programs.

#include "render/programs/grass_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// The four vertices of a plant are copies of it that differ only in their
// corner (the last byte of TEXCOORD1). The quad turns about the ground
// normal towards the camera, its top sways with the wind row of the plant's
// variant, and a plant in the box of the view's car keeps a fifth of its
// height.
constexpr char kGrassVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec4 inNormal;
layout(location = BM_LOC_TEXCOORD0) in float inSize;
layout(location = BM_LOC_COLOR0) in vec4 inTint;
layout(location = BM_LOC_COLOR1) in vec4 inGround;
layout(location = BM_LOC_TEXCOORD1) in vec4 inPlant;
out vec2 bm_TEXCOORD0;
out vec3 bm_NORMAL;
out vec3 bm_TOEYE;
out vec2 bm_SELECT;
out vec3 bm_CONENORMAL;
out vec3 bm_BASE;
out vec3 bm_SHADOWPOS;
out vec4 bm_COLOR0;
out vec4 bm_COLOR1;
out float bm_FOG;
void main() {
    int corner = int(inPlant.w + 0.5) & 3;
    int variant = int(inPlant.z + 0.5) & 15;
    vec3 P = inPosition;
    vec3 N = bm_Unpack(inNormal.xyz);
    // The side of the quad: across the normal and the way the camera looks
    // at the plant (100 units ahead of the camera, so that plants next to it
    // do not spin). Where the camera looks along the normal, within the
    // precision of the stored normal, the side is undefined: the view's
    // right axis takes its place.
    vec3 V = P + CamZMinusCam.xyz;
    vec3 side = cross(N, V);
    float sideLength2 = dot(side, side);
    vec3 S = sideLength2 > 1e-4 * dot(N, N) * dot(V, V) ? side * inversesqrt(sideLength2) : CameraRight.xyz;
    vec2 c = inSize * CornerRelPos(corner).xy;
    vec3 B = P + c.x * S;
    // Flattening: 0 outside the car's box, up to 1 five units inside it.
    vec3 q = vec4(P, 1.0) * CarMatrixInv;
    vec3 f = clamp((abs(q) - CarClampVals.xyz) * CarClampVals.w, 0.0, 1.0);
    float h = c.y * (1.0 - min(f.x * f.y * f.z, 0.8));
    vec3 wind = WindOffs(variant).xyz;
    vec3 W = B + h * wind;
    W.y += h;
    vec3 bent = N + 0.2 * h * wind;
    bent = bm_NormalOrUp(bent);
    vec4 clip = vec4(W, 1.0) * WorldViewProjMtx;
    bm_TEXCOORD0 = CornerTexCoords(corner).xy;
    bm_NORMAL = bent;
    bm_TOEYE = CameraPos.xyz - W;
    bm_SELECT = inPlant.xy / 255.0;
    bm_CONENORMAL = bent - 0.5 * CameraDir.xyz;
    bm_BASE = B;
    bm_SHADOWPOS = vec4(W, 1.0) * ShadowMtx;
    bm_COLOR0 = inTint;
    bm_COLOR1 = vec4(inGround.rgb * AmbLevel.w + TerrainAmbient.rgb, inGround.a + TerrainAmbient.a);
    vec3 fogDistance = clip.xyz * RangeFog.w;
    bm_FOG = exp2(-1.4427 * dot(fogDistance, fogDistance));
    bm_SetPosition(clip);
}
)";
constexpr auto kGrassVertexSource = JoinGlsl(BM_GLSL_UNPACK, BM_GLSL_NORMAL_OR_UP, kGrassVertexPart);
constexpr auto kGrassVertexConstants =
    ConstantTable(kVS, {"AmbLevel", "CamZMinusCam", "CameraDir", "CameraPos", "CameraRight", "CarClampVals",
                        "CarMatrixInv", "CornerRelPos", "CornerTexCoords", "RangeFog", "ShadowMtx",
                        "TerrainAmbient", "WindOffs", "WorldViewProjMtx"});

// Two ways to light a blade, chosen by the lighting select of the plant's
// layer: A, the sun through the blade; B, the sun mirrored off it with a
// highlight. The rim of a blade seen edge-on brightens.
constexpr char kGrassPixelPart[] = R"(
uniform sampler2D PlantsTex;
in vec2 bm_TEXCOORD0;
in vec3 bm_NORMAL;
in vec3 bm_TOEYE;
in vec2 bm_SELECT;
in vec3 bm_CONENORMAL;
in vec3 bm_BASE;
in vec3 bm_SHADOWPOS;
in vec4 bm_COLOR0;
in vec4 bm_COLOR1;
in float bm_FOG;
void main() {
    vec3 N = normalize(bm_NORMAL);
    vec3 E = dot(bm_TOEYE, bm_TOEYE) > 0.0 ? normalize(bm_TOEYE) : N;
    float ne = dot(N, E);
    float rim = clamp(1.0 - ne, 0.0, 1.0);
    vec3 R = 2.0 * ne * N - E;
    float rl = clamp(dot(R, LightVec.xyz), 0.0, 1.0);
    float nl = clamp(dot(N, LightVec.xyz), 0.0, 1.0);
    float back = 1.0 - nl;
    float a = nl * (1.0 - back * back * back);
    float diffuseA = 2.0 * a;
    float diffuseB = rl * rl * rl + a;
    float rl3 = rl * rl * rl;
    float specular = rl3 * rl3 * rl3;
    float shadow = bm_ShadowLit(bm_SHADOWPOS, bm_COLOR1.a);
    vec3 sun = shadow * SunColor.rgb * GrassSun.rgb;
    float cone = bm_LightCone(bm_BASE, normalize(bm_CONENORMAL));
    vec3 ambient = bm_COLOR1.rgb * GrassAmb.rgb + vec3(cone);
    float g = rim * rim * 0.8 + 0.5;
    vec3 litA = diffuseA * g * sun + ambient;
    vec3 litB = diffuseB * g * sun + ambient;
    vec3 lit = mix(litA, litB, bm_SELECT.x);
    vec3 tint = bm_Decolour(bm_COLOR0.rgb, Exposure.w);
    vec4 texel = texture(PlantsTex, bm_TEXCOORD0);
    vec3 colour = tint * bm_Decolour(texel.rgb, Exposure.w) * lit + specular * sun * bm_SELECT.y;
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), texel.a * bm_COLOR0.a));
}
)";
constexpr auto kGrassPixelSource =
    JoinGlsl(BM_GLSL_SHADOW, BM_GLSL_LIGHT_CONE, BM_GLSL_DECOLOUR, BM_GLSL_APPLY_FOG, kGrassPixelPart);
constexpr auto kGrassPixelConstants =
    ConstantTable(kPS, {"Exposure", "FogColor", "GrassAmb", "GrassSun", BM_LIGHT_CONE_SET, "LightVec",
                        "PlantsTex", BM_SHADOW_SET, "SunColor"});

}  // namespace

// 32 bytes: the plant's foot; its ground normal ((n + 1) / 2); its size; its
// tint; its ground colour with the shade in alpha; {lighting select, 0,
// variant, corner} as plain numbers 0 ... 255.
const VertexElement kLayoutGrass[] = {E(kFloat3, kPosition),
                                      E(kUByte4N, kNormal),
                                      E(kFloat1, TexCoord(0)),
                                      E(kColor, kColor0),
                                      E(kColor, kColor1),
                                      E(kUByte4, TexCoord(1)),
                                      kEnd};

const ShaderCode kGrassVertexProgram = ProgramCode(kVS, kGrassVertexSource.data(), kGrassVertexConstants);
const ShaderCode kGrassPixelProgram = ProgramCode(kPS, kGrassPixelSource.data(), kGrassPixelConstants);

}  // namespace bm
