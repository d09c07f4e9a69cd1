// The software mixer's cost on the fake output (no device, so only the
// mixer's own work is measured).
//
// BM_MixOneSecond: one second of 48 kHz output as the race frame produces it:
// 60 updates of 800 frames, with 48 looping voices (24 of kind 1 with presets
// and different pitches, 24 of kind 2 that move every frame, so their gains
// and delays are recomputed every update). The time per iteration is the CPU
// time per second of sound, so time / 1 s is the share of one core.
//
// BM_PlainMix: the floor, the same work written plainly: for the same second
// of 60 updates and the same 48 voices, the 3D voices' speaker gains (their
// direction and distance from the listener) and distance delays are worked
// out every update; then every voice is resampled to 48 kHz (its pitch times
// the sample's rate, linear interpolation between frames, the loop wrapped),
// each channel weighted by its gain ramped across the block and, for the 3D
// voices, read at its own delay ramped across the block, summed into 64-bit
// accumulators and clipped to 16 bits. (It leaves out the mixer's bookkeeping:
// cursors, mix-ahead, the stream ring, silence and voice ends.)
//
// BM_GainUpdates: one update that recomputes the gains and delays of 48 dirty
// 3D voices and mixes nothing (the play cursor stands still), against the
// same update with no voice to recompute.

#include <benchmark/benchmark.h>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/paths.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/wav_writer.h"

namespace bm::bench {
namespace {

constexpr int kFrameRate = 60;
constexpr uint32_t kFramesPerUpdate = 48000 / kFrameRate;
constexpr int kSampleRates[2] = {22050, 44100};
constexpr int kSampleFrames[2] = {22050, 30000};

std::vector<int16_t> SamplePcm(int which) {
    return test::SineTone(static_cast<size_t>(kSampleFrames[which]), 110.0 * (which + 1),
                          static_cast<uint32_t>(kSampleRates[which]), 12000.0);
}

std::string WriteSample(int which) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    AllowPathRoot(folder.string());
    const std::string path = (folder / ("bm_mixer_bench_" + std::to_string(which) + ".wav")).string();
    const std::vector<uint8_t> bytes =
        test::MonoWav16(SamplePcm(which), static_cast<uint32_t>(kSampleRates[which]));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Sound on the fake output with the 48 voices playing.
std::shared_ptr<FakeAudioDevice> StartRace(bool quad) {
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    SetQuadroOutSetting(quad);
    auto device = std::make_shared<FakeAudioDevice>();
    // Without sound on there is no mix to measure.
    if (!SoundSystem::Init(std::make_unique<FakeAudioOutput>(device))) std::abort();
    const int32_t engine = SoundSystem::LoadSample(WriteSample(0), true);
    const int32_t tyres = SoundSystem::LoadSample(WriteSample(1), true);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    SoundSystem::SetListener(0, 0, 0, identity);
    for (int i = 0; i < 24; ++i) {
        const int32_t v = SoundSystem::PlaySample(engine, kPlayLoop, kVoicePreset);
        SoundSystem::SetVoiceVolume(v, 0.02f);
        SoundSystem::SetVoicePitch(v, 0.8f + 0.02f * static_cast<float>(i));
        SoundSystem::SetVoiceCorner(v, i % 4);
    }
    for (int i = 0; i < 24; ++i) {
        const int32_t v = SoundSystem::PlaySample(tyres, kPlayLoop, kVoice3D);
        SoundSystem::SetVoiceVolume(v, 0.5f);
        SoundSystem::SetVoiceDistance(v, 30.0f);
        SoundSystem::SetVoicePitch(v, 1.0f + 0.01f * static_cast<float>(i));
    }
    if (!SoundSystem::RestartStream()) std::abort();
    SoundSystem::Update();
    return device;
}

// Moves the 3D voices along circles around the listener.
void MoveVoices(int frame) {
    const SoundState& s = SoundSystem::State();
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (s.voices[v].kind != kVoice3D) continue;
        const float a = static_cast<float>(frame) * 0.02f + static_cast<float>(v);
        const float r = 5.0f + static_cast<float>(v % 7) * 4.0f;
        SoundSystem::SetVoicePosition(v, r * std::cos(a), 1.0f, r * std::sin(a));
    }
}

void BM_MixOneSecond(benchmark::State& state) {
    const bool quad = state.range(0) != 0;
    std::shared_ptr<FakeAudioDevice> device = StartRace(quad);
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrameRate; ++i) {
            MoveVoices(frame++);
            device->Advance(kFramesPerUpdate);
            device->clock += 1000 / kFrameRate;
            SoundSystem::Update();
        }
        benchmark::DoNotOptimize(device->ring.data());
    }
    if (SoundSystem::State().mixedVoices != kVoiceCount || SoundSystem::State().lateCounter != 0)
        state.SkipWithError("not every voice was mixed on time");
    // CPU time per second of sound, in percent of one core.
    state.counters["core_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();
}
BENCHMARK(BM_MixOneSecond)->Arg(0)->Arg(1)->ArgName("quad")->Unit(benchmark::kMillisecond);

