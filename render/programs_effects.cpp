// The programs of the sky, the effects, the HUD, the front end and the
// video player. The sky follows its pass literally; the others
// are described in docs/lighting.md.
//
// Vertex programs without "CameraPos" take the distance of the range fog
// from the clip w, which the perspective projections make the depth along
// the view's forward axis.

#include "render/program_glsl.h"
#include "render/shader_constants.h"
#include "render/shader_programs.h"

namespace bm {
namespace {

// Holds the GLSL of the effects, HUD and screen draws as text and turns it into the ShaderCode
// objects at the end. A vertex text and the pixel texts drawn with it meet through the bm_ outputs
// and inputs, whose names and types have to agree. Where a text calls a fog, shadow or decolour
// helper, JoinGlsl places that helper ahead of it, because GLSL needs a function declared before
// its call. ConstantTable then names the uniforms, those of the joined helpers included. Fog is
// worked out per vertex and applied later, while shadows are looked up per pixel.
#define BM_SHADOW_SET "ShadowMap", "ShadowMats", "SelCascade", "ShadowsFlag"
#define BM_LIGHT_CONE_SET "LightConeEnable", "LightConeMap", "LightConeMat", "LightConePos"

// ---- Physics debug drawing (4 with 0) ------------------------------------------
constexpr char kDebugVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
out vec4 bm_COLOR0;
void main() {
    bm_COLOR0 = inColour;
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";
// The text reads WorldViewProjMtx without declaring it, so a uniform renamed in one of the two
// places has to be renamed in the other.
constexpr auto kDebugVertexConstants = ConstantTable(kVS, {"WorldViewProjMtx"});

constexpr char kDebugPixelSource[] = R"(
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

// Source of both kCopyPixelProgram and kVideoPixelProgram, so a change here alters the two
// together. The texel goes out as sampled, alpha included.
constexpr char kCopyPixelSource[] = R"(
uniform sampler2D CopyTex;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(CopyTex, bm_TEXCOORD0));
}
)";
constexpr auto kCopyPixelConstants = ConstantTable(kPS, {"CopyTex"});

// ---- Sky (16 with 37) ------------------------------------------------------------
constexpr char kSkyVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
out vec2 bm_TEXCOORD0;
out vec3 bm_DIRECTION;
void main() {
    bm_TEXCOORD0 = inTex0;
    bm_DIRECTION = dot(inPosition, inPosition) > 0.0 ? normalize(inPosition) : vec3(0.0, 1.0, 0.0);
    bm_SetPosition(vec4(inPosition, 1.0) * SkyBallMtx);
}
)";
// bm_DIRECTION is taken before SkyBallMtx is applied, so the sky colours stay fixed to the ball's
// own axes and LightVec has to be given in the same ones. A vertex at the centre has no direction
// and takes straight up, because normalizing a zero vector is undefined.
constexpr auto kSkyVertexConstants = ConstantTable(kVS, {"SkyBallMtx"});

// The procedural sky: haze by the path length through a shell of air, the
// glow round the sun, the sun disc, and the cloud picture laid over it.
constexpr char kSkyPixelSource[] = R"(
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
    float y = dot(T.rgb, vec3(0.3086, 0.6094, 0.082));
    vec3 T2 = T.rgb + Exposure.w * (y - T.rgb);
    float a = T.a * SkyStrength.w;
    bm_Output(vec4(((1.0 - a) * C + a * T2) * SkyStrength.xyz, 1.0));
}
)";
constexpr auto kSkyPixelConstants = ConstantTable(kPS, {"BloomVal", "Exposure", "LightVec", "SkyBallTex",
                                                        "SkyColor1", "SkyColor2", "SkyStrength", "SunColor"});

// ---- Finish banner (18 with 48) ---------------------------------------------------
constexpr char kBannerVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec2 inTex0;
layout(location = BM_LOC_COLOR0) in vec4 inColour;
out vec2 bm_TEXCOORD0;
out vec4 bm_COLOR0;
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * ViewProjMtx;
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = inColour;
    bm_FOG = bm_RangeFog(vec3(0.0, 0.0, clip.w), RangeFog);
    bm_SetPosition(clip);
}
)";
// Only ViewProjMtx is applied, so the banner's vertices must arrive in world space. The fog helper
// takes a vector; the depth goes in as its z with x and y zero, so nothing sideways counts.
constexpr auto kBannerVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kBannerVertexPart);
constexpr auto kBannerVertexConstants = ConstantTable(kVS, {"RangeFog", "ViewProjMtx"});

