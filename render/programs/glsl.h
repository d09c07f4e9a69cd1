#pragma once
// GLSL text shared by the programs of the shader set: the values passed
// from the vertex to the pixel programs of a family and the pieces that
// several programs use (fog, lighting, the shadow lookup, the headlight
// beam, normals and packed values, texel addressing). Each piece is a
// string literal that a program source puts in front of its body with
// JoinGlsl. A piece that reads a constant goes only into programs that
// declare it: each piece says what it needs, and the constant sets below
// list the names that go with the shadow and headlight pieces.
//
// docs/lighting.md describes what the pieces compute.

#include <array>
#include <cstddef>

namespace bm {

// Joins string literals and earlier joins into one text at compile time
// (program bodies of several lines cannot be pasted by the preprocessor).
template <typename T>
struct GlslTextSize;
template <size_t N>
struct GlslTextSize<char[N]> {
    static constexpr size_t value = N - 1;
};
template <size_t N>
struct GlslTextSize<std::array<char, N>> {
    static constexpr size_t value = N - 1;
};

template <typename... Parts>
constexpr auto JoinGlsl(const Parts&... parts) {
    std::array<char, (GlslTextSize<Parts>::value + ... + 0) + 1> out{};
    size_t at = 0;
    auto append = [&](const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i)
            out[at++] = text[i];
    };
    (append(&parts[0], GlslTextSize<Parts>::value), ...);
    out[at] = '\0';
    return out;
}

}  // namespace bm

// ---- Constant sets -------------------------------------------------------------

// The constants of BM_GLSL_SHADOW and of BM_GLSL_LIGHT_CONE, for the lists
// of the programs that use them.
#define BM_SHADOW_SET "ShadowMap", "ShadowMats", "SelCascade", "ShadowsFlag"
#define BM_LIGHT_CONE_SET "LightConeEnable", "LightConeMap", "LightConeMat", "LightConePos"

// ---- Values passed from vertex to pixel programs -----------------------------

// Models, scenario models and debris (render/programs/model_programs.cpp).
#define BM_MODEL_VARYINGS(dir)                                                           \
    dir " vec2 bm_TEXCOORD0;\n" dir " vec2 bm_TEXCOORD1;\n" dir " vec4 bm_COLOR0;\n" dir \
        " vec3 bm_WORLDPOS;\n" dir " vec3 bm_NORMAL;\n" dir " vec3 bm_TOEYE;\n" dir      \
        " vec3 bm_SHADOWPOS;\n" dir " vec3 bm_LIGHT;\n" dir " float bm_FOG;\n" dir " float bm_SHADE;\n"

// Level geometry (render/programs/level_programs.cpp).
#define BM_TERRAIN_VARYINGS(dir)                                                                          \
    dir " vec2 bm_TEXCOORD0;\n" dir " vec2 bm_TEXCOORD1;\n" dir " vec3 bm_WORLDPOS;\n" dir                \
        " vec3 bm_NORMAL;\n" dir " vec3 bm_TOEYE;\n" dir " vec3 bm_SHADOWPOS;\n" dir                      \
        " vec3 bm_AMBIENT;\n" dir " vec4 bm_WEIGHTS;\n" dir " vec4 bm_TINT;\n" dir " float bm_FOG;\n" dir \
        " float bm_SHADE;\n"

// ---- Pieces of either stage ---------------------------------------------------

// A direction of unit length, straight up where it has none.
#define BM_GLSL_NORMAL_OR_UP \
    "vec3 bm_NormalOrUp(vec3 v) { return dot(v, v) > 0.0 ? normalize(v) : vec3(0.0, 1.0, 0.0); }\n"

// A vector stored as (v + 1) / 2 in a colour or a texture.
#define BM_GLSL_UNPACK "vec3 bm_Unpack(vec3 stored) { return stored * 2.0 - 1.0; }\n"

// ---- Vertex program pieces ----------------------------------------------------

// Range fog: the share of a point's own colour that survives the distance
// (1 near, falling exponentially): e^-(density * max(0, d/1000 - start))
// with "RangeFog" = (e, start, 0, density). An unset "RangeFog" means no fog.
#define BM_GLSL_RANGE_FOG                                                   \
    "float bm_RangeFog(vec3 eyeToPoint, vec4 rangeFog) {\n"                 \
    "    if (rangeFog.x <= 0.0) return 1.0;\n"                              \
    "    float d = length(eyeToPoint) * 0.001;\n"                           \
    "    return pow(rangeFog.x, -max(d - rangeFog.y, 0.0) * rangeFog.w);\n" \
    "}\n"

