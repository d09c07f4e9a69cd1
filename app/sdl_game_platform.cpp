/*
 * Supplies the game with its OpenGL, SDL input and SDL sound backends; the render backend is built
 * on MainWindow, so that window must be created beforehand.
 */
#include "app/sdl_game_platform.h"

#include "audio/sdl/sdl_audio_output.h"
#include "gfx/gl/gl_backend.h"
#include "platform/sdl/sdl_input_backend.h"
#include "platform/sdl/sdl_window.h"

namespace bm {

std::unique_ptr<RenderBackend> SdlGamePlatform::CreateRenderBackend() {
    return CreateGlBackend(MainWindow);
}

std::unique_ptr<InputBackend> SdlGamePlatform::CreateInputBackend() {
    return CreateSdlInputBackend();
}

std::unique_ptr<AudioOutput> SdlGamePlatform::CreateAudioOutput() {
    return CreateSdlAudioOutput();
}

}  // namespace bm
