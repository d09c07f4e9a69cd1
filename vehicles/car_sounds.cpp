/*
 * Starts the nitro one-shot at a car: it takes the race's sample, asks the sound system for a
 * spare voice, then gives that voice its listener, place, range and volume. A missing sample or a
 * refused voice ends the call with -1 before anything is set.
 */
#include "vehicles/car_sounds.h"

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "platform/config.h"
#include "vehicles/car_motion.h"

namespace bm {
namespace {

constexpr float kNitroDistance = 8.0f;

}  // namespace

int32_t PlayNitroSound(const RaceSamples& samples, int32_t slot, const CarMotion& motion, bool splitScreen) {
    const int32_t sample = samples.samples[kRaceNitroStart];
    if (sample < 0) return -1;
    const int32_t voice = SoundSystem::PlaySampleIfSpare(sample, 0, kVoice3D);
    if (voice < 0) return -1;
    const SampleVolumeSettings& volumes = SampleVolumes.Volumes;
    const bool own = splitScreen || slot == RaceViews[0].followedCar;
    // Only slots whose number plus one is a valid listener get their own.
    if (splitScreen && slot + 1 < kListenerCount) SoundSystem::SetVoiceListener(voice, slot + 1);
    SoundSystem::SetVoicePosition(voice, motion.Pos[0] * 0.1f, motion.Pos[1] * 0.1f, motion.Pos[2] * 0.1f);
    SoundSystem::SetVoiceDistance(voice, kNitroDistance);
    SoundSystem::SetVoiceVolume(voice, volumes.Nitro *
                                           SoundLevels.EffectLevel.load(std::memory_order_relaxed) *
                                           (own ? volumes.SpielerMotor : volumes.GegnerMotor));
    return voice;
}

}  // namespace bm
