#pragma once
// The small routines that keep a computer driver's inputs current: the two
// road-cost presets (cruising, and driving to a goal), the step from a car's
// waypoint counters to its current waypoint, and the per-frame position of a
// car on the road network (from its planned path while it follows one, else
// by tracking along the roads).
//
// Thread rule: main thread (module commands, race rules, simulation step,
// placement of cars).

#include "roads/road_state.h"
#include "vehicles/car_core.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_parts.h"
#include "vehicles/car_placement.h"

namespace bm {

// Cruising: one-way streets never against their direction, no bypass roads.
void SetCruiseRoadCosts(RoadState& roads, const CarCore& car);
// Driving to a goal: against a one-way street at a cost, only the roads
// closed to computer drivers closed.
void SetKiRoadCosts(RoadState& roads, const CarCore& car);

// The car's current waypoint from its counters: false when it has no
// loaded waypoint route (nothing changes) or its counter had to be clamped
// to the route's last waypoint; the car's paths are emptied so that the
// next frame plans to the waypoint.
bool UpdateWaypointProgress(RoadState& roads, const CarCore& car);

// The car's road position for this frame: a car that follows a planned
// path is located on it, any other is tracked along the roads in its
// direction of motion (a car at rest keeps its last one; one that never
// moved takes its heading). An invisible car that has a road position
// keeps it; a car that is not computer-driven has its paths emptied. The
// simulation step calls it once per frame and car.
void UpdateRoadNetPosition(RoadState& roads, CarParts<const CarCore, const CarMotion> car, float frameTime);

// The placement's way to the car's track position and route plan in the
// road state (Car::PlaceAt).
class KiCarRoadLink final : public CarRoadLink {
public:
    explicit KiCarRoadLink(RoadState& roads) : roads_(&roads) {}
    // Sets the car's track position to the segment, updates it at the point
    // and returns its distance along the track.
    float PlaceOnTrack(const CarCore& car, int32_t segment, const float point[3]) override;
    // A copy of the car's track position, updated at the point: its road
    // point moved along the road's side axis by the car's lateral offset.
    bool RoadPointBehind(const CarCore& car, const float point[3], float out[3]) override;
    // Ends the driver's manoeuvres and waits (recovery, reversing, the wait
    // after a spin, the car being passed), empties the car's route plan and
    // paths, forgets its road segment and its direction of travel, and finds
    // its road position again.
    void ResetRoute(CarParts<const CarCore, const CarMotion> car) override;

private:
    RoadState* roads_;
};

}  // namespace bm
