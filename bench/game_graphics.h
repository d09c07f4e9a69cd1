#pragma once
// The game's graphics start-up on OpenGL in a hidden window or on the
// recording backend, for the benchmarks that measure through the device
// layer, and a window system without a window.

#include <memory>
#include <utility>

#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/recording/recording_backend.h"
#include "platform/config.h"
#include "platform/window/window_system.h"
#include "render/render_frame.h"

namespace bm::bench {

class NoWindows final : public WindowSystem {
public:
    bool PumpMessage() override { return false; }
    void PumpPendingMessages() override {}
    void ShowErrorMessage(const char*, const char*) override {}
    void ShowPointer(bool) override {}
};

// Default settings with the window's size, windowed; `configure` changes
// more settings before the start-up reads them. `ok` when the device and
// its resources stand; the graphics are shut down at the end.
struct GameGraphics {
    std::unique_ptr<GlWindow> window;
    NoWindows windows;
    bool ok = false;

    GameGraphics(int width, int height) : GameGraphics(width, height, [] {}) {}
    template <typename Configure>
    GameGraphics(int width, int height, Configure configure) {
        ResetConfigForTesting();
        Config.Xres = width;
        Config.Yres = height;
        Config.Windowed = true;
        configure();
        window = GlWindow::Create(width, height);
        if (!window) return;
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
        if (!backend) return;
        ok = LoadStdTextures(std::move(backend), windows);
    }
    ~GameGraphics() {
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
    }
    GameGraphics(const GameGraphics&) = delete;
    GameGraphics& operator=(const GameGraphics&) = delete;
};

// Whether the recording backend keeps the calls it receives after the
// start-up.
enum class Calls { Kept, Dropped };

// The same start-up on the recording backend (default settings; `configure`
// changes more before the start-up reads them).
struct RecordingGraphics {
    NoWindows windows;
    RecordingBackend* recording = nullptr;
    bool ok = false;

    explicit RecordingGraphics(Calls calls) : RecordingGraphics(calls, [] {}) {}
    template <typename Configure>
    RecordingGraphics(Calls calls, Configure configure) {
        ResetConfigForTesting();
        configure();
        auto owned = std::make_unique<RecordingBackend>();
        recording = owned.get();
        ok = LoadStdTextures(std::move(owned), windows);
        if (ok && calls == Calls::Dropped) recording->set_recording(false);
    }
    ~RecordingGraphics() {
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
    }
    RecordingGraphics(const RecordingGraphics&) = delete;
    RecordingGraphics& operator=(const RecordingGraphics&) = delete;
};

}  // namespace bm::bench
