#include "traffic/traffic_loads.h"

namespace bm {

TrafficLoadState& CurrentTrafficLoads() {
    static TrafficLoadState state;
    return state;
}

void LoadTraffic(const RaceInfoBlock&) {
    TrafficLoadState& s = CurrentTrafficLoads();
    ++s.TrafficLoads;
    s.TrafficCarCount = 0;
    s.ActiveTrafficCars = 0;
}

void ParseTrainList(const char*) {
    ++CurrentTrafficLoads().TrainListsRead;
}
void ParseHeliList(const char*) {
    ++CurrentTrafficLoads().HeliListsRead;
}
void ResetTrafficCars() {}
void StopTrafficSounds() {
    ++CurrentTrafficLoads().SoundStops;
}
void FreeTrafficTables() {}
void FreeTraffic() {
    CurrentTrafficLoads().TrafficCarCount = 0;
    CurrentTrafficLoads().ActiveTrafficCars = 0;
}
void FreeTrains() {
    CurrentTrafficLoads().TrainCount = 0;
}
void FreeHelis() {
    CurrentTrafficLoads().HeliCount = 0;
}

}  // namespace bm
