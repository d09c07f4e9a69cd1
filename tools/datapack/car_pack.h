#pragma once
// The pack's car: its folder, its six-wheel variant, its sounds and the car
// table rows of the front end's text database.

#include <vector>

#include "tests/support/car_writers.h"
#include "tools/datapack/data_pack.h"

namespace bm::datapack {

void AddCar(std::vector<PackFile>& files);

// The handling and drivetrain values every pack car shares.
void ApplyPackHandling(test::CarTableValues& values);

}  // namespace bm::datapack
