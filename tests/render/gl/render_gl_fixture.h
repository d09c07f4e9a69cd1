#pragma once
// The graphics start-up on the OpenGL backend with a hidden window, and the
// helpers of the pixel tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "platform/log.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/log_capture.h"

namespace bm::test {

class RenderGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        ResetConfigForTesting();
        Config.Xres = kWidth;
        Config.Yres = kHeight;
        Config.Windowed = true;
        Config.ShadowMapSize = 256;
        Config.CubeMapSize = 16;
        SetLogObserver(&logCapture_);
        window_ = GlWindow::Create(kWidth, kHeight);
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        started_ = LoadStdTextures(std::move(backend), windows_);
    }

    void TearDown() override {
        if (CurrentRenderDevice != nullptr) {
            EXPECT_EQ(CheckGlErrors(CurrentRenderDevice->backend()), 0u);
            ShutdownGraphics();
        }
        window_.reset();
        SetLogObserver(nullptr);
        ExposureRestart = false;
        ResetConfigForTesting();
    }

    // The log as one text.
    std::string Log() const {
        std::string text;
        for (const std::string& line : log_)
            text += line;
        return text;
    }

    // Pixels of a surface as B, G, R, A bytes, rows from the top.
    std::vector<uint8_t> Read(RenderTarget* target) {
        CurrentRenderDevice->CommitState();
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(
            ReadSurfacePixels(CurrentRenderDevice->backend(), target->backend_surface().get(), &bytes));
        return bytes;
    }

    std::vector<std::string> log_;
    LogToVector logCapture_{log_};
    std::unique_ptr<GlWindow> window_;
    FakeWindowSystem windows_;
    bool started_ = false;
};

}  // namespace bm::test
