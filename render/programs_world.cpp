// The programs of the world and its models: model, debris and scenario-model
// vertex programs, the level geometry and water, the shadow casters, the body
// material programs and the dirt overlay. docs/lighting.md describes what
// they compute; families share one source and differ by #define lines.

#include "render/program_glsl.h"
#include "render/shader_constants.h"
#include "render/shader_programs.h"

namespace bm {
namespace {

// These macros expand to bare comma-separated names, so they can be pasted into the braces of a
// ConstantTable list. The shadow set goes with the texts that join BM_GLSL_SHADOW and call
// bm_ShadowLit: terrain, water, body and dirt. A name added here reaches all their tables at once.
#define BM_SHADOW_SET "ShadowMap", "ShadowMats", "SelCascade", "ShadowsFlag"
// Goes with BM_GLSL_LIGHT_CONE and bm_LightCone in the terrain, body and dirt texts. The water
// calls neither, so its table leaves this set out.
#define BM_LIGHT_CONE_SET "LightConeEnable", "LightConeMap", "LightConeMat", "LightConePos"

// ---- Model vertex programs ---------------------------------------------------
// One of MODEL_PLAIN, MODEL_DIRT, MODEL_MORPH, MODEL_ANIMATED (node-tree
// models), MODEL_DEBRIS (flying debris), MODEL_INSTANCE, MODEL_TRX
// (instanced scenario models).

constexpr char kModelVertexTextPart0[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec3 inNormal;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
#if defined(MODEL_DIRT)
layout(location = BM_LOC_TEXCOORD1) in float inDirt;
#elif defined(MODEL_DEBRIS)
layout(location = BM_LOC_TEXCOORD1) in vec4 inPiece;
layout(location = BM_LOC_TEXCOORD2) in vec4 inPieceColour;
#elif defined(MODEL_TRX)
layout(location = BM_LOC_TEXCOORD3) in vec3 inCorner;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
#else
layout(location = BM_LOC_TEXCOORD1) in vec2 inTex1;
#endif
#if defined(MODEL_MORPH)
layout(location = BM_LOC_TEXCOORD2) in vec3 inMorphPosition;
layout(location = BM_LOC_TEXCOORD3) in vec3 inMorphNormal;
#endif
)";
// Vectors stand on the left of the matrices, so each component of the result is the dot product of
// the vector with one matrix column. A fourth component of 1 takes in the translation, and 0
// leaves it out for normals. SafeNormalize falls back to straight up, since a zero normal, or two
// opposed normals blended half and half, would otherwise divide by zero. The fog and light terms
// are worked out per vertex and interpolated.
constexpr char kModelVertexTextPart1[] = R"(
vec3 SafeNormalize(vec3 v) {
    float lengthSq = dot(v, v);
    return lengthSq > 0.0 ? v * inversesqrt(lengthSq) : vec3(0.0, 1.0, 0.0);
}
void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    vec2 tex0 = inTex0;
    vec2 tex1 = inTex0;
    vec4 colour = vec4(1.0);
    float shade = 1.0;
#if defined(MODEL_MORPH)
    position = mix(inPosition, inMorphPosition, AniParams1.x);
    normal = mix(inNormal, inMorphNormal, AniParams1.x);
#endif
#if defined(MODEL_ANIMATED)
    tex0.y += AniParams.x * AniParams.y;
#endif
#if defined(MODEL_DIRT)
    tex1 = vec2(inDirt, 0.0);
#elif defined(MODEL_DEBRIS)
    colour = vec4(inPieceColour.rgb, 1.0);
    shade = inPieceColour.a;
#elif defined(MODEL_TRX)
    colour = vec4(inColour.rgb, 1.0);
    shade = inColour.a;
#else
    tex1 = inTex1;
#endif

#if defined(MODEL_DEBRIS)
    int piece = clamp(int(inPiece.x + 0.5), 0, 63);
    vec3 world = vec4(position, 1.0) * TruemmerMats(piece);
    vec3 n = SafeNormalize(vec4(normal, 0.0) * TruemmerMats(piece));
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
#elif defined(MODEL_INSTANCE) || defined(MODEL_TRX)
    vec3 world = vec4(position, 1.0) * InstWorld;
    vec3 n = SafeNormalize(vec4(normal, 0.0) * InstWorld);
#if defined(MODEL_TRX)
    // Leaf cards turn about their centre towards the viewer.
    vec3 facing = SafeNormalize(world + CamZMinusCam.xyz);
    vec3 right = cross(vec3(0.0, 1.0, 0.0), facing);
    right = dot(right, right) > 1e-8 ? normalize(right) : vec3(1.0, 0.0, 0.0);
    vec3 up = cross(facing, right);
    float scale = length(vec4(1.0, 0.0, 0.0, 0.0) * InstWorld);
    world += (right * inCorner.x + up * inCorner.y + facing * inCorner.z) * scale;
#endif
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
#else
    vec3 world = vec4(position, 1.0) * WorldMtx;
    vec3 n = SafeNormalize(vec4(normal, 0.0) * WorldMtxRaw);
    vec4 clip = vec4(position, 1.0) * WorldViewProjMtx;
#endif
    bm_TEXCOORD0 = tex0;
    bm_TEXCOORD1 = tex1;
    bm_COLOR0 = colour;
    bm_WORLDPOS = world;
    bm_NORMAL = n;
    bm_TOEYE = CameraPos.xyz - world;
    bm_SHADOWPOS = vec4(world, 1.0) * ShadowMtx;
#if defined(MODEL_TRX)
    bm_LIGHT = vec3(0.0);
#else
    bm_LIGHT = bm_TunnelLight(world, n, TunnelLight, TunnelLightCol);
#endif
    bm_FOG = bm_RangeFog(world - CameraPos.xyz, RangeFog);
    bm_SHADE = shade;
    bm_SetPosition(clip);
}
)";
// The attributes come first, then the outputs and helper functions, and main last, because GLSL
// needs a name declared before it is used. The body and dirt pixel programs join the same varyings
// macro with "in", which keeps both ends of the interface alike. An output added there must also
// be written in main here.
constexpr auto kModelVertexText = JoinGlsl(kModelVertexTextPart0, BM_MODEL_VARYINGS("out"), BM_GLSL_RANGE_FOG,
                                           BM_GLSL_TUNNEL_LIGHT, kModelVertexTextPart1);

