// The programs of models: node-tree models (plain, with dirt, morphing,
// animated), flying debris, the instanced scenario models and .trx models,
// the body material programs and the dirt overlay. docs/lighting.md
// describes what they compute; the programs of a family share one source and
// differ by #define lines.

#include "render/programs/model_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// ---- Vertex programs ------------------------------------------------------------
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
layout(location = BM_LOC_TEXCOORD3) in vec3 inCardCentre;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
#else
layout(location = BM_LOC_TEXCOORD1) in vec2 inTex1;
#endif
#if defined(MODEL_MORPH)
layout(location = BM_LOC_TEXCOORD2) in vec3 inMorphPosition;
layout(location = BM_LOC_TEXCOORD3) in vec3 inMorphNormal;
#endif
)";
// Models without vertex colour keep the defaults, white and a shade of 1. Normals are transformed
// with w = 0 to leave out the translation. Debris rounds its piece number (+ 0.5) and clamps it to
// 0..63 to stay within the matrix array. Debris and instances reach clip space through the world
// position and ViewProjMtx; node models go there straight from the model position, so their
// WorldMtx and WorldViewProjMtx must describe the same placement. The morph runs from the base
// shape at AniParams1.x = 0 to the target at 1.
constexpr char kModelVertexTextPart1[] = R"(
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
    vec3 n = bm_NormalOrUp(vec4(normal, 0.0) * TruemmerMats(piece));
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
#elif defined(MODEL_INSTANCE)
    vec3 world = vec4(position, 1.0) * InstWorld;
    vec3 n = bm_NormalOrUp(vec4(normal, 0.0) * InstWorld);
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
#elif defined(MODEL_TRX)
    // A leaf card turns about its centre towards the viewer; the position is
    // its corner across the card.
    vec3 world = vec4(inCardCentre, 1.0) * InstWorld;
    vec3 n = bm_NormalOrUp(vec4(normal, 0.0) * InstWorld);
    world += bm_CardCorner(bm_NormalOrUp(world + CamZMinusCam.xyz), position);
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
#else
    vec3 world = vec4(position, 1.0) * WorldMtx;
    vec3 n = bm_NormalOrUp(vec4(normal, 0.0) * WorldMtxRaw);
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
// The card corners read "InstWorld", which only the instanced programs
// declare.
constexpr auto kModelVertexText = JoinGlsl(
    kModelVertexTextPart0, BM_MODEL_VARYINGS("out"), BM_GLSL_RANGE_FOG, BM_GLSL_TUNNEL_LIGHT,
    BM_GLSL_NORMAL_OR_UP, "#if defined(MODEL_TRX)\n", BM_GLSL_CARD_CORNER, "#endif\n", kModelVertexTextPart1);

// What the last #else branch of main() and the shared lines after it read. Positions use WorldMtx
// but normals WorldMtxRaw, so both have to be set.
#define BM_NODE_MODEL_CONSTANTS                                                                       \
    "CameraPos", "RangeFog", "ShadowMtx", "TunnelLight", "TunnelLightCol", "WorldMtx", "WorldMtxRaw", \
        "WorldViewProjMtx"

// Serves the dirt variant as well, which differs in its vertex inputs and not in its constants.
constexpr auto kModelVertexConstants = ConstantTable(kVS, {BM_NODE_MODEL_CONSTANTS});
// AniParams1 holds the morph weight; the similarly named AniParams in the next table is a
// different constant, for texture scrolling.
constexpr auto kMorphVertexConstants = ConstantTable(kVS, {BM_NODE_MODEL_CONSTANTS, "AniParams1"});
// The product of AniParams.x and AniParams.y is added to the vertical texture coordinate.
constexpr auto kAnimatedVertexConstants = ConstantTable(kVS, {BM_NODE_MODEL_CONSTANTS, "AniParams"});
// There is no world matrix here: each vertex picks its own from TruemmerMats by its piece number.
constexpr auto kDebrisVertexConstants = ConstantTable(
    kVS,
    {"CameraPos", "RangeFog", "ShadowMtx", "TruemmerMats", "TunnelLight", "TunnelLightCol", "ViewProjMtx"});
