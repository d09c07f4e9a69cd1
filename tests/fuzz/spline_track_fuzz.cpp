// The spline track files ("LIAR"): read over a small road network, then
// measured and sampled as the trains and helicopters do.

#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/road_writers.h"
#include "traffic/tracks/spline_tracks.h"

namespace bm::fuzz {

namespace {

// A triangle of three roads, so that a track can run round it and come back to its start. The
// links are grouped once all the roads are in.
test::RoadNetWriter Network() {
    test::RoadNetWriter w;
    const int a = w.AddNode(0, 0, 0);
    const int b = w.AddNode(100, 0, 0);
    const int c = w.AddNode(100, 0, 100);
    w.AddRoad(a, b);
    w.AddRoad(b, c);
    w.AddRoad(c, a);
    w.GroupLinks();
    return w;
}

// Loaded on the first call only; later inputs share the same network, which they get as const.
const RoadNet& Net() {
    static RoadNet net;
    static const bool loaded = [] {
        const std::vector<uint8_t> bytes = Network().Build();
        MemorySource source(bytes);
        return net.Load(source);
    }();
    (void)loaded;
    return net;
}

}  // namespace

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    SplineTrack track;
    if (!ReadSplineTrack(Net(), source, "Scenarios\\Fuzz\\V1\\Tracks\\Fuzz.spl", track)) return;
    float p[3];
    // Samples from one below zero to one past the end in half steps, so parameters outside the
    // track are tried on both sides. With maxParam 3 that is -1 to 4, 11 samples.
    for (float u = -1.0f; u <= track.maxParam + 1.0f; u += 0.5f) {
        (void)track.DistanceAt(u);
        track.PointAt(u, p);
        track.TangentAt(u, p);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    // Built by the same function as the network in Net(), so the link indices match.
    const test::RoadNetWriter w = Network();
    test::SplineTrackWriter loop;
    loop.links = {static_cast<int16_t>(w.LinkIndex(0, 1)), static_cast<int16_t>(w.LinkIndex(1, 2)),
                  static_cast<int16_t>(w.LinkIndex(2, 0))};
    loop.extraList = {1, 2, 3};
    // Runs 1, 0, 2, against the direction in which the roads were added, and does not return to
    // its start.
    test::SplineTrackWriter open;
    open.links = {static_cast<int16_t>(w.LinkIndex(1, 0)), static_cast<int16_t>(w.LinkIndex(0, 2))};
    return {loop.Build(), open.Build()};
}

}  // namespace bm::fuzz
