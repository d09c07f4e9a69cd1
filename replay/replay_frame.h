#pragma once
// The replay frame's controls: the typed keys, the control panel's keys,
// the orbit keys, the advance of the play position and the view's motion
// samples. RunReplayFrame (replay/replay_playback.h) runs them in order.
//
// Main thread only.

#include <cstdint>

#include "replay/replay_playback.h"

namespace bm {

// The range the play position may take: the play range, or in camera mode
// 14 without the orbit camera the race's stunt-camera sequence (stunt; null:
// the play range).
struct ReplayRange {
    float Low = 0.0f;
    float High = 0.0f;
};
ReplayRange PlayRange(const Replay& replay, const ReplayPlayState& play, const StuntCameraSequence* stunt);

// Steps 3 to 7 of the frame without the leave request: the typed keys
// (once a panel button was used), the panel keys (buttonsLoaded: the
// button atlas is there) and the orbit keys. carCount: cars that F2 walks.
void HandleReplayKeys(Replay& replay, ReplayPlayState& play, const ReplayKeys& keys, bool buttonsLoaded,
                      int32_t carCount, const float followedCar[3], RenderView* view,
                      const StuntCameraSequence* stunt);

// The advance of the play position (nothing while paused). Returns true
// when the race resumes (the end of the closing part reached).
bool AdvancePlayPosition(Replay& replay, ReplayPlayState& play, float frameTime, bool& stopExport,
                         const StuntCameraSequence* stunt);

// The view's motion for motion blur and the sound: samples in game units
// per second of recording time, none while paused or after a cut.
void UpdateReplayViewMotion(RenderView& view, const ReplayPlayState& play, float frameTime);

// The global fade of the 2D drawing (the closing 0.75 s fades it out).
void UpdateReplayHudFade(ReplayPlayState& play);

}  // namespace bm
