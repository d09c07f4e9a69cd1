// The road network ("Roads.net"): read from the bytes in memory, then
// searched and queried as the drivers do.

#include "tests/fuzz/road_fuzz.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    static RoadNet net;
    MemorySource source(data);
    if (!net.Load(source)) return;
    UseNetwork(net);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::RoadNetWriter plain;
    plain.AddRoad(plain.AddNode(0, 0, 0), plain.AddNode(0, 0, 80));
    plain.GroupLinks();
    return {RoadFuzzNetwork().Build(), plain.Build()};
}

}  // namespace bm::fuzz
