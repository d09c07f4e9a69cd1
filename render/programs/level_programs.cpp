// The level geometry: its vertex programs and the terrain and water pixel
// programs. docs/lighting.md describes what they compute; the programs of a
// family share one source and differ by #define lines.

#include "render/programs/level_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// ---- Vertex programs ------------------------------------------------------------
// TERRAIN (vertex program 11), DECAL (12), WATER (33).

constexpr char kTerrainVertexTextPart0[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec4 inNormal;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_TEXCOORD1) in vec2 inTex1;
layout(location = BM_LOC_COLOR0) in vec4 inWeights;
layout(location = BM_LOC_COLOR1) in vec4 inTint;
)";
// TERRAIN, DECAL and WATER share this main(). WorldOffset is already in `world` when
// WorldViewProjMtx is applied, so a matrix that also held the offset would move the mesh twice.
// The ambient light follows the slope: n.y = 1 gives AmbLevel x 1.0, a wall (n.y = 0) x 0.75, an
// overhang (n.y = -1) x 0.5. The tint alpha has two meanings: on terrain it is the occlusion, so
// 1.0 is passed on in its place; decals and water keep it as opacity. The weight alpha goes out
// separately as bm_SHADE for the shadow lookup.
constexpr char kTerrainVertexTextPart1[] = R"(
void main() {
    vec3 world = inPosition + WorldOffset.xyz;
    vec3 n = bm_NormalOrUp(bm_Unpack(inNormal.rgb));
#if defined(WATER)
    bm_TEXCOORD0 = inTex0;
    bm_TEXCOORD1 = inTex1;
    bm_AMBIENT = AmbLevel.rgb;
#else
    bm_TEXCOORD0 = vec4(inTex0, 1.0, 0.0) * TexMat1;
    bm_TEXCOORD1 = vec4(inTex1, 1.0, 0.0) * TexMat2;
#if defined(DECAL)
    float occlusion = 1.0;
#else
    float occlusion = inTint.a;
#endif
    bm_AMBIENT = (AmbLevel.rgb * (0.75 + 0.25 * n.y) + TerrainAmbient.rgb) * occlusion;
#endif
    bm_WORLDPOS = world;
    bm_NORMAL = n;
    bm_TOEYE = CameraPos.xyz - world;
    bm_SHADOWPOS = vec4(world, 1.0) * ShadowMtx;
    bm_WEIGHTS = inWeights;
#if defined(DECAL) || defined(WATER)
    bm_TINT = inTint;
#else
    bm_TINT = vec4(inTint.rgb, 1.0);
#endif
    bm_FOG = bm_RangeFog(world - CameraPos.xyz, RangeFog);
    bm_SHADE = inWeights.a;
    bm_SetPosition(vec4(world, 1.0) * WorldViewProjMtx);
}
)";
// GLSL needs declarations before their use, so the inputs, the varyings and the helpers precede
// main(). The pixel programs take the same varyings macro with "in", which keeps both ends of the
// interface alike.
constexpr auto kTerrainVertexText =
    JoinGlsl(kTerrainVertexTextPart0, BM_TERRAIN_VARYINGS("out"), BM_GLSL_RANGE_FOG, BM_GLSL_NORMAL_OR_UP,
             BM_GLSL_UNPACK, kTerrainVertexTextPart1);

// Holds every constant that the terrain and decal branches of main() read. A constant newly used
// in the text has to be added here too.
constexpr auto kTerrainVertexConstants =
    ConstantTable(kVS, {"AmbLevel", "CameraPos", "RangeFog", "ShadowMtx", "TerrainAmbient", "TexMat1",
                        "TexMat2", "WorldOffset", "WorldViewProjMtx"});
// The WATER branch passes its texture coordinates on unchanged and takes AmbLevel as it is, so it
// needs neither the texture matrices nor TerrainAmbient.
constexpr auto kWaterVertexConstants =
    ConstantTable(kVS, {"AmbLevel", "CameraPos", "RangeFog", "ShadowMtx", "WorldOffset", "WorldViewProjMtx"});

