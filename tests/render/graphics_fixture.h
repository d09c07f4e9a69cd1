#pragma once
// The graphics start-up on the recording backend, with the message box and
// the flags of the lost-device recovery under the test's control.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/recording/recording_backend.h"
#include "platform/config.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window_state.h"
#include "race/race_loader.h"
#include "render/lost_device.h"
#include "render/render_frame.h"

namespace bm::test {

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetConfigForTesting();
        backend_ = nullptr;
        failDeviceCreation_ = false;
        messages_.clear();
        QuitRequested = false;
        DeviceResetFailed = false;
        ExposureRestart = false;
        RaceReady = 0;
        SetRenderBackendFactory(&MakeBackend);
        SetMessageBoxHandler(&TakeMessage);
    }

    void TearDown() override {
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
        SetRenderBackendFactory(nullptr);
        SetMessageBoxHandler(nullptr);
        QuitRequested = false;
        DeviceResetFailed = false;
        ExposureRestart = false;
        RaceReady = 0;
        ResetConfigForTesting();
    }

    // Starts the graphics and forgets the calls of the start-up.
    void Start() {
        ASSERT_TRUE(LoadStdTextures());
        ASSERT_NE(backend_, nullptr);
        backend_->ClearCalls();
    }

    static std::unique_ptr<RenderBackend> MakeBackend() {
        auto backend = std::make_unique<RecordingBackend>();
        if (failDeviceCreation_) backend->FailNext(Call::CreateDevice);
        backend_ = backend.get();
        return backend;
    }

    static void TakeMessage(const char* caption, const char* text) {
        messages_.push_back(std::string(caption) + "|" + text);
    }

    static inline RecordingBackend* backend_ = nullptr;
    static inline bool failDeviceCreation_ = false;
    static inline std::vector<std::string> messages_;
};

}  // namespace bm::test
