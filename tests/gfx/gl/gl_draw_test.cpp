#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gl/gl_internal.h"
#include "platform/paths.h"
#include "tests/gfx/gl/gl_fixture.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::ColorDistance;
using test::GlDeviceTest;

// Runs each case twice: with the driver's clip control, and with the
// programs' own epilogue doing the flip and depth remap.
class GlClipModeTest : public GlDeviceTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        GlBackendOptions options;
        options.allowClipControl = GetParam();
        MakeDevice(options);
        if (device_ == nullptr) return;
        CreatePrograms();
    }
};

INSTANTIATE_TEST_SUITE_P(ClipModes, GlClipModeTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "ClipControl" : "Epilogue";
                         });

TEST_P(GlClipModeTest, HalfPixelRuleCoversTheDevicesPixels) {
    Target t = PushTarget(4, 4);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(4, 4);
    // From 0.5 to 2.5: the device's pixel centres 1 and 2, in x and y.
    DrawColoredQuad(0.5f, 0.5f, 2.5f, 2.5f, 0xFFFFFFFFu);
    device_->PopRenderTarget();
    std::vector<uint32_t> pixels = ReadTexture(t.texture);
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            EXPECT_EQ(pixels[y * 4 + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
    PopTarget(&t);
}

// A screen quad (given in clip space) covers the pixels whose centres lie
// inside it or on its top or left edge, as the device does, on every driver:
// placed, its edges lie between pixels. So a full-screen quad covers every
// pixel.
TEST_P(GlClipModeTest, ScreenQuadsCoverThePixelsOfTheTopLeftRule) {
    Target t = PushTarget(4, 4);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetVertexShaderConstant(device_, "WorldViewProjMtx", identity, 4);
    struct Case {
        float x0, y0, x1, y1;  // device pixels: x right, y down, centres on whole numbers
        uint32_t first, last;  // covered pixels, each axis
    };
    const Case cases[] = {
        {0, 0, 4, 4, 0, 3},                                  // the whole target: every pixel
        {0, 0, 2, 2, 0, 1},                                  // the top-left quarter
        {1, 1, 3, 3, 1, 2},                                  // centres on all four edges
        {0.3f, 0.3f, 2.7f, 2.7f, 1, 2},                      // edges between centres
        {-1, -1, 5, 5, 0, 3},                                // beyond the target
        {0.999999f, 0.999999f, 3.000001f, 3.000001f, 1, 2},  // a hair off the centres counts as on them
    };
    for (const Case& c : cases) {
        device_->ClearViewport(0, 0xFF000000u, 1.0f);
        auto clipX = [](float x) { return x / 2.0f - 1.0f; };
        auto clipY = [](float y) { return 1.0f - y / 2.0f; };
        const ColoredVertex strip[4] = {{clipX(c.x0), clipY(c.y0), 0.5f, 0xFFFFFFFFu},
                                        {clipX(c.x1), clipY(c.y0), 0.5f, 0xFFFFFFFFu},
                                        {clipX(c.x0), clipY(c.y1), 0.5f, 0xFFFFFFFFu},
                                        {clipX(c.x1), clipY(c.y1), 0.5f, 0xFFFFFFFFu}};
        device_->SetVertexDeclaration(programs_.coloredLayout);
        device_->SetVertexShader(programs_.coloredVertex);
        device_->SetPixelShader(programs_.coloredPixel);
        device_->DrawScreenQuad(1, strip, sizeof(ColoredVertex));
        const std::vector<uint32_t> pixels = Read(t.target);
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < 4; ++x) {
                const bool inside = x >= c.first && x <= c.last && y >= c.first && y <= c.last;
                EXPECT_EQ(pixels[y * 4 + x], inside ? 0xFFFFFFFFu : 0xFF000000u)
                    << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " at " << x << "," << y;
            }
        }
    }
    PopTarget(&t);
}

// Geometry of its own with edges on pixel centres: which of two triangles
// sharing such an edge gets the centre is the driver's choice; that exactly
// one gets it is what every driver gives. Four quads meet on the centre lines
// of column 2 and row 2 (each split by a diagonal through centres too), each
// adding a quarter: every pixel is drawn exactly once.
TEST_P(GlClipModeTest, SharedEdgesOnPixelCentresDrawEachPixelOnce) {
    Target t = PushTarget(4, 4);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(4, 4);
    BlendDesc add;
    add.blendEnable[0] = 1;
    add.srcBlend = 1;  // one
    add.destBlend = 1;
    BlendState* blend = device_->CreateBlendState(add);
    device_->SetBlendState(blend);
    for (const float x : {-1.0f, 2.0f}) {
        for (const float y : {-1.0f, 2.0f})
            DrawColoredQuad(x, y, x + 3.0f, y + 3.0f, 0x00400000u);
    }
    const std::vector<uint32_t> pixels = Read(t.target);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(pixels[i], 0xFF400000u) << i % 4 << "," << i / 4;
    device_->SetBlendState(device_->default_blend_state());
    RefCounted::Release(blend);
    PopTarget(&t);
}

