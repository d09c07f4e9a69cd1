// The race effects' programs.
//
// Vertex programs without "CameraPos" take the distance of the range fog
// from the clip w (bm_DepthFog).

#include "render/programs/effect_programs.h"

#include "render/programs/glsl.h"
#include "render/shader_constants.h"

namespace bm {
namespace {

using namespace layout;

// ---- Finish banner and light flares (18 with 48, 37 with 39) ----------------------
// A textured, coloured quad in the fog: the banner's vertices and the
// flares' give the same three values.
constexpr char kFlareVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
out vec2 bm_TEXCOORD0;
out vec4 bm_COLOR0;
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * ViewProjMtx;
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = inColour;
    bm_FOG = bm_DepthFog(clip);
    bm_SetPosition(clip);
}
)";
// GLSL knows only what stands above the point of use, so the fog helpers are joined in front of
// the part that calls them. Every joined source here keeps that order.
constexpr auto kFlareVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, BM_GLSL_DEPTH_FOG, kFlareVertexPart);
// Names the constants of the source, including those only its helpers use: RangeFog does not
// appear in the main part but belongs to the fog. The tables here keep their names in alphabetical
// order.
constexpr auto kFlareVertexConstants = ConstantTable(kVS, {"RangeFog", "ViewProjMtx"});

// The texture times the colour in the fog; the flares also fade with it, and
// the point sprites read it through their sprite coordinates.
constexpr char kFogTexturedPixelPart[] = R"(
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
in float bm_FOG;
#if !defined(FOG_COORD)
#define FOG_COORD(t) t
#endif
void main() {
    vec4 c = texture(FOG_TEXTURE, FOG_COORD(bm_TEXCOORD0)) * bm_COLOR0;
#if defined(FADE)
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a * bm_FOG));
#else
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a));
#endif
}
)";
// The define must precede the shared part, which samples whatever FOG_TEXTURE names. Without FADE
// the alpha ignores the fog, so a distant banner takes on the fog's colour but stays as solid as
// before.
constexpr auto kBannerPixelSource =
    JoinGlsl("#define FOG_TEXTURE ZielObjTex\nuniform sampler2D ZielObjTex;\n", BM_GLSL_APPLY_FOG,
             kFogTexturedPixelPart);
constexpr auto kBannerPixelConstants = ConstantTable(kPS, {"FogColor", "ZielObjTex"});
// FADE multiplies the alpha by the share that the fog lets through: an alpha of 0.8 at a share of
// 0.25 leaves 0.2, so a flare vanishes in fog instead of becoming a fog-coloured patch.
constexpr auto kFlarePixelSource =
    JoinGlsl("#define FOG_TEXTURE LensFlareTex\n#define FADE\nuniform sampler2D LensFlareTex;\n",
             BM_GLSL_APPLY_FOG, kFogTexturedPixelPart);
constexpr auto kFlarePixelConstants = ConstantTable(kPS, {"FogColor", "LensFlareTex"});

// ---- Direction arrow (31 with 46) --------------------------------------------------
constexpr char kArrowVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec3 inNormal;
out vec4 bm_COLOR0;
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * WorldViewProjMtx;
    vec3 n = bm_NormalOrUp(inNormal);
    bm_COLOR0 = vec4(DirArrowColor.rgb * (0.6 + 0.4 * n.y), DirArrowColor.a);
    bm_FOG = bm_DepthFog(clip);
    bm_SetPosition(clip);
}
)";
// The brightness follows the height of the normal: 1.0 facing up, 0.6 sideways and 0.2 facing
// down. The normal is not turned by the world matrix, so the shading stays fixed to the arrow as
// it rotates.
constexpr auto kArrowVertexSource =
    JoinGlsl(BM_GLSL_RANGE_FOG, BM_GLSL_DEPTH_FOG, BM_GLSL_NORMAL_OR_UP, kArrowVertexPart);
