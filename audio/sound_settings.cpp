/*
 * Thin pass-throughs to the global settings records; values are neither checked nor clamped here,
 * so callers such as Init do that.
 */
#include "audio/sound_settings.h"

#include "platform/config.h"

namespace bm {

bool SoundEnableSetting() {
    return Config.SoundEnable;
}
// Init clears this until start-up succeeds, so after a failed start the next Init returns true at
// once with sound still off.
void SetSoundEnableSetting(bool on) {
    Config.SoundEnable = on;
}
int32_t SampleRateSetting() {
    return Config.SampleRate;
}
void SetSampleRateSetting(int32_t rate) {
    Config.SampleRate = rate;
}
bool QuadroOutSetting() {
    return Config.QuadroOut;
}
void SetQuadroOutSetting(bool on) {
    Config.QuadroOut = on;
}
float MasterVolumeSetting() {
    return SampleVolumes.Volumes.Master;
}
void SetMasterVolumeSetting(float volume) {
    SampleVolumes.Volumes.Master = volume;
}

int32_t StreamMillibelsSetting() {
    return SoundLevels.StreamMillibels.load();
}

}  // namespace bm
