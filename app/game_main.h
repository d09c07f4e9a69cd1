#pragma once
// The game's life between the creation of the main window and its
// destruction: the start-up chain, the front end's main loop and the shutdown
// chain, each a fixed list of named steps.

#include <memory>
#include <span>

#include "app/game_args.h"
#include "audio/audio_output.h"
#include "frontend/front_end.h"
#include "gfx/backend.h"
#include "platform/input/input_backend.h"
#include "platform/step_chain.h"
#include "platform/window/window_system.h"

namespace bm {

// What the game runs on. WinMain makes the one of the real game (SDL window,
// OpenGL device, SDL input, SDL sound); tests make theirs with the recording
// device.
class GamePlatform {
public:
    virtual ~GamePlatform() = default;
    virtual WindowSystem& Windows() = 0;
    // The backend of the render device; null when none can be made.
    virtual std::unique_ptr<RenderBackend> CreateRenderBackend() = 0;
    // The backend of the input devices; null for a game without input.
    virtual std::unique_ptr<InputBackend> CreateInputBackend() = 0;
    // The sound output; null for a game without sound.
    virtual std::unique_ptr<AudioOutput> CreateAudioOutput() = 0;
};

// The start-up and shutdown chains. Of the start-up steps only the graphics
// start can fail, which ends the start-up at once.
std::span<const NamedStep> StartupSteps();
std::span<const NamedStep> ShutdownSteps();

// Runs the start-up steps in order on the platform (the last one is the front
// end's main loop), then the shutdown steps; true. Returns false early,
// without shutting anything down, when the graphics start fails (the render
// device cannot be made). The observer hears of every step of both chains,
// the listener of every presented frame. The arguments choose the race the
// front end starts (null: the defaults).
[[nodiscard]] bool GameMain(GamePlatform& platform, StepObserver* observer = nullptr,
                            FrameListener* listener = nullptr, const GameArgs* args = nullptr);

}  // namespace bm
