#pragma once
// The race's one request for an in-race playback: the player's rewind and
// the action replays the race schedules. The replay reads and clears it
// once per simulation step; the car control and the race rules write it.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct ActionReplayRequest {
    // The replay camera mode the playback starts in (0: the player's own
    // rewind).
    int32_t CameraMode = 0;
    // Seconds until a scheduled replay starts; not above 0: none scheduled.
    float Countdown = -1.0f;
    // The race clock the playback starts at; 0: the "Rewind" seconds back.
    float StartTime = 0.0f;
    // The playback starts at the first step after a frame was recorded.
    bool Start = false;
    // Seconds since the last playback was entered or a request cancelled.
    float CoolDown = 0.0f;
    // The player asked for the rewind.
    bool PlayerRewind = false;
};

ActionReplayRequest& CurrentActionReplay();

}  // namespace bm
