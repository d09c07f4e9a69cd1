#pragma once
// The limits of the car array and the bits of Car::Flags: what code that
// only counts or indexes the cars needs, without the car record.
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

struct CarArray;

// The process-wide car array (vehicles/car.h), for code that only hands it
// on.
CarArray& Cars();

inline constexpr int32_t kMaxCars = 16;
inline constexpr int32_t kCarWheelSlots = 6;  // four wheels and a third axle
// The rim model (an index of CarAssets::RimModel) of each wheel slot: the
// third axle takes the rear rims.
inline constexpr int32_t kRimOfWheel[kCarWheelSlots] = {0, 1, 2, 3, 2, 3};
inline constexpr int32_t kRecentSegmentCount = 8;
inline constexpr uint16_t kNoSegment = 0xFFFF;  // -1 as a 16-bit entry

// Bits of Car::Flags.
inline constexpr uint32_t kCarWheelContactBits = 0x0Fu;  // bit k: wheel k touches the ground
inline constexpr uint32_t kCarOutOfRace = 1u << 12;
inline constexpr uint32_t kCarHeldAtStart = 1u << 18;
inline constexpr uint32_t kCarComputerDriven = 1u << 21;
inline constexpr uint32_t kCarFailed = 1u << 23;

}  // namespace bm
