// The traffic cars' sounds of one frame for a full traffic, on the fake
// output.
//
// BM_TrafficSounds100Cars: UpdateTrafficSounds for 100 active traffic cars
// of one type with engine, horn and siren samples, spread 3 to 300 m from
// the listener along a street and moving 0.5 m a frame (so that the nearest
// eight change now and then); every tenth car honks. The eight chosen cars'
// voices start once and are then followed (position, volume, pitch).
//
// BM_NearestEightAlone: the floor, the same choice written plainly: each
// car's distance to the listener, and the eight nearest of those heard by
// std::partial_sort, on the same cars; no voice is touched.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "platform/paths.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/race_sound_writers.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_sounds.h"

namespace bm::bench {
namespace {

constexpr int32_t kTrafficCars = 100;

int32_t LoadSound(const std::string& name, const std::vector<uint8_t>& bytes, bool loop) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    AllowPathRoot(folder.string());
    const std::string path = (folder / ("bm_traffic_sounds_bench_" + name + ".wav")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return SoundSystem::LoadSample(path, loop);
}

struct Traffic {
    std::shared_ptr<FakeAudioDevice> device;
    std::unique_ptr<TrafficRecord> record = std::make_unique<TrafficRecord>();
    TrafficSoundFrame frame;
};

Traffic StartTraffic() {
    SetSoundEnableSetting(true);
    SetSampleRateSetting(48000);
    SetQuadroOutSetting(false);
    Traffic t;
    t.device = std::make_shared<FakeAudioDevice>();
    if (!SoundSystem::Init(std::make_unique<FakeAudioOutput>(t.device))) std::abort();
    if (!SoundSystem::RestartStream()) std::abort();
    TrafficRecord& r = *t.record;
    r.Types = std::make_unique<TrafficVehicleType[]>(1);
    r.TrafficTypeCount = 1;
    TrafficVehicleType& type = r.Types[0];
    type.EngineSample = LoadSound("engine", test::GearWhineSound(), true);
    type.HornSample = LoadSound("horn", test::DrivingWindSound(), true);
    type.SirenSample = LoadSound("siren", test::SkidSound(0), true);
    type.SoundRpm = 3000.0f;
    r.Cars = std::make_unique<TrafficCar[]>(kTrafficCars);
    r.TrafficCapacity = r.LoadedTrafficCount = r.ActiveTrafficCount = kTrafficCars;
    r.SoundOrder.assign(kTrafficCars, {0.0f, 0});
    for (int32_t i = 0; i < kTrafficCars; ++i) {
        TrafficCar& car = r.Cars[i];
        car.Owner = &r;
        car.Index = i;
        car.TypeIndex = 0;
        car.Active = 1;
        car.EngineRpm = 1000.0f + static_cast<float>(i * 50);
        car.Position[0] = static_cast<float>((i * 37) % 100) * 30.0f + 30.0f;  // 3 ... 300 m
        car.Signals[kSignalHorn] = i % 10 == 0 ? 1 : 0;
    }
    t.frame.effectLevel = 1.0f;
    return t;
}

void StopTraffic(Traffic& t) {
    StopTrafficSounds(*t.record);
    t.record.reset();
    SoundSystem::FreeAllSamples();
    SoundSystem::Shutdown();
}

// Each car 0.5 m on along the street, wrapping at 300 m.
void MoveCars(TrafficRecord& r) {
    for (int32_t i = 0; i < kTrafficCars; ++i) {
        float& x = r.Cars[i].Position[0];
        x += 5.0f;
        if (x > 3000.0f) x -= 2970.0f;
    }
}

void BM_TrafficSounds100Cars(benchmark::State& state) {
    Traffic t = StartTraffic();
    for (auto _ : state) {
        MoveCars(*t.record);
        UpdateTrafficSounds(*t.record, t.frame);
    }
    int32_t voices = 0;
    for (const SoundVoice& v : SoundSystem::State().voices)
        voices += v.active != 0 ? 1 : 0;
    state.counters["voices"] = static_cast<double>(voices);
    StopTraffic(t);
}
BENCHMARK(BM_TrafficSounds100Cars);

void BM_NearestEightAlone(benchmark::State& state) {
    Traffic t = StartTraffic();
    std::vector<std::pair<float, int32_t>> order(kTrafficCars);
    for (auto _ : state) {
        MoveCars(*t.record);
        int32_t n = 0;
        for (int32_t i = 0; i < kTrafficCars; ++i) {
            const TrafficCar& car = t.record->Cars[i];
            const float dx = car.Position[0] - t.frame.listener[0];
            const float dy = car.Position[1] - t.frame.listener[1];
            const float dz = car.Position[2] - t.frame.listener[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.1f;
            if (0.75f * TrafficSoundGain(d) > 0.06f) order[static_cast<size_t>(n++)] = {d, i};
        }
        const auto end = order.begin() + n;
        std::partial_sort(order.begin(), order.begin() + std::min(n, 8), end);
        benchmark::DoNotOptimize(order.data());
    }
    StopTraffic(t);
}
BENCHMARK(BM_NearestEightAlone);

}  // namespace
}  // namespace bm::bench
