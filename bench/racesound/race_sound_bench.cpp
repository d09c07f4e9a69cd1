// The race sound's cost for a full race, on the fake output.
//
// BM_RaceSound16Cars: UpdateRaceSound for 16 cars with every voice running:
// the followed car with its six engine samples, wind, load, intake, skid and
// rolling; the other 15 with a simple engine and a skid voice each (40
// voices); every car's rpm, throttle and skid move each frame and the
// device plays 800 frames (a 60th of a second at 48 kHz) between frames.
//
// BM_MixerStepAlone: the floor, SoundSystem::Update alone on the same
// voices, each marked to have its gains recomputed as the race sound leaves
// them, with the same 800 frames played between updates.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "platform/config.h"
#include "platform/paths.h"
#include "racesound/race_sound.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/race_sound_writers.h"
#include "vehicles/car.h"

namespace bm::bench {
namespace {

constexpr int32_t kCars = 16;
constexpr uint32_t kFramesPerUpdate = 800;

int32_t LoadPackSound(const std::string& name, const std::vector<uint8_t>& bytes, bool loop) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    AllowPathRoot(folder.string());
    const std::string path = (folder / ("bm_race_sound_bench_" + name + ".wav")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return SoundSystem::LoadSample(path, loop);
}

struct Race {
    std::shared_ptr<FakeAudioDevice> device;
    RaceSoundFrame frame;
};

// Sound on the fake output and 16 cars with their voices.
Race StartRace() {
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    SetQuadroOutSetting(false);
    Race race;
    race.device = std::make_shared<FakeAudioDevice>();
    if (!SoundSystem::Init(std::make_unique<FakeAudioOutput>(race.device))) std::abort();
    if (!SoundSystem::RestartStream()) std::abort();
    RaceSamples& samples = CurrentRaceSamples();
    samples.samples[kRaceRollAsphalt] = LoadPackSound("skid", test::SkidSound(0), true);
    samples.samples[kRaceSlideAsphalt] = LoadPackSound("roll", test::RollSound(0), true);
    const int32_t wind = LoadPackSound("wind", test::DrivingWindSound(), true);
    const int32_t engine = LoadPackSound("engine", test::GearWhineSound(), true);
    CarArray& cars = Cars();
    cars.ResetAll();
    cars.NumCars = kCars;
    for (int32_t i = 0; i < kCars; ++i) {
        Car& car = cars[i];
        car.Active = 1;
        car.MaxRpm = 7000.0f;
        car.EngineSoundBase = 2000.0f;
        car.EngineSoundVolume = 1.0f;
        car.MassCopy = 1200.0f;
        car.TorqueMax = 300.0f;
        car.Speed = 20.0f;
        car.Pos[0] = static_cast<float>(i) * 80.0f;
        for (int32_t w = 0; w < 4; ++w) {
            car.GroundContact[w].SurfaceId = 0;
            car.WheelLoad[w] = 3000.0f;
            car.SkidAmount[w] = 0.5f;
        }
        const int32_t points[3] = {2000, 4000, 6000};
        for (int32_t set = 0; set < 2; ++set)
            for (int32_t k = 0; k < 3; ++k)
                car.CarData.EngineSampleRpm[set][k] = points[k];
        if (i == 0) {
            for (int16_t& voice : car.EngineVoice)
                voice = static_cast<int16_t>(SoundSystem::PlaySample(engine, kPlayLoop, kVoice3D));
            car.FurtherVoice[kCarWindVoice] =
                static_cast<int16_t>(SoundSystem::PlaySample(wind, kPlayLoop, kVoice3D));
            car.LoadSample = static_cast<int16_t>(engine);
            car.FurtherVoice[kCarLoadVoice] =
                static_cast<int16_t>(SoundSystem::PlaySample(engine, kPlayLoop, kVoice3D));
            car.IntakeSample = static_cast<int16_t>(engine);
        } else {
            car.SimpleEngineVoice =
                static_cast<int16_t>(SoundSystem::PlaySample(engine, kPlayLoop, kVoice3D));
        }
    }
    race.frame.Samples = &samples;
    race.frame.Camera = &RaceViews[0];
    race.frame.FrameTime = 1.0f / 60.0f;
    race.frame.Cars.emplace(Cars());
    race.frame.CarCount = kCars;
    for (int32_t i = 1; i < kRaceCarCount; ++i)
        race.frame.ScreenSlot[i] = -1;
    UpdateRaceSound(race.frame);
    return race;
}

void StopRace() {
    Cars().ResetAll();
    SoundSystem::FreeAllSamples();
    CurrentRaceSamples() = RaceSamples{};
    SoundSystem::Shutdown();
}

void BM_RaceSound16Cars(benchmark::State& state) {
    Race race = StartRace();
    float t = 0.0f;
    for (auto _ : state) {
        t += race.frame.FrameTime;
        for (int32_t i = 0; i < kCars; ++i) {
            Car& car = Cars()[i];
            car.EngineRpm =
                3000.0f + 2500.0f * static_cast<float>((i + static_cast<int32_t>(t * 60.0f)) % 7) / 7.0f;
            car.Throttle = (i & 1) != 0 ? 1.0f : 0.2f;
            car.Pos[2] += 0.5f;
        }
        race.device->Advance(kFramesPerUpdate);
        race.device->clock += 16;
        UpdateRaceSound(race.frame);
    }
    state.counters["voices"] = static_cast<double>(SoundSystem::State().activeVoices);
    StopRace();
}
BENCHMARK(BM_RaceSound16Cars);

void BM_MixerStepAlone(benchmark::State& state) {
    Race race = StartRace();
    SoundState& s = SoundSystem::State();
    for (auto _ : state) {
        for (SoundVoice& v : s.voices)
            if (v.active != 0) v.dirty = 1;
        race.device->Advance(kFramesPerUpdate);
        race.device->clock += 16;
        SoundSystem::Update();
    }
    state.counters["voices"] = static_cast<double>(s.activeVoices);
    StopRace();
}
BENCHMARK(BM_MixerStepAlone);

}  // namespace
}  // namespace bm::bench
