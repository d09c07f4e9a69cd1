#include "traffic/traffic_loads.h"

namespace bm {

TrafficLoadState& CurrentTrafficLoads() {
    static TrafficLoadState state;
    return state;
}

void ParseTrainList(const char*) {
    ++CurrentTrafficLoads().TrainListsRead;
}
void ParseHeliList(const char*) {
    ++CurrentTrafficLoads().HeliListsRead;
}
void StopTrafficSounds() {
    ++CurrentTrafficLoads().SoundStops;
}
void FreeTrains() {
    CurrentTrafficLoads().TrainCount = 0;
}
void FreeHelis() {
    CurrentTrafficLoads().HeliCount = 0;
}

}  // namespace bm