TEST_P(GlClipModeTest, CullingKeepsTheClockwiseFaces) {
    Target t = PushTarget(8, 4);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(8, 4);
    // Left: clockwise on screen. Right: counter-clockwise.
    const ColoredVertex tris[6] = {{-0.5f, -0.5f, 0.5f, 0xFFFF0000u}, {3.5f, -0.5f, 0.5f, 0xFFFF0000u},
                                   {-0.5f, 3.5f, 0.5f, 0xFFFF0000u},  {4.5f, -0.5f, 0.5f, 0xFF00FF00u},
                                   {4.5f, 3.5f, 0.5f, 0xFF00FF00u},   {8.5f, -0.5f, 0.5f, 0xFF00FF00u}};
    DrawColored(tris, 2);  // default state: counter-clockwise faces are culled
    std::vector<uint32_t> pixels = Read(t.target);
    EXPECT_EQ(pixels[0 * 8 + 0], 0xFFFF0000u);
    EXPECT_EQ(pixels[0 * 8 + 5], 0xFF000000u);
    // Culling clockwise keeps the other one.
    RasterizerDesc cw;
    cw.cullMode = 1;
    RasterizerState* state = device_->CreateRasterizerState(cw);
    device_->SetRasterizerState(state);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    DrawColored(tris, 2);
    pixels = Read(t.target);
    EXPECT_EQ(pixels[0 * 8 + 0], 0xFF000000u);
    EXPECT_EQ(pixels[0 * 8 + 5], 0xFF00FF00u);
    device_->SetRasterizerState(device_->default_rasterizer_state());
    RefCounted::Release(state);
    PopTarget(&t);
}

TEST_P(GlClipModeTest, PositiveDepthBiasPushesAway) {
    Texture* colorTexture =
        device_->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* color = colorTexture->GetRenderTargetSurface(0);
    DepthSurface* depth = device_->CreateDepthSurface(4, 4, 0);
    device_->PushRenderTarget(color);
    device_->SetDepthSurface(depth);
    DepthStencilDesc test;
    test.depthTest = 1;
    test.depthFunc = 3;  // less-equal
    DepthStencilState* state = device_->CreateDepthStencilState(test);
    device_->SetDepthStencilState(state);
    SetPixelTransform(4, 4);
    struct Case {
        float bias;
        uint32_t expected;
    };
    for (const Case c : {Case{0.001f, 0xFFFF0000u}, Case{-0.001f, 0xFF00FF00u}, Case{0.0f, 0xFF00FF00u}}) {
        device_->ClearViewport(4, 0xFF000000u, 1.0f);
        device_->SetDepthBias(0.0f);
        DrawColoredQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFF0000u, 0.5f);
        device_->SetDepthBias(c.bias);
        DrawColoredQuad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF00FF00u, 0.5f);
        EXPECT_EQ(Read(color)[5], c.expected) << c.bias;
    }
    device_->SetDepthBias(0.0f);
    device_->SetDepthStencilState(device_->default_depth_stencil_state());
    device_->SetDepthSurface(nullptr);
    device_->PopRenderTarget();
    RefCounted::Release(state);
    RefCounted::Release(depth);
    RefCounted::Release(color);
    RefCounted::Release(colorTexture);
}

