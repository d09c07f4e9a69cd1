#pragma once
// The full-screen passes (render/post_effects.cpp, the rotor disc of
// passes/rotor_disc.cpp): the screen quad's layout (29, also the HUD's
// 28), the pass-through vertex program 44 and the pixel programs it is
// paired with.

#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutScreenQuad[];
extern const ShaderCode kScreenQuadVertexProgram;   // 44
extern const ShaderCode kCopyPixelProgram;          // 50, and 95 for the video frames
extern const ShaderCode kAverageAlphaPixelProgram;  // 73
extern const ShaderCode kAverageRedPixelProgram;    // 74
extern const ShaderCode kMotionBlurPixelProgram;    // 77
extern const ShaderCode kOffsetCopyPixelProgram;    // 83
extern const ShaderCode kBrightPassPixelProgram;    // 84
extern const ShaderCode kCompositePixelProgram;     // 85
extern const ShaderCode kBlurPixelProgram;          // 86
extern const ShaderCode kStreakPixelProgram;        // 87
extern const ShaderCode kGlareCombinePixelProgram;  // 88
extern const ShaderCode kGhostPixelProgram;         // 89
extern const ShaderCode kGhostMirrorPixelProgram;   // 90
extern const ShaderCode kHaloRingPixelProgram;      // 91
extern const ShaderCode kAdaptPixelProgram;         // 93
extern const ShaderCode kExposureInitPixelProgram;  // 94

inline constexpr LayoutSlot kPostLayouts[] = {{29, kLayoutScreenQuad}};
inline constexpr ProgramSlot kPostVertexPrograms[] = {{44, &kScreenQuadVertexProgram}};
inline constexpr ProgramSlot kPostPixelPrograms[] = {
    {50, &kCopyPixelProgram},          // rotor disc
    {73, &kAverageAlphaPixelProgram},  // luminance measurement, first step
    {74, &kAverageRedPixelProgram},    // luminance measurement, further steps
    {77, &kMotionBlurPixelProgram},    // motion blur
    {83, &kOffsetCopyPixelProgram},    // bloom downsampling
    {84, &kBrightPassPixelProgram},    // bright pass
    {85, &kCompositePixelProgram},     // final composite
    {86, &kBlurPixelProgram},          // Gaussian blur
    {87, &kStreakPixelProgram},        // glare streaks
    {88, &kGlareCombinePixelProgram},  // glare combine
    {89, &kGhostPixelProgram},         // lens ghosts
    {90, &kGhostMirrorPixelProgram},   // mirrored ghosts
    {91, &kHaloRingPixelProgram},      // halo ring
    {93, &kAdaptPixelProgram},         // exposure adaptation
    {94, &kExposureInitPixelProgram},  // exposure start value
};
inline constexpr ProgramPair kPostPairs[] = {
    {44, 50}, {44, 73}, {44, 74}, {44, 77}, {44, 83}, {44, 84}, {44, 85}, {44, 86},
    {44, 87}, {44, 88}, {44, 89}, {44, 90}, {44, 91}, {44, 93}, {44, 94},
};
inline constexpr ProgramFeature kPostFeature = {kPostLayouts, kPostVertexPrograms, kPostPixelPrograms,
                                                kPostPairs};

}  // namespace bm
