#include "traffic/traffic_loads.h"

namespace bm {

void ParseTrainList(TrafficLoadState& loads, const char*) {
    ++loads.TrainListsRead;
}
void ParseHeliList(TrafficLoadState& loads, const char*) {
    ++loads.HeliListsRead;
}
void StopTrafficSounds(TrafficLoadState& loads) {
    ++loads.SoundStops;
}
void FreeTrains(TrafficLoadState& loads) {
    loads.TrainCount = 0;
}
void FreeHelis(TrafficLoadState& loads) {
    loads.HeliCount = 0;
}

}  // namespace bm
