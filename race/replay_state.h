#pragma once
// The replay's clocks and modes as the rest of the game reads them: the race
// time on the recorder's clock, the time of the race being played back, and
// whether a replay plays or records. The replay recorder and player write
// the record; the sound stamps and replays its events with it.
//
// Main thread only.

#include <cstdint>

namespace bm {

struct ReplayState {
    // Race time in seconds on the recorder's clock; the recorder adds the
    // frame time after each simulation step while no replay plays. Sound
    // events and scripted-move keys are stamped with it.
    float RaceClock = 0.0f;
    // Seconds of the played-back race; the replay playback advances it.
    float ReplayTime = 0.0f;
    // Replay mode: 1 while the replay frame runs, else 0.
    int32_t ReplayPlaying = 0;
    // True while the recorder records.
    uint8_t ReplayRecording = 0;
    // Set by the replay frame when ReplayTime moved in this frame; clear
    // while the replay is paused or held at either end of the recording.
    uint8_t ReplayMoving = 0;
};

// The one record of the process.
ReplayState& CurrentReplayState();

}  // namespace bm
