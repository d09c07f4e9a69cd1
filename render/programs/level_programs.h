#pragma once
// The level geometry (passes/world_level.cpp, passes/
// world_pass.cpp): vertex layout 3, vertex programs 11 (terrain), 12
// (decals) and 33 (water) with pixel programs 6 to 33, one per terrain
// material kind (27 is the water), paired as the terrain material table of
// the level pass chooses them. Their shadow casters are in
// render/programs/shadow_programs.h.

#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutTerrain[];
extern const ShaderCode kTerrainVertexProgram;       // 11
extern const ShaderCode kTerrainDecalVertexProgram;  // 12
extern const ShaderCode kWaterVertexProgram;         // 33
extern const ShaderCode kTerrainPixelPrograms[28];   // 6 to 33

inline constexpr LayoutSlot kLevelLayouts[] = {{3, kLayoutTerrain}};
inline constexpr ProgramSlot kLevelVertexPrograms[] = {
    {11, &kTerrainVertexProgram},
    {12, &kTerrainDecalVertexProgram},
    {33, &kWaterVertexProgram},
};
inline constexpr auto kLevelPixelPrograms = SlotRun(6, kTerrainPixelPrograms);
// By material class: 0 to 20, water, decals.
inline constexpr ProgramPair kLevelPairs[] = {
    {11, 6},  {11, 10}, {11, 11}, {11, 12}, {11, 13}, {11, 14}, {11, 8},  {11, 16}, {11, 15}, {11, 19},
    {11, 17}, {11, 9},  {11, 18}, {11, 20}, {11, 7},  {11, 22}, {11, 21}, {11, 23}, {11, 24}, {11, 25},
    {11, 26}, {33, 27}, {12, 28}, {12, 29}, {12, 30}, {12, 31}, {12, 32}, {12, 33},
};
inline constexpr ProgramFeature kLevelFeature = {kLevelLayouts, kLevelVertexPrograms, kLevelPixelPrograms,
                                                 kLevelPairs};

}  // namespace bm
