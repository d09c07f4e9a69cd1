#pragma once
// A window system without a window (tests): counts the pumps, keeps the
// message boxes as "caption|text" and the pointer state.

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

    int pendingMessages = 0;  // PumpMessage answers true this many times
    int pumps = 0;
    std::vector<std::string> messages;
    bool pointerShown = true;
};

}  // namespace bm::test