// Constants of the variants that reach the last #else branch of main: plain, dirt, morph and
// animated. They take the clip position straight from the model position by WorldViewProjMtx, and
// use WorldMtx just for the world position that feeds light, fog and shadow. Normals go through
// WorldMtxRaw instead.
#define BM_NODE_MODEL_CONSTANTS                                                                       \
    "CameraPos", "RangeFog", "ShadowMtx", "TunnelLight", "TunnelLightCol", "WorldMtx", "WorldMtxRaw", \
        "WorldViewProjMtx"

// Serves the dirt variant as well: its extra input is a vertex attribute, not a constant.
constexpr auto kModelVertexConstants = ConstantTable(kVS, {BM_NODE_MODEL_CONSTANTS});
// AniParams1.x is the blend between the two shapes: 0 gives the base vertex, 1 the morph target,
// and 0.25 three quarters of the base plus one quarter of the target. Position and normal use the
// same factor, and nothing clamps it, so a value outside 0 to 1 extrapolates.
constexpr auto kMorphVertexConstants = ConstantTable(kVS, {BM_NODE_MODEL_CONSTANTS, "AniParams1"});
// The product AniParams.x * AniParams.y is added to the v coordinate of the first texture set,
// which scrolls the texture. The second set stays where it is.
constexpr auto kAnimatedVertexConstants = ConstantTable(kVS, {BM_NODE_MODEL_CONSTANTS, "AniParams"});
// Debris takes its matrix from the TruemmerMats array instead of WorldMtx. The index arrives as a
// float in inPiece.x, so the text adds 0.5 before truncating (2.9999 gives 3, not 2) and clamps to
// 0 to 63 to stay inside the array. The world position is found first and then projected by
// ViewProjMtx.
constexpr auto kDebrisVertexConstants = ConstantTable(
    kVS,
    {"CameraPos", "RangeFog", "ShadowMtx", "TruemmerMats", "TunnelLight", "TunnelLightCol", "ViewProjMtx"});
// InstWorld moves both the position and the normal, and the clip position follows from the world
// position by ViewProjMtx, as there is no combined matrix for an instance.
constexpr auto kInstanceVertexConstants = ConstantTable(
    kVS, {"InstWorld", "ViewProjMtx", "CameraPos", "RangeFog", "ShadowMtx", "TunnelLight", "TunnelLightCol"});
// No tunnel light here: the text writes zero to bm_LIGHT for this variant. CamZMinusCam is added
// to the world position to get the direction a leaf card faces. If that direction is vertical, its
// cross product with the up axis vanishes and the x axis is used as right. Card corners are scaled
// by the length of the transformed x axis, which assumes an instance scaled evenly on all axes.
constexpr auto kTrxVertexConstants =
    ConstantTable(kVS, {"InstWorld", "ViewProjMtx", "CamZMinusCam", "CameraPos", "RangeFog", "ShadowMtx"});

// The #define line must precede the shared text, since the preprocessor evaluates each #if from
// the definitions above it. The plain variant is what remains when none of the tests for the other
// variants match.
constexpr auto kModelSource = JoinGlsl("#define MODEL_PLAIN\n", kModelVertexText);
// Passes the vertex's dirt value as bm_TEXCOORD1.x with y at 0. The dirt pixel program reads it
// there as the strength of the scratches, so the two must be used together.
constexpr auto kModelDirtSource = JoinGlsl("#define MODEL_DIRT\n", kModelVertexText);
constexpr auto kModelMorphSource = JoinGlsl("#define MODEL_MORPH\n", kModelVertexText);
constexpr auto kModelAnimatedSource = JoinGlsl("#define MODEL_ANIMATED\n", kModelVertexText);
// The piece's colour is split: rgb tints the surface through bm_COLOR0, and alpha becomes
// bm_SHADE, which the pixel programs hand to bm_ShadowLit. In the variants without such a colour,
// bm_SHADE is 1.
constexpr auto kDebrisSource = JoinGlsl("#define MODEL_DEBRIS\n", kModelVertexText);
constexpr auto kInstanceSource = JoinGlsl("#define MODEL_INSTANCE\n", kModelVertexText);
constexpr auto kTrxSource = JoinGlsl("#define MODEL_TRX\n", kModelVertexText);

// ---- Shadow casters ------------------------------------------------------------
// SHADOW_MODEL (node-tree models), SHADOW_INSTANCE, SHADOW_TRX (scenario
// models), SHADOW_TERRAIN (level geometry), SHADOW_GRID (the shadow geometry
// grid). Every caster passes its first texture coordinates for the
// alpha-tested pixel program.

