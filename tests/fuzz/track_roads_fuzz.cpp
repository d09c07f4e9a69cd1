// The track roads (".trk"): loaded by the track load with the geometry
// derived from them, then the track positions, speeds, light groups,
// apexes and checkpoint entries read, and the speed advice of a car driving
// along them (speed marks and stop bytes included).

#include "drivers/speed_advice.h"
#include "tests/fuzz/road_fuzz.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    static RoadFuzzState state;
    MemorySource roads(data);
    if (!state.LoadTrack(5, nullptr, &roads)) return;
    UseTrack(state);
    static Car car;
    car.Slot = 0;
    car.Flags = kCarComputerDriven;
    const TrackRoads& track = state.roads.track;
    for (int32_t i = 0; i < track.count; i += 1 + track.count / 8) {
        const TrackSegment& segment = track.segments[static_cast<size_t>(i)];
        TrackPosition& position = state.roads.cars[0].trackPosition;
        position.segment = i;
        UpdateTrackPosition(track, position, segment.position[0] + 3.0f, segment.position[1],
                            segment.position[2]);
        car.Speed = static_cast<float>(i % 60);
        UpdateSpeedAdvice(state.roads, car, (i & 1) != 0, 12.0f);
        UpdateRoadExtents(state.roads, car);
    }
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::TrkWriter closed = RoadFuzzTrack(0x10001);
    closed.closed = 1;
    test::TrkWriter marked = RoadFuzzTrack(0x10002);
    marked.segments[1].speedMarks = 0x1E14;
    marked.segments[2].stopByte = 1;
    return {RoadFuzzTrack(0x10001).Build(), RoadFuzzTrack(0xFFFF).Build(), closed.Build(), marked.Build()};
}

}  // namespace bm::fuzz
