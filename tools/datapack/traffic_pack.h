#pragma once
// The pack's traffic: the vehicle kinds of "Traffic\" (a compact car, a
// saloon, a van and a lorry in four colours that tows a box trailer), their
// engine samples and horn in "Traffic\TRmotoren\", and the street list of
// the scenario "Town".

#include <cstdint>
#include <vector>

#include "tools/datapack/data_pack.h"

namespace bm::datapack {

// The traffic cars the pack's "Town" holds at most.
inline constexpr int32_t kTownTrafficCars = 40;

void AddTraffic(std::vector<PackFile>& files);

// The street list of "Town" ("Traffic/Streets/Town.slt") with room for
// `capacity` traffic cars; the pack's has kTownTrafficCars (the soak writes
// one with more over it).
PackFile TownStreetListFile(int32_t capacity);

}  // namespace bm::datapack
