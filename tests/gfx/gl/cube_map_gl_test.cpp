// The environment cube on OpenGL: a cross-layout TGA loaded through the
// cube-map loader and sampled by direction in a program, face by face and
// quadrant by quadrant, as Direct3D's cube addressing defines it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/cube_maps.h"
#include "tests/gfx/gl/gl_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

using test::GlDeviceTest;

const VertexElement kDirectionVertexElements[] = {
    {0, 0, 0, 3, 0},  // POSITION FLOAT3
    {0, 0, 0, 3, 4},  // TEXCOORD0 FLOAT3: the lookup direction
    {kVertexElementEnd, 0, 0, 0, 0},
};

const ShaderConstantDesc kVertexConstants[] = {FloatMatrix("WorldViewProjMtx", 0, 4)};
const ShaderConstantDesc kPixelConstants[] = {SamplerConstant("EnvTex", 0)};

const char kVertexSource[] = R"(
layout(location = BM_LOC_POSITION) in vec3 inPosition;
layout(location = BM_LOC_TEXCOORD0) in vec3 inDirection;
out vec3 bm_TEXCOORD0;
void main() {
    bm_TEXCOORD0 = inDirection;
    bm_SetPosition(vec4(inPosition, 1.0) * WorldViewProjMtx);
}
)";

const char kPixelSource[] = R"(
uniform samplerCube EnvTex;
in vec3 bm_TEXCOORD0;
void main() {
    bm_Output(texture(EnvTex, bm_TEXCOORD0));
}
)";

// Face f, quadrant q (0 top left, 1 top right, 2 bottom left, 3 bottom
// right of the face as stored): the face in the alpha channel (not touched
// by sRGB reads), the quadrant in the colour channels (0 or 255 only).
uint32_t QuadrantColor(int face, int quadrant) {
    static constexpr uint32_t kRgb[4] = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
    return (static_cast<uint32_t>(0x10 + 0x20 * face) << 24) | kRgb[quadrant];
}

// The direction that Direct3D's cube addressing maps to face coordinates
// (s, t) of a face (s to the right, t down the stored rows).
struct Direction {
    float x, y, z;
};
Direction DirectionOf(int face, float s, float t) {
    const float sc = 2 * s - 1;
    const float tc = 2 * t - 1;
    switch (face) {
        case 0:  // +X
            return {1, -tc, -sc};
        case 1:  // -X
            return {-1, -tc, sc};
        case 2:  // +Y
            return {sc, 1, tc};
        case 3:  // -Y
            return {sc, -1, -tc};
        case 4:  // +Z
            return {sc, -tc, 1};
        default:  // -Z
            return {-sc, -tc, -1};
    }
}

class CubeMapGlTest : public GlDeviceTest {
protected:
    void TearDown() override {
        if (device_ != nullptr) device_->UnbindAll();
        ReleaseCrossCubeMap();
        CurrentRenderDevice = nullptr;
        RefCounted::Release(vertex_);
        RefCounted::Release(pixel_);
        RefCounted::Release(layout_);
        GlDeviceTest::TearDown();
    }

    test::TempDir dir;
    VertexDeclaration* layout_ = nullptr;
    VertexShader* vertex_ = nullptr;
    PixelShader* pixel_ = nullptr;
};

TEST_F(CubeMapGlTest, CrossFacesSampleByDirectionWithMinusZTurned) {
    constexpr uint32_t kEdge = 64;
    const std::string path = dir.Write(
        "Extra/Env_Cube.TGA",
        test::WriteTga32(192, 256, test::MakeCrossImage(kEdge, [](int face, uint32_t x, uint32_t y) {
                             return QuadrantColor(face, (x < kEdge / 2 ? 0 : 1) + (y < kEdge / 2 ? 0 : 2));
                         })));
    CurrentRenderDevice = device_;
    LoadCrossCubeMap(path);
    ASSERT_NE(EnvironmentCube, nullptr);

    layout_ = device_->CreateVertexDeclaration(kDirectionVertexElements);
    vertex_ =
        device_->CreateVertexShader(MakeShaderCode(ShaderStage::Vertex, kVertexSource, kVertexConstants));
    pixel_ = device_->CreatePixelShader(MakeShaderCode(ShaderStage::Pixel, kPixelSource, kPixelConstants));
    ASSERT_NE(layout_, nullptr);
    ASSERT_NE(vertex_, nullptr);
    ASSERT_NE(pixel_, nullptr);

    // One pixel per face and quadrant, each a quad with the direction to the
    // middle of that quadrant.
    constexpr uint32_t kSamples = 24;
    Target target = PushTarget(kSamples, 1);
    device_->ClearViewport(0, 0, 1.0f);
    SetPixelTransform(kSamples, 1);
    SamplerDesc pointDesc;
    pointDesc.filter = 0;
    SamplerState* point = device_->CreateSamplerState(pointDesc);
    device_->SetSamplerState(0, point);
    device_->SetTexture(0, EnvironmentCube);
    device_->SetVertexDeclaration(layout_);
    device_->SetVertexShader(vertex_);
    device_->SetPixelShader(pixel_);
    struct Vertex {
        float x, y, z, dx, dy, dz;
    };
    for (int face = 0; face < 6; ++face) {
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const Direction d =
                DirectionOf(face, quadrant % 2 == 0 ? 0.25f : 0.75f, quadrant < 2 ? 0.25f : 0.75f);
            const float x0 = static_cast<float>(face * 4 + quadrant) - 0.5f;
            const float x1 = x0 + 1;
            const Vertex v[6] = {{x0, -0.5f, 0.5f, d.x, d.y, d.z}, {x1, -0.5f, 0.5f, d.x, d.y, d.z},
                                 {x0, 0.5f, 0.5f, d.x, d.y, d.z},  {x1, -0.5f, 0.5f, d.x, d.y, d.z},
                                 {x1, 0.5f, 0.5f, d.x, d.y, d.z},  {x0, 0.5f, 0.5f, d.x, d.y, d.z}};
            device_->DrawUserPrimitives(0, 2, v, sizeof(Vertex));
        }
    }
    device_->PopRenderTarget();
    const std::vector<uint32_t> pixels = ReadTexture(target.texture);
    ASSERT_EQ(pixels.size(), kSamples);
    for (int face = 0; face < 6; ++face)
        for (int quadrant = 0; quadrant < 4; ++quadrant)
            EXPECT_LE(test::ColorDistance(pixels[static_cast<size_t>(face * 4 + quadrant)],
                                          QuadrantColor(face, quadrant)),
                      1)
                << "face " << face << ", quadrant " << quadrant << ": " << std::hex
                << pixels[static_cast<size_t>(face * 4 + quadrant)];

    device_->SetTexture(0, nullptr);
    device_->SetSamplerState(0, nullptr);
    RefCounted::Release(point);
    RefCounted::Release(target.target);
    RefCounted::Release(target.texture);
}

}  // namespace
}  // namespace bm
