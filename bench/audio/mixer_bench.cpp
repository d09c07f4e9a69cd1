// The software mixer's cost on the fake output (no device, so only the
// mixer's own work is measured).
//
// BM_MixOneSecond: one second of 48 kHz output as the race frame produces it:
// 60 updates of 800 frames, with 48 looping voices (24 of kind 1 with presets
// and different pitches, 24 of kind 2 that move every frame, so their gains
// and delays are recomputed every update). The time per iteration is the CPU
// time per second of sound, so time / 1 s is the share of one core.
//
// BM_PlainCopySum: the baseline, the same 48 voices' samples over the same
// second read by a plain loop that only copies and sums them (nearest frame,
// no gains, ramps or delays) into 32-bit accumulators and clips them to 16
// bits.
//
// BM_GainUpdates: one update that recomputes the gains and delays of 48 dirty
// 3D voices and mixes nothing (the play cursor stands still), against the
// same update with no voice to recompute.

#include <benchmark/benchmark.h>
#include <cstdlib>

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

void BM_PlainCopySum(benchmark::State& state) {
    const int channels = state.range(0) != 0 ? 4 : 2;
    const std::vector<int16_t> pcm[2] = {SamplePcm(0), SamplePcm(1)};
    std::vector<int32_t> acc(static_cast<size_t>(kFramesPerUpdate) * static_cast<size_t>(channels));
    std::vector<int16_t> out(acc.size());
    std::vector<size_t> position(kVoiceCount, 0);
    for (auto _ : state) {
        for (int update = 0; update < kFrameRate; ++update) {
            std::fill(acc.begin(), acc.end(), 0);
            for (int v = 0; v < kVoiceCount; ++v) {
                const std::vector<int16_t>& s = pcm[v < 24 ? 0 : 1];
                size_t p = position[static_cast<size_t>(v)];
                for (uint32_t j = 0; j < kFramesPerUpdate; ++j) {
                    if (++p == s.size()) p = 0;
                    const int32_t value = s[p];
                    for (int k = 0; k < channels; ++k)
                        acc[j * static_cast<uint32_t>(channels) + static_cast<uint32_t>(k)] += value;
                }
                position[static_cast<size_t>(v)] = p;
            }
            for (size_t i = 0; i < acc.size(); ++i)
                out[i] = static_cast<int16_t>(std::clamp(acc[i] >> 4, -32768, 32767));
            benchmark::DoNotOptimize(out.data());
        }
    }
    // CPU time per second of sound, in percent of one core.
    state.counters["core_percent"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainCopySum)->Arg(0)->Arg(1)->ArgName("quad")->Unit(benchmark::kMillisecond);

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
