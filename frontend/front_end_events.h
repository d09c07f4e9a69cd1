#pragma once
// Named events that the race and the scripts post for the front end; the
// main loop hands each to the dispatcher once per frame.

#include <cstdint>
#include <string>

#include "race/race_interfaces.h"

namespace bm {

class FrontEnd;

struct FrontEndEvent {
    std::string name;
    int32_t argument = 0;
};

// Appends an event to the queue of the current front end (nothing when there
// is none).
void PostFrontEndEvent(const char* name, int32_t argument);

// Race control's events go into the front end's queue.
class FrontEndEventSink final : public RaceEventSink {
public:
    void PostEvent(const char* name, int32_t argument) override { PostFrontEndEvent(name, argument); }
    // The options of the current front end (nothing without one).
    void ApplyOptions(bool skipSound) override;
};

// The dispatcher that receives every drained event. Null until the event
// handling of the menu pages is in place; the drain then only discards.
using FrontEndEventDispatcher = void (*)(FrontEnd& frontEnd, const std::string& name, int32_t argument);
void SetFrontEndEventDispatcher(FrontEndEventDispatcher dispatcher);
FrontEndEventDispatcher GetFrontEndEventDispatcher();

}  // namespace bm
