#include "passes/world_pass_state.h"

#include "race/replay_state.h"

namespace bm {

WorldPassCounters WorldCounters;
PassMarkerLog PassMarkers;

float WorldClock() {
    const ReplayState& replay = CurrentReplayState();
    return replay.ReplayPlaying == 1 ? replay.ReplayTime : replay.RaceClock;
}

}  // namespace bm
