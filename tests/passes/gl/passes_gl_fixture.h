#pragma once
// The graphics start-up on OpenGL with a hidden window of a test's size
// (software GL when headless), the world state reset around each case, and
// helpers for textures and targets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/passes/passes_fixture.h"
#include "tests/support/fake_window_system.h"

namespace bm::test {

class PassesGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        ResetWorldState();
    }

    void TearDown() override {
        ResetWorldState();
        if (target_ != nullptr) {
            CurrentRenderDevice->PopRenderTarget();
            CurrentRenderDevice->SetDepthSurface(CurrentRenderDevice->default_depth_surface());
        }
        for (Texture*& t : textures_)
            ReleaseAndClear(t);
        ReleaseAndClear(target_);
        ReleaseAndClear(targetTexture_);
        ReleaseAndClear(depth_);
        if (CurrentRenderDevice != nullptr) {
            EXPECT_EQ(CheckGlErrors(CurrentRenderDevice->backend()), 0u);
            ShutdownGraphics();
        }
        window_.reset();
        Graphics.LinkPairsAfterStart = false;
        ExposureRestart = false;
        ResetConfigForTesting();
    }

    // The graphics start-up at a screen size; false (the case skips) without
    // a GL context. As in the game, the shader set's pairs are not linked by
    // the start-up: a draw links the pair it binds, so a case compiles only
    // the programs it draws with (render_gl's shader set cases compile and
    // link the whole set on each driver).
    bool StartGraphics(int32_t width, int32_t height) {
        Graphics.LinkPairsAfterStart = true;
        Config.Xres = width;
        Config.Yres = height;
        Config.Windowed = true;
        Config.ShadowMapSize = 256;
        Config.CubeMapSize = 16;
        Config.AntiAlias = 0;
        window_ = GlWindow::Create(width, height);
        if (!window_) return false;
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) return false;
        EXPECT_TRUE(LoadStdTextures(std::move(backend), windows_));
        return CurrentRenderDevice != nullptr;
    }

    // A texture of A8R8G8B8 texels (ARGB words, rows from the top), sRGB
    // reads when asked; released by the fixture.
    Texture* MakeTexture(uint32_t width, uint32_t height, const std::vector<uint32_t>& texels, bool srgb,
                         int32_t levels = 1) {
        const TextureLevelData level{texels.data(), static_cast<int32_t>(width * 4),
                                     static_cast<uint32_t>(texels.size() * 4)};
        Texture* t = CurrentRenderDevice->CreateTexture(width, height, levels,
                                                        kFormatA8R8G8B8 | (srgb ? kFormatSrgbBit : 0u),
                                                        ResourceUsage::Immutable, &level, 0);
        textures_.push_back(t);
        return t;
    }

    // An A8R8G8B8 render target of the size with a depth surface, pushed on
    // the device.
    void PushTarget(uint32_t width, uint32_t height) {
        RenderDevice* device = CurrentRenderDevice;
        targetTexture_ =
            device->CreateTexture(width, height, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
        target_ = targetTexture_->GetRenderTargetSurface(0);
        depth_ = device->CreateDepthSurface(width, height, 0);
        device->PushRenderTarget(target_);
        device->SetDepthSurface(depth_);
    }

    Picture ReadTarget(RenderTarget* target) {
        CurrentRenderDevice->CommitState();
        Picture p;
        p.width = target->width();
        p.height = target->height();
        EXPECT_TRUE(
            ReadSurfacePixels(CurrentRenderDevice->backend(), target->backend_surface().get(), &p.bgra));
        return p;
    }

    std::unique_ptr<GlWindow> window_;
    FakeWindowSystem windows_;
    std::vector<Texture*> textures_;
    Texture* targetTexture_ = nullptr;
    RenderTarget* target_ = nullptr;
    DepthSurface* depth_ = nullptr;
};

// Scales v to unit length (v must not be zero).
inline void Normalise(float v[3]) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
}

}  // namespace bm::test