constexpr auto kArrowVertexConstants = ConstantTable(kVS, {"DirArrowColor", "RangeFog", "WorldViewProjMtx"});

// The colour arrives lit from the vertex program, so only the fog is left to apply, and the alpha
// passes through unchanged.
constexpr char kArrowPixelPart[] = R"(
in vec4 bm_COLOR0;
in float bm_FOG;
void main() {
    bm_Output(vec4(bm_ApplyFog(bm_COLOR0.rgb, bm_FOG), bm_COLOR0.a));
}
)";
constexpr auto kArrowPixelSource = JoinGlsl(BM_GLSL_APPLY_FOG, kArrowPixelPart);
// The arrow samples no texture, which leaves the fog colour as its only constant.
constexpr auto kFogOnlyConstants = ConstantTable(kPS, {"FogColor"});

// ---- Exhaust flame (32 with 47) -------------------------------------------------------
// Drawn additively: brightest where the flame faces the viewer, fading at
// its rim and in the fog.
constexpr char kFlameVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec3 inNormal;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
out vec2 bm_TEXCOORD0;
out vec4 bm_COLOR0;
void main() {
    vec3 world = vec4(inPosition, 1.0) * WorldMtx;
    vec3 n = bm_NormalOrUp(vec4(inNormal, 0.0) * WorldMtxRaw);
    vec3 toEye = CameraPos.xyz - world;
    vec3 v = dot(toEye, toEye) > 0.0 ? normalize(toEye) : n;
    float facing = abs(dot(n, v));
    float fog = bm_RangeFog(-toEye, RangeFog);
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = vec4(FlameColor.rgb * facing, FlameColor.a * fog);
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";
// The glow is the absolute cosine between normal and view direction, so both sides of the surface
// shine: 1 head on, 0.5 at 60 degrees, 0 at the rim. If the eye lies exactly on the vertex, the
// normal stands in for the direction, because a zero vector cannot be normalised. The normal is
// transformed with w = 0, which leaves out the translation.
constexpr auto kFlameVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, BM_GLSL_NORMAL_OR_UP, kFlameVertexPart);
// The fog is measured from CameraPos in world space here, so the source needs the range fog helper
// but not the one for clip w.
constexpr auto kFlameVertexConstants = ConstantTable(
    kVS, {"CameraPos", "FlameColor", "RangeFog", "WorldMtx", "WorldMtxRaw", "WorldViewProjMtx"});

// A complete program that needs no helper. It mixes in no fog colour, since in additive drawing
// that would add light; the fog has already lowered the alpha in the vertex program.
constexpr char kFlamePixelSource[] = R"(
uniform sampler2D FlameTex;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
void main() {
    bm_Output(texture(FlameTex, bm_TEXCOORD0) * bm_COLOR0);
}
)";
constexpr auto kFlamePixelConstants = ConstantTable(kPS, {"FlameTex"});

// ---- Smoke and fire clouds (38 with 40) -----------------------------------------------
constexpr char kCloudVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
layout(location = BM_LOC_COLOR1) in vec4 inMask;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_TEXCOORD1) in vec3 inNormal;
layout(location = BM_LOC_TEXCOORD2) in vec4 inTangent;
layout(location = BM_LOC_TEXCOORD3) in vec4 inShading;
out vec2 bm_TEXCOORD0;
out vec4 bm_COLOR0;
out vec4 bm_COLOR1;
out vec3 bm_NORMAL;
out vec3 bm_TANGENT;
out vec4 bm_SHADING;
out vec3 bm_SHADOWPOS;
out vec3 bm_WORLDPOS;
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * ViewProjMtx;
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = inColour;
    bm_COLOR1 = inMask;
    bm_WORLDPOS = inPosition;
    bm_NORMAL = inNormal;
    bm_TANGENT = bm_Unpack(inTangent.xyz);
    bm_SHADING = inShading;
    bm_SHADOWPOS = vec4(inPosition, 1.0) * ShadowMtx;
    bm_FOG = bm_DepthFog(clip);
    bm_SetPosition(clip);
}
)";
// The positions arrive in world space, which is why they pass unchanged to the light cone and need
// no world matrix. The tangent is packed in bytes and must be unpacked, while the normal comes as
// floats and the shading bytes are used as they are, from 0 to 1.
constexpr auto kCloudVertexSource =
    JoinGlsl(BM_GLSL_RANGE_FOG, BM_GLSL_DEPTH_FOG, BM_GLSL_UNPACK, kCloudVertexPart);
