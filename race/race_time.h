#pragma once
// The race time of the race rules: seconds since the race start, advanced by
// the frame time while the race clock runs. The race rules write it; the
// grass wind reads it (during replay playback the wind reads the replay's
// time instead, race/replay_state.h).
//
// Main thread only.

namespace bm {

struct RaceTimeState {
    float RaceTime = 0.0f;
};

// The one record of the process.
RaceTimeState& CurrentRaceTime();

}  // namespace bm