// The InstWorld matrix takes the place of the node models' world matrices, for positions and
// normals alike.
constexpr auto kInstanceVertexConstants = ConstantTable(
    kVS, {"InstWorld", "ViewProjMtx", "CameraPos", "RangeFog", "ShadowMtx", "TunnelLight", "TunnelLightCol"});
// The tunnel light is left out, since MODEL_TRX sets bm_LIGHT to zero; CamZMinusCam is added for
// turning the cards.
constexpr auto kTrxVertexConstants =
    ConstantTable(kVS, {"InstWorld", "ViewProjMtx", "CamZMinusCam", "CameraPos", "RangeFog", "ShadowMtx"});

// Plain and animated models, like morphing ones and instances, read a second texture coordinate
// pair, which BodyTex2_ is sampled with.
constexpr auto kModelSource = JoinGlsl("#define MODEL_PLAIN\n", kModelVertexText);
// Sends the dirt value on as bm_TEXCOORD1.x, where kDirtPixelSource expects it.
constexpr auto kModelDirtSource = JoinGlsl("#define MODEL_DIRT\n", kModelVertexText);
constexpr auto kModelMorphSource = JoinGlsl("#define MODEL_MORPH\n", kModelVertexText);
constexpr auto kModelAnimatedSource = JoinGlsl("#define MODEL_ANIMATED\n", kModelVertexText);
// The alpha of the piece colour becomes the shade and is not passed on as opacity; bm_COLOR0 gets
// alpha 1.
constexpr auto kDebrisSource = JoinGlsl("#define MODEL_DEBRIS\n", kModelVertexText);
constexpr auto kInstanceSource = JoinGlsl("#define MODEL_INSTANCE\n", kModelVertexText);
// Only this define switches on the card corner helper within the joined text.
constexpr auto kTrxSource = JoinGlsl("#define MODEL_TRX\n", kModelVertexText);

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
// Facing the viewer, EdgeShare gives row.x; with the row (0.1, 0.9, 4) it gives 0.1 there, about
// 0.13 at nv = 0.5 and 1.0 at a grazing angle. The max() keeps the exponent at 1 or more. If
// bm_TOEYE is zero, the normal stands in for the view direction, as a zero vector cannot be
// normalized. The colour flip comes before the textures, so they tint both colours. step(0.0, ndl)
// drops highlights on faces turned away from the sun. Emissive light is added after the shadowed
// terms, but still fogged.
constexpr char kBodyPixelTextPart1[] = R"(
// A share that turns from row.x facing the viewer towards row.x + row.y at a
// grazing angle, with the sharpness 1 + row.z.
float EdgeShare(float nv, vec4 row) {
    return clamp(row.x + row.y * pow(1.0 - nv, 1.0 + max(row.z, 0.0)), 0.0, 1.0);
}
void main() {
    vec3 n = bm_NormalOrUp(bm_NORMAL);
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
#if defined(TRX)
    // The loader leaves .trx materials without an ambient colour: the
    // leaves and bark take the ambient light by their diffuse colour.
    ambientColour = albedo.rgb;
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

    float lit = bm_ShadowLit(bm_SHADOWPOS, bm_SHADE * ShadowShade.x);
    float ndl = dot(n, LightVec.xyz);
#if defined(TRX)
    float sunShare = bm_WrappedSunShare(n, lit);
#else
    float sunShare = bm_SunShare(n, lit);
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
    colour += EmissiveColor.rgb;
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), albedo.a));
}
)";
// The first part already tests CLASS, so the #define line has to stand before the whole joined
// text.
constexpr auto kBodyPixelText = JoinGlsl(kBodyPixelTextPart0, BM_MODEL_VARYINGS("in"), BM_GLSL_SHADOW,
                                         BM_GLSL_LIGHT_CONE, BM_GLSL_DECOLOUR, BM_GLSL_APPLY_FOG,
                                         BM_GLSL_NORMAL_OR_UP, BM_GLSL_SUN_SHARE, kBodyPixelTextPart1);

// EnvMapTex is in the base because the first text part declares that sampler for every class.
// Exposure is not, since main() reads it only to decolour texture samples.
#define BM_BODY_BASE                                                                                       \
    "RsoDiffColors", "AmbObjH", "AmbObjL", "EnvMapTex", "FogColor", "LightVec", "SunColor", BM_SHADOW_SET, \
        BM_LIGHT_CONE_SET, "EmissiveColor", "ShadowShade"