// The range fog of a vertex program without "CameraPos": the distance is
// the clip w, which the perspective projections make the depth along the
// view's forward axis. Needs BM_GLSL_RANGE_FOG and "RangeFog".
#define BM_GLSL_DEPTH_FOG \
    "float bm_DepthFog(vec4 clip) { return bm_RangeFog(vec3(0.0, 0.0, clip.w), RangeFog); }\n"

// The tunnel light of a model: a point light at "TunnelLight" with the
// colour and strength of "TunnelLightCol" (alpha scales it by 4), falling off
// with the square of the distance (half strength at 200 units).
#define BM_GLSL_TUNNEL_LIGHT                                                               \
    "vec3 bm_TunnelLight(vec3 worldPos, vec3 n, vec4 light, vec4 colour) {\n"              \
    "    vec3 d = light.xyz - worldPos;\n"                                                 \
    "    float dist2 = dot(d, d);\n"                                                       \
    "    float facing = clamp(dot(n, d * inversesqrt(max(dist2, 1e-6))), 0.0, 1.0);\n"     \
    "    return colour.rgb * (colour.a * 4.0) * facing * (40000.0 / (40000.0 + dist2));\n" \
    "}\n"

// Where a corner of a leaf card of a .trx model lies from the card's centre:
// the card faces along `facing` (a unit vector) upright, its corner given in
// the card's right, up and facing axes and scaled with the instance
// ("InstWorld").
#define BM_GLSL_CARD_CORNER                                                            \
    "vec3 bm_CardCorner(vec3 facing, vec3 corner) {\n"                                 \
    "    vec3 right = cross(vec3(0.0, 1.0, 0.0), facing);\n"                           \
    "    right = dot(right, right) > 1e-8 ? normalize(right) : vec3(1.0, 0.0, 0.0);\n" \
    "    vec3 up = cross(facing, right);\n"                                            \
    "    float scale = length(vec4(1.0, 0.0, 0.0, 0.0) * InstWorld);\n"                \
    "    return (right * corner.x + up * corner.y + facing * corner.z) * scale;\n"     \
    "}\n"

// ---- Pixel program pieces -------------------------------------------------------

// Texel addressing of the full-screen passes. A pass's texture coordinate
// uv is that of its pixel's top-left corner (the device's convention, which
// every backend reproduces), so for a source whose "po" is texel the point t
// texels right of and below that corner is uv + t * texel.xy, and the centre
// of the source texel under the pixel is the point (0.5, 0.5): uv + 0.5 * po.
#define BM_GLSL_TEXEL_ADDRESSING                                                      \
    "vec2 bm_TexelPoint(vec2 uv, vec4 texel, vec2 t) { return uv + t * texel.xy; }\n" \
    "vec2 bm_TexelCentre(vec2 uv, vec4 texel) { return bm_TexelPoint(uv, texel, vec2(0.5)); }\n"

// Luminance of the post-processing and the grey of the texture
// desaturation.
#define BM_GLSL_LUMINANCE "float bm_Luminance(vec3 c) { return dot(c, vec3(0.331, 0.464, 0.205)); }\n"
#define BM_GLSL_DECOLOUR                                                   \
    "vec3 bm_Decolour(vec3 t, float amount) {\n"                           \
    "    return t + amount * (dot(t, vec3(0.3086, 0.6094, 0.082)) - t);\n" \
    "}\n"

// The sun's share of a surface of unit normal n whose lit share is lit:
// by the cosine towards the sun ("LightVec"), or wrapped round the surface
// (half strength edge-on, none facing away).
#define BM_GLSL_SUN_SHARE                                                                            \
    "float bm_SunShare(vec3 n, float lit) { return clamp(dot(n, LightVec.xyz), 0.0, 1.0) * lit; }\n" \
    "float bm_WrappedSunShare(vec3 n, float lit) {\n"                                                \
    "    return clamp(0.5 + 0.5 * dot(n, LightVec.xyz), 0.0, 1.0) * lit;\n"                          \
    "}\n"

