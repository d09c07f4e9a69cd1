#pragma once
// The fly-by at the start of a race on a track: a path of 20 points along
// the track segments ahead of the player's car, turned at once into a
// stunt-camera sequence that flies back along the track toward the car at an
// even speed, high at first, low in the middle and rising again, and ends
// with a fade through black. The race clocks are set back by the flight's
// length so that the start waits for it; the skip key gives the rest back
// (SkipStuntCamera).
//
// Thread rule: the race start (on the loading thread while the main thread
// only shows the loading page, or on the main thread).

#include <cstdint>
#include <memory>

#include "racecamera/stunt_sequence.h"

namespace bm {

struct RaceState;
struct TrackRoads;

inline constexpr int32_t kFlyByPoints = 20;
inline constexpr float kFlyBySpeed = 200.0f;  // game units per second

struct FlyByPoint {
    float position[3] = {};   // game units: track segment position, smoothed, raised
    float direction[3] = {};  // to the next point (the last repeats the one before)
    bool marked = false;      // the segment's road flag is set
    float length = 0.0f;      // of the direction
    float roll = 0.0f;
    float pitch = 0.0f;  // downward pitch of the camera, radians
};

struct FlyByPath {
    std::unique_ptr<FlyByPoint[]> points;  // kFlyByPoints while active
    bool active = false;
    float speed = kFlyBySpeed;
};

// What the path is built from.
struct FlyByInputs {
    const TrackRoads* Track = nullptr;  // null or empty: no fly-by
    int32_t PlayerSegment = 0;          // the track segment of the player's car
    int32_t RaceMode = 0;
    bool SplitScreen = false;  // a split-screen race has no fly-by
    bool FlyingStart = false;
    float FlyingStartSpeed = 27.8f;  // m/s
};

// Releases the path (when there is one) and sets CameraCutFlag.
void FreeFlyByPath(FlyByPath& path);

// Builds the path, or none (modes 3, 4 and 6, split screen, no track, or
// when the points cannot be allocated). True when one was built.
[[nodiscard]] bool BuildFlyByPath(const FlyByInputs& inputs, FlyByPath& path);

// Ends any running sequence without notification and, when a path exists,
// turns it into the running sequence (no script value, no successor) from
// the game clock at the start (0 when the race start has reset it), sets the race's phase timer and run clock
// back by its length and releases the path. A flight whose keys cannot be allocated, or without a
// sequence in the links, is neither written nor started. True when the flight started.
[[nodiscard]] bool StartFlyByCamera(FlyByPath& path, float gameClock, RaceState& race,
                                    const StuntCameraLinks& links);

}  // namespace bm