// The #define lines must come first, because the preprocessor has to meet them before the #if
// lines that test them.
constexpr auto kTerrainVertexSource = JoinGlsl("#define TERRAIN\n", kTerrainVertexText);
// With DECAL the occlusion stays 1.0 and the tint alpha reaches the pixel program, where
// kTerrain28 to kTerrain33 multiply it into their output alpha.
constexpr auto kTerrainDecalVertexSource = JoinGlsl("#define TERRAIN\n#define DECAL\n", kTerrainVertexText);
// Water shares the vertex inputs of the terrain and so can be drawn from the same vertex layout.
constexpr auto kWaterVertexSource = JoinGlsl("#define WATER\n", kTerrainVertexText);

// The terrain pixel programs. Features, set by #define lines:
//   D_MUL, D_BLEND_R, D_BLEND_A   the detail texture (DiffuseTex2) multiplies
//                                 the base (x 2), replaces it by the vertex
//                                 weight red, or shows where the base's alpha
//                                 is low;
//   L_BLEND_G, L_MUL, L_BLEND_A   the third texture (DiffuseTex3, second
//                                 texture coordinates) likewise, by the
//                                 vertex weight green;
//   LIGHT_WRAP, LIGHT_SHADE_A, LIGHT_NO_SUN
//                                 sun light wrapped round the surface,
//                                 darkened by the base alpha, or left out;
//   ENV                           reflection of the environment cube where
//                                 the detail alpha is high;
//   ILLUM_BASE, ILLUM_DETAIL      self-illumination by "IllumColor" where the
//                                 base or detail alpha is high;
//   ALPHA_TESTED, DECAL           the alpha output: the base alpha, or the
//                                 base alpha times the vertex tint's alpha.
constexpr char kTerrainPixelTextPart0[] = R"(
uniform sampler2D DiffuseTex1;
#if defined(D_MUL) || defined(D_BLEND_R) || defined(D_BLEND_A)
#define DETAIL 1
uniform sampler2D DiffuseTex2;
#endif
#if defined(L_BLEND_G) || defined(L_MUL) || defined(L_BLEND_A)
#define LAYER3 1
uniform sampler2D DiffuseTex3;
#endif
#if defined(ENV)
uniform samplerCube EnvMapTex;
#endif
)";
// The order matters: detail goes onto the base, the third texture over that result, then the tint,
// then the light. A multiplying texture is neutral at 0.5, since 0.5 x 2 = 1. For the alpha
// blends, a base alpha of 0.25 shows 75% of the upper texture. ENV and ILLUM_DETAIL read `detail`,
// so they compile only together with a D_ define. The reflection share runs from 0.1 seen head-on
// to 1.0 at a grazing angle, times the detail alpha. Reflection and self-illumination are added
// before the fog, so distance hides them as well.
constexpr char kTerrainPixelTextPart1[] = R"(
void main() {
    vec4 base = texture(DiffuseTex1, bm_TEXCOORD0);
    vec3 albedo = bm_Decolour(base.rgb, Exposure.w);
#if defined(DETAIL)
    vec4 detail = texture(DiffuseTex2, bm_TEXCOORD0 * TexUVMod1.xy + TexUVMod1.zw);
    vec3 d = bm_Decolour(detail.rgb, Exposure.w);
#if defined(D_MUL)
    albedo *= d * 2.0;
#elif defined(D_BLEND_R)
    albedo = mix(albedo, d, bm_WEIGHTS.r);
#else
    albedo = mix(d, albedo, base.a);
#endif
#endif
#if defined(LAYER3)
    vec3 l3 = bm_Decolour(texture(DiffuseTex3, bm_TEXCOORD1).rgb, Exposure.w);
#if defined(L_MUL)
    albedo *= l3 * 2.0;
#elif defined(L_BLEND_G)
    albedo = mix(albedo, l3, bm_WEIGHTS.g);
#else
    albedo = mix(l3, albedo, base.a);
#endif
#endif
    albedo *= bm_TINT.rgb;
    vec3 n = normalize(bm_NORMAL);
    float lit = bm_ShadowLit(bm_SHADOWPOS, bm_SHADE);
#if defined(LIGHT_WRAP)
    float sunShare = bm_WrappedSunShare(n, lit);
#elif defined(LIGHT_NO_SUN)
    float sunShare = 0.0;
#else
    float sunShare = bm_SunShare(n, lit);
#endif
#if defined(LIGHT_SHADE_A)
    sunShare *= base.a;
#endif
    vec3 light = bm_AMBIENT + vec3(bm_LightCone(bm_WORLDPOS, n)) + SunColor.rgb * sunShare;
    vec3 colour = albedo * light;
#if defined(ENV)
    vec3 v = normalize(bm_TOEYE);
    float nv = clamp(dot(n, v), 0.0, 1.0);
    colour += texture(EnvMapTex, reflect(-v, n)).rgb * (detail.a * (0.1 + 0.9 * pow(1.0 - nv, 5.0)));
#endif
#if defined(ILLUM_BASE)
    colour += albedo * IllumColor.rgb * base.a;
#elif defined(ILLUM_DETAIL)
    colour += albedo * IllumColor.rgb * detail.a;
#endif
    colour = bm_ApplyFog(colour, bm_FOG);
#if defined(ALPHA_TESTED)
    float alpha = base.a;
#elif defined(DECAL)
    float alpha = base.a * bm_TINT.a;
#else
    float alpha = 1.0;
#endif
    bm_Output(vec4(colour, alpha));
}
)";
// The helper pieces cover every feature, so one text serves all variants; a variant changes only
// the #define lines in front of it.
constexpr auto kTerrainPixelText =
    JoinGlsl(kTerrainPixelTextPart0, BM_TERRAIN_VARYINGS("in"), BM_GLSL_SHADOW, BM_GLSL_LIGHT_CONE,
             BM_GLSL_DECOLOUR, BM_GLSL_APPLY_FOG, BM_GLSL_SUN_SHARE, kTerrainPixelTextPart1);

