#pragma once
// The watchers that schedule action replays of the player's car: a spree of
// scenery knocked loose, and a crash (a sudden change of speed or a hard hit
// on traffic) whose replay the crash camera path shows from a clear
// viewpoint beside the vehicles.
//
// Main thread only (the simulation step).

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class LevelGeometry;
struct ActionReplayHold;
struct ActionReplayRequest;
struct CarContactState;
struct CarMotion;
struct PositionHistory;
struct StuntCameraLinks;
struct StuntCameraPath;

// The position of a path at a time: (0, 0, 0) for an empty path, the first
// key's before it, the last key's at or after it, else the linear blend of
// the last key before the time and the key after it.
Vec3 SampleKeyPath(const PositionHistory& path, float time);

// What the crash camera path is built from.
struct CrashPathInputs {
    const PositionHistory* Player = nullptr;
    const PositionHistory* Partner = nullptr;  // the vehicle hit; null: none
    float MomentTime = 0.0f;                   // the replay clock when the crash began
    float GameClock = 0.0f;                    // now
    const LevelGeometry* Level = nullptr;      // what blocks the view; null: nothing
};

// Builds the camera keys around the crash into path (times relative to the
// returned start, the moment time - 1 s): a dolly beside the vehicles'
// smoothed path, on the first side that gives a clear view of them, kept at
// a distance from them. Draws from the program's random stream. Returns
// false (and leaves no usable path) when neither side is clear, the path
// has fewer than two keys, or the key array cannot grow.
[[nodiscard]] bool BuildCrashCameraPath(const CrashPathInputs& in, StuntCameraPath& path, float& start);

// What the watchers read of the race.
struct ActionReplayWatch {
    // The player's car: the contacts the watchers keep and the motion they
    // read; either null: nothing is watched.
    CarContactState* Player = nullptr;
    const CarMotion* PlayerMotion = nullptr;
    int32_t CrashPoints = 160;  // the crash strength a hit must reach ("ReplayCrashPoints")
    float BlinkTimer = 0.0f;    // positive while the player's car blinks after a placing
    const LevelGeometry* Level = nullptr;
    const StuntCameraLinks* Stunt = nullptr;  // to end a running camera sequence; null: no links
};

// One step of the two watchers of the player's car (after the request's
// countdown). The spree: armed at 20 knocks, a replay of mode 5 once the
// car is placed again after more than 5 s since the last one. The crash: a
// moment begins at a change of speed of 80 km/h or more (or by the crash
// response), a weak hit drops it, and 2.5 s after it began the crash path
// is built and a replay of mode 14 starts from it.
void WatchActionReplays(ActionReplayRequest& request, float gameClock, float stepTime,
                        const ActionReplayWatch& watch, const ActionReplayHold& hold);

}  // namespace bm
