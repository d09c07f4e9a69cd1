#pragma once
// The duration of the current frame or simulation step in seconds, written
// by the race frame entry and read by the simulation, the effects, the
// scripted moves, the path objects and the sound.
//
// Main thread only.

namespace bm {

struct FrameTimeState {
    float FrameTime = 0.0f;
};

// The one record of the process.
FrameTimeState& CurrentFrameTime();

}  // namespace bm