// The water: two scrolled samples of the bump map ruffle a level surface
// that reflects the environment cube by its Fresnel share over the body
// colour of the water (the vertex tint), with the sun's glint on top.
constexpr char kWaterPixelSourcePart0[] = R"(
uniform sampler2D DiffuseTex1;
uniform samplerCube EnvMapTex;
)";
constexpr char kWaterPixelSourcePart1[] = R"(
void main() {
    vec3 r1 = bm_Unpack(texture(DiffuseTex1, bm_TEXCOORD0 + WaterAnim.xy).rgb);
    vec3 r2 = bm_Unpack(texture(DiffuseTex1, bm_TEXCOORD0 * 1.7 + vec2(-WaterAnim.z, WaterAnim.w)).rgb);
    vec2 ripple = (r1.xy + r2.xy) * 0.5;
    vec3 n = normalize(vec3(ripple.x * 0.35, 1.0, ripple.y * 0.35));
    vec3 v = normalize(bm_TOEYE);
    float nv = clamp(dot(n, v), 0.0, 1.0);
    float fresnel = 0.02 + 0.98 * pow(1.0 - nv, 5.0);
    float lit = bm_ShadowLit(bm_SHADOWPOS, bm_SHADE);
    vec3 reflection = texture(EnvMapTex, reflect(-v, n)).rgb;
    vec3 body = bm_TINT.rgb * (bm_AMBIENT + SunColor.rgb * (clamp(LightVec.y, 0.0, 1.0) * lit * 0.25));
    vec3 h = normalize(LightVec.xyz + v);
    vec3 glint = SunColor.rgb * (pow(clamp(dot(n, h), 0.0, 1.0), 256.0) * 4.0 * lit);
    vec3 colour = mix(body, reflection, fresnel) + glint;
    float alpha = mix(0.55, 1.0, fresnel) * bm_TINT.a;
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), alpha));
}
)";
// The water works out its own sun terms and does not decolour its samples, so the light cone,
// decolour and sun share pieces stay out.
constexpr auto kWaterPixelSource = JoinGlsl(kWaterPixelSourcePart0, BM_TERRAIN_VARYINGS("in"), BM_GLSL_SHADOW,
                                            BM_GLSL_APPLY_FOG, BM_GLSL_UNPACK, kWaterPixelSourcePart1);

// The constants common to all terrain pixel variants. The ambient light is missing here because it
// arrives as a varying from the vertex program.
#define BM_TERRAIN_BASE \
    "DiffuseTex1", "LightVec", "SunColor", "FogColor", "Exposure", BM_SHADOW_SET, BM_LIGHT_CONE_SET
// The detail sampler goes with TexUVMod1, which scales (xy) and shifts (zw) its coordinates.
// DiffuseTex3 needs no such partner: it is sampled at bm_TEXCOORD1 directly.
#define BM_DETAIL "DiffuseTex2", "TexUVMod1"