constexpr char kShadowVertexTextPart0[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
#if defined(SHADOW_TERRAIN)
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_COLOR0) in vec4 inWeights;
#elif defined(SHADOW_GRID)
layout(location = BM_LOC_TEXCOORD0) in float inBias;
#else
layout(location = BM_LOC_NORMAL) in vec3 inNormal;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
#endif
#if defined(SHADOW_TRX)
layout(location = BM_LOC_TEXCOORD3) in vec3 inCorner;
#endif
out vec2 bm_TEXCOORD0;
void main() {
#if defined(SHADOW_TERRAIN) || defined(SHADOW_GRID)
#if defined(SHADOW_TERRAIN)
    vec3 world = inPosition + WorldOffset.xyz;
    float t = inWeights.b;
    bm_TEXCOORD0 = inTex0;
#else
    vec3 world = inPosition;
    float t = inBias;
    bm_TEXCOORD0 = vec2(0.0);
#endif
    world += ShadowDir.xyz * (ShadowMode.z * t * 0.7 + 0.1);
    vec4 clip = vec4(world, 1.0) * WorldViewProjMtx;
#else
#if defined(SHADOW_MODEL)
    vec3 world = vec4(inPosition, 1.0) * WorldMtx;
    vec3 n = vec4(inNormal, 0.0) * WorldMtxRaw;
#else
    vec3 world = vec4(inPosition, 1.0) * InstWorld;
    vec3 n = vec4(inNormal, 0.0) * InstWorld;
#endif
#if defined(SHADOW_TRX)
    // The leaf cards face the light in the shadow views.
    vec3 facing = dot(CamZMinusCam.xyz, CamZMinusCam.xyz) > 0.0 ? normalize(CamZMinusCam.xyz)
                                                                 : vec3(0.0, -1.0, 0.0);
    vec3 right = cross(vec3(0.0, 1.0, 0.0), facing);
    right = dot(right, right) > 1e-8 ? normalize(right) : vec3(1.0, 0.0, 0.0);
    vec3 up = cross(facing, right);
    float scale = length(vec4(1.0, 0.0, 0.0, 0.0) * InstWorld);
    world += (right * inCorner.x + up * inCorner.y + facing * inCorner.z) * scale;
    n = facing;
#endif
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    float bias = ShadowMode.z / (0.99 * abs(dot(n, ShadowDir.xyz)) + 0.01) + ShadowMode.w;
    world += ShadowDir.xyz * bias;
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
    bm_TEXCOORD0 = inTex0;
#endif
    bm_SetPosition(clip);
}
)";
// Casters are pushed along ShadowDir before projection. Terrain and grid move by ShadowMode.z * t
// * 0.7 + 0.1, so z = 2 and t = 0.5 give 0.8, and t = 0 still leaves 0.1. Models divide
// ShadowMode.z by 0.99 * |n.d| + 0.01 and add ShadowMode.w: with a unit ShadowDir a surface square
// to it moves by z + w, an edge-on one by 100z + w. The 0.01 keeps the divisor above zero.
constexpr auto kShadowVertexText = JoinGlsl(kShadowVertexTextPart0);

// The push is applied in world space, so the model goes through WorldMtx first and ViewProjMtx
// afterwards; a combined matrix would leave no place for it.
constexpr auto kModelShadowConstants =
    ConstantTable(kVS, {"ShadowDir", "ShadowMode", "ViewProjMtx", "WorldMtx", "WorldMtxRaw"});
// The matrix is applied after WorldOffset and the push have been added, so it must expect
// positions in that space. The share t of the push comes from the blue vertex weight.
constexpr auto kTerrainShadowConstants =
    ConstantTable(kVS, {"ShadowDir", "ShadowMode", "WorldOffset", "WorldViewProjMtx"});
// The grid has its own one-float bias attribute in place of the blue weight, and its positions are
// used without WorldOffset.
constexpr auto kGridShadowConstants = ConstantTable(kVS, {"ShadowDir", "ShadowMode", "WorldViewProjMtx"});
constexpr auto kInstanceShadowConstants =
    ConstantTable(kVS, {"InstWorld", "ViewProjMtx", "ShadowDir", "ShadowMode"});
// All cards of a draw share one direction, the normalized CamZMinusCam.xyz, unlike the visible
// program, which finds it per vertex. A zero vector falls back to straight down. The card's facing
// also replaces its normal in the bias.
constexpr auto kTrxShadowConstants =
    ConstantTable(kVS, {"InstWorld", "ViewProjMtx", "CamZMinusCam", "ShadowDir", "ShadowMode", "WorldMtx"});

constexpr auto kModelShadowSource = JoinGlsl("#define SHADOW_MODEL\n", kShadowVertexText);
constexpr auto kTerrainShadowSource = JoinGlsl("#define SHADOW_TERRAIN\n", kShadowVertexText);
constexpr auto kGridShadowSource = JoinGlsl("#define SHADOW_GRID\n", kShadowVertexText);
constexpr auto kInstanceShadowSource = JoinGlsl("#define SHADOW_INSTANCE\n", kShadowVertexText);
constexpr auto kTrxShadowSource = JoinGlsl("#define SHADOW_TRX\n", kShadowVertexText);

// The colour is a constant, so the program samples nothing and needs no constant table. The
// texture coordinate is declared to match what the caster vertex text writes.
constexpr char kShadowCastPixelSource[] = R"(
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(vec4(1.0));
}
)";

// Alpha-tested casters: the program itself keeps the texels of alpha 128
// and more (the shadow pass binds no alpha test).
constexpr char kShadowCastAlphaPixelSource[] = R"(
uniform sampler2D DiffuseTex1;
in vec2 bm_TEXCOORD0;
void main() {
    if (texture(DiffuseTex1, bm_TEXCOORD0).a < 127.5 / 255.0) discard;
    bm_Output(vec4(1.0));
}
)";

