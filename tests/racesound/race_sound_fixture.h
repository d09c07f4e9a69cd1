#pragma once
// The race sound on the fake output: the sound tests' set-up, one or more
// cars of the car array with samples written by the test, the race samples
// the race sound plays, every volume category at 1 and the scenario's
// emitters and object types cleared.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "platform/config.h"
#include "platform/random.h"
#include "racesound/race_sound.h"
#include "roads/road_state.h"
#include "tests/audio/sound_fixture.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_sounds.h"
#include "vehicles/car.h"
#include "world/scenario.h"

namespace bm::test {

class RaceSoundTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        savedRandom_ = SimpleRandomState().load();
        SampleVolumes = SampleVolumesSettings{};
        SampleVolumeSettings& v = SampleVolumes.Volumes;
        v.SpielerMotor = v.GegnerMotor = v.FahrGeraeusch = v.LastGeraeusch = v.ReifenQuietschen = 1.0f;
        v.Abroll = v.SpielerHupe = v.Sirene = v.Nitro = v.Signal = v.Ambient = 1.0f;
        SampleVolumes.LastGer = LastGerSettings{0.2f, 0.8f, 1.0f, 1.0f, 0.5f};
        SampleVolumes.Saug = SaugSettings{0.1f, 1.0f, 1.0f};
        Cars().ResetAll();
        Roads().cars = {};
        Scenario.AmbientEmitters.clear();
        Scenario.ObjectDefs.clear();
        traffic_.SoundCalls = TrafficSoundCalls{};
        for (RenderView& view : RaceViews) {
            view.position[0] = view.position[1] = view.position[2] = 0.0f;
            view.followedCar = 0;
        }
        ASSERT_TRUE(Start());
        Prime();
    }

    void TearDown() override {
        Cars().ResetAll();
        Roads().cars = {};
        Scenario.AmbientEmitters.clear();
        Scenario.ObjectDefs.clear();
        SampleVolumes = SampleVolumesSettings{};
        SimpleRandomState().store(savedRandom_);
        SoundTest::TearDown();
    }

    // A looping sample of a second of a quiet tone.
    int32_t LoopSample(const std::string& name) { return Load(name, Tone(48000), true); }
    int32_t OneShotSample(const std::string& name) { return Load(name, Tone(48000), false); }

    static std::vector<int16_t> Tone(size_t frames) {
        std::vector<int16_t> pcm(frames);
        for (size_t i = 0; i < frames; ++i)
            pcm[i] = static_cast<int16_t>((i % 48) < 24 ? 1000 : -1000);
        return pcm;
    }

    // count cars, active, on the origin, with an engine of 7000 rpm whose
    // sound plays its samples as recorded (reference 2000) at full level.
    void MakeCars(int32_t count) {
        CarArray& cars = Cars();
        cars.NumCars = count;
        for (int32_t i = 0; i < count; ++i) {
            Car& car = cars[i];
            car.Active = 1;
            car.MaxRpm = 7000.0f;
            car.EngineRpm = 1000.0f;
            car.EngineSoundBase = 2000.0f;
            car.EngineSoundVolume = 1.0f;
            car.MassCopy = 1000.0f;
            car.TorqueMax = 400.0f;
            const int32_t points[3] = {2000, 4000, 6000};
            for (int32_t set = 0; set < 2; ++set)
                for (int32_t k = 0; k < 3; ++k)
                    car.CarData.EngineSampleRpm[set][k] = points[k];
        }
    }

    // The six engine voices of a car on looping samples.
    void StartEngines(Car& car) {
        for (int32_t k = 0; k < 6; ++k) {
            car.EngineSample[k] = static_cast<int16_t>(LoopSample("engine" + std::to_string(k) + ".wav"));
            car.EngineVoice[k] =
                static_cast<int16_t>(SoundSystem::PlaySample(car.EngineSample[k], kPlayLoop, kVoice3D));
        }
    }

    // The race's own values of a one-screen race of the cars made, the
    // player's car followed, heard from race view 0.
    RaceSoundFrame Frame(float frameTime = 0.04f) {
        RaceSoundFrame frame;
        frame.Samples = &CurrentRaceSamples();
        frame.Traffic = &traffic_;
        frame.Camera = &RaceViews[0];
        frame.FrameTime = frameTime;
        frame.Cars.emplace(Cars());
        frame.CarCount = Cars().NumCars;
        for (int32_t i = 0; i < kRaceCarCount; ++i)
            frame.ScreenSlot[i] = i == 0 ? 0 : -1;
        frame.CameraMode[0] = 1;
        return frame;
    }

    // The traffic's side of the sound, as the frames hand it.
    const TrafficSoundCalls& TrafficCalls() const { return traffic_.SoundCalls; }

    float VolumeOf(int32_t voice) { return voice >= 0 ? Voice(voice).volume : -1.0f; }
    bool Active(int32_t voice) { return voice >= 0 && Voice(voice).active != 0; }
    // Active voices that play a sample.
    int32_t Playing(int32_t sample) {
        int32_t n = 0;
        for (const SoundVoice& v : S().voices)
            n += v.active != 0 && v.sampleId == sample ? 1 : 0;
        return n;
    }

private:
    uint32_t savedRandom_ = 0;
    TrafficRecord traffic_;
};

}  // namespace bm::test
