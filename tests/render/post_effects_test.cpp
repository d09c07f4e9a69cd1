#include "render/post_effects.h"

#include <gtest/gtest.h>

#include "camera/render_view.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/shader_set.h"
#include "render/std_textures.h"
#include "tests/render/graphics_fixture.h"

namespace bm {
namespace {

using test::GraphicsTest;

uint32_t IdOf(const TextureBase* texture) {
    return texture != nullptr && texture->base_texture() ? texture->base_texture()->id() : 0;
}

const float* PixelValues(const char* name) {
    ShaderConstant* c = CurrentRenderDevice->pixel_constants()->Find(name);
    return c != nullptr ? c->values : nullptr;
}

TEST_F(GraphicsTest, TheFirstPostProcessingStartsTheExposuresAndClearsTheNewChain) {
    Start();
    ExposureRestart = true;  // as the start-up's chain left it
    RenderDevice* device = CurrentRenderDevice;
    device->SetRenderTarget(0, device->back_buffer());
    ApplyPostEffects(0);
    // Ten start values, one composite.
    const auto draws = backend_->CallsOf(Call::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 11u);
    EXPECT_FALSE(ExposureRestart);
    // The chain's other targets start black.
    const auto clears = backend_->CallsOf(Call::Clear);
    EXPECT_EQ(clears.size(), 2u * kBloomLevelCount + static_cast<size_t>(RenderTargets.LuminanceCount) +
                                 kGlareTargetCount + kFlareTargetCount);
    for (const RecordedCall& clear : clears)
        EXPECT_EQ(clear.args[2], 0);  // transparent black
    const float* init = PixelValues("InitExpValue");
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init[0], 0.0f);
    EXPECT_EQ(init[3], 1.0f);
    // The back buffer is bound again for the composite.
    EXPECT_EQ(device->render_target(0), device->back_buffer());

    // Again: the composite alone.
    backend_->ClearCalls();
    ApplyPostEffects(0);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 1u);
    EXPECT_EQ(backend_->Count(Call::Clear), 0u);
}

TEST_F(GraphicsTest, TheCompositeReadsItsStagesAndTintsOnlyWithTheScenariosColourMask) {
    Start();
    ExposureRestart = false;
    RenderDevice* device = CurrentRenderDevice;
    Texture* mask = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    Texture* mapMask = device->CreateTexture(4, 4, 1, kFormatA8R8G8B8, ResourceUsage::Managed, nullptr, 0);
    RenderTargets.CurrentExposure[2] = 1;
    CurrentView->map = false;

    PostEffectInputs inputs;
    inputs.ColorMask = mask;
    inputs.ColorMaskMap = mapMask;
    inputs.ColBlend = 0.75f;
    ComposeFinalImage(IntRect{0, 0, 800, 600}, 2, inputs);
    const RenderTargetSet& t = RenderTargets;
    EXPECT_EQ(backend_->bound_pixel_shader(), Shaders.PixelPrograms[85]->backend_shader()->id());
    EXPECT_EQ(backend_->bound_vertex_shader(), Shaders.VertexPrograms[44]->backend_shader()->id());
    EXPECT_EQ(backend_->bound_texture(0), IdOf(t.SceneTexture));
    EXPECT_EQ(backend_->bound_texture(1), IdOf(mask));
    EXPECT_EQ(backend_->bound_texture(2), IdOf(t.ExposureTargets[5].texture));  // view 2's current one
    EXPECT_EQ(backend_->bound_texture(3), IdOf(t.GlareTargets[0].texture));
    EXPECT_EQ(backend_->bound_texture(4), IdOf(t.FlareTargets[0].texture));
    EXPECT_EQ(backend_->bound_texture(5), IdOf(t.BloomLevels[0][0].texture));
    EXPECT_EQ(PixelValues("ColBlendMul")[3], 0.75f);
    const auto draws = backend_->CallsOf(Call::DrawPrimitiveUP);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], static_cast<int64_t>(PrimitiveType::TriangleFan));
    EXPECT_EQ(draws[0].args[2], 32);

    // The map view takes the map's mask.
    CurrentView->map = true;
    ComposeFinalImage(IntRect{0, 0, 800, 600}, 0, inputs);
    EXPECT_EQ(backend_->bound_texture(1), IdOf(mapMask));
    // Without "ColorMask.TGA" there is no tint in any view, and a map view
    // without its own mask binds a mask of alpha 0.
    inputs.ColorMask = nullptr;
    inputs.ColorMaskMap = nullptr;
    ComposeFinalImage(IntRect{0, 0, 800, 600}, 0, inputs);
    EXPECT_EQ(PixelValues("ColBlendMul")[3], 0.0f);
    EXPECT_EQ(backend_->bound_texture(1), IdOf(StdTextures.SolidClearTexture));
    CurrentView->map = false;
    RenderTargets.CurrentExposure[2] = 0;
    RefCounted::Release(mask);
    RefCounted::Release(mapMask);
}

TEST_F(GraphicsTest, WithoutTheSceneTextureThePostProcessingDrawsNothing) {
    Start();
    ReleaseSceneTargets();
    ExposureRestart = true;
    ApplyPostEffects(0);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 0u);
    EXPECT_TRUE(ExposureRestart);
}

TEST(CompositeQuad, TexelCentresOfTheViewRectangle) {
    ScreenQuadVertex q[4];
    BuildCompositeQuad(IntRect{100, 50, 300, 250}, 400, 300, q);
    // bottom-left, top-left, top-right, bottom-right
    EXPECT_EQ(q[0].x, -1.0f);
    EXPECT_EQ(q[0].y, -1.0f);
    EXPECT_EQ(q[2].x, 1.0f);
    EXPECT_EQ(q[2].y, 1.0f);
    EXPECT_FLOAT_EQ(q[0].u0, 100.5f / 400.0f);
    EXPECT_FLOAT_EQ(q[0].v0, 250.5f / 300.0f);
    EXPECT_FLOAT_EQ(q[1].v0, 50.5f / 300.0f);
    EXPECT_FLOAT_EQ(q[2].u0, 300.5f / 400.0f);
    EXPECT_EQ(q[0].u1, 0.0f);
    EXPECT_EQ(q[0].v1, 1.0f);
    EXPECT_EQ(q[2].u1, 1.0f);
    EXPECT_EQ(q[2].v1, 0.0f);
    EXPECT_EQ(q[3].color, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace bm
