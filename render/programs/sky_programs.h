#pragma once
// The sky ball's programs (passes/sky_ball.cpp): vertex layout 6,
// vertex program 16 with pixel program 37.

#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutSkyBall[];
extern const ShaderCode kSkyVertexProgram;
extern const ShaderCode kSkyPixelProgram;

inline constexpr LayoutSlot kSkyLayouts[] = {{6, kLayoutSkyBall}};
inline constexpr ProgramSlot kSkyVertexPrograms[] = {{16, &kSkyVertexProgram}};
inline constexpr ProgramSlot kSkyPixelPrograms[] = {{37, &kSkyPixelProgram}};
inline constexpr ProgramPair kSkyPairs[] = {{16, 37}};
inline constexpr ProgramFeature kSkyFeature = {kSkyLayouts, kSkyVertexPrograms, kSkyPixelPrograms, kSkyPairs};

}  // namespace bm
