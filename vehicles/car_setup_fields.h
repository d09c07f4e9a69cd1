#pragma once
// A car's set-up from the race block: paint, driver, vinyl, rims and plate
// (the car data reader fills them).
//
// One component of the car record (vehicles/car.h): a step that changes
// only this part takes it, not the whole car.

#include <cstdint>

namespace bm {

struct CarSetupFields {
    int32_t Colour = 0;       // colour number: the paint scheme of the model loader
    int32_t DriverIndex = 0;  // driver and arms model 0 ... 11
    int32_t SetupWord4 = 0;   // the set-up's second model number minus 1, 0 ... 11
    int32_t VinylIndex = 0;   // vinyl in the model's vinyl list, 0 none
    int32_t RimIndex = 0;     // rim set, 0 = the car's own rims
    uint64_t VinylId = 0;     // nonzero: an add-on vinyl
    uint64_t RimId = 0;       // nonzero: add-on rims
    char PlateText[32] = {};
    char VinylName[64] = {};  // blanks as '_'
    char RimName[32] = {};    // blanks as '_'
};

}  // namespace bm
