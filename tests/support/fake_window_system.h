#pragma once
// A window system without a window (tests): counts the pumps, keeps the
// message boxes as "caption|text" and the pointer state, lists the modes it
// is given and keeps the main window's placements.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/window_system.h"

namespace bm::test {

class FakeWindowSystem final : public WindowSystem {
public:
    bool PumpMessage() override {
        ++pumps;
        if (pendingMessages <= 0) return false;
        --pendingMessages;
        return true;
    }
    void PumpPendingMessages() override {
        while (PumpMessage()) {
        }
    }
    void ShowErrorMessage(const char* caption, const char* text) override {
        messages.push_back(std::string(caption) + "|" + text);
    }
    void ShowPointer(bool show) override { pointerShown = show; }
    bool ListScreenModes(std::vector<ScreenMode>& listed, ScreenMode& desktopMode) override {
        listed = modes;
        desktopMode = desktop;
        return !modes.empty();
    }
    void PlaceMainWindow(int32_t width, int32_t height, bool fullScreen, bool centre) override {
        placements.push_back({width, height, fullScreen, centre});
    }

    struct Placement {
        int32_t width;
        int32_t height;
        bool fullScreen;
        bool centre;
    };

    int pendingMessages = 0;  // PumpMessage answers true this many times
    int pumps = 0;
    std::vector<std::string> messages;
    bool pointerShown = true;
    std::vector<ScreenMode> modes;  // the display's modes; none: the display cannot be asked
    ScreenMode desktop;
    std::vector<Placement> placements;
};

}  // namespace bm::test
