#pragma once
// Trailers as the cars see them so far: the towed trailer that the handling
// set-up and the state update read, and the type lookup of the car loading.
// The trailer types under "Haenger\", their records and their coupling come
// with the trailers themselves; until then no type is found and no car tows.

#include <cstdint>

namespace bm {

struct Car;
struct CarArray;
struct Wheel;
struct TrailerType;

// What a car's handling and state update read of the trailer it tows.
struct TowedTrailer {
    float Mass = 0.0f;  // kg
    Wheel* Wheels = nullptr;
    int32_t WheelCount = 0;
};

// The trailer type of a name ("Haenger\<name>\"), loaded on first use; null
// when there is none. Until the trailers are built: always null.
const TrailerType* AcquireTrailerType(const char* name);

// Uncouples and frees the one trailer a car tows: its coupling off, its body
// out of the world, its joint deleted, its deformation history cleared, its
// type released and its slot free, each once; the car's TrailerIndex -1.
// Nothing when the car tows none. The car swap and FreeAllTrailers both
// release through it. Until the trailers are built no car tows one.
void ReleaseTrailer(Car& car);
// Frees every trailer of the race (the race unload).
void FreeAllTrailers(CarArray& cars);

}  // namespace bm