// For class 0, which samples no body texture.
constexpr auto kBodyFlatConstants = ConstantTable(kPS, {BM_BODY_BASE});
// For classes 1 to 5 and the .trx models, with one body texture.
constexpr auto kBodyConstants = ConstantTable(kPS, {BM_BODY_BASE, "BodyTex_", "Exposure"});
// For classes 6 and 7, the ones that declare BodyTex2_.
constexpr auto kBodyTwoTextureConstants =
    ConstantTable(kPS, {BM_BODY_BASE, "BodyTex_", "Exposure", "BodyTex2_"});

// The colour comes from the material rows and the vertex colour alone, with highlight and
// reflection on top.
constexpr auto kBody0 = JoinGlsl("#define CLASS 0\n", kBodyPixelText);
// The one class without highlight and reflection: it keeps the diffuse, ambient and emissive
// light.
constexpr auto kBody1 = JoinGlsl("#define CLASS 1\n", kBodyPixelText);
// The textured counterpart of class 0, with no special case of its own.
constexpr auto kBody2 = JoinGlsl("#define CLASS 2\n", kBodyPixelText);
// Turns its colour from row 0 towards row 5 at the edges and adds a second highlight with its own
// sharpness, row 7 z.
constexpr auto kBody3 = JoinGlsl("#define CLASS 3\n", kBodyPixelText);
// The alpha rises towards 1 with the Fresnel share, so the surface turns opaque at grazing angles.
constexpr auto kBody4 = JoinGlsl("#define CLASS 4\n", kBodyPixelText);
// The reflection is multiplied by the surface colour, as on coloured metal.
constexpr auto kBody5 = JoinGlsl("#define CLASS 5\n", kBodyPixelText);
// The second texture multiplies diffuse and ambient colour by twice its value, so 0.5 changes
// nothing.
constexpr auto kBody6 = JoinGlsl("#define CLASS 6\n", kBodyPixelText);
// Adds to the effects of class 3 a second texture that covers the first by its own alpha; 0 leaves
// the paint as it is.
constexpr auto kBody7 = JoinGlsl("#define CLASS 7\n", kBodyPixelText);
// CLASS 1 brings in the texture and leaves out highlight and reflection; TRX adds the wrapped sun
// light and takes the ambient colour from the diffuse row.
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
// Scratches are scaled by the per-vertex value in bm_TEXCOORD1.x, dirt is not, so a value of 0
// removes only the scratches. The colours mix by their shares: dirt 0.6 and scratches 0.2 give 25%
// scratch colour, and the alpha is the larger share, 0.6. The 1e-4 prevents a division by zero
// where both shares are 0; the alpha is then 0 as well.
constexpr char kDirtPixelSourcePart1[] = R"(
void main() {
    vec3 n = bm_NormalOrUp(bm_NORMAL);
    vec4 dirt = texture(DirtTex_, bm_TEXCOORD0);
    vec4 scratch = texture(ScratchTex_, bm_TEXCOORD0);
    float dirtShare = dirt.a * DirtVals.x;
    float scratchShare = scratch.a * clamp(bm_TEXCOORD1.x, 0.0, 1.0) * DirtVals.w;
    vec3 albedo = mix(dirt.rgb, scratch.rgb, scratchShare / max(dirtShare + scratchShare, 1e-4));
    float lit = bm_ShadowLit(bm_SHADOWPOS, bm_SHADE * ShadowShade.x);
    float light = 0.15 + 2.0 * bm_SunShare(n, lit) + bm_LightCone(bm_WORLDPOS, n);
    vec3 colour = albedo * (vec3(light) + bm_LIGHT);
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), max(dirtShare, scratchShare)));
}
)";
// The decolour piece is left out, as both textures are used in their own colours.
constexpr auto kDirtPixelSource =
    JoinGlsl(kDirtPixelSourcePart0, BM_MODEL_VARYINGS("in"), BM_GLSL_SHADOW, BM_GLSL_LIGHT_CONE,
             BM_GLSL_APPLY_FOG, BM_GLSL_NORMAL_OR_UP, BM_GLSL_SUN_SHARE, kDirtPixelSourcePart1);