TEST_P(GlClipModeTest, PointSpriteCoordinatesStartAtTheTopLeft) {
    // 2x2 texture: red, green over blue, white.
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    TextureLevelData level{texels, 8, sizeof(texels)};
    Texture* texture = device_->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    SamplerDesc point;
    point.filter = 0;
    SamplerState* sampler = device_->CreateSamplerState(point);
    struct SpriteVertex {
        float x, y, z, size;
        uint32_t color;
    };
    const SpriteVertex sprite{7.5f, 7.5f, 0.5f, 1.0f, 0xFFFFFFFFu};
    VertexBuffer* buffer = device_->CreateVertexBuffer(ResourceUsage::Dynamic, nullptr, sizeof(sprite));
    std::memcpy(buffer->Lock(kLockModeDiscard), &sprite, sizeof(sprite));
    buffer->Unlock();
    Target t = PushTarget(16, 16);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(16, 16);
    const float size[4] = {8.0f, 0, 0, 0};
    SetVertexShaderConstant(device_, "SpritePointSize", size, 1);
    device_->SetTexture(0, texture);
    device_->SetSamplerState(0, sampler);
    device_->SetVertexDeclaration(programs_.spriteLayout);
    device_->SetVertexShader(programs_.spriteVertex);
    device_->SetPixelShader(programs_.spritePixel);
    device_->SetStreamSource(0, buffer, sizeof(SpriteVertex));
    device_->DrawPointSprites(0, 1);
    std::vector<uint32_t> pixels = Read(t.target);
    // The sprite covers pixels 4..11 around the centre (8, 8).
    EXPECT_EQ(pixels[5 * 16 + 5], 0xFFFF0000u);
    EXPECT_EQ(pixels[5 * 16 + 10], 0xFF00FF00u);
    EXPECT_EQ(pixels[10 * 16 + 5], 0xFF0000FFu);
    EXPECT_EQ(pixels[10 * 16 + 10], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[2 * 16 + 2], 0xFF000000u);
    // Outside DrawPointSprites the coordinates stay the program's own (0, 0:
    // red everywhere).
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    device_->DrawUserPrimitives(3, 1, &sprite, sizeof(SpriteVertex));
    pixels = Read(t.target);
    EXPECT_EQ(pixels[10 * 16 + 10], 0xFFFF0000u);
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(buffer);
    RefCounted::Release(sampler);
    RefCounted::Release(texture);
}

TEST_P(GlClipModeTest, TransposedMatricesMoveRowVectors) {
    Target t = PushTarget(8, 8);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    const float shift[2] = {4.0f, 2.0f};
    SetPixelTransform(8, 8, shift);
    DrawColoredQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0xFFFFFFFFu);
    std::vector<uint32_t> pixels = Read(t.target);
    EXPECT_EQ(pixels[2 * 8 + 4], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    PopTarget(&t);
}

