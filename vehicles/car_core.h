#pragma once
// The car's own fields: its data, its slot, its flags, its water level and
// the road segments it drove over last.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

#include "vehicles/car_data.h"
#include "vehicles/car_limits.h"

namespace bm {

struct CarCore {
    bm::CarData* Data = nullptr;  // the embedded CarData below, set by ReadCarData
    bm::CarData CarData;
    int32_t Slot = 0;  // the car's slot 0 ... 15 (0 for a preview car)
    uint32_t Flags =
        0;  // bits: kCarWheelContactBits, kCarOutOfRace, kCarHeldAtStart, kCarComputerDriven, kCarFailed
    uint8_t Active = 0;           // the car takes part in the race frame (1 after a load)
    float WaterLevel = -5000.0f;  // water surface under the car, -5000 = no water
    float SplashTime = 0.0f;      // race clock up to which the water's splashes were thrown
    float WaterDepth = 30.0f;
    // The last eight road segments the car was on (kNoSegment = none) and the
    // next entry written.
    uint16_t RecentSegments[kRecentSegmentCount] = {kNoSegment, kNoSegment, kNoSegment, kNoSegment,
                                                    kNoSegment, kNoSegment, kNoSegment, kNoSegment};
    int32_t RecentSegmentIndex = 0;
    // Bit d: the car's data gave divisor d (vehicles/car_divisors.h) no
    // usable value and its fallback stands in; the log has said so once
    // since the load when DivisorsLogged is set.
    uint32_t ReplacedDivisors = 0;
    uint8_t DivisorsLogged = 0;
};

}  // namespace bm
