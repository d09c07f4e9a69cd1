#pragma once
// The race sound's calls into the traffic. The traffic cars do not sound
// yet: these keep their places in the race sound's frame and count the
// calls in the race's traffic record (the race sound counts its calls of the
// trains' and helicopters' sounds there too), and remember what the player's
// horn last told the traffic. The traffic library replaces them.
//
// Thread rule: main thread only.

#include <cstdint>

namespace bm {

struct TrafficSoundCalls {
    int32_t TrafficUpdates = 0;
    int32_t TrainUpdates = 0;  // calls of UpdateTrainSounds (traffic/tracks/trains.h)
    int32_t HeliUpdates = 0;   // calls of UpdateHeliSounds (traffic/tracks/helicopters.h)
    int32_t HornChanges = 0;   // calls of SetPlayerHorn
    uint8_t PlayerHorn = 0;    // the state the last call gave
};

void UpdateTrafficSounds(TrafficSoundCalls& calls);  // Stand-in: UpdateTrafficSounds.
// The player's horn started (on) or stopped: the traffic reacts to it.
void SetPlayerHorn(TrafficSoundCalls& calls, bool on);

}  // namespace bm
