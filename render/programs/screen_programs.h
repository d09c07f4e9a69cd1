#pragma once
// The programs of what is drawn on the screen rather than in the world: the
// HUD (vertex layout 28, vertex program 43 with pixel programs 55, 56, 57
// and 2 for the rear-view mirror), the front end (the car preview, pixel
// program 5; a page drawn with the full-screen programs 44 and 55), the
// video frames (layout 30, vertex program 5 with pixel program 95) and the
// physics debug lines (layout 2, vertex program 4 with pixel program 0).

#include "render/programs/post_programs.h"
#include "render/programs/program_feature.h"

namespace bm {

extern const VertexElement kLayoutPositionColor[];
extern const VertexElement kLayoutPositionTexCoord[];
extern const ShaderCode kDebugVertexProgram;        // 4
extern const ShaderCode kVideoVertexProgram;        // 5
extern const ShaderCode kHudVertexProgram;          // 43
extern const ShaderCode kVertexColourPixelProgram;  // 0, 55
extern const ShaderCode kTexturePixelProgram;       // 2
extern const ShaderCode kPreviewPixelProgram;       // 5
extern const ShaderCode kHudTexturedPixelProgram;   // 56
extern const ShaderCode kHudMaskedPixelProgram;     // 57

inline constexpr LayoutSlot kScreenLayouts[] = {
    {2, kLayoutPositionColor},      // physics debug drawing
    {28, kLayoutScreenQuad},        // HUD batches
    {30, kLayoutPositionTexCoord},  // video frames
};
inline constexpr ProgramSlot kScreenVertexPrograms[] = {
    {4, &kDebugVertexProgram},
    {5, &kVideoVertexProgram},
    {43, &kHudVertexProgram},
};
inline constexpr ProgramSlot kScreenPixelPrograms[] = {
    {0, &kVertexColourPixelProgram},   // physics debug drawing
    {2, &kTexturePixelProgram},        // rear-view mirror element
    {5, &kPreviewPixelProgram},        // car preview
    {55, &kVertexColourPixelProgram},  // HUD
    {56, &kHudTexturedPixelProgram},  {57, &kHudMaskedPixelProgram},
    {95, &kCopyPixelProgram},  // video frames
};
inline constexpr ProgramPair kScreenPairs[] = {
    {4, 0}, {5, 95}, {43, 55}, {43, 56}, {43, 57}, {43, 2}, {43, 5}, {44, 5}, {44, 55},
};
inline constexpr ProgramFeature kScreenFeature = {kScreenLayouts, kScreenVertexPrograms, kScreenPixelPrograms,
                                                  kScreenPairs};

}  // namespace bm
