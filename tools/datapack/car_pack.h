#pragma once
// The pack's car: its folder, its six-wheel variant, its sounds and the car
// table rows of the front end's text database.

#include <vector>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {

void AddCar(std::vector<PackFile>& files);

}  // namespace bm::datapack