// One voice of the floor: its sample (with the first frame repeated after
// the last, so that interpolation needs no wrap), a 20.12 fixed-point read
// position and step, and per channel a gain (4096 at unity) and, for 3D
// voices, a delay in frames (20.12), each with the value of the previous
// update to ramp from.
struct PlainVoice {
    const int16_t* data = nullptr;
    int64_t length = 0;  // frames × 4096
    bool moving = false;
    int64_t position = 0;
    int64_t step = 0;
    int64_t gain[4] = {};
    int64_t gainBefore[4] = {};
    int64_t delay[4] = {};
    int64_t delayBefore[4] = {};
};

// A position within one loop length of the loop brought into 0..len-1.
int64_t WrapPosition(int64_t pos, int64_t len) {
    if (pos >= len) return pos - len;
    if (pos < 0) return pos + len;
    return pos;
}

int32_t ReadInterpolated(const int16_t* s, int64_t pos) {
    const int64_t i = pos >> 12;
    const int32_t f = static_cast<int32_t>(pos & 4095);
    const int32_t a = s[i];
    return ((s[i + 1] - a) * f + a * 4096) >> 12;
}

// n frames of one voice into the accumulators, gains (and delays) ramped.
template <int C, bool Moving>
void MixPlainVoice(PlainVoice& voice, int64_t* acc, int64_t n) {
    int64_t gain[C], gainStep[C], delay[C], delayStep[C];
    for (int k = 0; k < C; ++k) {
        gain[k] = voice.gainBefore[k];
        gainStep[k] = (voice.gain[k] - voice.gainBefore[k]) / n;
        delay[k] = voice.delayBefore[k];
        delayStep[k] = (voice.delay[k] - voice.delayBefore[k]) / n;
    }
    int64_t pos = voice.position;
    for (int64_t j = 0; j < n; ++j) {
        pos = WrapPosition(pos + voice.step, voice.length);
        for (int k = 0; k < C; ++k) {
            const int64_t read = Moving ? WrapPosition(pos - delay[k], voice.length) : pos;
            acc[j * C + k] += gain[k] * ReadInterpolated(voice.data, read);
            gain[k] += gainStep[k];
            if (Moving) delay[k] += delayStep[k];
        }
    }
    voice.position = pos;
}