constexpr auto kCloudVertexConstants = ConstantTable(kVS, {"RangeFog", "ShadowMtx", "ViewProjMtx"});

// Premultiplied output (the clouds blend with one, inverse source alpha):
// the colour is the light the puff adds, the alpha the share it covers,
// which the mask's red scales (embers add light without covering). Fire
// glows in "FireColor" times the texture's heat: the white-hot middle of a
// fresh fire cloud reaches about 1.5 in red and 1 in green (a yellow core),
// its edge stays orange and red, and the glow fades into dark smoke; a
// stronger glow would push red and green both far beyond 1 and the whole
// cloud would show as one flat yellow.
constexpr char kCloudPixelPart[] = R"(
uniform sampler2D WolkTex;
uniform sampler2D WolkNMap;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
in vec4 bm_COLOR1;
in vec3 bm_NORMAL;
in vec3 bm_TANGENT;
in vec4 bm_SHADING;
in vec3 bm_SHADOWPOS;
in vec3 bm_WORLDPOS;
in float bm_FOG;
void main() {
    vec4 t = texture(WolkTex, bm_TEXCOORD0);
    vec3 plane = dot(bm_NORMAL, bm_NORMAL) > 0.0 ? normalize(bm_NORMAL) : vec3(0.0, 0.0, 1.0);
    vec3 tangent = dot(bm_TANGENT, bm_TANGENT) > 0.0 ? normalize(bm_TANGENT) : vec3(1.0, 0.0, 0.0);
    vec3 bitangent = cross(plane, tangent);
    vec3 m = bm_Unpack(texture(WolkNMap, bm_TEXCOORD0).rgb);
    vec3 bumped = normalize(tangent * m.x + bitangent * m.y + plane * max(m.z, 0.0) + plane * 1e-3);
    vec3 n = normalize(mix(plane, bumped, bm_SHADING.x));
    float lit = bm_ShadowLit(bm_SHADOWPOS, 1.0);
    float sunShare = mix(bm_WrappedSunShare(n, lit), 1.0, bm_COLOR1.g);
    bool fire = bm_SHADING.w > 0.5;
    vec3 albedo = bm_Decolour(t.rgb, Exposure.w) * (fire ? SmokeColor.rgb : bm_COLOR0.rgb);
    vec3 colour = albedo * (WolkAmbient.rgb + vec3(bm_LightCone(bm_WORLDPOS, n)) + SunColor.rgb * sunShare);
    if (fire) colour += FireColor.rgb * (1.5 * bm_SHADING.y * t.rgb);
    float coverage = t.a * bm_COLOR0.a * bm_FOG;
    bm_Output(vec4(colour * coverage, coverage * bm_COLOR1.r));
}
)";
// The shading's x sets the strength of the normal map, y the heat and w above 0.5 marks fire,
// which takes its albedo from SmokeColor instead of the vertex colour. The mask's green lifts the
// sun's share towards 1, past shadow and facing. Fog only thins the coverage: a texture alpha of
// 0.5, a vertex alpha of 0.8 and a fog share of 0.5 give 0.2. The small multiple of the plane
// normal keeps the bumped vector from having zero length.
constexpr auto kCloudPixelSource = JoinGlsl(BM_GLSL_SHADOW, BM_GLSL_LIGHT_CONE, BM_GLSL_DECOLOUR,
                                            BM_GLSL_UNPACK, BM_GLSL_SUN_SHARE, kCloudPixelPart);
