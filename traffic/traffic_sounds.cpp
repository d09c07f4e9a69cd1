#include "traffic/traffic_sounds.h"

namespace bm {

TrafficSoundCalls& CurrentTrafficSoundCalls() {
    static TrafficSoundCalls calls;
    return calls;
}

void UpdateTrafficSounds() {
    ++CurrentTrafficSoundCalls().TrafficUpdates;
}

void UpdateTrainSounds() {
    ++CurrentTrafficSoundCalls().TrainUpdates;
}

void UpdateHeliSounds() {
    ++CurrentTrafficSoundCalls().HeliUpdates;
}

void SetPlayerHorn(bool on) {
    TrafficSoundCalls& calls = CurrentTrafficSoundCalls();
    ++calls.HornChanges;
    calls.PlayerHorn = on ? 1 : 0;
}

}  // namespace bm
