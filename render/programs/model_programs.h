#pragma once
// The programs of models (passes/model_pass.cpp, passes/
// scene_items.cpp, passes/trx_models.cpp): node-tree models, cars
// and debris, the instanced scenario models and .trx models, with the body
// material programs 58 to 65 (chosen by the material's shader class), the
// .trx program 42 and the dirt overlay 66. Their shadow casters are in
// render/programs/shadow_programs.h.

#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutModel[];
extern const VertexElement kLayoutDebris[];
extern const VertexElement kLayoutModelDirt[];
extern const VertexElement kLayoutModelMorph[];
extern const VertexElement kLayoutTrx[];

extern const ShaderCode kModelVertexProgram;          // 6
extern const ShaderCode kModelDirtVertexProgram;      // 7
extern const ShaderCode kModelMorphVertexProgram;     // 8
extern const ShaderCode kDebrisVertexProgram;         // 17
extern const ShaderCode kModelAnimatedVertexProgram;  // 19
extern const ShaderCode kInstanceVertexProgram;       // 24
extern const ShaderCode kTrxVertexProgram;            // 25

extern const ShaderCode kTrxPixelProgram;       // 42
extern const ShaderCode kBodyPixelPrograms[8];  // 58 to 65
extern const ShaderCode kDirtPixelProgram;      // 66

inline constexpr LayoutSlot kModelLayouts[] = {
    {7, kLayoutModel},        // models, direction arrow, flames
    {9, kLayoutDebris},       // flying debris
    {13, kLayoutModelDirt},   // dirt overlay
    {14, kLayoutModelMorph},  // morphing models
    {18, kLayoutModel},       // scenario models
    {20, kLayoutTrx},         // .trx models
};
inline constexpr ProgramSlot kModelVertexPrograms[] = {
    {6, &kModelVertexProgram},           // models
    {7, &kModelDirtVertexProgram},       // dirt overlay
    {8, &kModelMorphVertexProgram},      // morphing models
    {17, &kDebrisVertexProgram},         // flying debris
    {19, &kModelAnimatedVertexProgram},  // animated models
    {24, &kInstanceVertexProgram},       // scenario models
    {25, &kTrxVertexProgram},            // .trx models
};
inline constexpr ProgramSlot kModelPixelPrograms[] = {
    {42, &kTrxPixelProgram},       // .trx models
    {58, &kBodyPixelPrograms[0]},  // body materials, by shader class
    {59, &kBodyPixelPrograms[1]}, {60, &kBodyPixelPrograms[2]}, {61, &kBodyPixelPrograms[3]},
    {62, &kBodyPixelPrograms[4]}, {63, &kBodyPixelPrograms[5]}, {64, &kBodyPixelPrograms[6]},
    {65, &kBodyPixelPrograms[7]}, {66, &kDirtPixelProgram},  // dirt and scratches
};

// Every body class with every model vertex program but the dirt overlay's
// and the .trx models'.
consteval std::array<ProgramPair, 42> ModelPairs() {
    std::array<ProgramPair, 42> pairs{};
    size_t n = 0;
    for (const uint8_t vertex : {6, 19, 8, 17, 24}) {
        for (uint8_t pixel = 58; pixel <= 65; ++pixel)
            pairs[n++] = {vertex, pixel};
    }
    pairs[n++] = {7, 66};
    pairs[n++] = {25, 42};
    return pairs;
}
inline constexpr auto kModelPairs = ModelPairs();
inline constexpr ProgramFeature kModelFeature = {kModelLayouts, kModelVertexPrograms, kModelPixelPrograms,
                                                 kModelPairs};

}  // namespace bm
