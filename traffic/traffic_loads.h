#pragma once
// The counts of the race load's readings of the train and helicopter lists
// (traffic/tracks/trains.h, helicopters.h) and of the race start's stops of
// the traffic cars' voices (StopTrafficSounds, traffic/traffic_sounds.h), so
// that the start's order can be seen.
//
// Thread rule: the race loading thread while the main thread shows the
// loading page; otherwise the main thread.

#include <cstdint>

namespace bm {

struct TrafficLoadState {
    int32_t TrainListsRead = 0;  // calls of ParseTrainList since the start
    int32_t HeliListsRead = 0;
    int32_t SoundStops = 0;  // calls of StopTrafficSounds since the start
};

}  // namespace bm
