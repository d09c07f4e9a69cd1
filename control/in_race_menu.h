#pragma once
// The in-race menu: while the front end's InRaceMenu flag is set the race
// frame entry runs RunInRaceMenuFrame instead of the race frame. The race
// stands still (no simulation step, no race keys, no replay recording, no
// race time); the players look at the race world from above through the
// map view, whose camera their controllers move (racecamera/map_camera.h),
// while the race sound goes on and the lost-controller delay runs down.
//
// Thread rule: main thread.

#include <cstdint>

namespace bm {

struct MapCameraState;
struct RaceSession;

// The race's map camera: where the map looks, its glide, the picked
// location and the navigation marker.
MapCameraState& CurrentMapCamera();

// One frame of the open in-race menu with the session's host (null: the
// engine menu of control/leave_race.h) and its events and texts (the leave
// of the map's back key).
void RunInRaceMenuFrame(const RaceSession& session);

// The map camera over the player's car, looking down (the menu opens).
void PlaceMapCameraAtPlayer(const RaceSession& session);
// The location the map picked as the navigation target is forgotten.
void ClearMapNavigationTarget();

}  // namespace bm