// The LIGHT_ defines read no further constants, so programs 10 to 13 share this table.
// ALPHA_TESTED and DECAL add none either.
constexpr auto kTerrainPlain = ConstantTable(kPS, {BM_TERRAIN_BASE});
constexpr auto kTerrainD = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL});
constexpr auto kTerrainL = ConstantTable(kPS, {BM_TERRAIN_BASE, "DiffuseTex3"});
// For variants with both a D_ and an L_ define.
constexpr auto kTerrainDL = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL, "DiffuseTex3"});
constexpr auto kTerrainDE = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL, "EnvMapTex"});
constexpr auto kTerrainI = ConstantTable(kPS, {BM_TERRAIN_BASE, "IllumColor"});
constexpr auto kTerrainDI = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL, "IllumColor"});
// No Exposure and no light cone set, matching the pieces joined into kWaterPixelSource.
constexpr auto kWaterPixelConstants = ConstantTable(
    kPS, {"DiffuseTex1", "LightVec", "SunColor", "FogColor", BM_SHADOW_SET, "WaterAnim", "EnvMapTex"});

// The number in each name is the pixel program number. With weights red 0.5 and green 0.25 the
// result is 0.375 base, 0.375 detail and 0.25 third texture.
constexpr auto kTerrain6 = JoinGlsl("#define D_BLEND_R\n#define L_BLEND_G\n", kTerrainPixelText);
// The third texture is blended in last, so a green weight of 1 hides the base and the detail
// alike.
constexpr auto kTerrain7 = JoinGlsl("#define D_MUL\n#define L_BLEND_G\n", kTerrainPixelText);
constexpr auto kTerrain8 = JoinGlsl("#define D_MUL\n", kTerrainPixelText);
constexpr auto kTerrain9 = JoinGlsl("#define L_BLEND_G\n", kTerrainPixelText);
constexpr auto kTerrain10 = JoinGlsl("", kTerrainPixelText);
// The base alpha dims the sun only; ambient light and light cone keep their strength.
constexpr auto kTerrain11 = JoinGlsl("#define LIGHT_SHADE_A\n", kTerrainPixelText);
constexpr auto kTerrain12 = JoinGlsl("#define LIGHT_WRAP\n", kTerrainPixelText);
constexpr auto kTerrain13 = JoinGlsl("#define LIGHT_NO_SUN\n", kTerrainPixelText);
// The glow is added apart from the light sum, so it also shows in shadow.
constexpr auto kTerrain14 = JoinGlsl("#define ILLUM_BASE\n", kTerrainPixelText);
constexpr auto kTerrain15 = JoinGlsl("#define D_BLEND_R\n", kTerrainPixelText);
constexpr auto kTerrain16 = JoinGlsl("#define D_MUL\n#define LIGHT_WRAP\n", kTerrainPixelText);
// The reflection goes by the detail alpha alone; it stays even where the red weight is 0 and the
// detail colour does not show.
constexpr auto kTerrain17 = JoinGlsl("#define D_BLEND_R\n#define ENV\n", kTerrainPixelText);
constexpr auto kTerrain18 = JoinGlsl("#define L_MUL\n", kTerrainPixelText);
constexpr auto kTerrain19 = JoinGlsl("#define D_BLEND_A\n", kTerrainPixelText);
constexpr auto kTerrain20 = JoinGlsl("#define L_BLEND_A\n", kTerrainPixelText);
constexpr auto kTerrain21 = JoinGlsl("#define D_MUL\n#define L_MUL\n", kTerrainPixelText);
constexpr auto kTerrain22 = JoinGlsl("#define D_BLEND_R\n#define L_MUL\n", kTerrainPixelText);
// The base alpha chooses between base and detail first, then the green weight lays the third
// texture over both.
constexpr auto kTerrain23 = JoinGlsl("#define D_BLEND_A\n#define L_BLEND_G\n", kTerrainPixelText);
constexpr auto kTerrain24 =
    JoinGlsl("#define D_BLEND_R\n#define L_BLEND_G\n#define LIGHT_WRAP\n", kTerrainPixelText);
// main() only hands the base alpha on; it discards nothing itself.
constexpr auto kTerrain25 = JoinGlsl("#define D_MUL\n#define ALPHA_TESTED\n", kTerrainPixelText);
constexpr auto kTerrain26 =
    JoinGlsl("#define D_BLEND_R\n#define LIGHT_WRAP\n#define ALPHA_TESTED\n", kTerrainPixelText);
