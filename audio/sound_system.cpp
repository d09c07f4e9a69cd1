// Start-up, stream restart and shutdown of the sound output, and the level
// rule of the stand-alone buffers.

#include "audio/sound_system.h"

#include <cmath>
#include <cstring>
#include <new>

#include "audio/sound_settings.h"
#include "platform/log.h"

namespace bm {

const void* SoundSample::Data() const {
    if (!pcm16.empty()) return pcm16.data();
    if (!pcm8.empty()) return pcm8.data();
    return nullptr;
}

void SoundSample::Free() {
    std::vector<int16_t>().swap(pcm16);
    std::vector<int8_t>().swap(pcm8);
    frames = 0;
    rate = 0;
    eightBit = 0;
    loop = 0;
    inUse = false;
    useCount = 0;
}

namespace SoundSystem {

SoundState& State() {
    static SoundState state;
    return state;
}

AudioOutput* Device() {
    return State().device.get();
}

bool Init(std::unique_ptr<AudioOutput> output) {
    SoundState& s = State();
    // 1. Sound switched off by the player.
    if (!SoundEnableSetting()) return true;

    // 2. Off until everything below succeeded.
    s.enabled = false;
    SetSoundEnableSetting(false);
    if (output == nullptr) return false;
    const int32_t channels = QuadroOutSetting() ? 4 : 2;
    int32_t rate = SampleRateSetting();
    OutputCaps caps;
    // 3-4. The device and what it offers; an emulated one is not used.
    if (!output->Open(rate, channels, &caps) || caps.emulated) return false;
    // 5. The rate: the setting, lowered to the device maximum.
    if (caps.maxRate < rate) {
        rate = caps.maxRate;
        SetSampleRateSetting(rate);
    }
    if (rate < kMinOutputRate) return false;
    s.device = std::move(output);
    s.outputRate = rate;
    s.quad = channels == 4;
    // 6-8. The stream.
    s.streamFrames = kStreamFrames;
    s.stream = s.device->CreateStream(rate, channels, static_cast<uint32_t>(kStreamFrames));
    if (s.stream == nullptr) {
        LogLine("CreateSoundBuffer() failed, hr: 0x%08x\n", kAudioFailureCode);
        Shutdown();
        return false;
    }

    // 9. Listeners, voices and sample entries.
    for (SoundListener& listener : s.listeners)
        listener = SoundListener{};
    std::memset(s.listeners[0].orientation, 0, sizeof s.listeners[0].orientation);
    for (SoundVoice& voice : s.voices)
        voice = SoundVoice{};
    s.lastPlayCursor = -1;
    for (SoundSample& sample : s.samples) {
        sample.Free();
        sample.name.clear();
    }
    // 10.
    s.mixAhead = kStartMixAhead;
    s.largestGap = 0;
    s.queuedAhead = 0;
    s.slowFrames = 0;
    s.sampleCount = 0;
    s.streamRestarted = false;
    s.streamMillibels = 0;

    // 11. The mix buffer.
    const size_t values = static_cast<size_t>(kStreamFrames) * static_cast<size_t>(channels);
    s.mixBuffer.reset(new (std::nothrow) int64_t[values]);
    if (s.mixBuffer == nullptr) {
        Shutdown();
        return false;
    }
    // 12.
    s.enabled = true;
    SetSoundEnableSetting(true);
    return true;
}

bool RestartStream() {
    SoundState& s = State();
    if (!s.enabled) return true;
    if (s.stream == nullptr) return false;
    // Cleared and played from the start below, whether or not it stopped.
    static_cast<void>(s.stream->Stop());
    SetSampleRateSetting(s.outputRate);
    LockedRegions regions;
    if (s.stream->Lock(0, s.stream->SizeBytes(), &regions)) {
        std::memset(regions.first, 0, regions.firstBytes / 4 * 4);
        s.stream->Unlock(regions);
    }
    const bool playing = s.stream->Play(true);
    // The stream was made at the output rate, so a refused rate changes
    // nothing; a refused level is set again by the next update.
    static_cast<void>(s.stream->SetFrequency(s.outputRate));
    s.streamMillibels = s.stream->SetVolume(0) ? 0 : INT32_MIN;
    std::memset(s.echoRing, 0, sizeof s.echoRing);
    s.echoIndex = 0;
    s.lateCounter = 0;
    s.lastUpdateTime = 0;
    s.streamRestarted = true;
    s.hallEffect = false;
    s.echoLevel = 0;
    if (!playing) LogLine("SoundSys: the stream does not play\n");
    return playing;
}

void Shutdown() {
    SoundState& s = State();
    s.mixBuffer.reset();
    s.stream.reset();
    s.device.reset();
    // Nothing may reach the released device afterwards.
    s.enabled = false;
}

void SetHallEffect(bool on) {
    State().hallEffect = on;
}

}  // namespace SoundSystem

float Log10Float(float x) {
    return std::log10(x);
}

int32_t LevelToMillibels(float level) {
    const float v = level > 0.000001f ? level : 0.000001f;
    const float mb = std::trunc(1000.0f * Log10Float(v * v));
    if (!(mb < 0.0f)) return 0;
    if (mb < static_cast<float>(kSilenceMillibels)) return kSilenceMillibels;
    return static_cast<int32_t>(mb);
}

RaceSamples& CurrentRaceSamples() {
    static RaceSamples samples;
    return samples;
}

}  // namespace bm
