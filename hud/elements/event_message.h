#pragma once
// Event messages: the short animated notices of a race screen - a plate, an
// animated icon and either one text or a title with a counting number and a
// unit. Each is an element tagged 'evnt'; the messages of a screen queue in
// list order: a new one is attached behind the last event message (or the
// countdown), waits for its start delay and for its predecessor to be far
// enough into its blend-out, then blends in, holds, blends out and deletes
// itself. Looks and times come from the event description.
//
// Main thread.

#include <cstdint>

#include "hud/core/hud.h"

namespace bm {

struct HudElementData;
struct EventIconDescription;

enum class EventState : int32_t { Waiting = 0, BlendingIn = 1, Holding = 2, BlendingOut = 3 };
inline constexpr int32_t kEventModeSingleText = 0;
inline constexpr int32_t kEventModeTitleAndValue = 1;
inline constexpr int32_t kEventSoundsOn = 1;       // ticks, success and failure sounds
inline constexpr int32_t kEventSoundsCluster = 2;  // the cluster's speed-marker message (silent)
inline constexpr float kEventBoxUnplaced = 12345.0f;

class HudEventMessage final : public HudElement {
public:
    explicit HudEventMessage(const HudElementData* data);

    void Reset() override;
    void Update(float dt) override;
    void Draw() override;

    int32_t mode = kEventModeSingleText;
    int32_t soundKind = 0;
    int32_t result = 0;  // 0 none, 1 success, 2 failure
    int32_t lastResult = 0;
    int32_t icon = 0;  // 0 the wheel icon, 1 the star icon
    char text[256] = {};
    char unitText[32] = {};
    int32_t value = 0;
    int32_t shownValue = 0;
    EventState state = EventState::Waiting;
    bool stateSoundPlayed = false;
    bool holdUntilResult = false;
    float stateTime = 0.0f;  // in Waiting: the start delay left
    float valueBlendTimer = 0.0f;
    float tickTimer = 0.0f;
    float pendingDelta = 0.0f;  // the part of a value change not counted yet
    int32_t iconFrame = 0;
    float iconFrameTime = 0.0f;
    float holdTime = 0.0f;

    void SetText(const char* newText);
    void SetUnitText(const char* newText);
    // The number drawn: value + the rounded pending part.
    int32_t DisplayedValue() const;

private:
    const EventIconDescription& IconDescription() const;
    void Place();
    void UpdateValue(float dt);

    const HudElementData* data_;
};

// The element a new event message of the screen follows: its last event
// message, else its countdown, else none (the head).
HudElement* EventQueueEnd(const HudScreen& screen);
// Attaches the message at the queue end of the screen; deletes it and
// returns null when that fails.
HudEventMessage* QueueEventMessage(HudEventMessage* message, HudScreen& screen);
// A plain message with the text (at most 255 characters) at the screen's
// queue end; null when it could not be attached.
HudEventMessage* ShowEventText(const HudElementData& data, HudScreen& screen, const char* text,
                               int32_t icon = 0, float delay = 0.0f);

namespace Hud {
// The race rules' fixed event (text column 1164 of the UI texts) on the
// screen; null when it could not be attached.
HudEventMessage* ShowEvent(const HudElementData& data, HudScreen& screen);
}  // namespace Hud

}  // namespace bm