// There is no kTerrain27, because slot 27 belongs to kWaterPixelSource.
constexpr auto kTerrain28 = JoinGlsl("#define D_MUL\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain29 = JoinGlsl("#define D_MUL\n#define ENV\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain30 = JoinGlsl("#define D_BLEND_R\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain31 = JoinGlsl("#define D_BLEND_R\n#define ENV\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain32 =
    JoinGlsl("#define D_MUL\n#define ILLUM_DETAIL\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain33 =
    JoinGlsl("#define D_BLEND_R\n#define ILLUM_DETAIL\n#define DECAL\n", kTerrainPixelText);

}  // namespace

// 40 bytes (docs/lighting.md gives the meaning of each element).
const VertexElement kLayoutTerrain[] = {E(kFloat3, kPosition),
                                        E(kColor, kNormal),
                                        E(kFloat2, TexCoord(0)),
                                        E(kFloat2, TexCoord(1)),
                                        E(kUByte4N, kColor0),
                                        E(kColor, kColor1),
                                        kEnd};

const ShaderCode kTerrainVertexProgram =
    ProgramCode(kVS, kTerrainVertexSource.data(), kTerrainVertexConstants);
// Decals differ from terrain in the source only; the constant table is the same.
const ShaderCode kTerrainDecalVertexProgram =
    ProgramCode(kVS, kTerrainDecalVertexSource.data(), kTerrainVertexConstants);
const ShaderCode kWaterVertexProgram = ProgramCode(kVS, kWaterVertexSource.data(), kWaterVertexConstants);
// Element i is pixel program 6 + i, for SlotRun(6, ...) numbers them by position: index 21 is the
// water, program 27. Inserting or swapping an entry would renumber the programs named in
// kLevelPairs. Each source needs the table that fits its defines, for example D_MUL with L_BLEND_G
// takes kTerrainDL.
const ShaderCode kTerrainPixelPrograms[28] = {
    ProgramCode(kPS, kTerrain6.data(), kTerrainDL),
    ProgramCode(kPS, kTerrain7.data(), kTerrainDL),
    ProgramCode(kPS, kTerrain8.data(), kTerrainD),
    ProgramCode(kPS, kTerrain9.data(), kTerrainL),
    ProgramCode(kPS, kTerrain10.data(), kTerrainPlain),
    ProgramCode(kPS, kTerrain11.data(), kTerrainPlain),
    ProgramCode(kPS, kTerrain12.data(), kTerrainPlain),
    ProgramCode(kPS, kTerrain13.data(), kTerrainPlain),
    ProgramCode(kPS, kTerrain14.data(), kTerrainI),
    ProgramCode(kPS, kTerrain15.data(), kTerrainD),
    ProgramCode(kPS, kTerrain16.data(), kTerrainD),
    ProgramCode(kPS, kTerrain17.data(), kTerrainDE),
    ProgramCode(kPS, kTerrain18.data(), kTerrainL),
    ProgramCode(kPS, kTerrain19.data(), kTerrainD),
    ProgramCode(kPS, kTerrain20.data(), kTerrainL),
    ProgramCode(kPS, kTerrain21.data(), kTerrainDL),
    ProgramCode(kPS, kTerrain22.data(), kTerrainDL),
    ProgramCode(kPS, kTerrain23.data(), kTerrainDL),
    ProgramCode(kPS, kTerrain24.data(), kTerrainDL),
    ProgramCode(kPS, kTerrain25.data(), kTerrainD),
    ProgramCode(kPS, kTerrain26.data(), kTerrainD),
    ProgramCode(kPS, kWaterPixelSource.data(), kWaterPixelConstants),
    ProgramCode(kPS, kTerrain28.data(), kTerrainD),
    ProgramCode(kPS, kTerrain29.data(), kTerrainDE),
    ProgramCode(kPS, kTerrain30.data(), kTerrainD),
    ProgramCode(kPS, kTerrain31.data(), kTerrainDE),
    ProgramCode(kPS, kTerrain32.data(), kTerrainDI),
    ProgramCode(kPS, kTerrain33.data(), kTerrainDI),
};

}  // namespace bm
