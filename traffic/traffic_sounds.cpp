#include "traffic/traffic_sounds.h"

namespace bm {

void UpdateTrafficSounds(TrafficSoundCalls& calls) {
    ++calls.TrafficUpdates;
}

void SetPlayerHorn(TrafficSoundCalls& calls, bool on) {
    ++calls.HornChanges;
    calls.PlayerHorn = on ? 1 : 0;
}

}  // namespace bm