void BM_PlainMix(benchmark::State& state) {
    const int channels = state.range(0) != 0 ? 4 : 2;
    std::vector<int16_t> pcm[2] = {SamplePcm(0), SamplePcm(1)};
    for (std::vector<int16_t>& frames : pcm)
        frames.push_back(frames.front());
    const float stereo[2] = {1.5f, 0.5f};
    const float quad[4] = {1.75f, 0.25f, 1.25f, 0.75f};
    const float* speakers = channels == 4 ? quad : stereo;
    std::vector<PlainVoice> voices(static_cast<size_t>(kVoiceCount));
    for (int v = 0; v < kVoiceCount; ++v) {
        PlainVoice& voice = voices[static_cast<size_t>(v)];
        const int which = v < 24 ? 0 : 1;
        voice.data = pcm[which].data();
        voice.length = static_cast<int64_t>(pcm[which].size() - 1) * 4096;
        voice.moving = v >= 24;
        const float pitch =
            v < 24 ? 0.8f + 0.02f * static_cast<float>(v) : 1.0f + 0.01f * static_cast<float>(v - 24);
        voice.step =
            static_cast<int64_t>(pitch * static_cast<float>(kSampleRates[which]) / 48000.0f * 4096.0f);
        for (int k = 0; k < 4; ++k)
            voice.gain[k] = voice.gainBefore[k] = v < 24 ? 82 : 0;
    }
    std::vector<int64_t> acc(static_cast<size_t>(kFramesPerUpdate) * static_cast<size_t>(channels));
    std::vector<int16_t> out(acc.size());
    int frame = 0;
    for (auto _ : state) {
        for (int update = 0; update < kFrameRate; ++update, ++frame) {
            // The 3D voices' gains and delays from where they are now.
            for (int v = 0; v < kVoiceCount; ++v) {
                PlainVoice& voice = voices[static_cast<size_t>(v)];
                for (int k = 0; k < channels; ++k) {
                    voice.gainBefore[k] = voice.gain[k];
                    voice.delayBefore[k] = voice.delay[k];
                }
                if (!voice.moving) continue;
                const float a = static_cast<float>(frame) * 0.02f + static_cast<float>(v);
                const float r = 5.0f + static_cast<float>(v % 7) * 4.0f;
                const float x = r * std::cos(a), y = 1.0f, z = r * std::sin(a);
                const float distance = std::sqrt(x * x + y * y + z * z);
                const float ratio = 30.0f / (distance + 30.0f);
                const float g = 0.5f * ratio * ratio * 4096.0f;
                float azimuth =
                    std::acos(std::clamp(z / std::sqrt(x * x + z * z), -1.0f, 1.0f)) / 3.14159265f;
                if (x < 0.0f) azimuth = 2.0f - azimuth;
                for (int k = 0; k < channels; ++k) {
                    float t = speakers[k] - azimuth;
                    if (t > 1.0f) t -= 2.0f;
                    if (t < -1.0f) t += 2.0f;
                    const float w = std::clamp(1.0f - std::fabs(t), 0.0f, 1.0f);
                    voice.gain[k] = static_cast<int64_t>(std::sqrt(0.67f * w + 0.33f) * g);
                    const float side = (k & 1) != 0 ? 0.5f : -0.5f;
                    const float ear = std::sqrt((x - side) * (x - side) + y * y + z * z);
                    voice.delay[k] = static_cast<int64_t>(ear * 48000.0f / 344.0f * 4096.0f);
                }
            }
            // The block: every voice resampled, weighted and summed.
            std::fill(acc.begin(), acc.end(), 0);
            const auto n = static_cast<int64_t>(kFramesPerUpdate);
            for (PlainVoice& voice : voices) {
                if (channels == 2)
                    voice.moving ? MixPlainVoice<2, true>(voice, acc.data(), n)
                                 : MixPlainVoice<2, false>(voice, acc.data(), n);
                else
                    voice.moving ? MixPlainVoice<4, true>(voice, acc.data(), n)
                                 : MixPlainVoice<4, false>(voice, acc.data(), n);
            }
            for (size_t i = 0; i < acc.size(); ++i)
                out[i] = static_cast<int16_t>(std::clamp<int64_t>(acc[i] >> 12, -32768, 32767));
            benchmark::DoNotOptimize(out.data());
        }
    }
    // CPU time per second of sound, in percent of one core.
    state.counters["core_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainMix)->Arg(0)->Arg(1)->ArgName("quad")->Unit(benchmark::kMillisecond);

void BM_GainUpdates(benchmark::State& state) {
    const bool quad = state.range(0) != 0;
    std::shared_ptr<FakeAudioDevice> device = StartRace(quad);
    SoundState& s = SoundSystem::State();
    for (int32_t v = 0; v < kVoiceCount; ++v)
        s.voices[v].kind = kVoice3D;
    const bool moving = state.range(1) != 0;
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (moving) MoveVoices(frame++);
        state.ResumeTiming();
        SoundSystem::Update();  // the cursor stands still: gains only
    }
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();
}
// moving 0 is the baseline: the same update with no voice to recompute.
BENCHMARK(BM_GainUpdates)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"quad", "moving"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bm::bench
