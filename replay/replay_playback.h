#pragma once
// The in-race playback: the rewind that the player asks for (and the action
// replays the race schedules) plays the rings of the running race. While it
// runs the simulation stands still and every frame puts the world into the
// recorded state at the play position (ApplyFrame); when the viewer leaves,
// or the closing fade ends, the world takes back exactly the state it had
// at the end of the last race frame.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/vec3.h"
#include "replay/action_replay_watch.h"
#include "replay/replay.h"
#include "replay/replay_overlay.h"
#include "replay/replay_props.h"
#include "vehicles/deformation_history.h"

namespace bm {

struct ActionReplayRequest;
class LevelGeometry;
struct LoosePropPool;
struct TrainTable;
struct HeliTable;
struct TrafficRecord;

// The keyboard of one frame as the input poll left it.
struct ReplayKeys {
    bool Event = false;  // a key went down or a character was typed
    uint8_t Typed = 0;   // the character typed, 0 none
    int32_t Key = 0;     // the virtual key pressed, 0 none
};

// The live records the playback writes, and what the frame reads of the
// race around it.
struct ReplayTargets {
    std::optional<ReplayCars> Cars;  // none: no cars
    RoadState* Roads = nullptr;
    TrailerTables* Trailers = nullptr;
    LoosePropPool* LooseProps = nullptr;
    LoosePropRestPoses* RestPoses = nullptr;  // where objects that came loose start; null none
    RenderView* View = nullptr;               // race view 0
    const LevelGeometry* Level = nullptr;     // the orbit camera's obstacles; null none
    MouseValues Mouse;                        // as the input poll left it
    bool DebugKeys = false;
    ReplayKeys Keys;
    bool HudOff = false;         // the HUD was switched off by its race key
    bool ButtonsLoaded = false;  // the control panel's button atlas is there
    float Gravity = 12.0f;       // of the effects' motion rules
    // The race's camera sequence, which the stunt-path camera (mode 14)
    // flies; null: none.
    StuntCameraSequence* Stunt = nullptr;
    // The trains and helicopters the playback places (their live values
    // kept in their own records while a rewind plays); null: none.
    TrainTable* Trains = nullptr;
    HeliTable* Helis = nullptr;
    // The traffic cars the playback places, with their signals, engine
    // speed and siren time (which their sounds follow); null: none.
    TrafficRecord* Traffic = nullptr;
};

// What the playback overwrites of a car, kept to be put back.
struct ReplayCarKept {
    float Pos[3];
    float Rot[9];
    uint32_t Flags;
    uint8_t SirenOn;
    int32_t SirenState;
    uint16_t LightFlags;
    float SuspensionTravel[kReplayCarWheels];
    float WheelAngle[kReplayCarWheels];
    float WheelOrientation[kReplayCarWheels][4];
    uint8_t WheelOnGround[kReplayCarWheels];
    float SteerActual;
    float SteerTarget;
    float WheelSteer[4];
    float Throttle;
    float Brake;
    float EngineRpm;
    int32_t Segment;
    float PartAngles[kReplayMaxParts][3];
    uint16_t PartPanes[kReplayMaxParts];
    DentMeshCopy Dents;  // only when the dent history lacks the live mesh
};

struct ReplayTrailerKept {
    Vec3 Position;
    Mat3 Rotation;
    float Orientation[4];
    float WheelLength[kReplayTrailerWheels];
    float WheelSpin[kReplayTrailerWheels];
    float WheelOrientation[kReplayTrailerWheels][4];
    uint8_t WheelOnGround[kReplayTrailerWheels];
    float PartAngles[kReplayMaxParts][3];
    uint16_t PartPanes[kReplayMaxParts];
    DentMeshCopy Dents;
};

// What the playback overwrites of a traffic car, kept to be put back.
struct ReplayTrafficKept {
    uint8_t Active;
    uint8_t Wrecked;
    float Position[3];
    Mat3 Orientation;
    float Gas;
    float Brake;
    float EngineRpm;
    float SteerTarget;
    float SteerCurrent;
    float WheelAngleLeft;
    float WheelAngleRight;
    uint8_t Signals[6];
    float SirenTime;
    float IndicatorPhase;
    float DirtLevel;
    float WheelSuspension[kReplayCarWheels];
    float WheelSpinAngle[kReplayCarWheels];
    float WheelOrientation[kReplayCarWheels][4];
    uint8_t WheelOnGround[kReplayCarWheels];
    uint8_t WheelDetached[kReplayCarWheels];
    float PartAngles[kReplayMaxParts][3];
    uint16_t PartPanes[kReplayMaxParts];
    DentMeshCopy Dents;
};

struct ReplayPlayState {
    bool RewindPlayback = false;
    float PlayPosition = 0.0f;  // seconds of recording shown
    float PlayStart = 0.0f;
    float PlayEnd = 0.0f;
    float PlaySpeed = 1.0f;  // recording seconds per rendered second
    int32_t FrameNumber = 0;
    float FrameTime = 0.0f;
    float Fraction = 0.0f;  // of the last applied frame between frames n and n + 1
    bool PositionMoved = false;
    bool Ending = false;  // the closing 0.75 s play
    bool Leave = false;   // the viewer asked to go back to the race
    int32_t CameraMode = 0;
    bool ModeChosen = false;  // the viewer chose the camera mode
    int32_t FollowedCar = 0;
    float PreviousFrameTime = 0.0f;  // of the previous replay frame (0 on the first)
    float TimeScale = 1.0f;          // asked by the stunt-camera path for the next frame
    bool Paused = false;
    bool ControlsUsed = false;  // a panel button was used: typed keys work, the end holds
    ReplayPanel Panel;
    bool HudVisible = true;
    float HudFade = 0.0f;  // of the 2D drawing, with its colour (alpha byte only)
    uint32_t HudFadeColour = 0;
    int32_t RecordedAtStart = 0;  // frames recorded when the rewind began
    int64_t CloudsAtStart = 0;    // cloud records when the rewind began
    // Decoded frames n and n + 1 and their blend.
    std::unique_ptr<ReplaySnapshot> SlotA;
    std::unique_ptr<ReplaySnapshot> SlotB;
    std::unique_ptr<ReplaySnapshot> Current;
    std::unique_ptr<LoosePropFrame> PropsA;
    std::unique_ptr<LoosePropFrame> PropsB;
    std::unique_ptr<LoosePropFrame> PropsCurrent;
    // The live state, kept by the first replay frame before it applies
    // anything; the return to the race puts it back.
    bool Kept = false;
    std::vector<ReplayCarKept> KeptCars;
    std::vector<ReplayTrailerKept> KeptTrailers;
    std::vector<ReplayTrafficKept> KeptTraffic;
    std::unique_ptr<ReplayPropsKept> KeptProps;
    float KeptViewPosition[3] = {};
    float KeptViewRotation[9] = {};
    float KeptViewProjection = 0.0f;
};

// The frame number and fraction of a play position (frame n at fraction 0
// shows recorded frame n).
int32_t PlayFrameNumber(float position);

// What holds the action replays and the rewind back.
struct ActionReplayHold {
    bool OnCancelPending = false;  // a mission script's on-cancel function waits
    bool SplitRace = false;        // the race was set up as a split-screen race
};

// Starts the in-race playback: rewindSeconds back from the newest frame
// (or from the request's start time), not before the oldest frame whose
// records are all held. Nothing happens with fewer than 10 frames
// recorded, or while the hold says so. Returns whether the playback started.
[[nodiscard]] bool EnterRewind(Replay& replay, ReplayPlayState& play, ReplayState& clock,
                               ActionReplayRequest& request, int32_t rewindSeconds,
                               const ActionReplayHold& hold = {});

// Puts the world into the recorded state at the play position.
void ApplyFrame(Replay& replay, ReplayPlayState& play, const ReplayTargets& targets);

// The live clouds of the play position from the cloud ring: the newest
// 2048 of those recorded before the rewind began.
void RebuildReplayClouds(const ReplayRings& rings, const ReplayPlayState& play, float gravity);

// Keeps what ApplyFrame overwrites (the first replay frame) and puts it back
// (the return to the race).
void KeepLiveState(ReplayPlayState& play, const ReplayTargets& targets);
void RestoreLiveState(ReplayPlayState& play, const ReplayTargets& targets);

// What the replay frame needs of the race frame around it: the world's
// per-frame looks, the views drawn and the race sound.
class ReplayFrameHost {
public:
    // Once the recorded state is in place, before anything is drawn: the
    // race frame's updates of how the world looks (the shade of the cars,
    // trailers and traffic, the brake lights' glow, the scenery that moves
    // on its paths) for a frame of frameTime, and the scene's animation
    // clock moved by clockStep (the play speed times the frame time when
    // the play position moved in the previous advance, else 0).
    virtual void UpdateWorld(float frameTime, float clockStep) = 0;
    virtual void DrawViews(float frameTime) = 0;
    virtual void UpdateSound() = 0;
    // The 2D quads of the overlay; null: the overlay is not drawn.
    virtual ReplayOverlayCanvas* OverlayCanvas() { return nullptr; }
    // The frame export: whether it is on, this frame's image, and off.
    virtual bool Exporting() const { return false; }
    virtual void ExportFrame() {}
    virtual void StopExport() {}

protected:
    ~ReplayFrameHost() = default;
};

// One replay frame: the world at the play position and its looks brought
// up to date, the recorded camera, the views drawn, the advance; at the end
// of the range (the closing 0.75 s played) or on the leave request, the
// return to the race.
void RunReplayFrame(Replay& replay, ReplayPlayState& play, ReplayState& clock, float frameTime,
                    const ReplayTargets& targets, ReplayFrameHost* host);

// Once per simulation step: counts down a scheduled replay and enters the
// playback when one is due and a frame was recorded; otherwise the
// player's spree and crash watchers run (watch).
void UpdateActionReplay(Replay& replay, ReplayPlayState& play, ReplayState& clock,
                        ActionReplayRequest& request, float stepTime, bool actionReplaysOn,
                        int32_t rewindSeconds, const ActionReplayHold& hold = {},
                        const ActionReplayWatch& watch = {});

// Forgets what was scheduled (the cool-down starts again) and disarms the
// player's spree watcher; player may be null.
void CancelActionReplay(ActionReplayRequest& request, CarContactState* player);

// Schedules an action replay (camera mode, delay in seconds, start time on
// the race clock); mode 0 with delay 0 is the player's rewind. Dropped
// while an on-cancel function is pending.
void RequestActionReplay(ActionReplayRequest& request, int32_t cameraMode, float delay, float startTime,
                         const ActionReplayHold& hold = {});

}  // namespace bm
