#pragma once
// Facts of the machine and the account the game runs under.

#include <cstdint>
#include <string>

namespace bm {

// The login name of the account (passwd entry), or "" when there is none.
std::string GetAccountName();

// The host name, or "" when it cannot be read.
std::string GetHostName();

struct MemoryStatus {
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
};

// Physical memory of the machine (zeros when it cannot be read).
MemoryStatus GetMemoryStatus();

}  // namespace bm
