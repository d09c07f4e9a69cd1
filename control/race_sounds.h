#pragma once
// The race's sounds at the end of a full load: the cars' samples and voices,
// the race's own sample table, the scenario's object
// and emitter sounds, and the per-race state the loader prepares for the
// first frame. The samples and voices belong to the sound system; this
// decides which ones a race has and when they start.
//
// Thread rule: the race loading thread while the main thread shows the
// loading page; ReleaseRaceSamples on the main thread (the unload).
//
// A looping car voice starts only while at least two of the voices are free,
// so that one stays for the race's one-shot sounds.

#include "race/race_info.h"
#include "racesound/race_sound.h"

namespace bm {

struct Car;

// Loads the race sample table in its order (audio/sound_system.h:
// RaceSample); the rolling sound on asphalt stays unloaded in environment
// mode 3. A sample that cannot be loaded keeps -1.
void LoadRaceSamples(const RaceInfoBlock& race);
// Every entry of the race sample table -1 (the samples were freed).
void ReleaseRaceSamples();
// The sound part of the full load: the split-screen picture of a
// split-screen race, the environment-cube decision, the water's bump map
// (a missing one leaves the water flat; the load goes on), each
// car's sounds, the race samples, the scenario's object sounds, each car's
// voices and the handling set up again. The game options are not applied
// here: the main thread applies them when it sees the load done.
void LoadRaceSounds(const RaceInfoBlock& race);

// One car's samples: the two engine sets with the intake, load and gear
// samples for the player's car (every car of a race of fewer than three),
// else the simple engine sample; the horn and the siren always. A sample
// that cannot be loaded keeps -1.
void LoadCarSounds(Car& car, const RaceInfoBlock& race);
// One car's looping voices (engines, the wind, the load); its samples are
// loaded. Split screen places them by the car's controller.
void StartCarVoices(Car& car, const RaceInfoBlock& race);
// Stops the car's voices and releases its samples; every index -1.
void ReleaseCarSounds(Car& car);

// The race sound's frame from the race's records: the cars, the race block,
// the views (the current view hears the ambient emitters), the replay, the
// race state, the frame time, the camera settings, the race samples and the
// traffic. Main thread.
RaceSoundFrame CurrentRaceSoundFrame();

}  // namespace bm