// Samplers are listed in the tables by name like any other constant. The threshold 127.5 / 255
// lies between two 8-bit steps, so a stored alpha of 127 is discarded and 128 kept, whatever the
// rounding of the division.
constexpr auto kShadowCastAlphaConstants = ConstantTable(kPS, {"DiffuseTex1"});

// ---- Level geometry --------------------------------------------------------------
// TERRAIN (vertex program 11), DECAL (12), WATER (33).

constexpr char kTerrainVertexTextPart0[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec4 inNormal;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_TEXCOORD1) in vec2 inTex1;
layout(location = BM_LOC_COLOR0) in vec4 inWeights;
layout(location = BM_LOC_COLOR1) in vec4 inTint;
)";
// Normals are stored in 0 to 1 and unpacked to -1 to 1: (0.5, 1, 0.5) becomes straight up. Texture
// coordinates are multiplied as (u, v, 1, 0), so the third row of TexMat1 and TexMat2 holds the
// offset. The ambient level is scaled by 0.75 + 0.25 * n.y, giving 1.0 facing up, 0.75 for a wall
// and 0.5 facing down. TerrainAmbient is added unscaled, and then the occlusion applies to the
// sum.
constexpr char kTerrainVertexTextPart1[] = R"(
void main() {
    vec3 world = inPosition + WorldOffset.xyz;
    vec3 n = inNormal.rgb * 2.0 - 1.0;
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);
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
constexpr auto kTerrainVertexText =
    JoinGlsl(kTerrainVertexTextPart0, BM_TERRAIN_VARYINGS("out"), BM_GLSL_RANGE_FOG, kTerrainVertexTextPart1);

// Shared by the plain and the decal variant, which differ just in how they treat the vertex tint's
// alpha.
constexpr auto kTerrainVertexConstants =
    ConstantTable(kVS, {"AmbLevel", "CameraPos", "RangeFog", "ShadowMtx", "TerrainAmbient", "TexMat1",
                        "TexMat2", "WorldOffset", "WorldViewProjMtx"});
// The water copies its texture coordinates and AmbLevel through unchanged, so the texture matrices
// and TerrainAmbient are not needed.
constexpr auto kWaterVertexConstants =
    ConstantTable(kVS, {"AmbLevel", "CameraPos", "RangeFog", "ShadowMtx", "WorldOffset", "WorldViewProjMtx"});

// Here the tint's alpha is occlusion: it darkens the ambient light and is then replaced by 1 in
// bm_TINT, so it cannot act as opacity as well.
constexpr auto kTerrainVertexSource = JoinGlsl("#define TERRAIN\n", kTerrainVertexText);
// With DECAL the tint's alpha is opacity: occlusion stays at 1 and the alpha passes on in bm_TINT.
// The pixel programs with DECAL multiply it into their output and so depend on this vertex
// variant; after the plain one they would read 1.
constexpr auto kTerrainDecalVertexSource = JoinGlsl("#define TERRAIN\n#define DECAL\n", kTerrainVertexText);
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
// The layers build on each other in order: base, detail, third texture, then the vertex tint and
// the light. Multiplying layers are doubled, so a grey of 0.5 changes nothing. Reflection and
// self-illumination are added after the light, so shadow does not dim them, and fog comes last so
// that it covers them too. The reflection share is 0.1 seen head on and rises to 1.0 at a grazing
// angle, times the detail alpha.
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
    float ndl = dot(n, LightVec.xyz);
#if defined(LIGHT_WRAP)
    float sunShare = clamp(0.5 + 0.5 * ndl, 0.0, 1.0) * lit;
#elif defined(LIGHT_NO_SUN)
    float sunShare = 0.0;
#else
    float sunShare = clamp(ndl, 0.0, 1.0) * lit;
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
// ENV and ILLUM_DETAIL read the detail sample, which exists just when one of the D_ features is
// set, so they must be combined with one or the text does not compile. Within a group the first
// feature tested wins: ILLUM_BASE over ILLUM_DETAIL, ALPHA_TESTED over DECAL.
constexpr auto kTerrainPixelText =
    JoinGlsl(kTerrainPixelTextPart0, BM_TERRAIN_VARYINGS("in"), BM_GLSL_SHADOW, BM_GLSL_LIGHT_CONE,
             BM_GLSL_DECOLOUR, BM_GLSL_APPLY_FOG, kTerrainPixelTextPart1);

