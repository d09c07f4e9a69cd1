// The road network ("Roads.net"): loaded through the file reader, then
// searched and queried as the drivers do.

#include "tests/fuzz/road_fuzz.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    static RoadNet net;
    if (!net.Load(WriteFuzzFile("Roads.net", data))) return;
    UseNetwork(net);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::RoadNetWriter plain;
    plain.AddRoad(plain.AddNode(0, 0, 0), plain.AddNode(0, 0, 80));
    plain.GroupLinks();
    return {RoadFuzzNetwork().Build(), plain.Build()};
}

}  // namespace bm::fuzz