TEST_F(GlDeviceTest, AlphaTestAtReference128) {
    CreatePrograms();
    // Alpha 127 on the left texel, 128 on the right.
    const uint32_t texels[2] = {0x7FFF0000u, 0x80FF0000u};
    TextureLevelData level{texels, 8, sizeof(texels)};
    Texture* texture = device_->CreateTexture(2, 1, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    SamplerDesc point;
    point.filter = 0;
    SamplerState* sampler = device_->CreateSamplerState(point);
    BlendDesc desc;
    desc.alphaTest = 1;  // greater-or-equal 128 by default
    BlendState* blend = device_->CreateBlendState(desc);
    Target t = PushTarget(2, 1);
    device_->ClearViewport(0, 0xFF000000u, 1.0f);
    SetPixelTransform(2, 1);
    device_->SetTexture(0, texture);
    device_->SetSamplerState(0, sampler);
    device_->SetBlendState(blend);
    DrawTexturedQuad(-0.5f, -0.5f, 1.5f, 0.5f);
    std::vector<uint32_t> pixels = Read(t.target);
    EXPECT_EQ(pixels[0], 0xFF000000u);
    EXPECT_EQ(pixels[1], 0x80FF0000u);
    // Without the test both are drawn.
    device_->SetBlendState(device_->default_blend_state());
    DrawTexturedQuad(-0.5f, -0.5f, 1.5f, 0.5f);
    EXPECT_EQ(Read(t.target)[0], 0x7FFF0000u);
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(blend);
    RefCounted::Release(sampler);
    RefCounted::Release(texture);
}

TEST_F(GlDeviceTest, TwoSidedStencilUsesTheCounterClockwiseSettingsForThoseFaces) {
    CreatePrograms();
    Texture* colorTexture =
        device_->CreateTexture(8, 4, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
    RenderTarget* color = colorTexture->GetRenderTargetSurface(0);
    DepthSurface* depth = device_->CreateDepthSurface(8, 4, 0);
    device_->PushRenderTarget(color);
    device_->SetDepthSurface(depth);
    RasterizerDesc noCull;
    noCull.cullMode = 0;
    RasterizerState* raster = device_->CreateRasterizerState(noCull);
    device_->SetRasterizerState(raster);
    SetPixelTransform(8, 4);
    // Left half clockwise, right half counter-clockwise.
    const ColoredVertex tris[6] = {{-0.5f, -0.5f, 0.5f, 0xFF0000FFu}, {3.5f, -0.5f, 0.5f, 0xFF0000FFu},
                                   {-0.5f, 3.5f, 0.5f, 0xFF0000FFu},  {4.5f, -0.5f, 0.5f, 0xFF0000FFu},
                                   {4.5f, 3.5f, 0.5f, 0xFF0000FFu},   {8.5f, -0.5f, 0.5f, 0xFF0000FFu}};
    for (bool counterClockwiseMarks : {false, true}) {
        SCOPED_TRACE(counterClockwiseMarks);
        device_->ClearViewport(3, 0xFF000000u, 1.0f);  // stencil 0
        // Mark: one face kind increments the stencil, the other keeps it.
        DepthStencilDesc mark;
        mark.depthWrite = 0;
        mark.stencilTest = 1;
        mark.twoSidedStencil = 1;
        mark.frontPass = counterClockwiseMarks ? 0 : 3;
        mark.backPass = counterClockwiseMarks ? 3 : 0;
        DepthStencilState* markState = device_->CreateDepthStencilState(mark);
        device_->SetDepthStencilState(markState);
        DrawColored(tris, 2);
        // Paint where the stencil is not 0.
        DepthStencilDesc paint;
        paint.stencilTest = 1;
        paint.frontFunc = 5;  // not equal to the reference 0
        DepthStencilState* paintState = device_->CreateDepthStencilState(paint);
        device_->SetDepthStencilState(paintState);
        DrawColoredQuad(-0.5f, -0.5f, 7.5f, 3.5f, 0xFFFFFFFFu);
        std::vector<uint32_t> pixels = Read(color);
        EXPECT_EQ(pixels[0 * 8 + 0] == 0xFFFFFFFFu, !counterClockwiseMarks);
        EXPECT_EQ(pixels[0 * 8 + 7] == 0xFFFFFFFFu, counterClockwiseMarks);
        device_->SetDepthStencilState(device_->default_depth_stencil_state());
        RefCounted::Release(markState);
        RefCounted::Release(paintState);
    }
    device_->SetRasterizerState(device_->default_rasterizer_state());
    device_->SetDepthSurface(nullptr);
    device_->PopRenderTarget();
    RefCounted::Release(raster);
    RefCounted::Release(depth);
    RefCounted::Release(color);
    RefCounted::Release(colorTexture);
}

TEST_F(GlDeviceTest, ASoftwareRendererFiltersAnisotropicallyOnlyWhenAskedTo) {
    const GlBackendInfo* info = GetGlBackendInfo(device_->backend());
    if (!info->softwareRenderer) GTEST_SKIP() << "a graphics processor";
    // Its anisotropic filter would cost ten trilinear reads a pixel.
    EXPECT_FALSE(info->anisotropic);
    GlBackendOptions options;
    options.allowSoftwareAnisotropy = true;
    MakeDevice(options);
    ASSERT_NE(device_, nullptr);
    const bool extension = epoxy_gl_version() >= 46 ||
                           epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                           epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    EXPECT_EQ(GetGlBackendInfo(device_->backend())->anisotropic, extension);
}

TEST_F(GlDeviceTest, ASoftwareRendererGetsCompressedTexturesDecodedAtUploadUnlessAskedOtherwise) {
    const GlBackendInfo* info = GetGlBackendInfo(device_->backend());
    if (!info->softwareRenderer) GTEST_SKIP() << "a graphics processor";
    // Its own decoding would unpack a block at every texel it reads.
    EXPECT_FALSE(info->s3tc);
    GlBackendOptions options;
    options.allowSoftwareS3tc = true;
    MakeDevice(options);
    ASSERT_NE(device_, nullptr);
    EXPECT_EQ(GetGlBackendInfo(device_->backend())->s3tc,
              static_cast<bool>(epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")));
}

TEST_F(GlDeviceTest, AnisotropyOnlyUnderTheAnisotropicFilterAndOnlyForTexturesWithMipLevels) {
    GlBackendOptions options;
    options.allowSoftwareAnisotropy = true;
    MakeDevice(options);
    if (device_ == nullptr) return;
    CreatePrograms();
    if (!GetGlBackendInfo(device_->backend())->anisotropic) GTEST_SKIP() << "no anisotropic filtering";
    const uint32_t texels[4] = {};
    const TextureLevelData levels[2] = {{texels, 8, sizeof(texels)}, {texels, 4, 4}};
    Texture* mipmapped =
        device_->CreateTexture(2, 2, 2, kFormatA8R8G8B8, ResourceUsage::Immutable, levels, 0);
    // A texture of one level: a software renderer's anisotropic filter would
    // walk every texel under a far pixel's footprint.
    Texture* single = device_->CreateTexture(2, 2, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, levels, 0);
    Target t = PushTarget(2, 2);
    SetPixelTransform(2, 2);
    auto anisotropyOfStage0 = [] {
        GLint sampler = 0;
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        GLfloat value = 0;
        glGetSamplerParameterfv(static_cast<GLuint>(sampler), GL_TEXTURE_MAX_ANISOTROPY, &value);
        return value;
    };
    // The default sampler asks for 16 but filters trilinearly: none.
    device_->SetTexture(0, mipmapped);
    DrawTexturedQuad(-0.5f, -0.5f, 1.5f, 1.5f);
    EXPECT_EQ(anisotropyOfStage0(), 1.0f);
    SamplerDesc anisotropic;
    anisotropic.filter = 8;
    anisotropic.maxAnisotropy = 4;
    SamplerState* state = device_->CreateSamplerState(anisotropic);
    device_->SetSamplerState(0, state);
    // The texture changes under the same sampler state: the stage follows it.
    const struct {
        Texture* texture;
        float anisotropy;
    } cases[] = {{mipmapped, 4.0f}, {single, 1.0f}, {mipmapped, 4.0f}, {single, 1.0f}};
    for (const auto& c : cases) {
        device_->SetTexture(0, c.texture);
        DrawTexturedQuad(-0.5f, -0.5f, 1.5f, 1.5f);
        EXPECT_EQ(anisotropyOfStage0(), c.anisotropy)
            << (c.texture == single ? "single level" : "mip levels");
    }
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(state);
    RefCounted::Release(single);
    RefCounted::Release(mipmapped);
}

TEST_F(GlDeviceTest, MultisampledPushAndPop) {
    CreatePrograms();
    const Viewport before = device_->GetViewport();
    Target t = PushTarget(8, 8, kFormatA8R8G8B8, 2);
    ASSERT_NE(t.texture->multisampled_surface(), nullptr);
    device_->ClearViewport(0, 0xFF0000FFu, 1.0f);
    SetPixelTransform(8, 8);
    DrawColoredQuad(-0.5f, -0.5f, 3.5f, 7.5f, 0xFFFFFF00u);
    device_->PopRenderTarget();
    EXPECT_EQ(device_->GetViewport(), before);
    std::vector<uint32_t> pixels = ReadTexture(t.texture);
    EXPECT_EQ(pixels[0], 0xFFFFFF00u);
    EXPECT_EQ(pixels[7], 0xFF0000FFu);
    RefCounted::Release(t.target);
    RefCounted::Release(t.texture);
}

TEST_F(GlDeviceTest, ScreenshotWritesABitmapOfThePresentedImage) {
    CreatePrograms();
    SetPixelTransform(kWidth, kHeight);
    device_->ClearViewport(0, 0xFF102030u, 1.0f);
    DrawColoredQuad(-0.5f, -0.5f, 15.5f, 7.5f, 0xFFFF8000u);  // top left corner
    device_->Present();
    test::TempDir dir;
    std::string path = dir / "ScrShot_010203_040506.TGA";
    path.replace(path.size() - 3, 3, "BMP");
    ASSERT_TRUE(device_->SaveScreenshot(path));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 54u);
    auto u32 = [&file](size_t at) {
        return static_cast<uint32_t>(file[at]) | (static_cast<uint32_t>(file[at + 1]) << 8) |
               (static_cast<uint32_t>(file[at + 2]) << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), file.size());
    const uint32_t offset = u32(10);
    EXPECT_EQ(u32(18), kWidth);
    EXPECT_EQ(u32(22), kHeight);  // positive: rows run bottom-up
    EXPECT_EQ(file[28], 24);
    const size_t rowBytes = (kWidth * 3 + 3) / 4 * 4;
    ASSERT_EQ(file.size(), offset + rowBytes * kHeight);
    auto pixel = [&](uint32_t x, uint32_t yFromTop) {
        const size_t at = offset + (kHeight - 1 - yFromTop) * rowBytes + x * 3;
        return 0xFF000000u | (static_cast<uint32_t>(file[at + 2]) << 16) |
               (static_cast<uint32_t>(file[at + 1]) << 8) | file[at];
    };
    EXPECT_EQ(pixel(0, 0), 0xFFFF8000u);
    EXPECT_EQ(pixel(15, 7), 0xFFFF8000u);
    EXPECT_EQ(pixel(16, 7), 0xFF102030u);
    EXPECT_EQ(pixel(0, 8), 0xFF102030u);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), 0xFF102030u);
}

// The whole path: a textured, blended, alpha-tested quad over a cleared
// target, through state objects, named constants and the shader table.
TEST_F(GlDeviceTest, TexturedBlendedAlphaTestedGeometry) {
    CreatePrograms();
    // Three texels: opaque red, half-transparent green, nearly transparent
    // blue (below the alpha reference).
    const uint32_t texels[4] = {0xFFFF0000u, 0x8000FF00u, 0x200000FFu, 0xFFFFFFFFu};
    TextureLevelData level{texels, 16, sizeof(texels)};
    Texture* texture = device_->CreateTexture(4, 1, 1, kFormatA8R8G8B8, ResourceUsage::Managed, &level, 0);
    SamplerDesc point;
    point.filter = 0;
    SamplerState* sampler = device_->CreateSamplerState(point);
    BlendDesc desc;
    desc.blendEnable[0] = 1;  // source alpha, inverse source alpha
    desc.alphaTest = 1;
    desc.alphaRef = 0x40;
    BlendState* blend = device_->CreateBlendState(desc);
    Target t = PushTarget(4, 1);
    device_->ClearViewport(0, 0xFF000080u, 1.0f);
    SetPixelTransform(4, 1);
    const float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetPixelShaderConstant(device_, "TintColor", tint, 1);
    SetPixelShaderBoolConstant(device_, "TintEnable", 1);
    device_->SetTexture(0, texture);
    device_->SetSamplerState(0, sampler);
    device_->SetBlendState(blend);
    DrawTexturedQuad(-0.5f, -0.5f, 3.5f, 0.5f);
    std::vector<uint32_t> pixels = Read(t.target);
    EXPECT_EQ(pixels[0], 0xFFFF0000u);
    // 0.5 green over dark blue (0.5 of 0x80 blue): about 0x80 green, 0x40 blue.
    EXPECT_LE(ColorDistance(pixels[1], 0xC0008040u), 2) << std::hex << pixels[1];
    EXPECT_EQ(pixels[2], 0xFF000080u);  // discarded
    // The tint is a named pixel constant: half the white texel.
    const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    SetPixelShaderConstant(device_, "TintColor", half, 1);
    device_->SetBlendState(device_->default_blend_state());
    DrawTexturedQuad(-0.5f, -0.5f, 3.5f, 0.5f);
    EXPECT_LE(ColorDistance(Read(t.target)[3], 0xFF808080u), 1);
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(blend);
    RefCounted::Release(sampler);
    RefCounted::Release(texture);
}

TEST_F(GlDeviceTest, ConstantMacrosReadArraysStructuresAndBools) {
    CreatePrograms();
    static const ShaderConstantDesc members[] = {FloatConstant("Pos", 3), FloatConstant("Col", 4, 1, 3)};
    static const ShaderConstantDesc constants[] = {FloatConstant("Colors", 0, 3),
                                                   StructConstant("Light", 3, 2, members, 2),
                                                   BoolConstant("UseLight", 2)};
    static const char source[] = R"(
in vec4 bm_COLOR0;
void main() {
    vec4 color = UseLight ? vec4(Light.Col, Light.Pos.w) : Colors(2);
    bm_Output(color);
}
)";
    PixelShader* shader = device_->CreatePixelShader(MakeShaderCode(ShaderStage::Pixel, source, constants));
    ASSERT_NE(shader, nullptr);
    const float colors[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};  // third entry: green
    const float pos[4] = {0, 0, 0, 1};
    const float col[4] = {1, 0, 1, 0};
    SetPixelShaderConstant(device_, "Colors", colors, 3);
    SetPixelShaderConstant(device_, "Light.Pos", pos, 1);
    SetPixelShaderConstant(device_, "Light.Col", col, 1);
    Target t = PushTarget(2, 2);
    SetPixelTransform(2, 2);
    const ColoredVertex quad[6] = {{-0.5f, -0.5f, 0.5f, 0}, {1.5f, -0.5f, 0.5f, 0}, {-0.5f, 1.5f, 0.5f, 0},
                                   {1.5f, -0.5f, 0.5f, 0},  {1.5f, 1.5f, 0.5f, 0},  {-0.5f, 1.5f, 0.5f, 0}};
    device_->SetVertexDeclaration(programs_.coloredLayout);
    device_->SetVertexShader(programs_.coloredVertex);
    device_->SetPixelShader(shader);
    device_->DrawUserPrimitives(0, 2, quad, sizeof(ColoredVertex));
    EXPECT_EQ(Read(t.target)[0], 0xFF00FF00u);
    SetPixelShaderBoolConstant(device_, "UseLight", 1);
    device_->DrawUserPrimitives(0, 2, quad, sizeof(ColoredVertex));
    EXPECT_EQ(Read(t.target)[0], 0xFFFF00FFu);
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(shader);
}

