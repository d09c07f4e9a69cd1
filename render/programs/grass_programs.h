#pragma once
// The grass programs (passes/grass_draw.cpp): vertex layout 26,
// vertex program 30 with pixel program 44. docs/lighting.md describes what
// they compute.

#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutGrass[];
extern const ShaderCode kGrassVertexProgram;
extern const ShaderCode kGrassPixelProgram;

inline constexpr LayoutSlot kGrassLayouts[] = {{26, kLayoutGrass}};
inline constexpr ProgramSlot kGrassVertexPrograms[] = {{30, &kGrassVertexProgram}};
inline constexpr ProgramSlot kGrassPixelPrograms[] = {{44, &kGrassPixelProgram}};
inline constexpr ProgramPair kGrassPairs[] = {{30, 44}};
inline constexpr ProgramFeature kGrassFeature = {kGrassLayouts, kGrassVertexPrograms, kGrassPixelPrograms,
                                                 kGrassPairs};

}  // namespace bm
