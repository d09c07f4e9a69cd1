#pragma once
// The runtime settings the sound system reads and writes ("Config.ini"
// [Sound], the master volume of "SampleVolumes.ini" and the level of the mixed
// output). Everything the sound code needs of the settings goes through here.
//
// Main thread (and tests).

#include <cstdint>

namespace bm {

bool SoundEnableSetting();
void SetSoundEnableSetting(bool on);
int32_t SampleRateSetting();
void SetSampleRateSetting(int32_t rate);
bool QuadroOutSetting();
void SetQuadroOutSetting(bool on);
// "Master" of "SampleVolumes.ini" as a factor (1.0 by default).
float MasterVolumeSetting();
void SetMasterVolumeSetting(float volume);
// The level of the mixed output in millibels, as the volume options and the
// mute of pauses and menus set it (read by the mixer every update).
int32_t StreamMillibelsSetting();

}  // namespace bm
