#pragma once
// The vertex layouts and the vertex and pixel programs of the shader set, by
// family. render/shader_set.cpp puts them into their slots; the numbers in
// the comments are the slots. What the world and model programs compute is
// described in docs/lighting.md; the post-processing, sky, shadow and
// headlight programs follow the passes that bind them.

#include "gfx/shader_code.h"
#include "gfx/shaders.h"

namespace bm {

// ---- Vertex layouts (render/vertex_layouts.cpp) -------------------------------
extern const VertexElement kLayoutPositionColor[];     // 2
extern const VertexElement kLayoutTerrain[];           // 3, 4
extern const VertexElement kLayoutShadowGrid[];        // 5
extern const VertexElement kLayoutSkyBall[];           // 6
extern const VertexElement kLayoutModel[];             // 7, 18
extern const VertexElement kLayoutModelShadow[];       // 8, 19
extern const VertexElement kLayoutDebris[];            // 9
extern const VertexElement kLayoutBanner[];            // 10
extern const VertexElement kLayoutPointSprite[];       // 11
extern const VertexElement kLayoutModelDirt[];         // 13
extern const VertexElement kLayoutModelMorph[];        // 14
extern const VertexElement kLayoutTrx[];               // 20, 21
extern const VertexElement kLayoutFlare[];             // 22
extern const VertexElement kLayoutCloud[];             // 23
extern const VertexElement kLayoutTrack[];             // 24
extern const VertexElement kLayoutGrass[];             // 26
extern const VertexElement kLayoutScreenQuad[];        // 28, 29
extern const VertexElement kLayoutPositionTexCoord[];  // 30

// ---- World and models (render/programs_world.cpp) -----------------------------
extern const ShaderCode kModelVertexProgram;                // 6
extern const ShaderCode kModelDirtVertexProgram;            // 7
extern const ShaderCode kModelMorphVertexProgram;           // 8
extern const ShaderCode kModelShadowVertexProgram;          // 9
extern const ShaderCode kModelShadowAlphaVertexProgram;     // 10
extern const ShaderCode kTerrainVertexProgram;              // 11
extern const ShaderCode kTerrainDecalVertexProgram;         // 12
extern const ShaderCode kTerrainShadowVertexProgram;        // 13
extern const ShaderCode kTerrainShadowAlphaVertexProgram;   // 14
extern const ShaderCode kShadowGridVertexProgram;           // 15
extern const ShaderCode kDebrisVertexProgram;               // 17
extern const ShaderCode kModelAnimatedVertexProgram;        // 19
extern const ShaderCode kInstanceVertexProgram;             // 24
extern const ShaderCode kTrxVertexProgram;                  // 25
extern const ShaderCode kInstanceShadowVertexProgram;       // 26
extern const ShaderCode kInstanceShadowAlphaVertexProgram;  // 27
extern const ShaderCode kTrxShadowVertexProgram;            // 28
extern const ShaderCode kWaterVertexProgram;                // 33

extern const ShaderCode kTerrainPixelPrograms[28];     // 6 to 33 (27 is the water)
extern const ShaderCode kShadowCastPixelProgram;       // 34
extern const ShaderCode kShadowCastAlphaPixelProgram;  // 35
extern const ShaderCode kTrxPixelProgram;              // 42
extern const ShaderCode kBodyPixelPrograms[8];         // 58 to 65
extern const ShaderCode kDirtPixelProgram;             // 66

// ---- Effects, HUD, front end (render/programs_effects.cpp) --------------------
extern const ShaderCode kDebugVertexProgram;        // 4
extern const ShaderCode kVideoVertexProgram;        // 5
extern const ShaderCode kSkyVertexProgram;          // 16
extern const ShaderCode kBannerVertexProgram;       // 18
extern const ShaderCode kArrowVertexProgram;        // 31
extern const ShaderCode kFlameVertexProgram;        // 32
extern const ShaderCode kFlareVertexProgram;        // 37
extern const ShaderCode kCloudVertexProgram;        // 38
extern const ShaderCode kTrackVertexProgram;        // 39
extern const ShaderCode kPointSpriteVertexProgram;  // 42
extern const ShaderCode kHudVertexProgram;          // 43
extern const ShaderCode kScreenQuadVertexProgram;   // 44

extern const ShaderCode kDebugPixelProgram;        // 0
extern const ShaderCode kTexturePixelProgram;      // 2
extern const ShaderCode kPreviewPixelProgram;      // 5
extern const ShaderCode kSkyPixelProgram;          // 37
extern const ShaderCode kFlarePixelProgram;        // 39
extern const ShaderCode kCloudPixelProgram;        // 40
extern const ShaderCode kArrowPixelProgram;        // 46
extern const ShaderCode kFlamePixelProgram;        // 47
extern const ShaderCode kBannerPixelProgram;       // 48
extern const ShaderCode kCopyPixelProgram;         // 50
extern const ShaderCode kSkidMarkPixelProgram;     // 51
extern const ShaderCode kDrivingLinePixelProgram;  // 52
extern const ShaderCode kLightPoolPixelProgram;    // 53
extern const ShaderCode kHudPlainPixelProgram;     // 55
extern const ShaderCode kHudTexturedPixelProgram;  // 56
extern const ShaderCode kHudMaskedPixelProgram;    // 57
extern const ShaderCode kPointSpritePixelProgram;  // 67
extern const ShaderCode kVideoPixelProgram;        // 95
extern const ShaderCode kLightConePixelProgram;    // 96

// ---- Grass (render/programs_grass.cpp) -----------------------------------------
extern const ShaderCode kGrassVertexProgram;  // 30
extern const ShaderCode kGrassPixelProgram;   // 44

// ---- Post-processing (render/programs_post.cpp) -------------------------------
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

}  // namespace bm
