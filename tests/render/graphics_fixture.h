#pragma once
// The graphics start-up on the recording backend, with the message box and
// the flags of the lost-device recovery under the test's control.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/recording/recording_backend.h"
#include "platform/config.h"
#include "platform/window/window_state.h"
#include "race/race_loader.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "tests/support/fake_window_system.h"

namespace bm::test {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        backend_ = nullptr;
        failDeviceCreation_ = false;
        QuitRequested = false;
        DeviceResetFailed = false;
        ExposureRestart = false;
        RaceReady = 0;
    }

    void TearDown() override {
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
        QuitRequested = false;
        DeviceResetFailed = false;
        ExposureRestart = false;
        RaceReady = 0;
        ResetConfigForTesting();
    }

    // Starts the graphics and forgets the calls of the start-up and the
    // exposure restart its first post chain raised.
    void Start() {
        ASSERT_TRUE(LoadStdTextures(MakeBackend(), windows_));
        ASSERT_NE(backend_, nullptr);
        backend_->ClearCalls();
        ExposureRestart = false;
    }

    static std::unique_ptr<RenderBackend> MakeBackend() {
        auto backend = std::make_unique<RecordingBackend>();
        if (failDeviceCreation_) backend->FailNext(Call::CreateDevice);
        backend_ = backend.get();
        return backend;
    }

    static inline RecordingBackend* backend_ = nullptr;
    static inline bool failDeviceCreation_ = false;
    FakeWindowSystem windows_;
    std::vector<std::string>& messages_ = windows_.messages;
};

// The values of a pixel or vertex program constant of the device; null when
// no program declares it.
inline const float* PixelValues(const char* name) {
    ShaderConstant* c = CurrentRenderDevice->pixel_constants()->Find(name);
    return c != nullptr ? c->values : nullptr;
}
inline const float* VertexValues(const char* name) {
    ShaderConstant* c = CurrentRenderDevice->vertex_constants()->Find(name);
    return c != nullptr ? c->values : nullptr;
}

}  // namespace bm::test
