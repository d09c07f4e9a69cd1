#pragma once
// Script sounds: clips that mission scripts load and play outside the race
// mixer ("Engine.Sound"), and one-shot speakers.

namespace bm {

// Plays the speakers that finished loading, removes those that finished
// playing; once per main-loop iteration.
void UpdateSpeakers();
// The speaker volume on every speaker and every loaded clip.
void ApplySpeakerVolume();
// Destroys every speaker.
void StopAllSpeakers();

}  // namespace bm