// The water: two scrolled samples of the bump map ruffle a level surface
// that reflects the environment cube by its Fresnel share over the body
// colour of the water (the vertex tint), with the sun's glint on top.
constexpr char kWaterPixelSourcePart0[] = R"(
uniform sampler2D DiffuseTex1;
uniform samplerCube EnvMapTex;
)";
// The second sample is scaled by 1.7 and scrolls by its own pair of WaterAnim, so the pattern does
// not visibly repeat as one sheet. The Fresnel share is 0.02 looking straight down, about 0.05 at
// nv = 0.5 and 1.0 at a grazing angle. It also drives the opacity, from about 0.56 to 1.0 before
// the tint's alpha. The body colour takes the sun by its height alone, so ripples show in the
// reflection and the glint but not in the body.
constexpr char kWaterPixelSourcePart1[] = R"(
void main() {
    vec3 r1 = texture(DiffuseTex1, bm_TEXCOORD0 + WaterAnim.xy).rgb * 2.0 - 1.0;
    vec3 r2 = texture(DiffuseTex1, bm_TEXCOORD0 * 1.7 + vec2(-WaterAnim.z, WaterAnim.w)).rgb * 2.0 - 1.0;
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
// Neither the decolour nor the light cone helper is joined, which is why the water's table has no
// "Exposure" and no light cone names.
constexpr auto kWaterPixelSource = JoinGlsl(kWaterPixelSourcePart0, BM_TERRAIN_VARYINGS("in"), BM_GLSL_SHADOW,
                                            BM_GLSL_APPLY_FOG, kWaterPixelSourcePart1);

// What the terrain pixel text reads whatever its features are. A feature that brings its own
// sampler or constant adds it in one of the tables below.
#define BM_TERRAIN_BASE \
    "DiffuseTex1", "LightVec", "SunColor", "FogColor", "Exposure", BM_SHADOW_SET, BM_LIGHT_CONE_SET
// TexUVMod1 holds the scale in xy and the offset in zw, applied to the base coordinates: with
// scale 4 and offset 0.5, u = 0.25 samples the detail at 1.5. The third texture uses the second
// coordinate set as it is.
#define BM_DETAIL "DiffuseTex2", "TexUVMod1"

// The letters after kTerrain tell what a table adds to the base: D the detail texture, L the third
// texture, E the environment cube, I "IllumColor". When a #define line changes, the table paired
// with that program below has to change with it.
constexpr auto kTerrainPlain = ConstantTable(kPS, {BM_TERRAIN_BASE});
constexpr auto kTerrainD = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL});
constexpr auto kTerrainL = ConstantTable(kPS, {BM_TERRAIN_BASE, "DiffuseTex3"});
constexpr auto kTerrainDL = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL, "DiffuseTex3"});
constexpr auto kTerrainDE = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL, "EnvMapTex"});
constexpr auto kTerrainI = ConstantTable(kPS, {BM_TERRAIN_BASE, "IllumColor"});
constexpr auto kTerrainDI = ConstantTable(kPS, {BM_TERRAIN_BASE, BM_DETAIL, "IllumColor"});
constexpr auto kWaterPixelConstants = ConstantTable(
    kPS, {"DiffuseTex1", "LightVec", "SunColor", "FogColor", BM_SHADOW_SET, "WaterAnim", "EnvMapTex"});

// The blends run one after the other, so the later one covers the earlier: with red and green
// weights both 0.5, the detail first takes half of the base, then the third texture takes half of
// the result, leaving 0.25 base, 0.25 detail and 0.5 third texture.
constexpr auto kTerrain6 = JoinGlsl("#define D_BLEND_R\n#define L_BLEND_G\n", kTerrainPixelText);
constexpr auto kTerrain7 = JoinGlsl("#define D_MUL\n#define L_BLEND_G\n", kTerrainPixelText);
constexpr auto kTerrain8 = JoinGlsl("#define D_MUL\n", kTerrainPixelText);
constexpr auto kTerrain9 = JoinGlsl("#define L_BLEND_G\n", kTerrainPixelText);
// No feature at all: the base texture under tint, clamped sun, shadow and fog, with an alpha of 1.
constexpr auto kTerrain10 = JoinGlsl("", kTerrainPixelText);
// The base alpha scales the sun share alone; ambient light and the light cone keep their full
// strength.
constexpr auto kTerrain11 = JoinGlsl("#define LIGHT_SHADE_A\n", kTerrainPixelText);
constexpr auto kTerrain12 = JoinGlsl("#define LIGHT_WRAP\n", kTerrainPixelText);
constexpr auto kTerrain13 = JoinGlsl("#define LIGHT_NO_SUN\n", kTerrainPixelText);
// The glow is albedo * IllumColor * base alpha, so it takes the colour of the surface and vanishes
// where the alpha is 0. The output alpha stays 1.
constexpr auto kTerrain14 = JoinGlsl("#define ILLUM_BASE\n", kTerrainPixelText);
constexpr auto kTerrain15 = JoinGlsl("#define D_BLEND_R\n", kTerrainPixelText);
constexpr auto kTerrain16 = JoinGlsl("#define D_MUL\n#define LIGHT_WRAP\n", kTerrainPixelText);
constexpr auto kTerrain17 = JoinGlsl("#define D_BLEND_R\n#define ENV\n", kTerrainPixelText);
constexpr auto kTerrain18 = JoinGlsl("#define L_MUL\n", kTerrainPixelText);
// The base alpha chooses between the layers: 1 shows the base, 0 the detail, and 0.25 a quarter of
// the base over three quarters of the detail.
constexpr auto kTerrain19 = JoinGlsl("#define D_BLEND_A\n", kTerrainPixelText);
constexpr auto kTerrain20 = JoinGlsl("#define L_BLEND_A\n", kTerrainPixelText);
constexpr auto kTerrain21 = JoinGlsl("#define D_MUL\n#define L_MUL\n", kTerrainPixelText);
constexpr auto kTerrain22 = JoinGlsl("#define D_BLEND_R\n#define L_MUL\n", kTerrainPixelText);
// The base alpha first settles the mix of base and detail, then the green vertex weight lays the
// third texture over the result.
constexpr auto kTerrain23 = JoinGlsl("#define D_BLEND_A\n#define L_BLEND_G\n", kTerrainPixelText);
constexpr auto kTerrain24 =
    JoinGlsl("#define D_BLEND_R\n#define L_BLEND_G\n#define LIGHT_WRAP\n", kTerrainPixelText);
// Writes the base alpha but discards nothing itself, unlike the alpha-tested shadow caster; the
// test has to come from the state of the draw.
constexpr auto kTerrain25 = JoinGlsl("#define D_MUL\n#define ALPHA_TESTED\n", kTerrainPixelText);
constexpr auto kTerrain26 =
    JoinGlsl("#define D_BLEND_R\n#define LIGHT_WRAP\n#define ALPHA_TESTED\n", kTerrainPixelText);
