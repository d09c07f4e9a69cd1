/*
 * Loads the scenario's object and ambient samples and plays the ambient emitters around the
 * camera. Once the samples are loaded, each update estimates an emitter's level from its distance
 * and passes it to the one-shot or the loop branch. A one-shot keeps its countdown in timer, a
 * loop its playing voice in voice, so both carry over between frames. World positions are scaled
 * by 0.1 for the sound system.
 */
#include "racesound/ambient_sounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/sound_system.h"
#include "platform/config.h"
#include "platform/random.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr uint16_t kEmitterOneShot = 1;
constexpr uint16_t kEmitterRandomPitch = 2;
// Slightly above the stop level, so a loop whose level hovers around the threshold does not start
// and stop on alternate frames.
constexpr float kStartLevel = 0.05f;
constexpr float kStopLevel = 0.0499f;

int16_t LoadScenarioSound(const std::string& name, bool loop) {
    const int32_t sample = SoundSystem::LoadSample("Sounds\\" + name + ".wav", loop);
    return static_cast<int16_t>(sample >= 0 ? sample : -1);
}

uint32_t Draw() {
    return SimpleRandom();
}

// The level estimate of an emitter at the camera; 0 for one without range.
float EmitterLevel(const AmbientEmitter& e, const float camera[3]) {
    if (e.range <= 0) return 0.0f;
    float squared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float d = e.position[i] - camera[i];
        squared += d * d;
    }
    // The level falls with the square of the nearness. At 2660 units from an emitter of range 100,
    // d and range are both 266, near is 0.5, and a volume of 80 gives 0.2.
    const float d = std::sqrt(squared) * 0.1f;
    const float range = static_cast<float>(e.range) * 2.66f;
    const float near = range / (d + range);
    return std::min(near * near * static_cast<float>(e.volume) * 0.01f, 1.0f);
}

float AmbientVolume(const AmbientEmitter& e) {
    // A relaxed load suffices, since just this one value is read and no other data depends on its
    // order.
    return static_cast<float>(e.volume) * SampleVolumes.Volumes.Ambient *
           SoundLevels.WorldSoundLevel.load(std::memory_order_relaxed) * 0.01f;
}

void UpdateOneShot(AmbientEmitter& e, float level, float frameTime) {
    // Out of earshot the countdown stands still and resumes on return. A minimum interval of 0
    // keeps the emitter silent.
    if (!(level > kStartLevel) || e.minInterval == 0) return;
    if (e.timer > 0.0f) e.timer -= frameTime;
    if (e.timer > 0.0f) return;
    const int32_t voice = SoundSystem::PlaySampleIfSpare(e.sample, kPlayTrackListener, kVoice3D);
    // The pitch and the spread come from the sounds' own stream: whether a
    // voice was free is decided in real time and must not move the race's.
    if (voice >= 0) {
        SoundSystem::SetVoiceDistance(voice, static_cast<float>(e.range) * 4.0f);
        float pitch = static_cast<float>(e.pitch) * 0.01f;
        // The random factor runs from 0.95 to 1.049.
        if ((e.flags & kEmitterRandomPitch) != 0)
            pitch *= static_cast<float>(SoundSystem::VariationRandom() % 100u + 950u) * 0.001f;
        SoundSystem::SetVoicePitch(voice, pitch);
        float at[3];
        // Each axis is shifted on its own by up to about the range either way: with range 200,
        // from -200 to 199.8 before the scaling by 0.1.
        for (int i = 0; i < 3; ++i) {
            const float spread = (static_cast<float>(SoundSystem::VariationRandom() % 2000u) - 1000.0f) *
                                 static_cast<float>(e.range) * 0.001f;
            at[i] = (e.position[i] + spread) * 0.1f;
        }
        SoundSystem::SetVoicePosition(voice, at[0], at[1], at[2]);
        SoundSystem::SetVoiceVolume(voice, AmbientVolume(e));
    }
    // Set again even when no voice was free, so a missed sound waits for the next interval.
    // Intervals count in tenths: 50 and 100 give a span of 51 and a timer from 5.0 to 10.0.
    if (e.maxInterval > e.minInterval) {
        const auto span = static_cast<uint32_t>(e.maxInterval - e.minInterval + 1);
        e.timer = static_cast<float>(e.minInterval + static_cast<int32_t>(Draw() % span)) * 0.1f;
    } else {
        e.timer = static_cast<float>(e.maxInterval) * 0.1f;
    }
}

void UpdateLoop(AmbientEmitter& e, float level) {
    if (e.voice < 0 && level > kStartLevel) {
        const int32_t voice =
            SoundSystem::PlaySampleIfSpare(e.sample, kPlayLoop | kPlayTrackListener, kVoice3D);
        // Without a free voice e.voice stays negative, and the start is tried again on the next
        // update.
        if (voice >= 0) {
            e.voice = static_cast<int16_t>(voice);
            SoundSystem::SetVoiceDistance(voice, static_cast<float>(e.range) * 4.0f);
            SoundSystem::SetVoicePitch(voice, static_cast<float>(e.pitch) * 0.01f);
            SoundSystem::SetVoicePosition(voice, e.position[0] * 0.1f, e.position[1] * 0.1f,
                                          e.position[2] * 0.1f);
        }
    } else if (e.voice >= 0 && level < kStopLevel) {
        SoundSystem::StopVoice(e.voice);
        e.voice = -1;
    }
    if (e.voice >= 0) {
        // Fades the loop over a narrow band: silent at 0.05, half at 0.055, full from 0.06. It is
        // therefore already at zero volume when the stop level is reached.
        const float fade = std::clamp((level - kStartLevel) * 100.0f, 0.0f, 1.0f);
        SoundSystem::SetVoiceVolume(e.voice, AmbientVolume(e) * fade);
    }
}

}  // namespace

void LoadObjectTypeSounds() {
    for (ObjectDef& def : Scenario.ObjectDefs) {
        // Reset before the class check, so types that are skipped or have no sound name end up
        // with -1.
        def.firstSample = -1;
        def.secondSample = -1;
        if (def.looseClass <= 1) continue;
        if (!def.secondSound.empty()) def.secondSample = LoadScenarioSound(def.secondSound, false);
        if (!def.firstSound.empty()) def.firstSample = LoadScenarioSound(def.firstSound, false);
    }
}

void LoadAmbientEmitterSounds() {
    for (AmbientEmitter& e : Scenario.AmbientEmitters) {
        if (e.sampleName.empty()) continue;
        // One-shot samples are loaded without looping, to match how UpdateOneShot plays them.
        e.sample = LoadScenarioSound(e.sampleName, (e.flags & kEmitterOneShot) == 0);
    }
}

void UpdateAmbientSounds(float frameTime, const float camera[3]) {
    for (AmbientEmitter& e : Scenario.AmbientEmitters) {
        if (e.sample < 0) continue;
        const float level = EmitterLevel(e, camera);
        if ((e.flags & kEmitterOneShot) != 0)
            UpdateOneShot(e, level, frameTime);
        else
            UpdateLoop(e, level);
    }
}

}  // namespace bm