constexpr char kBannerPixelPart[] = R"(
uniform sampler2D ZielObjTex;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
in float bm_FOG;
void main() {
    vec4 c = texture(ZielObjTex, bm_TEXCOORD0) * bm_COLOR0;
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a));
}
)";
constexpr auto kBannerPixelSource = JoinGlsl(BM_GLSL_APPLY_FOG, kBannerPixelPart);
// FogColor is not named in the pixel part; the joined fog helper is what needs it. Fog touches the
// colour only, and alpha stays texture times vertex alpha, so the banner keeps its outline at a
// distance.
constexpr auto kBannerPixelConstants = ConstantTable(kPS, {"FogColor", "ZielObjTex"});

// ---- Direction arrow (31 with 46) --------------------------------------------------
constexpr char kArrowVertexPart[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_NORMAL) in vec3 inNormal;
out vec4 bm_COLOR0;
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * WorldViewProjMtx;
    vec3 n = dot(inNormal, inNormal) > 0.0 ? normalize(inNormal) : vec3(0.0, 1.0, 0.0);
    bm_COLOR0 = vec4(DirArrowColor.rgb * (0.6 + 0.4 * n.y), DirArrowColor.a);
    bm_FOG = bm_RangeFog(vec3(0.0, 0.0, clip.w), RangeFog);
    bm_SetPosition(clip);
}
)";
// The shading uses the normal as stored, not turned by any matrix, so it does not change when the
// arrow turns. A face pointing up along the arrow's own y gets 0.6 + 0.4 = 1.0 of DirArrowColor, a
// sideways one 0.6 and one pointing down 0.2. Alpha is passed on unshaded.
constexpr auto kArrowVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kArrowVertexPart);
constexpr auto kArrowVertexConstants = ConstantTable(kVS, {"DirArrowColor", "RangeFog", "WorldViewProjMtx"});

constexpr char kArrowPixelPart[] = R"(
in vec4 bm_COLOR0;
in float bm_FOG;
void main() {
    bm_Output(vec4(bm_ApplyFog(bm_COLOR0.rgb, bm_FOG), bm_COLOR0.a));
}
)";
constexpr auto kArrowPixelSource = JoinGlsl(BM_GLSL_APPLY_FOG, kArrowPixelPart);
// The arrow has no texture and its colour is settled per vertex, so the fog helper's colour is the
// one entry left.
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
    vec3 n = vec4(inNormal, 0.0) * WorldMtxRaw;
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    vec3 toEye = CameraPos.xyz - world;
    vec3 v = dot(toEye, toEye) > 0.0 ? normalize(toEye) : n;
    float facing = abs(dot(n, v));
    float fog = bm_RangeFog(-toEye, RangeFog);
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = vec4(FlameColor.rgb * facing, FlameColor.a * fog);
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";
// The normal goes through WorldMtxRaw with w 0, which drops any translation, and is normalized
// again in case the matrix scales. facing is 1 where the surface looks straight at the camera and
// 0 edge-on; abs makes the back side count like the front. A vertex exactly at the camera has no
// view direction, so v falls back to n and facing to 1. Facing dims the colour and fog dims the
// alpha, so the two stay separate until blending.
constexpr auto kFlameVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kFlameVertexPart);
constexpr auto kFlameVertexConstants = ConstantTable(
    kVS, {"CameraPos", "FlameColor", "RangeFog", "WorldMtx", "WorldMtxRaw", "WorldViewProjMtx"});

constexpr char kFlamePixelSource[] = R"(
uniform sampler2D FlameTex;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
void main() {
    bm_Output(texture(FlameTex, bm_TEXCOORD0) * bm_COLOR0);
}
)";
// No FogColor here: mixing a fog colour into an additive draw would add light of its own, so the
// fog acts through the alpha set in the vertex program.
constexpr auto kFlamePixelConstants = ConstantTable(kPS, {"FlameTex"});

// ---- Light flares (37 with 39) ----------------------------------------------------------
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
    bm_FOG = bm_RangeFog(vec3(0.0, 0.0, clip.w), RangeFog);
    bm_SetPosition(clip);
}
)";
constexpr auto kFlareVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kFlareVertexPart);
// The vertices must already be in world space, placed there before the draw, because no world
// matrix is among the constants.
constexpr auto kFlareVertexConstants = ConstantTable(kVS, {"RangeFog", "ViewProjMtx"});

