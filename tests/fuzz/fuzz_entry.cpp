// The libFuzzer entry of a fuzz target.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bm::fuzz::FuzzOne({data, size});
    return 0;
}