// From here on the decals: the output alpha is the base alpha times the tint's alpha, so 0.8 and
// 0.5 give 0.4. They belong with the decal vertex program.
constexpr auto kTerrain28 = JoinGlsl("#define D_MUL\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain29 = JoinGlsl("#define D_MUL\n#define ENV\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain30 = JoinGlsl("#define D_BLEND_R\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain31 = JoinGlsl("#define D_BLEND_R\n#define ENV\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain32 =
    JoinGlsl("#define D_MUL\n#define ILLUM_DETAIL\n#define DECAL\n", kTerrainPixelText);
constexpr auto kTerrain33 =
    JoinGlsl("#define D_BLEND_R\n#define ILLUM_DETAIL\n#define DECAL\n", kTerrainPixelText);

// ---- Body materials -----------------------------------------------------------
// CLASS 0 to 7 (pixel programs 58 to 65) and TRX (pixel program 42, the
// leaves and bark of the instanced scenario models). docs/lighting.md gives
// the rows of "RsoDiffColors" and what each class does with them.

constexpr char kBodyPixelTextPart0[] = R"(
#if CLASS >= 1
uniform sampler2D BodyTex_;
#endif
#if CLASS >= 6
uniform sampler2D BodyTex2_;
#endif
uniform samplerCube EnvMapTex;
)";
// EdgeShare with the row (0.2, 0.8, 3) gives 0.2 head on, 0.25 at nv = 0.5 and 1.0 at a grazing
// angle. A negative z counts as 0, which keeps the exponent at 1 or more, so pow(0, ...) stays
// defined; the exponents from row 7 are held up the same way. A zero view vector is replaced by
// the normal. step(0, ndl) removes highlights from surfaces turned away from the sun, where the
// half vector alone could still produce one.
constexpr char kBodyPixelTextPart1[] = R"(
// A share that turns from row.x facing the viewer towards row.x + row.y at a
// grazing angle, with the sharpness 1 + row.z.
float EdgeShare(float nv, vec4 row) {
    return clamp(row.x + row.y * pow(1.0 - nv, 1.0 + max(row.z, 0.0)), 0.0, 1.0);
}
void main() {
    vec3 n = dot(bm_NORMAL, bm_NORMAL) > 0.0 ? normalize(bm_NORMAL) : vec3(0.0, 1.0, 0.0);
    vec3 v = dot(bm_TOEYE, bm_TOEYE) > 0.0 ? normalize(bm_TOEYE) : n;
    float nv = clamp(dot(n, v), 0.0, 1.0);
    vec4 albedo = RsoDiffColors(0);
    vec3 ambientColour = RsoDiffColors(1).rgb;
    vec3 specularColour = RsoDiffColors(2).rgb;
#if CLASS == 3 || CLASS == 7
    float flip = EdgeShare(nv, RsoDiffColors(8));
    albedo.rgb = mix(albedo.rgb, RsoDiffColors(5).rgb, flip);
    specularColour = mix(specularColour, RsoDiffColors(6).rgb, flip);
#endif
#if CLASS >= 1
    vec4 t = texture(BodyTex_, bm_TEXCOORD0);
    t.rgb = bm_Decolour(t.rgb, Exposure.w);
    albedo *= t;
    ambientColour *= t.rgb;
#endif
#if CLASS == 6
    vec3 t2 = bm_Decolour(texture(BodyTex2_, bm_TEXCOORD1).rgb, Exposure.w) * 2.0;
    albedo.rgb *= t2;
    ambientColour *= t2;
#elif CLASS == 7
    vec4 t2 = texture(BodyTex2_, bm_TEXCOORD1);
    t2.rgb = bm_Decolour(t2.rgb, Exposure.w);
    albedo.rgb = mix(albedo.rgb, t2.rgb, t2.a);
    ambientColour = mix(ambientColour, t2.rgb, t2.a);
#endif
    albedo.rgb *= bm_COLOR0.rgb;
    ambientColour *= bm_COLOR0.rgb;

    float lit = bm_ShadowLit(bm_SHADOWPOS, bm_SHADE);
    float ndl = dot(n, LightVec.xyz);
#if defined(TRX)
    float sunShare = clamp(0.5 + 0.5 * ndl, 0.0, 1.0) * lit;
#else
    float sunShare = clamp(ndl, 0.0, 1.0) * lit;
#endif
    vec3 light = bm_LIGHT + vec3(bm_LightCone(bm_WORLDPOS, n)) + SunColor.rgb * sunShare;
    vec3 hemisphere = mix(AmbObjL.rgb, AmbObjH.rgb, 0.5 + 0.5 * n.y);
    vec3 colour = albedo.rgb * light + ambientColour * hemisphere;
#if CLASS != 1 && !defined(TRX)
    vec3 h = normalize(LightVec.xyz + v);
    float nh = clamp(dot(n, h), 0.0, 1.0);
    vec3 sunSpecular = SunColor.rgb * (lit * step(0.0, ndl));
    colour += specularColour * (RsoDiffColors(7).y * pow(nh, max(RsoDiffColors(7).x, 1.0))) * sunSpecular;
#if CLASS == 3 || CLASS == 7
    colour += RsoDiffColors(3).rgb * pow(nh, max(RsoDiffColors(7).z, 1.0)) * sunSpecular;
#endif
    float fresnel = EdgeShare(nv, RsoDiffColors(9));
    vec3 reflection = texture(EnvMapTex, reflect(-v, n)).rgb * RsoDiffColors(4).rgb * fresnel;
#if CLASS == 5
    reflection *= albedo.rgb;
#endif
    colour += reflection;
#if CLASS == 4
    albedo.a = mix(albedo.a, 1.0, fresnel);
#endif
#endif
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), albedo.a));
}
)";
// CLASS is compared as a number, so every variant must define it ahead of the text. The samplers
// in the first part follow the same thresholds as the code that reads them in the second: BodyTex_
// from 1, BodyTex2_ from 6.
constexpr auto kBodyPixelText =
    JoinGlsl(kBodyPixelTextPart0, BM_MODEL_VARYINGS("in"), BM_GLSL_SHADOW, BM_GLSL_LIGHT_CONE,
             BM_GLSL_DECOLOUR, BM_GLSL_APPLY_FOG, kBodyPixelTextPart1);

