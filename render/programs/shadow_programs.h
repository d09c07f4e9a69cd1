#pragma once
// The shadow casters (passes/shadow_cascades.cpp and the shadow
// branches of the level and model passes): the vertex programs of the level
// (13, 14), the shadow geometry grid (15), node-tree models (9, 10) and the
// instanced scenario models (26, 27, 28), with pixel program 34, or 35 for
// alpha-tested parts. The plain and the alpha-tested slots of a caster hold
// one program.

#include "render/programs/level_programs.h"
#include "render/programs/model_programs.h"
#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutShadowGrid[];
extern const VertexElement kLayoutModelShadow[];
extern const ShaderCode kModelShadowVertexProgram;     // 9, 10
extern const ShaderCode kTerrainShadowVertexProgram;   // 13, 14
extern const ShaderCode kShadowGridVertexProgram;      // 15
extern const ShaderCode kInstanceShadowVertexProgram;  // 26, 27
extern const ShaderCode kTrxShadowVertexProgram;       // 28
extern const ShaderCode kShadowCastPixelProgram;       // 34
extern const ShaderCode kShadowCastAlphaPixelProgram;  // 35

inline constexpr LayoutSlot kShadowLayouts[] = {
    {4, kLayoutTerrain},       // level geometry
    {5, kLayoutShadowGrid},    // shadow geometry grid
    {8, kLayoutModelShadow},   // node-tree models
    {19, kLayoutModelShadow},  // scenario models
    {21, kLayoutTrx},          // .trx models
};
inline constexpr ProgramSlot kShadowVertexPrograms[] = {
    {9, &kModelShadowVertexProgram},      // node-tree models
    {10, &kModelShadowVertexProgram},     // node-tree models, alpha-tested
    {13, &kTerrainShadowVertexProgram},   // level geometry
    {14, &kTerrainShadowVertexProgram},   // level geometry, alpha-tested
    {15, &kShadowGridVertexProgram},      // shadow geometry grid
    {26, &kInstanceShadowVertexProgram},  // scenario models
    {27, &kInstanceShadowVertexProgram},  // scenario models, alpha-tested
    {28, &kTrxShadowVertexProgram},       // .trx models
};
inline constexpr ProgramSlot kShadowPixelPrograms[] = {
    {34, &kShadowCastPixelProgram},
    {35, &kShadowCastAlphaPixelProgram},
};
inline constexpr ProgramPair kShadowPairs[] = {
    {9, 34}, {10, 35}, {13, 34}, {14, 35}, {15, 34}, {26, 34}, {27, 35}, {28, 34}, {28, 35},
};
inline constexpr ProgramFeature kShadowFeature = {kShadowLayouts, kShadowVertexPrograms, kShadowPixelPrograms,
                                                  kShadowPairs};

}  // namespace bm
