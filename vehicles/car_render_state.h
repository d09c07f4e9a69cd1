#pragma once
// A car's drawing state: culling, the driver's felt motion and head sway,
// the wheels' camber.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_limits.h"

namespace bm {

struct CarRenderState {
    int16_t ViewCulled = 0;  // -1: too far away or outside the view in this pass
    // The body's motion as the driver feels it, in the car's frame and
    // smoothed over about 0.15 s (Car::Update writes them once per step):
    // 0 the push forward (g; braking is positive), 1 the push to the right
    // (g; a left turn is positive), 2 the pitch rate (rad/s, nose down
    // positive), 3 the yaw rate (rad/s, turning right positive), 4 the roll
    // rate (rad/s, the roof moving right positive).
    float MotionValues[5] = {};
    // The driver's head: pitch, yaw and roll in [-1, 1] from the motion
    // values (UpdateHeadSway, before each pass).
    float HeadSway[3] = {};
    float WheelCamber[kCarWheelSlots] = {};
    uint8_t QueuedForDraw = 0;
    // While not 0 the car is drawn in every view, also in the one whose
    // camera sits in it (passes/vehicle_views.h). Nothing of the game sets
    // it: the race-over flag, the far-camera timer and the wreck delay keep
    // a car drawn where it must be.
    int32_t ForceDrawCount = 0;
};

}  // namespace bm
