#include "vehicles/trailers.h"

#include "vehicles/car.h"

namespace bm {

const TrailerType* AcquireTrailerType(const char*) {
    return nullptr;
}

void ReleaseTrailer(Car& car) {
    car.TrailerIndex = -1;
}

void FreeAllTrailers(CarArray& cars) {
    for (Car& car : cars.Cars)
        ReleaseTrailer(car);
}

}  // namespace bm
