#pragma once
// The count of the race load's readings of the train and helicopter lists
// (traffic/tracks/trains.h, helicopters.h), and the race start's stop of the
// traffic cars' voices. The traffic's sounds are not built yet: the stop
// counts its calls in the race's traffic record (traffic/traffic_record.h),
// so that the start's order can be seen.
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

// Stops the three voices of every traffic car and clears their slots (the
// race start).
void StopTrafficSounds(TrafficLoadState& loads);

}  // namespace bm
