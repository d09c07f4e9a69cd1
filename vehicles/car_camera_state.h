#pragma once
// The race camera's values of the car its view follows (racecamera/race_camera.h
// gives them their meaning); they live as long as the car record.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

struct CarCameraState {
    float ChaseAnchor[3] = {};                   // the point the chase camera trails
    float GroundNormal[3] = {0.0f, 1.0f, 0.0f};  // smoothed normal of the ground plane under the wheels
    float StickFactor = 0.0f;                    // how much the look stick owns the chase camera, 0 ... 1
    float StickHold = 0.0f;                      // seconds the stick's angle is kept after release
    float ChasePitch = 0.0f;                     // radians
    float CollisionDistance = -1.0f;             // smoothed camera distance after the level sweep, -1 restart
    float ZoomFactor = 0.0f;                     // smoothed divisor of the projection distance, 0 restart
    float BoostBlend = 0.0f;                     // 0 ... 1, rises while the car boosts
    float ForceFarTimer = 0.0f;                  // seconds the far chase stays forced
    float FarHold = 0.0f;                        // seconds left of the NoChase2Camera hold
    float FarBlend = 0.0f;                       // how far the far chase is pulled back, 0 ... 1
    float IdleOffset[3] = {0.0f, 0.0f, -1.0f};   // the idle orbit camera's offset from the car
    uint8_t AutoReverse = 0;                     // the chase camera looks from the front while reversing
    int32_t SetBackState = 0;                    // 0 none, 1 set-back requested, 2 camera detached
    int32_t LastMode = -1;                       // the previous mode of a car without an input port
};

}  // namespace bm
