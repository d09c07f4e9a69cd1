#pragma once
// Level crossings: where a street's lanes cross the track of a train, the
// traffic gets a stop line on each lane a little before the rails, one
// obstacle group of the traffic manager per crossing. The gates close while
// a car of a train on that track comes near (approaching within the warning
// distance, or anywhere on the crossing's stretch) and open again once its
// train has cleared the crossing: the traffic waits at the stop line as at
// an active obstacle and drives on when the train has passed. While they
// are open, a vehicle drives onto the crossing only with room for it on the
// far side (as far past the rails as the stop line lies before them), so
// that a queue never leaves it standing on the rails.
//
// Thread rule: made with the traffic manager's graph (the race loading
// thread while the main thread waits, or the main thread at a restart);
// updated on the main thread.

#include <cstdint>
#include <vector>

#include "platform/vec3.h"

namespace bm {

class RoadNet;
class TrafficManager;
struct SplineTrack;
struct TrainTable;

// The stop line lies this far before the track's line along each lane,
// game units.
inline constexpr float kCrossingStopBack = 80.0f;
// The gates close when a car of a train comes within this distance of the
// crossing (its nearest end, along the ground) while moving towards it, and
// stay closed while any car is within kCrossingClear of it.
inline constexpr float kCrossingWarning = 1500.0f;
inline constexpr float kCrossingClear = 120.0f;
// Crossings farther apart in height than this are bridges, game units.
inline constexpr float kCrossingHeight = 40.0f;

struct LevelCrossing {
    const SplineTrack* track = nullptr;
    Vec3 point;             // where the road's line meets the track's, game units
    int32_t segment = -1;   // the road network segment
    int32_t group = -1;     // the traffic manager's obstacle group
    int32_t stopLines = 0;  // lanes that stop before it
    bool closed = false;
};

struct LevelCrossings {
    std::vector<LevelCrossing> crossings;
};

// Finds the crossings of the traffic's road segments with the tracks of the
// table's trains and puts their stop lines into the manager's graph; call it
// after the manager's Reset and before its PrepareGraph (the graph's lanes
// are split at the stop lines). Replaces what `out` held. The gates are
// set at once from where the trains stand.
void AddLevelCrossings(LevelCrossings& out, const TrainTable& trains, const RoadNet& net,
                       TrafficManager& manager);
// Opens and closes the gates by where the trains are now.
void UpdateLevelCrossings(LevelCrossings& crossings, const TrainTable& trains, TrafficManager& manager);
// Whether a car of the table's trains on the crossing's track is near
// enough to close it (see above).
[[nodiscard]] bool TrainNearCrossing(const LevelCrossing& crossing, const TrainTable& trains);

}  // namespace bm
