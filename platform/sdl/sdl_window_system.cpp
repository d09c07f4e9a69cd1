/*
 * Forwards the interface's calls to the free functions of bm and holds no state, so every instance
 * acts on the same queue and window.
 */
#include "platform/sdl/sdl_window_system.h"

#include "platform/sdl/sdl_pump.h"
#include "platform/sdl/sdl_window.h"

namespace bm {

bool SdlWindowSystem::PumpMessage() {
    // Without bm:: the name would find this member and call itself forever.
    return bm::PumpMessage();
}

void SdlWindowSystem::PumpPendingMessages() {
    bm::PumpPendingMessages();
}

void SdlWindowSystem::ShowErrorMessage(const char* caption, const char* text) {
    bm::ShowErrorMessage(caption, text);
}

void SdlWindowSystem::ShowPointer(bool show) {
    bm::ShowPointer(show);
}

bool SdlWindowSystem::ListScreenModes(std::vector<ScreenMode>& modes, ScreenMode& desktop) {
    return ListDisplayModes(modes, desktop);
}

void SdlWindowSystem::PlaceMainWindow(int32_t width, int32_t height, bool fullScreen, bool centre) {
    bm::PlaceMainWindow(width, height, fullScreen, centre);
}

}  // namespace bm
