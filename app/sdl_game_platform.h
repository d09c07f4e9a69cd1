#pragma once
// The platform of the real game: the SDL window system, the OpenGL render
// device on the main window, the SDL input devices and the SDL sound output.
// The one place that decides which backends the game runs on.

#include "app/game_main.h"
#include "platform/sdl/sdl_window_system.h"

namespace bm {

class SdlGamePlatform final : public GamePlatform {
public:
    WindowSystem& Windows() override { return windows_; }
    std::unique_ptr<RenderBackend> CreateRenderBackend() override;
    std::unique_ptr<InputBackend> CreateInputBackend() override;
    std::unique_ptr<AudioOutput> CreateAudioOutput() override;

private:
    SdlWindowSystem windows_;
};

}  // namespace bm
