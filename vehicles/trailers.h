#pragma once
// Trailers as the cars see them so far: the towed trailer that the handling
// set-up and the state update read, and the type lookup of the car loading.
// The trailer types under "Haenger\", their records and their coupling come
// with the trailers themselves; until then no type is found and no car tows.

#include <cstdint>

namespace bm {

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

}  // namespace bm
