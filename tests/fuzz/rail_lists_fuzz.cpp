// The helicopter and train lists ("default.hli", "default.trn"): every
// input is read as both lists over a loaded track "Line.spl" (the models
// named do not exist, so only the parsing and the track lookups run).

#include "platform/byte_source.h"
#include "roads/road_net.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/rail_writers.h"
#include "tests/support/road_writers.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/spline_tracks.h"
#include "traffic/tracks/trains.h"

namespace bm::fuzz {

namespace {

// One straight road of length 100 along x; the links are grouped once the road is in, before
// Build.
test::RoadNetWriter Network() {
    test::RoadNetWriter w;
    w.AddRoad(w.AddNode(0, 0, 0), w.AddNode(100, 0, 0));
    w.GroupLinks();
    return w;
}

// The network is built and loaded on the first call, then shared by all inputs, which only read
// it.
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
    const std::string list = WriteFuzzFile("default.lst", data);
    SplineTrackTable tracks;
    test::SplineTrackWriter line;
    // The track runs over link 0, which the single road of Network() provides.
    line.links = {0};
    const std::vector<uint8_t> bytes = line.Build();
    MemorySource source(bytes);
    auto track = std::make_unique<SplineTrack>();
    if (ReadSplineTrack(Net(), source, "Fuzz\\Tracks\\Line.spl", *track))
        tracks.tracks.push_back(std::move(track));
    // Both parsers need their list loaded, so an input that either loader refuses ends here,
    // before the static tables are touched.
    if (!tracks.heliList.Load(list) || !tracks.trainList.Load(list)) return;
    static HeliTable helis;
    static TrainTable trains;
    ParseHeliList(helis, tracks, "Fuzz");
    ParseTrainList(trains, tracks, "Fuzz");
    // The tables are static while the tracks are local: emptying them here lets the next input
    // start without entries from this one.
    FreeHelis(helis);
    FreeTrains(trains);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    // The seeds cover a track name in another case, empty last or third fields, a negative number
    // and a train of three names.
    return {
        bytes(test::HeliListText({{"Line.spl", "Heli", "0.5", "90"}, {"line.SPL", "Heli", "", "36"}})),
        bytes(
            test::TrainListText({{"Line.spl", "Wagen Wagen Lok", "-2", "60"}, {"Line.spl", "Lok", "9", ""}})),
    };
}

}  // namespace bm::fuzz
