#pragma once
// A traffic driver's lives: set up when the spawning puts its vehicle on a
// lane (controllers, a fresh planned path from the lane, a small personality
// drawn by the vehicle's size), the speed the vehicle is placed at so that it
// neither runs into the vehicle ahead nor past a stop, released when the
// vehicle is taken off the road again, destroyed with the traffic.
//
// Size classes by the vehicle's rear length Lr (with a trailer to its end),
// r a draw of 0 ... 0.099:
//   Lr > 80:       speed r + 0.85, brake zone 3.5, size share 0.55 (trailer)
//                  or 0.63, gap 2r + 10, obstacle factor 2;
//   30 < Lr <= 80: r + 0.85, 3.0, 0.65 (trailer) or 0.7, 2r + 8, obstacle
//                  factor 2 without a trailer (with one it keeps its value);
//   Lr <= 30:      r + 0.85, 2.0, 0.75, 2r + 3, 2.

#include <cstdint>

#include "platform/vec3.h"

namespace bm {

class TrafficRegistry;
struct TrafficDriver;
struct TrafficLane;

// A new life on the lane at the curve parameter; the draws (r, the lateral
// bias, the standstill gap, in that order) come from the race's generator.
void SetUpDriver(TrafficDriver& driver, TrafficRegistry& registry, int32_t vehicleId, TrafficLane& lane,
                 float param);
// The speed (m/s) for the vehicle placed at the position.
float SpawnSpeed(TrafficDriver& driver, const Vec3& position);
// Off its lanes, its claims released, inactive.
void ReleaseDriver(TrafficDriver& driver);
// Released, and everything it owns freed.
void DestroyDriver(TrafficDriver& driver);

}  // namespace bm
