#pragma once
// Where a car was last placed and its static shadow, and what a placement
// needs of the road layer and the race around it.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_parts.h"

namespace bm {

struct CarCore;
struct CarMotion;

struct CarPlacement {
    uint32_t InStaticShadow = 0;
    float ShadeFactor = 0.0f;        // fade into the static shadow, 0 ... 1
    int32_t PlaceSegment = 0;        // track segment of the last placement
    float PlaceTail[3] = {};         // point 40 units behind the placed car (the race rules' copy)
    float PlaceTailCamera[3] = {};   // the same point, the race camera's copy
    float PlaceUp[3] = {};           // up axis of the placement
    float StatsPosition[2][3] = {};  // the statistics' two positions
    float StatsAirTime = 0.0f;       // the statistics' airborne time
};

// What placing a car needs of the road layer: the car's position on the
// track roads and on the road network (roads/ implements it).
class CarRoadLink {
public:
    virtual ~CarRoadLink() = default;
    // Sets the car's track position to the segment, updates it at the
    // point (game units) and returns its distance along the track.
    virtual float PlaceOnTrack(const CarCore& car, int32_t segment, const float point[3]) = 0;
    // The track's road point at a point behind the car (game units), moved
    // sideways by the car's own offset from the road: where its trailer's
    // rear end belongs. False without a track.
    virtual bool RoadPointBehind(const CarCore& car, const float point[3], float out[3]) = 0;
    // Resets the car's route plan (when it has one) and links it to the
    // road network again.
    virtual void ResetRoute(CarParts<const CarCore, const CarMotion> car) = 0;
};

// What a placement needs of the race around it.
struct CarPlaceContext {
    float RaceClock = 0.0f;        // the race rules' clock
    CarRoadLink* Roads = nullptr;  // null: no track or road network
    bool UseStaticShadow = true;   // ask the scenario's static shadow
};

}  // namespace bm
