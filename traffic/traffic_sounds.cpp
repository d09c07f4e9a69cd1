#include "traffic/traffic_sounds.h"

namespace bm {

void UpdateTrafficSounds(TrafficSoundCalls& calls) {
    ++calls.TrafficUpdates;
}

void UpdateTrainSounds(TrafficSoundCalls& calls) {
    ++calls.TrainUpdates;
}

void UpdateHeliSounds(TrafficSoundCalls& calls) {
    ++calls.HeliUpdates;
}

void SetPlayerHorn(TrafficSoundCalls& calls, bool on) {
    ++calls.HornChanges;
    calls.PlayerHorn = on ? 1 : 0;
}

}  // namespace bm
