#pragma once
// What the contact handling and the replay's watchers keep on a car: the
// hit chain, knocked scenery and the recent hits per opponent.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_limits.h"

namespace bm {

class RigidBody;

struct CarContactState {
    int32_t ReplayHits = 0;
    int32_t ReplayScore = 0;
    const RigidBody* ReplayVictim = nullptr;  // body of the first traffic car hit
    float ReplayVictimPos[3] = {};
    float ReplayVictimTime = 0.0f;
    float ReplayMark = 0.0f;
    float ReplayClock = -1.0f;  // below 0 = no chain
    // The replay clock when the crash moment began (the action replay's
    // crash watcher).
    float ReplayMomentTime = 0.0f;
    // Scenery knocked loose since the car was last placed (the spree
    // watcher), the replay clock of the first knock, and the knock
    // intensity (1 at each knock).
    int32_t KnockCount = 0;
    float KnockStartTime = 0.0f;
    float KnockIntensity = 0.0f;
    uint8_t SpreeArmed = 0;
    float SpreeTimer = 0.0f;  // seconds since the last spree replay
    int32_t OpponentHits[kMaxCars] = {};
    float OpponentHitTimer[kMaxCars] = {};
    float HardContactTimer = 0.0f;
};

}  // namespace bm
