// Lighting parameter files (.prc): the records read from memory.

#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/scenario_writers.h"
#include "world/light_params.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    // Nothing is checked after the read; an input counts as failed only if reading it crashes or
    // trips a sanitizer.
    MemorySource source(data);
    ReadLightParams(source);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    using test::PrcRecord;
    // Between them the seeds hold float and integer records, a name with leading spaces and one
    // all in lower case.
    return {
        test::WritePrc({PrcRecord::Float("Exposure", 0.5f), PrcRecord::Integer("Compress", 2),
                        PrcRecord::Float("     Sun", 30.0f)}),
        test::WritePrc({PrcRecord::Float("Unknown", 1.0f), PrcRecord::Float("sunlevel", 1.5f)}),
    };
}

}  // namespace bm::fuzz
