/*
 * Defines the counters and marker log the world passes share, and resolves a frame's race records.
 * Each accessor falls back to a function-local static of defaults when its pointer is null, so
 * WorldClock can pick replay time or race clock without testing for null.
 */
#include "passes/world_pass_state.h"

#include "race/race_state.h"
#include "race/race_time.h"
#include "race/replay_state.h"

namespace bm {

WorldPassCounters WorldCounters;
PassMarkerLog PassMarkers;

const RaceState& RaceOf(const WorldPassInputs& inputs) {
    static const RaceState kNoRace;
    return inputs.Race != nullptr ? *inputs.Race : kNoRace;
}

const ReplayState& ReplayOf(const WorldPassInputs& inputs) {
    static const ReplayState kNoReplay;
    return inputs.Replay != nullptr ? *inputs.Replay : kNoReplay;
}

const RaceTimeState& RaceTimeOf(const WorldPassInputs& inputs) {
    static const RaceTimeState kNoRaceTime;
    return inputs.RaceTime != nullptr ? *inputs.RaceTime : kNoRaceTime;
}

float WorldClock(const WorldPassInputs& inputs) {
    const ReplayState& replay = ReplayOf(inputs);
    return replay.ReplayPlaying == 1 ? replay.ReplayTime : replay.RaceClock;
}

}  // namespace bm
