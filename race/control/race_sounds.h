#pragma once
// The race's sounds at the end of a full load: the cars' samples and voices
// (through the car steps), the race's own sample table, the scenario's object
// and emitter sounds, and the per-race state the loader prepares for the
// first frame. The samples and voices belong to the sound system; this
// decides which ones a race has and when they start.
//
// Thread rule: the race loading thread while the main thread shows the
// loading page; ReleaseRaceSamples on the main thread (the unload).

#include "race/race_info.h"

namespace bm {

class RaceCarSteps;

// Loads the race sample table in its order (audio/sound_system.h:
// RaceSample); the rolling sound on asphalt stays unloaded in environment
// mode 3. A sample that cannot be loaded keeps -1.
void LoadRaceSamples(const RaceInfoBlock& race);
// Every entry of the race sample table -1 (the samples were freed).
void ReleaseRaceSamples();
// The sound part of the full load: the environment-cube decision, each
// car's sounds, the race samples, the scenario's object sounds, each car's
// voices and the handling set up again. The game options are not applied
// here: the main thread applies them when it sees the load done.
void LoadRaceSounds(const RaceInfoBlock& race, RaceCarSteps* cars);

}  // namespace bm
