#pragma once
// The race load's and unload's calls into the traffic, the trains and the
// helicopters. Traffic, trains and helicopters are not built yet: these keep
// their places in the load with nothing to load (no traffic car, no train,
// no helicopter) and count the calls, so that the load's order can be seen.
// The traffic library replaces them.
//
// Thread rule: the race loading thread while the main thread shows the
// loading page; otherwise the main thread.

#include <cstdint>

namespace bm {

struct RaceInfoBlock;

struct TrafficLoadState {
    int32_t TrafficCarCount = 0;    // loaded traffic cars
    int32_t ActiveTrafficCars = 0;  // of them driving (the traffic density's share)
    int32_t TrainCount = 0;
    int32_t HeliCount = 0;
    int32_t TrainListsRead = 0;  // calls of ParseTrainList since the start
    int32_t HeliListsRead = 0;
    int32_t TrafficLoads = 0;  // calls of LoadTraffic since the start
    int32_t SoundStops = 0;    // calls of StopTrafficSounds since the start
};
TrafficLoadState& CurrentTrafficLoads();

// The traffic of the race (none yet).
void LoadTraffic(const RaceInfoBlock& race);
// The train and helicopter lists of a scenario folder "Scenarios\<name>\V<n>".
void ParseTrainList(const char* folder);
void ParseHeliList(const char* folder);
void ResetTrafficCars();
// Stops the three voices of every traffic car and clears their slots (the
// race start).
void StopTrafficSounds();
void FreeTrafficTables();
void FreeTraffic();
void FreeTrains();
void FreeHelis();

}  // namespace bm
