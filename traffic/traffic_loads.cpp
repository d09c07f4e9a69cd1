/*
 * Counts each call as one more stop in the state it is given.
 */
#include "traffic/traffic_loads.h"

namespace bm {

void StopTrafficSounds(TrafficLoadState& loads) {
    ++loads.SoundStops;
}

}  // namespace bm
