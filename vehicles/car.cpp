#include "vehicles/car.h"

#include <cstddef>

namespace bm {

CarArray& Cars() {
    static CarArray cars = [] {
        CarArray array;
        for (int32_t i = 0; i < kMaxCars; ++i)
            array.cars[static_cast<size_t>(i)].index = i;
        return array;
    }();
    return cars;
}

}  // namespace bm
