#pragma once
// The race load's and unload's calls into the trains and the helicopters,
// and the race start's stop of the traffic cars' voices. Trains,
// helicopters and the traffic's sounds are not built yet: these keep their
// places in the load with nothing to load (no train, no helicopter) and
// count the calls in the race's traffic record (traffic/traffic_record.h),
// so that the load's order can be seen.
//
// Thread rule: the race loading thread while the main thread shows the
// loading page; otherwise the main thread.

#include <cstdint>

namespace bm {

struct TrafficLoadState {
    int32_t TrainCount = 0;
    int32_t HeliCount = 0;
    int32_t TrainListsRead = 0;  // calls of ParseTrainList since the start
    int32_t HeliListsRead = 0;
    int32_t SoundStops = 0;  // calls of StopTrafficSounds since the start
};

// The train and helicopter lists of a scenario folder "Scenarios\<name>\V<n>".
void ParseTrainList(TrafficLoadState& loads, const char* folder);  // Stand-in: ParseTrainList.
void ParseHeliList(TrafficLoadState& loads, const char* folder);
// Stops the three voices of every traffic car and clears their slots (the
// race start).
void StopTrafficSounds(TrafficLoadState& loads);
void FreeTrains(TrafficLoadState& loads);
void FreeHelis(TrafficLoadState& loads);

}  // namespace bm
