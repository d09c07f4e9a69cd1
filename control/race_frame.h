#pragma once
// The race frame entry: the one call through which the front end's main loop
// drives a race, in every iteration of the loop, with or without a loaded
// race. It finishes a load that the loader has completed or failed, measures
// the frame time once (kept in FrameTimeState, race/frame_time.h, for the
// routines that still read it there), builds the frame's context
// (control/race_frame_context.h) and runs one of the three frames: the race
// frame, the in-race-menu frame or the replay frame. It does not present;
// the main loop does.
//
// The frame time is the mean of the last two frame intervals times the time
// scale, at most 0.2 s; the first two frames after a completed load last at
// most 0.03 s (an interval above 30 ms is remembered as 30 ms); while frames
// are captured every frame lasts exactly TimeScale x 0.04 s. While a menu
// page with a full-screen background covers the race nothing runs and no
// time passes.
//
// The race frame runs the race keys, the simulation step, the visual
// updates, the race cameras (control/race_cameras.h), the race views
// (control/race_views.h), the replay clock, the frame capture
// and the watch for a lost controller; the in-race-menu frame and the replay
// frame do nothing yet.
//
// Thread rule: main thread only.

#include <cstdint>

namespace bm {

class Clock;
struct RaceFrameContext;
struct RaceLeaveLinks;
struct RaceSession;
struct SimulationStepInputs;
struct WorldPassInputs;

// What the frame entry asks of the program around it.
class RaceFrameHost {
public:
    virtual ~RaceFrameHost() = default;
    // A load has completed (not a replay load): the game options go into the
    // race before "LoadReadyRace" is posted.
    virtual void ApplyOptions() {}
    // The inputs of this frame's simulation step (controllers, options, the
    // ground under the wheels); the default is a step without controllers.
    virtual const SimulationStepInputs* StepInputs() { return nullptr; }
    // The step has run (its force feedback goes to the controllers).
    virtual void StepDone() {}
    // ---- The race keys and the menu over the race
    // The virtual-key code of the keyboard key pressed in this frame; 0
    // none.
    virtual int32_t KeyPressed() { return 0; }
    // The front end's click sound (the UI root's sound name and volume).
    virtual void PlayClickSound() {}
    // The engine menu of a controller and the in-race menu; by default the
    // handlers of control/leave_race.h with the session's events and texts
    // (leave).
    virtual void OpenEngineMenu(const RaceLeaveLinks& leave, int32_t controller);
    virtual void OpenInRaceMenu(const RaceLeaveLinks& leave);
    // F5 moved the player to another input slot: the game options keep it.
    virtual void RememberInputSlot(int32_t /*slot*/) {}
    // F11: the picture of the frame (render/screenshots.h by default).
    virtual void TakeScreenshot();
    // The race goes on after a menu: the game options' input slot after
    // they took the slot the front end's input state selected; 0 ... 3, or
    // -1 when the options name none.
    virtual int32_t ResumeInputSlot() { return -1; }
    // The options' part of the world passes' inputs (picture options, the
    // cars' draw distance ...); the race frame fills the rest.
    virtual void FillWorldInputs(WorldPassInputs& /*inputs*/) {}
    // Whether a controller is still connected (the lost-controller watch).
    virtual bool ControllerConnected(int32_t /*controller*/) { return true; }
    // Whether this frame draws the race's views; when not, they are only
    // prepared, as without a device (the race rules read which cars were in
    // view), and the race runs as it would drawn.
    virtual bool DrawsViews() { return true; }
};

// The frame entry's own state.
struct RaceFrameState {
    uint32_t LastFrameStamp = 0;     // ms of the previous call that measured a frame
    uint32_t PreviousInterval = 0;   // ms measured by that call
    int32_t StartFrameCount = 0;     // frames since the last completed load, 0 ... 2
    float PreviousFrameTime = 0.0f;  // FrameTime before this frame (in capture: this frame's)
    uint8_t FrameCapture = 0;        // frames are captured: each lasts a fixed time
    uint8_t ReplayRanLast = 0;       // the last frame run was the replay frame
    float PortCheckDelay = 0.0f;     // no test for lost controllers before it ran out
    uint32_t FramesRun = 0;          // frames run since the program start
    uint8_t PostWarmedUp = 0;        // this load's loading page ran the post-processing once
    uint8_t FramesAfterLoad = 0;     // race frames since the last completed load, counted up to 8
};
RaceFrameState& CurrentRaceFrame();

// One iteration's race frame entry, with the session's services: its frame
// clock (null: the system clock), its host (null: nothing is asked), the
// front end's events ("LoadReadyRace", "BadDisc") and the race event text
// of its text database.
void RunRaceModeFrame(const RaceSession& session);

// The frame time of one measured frame: the interval is nowMs minus the last
// stamp (modulo 2^32); updates the stamp, the previous interval, the start
// frame counter, the previous frame time and TimeScale as the frame entry
// does, and returns the new frame time.
float MeasureFrameTime(RaceFrameState& frame, uint32_t nowMs);

// The milliseconds of a clock, modulo 2^32, as the frame entry reads them.
uint32_t FrameClockMs(bm::Clock& clock);

// What the end of a load (on the loader's clock, which is the frame's in the
// game) and the synchronous reload do so that the next frame measures a
// sensible interval: the stamp becomes now and the previous interval 20 ms.
void RestartFrameClock(uint32_t nowMs);

// One frame of a live race: camera 0 current, the host's race keys, then,
// unless a menu is over the race, the simulation step with the host's inputs
// and the visual updates; the race camera of each view's car, the
// views drawn (without a render device only their CPU work), the replay
// clock advanced by the frame time (as the recorder will), the captured
// frame while frames are captured, and the lost-controller watch. The
// context's frame time is the frame's; the step takes the context.
void RunRaceFrame(const RaceSession& session, const RaceFrameContext& context);

}  // namespace bm