// On llvmpipe (both sides of a branch run) a pixel program's bool switches
// are fixed in a copy of the program for each combination a draw sets: the
// pixels are those of the run-time switch, each combination is linked once,
// and the copy's text holds the switch as a constant. Elsewhere one program
// reads the switch at run time.
TEST_F(GlDeviceTest, APixelProgramsSwitchesAreFixedInACopyPerCombinationOnLlvmpipe) {
    CreatePrograms();
    static const ShaderConstantDesc constants[] = {FloatConstant("Colors", 0, 2),
                                                   BoolConstant("UseSecond", 3)};
    static const char source[] = R"(
in vec4 bm_COLOR0;
void main() {
    bm_Output(UseSecond ? Colors(1) : Colors(0));
}
)";
    const ShaderCode code = MakeShaderCode(ShaderStage::Pixel, source, constants);
    PixelShader* shader = device_->CreatePixelShader(code);
    ASSERT_NE(shader, nullptr);
    const float colors[8] = {0, 1, 0, 1, 0, 0, 1, 1};  // green, then blue
    SetPixelShaderConstant(device_, "Colors", colors, 2);
    Target t = PushTarget(2, 2);
    SetPixelTransform(2, 2);
    const ColoredVertex quad[6] = {{-0.5f, -0.5f, 0.5f, 0}, {1.5f, -0.5f, 0.5f, 0}, {-0.5f, 1.5f, 0.5f, 0},
                                   {1.5f, -0.5f, 0.5f, 0},  {1.5f, 1.5f, 0.5f, 0},  {-0.5f, 1.5f, 0.5f, 0}};
    device_->SetVertexDeclaration(programs_.coloredLayout);
    device_->SetVertexShader(programs_.coloredVertex);
    device_->SetPixelShader(shader);
    const bool fixed = GetGlBackendInfo(device_->backend())->switchesInProgram;
    EXPECT_EQ(fixed, GetGlBackendInfo(device_->backend())->renderer.find("llvmpipe") != std::string::npos);
    const uint64_t linkedBefore = GetGlBackendStats(device_->backend())->programsLinked;
    const struct {
        uint32_t on;
        uint32_t colour;
    } draws[] = {{0, 0xFF00FF00u}, {1, 0xFF0000FFu}, {0, 0xFF00FF00u}, {1, 0xFF0000FFu}};
    for (const auto& d : draws) {
        SetPixelShaderBoolConstant(device_, "UseSecond", d.on);
        device_->DrawUserPrimitives(0, 2, quad, sizeof(ColoredVertex));
        EXPECT_EQ(Read(t.target)[0], d.colour) << d.on;
    }
    const uint64_t linked = GetGlBackendStats(device_->backend())->programsLinked - linkedBefore;
    EXPECT_EQ(linked, fixed ? 2u : 1u);
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(shader);

    const std::string text = gl::BuildShaderSource(code);
    const std::vector<std::pair<std::string, uint32_t>> switches = {{"UseSecond", 3}};
    EXPECT_NE(text.find("#define UseSecond (bm_PB["), std::string::npos);
    const std::string on = gl::FixSwitches(text, switches, 1u);
    const std::string off = gl::FixSwitches(text, switches, 0u);
    EXPECT_NE(on.find("\n#define UseSecond true\n"), std::string::npos);
    EXPECT_NE(off.find("\n#define UseSecond false\n"), std::string::npos);
    EXPECT_EQ(off.find("#define UseSecond ("), std::string::npos);
}

