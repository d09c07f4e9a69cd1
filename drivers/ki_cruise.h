#pragma once
// The modules' paths and paces: the cruising module's path (the car's link
// path kept from where the car is now and extended at random over the
// junctions ahead, weighted towards straight roads and away from the
// segments it left behind lately, with the escape and evasion choices of
// the Defend reactions) and the hunting module's pace.
//
// Thread rule: main thread (the computer driver's step).

#include "drivers/ki_route.h"
#include "roads/road_state.h"
#include "vehicles/car_parts.h"

namespace bm {

struct CarAssets;
struct CarContactState;
struct CarControl;
struct CarCore;
struct CarDrivetrain;
struct CarMotion;

// Builds the cruising path from the goal's car segment and parameter (the
// link paths of the car are kept where they still lead on). A dead end
// turns the car round (the goal's continue-past-goal flag set); one without
// a reverse link leaves the path empty. player: the player's car, whose
// place in 4 s the evasion away from it reads (null: none).
void BuildCruisePath(RoadState& roads, CarParts<CarCore, const CarMotion> car, KiGoal& goal,
                     const CarMotion* player);

// Waypoint, before the route planning: the goal is the current waypoint
// of the car's route (slowing to 1 m/s there at the route's end, else
// carrying on past it). The car's path is kept from its own segment on
// while it still holds it; otherwise the goal plans anew, over the next
// waypoint's segment while the route goes on. The waypoint is the
// planner's target (a box 60 units wide and 30 high). A car without a
// valid waypoint, or waiting at one, stops and counts the wait down.
void SetWaypointGoal(RoadState& roads, CarParts<const CarCore, const CarMotion, CarControl> car, KiGoal& goal,
                     float frameTime);

// Escort, before the route planning: the goal is the escorted car's road
// position. A car that keeps ahead of (or level with) the escorted car and
// stands on its path takes that path from its own link on; one on a path
// of its own keeps it from its own link on and joins the escorted car's path
// where both meet; otherwise both paths are emptied and a route is planned.
void SetEscortGoal(RoadState& roads, CarParts<const CarCore, const CarMotion> car,
                   CarParts<const CarCore, const CarMotion> escorted, KiGoal& goal);

// Escort, after the route planning: the speed that keeps the car KiDistance
// metres ahead of (negative: behind) the escorted car along the path both
// share, braking when more than 3 m/s too fast. Without a shared path the
// car's paths are emptied unless the goal plans a new route.
void UpdateEscortPace(RoadState& roads, CarParts<const CarCore, const CarMotion> car,
                      CarParts<const CarCore, const CarMotion> escorted, const KiGoal& goal);

// Stop mode 1, the wait after a spin: true when the car may drive this
// frame. A car that slid (its heading 37 to 60 degrees off its motion, not
// in a crash, every wheel on the ground) and then spun round (moving
// backwards along its heading) waits KiStopRate + 1 s; a held car gets
// throttle and brake 0, half the handbrake and the clutch open. No module
// command sets stop mode 1 (the command "Stop" sets mode 2); the driver
// frame honours it for a car whose KiStopMode is 1 all the same.
bool UpdateSpinWait(RoadState& roads,
                    CarParts<const CarCore, const CarMotion, const CarAssets, CarControl, CarDrivetrain,
                             const CarContactState>
                        car,
                    float frameTime);

// Hunt, after the route planning of the frame: the speed to have at the
// hunted car from the distance along the path to it (KiDistance metres
// kept) and its speed along the path; stops, reverses or turns the car
// round when it faces the wrong way, and carries the hunted car's path on.
void UpdateHuntPace(RoadState& roads, CarParts<const CarCore, const CarMotion> car,
                    CarParts<const CarCore, const CarMotion> hunted, KiGoal& goal);

}  // namespace bm
