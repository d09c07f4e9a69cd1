#pragma once
// The graphics start-up on the OpenGL backend with a hidden window, and the
// helpers of the pixel tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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

// Colours of the pixel tests' expectations, as doubles.
struct Rgba {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

inline Rgba operator+(const Rgba& x, const Rgba& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
inline Rgba operator*(double k, const Rgba& x) {
    return {k * x.r, k * x.g, k * x.b, k * x.a};
}

inline double Luminance(const Rgba& c) {
    return c.r * 0.331 + c.g * 0.464 + c.b * 0.205;
}

// Half floats (round to nearest) of finite values in the half range.
inline uint16_t Half(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const float a = std::fabs(v);
    if (a < 6.103515625e-05f) {  // below the smallest normal half: a multiple of 2^-24
        return static_cast<uint16_t>(sign | static_cast<uint32_t>(std::lround(a * 16777216.0f)));
    }
    std::memcpy(&bits, &a, 4);
    const uint32_t exponent = ((bits >> 23) & 0xFFu) - 127 + 15;
    uint32_t half = (exponent << 10) | ((bits >> 13) & 0x3FFu);
    const uint32_t rest = bits & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0)) ++half;
    return static_cast<uint16_t>(sign | half);
}

// A 64-bit half-float texture (or a 32-bit two-channel one for G16R16F) of
// the given texels, rows from the top.
inline Texture* HalfTexture(uint32_t width, uint32_t height, uint32_t format,
                            const std::vector<float>& values) {
    std::vector<uint16_t> halves;
    halves.reserve(values.size());
    for (float v : values)
        halves.push_back(Half(v));
    const uint32_t channels = format == kFormatG16R16F ? 2 : 4;
    TextureLevelData level{halves.data(), static_cast<int32_t>(width * channels * 2),
                           static_cast<uint32_t>(halves.size() * 2)};
    return CurrentRenderDevice->CreateTexture(width, height, 1, format, ResourceUsage::Immutable, &level, 0);
}

}  // namespace bm::test