// SunColor is absent because of the fixed white sun, and Exposure because nothing is decoloured.
constexpr auto kDirtPixelConstants =
    ConstantTable(kPS, {"DirtTex_", "ScratchTex_", "DirtVals", "FogColor", "LightVec", BM_SHADOW_SET,
                        BM_LIGHT_CONE_SET, "ShadowShade"});

}  // namespace

// 40 bytes: position 0, normal 12, texture coordinates 24 and 32. kLayoutModelDirt and
// kLayoutModelMorph read the same vertices, so a change of order here must be carried over to
// them.
const VertexElement kLayoutModel[] = {E(kFloat3, kPosition), E(kFloat3, kNormal), E(kFloat2, TexCoord(0)),
                                      E(kFloat2, TexCoord(1)), kEnd};

// The piece number is kUByte4, not normalized: piece 12 arrives as 12.0. As kUByte4N it would
// arrive as 12 / 255 and round to piece 0. The piece colour is normalized, for the shader uses it
// as a 0..1 factor.
const VertexElement kLayoutDebris[] = {E(kFloat3, kPosition),    E(kFloat3, kNormal),
                                       E(kFloat2, TexCoord(0)),  E(kUByte4, TexCoord(1)),
                                       E(kUByte4N, TexCoord(2)), kEnd};

// The model vertex with its second texture coordinates (bytes 32 to 39) as
// TEXCOORD0, and the per-vertex dirt value on stream 1.
const VertexElement kLayoutModelDirt[] = {E(kFloat3, kPosition), E(kFloat3, kNormal),
                                          E(kFloat2, TexCoord(0), 8), E(kFloat1, TexCoord(1), 0, 1), kEnd};

// The model vertex and the morph target (position and normal) on stream 2.
const VertexElement kLayoutModelMorph[] = {E(kFloat3, kPosition),
                                           E(kFloat3, kNormal),
                                           E(kFloat2, TexCoord(0)),
                                           E(kFloat2, TexCoord(1)),
                                           E(kFloat3, TexCoord(2), 0, 2),
                                           E(kFloat3, TexCoord(3), 0, 2),
                                           kEnd};

// 48 bytes. The card centre takes TEXCOORD3 to match BM_LOC_TEXCOORD3 in the vertex text; the
// position holds only the corner relative to that centre.
const VertexElement kLayoutTrx[] = {E(kFloat3, kPosition),   E(kFloat3, kNormal), E(kFloat2, TexCoord(0)),
                                    E(kFloat3, TexCoord(3)), E(kColor, kColor0),  kEnd};

const ShaderCode kModelVertexProgram = ProgramCode(kVS, kModelSource.data(), kModelVertexConstants);
// Needs the kLayoutModelDirt inputs: a single float as TEXCOORD1, where the other node models have
// a pair.
const ShaderCode kModelDirtVertexProgram = ProgramCode(kVS, kModelDirtSource.data(), kModelVertexConstants);
// Needs the morph target of kLayoutModelMorph as TEXCOORD2 and TEXCOORD3.
const ShaderCode kModelMorphVertexProgram = ProgramCode(kVS, kModelMorphSource.data(), kMorphVertexConstants);
const ShaderCode kModelAnimatedVertexProgram =
    ProgramCode(kVS, kModelAnimatedSource.data(), kAnimatedVertexConstants);
const ShaderCode kDebrisVertexProgram = ProgramCode(kVS, kDebrisSource.data(), kDebrisVertexConstants);
const ShaderCode kInstanceVertexProgram = ProgramCode(kVS, kInstanceSource.data(), kInstanceVertexConstants);
const ShaderCode kTrxVertexProgram = ProgramCode(kVS, kTrxSource.data(), kTrxVertexConstants);
// Built from the body text and not from one of its own, so changes to the body lighting reach the
// leaves and bark too.
const ShaderCode kTrxPixelProgram = ProgramCode(kPS, kTrxBody.data(), kBodyConstants);
// The index is the CLASS value and the pixel program number is 58 + index, so class 6 is program
// 64. The order must stay as it is, and each class needs the table with the textures it samples.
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
// Belongs with vertex data from MODEL_DIRT; another model program would supply a texture
// coordinate where this one reads the scratch strength.
const ShaderCode kDirtPixelProgram = ProgramCode(kPS, kDirtPixelSource.data(), kDirtPixelConstants);

}  // namespace bm
