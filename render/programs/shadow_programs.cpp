// The shadow casters: the depth-only programs of the shadow views for the
// level geometry, the shadow geometry grid, node-tree models and the
// instanced scenario models. The pixel programs write nothing the shadow map
// keeps; the alpha-tested one drops the texels a cut-out leaves open.

#include "render/programs/shadow_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// ---- Vertex programs ------------------------------------------------------------
// SHADOW_MODEL (node-tree models), SHADOW_INSTANCE, SHADOW_TRX (scenario
// models), SHADOW_TERRAIN (level geometry), SHADOW_GRID (the shadow geometry
// grid). Every caster passes its first texture coordinates for the
// alpha-tested pixel program.

constexpr char kShadowVertexInputs[] = R"(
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
layout(location = BM_LOC_TEXCOORD3) in vec3 inCardCentre;
#endif
out vec2 bm_TEXCOORD0;
)";
constexpr char kShadowVertexPart[] = R"(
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
#elif defined(SHADOW_TRX)
    // A leaf card: its centre, and its corner (the position) across it.
    vec3 world = vec4(inCardCentre, 1.0) * InstWorld;
    vec3 n = vec4(inNormal, 0.0) * InstWorld;
#else
    vec3 world = vec4(inPosition, 1.0) * InstWorld;
    vec3 n = vec4(inNormal, 0.0) * InstWorld;
#endif
#if defined(SHADOW_TRX)
    // The leaf cards face the light in the shadow views.
    vec3 facing = dot(CamZMinusCam.xyz, CamZMinusCam.xyz) > 0.0 ? normalize(CamZMinusCam.xyz)
                                                                 : vec3(0.0, -1.0, 0.0);
    world += bm_CardCorner(facing, inPosition);
    n = facing;
#endif
    n = bm_NormalOrUp(n);
    float bias = ShadowMode.z / (0.99 * abs(dot(n, ShadowDir.xyz)) + 0.01) + ShadowMode.w;
    world += ShadowDir.xyz * bias;
    vec4 clip = vec4(world, 1.0) * ViewProjMtx;
    bm_TEXCOORD0 = inTex0;
#endif
    bm_SetPosition(clip);
}
)";
// The card corners read "InstWorld", which only the .trx caster declares.
constexpr auto kShadowVertexText =
    JoinGlsl(kShadowVertexInputs, BM_GLSL_NORMAL_OR_UP, "#if defined(SHADOW_TRX)\n", BM_GLSL_CARD_CORNER,
             "#endif\n", kShadowVertexPart);

constexpr auto kModelShadowConstants =
    ConstantTable(kVS, {"ShadowDir", "ShadowMode", "ViewProjMtx", "WorldMtx", "WorldMtxRaw"});
constexpr auto kTerrainShadowConstants =
    ConstantTable(kVS, {"ShadowDir", "ShadowMode", "WorldOffset", "WorldViewProjMtx"});
constexpr auto kGridShadowConstants = ConstantTable(kVS, {"ShadowDir", "ShadowMode", "WorldViewProjMtx"});
constexpr auto kInstanceShadowConstants =
    ConstantTable(kVS, {"InstWorld", "ViewProjMtx", "ShadowDir", "ShadowMode"});
constexpr auto kTrxShadowConstants =
    ConstantTable(kVS, {"InstWorld", "ViewProjMtx", "CamZMinusCam", "ShadowDir", "ShadowMode", "WorldMtx"});

constexpr auto kModelShadowSource = JoinGlsl("#define SHADOW_MODEL\n", kShadowVertexText);
constexpr auto kTerrainShadowSource = JoinGlsl("#define SHADOW_TERRAIN\n", kShadowVertexText);
constexpr auto kGridShadowSource = JoinGlsl("#define SHADOW_GRID\n", kShadowVertexText);
constexpr auto kInstanceShadowSource = JoinGlsl("#define SHADOW_INSTANCE\n", kShadowVertexText);
constexpr auto kTrxShadowSource = JoinGlsl("#define SHADOW_TRX\n", kShadowVertexText);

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

constexpr auto kShadowCastAlphaConstants = ConstantTable(kPS, {"DiffuseTex1"});

}  // namespace

const VertexElement kLayoutShadowGrid[] = {E(kFloat3, kPosition), E(kFloat1, TexCoord(0)), kEnd};

const VertexElement kLayoutModelShadow[] = {E(kFloat3, kPosition), E(kFloat3, kNormal),
                                            E(kFloat2, TexCoord(0)), kEnd};

const ShaderCode kModelShadowVertexProgram =
    ProgramCode(kVS, kModelShadowSource.data(), kModelShadowConstants);
const ShaderCode kTerrainShadowVertexProgram =
    ProgramCode(kVS, kTerrainShadowSource.data(), kTerrainShadowConstants);
const ShaderCode kShadowGridVertexProgram = ProgramCode(kVS, kGridShadowSource.data(), kGridShadowConstants);
const ShaderCode kInstanceShadowVertexProgram =
    ProgramCode(kVS, kInstanceShadowSource.data(), kInstanceShadowConstants);
const ShaderCode kTrxShadowVertexProgram = ProgramCode(kVS, kTrxShadowSource.data(), kTrxShadowConstants);

const ShaderCode kShadowCastPixelProgram = ProgramCode(kPS, kShadowCastPixelSource);
const ShaderCode kShadowCastAlphaPixelProgram =
    ProgramCode(kPS, kShadowCastAlphaPixelSource, kShadowCastAlphaConstants);

}  // namespace bm