// FogColor is absent because the clouds fade by coverage and never mix towards the fog's colour.
// The two set macros stand for the constants of the light cone and shadow helpers.
constexpr auto kCloudPixelConstants =
    ConstantTable(kPS, {"Exposure", "FireColor", BM_LIGHT_CONE_SET, "LightVec", BM_SHADOW_SET, "SmokeColor",
                        "SunColor", "WolkAmbient", "WolkNMap", "WolkTex"});

// ---- Skid marks, driving line, light pools (39 with 51, 52, 53, 96) -----------------
constexpr char kTrackVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
out vec2 bm_TEXCOORD0;
out vec4 bm_COLOR0;
out vec3 bm_SHADOWPOS;
out float bm_FOG;
void main() {
    vec3 view = vec4(inPosition, 1.0) * ViewMtx;
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = inColour;
    bm_SHADOWPOS = vec4(inPosition, 1.0) * ShadowMtx;
    bm_FOG = bm_RangeFog(view, RangeFog);
    bm_SetPosition(vec4(view, 1.0) * ProjMtx);
}
)";
// Goes through view space in two steps, so that the fog can use the position relative to the eye
// before the projection is applied.
constexpr auto kTrackVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kTrackVertexPart);
constexpr auto kTrackVertexConstants = ConstantTable(kVS, {"ProjMtx", "RangeFog", "ShadowMtx", "ViewMtx"});

// Not a program on its own but the common head of the skid mark, driving line and light pool
// sources. Its inputs must match the outputs of kTrackVertexPart in name and type, or the programs
// will not link.
constexpr char kTrackPixelInputs[] = R"(
uniform sampler2D SpurTex;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
in vec3 bm_SHADOWPOS;
in float bm_FOG;
)";

// Skid marks: darker in the shade, "SpurBrightness" lifts them by day.
constexpr char kSkidMarkPixelPart[] = R"(
void main() {
    vec4 c = texture(SpurTex, bm_TEXCOORD0) * bm_COLOR0;
    float lit = bm_ShadowLit(bm_SHADOWPOS, 1.0);
    vec3 colour = c.rgb * (SpurBrightness.x * mix(0.35, 1.0, lit));
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), c.a));
}
)";
// Full shade leaves 0.35 of the colour and full light all of it: with a SpurBrightness of 1.2, a
// mark in the shade is scaled by 0.42. The alpha does not change with light or fog.
constexpr auto kSkidMarkPixelSource =
    JoinGlsl(kTrackPixelInputs, BM_GLSL_SHADOW, BM_GLSL_APPLY_FOG, kSkidMarkPixelPart);
constexpr auto kSkidMarkPixelConstants =
    ConstantTable(kPS, {"FogColor", BM_SHADOW_SET, "SpurBrightness", "SpurTex"});

// DrivingLineColor multiplies all four channels, so its alpha sets the opacity of the whole line.
// The line takes no shadow, which is why the shadow helper and its constants are left out.
constexpr char kDrivingLinePixelPart[] = R"(
void main() {
    vec4 c = texture(SpurTex, bm_TEXCOORD0) * bm_COLOR0 * DrivingLineColor;
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a));
}
)";
constexpr auto kDrivingLinePixelSource =
    JoinGlsl(kTrackPixelInputs, BM_GLSL_APPLY_FOG, kDrivingLinePixelPart);
constexpr auto kDrivingLinePixelConstants = ConstantTable(kPS, {"DrivingLineColor", "FogColor", "SpurTex"});

