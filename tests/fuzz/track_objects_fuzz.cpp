// The track objects (".tob") of both record sizes: loaded by the track load
// into their grid cells, with the direction arrows assigned, then read.

#include "tests/fuzz/road_fuzz.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    static RoadFuzzState state;
    static const std::vector<uint8_t> track = [] {
        test::TrkWriter trk;
        trk.SetStraight(12, 100.0f);
        return trk.Build();
    }();
    // The record size follows the scenario version; both are tried.
    for (const uint32_t version : {0x10001u, 0x10002u}) {
        state.request.scenarioVersion = version;
        MemorySource objects(data);
        MemorySource roads(track);
        if (!state.LoadTrack(0, &objects, &roads)) continue;
        UseTrack(state);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    return {RoadFuzzObjects(true).Build(), RoadFuzzObjects(false).Build()};
}

}  // namespace bm::fuzz
