#pragma once
// Placing, parking and resetting traffic cars. A parked car (Active 0)
// stands disabled at the origin, is not simulated, drawn or heard; the
// traffic's spawning puts it on a lane with PlaceOnRoad (a point on a
// Hermite curve, a sideways offset, a speed and a steering angle) and
// parks it again with ClearSignalsAndStop. The race load and the restart
// set every loaded car up afresh (ResetTrafficCars), which parks them all.
// Respawn, PlaceOnRoad and ClearSignalsAndStop are operations of the car
// (traffic_car.h).
//
// Thread rule: the race loading thread during a full load (before the race
// runs), otherwise the main thread.

namespace bm {

struct TrafficRecord;

// Every loaded car set up again from its type: parked, undented.
void ResetTrafficCars(TrafficRecord& record);

}  // namespace bm
