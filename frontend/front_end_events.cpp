#include "frontend/front_end_events.h"

#include "frontend/apply_options.h"
#include "frontend/front_end.h"

namespace bm {
namespace {
FrontEndEventDispatcher g_dispatcher = nullptr;
}

void PostFrontEndEvent(const char* name, int32_t argument) {
    if (CurrentFrontEnd == nullptr) return;
    CurrentFrontEnd->Events.push_back(FrontEndEvent{name != nullptr ? name : "", argument});
}

void FrontEndEventSink::ApplyOptions(bool skipSound) {
    if (CurrentFrontEnd != nullptr && CurrentFrontEnd->Options != nullptr)
        bm::ApplyOptions(*CurrentFrontEnd->Options, CurrentFrontEnd->Setup, skipSound);
}

void SetFrontEndEventDispatcher(FrontEndEventDispatcher dispatcher) {
    g_dispatcher = dispatcher;
}

FrontEndEventDispatcher GetFrontEndEventDispatcher() {
    return g_dispatcher;
}

}  // namespace bm
