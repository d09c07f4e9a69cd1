#pragma once
// The programs of the race effects: the finish banner and the light flares
// (one vertex program in slots 18 and 37), the direction arrow, the exhaust
// flame, the smoke and fire clouds, the skid marks with the driving line,
// the light pools and light cones of cars, and the point-sprite particles.
// docs/lighting.md describes what they compute.

#include "render/programs/model_programs.h"
#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutBanner[];
extern const VertexElement kLayoutPointSprite[];
extern const VertexElement kLayoutFlare[];
extern const VertexElement kLayoutCloud[];
extern const VertexElement kLayoutTrack[];

extern const ShaderCode kFlareVertexProgram;        // 18, 37
extern const ShaderCode kArrowVertexProgram;        // 31
extern const ShaderCode kFlameVertexProgram;        // 32
extern const ShaderCode kCloudVertexProgram;        // 38
extern const ShaderCode kTrackVertexProgram;        // 39
extern const ShaderCode kPointSpriteVertexProgram;  // 42

extern const ShaderCode kFlarePixelProgram;        // 39
extern const ShaderCode kCloudPixelProgram;        // 40
extern const ShaderCode kArrowPixelProgram;        // 46
extern const ShaderCode kFlamePixelProgram;        // 47
extern const ShaderCode kBannerPixelProgram;       // 48
extern const ShaderCode kSkidMarkPixelProgram;     // 51
extern const ShaderCode kDrivingLinePixelProgram;  // 52
extern const ShaderCode kLightPoolPixelProgram;    // 53
extern const ShaderCode kPointSpritePixelProgram;  // 67
extern const ShaderCode kLightConePixelProgram;    // 96

inline constexpr LayoutSlot kEffectLayouts[] = {
    {10, kLayoutBanner},       // finish banner
    {11, kLayoutPointSprite},  // point-sprite particles
    {22, kLayoutFlare},        // light flares
    {23, kLayoutCloud},        // smoke and fire clouds
    {24, kLayoutTrack},        // skid marks, driving line, light pools
};
inline constexpr ProgramSlot kEffectVertexPrograms[] = {
    {18, &kFlareVertexProgram},        // finish banner
    {31, &kArrowVertexProgram},        // direction arrow
    {32, &kFlameVertexProgram},        // exhaust flame
    {37, &kFlareVertexProgram},        // light flares
    {38, &kCloudVertexProgram},        // smoke and fire clouds
    {39, &kTrackVertexProgram},        // skid marks, driving line, light pools
    {42, &kPointSpriteVertexProgram},  // point-sprite particles
};
inline constexpr ProgramSlot kEffectPixelPrograms[] = {
    {39, &kFlarePixelProgram},        // light flares
    {40, &kCloudPixelProgram},        // smoke and fire clouds
    {46, &kArrowPixelProgram},        // direction arrow
    {47, &kFlamePixelProgram},        // exhaust flame
    {48, &kBannerPixelProgram},       // finish banner
    {51, &kSkidMarkPixelProgram},     // skid marks
    {52, &kDrivingLinePixelProgram},  // driving line
    {53, &kLightPoolPixelProgram},    // light passes of cars
    {67, &kPointSpritePixelProgram},  // point-sprite particles
    {96, &kLightConePixelProgram},    // traffic light cones
};
inline constexpr ProgramPair kEffectPairs[] = {
    {39, 51}, {39, 52}, {39, 53}, {39, 96}, {38, 40}, {37, 39}, {42, 67}, {18, 48}, {32, 47}, {31, 46},
};
inline constexpr ProgramFeature kEffectFeature = {kEffectLayouts, kEffectVertexPrograms, kEffectPixelPrograms,
                                                  kEffectPairs};

}  // namespace bm
