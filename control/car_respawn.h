#pragma once
// The respawn: the pose a car returns to when it is set back, kept current
// while it stands well on the road (RecordRespawnPoint, for every car once
// per step and once at the race start), and the set-back of a car that has
// left the track or asked for it (UpdateCarRespawn, once per step after the
// per-car pass). A car that drives away from the track, or stands far beside
// it, gets a 2-second grace period, then a countdown (3 s; 12 s in the
// "Speed" mode, where the player's car explodes when 4 s are left) and is put
// back through Car::PlaceAt when 0.75 s are left. The same routine brings a
// launched drone back: control returns to its carrier and the script hears
// "OnDroneReset".
//
// Units: game units; the lateral position and the edges are those of the
// car's track position (left negative).
//
// Thread rule: main thread (the simulation step and the race start).

#include <cstdint>

namespace bm {

class MissionScript;
struct ActionReplayRequest;
struct Car;
struct CarArray;
struct RenderView;
struct TrackRoads;

inline constexpr float kOffTrackMargin = 162.5f;  // beyond an edge
inline constexpr float kOffTrackCentre = 25.0f;   // never off the track this near the centre line
inline constexpr float kFarOffTrack = 362.5f;     // beyond an edge: set back without moving away
inline constexpr float kSetBackGrace = 2.0f;
inline constexpr float kSetBackCountdown = 3.0f;
inline constexpr float kSpeedSetBackCountdown = 12.0f;
inline constexpr float kSpeedExplodeBelow = 4.0f;
inline constexpr float kPlaceAtCountdown = 0.75f;

// What the set-backs reach beside the cars, the race block and the roads.
struct CarRespawnContext {
    float FrameTime = 0.0f;
    int32_t RaceMode = 0;
    bool SplitScreen = false;
    bool RespawnOff = false;  // a typed cheat word switched the respawn off
    // The free camera's switch (the race's FreeCameraMode): while on, no
    // grace period runs, a player-driven car is put back at the camera
    // (which moves 30 units along z) and a set-back of the player's car
    // turns it off. Null: no free camera.
    uint8_t* FreeCamera = nullptr;
    RenderView* Camera = nullptr;     // the current camera; null: none (no placement at the camera)
    MissionScript* Script = nullptr;  // "OnDroneReset"; null: none
    // The race's request for an in-race playback: cancelled (with the
    // player's spree watcher) while the player's car is being set back.
    // Null: none.
    ActionReplayRequest* InstantReplay = nullptr;
};

// Keeps the car's respawn point current for one step of frameTime seconds.
void RecordRespawnPoint(Car& car, float frameTime);

// The track segment whose start point is nearest to the point (squared
// distance; the lower index of equal ones); -1 without a track.
int32_t FindNearestTrackSegment(const TrackRoads& track, const float point[3]);

// One step of the off-track test, the grace periods, the countdowns, the
// placements and the drone's return, for every car in index order.
void UpdateCarRespawn(CarArray& cars, const CarRespawnContext& context);

// The script function "OnDroneAction" with the car's entry of "Cars".
void NotifyDroneAction(const Car& car, MissionScript* script);

}  // namespace bm
