#pragma once
// The replay camera director: where race view 0 stands during a replay.
// Either the orbit camera that the viewer steers around the followed car
// during a rewind, or one of the replay camera modes: the recorded race
// camera (0), trackside cameras that stand beside the track and turn
// smoothly after the car (1 to 4), road cameras ahead of and behind the car
// (5, 6), a camera circling the car (7) and the stunt-camera path of a crash
// replay (14). When the viewer has not chosen a mode, the trackside cameras
// change by themselves with a weighted random pick.
//
// Main thread only.

#include <cstdint>
#include <span>

#include "platform/input/input.h"

namespace bm {

class LevelGeometry;
struct RenderView;
struct ReplayCameraSample;
struct StuntCameraPath;
struct StuntCameraSequence;
struct StuntCarPose;
struct TrackPosition;
struct TrackRoads;

inline constexpr int32_t kReplayCameraRecorded = 0;
inline constexpr int32_t kReplayCameraLowTrackside = 4;
inline constexpr int32_t kReplayCameraRoadAhead = 5;
inline constexpr int32_t kReplayCameraRoadBehind = 6;
inline constexpr int32_t kReplayCameraCircling = 7;
inline constexpr int32_t kReplayCameraStuntPath = 14;

struct ReplayAutoCamera {
    int32_t Counter = 0;
    int32_t Mode = 0;
};

// The director's values, kept across replays (the table of automatic picks,
// the circling angle and the last mode are never reset).
struct ReplayDirector {
    int32_t LastMode = -1;  // -1 after the orbit camera; a change is a cut
    int32_t AnchorSegment = 0;
    int32_t EntrySegment = 0;
    float Angles[3] = {};  // yaw (0 ... 2 pi), pitch, roll of the trackside camera
    float Rates[3] = {};   // radians per second
    float PreviousErrors[3] = {};
    float Zoom = 1.0f;
    float ZoomTarget = 1.0f;
    float CircleAngle = 0.0f;
    ReplayAutoCamera AutoTable[4] = {{1, 1}, {2, 3}, {3, 4}, {4, 2}};
    bool Orbit = false;
    float OrbitAnchor[3] = {};
    int32_t FollowMode = 2;      // 2: the anchor moves with the car; 0: it stays
    float OrbitDistance = 0.0f;  // asked for by the viewer; 0 or less: not set
};

// The car the replay follows.
struct ReplayFollowedCar {
    float Position[3] = {};
    const TrackPosition* Track = nullptr;  // null: no track position
    float Radius = 1.0f;                   // of its collision shape
    bool HasTrailer = false;
    float TrailerRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float TrailerRadius = 0.0f;
};

// What one placement reads besides the director.
struct ReplayCameraInputs {
    RenderView* View = nullptr;                    // race view 0
    const ReplayCameraSample* Recorded = nullptr;  // the current frame's race camera
    const TrackRoads* Track = nullptr;             // null or empty: no track segments
    ReplayFollowedCar Car;
    float FrameTime = 0.0f;
    // The frame time of the previous frame, the trackside cameras' step.
    float PreviousFrameTime = 0.0f;
    float PlayPosition = 0.0f;
    float PlaySpeed = 1.0f;
    bool RewindPlayback = false;
    bool ModeChosen = false;               // the viewer chose the mode
    const LevelGeometry* Level = nullptr;  // null: nothing to collide with
    MouseValues Mouse;
    bool DebugKeys = false;
    // The stunt-camera path of mode 14 and its sequence; null: the view
    // stays as it is in that mode.
    const StuntCameraPath* StuntPath = nullptr;
    StuntCameraSequence* Stunt = nullptr;
    std::span<const StuntCarPose> Cars;
};

// Places race view 0 for the replay frame in the given mode (which the
// trackside cameras may change by an automatic pick; without track segments
// modes 1 to 6 become 0). Sets the view's and the global cut flag on a camera
// cut. Returns the time scale of the next frame: 1, or the stunt key's.
float UpdateCamera(ReplayDirector& director, int32_t& mode, const ReplayCameraInputs& in);

// The next automatic trackside mode (1 ... 4), one draw of SimpleRandom.
int32_t PickAutoCameraMode(ReplayDirector& director);

// The orbit camera around the director's anchor; cut: the view jumped.
void UpdateOrbitCamera(ReplayDirector& director, const ReplayCameraInputs& in, bool cut);

// Heading (0 ... 2 pi, from +z towards +x) of a direction; pi for one
// without a horizontal part.
float HeadingOf(float x, float z);

}  // namespace bm
