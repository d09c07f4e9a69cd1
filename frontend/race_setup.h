#pragma once
// The race setup: what the menu pages choose for the next race, copied into
// the race block when the race starts. The front-end object owns the one
// record. It grows with the menu pages; today it holds the mode value that
// the option rules read.

#include <cstdint>

namespace bm {

struct RaceSetup {
    int32_t Mode = 0;  // set by the menu pages to 0, 1, 2 or 4
};

}  // namespace bm
