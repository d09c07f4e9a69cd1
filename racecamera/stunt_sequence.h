#pragma once
// The running stunt-camera sequence: its state, how it starts, advances,
// fades out and ends, and what it asks of the mission script through a small
// interface that the script layer implements ("StuntCamHasSuccessor",
// "OnStuntCameraDone"). Sequence time runs on the game clock (the replay's
// race clock, race/replay_state.h), so a time factor below 1 slows the
// flight too.
//
// Thread rule: main thread only.

#include <cstdint>
#include <optional>

#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarStepState;
struct RaceState;
struct RenderView;
struct StuntCameraKey;

// Script registry references: -2 not looked up, -1 none.
inline constexpr int32_t kNoStuntValue = -2;

// What a sequence asks of the mission script state.
class StuntCameraScript {
public:
    virtual ~StuntCameraScript() = default;
    // Calls "StuntCamHasSuccessor" with the stored value, protected; true
    // when it is a function that answered neither nil nor false. An error
    // goes to the log and counts as false.
    virtual bool HasSuccessor(int32_t valueRef) = 0;
    // Calls "OnStuntCameraDone" with the stored value (nil for a stored nil),
    // protected, when it is a function; an error goes to the log. The
    // function may start another sequence.
    virtual void CallDone(int32_t valueRef) = 0;
    // Releases the stored value's reference.
    virtual void Release(int32_t valueRef) = 0;
};

struct StuntCameraSequence {
    bool Running = false;
    float StartClock = 0.0f;  // game clock at the start
    float Time = 0.0f;        // sequence time at which the path is evaluated
    float StopAfter = -1.0f;  // seconds until a stop without notification; negative: not set
    int32_t ValueRef = kNoStuntValue;
    bool NoSuccessor = true;  // no other sequence will follow this one
    // The replay's orbit camera; a started sequence switches it off.
    bool ReplayOrbitCamera = false;
};

// The sequence a call starts, advances or ends, and what that touches
// besides it. The race owns its one sequence (race control hands it in).
struct StuntCameraLinks {
    StuntCameraSequence* Sequence = nullptr;  // null: no sequence (nothing runs, nothing starts)
    StuntCameraScript* Script = nullptr;      // null: no mission script state (the value counts as none)
    RenderView* View = nullptr;               // the current view, whose cut flag is set; null: none
    // The cars (whether each is in the race, and its blackout timer); none:
    // no car is touched.
    std::optional<CarPartsList<const CarCore, CarStepState>> Cars;
};

// Whether the links' sequence runs.
bool StuntCameraRunning(const StuntCameraLinks& links);

// Ends the running sequence. Without notification the value is released,
// the time and stop time reset, every active car's blackout above 1 set to 1
// (a fade-out in progress jumps to black and fades back in); with it
// "OnStuntCameraDone" gets the stored value and the stop time stays when the
// call started another sequence. Both set the view's cut flag and
// CameraCutFlag.
void FinishStuntCamera(bool notify, const StuntCameraLinks& links);

// Starts the sequence of the keys already in ActiveStuntCameraPath, stored
// value valueRef (kNoStuntValue for none): a stop time set before carries
// over, the start clock is the game clock, and the script is asked whether
// a successor follows (only when a value is stored).
void StartStuntCamera(int32_t valueRef, float gameClock, const StuntCameraLinks& links);

// "Play" of a script's camera object: its prepared keys (count as stored
// when the object was made) copied into ActiveStuntCameraPath, then
// StartStuntCamera. When the path cannot hold them it is left empty and
// nothing starts; false then.
[[nodiscard]] bool PlayStuntCamera(const StuntCameraKey* keys, int32_t count, int32_t valueRef,
                                   float gameClock, const StuntCameraLinks& links);

// "Stop": with seconds above 0 the sequence stops that much later;
// otherwise at once, without notification.
void StopStuntCamera(float seconds, bool haveSeconds, const StuntCameraLinks& links);

// The skip key: the time left is added to the race's phase timer and run
// clock, and the sequence ends without notification. Nothing without a
// sequence.
void SkipStuntCamera(RaceState& race, const StuntCameraLinks& links);

// The race frame's stop-time countdown, before the cameras: while the race
// is not being left, the path has keys and a stop time is set.
void CountDownStuntCameraStop(float frameTime, bool leaving, const StuntCameraLinks& links);

// The race camera's steps for a running sequence: sequence time, the end of
// the path (where the game clock stands for the moment at the end instant,
// so that a sequence started by "OnStuntCameraDone" joins without a gap).
// True when a sequence with keys remains to be shown at Time.
bool AdvanceStuntCamera(float& gameClock, float frameTime, bool leaving, const StuntCameraLinks& links);

// The closing fade of a shown sequence: without a successor the stop time
// becomes the time left; in its last second the followed car's blackout
// timer starts so that the screen is black when the sequence stops.
void StuntCameraFade(StuntCameraSequence& s, float& blackoutTimer);

}  // namespace bm
