#pragma once
// The duration of the current frame or simulation step in seconds, written
// by the race frame entry and read by the simulation, the effects, the
// scripted moves, the path objects and the sound; and the factor of the next
// frame's time, which the race camera and the replay frame may set for one
// frame (the race frame entry puts it back to 1 after every use).
//
// Main thread only.

namespace bm {

struct FrameTimeState {
    float FrameTime = 0.0f;
    float TimeScale = 1.0f;  // never below 0.001 when set
};

// The one record of the process.
FrameTimeState& CurrentFrameTime();

}  // namespace bm
