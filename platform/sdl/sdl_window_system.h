#pragma once
// The window system of the game on SDL: the message pump of sdl_pump.h and
// the message box and pointer of sdl_window.h behind the WindowSystem
// interface. The program makes one and hands it down.

#include "platform/window/window_system.h"

namespace bm {

class SdlWindowSystem final : public WindowSystem {
public:
    bool PumpMessage() override;
    void PumpPendingMessages() override;
    void ShowErrorMessage(const char* caption, const char* text) override;
    void ShowPointer(bool show) override;
    bool ListScreenModes(std::vector<ScreenMode>& modes, ScreenMode& desktop) override;
    void PlaceMainWindow(int32_t width, int32_t height, bool fullScreen, bool centre) override;
};

}  // namespace bm
