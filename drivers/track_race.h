#pragma once
// The track-race driver: a race opponent without a module races along the
// track roads. Each frame it gathers the cars (and traffic cars) near it on
// the road into an obstacle list, ranks them by time to collision, predicts
// where they will be, finds the free lateral corridor and its gaps, chooses
// what to pass and on which side, sets the lateral target of the track
// steering, and limits its speed to keep its distance. The race states add
// following, blocking, duelling, pursuing and weaving; the start line, the
// flying start and the run-out after the finish have their own phases.
//
// Units: along-track distances and lateral offsets of the track roads are
// game units; the obstacle list holds metres; speeds are m/s.
//
// Thread rule: main thread (the simulation step).

#include <array>
#include <cstdint>

#include "drivers/ki_driver.h"
#include "platform/sorts.h"
#include "roads/road_state.h"

namespace bm {

struct Car;
struct CarArray;

inline constexpr int32_t kKiObstacleCapacity = 32;
inline constexpr int32_t kKiTrafficIndexBase = 16;  // obstacle index of traffic car 0

struct KiObstacle {
    int32_t index = -1;          // car index, or 16 + traffic car index
    float alongGap = 0.0f;       // its distance along the track minus the car's (wrapped on closed tracks)
    float bumperGap = 0.0f;      // clearance along the track between the bodies; negative overlapping
    float relativeSpeed = 0.0f;  // its forward speed minus the car's
    float forwardSpeed = 0.0f;   // along its track frame's forward axis
    float signedSpeed = 0.0f;    // its speed, negative when it drives backwards along the track
    float aheadLimit = 0.0f;     // along gap above which it is clear ahead
    float behindLimit = 0.0f;    // along gap below which it is clear behind
    float separation = 0.0f;     // lateral distance between the centres needed to pass
    float lateralGap = 0.0f;     // its ideal lateral minus the car's
    float lateralSpeed = 0.0f;   // across its ideal line
    uint8_t inLane = 0;
    uint8_t alongside = 0;
    uint8_t human = 0;
    uint8_t light = 0;          // body mass below 2000
    float idealLateral = 0.0f;  // its offset from the ideal line
    float lateral = 0.0f;       // from the road centre line
    float leftEdge = 0.0f;      // road edges at it, relative to the ideal line
    float rightEdge = 0.0f;
    int32_t segment = 0;
    float ttc = 100.0f;    // time to collision, -10 ... 100 s
    int32_t passSide = 0;  // traffic: +1, -1 or 0
};

// The one obstacle list: each car's frame overwrites it in turn. order holds
// the entries' indices in rank order (by time to collision).
struct KiObstacleList {
    std::array<KiObstacle, kKiObstacleCapacity> entries{};
    std::array<IntKeyPair, kKiObstacleCapacity> order{};
    int32_t count = 0;
};

// The process-wide scratch list.
KiObstacleList& KiObstacles();
// Empties it (the driver's first step for every car).
void ClearKiObstacles();

// The track-race driver's frame for a race opponent on the track roads.
void UpdateTrackRaceDriver(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context);

// Fills the obstacle list for the car, ranks and predicts it. Returns the
// scan distance (game units).
float CollectKiObstacles(RoadState& roads, CarArray& cars, const Car& car, const KiDriverContext& context);

}  // namespace bm
