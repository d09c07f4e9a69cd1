#pragma once
// The player's lifetime statistics as the race raises them: a view that
// names each counter over its entry of the front end's option record (the
// savegame stores them there). The front end hands race control one at the
// race start; tests point it at counters of their own. A null entry is not
// counted.
//
// Thread rule: main thread (the simulation step).

#include <cstdint>

namespace bm {

struct PlayerStatistics {
    int64_t* DamageCaused = nullptr;         // damage points the player caused
    int64_t* DamageCausedMission = nullptr;  // the same, in missions only
    float* Distance = nullptr;               // metres driven with every wheel down
    float* DistanceCarPark = nullptr;        // of them in a car park
    float* DistanceManual = nullptr;         // of them with the manual gearbox
    float* DistanceMission = nullptr;        // of them in missions
    int32_t* Ramps = nullptr;                // ramps jumped
    int32_t* OpponentsWrecked = nullptr;     // opponents wrecked after a touch by the player
    int32_t* Airborne = nullptr;             // runs of more than a second clear of everything
    int32_t* TrafficHit = nullptr;           // traffic cars hit
    int32_t* TrafficDestroyed = nullptr;     // traffic cars blown up after a hit by the player
    int32_t* ShotsFired = nullptr;           // shots of the gun
    int32_t* KnockedObjects = nullptr;       // scenery objects knocked loose
};

}  // namespace bm