// The light pools of car lights on the road: the light the pool adds, weaker
// where the sun already lights the road.
constexpr char kLightPoolPixelPart[] = R"(
void main() {
    vec4 c = texture(SpurTex, bm_TEXCOORD0) * bm_COLOR0;
    float lit = bm_ShadowLit(bm_SHADOWPOS, 1.0);
    vec3 colour = c.rgb * mix(1.0, 0.5, lit);
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), c.a * bm_FOG));
}
)";
// A pool keeps its full colour in the shade and half of it in full sun. Its alpha falls with the
// fog as well: 0.6 at a fog share of 0.5 becomes 0.3.
constexpr auto kLightPoolPixelSource =
    JoinGlsl(kTrackPixelInputs, BM_GLSL_SHADOW, BM_GLSL_APPLY_FOG, kLightPoolPixelPart);
constexpr auto kLightPoolPixelConstants = ConstantTable(kPS, {"FogColor", BM_SHADOW_SET, "SpurTex"});

// Shares the track vertex program but reads only its texture coordinate and colour; an output that
// the pixel program does not declare is allowed. The intensity scales the colour alone, and
// neither fog nor shadow enters.
constexpr char kLightConePixelSource[] = R"(
uniform sampler2D InTex;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
void main() {
    vec4 c = texture(InTex, bm_TEXCOORD0) * bm_COLOR0;
    bm_Output(vec4(c.rgb * TrafficLightConeIntensity.x, c.a));
}
)";
constexpr auto kLightConePixelConstants = ConstantTable(kPS, {"InTex", "TrafficLightConeIntensity"});

// ---- Point-sprite particles (42 with 67) -----------------------------------------------
constexpr char kPointSpriteVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in float inSize;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
out vec4 bm_COLOR0;
out vec2 bm_TEXCOORD0;
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * WorldViewProjMtx;
    bm_COLOR0 = inColour;
    bm_TEXCOORD0 = vec2(0.0);
    bm_FOG = bm_DepthFog(clip);
    gl_PointSize = inSize * SpritePointSize.x / max(clip.w, 1e-4) + SpritePointSize.y;
    bm_SetPosition(clip);
}
)";
// The point size shrinks with distance: a size of 0.5 with SpritePointSize (800, 1) is 41 pixels
// at a clip w of 10 and 21 at 20. The lower bound on w prevents a division by zero or a negative
// size for points at or behind the camera. The texture coordinate is written as zero only because
// the shared pixel part declares it as an input.
constexpr auto kPointSpriteVertexSource =
    JoinGlsl(BM_GLSL_RANGE_FOG, BM_GLSL_DEPTH_FOG, kPointSpriteVertexPart);
constexpr auto kPointSpriteVertexConstants =
    ConstantTable(kVS, {"RangeFog", "SpritePointSize", "WorldViewProjMtx"});

// FOG_COORD must be defined before the shared part, which otherwise falls back to the plain
// coordinate. The sprite coordinate replaces the zero from the vertex program, for a point has no
// corners to interpolate between.
constexpr auto kPointSpritePixelSource = JoinGlsl(
    "#define FOG_TEXTURE DiffuseTex\n#define FOG_COORD(t) bm_SpriteCoord(t)\nuniform sampler2D DiffuseTex;\n",
    BM_GLSL_APPLY_FOG, kFogTexturedPixelPart);
constexpr auto kPointSpritePixelConstants = ConstantTable(kPS, {"DiffuseTex", "FogColor"});

}  // namespace

// The elements stand in the order of the vertex in memory, 32 bytes in all. The shader finds them
// by location and not by position, so the colour may come last here and still feed the same vertex
// program as the flares.
const VertexElement kLayoutBanner[] = {E(kFloat3, kPosition), E(kFloat2, TexCoord(0)),
                                       E(kFloat2, TexCoord(1)), E(kColor, kColor0), kEnd};

// The single float of texture coordinate 0 is the particle's size, not a coordinate. A vertex
// takes 20 bytes.
const VertexElement kLayoutPointSprite[] = {E(kFloat3, kPosition), E(kFloat1, TexCoord(0)),
                                            E(kColor, kColor0), kEnd};