constexpr char kFlarePixelPart[] = R"(
uniform sampler2D LensFlareTex;
in vec2 bm_TEXCOORD0;
in vec4 bm_COLOR0;
in float bm_FOG;
void main() {
    vec4 c = texture(LensFlareTex, bm_TEXCOORD0) * bm_COLOR0;
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a * bm_FOG));
}
)";
// Fog acts twice on a flare: on the colour, as for the banner, and on the alpha. With a fog factor
// of 0.25 an alpha of 0.8 drops to 0.2, so the flare fades out in the distance instead of staying
// behind as a fog-coloured patch.
constexpr auto kFlarePixelSource = JoinGlsl(BM_GLSL_APPLY_FOG, kFlarePixelPart);
constexpr auto kFlarePixelConstants = ConstantTable(kPS, {"FogColor", "LensFlareTex"});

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
out float bm_FOG;
void main() {
    vec4 clip = vec4(inPosition, 1.0) * ViewProjMtx;
    bm_TEXCOORD0 = inTex0;
    bm_COLOR0 = inColour;
    bm_COLOR1 = inMask;
    bm_NORMAL = inNormal;
    bm_TANGENT = inTangent.xyz * 2.0 - 1.0;
    bm_SHADING = inShading;
    bm_SHADOWPOS = vec4(inPosition, 1.0) * ShadowMtx;
    bm_FOG = bm_RangeFog(vec3(0.0, 0.0, clip.w), RangeFog);
    bm_SetPosition(clip);
}
)";
// The tangent arrives packed into 0 to 1 and is spread to -1 to 1 here, so a stored 0.5 means
// zero; the normal is passed on as it comes. Whoever fills the vertices has to keep to that
// difference. bm_SHADOWPOS comes from the same world position as the clip position, which lets the
// pixel program look up the shadow at the puff itself.
constexpr auto kCloudVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kCloudVertexPart);
constexpr auto kCloudVertexConstants = ConstantTable(kVS, {"RangeFog", "ShadowMtx", "ViewProjMtx"});

// Premultiplied output (the clouds blend with one, inverse source alpha):
// the colour is the light the puff adds, the alpha the share it covers,
// which the mask's red scales (embers add light without covering).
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
in float bm_FOG;
void main() {
    vec4 t = texture(WolkTex, bm_TEXCOORD0);
    vec3 plane = dot(bm_NORMAL, bm_NORMAL) > 0.0 ? normalize(bm_NORMAL) : vec3(0.0, 0.0, 1.0);
    vec3 tangent = dot(bm_TANGENT, bm_TANGENT) > 0.0 ? normalize(bm_TANGENT) : vec3(1.0, 0.0, 0.0);
    vec3 bitangent = cross(plane, tangent);
    vec3 m = texture(WolkNMap, bm_TEXCOORD0).rgb * 2.0 - 1.0;
    vec3 bumped = normalize(tangent * m.x + bitangent * m.y + plane * max(m.z, 0.0) + plane * 1e-3);
    vec3 n = normalize(mix(plane, bumped, bm_SHADING.x));
    float lit = bm_ShadowLit(bm_SHADOWPOS, 1.0);
    float sunShare = mix(clamp(0.5 + 0.5 * dot(n, LightVec.xyz), 0.0, 1.0) * lit, 1.0, bm_COLOR1.g);
    bool fire = bm_SHADING.w > 0.5;
    vec3 albedo = bm_Decolour(t.rgb, Exposure.w) * (fire ? SmokeColor.rgb : bm_COLOR0.rgb);
    vec3 colour = albedo * (WolkAmbient.rgb + SunColor.rgb * sunShare);
    if (fire) colour += FireColor.rgb * (8.0 * bm_SHADING.y * t.rgb);
    float coverage = t.a * bm_COLOR0.a * bm_FOG;
    bm_Output(vec4(colour * coverage, coverage * bm_COLOR1.r));
}
)";
// The small plane * 1e-3 term keeps bumped from being a zero vector when the normal map points
// flat or inward, since m.z is cut at 0. Light wraps round the puff: facing the sun gives a share
// of 1, side-on 0.5, facing away 0, each times the shadow, and a mask green of 1 overrides it all
// with full sun. In the output, a coverage of 0.5 with mask red 1 lets half the background
// through; with red 0 the whole background stays and the light is added on top.
constexpr auto kCloudPixelSource = JoinGlsl(BM_GLSL_SHADOW, BM_GLSL_DECOLOUR, kCloudPixelPart);
// No FogColor: the fog factor scales coverage, and since coverage multiplies both colour and
// alpha, a distant puff thins out as a whole. The macro adds the names the shadow helper needs.
// SmokeColor replaces the vertex colour for fire puffs only, those with bm_SHADING.w above 0.5;
// the vertex alpha counts for both kinds.
constexpr auto kCloudPixelConstants =
    ConstantTable(kPS, {"Exposure", "FireColor", "LightVec", BM_SHADOW_SET, "SmokeColor", "SunColor",
                        "WolkAmbient", "WolkNMap", "WolkTex"});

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
// The position passes through view space on its way to the clip position, so the fog helper gets
// the whole vector from the camera and not just the depth. ViewMtx and ShadowMtx both take
// inPosition directly, so the vertices must be in world space.
constexpr auto kTrackVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kTrackVertexPart);
constexpr auto kTrackVertexConstants = ConstantTable(kVS, {"ProjMtx", "RangeFog", "ShadowMtx", "ViewMtx"});