TEST_F(GlDeviceTest, ClearIgnoresTheWriteMasks) {
    device_->SetColorWriteMask(0);
    device_->ClearViewport(0, 0xFF00FF00u, 1.0f);
    EXPECT_EQ(Read(device_->back_buffer())[0], 0xFF00FF00u);
    device_->SetColorWriteMask(0xF);
}

// A comparison sampler reads a depth texture as the device's depth textures
// sample: 1 where the reference is at most the texel's depth. At a texel's
// centre every driver gives that texel's answer; between a shadowed and a lit
// texel the linear filter blends the answers, but how wide that blend is GL
// leaves to the driver (the nearest texel, 2 x 2 or wider), so all that holds
// everywhere is a step that rises steadily from one to the other. A plain
// sampler of another program reads the same texture as depths again.
TEST_F(GlDeviceTest, AComparisonSamplerComparesAndFiltersDepths) {
    CreatePrograms();
    static const ShaderConstantDesc compareConstants[] = {ShadowSamplerConstant("DepthMap", 7),
                                                          FloatConstant("Lookup", 0)};
    static const char compareSource[] = R"(
uniform sampler2DShadow DepthMap;
void main() {
    bm_Output(vec4(texture(DepthMap, Lookup.xyz), 0.0, 0.0, 1.0));
}
)";
    static const ShaderConstantDesc plainConstants[] = {SamplerConstant("DepthMap", 7),
                                                        FloatConstant("Lookup", 0)};
    static const char plainSource[] = R"(