// Has neither body textures nor "Exposure", since class 0 samples no body texture and has nothing
// to decolour.
#define BM_BODY_BASE                                                                                       \
    "RsoDiffColors", "AmbObjH", "AmbObjL", "EnvMapTex", "FogColor", "LightVec", "SunColor", BM_SHADOW_SET, \
        BM_LIGHT_CONE_SET

constexpr auto kBodyFlatConstants = ConstantTable(kPS, {BM_BODY_BASE});
constexpr auto kBodyConstants = ConstantTable(kPS, {BM_BODY_BASE, "BodyTex_", "Exposure"});
constexpr auto kBodyTwoTextureConstants =
    ConstantTable(kPS, {BM_BODY_BASE, "BodyTex_", "Exposure", "BodyTex2_"});

// The colours come straight from the rows and the vertex colour, and the opacity from the alpha of
// row 0. Highlight and reflection are still added.
constexpr auto kBody0 = JoinGlsl("#define CLASS 0\n", kBodyPixelText);
// Stops after sun, cone, vertex light and hemisphere ambient: highlight, reflection and Fresnel
// are compiled out.
constexpr auto kBody1 = JoinGlsl("#define CLASS 1\n", kBodyPixelText);
constexpr auto kBody2 = JoinGlsl("#define CLASS 2\n", kBodyPixelText);
// Towards grazing angles the albedo turns from row 0 to row 5 and the highlight colour from row 2
// to row 6, by the share in row 8. The turn happens before the texture is multiplied in, so the
// texture modulates both colours. A second highlight uses row 3 with the exponent in row 7's z.
constexpr auto kBody3 = JoinGlsl("#define CLASS 3\n", kBodyPixelText);
// Opacity rises with the reflection: an alpha of 0.4 at a Fresnel share of 0.5 becomes 0.7, and at
// a full share the surface is opaque.
constexpr auto kBody4 = JoinGlsl("#define CLASS 4\n", kBodyPixelText);
// The reflection is multiplied by the final albedo, so it takes on the colour of the surface.
constexpr auto kBody5 = JoinGlsl("#define CLASS 5\n", kBodyPixelText);
// The second texture, on the second coordinates, is doubled and multiplied into albedo and
// ambient, with 0.5 as the neutral value. Its alpha is not used, so opacity comes from row 0 and
// the first texture.
constexpr auto kBody6 = JoinGlsl("#define CLASS 6\n", kBodyPixelText);
// The second texture is laid over the first by its own alpha: where that is 1 it hides the first
// texture and the angle-dependent albedo, though the vertex colour still tints it. Highlight
// colours and opacity are left as they were.
constexpr auto kBody7 = JoinGlsl("#define CLASS 7\n", kBodyPixelText);
// Class 1 with the sun wrapped round the surface, so leaves facing away from it are not wholly
// dark. The matching vertex variant writes zero to bm_LIGHT, leaving sun, light cone and ambient.
constexpr auto kTrxBody = JoinGlsl("#define CLASS 1\n#define TRX\n", kBodyPixelText);

// ---- Dirt and scratches ---------------------------------------------------------
// Laid over the bodies of damaged and dirty vehicles with alpha blending.
// The overlay has no sun colour of its own: it is lit by a white sun of
// strength 2 over an ambient of 0.15, so that it stays close to the body
// under it.
constexpr char kDirtPixelSourcePart0[] = R"(
uniform sampler2D ScratchTex_;
uniform sampler2D DirtTex_;
)";
// The colour mixes dirt and scratches by their relative shares, while the opacity is the larger of
// the two: 0.3 dirt and 0.1 scratch give a quarter scratch colour at an alpha of 0.3. The floor of
// 1e-4 avoids a division by zero where both shares are 0; the alpha is 0 there as well. The vertex
// value scales just the scratches, DirtVals.x the dirt and DirtVals.w the scratches as a whole.
constexpr char kDirtPixelSourcePart1[] = R"(
void main() {
    vec3 n = dot(bm_NORMAL, bm_NORMAL) > 0.0 ? normalize(bm_NORMAL) : vec3(0.0, 1.0, 0.0);
    vec4 dirt = texture(DirtTex_, bm_TEXCOORD0);
    vec4 scratch = texture(ScratchTex_, bm_TEXCOORD0);
    float dirtShare = dirt.a * DirtVals.x;
    float scratchShare = scratch.a * clamp(bm_TEXCOORD1.x, 0.0, 1.0) * DirtVals.w;
    vec3 albedo = mix(dirt.rgb, scratch.rgb, scratchShare / max(dirtShare + scratchShare, 1e-4));
    float lit = bm_ShadowLit(bm_SHADOWPOS, bm_SHADE);
    float light = 0.15 + 2.0 * clamp(dot(n, LightVec.xyz), 0.0, 1.0) * lit + bm_LightCone(bm_WORLDPOS, n);
    vec3 colour = albedo * (vec3(light) + bm_LIGHT);
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), max(dirtShare, scratchShare)));
}
)";
constexpr auto kDirtPixelSource = JoinGlsl(kDirtPixelSourcePart0, BM_MODEL_VARYINGS("in"), BM_GLSL_SHADOW,
                                           BM_GLSL_LIGHT_CONE, BM_GLSL_APPLY_FOG, kDirtPixelSourcePart1);

