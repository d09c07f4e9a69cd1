#include "frontend/front_end.h"

#include <new>

#include "platform/clock.h"
#include "platform/sdl/sdl_pump.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window_state.h"

namespace bm {

FrontEnd* CurrentFrontEnd = nullptr;

namespace {
FramePresentedObserver g_framePresentedObserver = nullptr;
}

uint32_t FrameStepMilliseconds(uint32_t elapsed) {
    return elapsed > 500 ? 100 : elapsed;
}

void SetFramePresentedObserver(FramePresentedObserver observer) {
    g_framePresentedObserver = observer;
}

FrontEnd::FrontEnd() : Input(new (std::nothrow) UiInput) {}

FrontEnd::~FrontEnd() = default;

void FrontEnd::Run() {
    Settle();
    while (RunFrame()) {
    }
}

void FrontEnd::Settle() {
    PumpPendingMessages();
    lastFrameTime_ = MillisecondClock();
}

bool FrontEnd::RunFrame() {
    // Time step.
    const uint32_t now = MillisecondClock();
    const float dt = static_cast<float>(FrameStepMilliseconds(now - lastFrameTime_)) * 0.001f;
    lastFrameTime_ = MillisecondClock();
    static_cast<void>(dt);  // the widget passes take it once the toolkit is in

    DrainEvents();

    // Frame: poll the input (which handles the pending window messages).
    PumpPendingMessages();

    Present();
    return !QuitRequested;
}

void FrontEnd::DrainEvents() {
    const FrontEndEventDispatcher dispatcher = GetFrontEndEventDispatcher();
    while (!Events.empty()) {
        // A deque keeps references to its elements valid across push_back, so
        // the dispatcher may post further events while it handles this one.
        const FrontEndEvent& event = Events.front();
        if (dispatcher != nullptr) dispatcher(*this, event.name, event.argument);
        Events.pop_front();
    }
}

void FrontEnd::PumpPendingMessages() {
    while (PumpMessage()) {
    }
}

void FrontEnd::Present() {
    PresentWithoutDevice();
    ++framesPresented_;
    if (g_framePresentedObserver != nullptr) g_framePresentedObserver(framesPresented_);
}

}  // namespace bm
