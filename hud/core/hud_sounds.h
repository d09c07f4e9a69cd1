#pragma once
// HUD sounds: short non-positional sounds (event messages, the timer tick)
// that do not go through the game's mixer. Each is a stand-alone buffer made
// from a WAV file, kept in one list so that one volume applies to all of
// them. The volume is the HUD level of the sound levels
// (SoundLevels.HudSoundMillibels: the options set it, every leave-race event
// sets -10000); a sound takes it when it is made and again whenever it is
// played, so a sound never plays louder than the level of the moment.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audio_output.h"

namespace bm {

// A loaded HUD sound is referred to by a variable holding its buffer (null
// when loading failed).
using HudSound = SoundBuffer*;

struct HudSoundList {
    std::vector<std::unique_ptr<SoundBuffer>> buffers;  // in loading order
};
HudSoundList& CurrentHudSounds();

// Makes the buffer of a WAV file (a game path) with the current HUD volume
// and appends it to the list; an empty or missing name, or a file that
// cannot be played, gives null and no entry. Returns the variable's value.
HudSound LoadHudSound(const char* fileName, HudSound& sound);
// Rewinds and plays once; nothing for null. Playing a sound that is still
// playing restarts it.
void PlayHudSound(HudSound sound);
// Stores the volume (millibels, 0 full, -10000 silent) and sets it on every
// sound of the list.
void SetHudSoundVolume(int32_t millibels);
// The owner's unload: the sound leaves the list, is stopped and released, and
// the variable is cleared.
void UnloadHudSound(HudSound& sound);

}  // namespace bm