// "SunColor" and "Exposure" are missing because the overlay uses a fixed white sun and does not
// decolour its textures.
constexpr auto kDirtPixelConstants = ConstantTable(
    kPS, {"DirtTex_", "ScratchTex_", "DirtVals", "FogColor", "LightVec", BM_SHADOW_SET, BM_LIGHT_CONE_SET});

}  // namespace

// The joined sources are constexpr arrays at namespace scope, so the pointers from data() stay
// valid for the whole run. Each program pairs a source with the table of the names it reads; the
// two have to be changed together.
const ShaderCode kModelVertexProgram = ProgramCode(kVS, kModelSource.data(), kModelVertexConstants);
const ShaderCode kModelDirtVertexProgram = ProgramCode(kVS, kModelDirtSource.data(), kModelVertexConstants);
const ShaderCode kModelMorphVertexProgram = ProgramCode(kVS, kModelMorphSource.data(), kMorphVertexConstants);
const ShaderCode kModelAnimatedVertexProgram =
    ProgramCode(kVS, kModelAnimatedSource.data(), kAnimatedVertexConstants);
const ShaderCode kDebrisVertexProgram = ProgramCode(kVS, kDebrisSource.data(), kDebrisVertexConstants);
const ShaderCode kInstanceVertexProgram = ProgramCode(kVS, kInstanceSource.data(), kInstanceVertexConstants);
const ShaderCode kTrxVertexProgram = ProgramCode(kVS, kTrxSource.data(), kTrxVertexConstants);

const ShaderCode kModelShadowVertexProgram =
    ProgramCode(kVS, kModelShadowSource.data(), kModelShadowConstants);
// Same source and table as the opaque caster: the vertex text passes the texture coordinates in
// either case, and the alpha test sits in the pixel program.
const ShaderCode kModelShadowAlphaVertexProgram =
    ProgramCode(kVS, kModelShadowSource.data(), kModelShadowConstants);
const ShaderCode kTerrainShadowVertexProgram =
    ProgramCode(kVS, kTerrainShadowSource.data(), kTerrainShadowConstants);
const ShaderCode kTerrainShadowAlphaVertexProgram =
    ProgramCode(kVS, kTerrainShadowSource.data(), kTerrainShadowConstants);
// Writes zero texture coordinates, so it suits the plain caster pixel program; the alpha-tested
// one would sample a single texel for the whole grid.
const ShaderCode kShadowGridVertexProgram = ProgramCode(kVS, kGridShadowSource.data(), kGridShadowConstants);
const ShaderCode kInstanceShadowVertexProgram =
    ProgramCode(kVS, kInstanceShadowSource.data(), kInstanceShadowConstants);
const ShaderCode kInstanceShadowAlphaVertexProgram =
    ProgramCode(kVS, kInstanceShadowSource.data(), kInstanceShadowConstants);
const ShaderCode kTrxShadowVertexProgram = ProgramCode(kVS, kTrxShadowSource.data(), kTrxShadowConstants);

const ShaderCode kTerrainVertexProgram =
    ProgramCode(kVS, kTerrainVertexSource.data(), kTerrainVertexConstants);
const ShaderCode kTerrainDecalVertexProgram =
    ProgramCode(kVS, kTerrainDecalVertexSource.data(), kTerrainVertexConstants);
const ShaderCode kWaterVertexProgram = ProgramCode(kVS, kWaterVertexSource.data(), kWaterVertexConstants);

// Indexed by program number minus 6: program 6 is entry 0 and 33 is entry 27. The water stands at
// entry 21 as number 27, which is why there is no kTerrain27. The order is the lookup, so an entry
// inserted or dropped would shift all that follow.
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

// Passes no table, as the source reads no uniforms.
const ShaderCode kShadowCastPixelProgram = ProgramCode(kPS, kShadowCastPixelSource);
const ShaderCode kShadowCastAlphaPixelProgram =
    ProgramCode(kPS, kShadowCastAlphaPixelSource, kShadowCastAlphaConstants);

// Uses the one-texture table, as its source is compiled with CLASS 1.
const ShaderCode kTrxPixelProgram = ProgramCode(kPS, kTrxBody.data(), kBodyConstants);
// The index is the CLASS value, so the order must stay. Tables follow the samplers: none for class
// 0, one body texture for 1 to 5, two for 6 and 7.
const ShaderCode kBodyPixelPrograms[8] = {
    ProgramCode(kPS, kBody0.data(), kBodyFlatConstants),
    ProgramCode(kPS, kBody1.data(), kBodyConstants),
    ProgramCode(kPS, kBody2.data(), kBodyConstants),
    ProgramCode(kPS, kBody3.data(), kBodyConstants),
    ProgramCode(kPS, kBody4.data(), kBodyConstants),
    ProgramCode(kPS, kBody5.data(), kBodyConstants),
    ProgramCode(kPS, kBody6.data(), kBodyTwoTextureConstants),
    ProgramCode(kPS, kBody7.data(), kBodyTwoTextureConstants),
};
// Must be drawn with the dirt vertex program, which supplies the scratch strength in
// bm_TEXCOORD1.x; the other model variants put texture coordinates there.
const ShaderCode kDirtPixelProgram = ProgramCode(kPS, kDirtPixelSource.data(), kDirtPixelConstants);

}  // namespace bm
