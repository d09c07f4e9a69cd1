#pragma once
// The game's graphics on OpenGL (the software renderer when headless) for a
// headless race run (tools/race_run/race_run.h): a hidden window of the
// run's size, the GL backend, the standard textures and the program set.
// Header only: a test or benchmark that uses it links bm_gfx_gl itself.

#include <cstdint>
#include <memory>
#include <utility>

#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "render/render_frame.h"
#include "tests/support/fake_window_system.h"
#include "tools/race_run/race_run.h"

namespace bm::test {

class GlRaceGraphics final : public race_run::RaceRunGraphics {
public:
    // The window's size (the recording runs draw 640 x 480, which the race
    // cameras' projection follows) and the shadow map's (0: the setting's).
    GlRaceGraphics(int32_t width, int32_t height, int32_t shadowMapSize = 0)
        : width_(width), height_(height), shadowMapSize_(shadowMapSize) {}
    ~GlRaceGraphics() override { Stop(); }
    GlRaceGraphics(const GlRaceGraphics&) = delete;
    GlRaceGraphics& operator=(const GlRaceGraphics&) = delete;

    bool Start() override {
        Config.Xres = width_;
        Config.Yres = height_;
        Config.Windowed = true;
        Config.AntiAlias = 0;
        if (shadowMapSize_ > 0) Config.ShadowMapSize = shadowMapSize_;
        window_ = GlWindow::Create(width_, height_);
        if (!window_) return false;
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window(), backendOptions);
        if (backend == nullptr || !LoadStdTextures(std::move(backend), windows_)) {
            Stop();
            return false;
        }
        return true;
    }
    // The frame presented, as the game's main loop does.
    void FrameDone() override { PresentFrame(); }
    void Stop() override {
        if (CurrentRenderDevice != nullptr && window_) ShutdownGraphics();
        window_.reset();
    }

    GlBackendOptions backendOptions;  // the backend's, taken at Start

private:
    int32_t width_;
    int32_t height_;
    int32_t shadowMapSize_;
    std::unique_ptr<GlWindow> window_;
    FakeWindowSystem windows_;
};

}  // namespace bm::test