// Shared head of the skid mark, driving line and light pool texts. It has to be the first piece
// joined, because their main functions use these names without declaring them. The string is split
// in mid-declaration: the space after the last "in" of the first literal is what makes the join
// read "in float bm_FOG".
#define BM_TRACK_PIXEL_INPUTS                                                                           \
    "uniform sampler2D SpurTex;\nin vec2 bm_TEXCOORD0;\nin vec4 bm_COLOR0;\nin vec3 bm_SHADOWPOS;\nin " \
    "float bm_FOG;\n"

// Skid marks: darker in the shade, "SpurBrightness" lifts them by day.
constexpr char kSkidMarkPixelPart[] = R"(
void main() {
    vec4 c = texture(SpurTex, bm_TEXCOORD0) * bm_COLOR0;
    float lit = bm_ShadowLit(bm_SHADOWPOS, 1.0);
    vec3 colour = c.rgb * (SpurBrightness.x * mix(0.35, 1.0, lit));
    bm_Output(vec4(bm_ApplyFog(colour, bm_FOG), c.a));
}
)";
// In full shade a mark keeps 0.35 of its colour, in full sun all of it, and half-lit 0.675, before
// SpurBrightness.x scales the result. The shading comes before the fog, so the fog colour itself
// is not darkened. Alpha is left alone.
constexpr auto kSkidMarkPixelSource =
    JoinGlsl(BM_TRACK_PIXEL_INPUTS, BM_GLSL_SHADOW, BM_GLSL_APPLY_FOG, kSkidMarkPixelPart);
constexpr auto kSkidMarkPixelConstants =
    ConstantTable(kPS, {"FogColor", BM_SHADOW_SET, "SpurBrightness", "SpurTex"});

constexpr char kDrivingLinePixelPart[] = R"(
void main() {
    vec4 c = texture(SpurTex, bm_TEXCOORD0) * bm_COLOR0 * DrivingLineColor;
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a));
}
)";
// The line looks the same in sun and shade: no shadow helper is joined, bm_SHADOWPOS stays unread
// and the table leaves out the shadow names. Adding a shadow lookup would need both the helper and
// BM_SHADOW_SET.
constexpr auto kDrivingLinePixelSource =
    JoinGlsl(BM_TRACK_PIXEL_INPUTS, BM_GLSL_APPLY_FOG, kDrivingLinePixelPart);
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
// The sun weighs the opposite way from the skid marks: a pool in full shade keeps its whole
// colour, one in full sun half of it, and one half-lit 0.75. The alpha is multiplied by the fog
// factor as well, so the pool's share of the picture shrinks with distance.
constexpr auto kLightPoolPixelSource =
    JoinGlsl(BM_TRACK_PIXEL_INPUTS, BM_GLSL_SHADOW, BM_GLSL_APPLY_FOG, kLightPoolPixelPart);
constexpr auto kLightPoolPixelConstants = ConstantTable(kPS, {"FogColor", BM_SHADOW_SET, "SpurTex"});