// The lit share of the sun at a pixel: with "ShadowsFlag" set, the cascade
// chosen by the pixel's depth and the 2 x 2 percentage-closer share of a
// depth comparison in that cascade's quarter of "ShadowMap"; without it, the
// program's own shade term. The share is the comparisons of the four texels
// around the point, each looked up at its centre (where a comparison sampler
// gives that texel's answer on every driver), blended by the point's place
// between the centres: how wide a driver's own filter of comparisons is, GL
// leaves open. Where the backend knows the driver's filter to be that share
// (BM_SHADOW_SHARE_IN_SAMPLER), one lookup through it gives the same. Depths up to the near plane, where the
// logarithm's argument is 0 or below (or not a number), use cascade 0. Needs BM_SHADOW_SET.
#define BM_GLSL_SHADOW                                                       \
    "uniform sampler2DShadow ShadowMap;\n"                                   \
    "int bm_ShadowCascade(float depth) {\n"                                  \
    "    float x = depth * SelCascade.x + SelCascade.y;\n"                   \
    "    float c = x > 0.0 ? log2(x) * SelCascade.z + SelCascade.w : 0.0;\n" \
    "    return int(clamp(c, 0.0, 3.9999));\n"                               \
    "}\n"                                                                    \
    "float bm_ShadowShare(vec3 uvw) {\n"                                     \
    "#if defined(BM_SHADOW_SHARE_IN_SAMPLER)\n"                              \
    "    return texture(ShadowMap, uvw);\n"                                  \
    "#else\n"                                                                \
    "    vec2 size = vec2(textureSize(ShadowMap, 0));\n"                     \
    "    vec2 t = uvw.xy * size - 0.5;\n"                                    \
    "    vec2 f = fract(t);\n"                                               \
    "    vec2 c = (floor(t) + 0.5) / size;\n"                                \
    "    vec2 d = 1.0 / size;\n"                                             \
    "    float a = texture(ShadowMap, vec3(c, uvw.z));\n"                    \
    "    float b = texture(ShadowMap, vec3(c.x + d.x, c.y, uvw.z));\n"       \
    "    float e = texture(ShadowMap, vec3(c.x, c.y + d.y, uvw.z));\n"       \
    "    float g = texture(ShadowMap, vec3(c + d, uvw.z));\n"                \
    "    return mix(mix(a, b, f.x), mix(e, g, f.x), f.y);\n"                 \
    "#endif\n"                                                               \
    "}\n"                                                                    \
    "float bm_ShadowLit(vec3 q, float shade) {\n"                            \
    "    if (!ShadowsFlag) return shade;\n"                                  \
    "    vec3 uvw = vec4(q, 1.0) * ShadowMats(bm_ShadowCascade(q.z));\n"     \
    "    return bm_ShadowShare(uvw);\n"                                      \
    "}\n"

// The headlight beam of the followed car at a pixel (0 when the cones are
// off or the pixel lies behind the headlights). Needs BM_LIGHT_CONE_SET.
#define BM_GLSL_LIGHT_CONE                                                                      \
    "uniform sampler2D LightConeMap;\n"                                                         \
    "float bm_LightCone(vec3 worldPos, vec3 n) {\n"                                             \
    "    if (!LightConeEnable) return 0.0;\n"                                                   \
    "    vec3 l = vec4(worldPos - LightConePos.xyz, 0.0) * LightConeMat;\n"                     \
    "    if (l.z <= 0.0) return 0.0;\n"                                                         \
    "    float s = 1.0 + 0.025 * abs(l.z);\n"                                                   \
    "    vec2 p = vec2(0.05 * l.x, 0.1 * l.y) / s;\n"                                           \
    "    vec2 at = vec2(clamp(0.5 + 0.5 * p.x, 0.0, 1.0), clamp(0.5 - 0.5 * p.y, 0.0, 1.0));\n" \
    "    float spot = clamp(1.0 - dot(p, p), 0.0, 1.0) / s * texture(LightConeMap, at).r;\n"    \
    "    float len = length(l);\n"                                                              \
    "    float a = 20.0 / (len + 20.0);\n"                                                      \
    "    float k1 = l.z / len;\n"                                                               \
    "    float k2 = l.z / length(vec3(p, l.z));\n"                                              \
    "    float glow = 4.0 * (k1 * k1 * a + k2 * k2 * a * a);\n"                                 \
    "    vec3 d = normalize(LightConePos.xyz - worldPos);\n"                                    \
    "    float ndl = clamp(dot(n, d), 0.0, 1.0);\n"                                             \
    "    return (15.0 * spot + glow) * (1.0 - (1.0 - ndl) * (1.0 - ndl));\n"                    \
    "}\n"

// The fog of a pixel: towards "FogColor" by the range fog of its vertex.
#define BM_GLSL_APPLY_FOG "vec3 bm_ApplyFog(vec3 c, float fog) { return mix(FogColor.rgb, c, fog); }\n"
