// The track roads (".trk"): loaded by the track load with the geometry
// derived from them, then the track positions, speeds, light groups,
// apexes and checkpoint entries read.

#include "tests/fuzz/road_fuzz.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    static RoadFuzzState state;
    MemorySource roads(data);
    if (!state.LoadTrack(5, nullptr, &roads)) return;
    UseTrack(state);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::TrkWriter closed = RoadFuzzTrack(0x10001);
    closed.closed = 1;
    return {RoadFuzzTrack(0x10001).Build(), RoadFuzzTrack(0xFFFF).Build(), closed.Build()};
}

}  // namespace bm::fuzz