// Drawn with kTrackVertexProgram too, but it samples InTex and not SpurTex, so it brings its own
// inputs instead of the shared head. It reads neither fog nor shadow position.
// TrafficLightConeIntensity.x scales the colour and leaves the alpha, so a value of 0 gives black,
// not transparency.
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
    bm_FOG = bm_RangeFog(vec3(0.0, 0.0, clip.w), RangeFog);
    gl_PointSize = inSize * SpritePointSize.x / max(clip.w, 1e-4) + SpritePointSize.y;
    bm_SetPosition(clip);
}
)";
// The sprite shrinks with depth: with inSize 0.5 and SpritePointSize of (800, 1), a point at w 20
// is 0.5 * 800 / 20 + 1 = 21 pixels wide and one at w 10 is 41. The lower bound on w avoids
// dividing by zero or a negative depth for points at or behind the camera. On desktop OpenGL
// gl_PointSize counts only while program point size is enabled.
constexpr auto kPointSpriteVertexSource = JoinGlsl(BM_GLSL_RANGE_FOG, kPointSpriteVertexPart);
constexpr auto kPointSpriteVertexConstants =
    ConstantTable(kVS, {"RangeFog", "SpritePointSize", "WorldViewProjMtx"});

constexpr char kPointSpritePixelPart[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
in float bm_FOG;
void main() {
    vec4 c = texture(DiffuseTex, bm_SpriteCoord(bm_TEXCOORD0)) * bm_COLOR0;
    bm_Output(vec4(bm_ApplyFog(c.rgb, bm_FOG), c.a));
}
)";
// A point has a single vertex, so the (0, 0) written there cannot vary across the sprite; the
// position inside it has to come from bm_SpriteCoord. Sampling with bm_TEXCOORD0 directly would
// give the whole sprite one texel.
constexpr auto kPointSpritePixelSource = JoinGlsl(BM_GLSL_APPLY_FOG, kPointSpritePixelPart);
constexpr auto kPointSpritePixelConstants = ConstantTable(kPS, {"DiffuseTex", "FogColor"});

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
// inOffset is scaled by HudMulOffs and added after the matrix, so it shifts a vertex in clip units
// whatever MatHUD does. The mask coordinates are derived from the vertex position before that
// shift, not from the texture coordinates: a mask stays put in HUD space while pictures under it
// use their own coordinates.
constexpr auto kHudVertexConstants = ConstantTable(kVS, {"HudMatMask", "HudMulOffs", "MatHUD"});

constexpr char kHudPlainPixelSource[] = R"(
in vec4 bm_COLOR0;
void main() {
    bm_Output(bm_COLOR0);
}
)";

constexpr char kHudTexturedPixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec4 bm_COLOR0;
in vec2 bm_TEXCOORD0;
void main() {
    bm_Output(texture(DiffuseTex, bm_TEXCOORD0) * bm_COLOR0);
}
)";

// The mask acts through its alpha alone: a pixel of alpha 0.8 under a mask alpha of 0.5 comes out
// at 0.4 with its colour unchanged. The colour is not multiplied by alpha, so the blending has to
// do that.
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
// Serves the plain textured program and the HUD's textured one, which both read DiffuseTex and
// nothing else; a uniform added to either text needs a table of its own or an entry here.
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

// ---- Full-screen quads (44) and the car preview (5) -----------------------------------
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

// The car preview's picture: exposed, compressed like the race picture,
// tinted by the scene's colour-blend values and raised by the final gain.
constexpr char kPreviewPixelSource[] = R"(
uniform sampler2D DiffuseTex;
in vec2 bm_TEXCOORD0;
void main() {
    vec4 t = texture(DiffuseTex, bm_TEXCOORD0);
    vec3 c = max(t.rgb * Exposure.x, vec3(0.0));
    c = 1.0 - exp2(-pow(c, vec3(Exposure.z)));
    bm_Output(vec4(c * ColorBlendValues.rgb * BloomVal.w, t.a));
}
)";
constexpr auto kPreviewPixelConstants =
    ConstantTable(kPS, {"BloomVal", "ColorBlendValues", "DiffuseTex", "Exposure"});

}  // namespace

