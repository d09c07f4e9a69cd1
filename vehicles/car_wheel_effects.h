#pragma once
// A car's wheel tracks, dust clouds, tyre smoke and water spray: the
// per-wheel skid-mark strips and emitter clocks.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "effects/skid_marks.h"
#include "vehicles/car_limits.h"

namespace bm {

// The skid-mark strip a wheel lays: the quad being laid (its state 0 none,
// 1 started, 2 running; corners 0 and 1 the last finished edge, 2 and 3 the
// current one) and the ground contact id where it started.
struct WheelTrackStrip {
    SkidBuilder Builder;
    int32_t ContactId = -1;
};

struct CarWheelEffects {
    float DustTimer[kCarWheelSlots] = {};    // 0 ... 4
    float CloudTimer[kCarWheelSlots] = {};   // time until the next dust cloud may start
    float CloudPos[kCarWheelSlots][3] = {};  // where the last dust cloud started
    WheelTrackStrip TrackStrip[kCarWheelSlots];
    float SmokeClock[kCarWheelSlots] = {};  // the smoke emitter's clock and its next particle
    float SmokeNext[kCarWheelSlots] = {};
    float SprayClock[kCarWheelSlots] = {};  // the same for water spray
    float SprayNext[kCarWheelSlots] = {};
};

}  // namespace bm
