/*
 * Prepares what a view needs before its models are drawn. SetFrameConstants turns the view and
 * lighting into the shared matrices and shader constants, SetShadowsFlag gates the shadow switch,
 * and QueueModelInstance appends entries to a fixed array that ResetModelDrawList empties.
 * ProjectionMatrix must be set before SetFrameConstants, which reads it but builds only the view
 * matrix.
 */
#include "render/frame_constants.h"

#include <cstring>

#include "camera/view_math.h"
#include "platform/math3d.h"
#include "platform/vec3.h"
#include "render/screen_view.h"
#include "render/shader_constants.h"

namespace bm {

FrameMatrixSet FrameMatrices;
ShadowSwitchState ShadowSwitch;
ModelDrawList DrawList;

void SetFrameConstants(const RenderView& view, const FrameLighting& lighting) {
    // 1. V.
    BuildViewMatrix(view);
    // 2. V x P, its transpose, and V0 x P.
    MultiplyMatrix4(ProjectionMatrix, ViewMatrix, FrameMatrices.ViewProj);
    TransposeMatrix4(FrameMatrices.ViewProj, FrameMatrices.ViewProjTransposed);
    float cameraView[16];
    // Works on a copy so that ViewMatrix keeps its translation. Elements 12 to 14 lie in the last
    // row, which holds the translation for row vectors.
    std::memcpy(cameraView, ViewMatrix, sizeof(cameraView));
    cameraView[12] = cameraView[13] = cameraView[14] = 0.0f;
    MultiplyMatrix4(ProjectionMatrix, cameraView, FrameMatrices.CameraViewProj);

    // 3. Vertex constants.
    SetVertexConstant("WorldViewProjMtx", FrameMatrices.ViewProjTransposed, 4);
    const float cameraPos[4] = {view.position[0], view.position[1], view.position[2], 0.0f};
    SetVertexConstant("CameraPos", cameraPos, 1);
    // With the default AmbLevel of 2, amb is 1.6 and the constant becomes about (0.0707, 0.1095,
    // 0.1472, 1.6).
    const float amb = lighting.AmbLevel * 0.8f;
    const float ambLevel[4] = {amb * 0.04416f, amb * 0.068448f, amb * 0.092f, amb};
    SetVertexConstant("AmbLevel", ambLevel, 1);
    const float boost[4] = {lighting.AmbientBoost[0], lighting.AmbientBoost[1], lighting.AmbientBoost[2],
                            0.0f};
    SetVertexConstant("TerrainAmbient", boost, 1);

    // 4. Pixel constants.
    const float lightVec[4] = {SunDirection[0], SunDirection[1], SunDirection[2], 0.0f};
    SetPixelConstant("LightVec", lightVec, 1);
    const float sun[4] = {lighting.SunLevel * lighting.SunColor[0], lighting.SunLevel * lighting.SunColor[1],
                          lighting.SunLevel * lighting.SunColor[2], 0.0f};
    SetPixelConstant("SunColor", sun, 1);
    const float sky1[4] = {lighting.SkyColor1[0], lighting.SkyColor1[1], lighting.SkyColor1[2], 0.0f};
    SetPixelConstant("SkyColor1", sky1, 1);
    const float sky2[4] = {lighting.SkyColor2[0], lighting.SkyColor2[1], lighting.SkyColor2[2], 0.0f};
    SetPixelConstant("SkyColor2", sky2, 1);
    // TexDeCol is a percentage: the default 20 reaches the shader as 0.2.
    const float exposure[4] = {lighting.Exposure, lighting.ExpLevel, lighting.Contrast,
                               static_cast<float>(lighting.TexDeCol) * 0.01f};
    SetPixelConstant("Exposure", exposure, 1);
    const float bloom[4] = {lighting.Bloom, 1.0f, lighting.Sun, lighting.ExpoFin};
    SetPixelConstant("BloomVal", bloom, 1);
    const float compress[4] = {static_cast<float>(lighting.Compress), 0.0f, 0.0f, 0.0f};
    SetPixelConstant("Compress", compress, 1);
    const float blend[4] = {lighting.Mirror[0], lighting.Mirror[1], lighting.Mirror[2], lighting.ColBlend};
    SetPixelConstant("ColorBlendValues", blend, 1);
    SetPixelConstant("FinalBright", lighting.FinalBright, 1);
    const float w = view.viewportWidth;
    const float h = view.viewportHeight;
    // A zero width or height gives 0 instead of a division by zero; 1920 by 1080 gives (1/1920,
    // 1/1080, 1920, 1080).
    const float screenRes[4] = {w != 0.0f ? 1.0f / w : 0.0f, h != 0.0f ? 1.0f / h : 0.0f, w, h};
    SetPixelConstant("ScreenRes", screenRes, 1);
}

void SetShadowsFlag(bool requested) {
    // ShadowsEnabled is read at the time of the call, so a later change to it reaches the shader
    // only with the next call.
    ShadowSwitch.ShadowsFlag = requested && ShadowSwitch.ShadowsEnabled;
    SetPixelBool("ShadowsFlag", ShadowSwitch.ShadowsFlag);
}

int32_t QueueModelInstance(const RenderView& view, float x, float y, float z, float scale, int32_t model,
                           const float orientation[9], float animation, int32_t startNode,
                           const NodeState* nodeStates, const TunnelLightRecord* tunnelLight, DrawKind kind) {
    ModelDrawList& list = DrawList;
    // The range tests come before HasModel, so the table is asked only about indices from 0 to
    // 4095.
    if (list.Count >= kDrawListCapacity || model < 0 || model >= kMaxModels || list.Models == nullptr ||
        !list.Models->HasModel(model)) {
        return -1;
    }
    const int32_t index = list.Count;
    // Slots are reused after a reset that clears nothing but Count, so every field must be written
    // here, or an entry would keep values of an earlier instance.
    DrawListEntry& e = list.Entries[index];
    e.position[0] = x;
    e.position[1] = y;
    e.position[2] = z;
    e.scale = scale;
    e.animation = animation;
    e.model = model;
    e.startNode = startNode;
    if (orientation != nullptr) {
        std::memcpy(e.orientation, orientation, sizeof(e.orientation));
    } else {
        std::memset(e.orientation, 0, sizeof(e.orientation));
    }
    // The square keeps the order of distances without a root: an offset of (3, 4, 0) from the view
    // gives 25.
    e.sortKey = DistanceSquared(Vec3{x, y, z}, LoadVec3(view.position));
    e.tunnelLight = tunnelLight != nullptr ? *tunnelLight : TunnelLightRecord{};
    // Only the pointer is kept, unlike the tunnel light, which is copied, so the node states must
    // outlive the entry's use.
    e.nodeStates = nodeStates;
    e.kind = kind;
    e.shade = 0.0f;
    e.brakeColour = 0;
    e.brakeMaterials[0] = e.brakeMaterials[1] = e.brakeMaterials[2] = 0;
    e.dirt = -1.0f;
    list.Count = index + 1;
    return index;
}

void ResetModelDrawList() {
    DrawList.Count = 0;
}

}  // namespace bm