uniform sampler2D DepthMap;
void main() {
    bm_Output(vec4(texture(DepthMap, Lookup.xy).r, 0.0, 0.0, 1.0));
}
)";
    const ShaderCode compareCode = MakeShaderCode(ShaderStage::Pixel, compareSource, compareConstants);
    EXPECT_EQ(ComparisonStages(compareCode), 1u << 7);
    EXPECT_EQ(ComparisonStages(MakeShaderCode(ShaderStage::Pixel, plainSource, plainConstants)), 0u);
    PixelShader* compare = device_->CreatePixelShader(compareCode);
    PixelShader* plain =
        device_->CreatePixelShader(MakeShaderCode(ShaderStage::Pixel, plainSource, plainConstants));
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(plain, nullptr);

    // A 2 x 1 depth texture: 0.25 on the left texel, 0.75 on the right.
    Texture* depthTexture =
        device_->CreateTexture(2, 1, 1, kFormatD24X8, ResourceUsage::DepthTexture, nullptr, 0);
    ASSERT_NE(depthTexture, nullptr);
    DepthSurface* depth = depthTexture->GetDepthSurface();
    ASSERT_NE(depth, nullptr);
    Target colour = PushTarget(2, 1);
    DepthSurface* keptDepth = device_->GetBoundDepthSurface();
    device_->SetDepthSurface(depth);
    device_->CommitState();
    device_->Clear(Viewport{0, 0, 1, 1, 0.0f, 1.0f}, 1, 0, 0.25f);
    device_->Clear(Viewport{1, 0, 1, 1, 0.0f, 1.0f}, 1, 0, 0.75f);
    PopTarget(&colour);
    device_->SetDepthSurface(keptDepth);
    RefCounted::Release(keptDepth);

    SamplerState* linear = device_->CreateSamplerState(SamplerDesc{});
    device_->SetTexture(7, depthTexture);
    device_->SetSamplerState(7, linear);
    Target t = PushTarget(1, 1);
    SetPixelTransform(1, 1);
    const ColoredVertex quad[6] = {{-0.5f, -0.5f, 0.5f, 0}, {0.5f, -0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0.5f, 0},
                                   {0.5f, -0.5f, 0.5f, 0},  {0.5f, 0.5f, 0.5f, 0},  {-0.5f, 0.5f, 0.5f, 0}};
    auto lookup = [&](PixelShader* shader, float u, float reference) {
        const float row[4] = {u, 0.5f, reference, 0.0f};
        SetPixelShaderConstant(device_, "Lookup", row, 1);
        device_->SetVertexDeclaration(programs_.coloredLayout);
        device_->SetVertexShader(programs_.coloredVertex);
        device_->SetPixelShader(shader);
        device_->DrawUserPrimitives(0, 2, quad, sizeof(ColoredVertex));
        return static_cast<int>((Read(t.target)[0] >> 16) & 0xFFu);
    };
    struct Case {
        float u;
        float reference;
        int red;  // 255 lit, 0 shadowed
    };
    const Case cases[] = {
        {0.25f, 0.2f, 255}, {0.25f, 0.3f, 0},  // the left texel's centre
        {0.75f, 0.7f, 255}, {0.75f, 0.8f, 0},  // the right texel's centre
        {0.5f, 0.1f, 255},  {0.5f, 0.9f, 0},   // halfway, both texels agreeing
    };
    for (const Case& c : cases) {
        const int red = lookup(compare, c.u, c.reference);
        EXPECT_NEAR(red, c.red, 1) << c.u << " " << c.reference;
        // Another program with a plain sampler reads the depth itself.
        EXPECT_NEAR(lookup(plain, 0.25f, 0.0f), 64, 2);
    }
    // Reference 0.5: the left texel shadowed, the right one lit.
    int previous = -1;
    for (int step = 0; step <= 8; ++step) {
        const float u = 0.25f + 0.0625f * static_cast<float>(step);
        const int red = lookup(compare, u, 0.5f);
        if (step == 0) {
            EXPECT_NEAR(red, 0, 1);
        }
        if (step == 8) {
            EXPECT_NEAR(red, 255, 1);
        }
        EXPECT_GE(red, previous) << u;
        previous = red;
    }
    PopTarget(&t);
    device_->UnbindAll();
    RefCounted::Release(linear);
    RefCounted::Release(depth);
    RefCounted::Release(depthTexture);
    RefCounted::Release(compare);
    RefCounted::Release(plain);
}

}  // namespace
}  // namespace bm