// A const at namespace scope is local to its file unless an extern declaration came before it, so
// a program used elsewhere needs one in an included header.
const ShaderCode kDebugVertexProgram = ProgramCode(kVS, kDebugVertexSource, kDebugVertexConstants);
// No constant table: the text reads no uniforms, because video positions arrive in clip space and
// go out with w 1.
const ShaderCode kVideoVertexProgram = ProgramCode(kVS, kVideoVertexSource);
const ShaderCode kSkyVertexProgram = ProgramCode(kVS, kSkyVertexSource, kSkyVertexConstants);
// Joined texts are handed over through data(), a pointer into the constexpr object. Those objects
// sit at namespace scope and last for the whole run; a joined text local to a function would leave
// the pointer dangling.
const ShaderCode kBannerVertexProgram = ProgramCode(kVS, kBannerVertexSource.data(), kBannerVertexConstants);
const ShaderCode kArrowVertexProgram = ProgramCode(kVS, kArrowVertexSource.data(), kArrowVertexConstants);
const ShaderCode kFlameVertexProgram = ProgramCode(kVS, kFlameVertexSource.data(), kFlameVertexConstants);
const ShaderCode kFlareVertexProgram = ProgramCode(kVS, kFlareVertexSource.data(), kFlareVertexConstants);
const ShaderCode kCloudVertexProgram = ProgramCode(kVS, kCloudVertexSource.data(), kCloudVertexConstants);
const ShaderCode kTrackVertexProgram = ProgramCode(kVS, kTrackVertexSource.data(), kTrackVertexConstants);
const ShaderCode kPointSpriteVertexProgram =
    ProgramCode(kVS, kPointSpriteVertexSource.data(), kPointSpriteVertexConstants, 2);
const ShaderCode kHudVertexProgram = ProgramCode(kVS, kHudVertexSource, kHudVertexConstants);
// Like the video quad, these vertices are already in clip space, so there is no matrix to list.
// Both texture coordinate pairs are passed on, and a pixel program may read just the ones it
// needs.
const ShaderCode kScreenQuadVertexProgram = ProgramCode(kVS, kScreenQuadVertexSource);

const ShaderCode kDebugPixelProgram = ProgramCode(kPS, kDebugPixelSource);
const ShaderCode kTexturePixelProgram = ProgramCode(kPS, kTexturePixelSource, kDiffuseConstants);
const ShaderCode kPreviewPixelProgram = ProgramCode(kPS, kPreviewPixelSource, kPreviewPixelConstants, 2);
const ShaderCode kSkyPixelProgram = ProgramCode(kPS, kSkyPixelSource, kSkyPixelConstants);
const ShaderCode kFlarePixelProgram = ProgramCode(kPS, kFlarePixelSource.data(), kFlarePixelConstants);
const ShaderCode kCloudPixelProgram = ProgramCode(kPS, kCloudPixelSource.data(), kCloudPixelConstants);
// Takes the table with FogColor alone; a new uniform in the arrow's pixel text has to be added
// there.
const ShaderCode kArrowPixelProgram = ProgramCode(kPS, kArrowPixelSource.data(), kFogOnlyConstants);
const ShaderCode kFlamePixelProgram = ProgramCode(kPS, kFlamePixelSource, kFlamePixelConstants);
const ShaderCode kBannerPixelProgram = ProgramCode(kPS, kBannerPixelSource.data(), kBannerPixelConstants);
const ShaderCode kCopyPixelProgram = ProgramCode(kPS, kCopyPixelSource, kCopyPixelConstants);
const ShaderCode kSkidMarkPixelProgram =
    ProgramCode(kPS, kSkidMarkPixelSource.data(), kSkidMarkPixelConstants);
const ShaderCode kDrivingLinePixelProgram =
    ProgramCode(kPS, kDrivingLinePixelSource.data(), kDrivingLinePixelConstants);
const ShaderCode kLightPoolPixelProgram =
    ProgramCode(kPS, kLightPoolPixelSource.data(), kLightPoolPixelConstants);
const ShaderCode kHudPlainPixelProgram = ProgramCode(kPS, kHudPlainPixelSource);
const ShaderCode kHudTexturedPixelProgram = ProgramCode(kPS, kHudTexturedPixelSource, kDiffuseConstants);
const ShaderCode kHudMaskedPixelProgram = ProgramCode(kPS, kHudMaskedPixelSource, kMaskedConstants);
const ShaderCode kPointSpritePixelProgram =
    ProgramCode(kPS, kPointSpritePixelSource.data(), kPointSpritePixelConstants, 2);
const ShaderCode kVideoPixelProgram = ProgramCode(kPS, kCopyPixelSource, kCopyPixelConstants);
const ShaderCode kLightConePixelProgram = ProgramCode(kPS, kLightConePixelSource, kLightConePixelConstants);

}  // namespace bm