// The vertex program reads neither the second colour nor the second coordinate. They are listed
// because the vertices contain them, and without the colour's entry the coordinate after it would
// be read from the wrong offset.
const VertexElement kLayoutFlare[] = {E(kFloat3, kPosition),   E(kColor, kColor0),      E(kColor, kColor1),
                                      E(kFloat2, TexCoord(0)), E(kFloat3, TexCoord(1)), kEnd};

// A vertex takes 48 bytes. The last two elements are bytes scaled to 0 to 1, so a tangent byte
// near 128 means about zero once unpacked.
const VertexElement kLayoutCloud[] = {
    E(kFloat3, kPosition),   E(kColor, kColor0),       E(kColor, kColor1),       E(kFloat2, TexCoord(0)),
    E(kFloat3, TexCoord(1)), E(kUByte4N, TexCoord(2)), E(kUByte4N, TexCoord(3)), kEnd};

// Bytes 16 to 19 repeat the colour and are skipped.
const VertexElement kLayoutTrack[] = {E(kFloat3, kPosition), E(kColor, kColor0), E(kFloat2, TexCoord(0), 4),
                                      kEnd};

// The source arrays are constants with static storage, so the pointers taken here stay valid for
// the whole run. This program serves both the flare and the banner pixel programs.
const ShaderCode kFlareVertexProgram = ProgramCode(kVS, kFlareVertexSource.data(), kFlareVertexConstants);
const ShaderCode kArrowVertexProgram = ProgramCode(kVS, kArrowVertexSource.data(), kArrowVertexConstants);
const ShaderCode kFlameVertexProgram = ProgramCode(kVS, kFlameVertexSource.data(), kFlameVertexConstants);
const ShaderCode kCloudVertexProgram = ProgramCode(kVS, kCloudVertexSource.data(), kCloudVertexConstants);
// One vertex program for the skid marks, the driving line, the light pools and the light cones; a
// change to its outputs touches all four pixel programs.
const ShaderCode kTrackVertexProgram = ProgramCode(kVS, kTrackVertexSource.data(), kTrackVertexConstants);
// Both programs of the point sprites pass the extra argument 2, which no other program here does.
const ShaderCode kPointSpriteVertexProgram =
    ProgramCode(kVS, kPointSpriteVertexSource.data(), kPointSpriteVertexConstants, 2);

const ShaderCode kFlarePixelProgram = ProgramCode(kPS, kFlarePixelSource.data(), kFlarePixelConstants);
const ShaderCode kCloudPixelProgram = ProgramCode(kPS, kCloudPixelSource.data(), kCloudPixelConstants);
const ShaderCode kArrowPixelProgram = ProgramCode(kPS, kArrowPixelSource.data(), kFogOnlyConstants);
// The flame and light cone sources are plain character arrays and are passed directly, while the
// joined sources are objects that hand over their text through data().
const ShaderCode kFlamePixelProgram = ProgramCode(kPS, kFlamePixelSource, kFlamePixelConstants);
const ShaderCode kBannerPixelProgram = ProgramCode(kPS, kBannerPixelSource.data(), kBannerPixelConstants);
const ShaderCode kSkidMarkPixelProgram =
    ProgramCode(kPS, kSkidMarkPixelSource.data(), kSkidMarkPixelConstants);
const ShaderCode kDrivingLinePixelProgram =
    ProgramCode(kPS, kDrivingLinePixelSource.data(), kDrivingLinePixelConstants);
const ShaderCode kLightPoolPixelProgram =
    ProgramCode(kPS, kLightPoolPixelSource.data(), kLightPoolPixelConstants);
const ShaderCode kPointSpritePixelProgram =
    ProgramCode(kPS, kPointSpritePixelSource.data(), kPointSpritePixelConstants, 2);
const ShaderCode kLightConePixelProgram = ProgramCode(kPS, kLightConePixelSource, kLightConePixelConstants);

}  // namespace bm
