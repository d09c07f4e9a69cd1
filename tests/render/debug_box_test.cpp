/*
 * Checks the debug box in two halves: the constant mesh tables by themselves, and the draw that
 * DrawDebugBox issues from them. The table test needs no device; the others start the graphics
 * fixture and read the draw back from its recording backend. The matrix the draw leaves in the
 * vertex constants is compared with a product worked out on the CPU from the same
 * FrameMatrices.ViewProj, so that matrix has to be filled before the box is drawn.
 */
#include "render/debug_box.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gfx/recording/recording_backend.h"
#include "gfx/render_device.h"
#include "render/frame_constants.h"
#include "render/shader_set.h"
#include "render/shared_states.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;

TEST(DebugBoxMesh, SixFacesOfFourVerticesInTheirColours) {
    struct Face {
        int axis;
        float side;
        uint32_t colour;
    };
    const Face faces[6] = {{0, 1, 0xFFFF0000u},  {0, -1, 0xFF800000u}, {1, 1, 0xFF00FF00u},
                           {1, -1, 0xFF008000u}, {2, 1, 0xFF0000FFu},  {2, -1, 0xFF000080u}};
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            const DebugBoxVertex& v = DebugBoxMesh[4 * f + k];
            EXPECT_EQ(v.position[faces[f].axis], faces[f].side) << f << " " << k;
            EXPECT_EQ(v.colour, faces[f].colour) << f;
            for (float c : v.position)
                EXPECT_EQ(std::fabs(c), 1.0f);
        }
        // The four vertices of a face are split along the diagonal from its first to its third
        // corner, so face 1 must read 4, 5, 6, 6, 7, 4.
        const uint16_t expected[6] = {static_cast<uint16_t>(4 * f),     static_cast<uint16_t>(4 * f + 1),
                                      static_cast<uint16_t>(4 * f + 2), static_cast<uint16_t>(4 * f + 2),
                                      static_cast<uint16_t>(4 * f + 3), static_cast<uint16_t>(4 * f)};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(DebugBoxIndices[6 * f + i], expected[i]);
        // Every face winds the same way: (b - a) × (c - a) points out of the cube.
        const float* a = DebugBoxMesh[4 * f].position;
        const float* b = DebugBoxMesh[4 * f + 1].position;
        const float* c = DebugBoxMesh[4 * f + 2].position;
        const Vec3 n =
            Cross(Vec3{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, Vec3{c[0] - a[0], c[1] - a[1], c[2] - a[2]});
        const float along[3] = {n.x, n.y, n.z};
        // Multiplying by the side turns both directions into one test: on a face at -1 the
        // normal's component is negative, and the product is still positive.
        EXPECT_GT(along[faces[f].axis] * faces[f].side, 0.0f) << "face " << f;
    }
}

TEST_F(GraphicsTest, ADebugBoxDrawsTwelveTrianglesWithItsWorldViewProjection) {
    Start();
    // Any view-projection; the box turned a quarter about y, stretched and
    // moved.
    for (int i = 0; i < 16; ++i)
        FrameMatrices.ViewProj[i] = static_cast<float>(i % 5) - 1.5f + 0.25f * static_cast<float>(i / 4);
    // Four elements are written here; the expected y row (0, 3, 0) relies on the default Mat3
    // having 1 at m[4] and 0 in the rest.
    Mat3 rotation;
    rotation.m[0] = 0.0f;
    rotation.m[2] = -1.0f;
    rotation.m[6] = 1.0f;
    rotation.m[8] = 0.0f;
    const Vec3 half{2.0f, 3.0f, 4.0f};
    const Vec3 position{10.0f, 20.0f, 30.0f};
    DrawDebugBox(half, rotation, position);

    const std::vector<RecordedCall> draws = backend_->CallsOf(Call::DrawIndexedPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u) << backend_->Dump();
    EXPECT_EQ(draws[0].args[2], 24);  // vertices
    EXPECT_EQ(draws[0].args[3], 12);  // triangles
    EXPECT_EQ(draws[0].args[4], 0);   // 16-bit indices
    EXPECT_EQ(draws[0].args[5], 16);  // stride
    RenderDevice* device = CurrentRenderDevice;
    EXPECT_EQ(device->bound_vertex_shader(), Shaders.VertexPrograms[4]);
    EXPECT_EQ(device->bound_declaration(), Shaders.VertexLayouts[2]);
    EXPECT_EQ(device->bound_blend_state(), SharedStates.BlendOpaque);
    PixelShader* pixel = device->GetBoundPixelShader();
    EXPECT_EQ(pixel, Shaders.PixelPrograms[0]);
    // GetBoundPixelShader hands out a reference of its own, which has to be given back.
    RefCounted::Release(pixel);

    // The CPU product: rows (half·axis, 0) and (position, 1) times VP, transposed.
    const float world[16] = {0, 0, -2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 10, 20, 30, 1};
    float expected[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += world[r * 4 + k] * FrameMatrices.ViewProj[k * 4 + c];
            // The swapped indices do the transposing. For r = 0 and c = 1 the sum is -2 ·
            // ViewProj[9] = -2 · 3 = -6, and it lands in expected[4], not expected[1].
            expected[c * 4 + r] = sum;
        }
    }
    const ShaderConstant* constant = device->vertex_constants()->Find("WorldViewProjMtx");
    ASSERT_NE(constant, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(constant->values[i], expected[i]) << i;
}

TEST_F(GraphicsTest, WithoutItsProgramsADebugBoxDrawsNothing) {
    DrawDebugBox({1, 1, 1}, Mat3{}, {});  // no device
    Start();
    // The program is put back after the draw, because Shaders is shared state that outlives this
    // call.
    VertexShader* program = Shaders.VertexPrograms[4];
    Shaders.VertexPrograms[4] = nullptr;
    DrawDebugBox({1, 1, 1}, Mat3{}, {});
    Shaders.VertexPrograms[4] = program;
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), 0u);
}

}  // namespace
}  // namespace bm
