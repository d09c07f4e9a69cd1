#pragma once
// The pack's traffic: the vehicle kinds of "Traffic\" (a compact car, a
// saloon, a van and a lorry in four colours that tows a box trailer), their
// engine samples and horn in "Traffic\TRmotoren\", and the street list of
// the scenario "Town".

#include <vector>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {

void AddTraffic(std::vector<PackFile>& files);

}  // namespace bm::datapack
