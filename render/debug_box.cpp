/*
 * Turns a fixed coloured cube into a box of the wanted size, orientation and place. DrawDebugBox
 * has DebugBoxWorldViewProj build one matrix from the box and the frame's view-projection, then
 * hands that matrix and the constant mesh to the device. FrameMatrices.ViewProj must already hold
 * the current view, so SetFrameConstants has to run first.
 */
#include "render/debug_box.h"

#include "gfx/render_device.h"
#include "platform/math3d.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"

namespace bm {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kDarkRed = 0xFF800000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kDarkGreen = 0xFF008000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kDarkBlue = 0xFF000080u;

constexpr int kLayout = 2;
constexpr int kDebugBoxVertexProgram = 4;
constexpr int kDebugBoxPixelProgram = 0;

}  // namespace

// Colour belongs to a vertex, so each corner of the cube appears three times, once per face,
// instead of being shared. Within a face the corners run so that (v1 - v0) x (v2 - v0) points
// outward; swapping two of them would turn the face round for back-face culling.
const DebugBoxVertex DebugBoxMesh[kDebugBoxVertexCount] = {
    // +X
    {{1, 1, -1}, kRed},
    {{1, 1, 1}, kRed},
    {{1, -1, 1}, kRed},
    {{1, -1, -1}, kRed},
    // -X
    {{-1, 1, 1}, kDarkRed},
    {{-1, 1, -1}, kDarkRed},
    {{-1, -1, -1}, kDarkRed},
    {{-1, -1, 1}, kDarkRed},
    // +Y
    {{-1, 1, 1}, kGreen},
    {{1, 1, 1}, kGreen},
    {{1, 1, -1}, kGreen},
    {{-1, 1, -1}, kGreen},
    // -Y
    {{-1, -1, -1}, kDarkGreen},
    {{1, -1, -1}, kDarkGreen},
    {{1, -1, 1}, kDarkGreen},
    {{-1, -1, 1}, kDarkGreen},
    // +Z
    {{1, 1, 1}, kBlue},
    {{-1, 1, 1}, kBlue},
    {{-1, -1, 1}, kBlue},
    {{1, -1, 1}, kBlue},
    // -Z
    {{-1, 1, -1}, kDarkBlue},
    {{1, 1, -1}, kDarkBlue},
    {{1, -1, -1}, kDarkBlue},
    {{-1, -1, -1}, kDarkBlue},
};

const uint16_t DebugBoxIndices[kDebugBoxIndexCount] = {
    0,  1,  2,  2,  3,  0,  4,  5,  6,  6,  7,  4,  8,  9,  10, 10, 11, 8,
    12, 13, 14, 14, 15, 12, 16, 17, 18, 18, 19, 16, 20, 21, 22, 22, 23, 20,
};

void DebugBoxWorldViewProj(const Vec3& halfExtents, const Mat3& rotation, const Vec3& position,
                           float out[16]) {
    // Scaling the rows stretches the box along its own axes before it is turned. With half extents
    // (2, 1, 3), no rotation and position (10, 0, 0), corner (1, 1, -1) lands at (12, 1, -3).
    const Vec3 x = Row(rotation, 0) * halfExtents.x;
    const Vec3 y = Row(rotation, 1) * halfExtents.y;
    const Vec3 z = Row(rotation, 2) * halfExtents.z;
    const float world[16] = {x.x, x.y, x.z, 0.0f, y.x,        y.y,        y.z,        0.0f,
                             z.x, z.y, z.z, 0.0f, position.x, position.y, position.z, 1.0f};
    // World × ViewProj, transposed.
    MultiplyMatrix4Transposed(FrameMatrices.ViewProj, world, out);
}

void DrawDebugBox(const Vec3& halfExtents, const Mat3& rotation, const Vec3& position) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr || Shaders.VertexLayouts[kLayout] == nullptr ||
        Shaders.VertexPrograms[kDebugBoxVertexProgram] == nullptr ||
        Shaders.PixelPrograms[kDebugBoxPixelProgram] == nullptr)
        return;
    float wvp[16];
    DebugBoxWorldViewProj(halfExtents, rotation, position, wvp);
    device->SetVertexDeclaration(Shaders.VertexLayouts[kLayout]);
    device->SetVertexShader(Shaders.VertexPrograms[kDebugBoxVertexProgram]);
    device->SetPixelShader(Shaders.PixelPrograms[kDebugBoxPixelProgram]);
    // Replaces the view-projection that SetFrameConstants left in this constant; a later draw that
    // wants it must set it again.
    SetVertexConstant("WorldViewProjMtx", wvp, 4);
    device->SetBlendState(SharedStates.BlendOpaque);
    device->DrawIndexedUserPrimitives(kDebugBoxIndexCount / 3, DebugBoxIndices, DebugBoxMesh,
                                      sizeof(DebugBoxVertex), kDebugBoxVertexCount);
}

}  // namespace bm
