#pragma once
// A race load of the data pack's "Demo" with its car on the recording backend
// with sound on a fake output: an injected clock whose sleeps only move its
// time, the pack's text database for the car tables (car 1 the Kestrel, car
// 2 its six-wheel variant; a car id of kMissingCar is in no table), and a
// mission script that records its calls and can make the load take time or
// hold it. Every test checks at its end that the unload gave back every
// model, texture, sample, voice and device resource.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_start.h"
#include "control/race_traffic.h"
#include "effects/clouds.h"
#include "effects/explosions.h"
#include "effects/light_flares.h"
#include "effects/particles.h"
#include "effects/skid_marks.h"
#include "physics/level_tables.h"
#include "physics/race_physics.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "render/render_targets.h"
#include "roads/road_state.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/manual_clock.h"
#include "tests/support/race_recorders.h"
#include "tests/support/shared_data_pack.h"
#include "tests/world/objects_fixture.h"
#include "tools/datapack/data_pack.h"
#include "traffic/traffic_loads.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "world/obj_values.h"

namespace bm::test {

inline constexpr int32_t kMissingCar = 999;

// The recording script, and at "OnLoadingDone" (the end of a full load) the
// clock moved on by loadSeconds, after waiting for the gate when one is set,
// and the script's own work there when a test gives one.
class LoadScript final : public MissionScript {
public:
    explicit LoadScript(ManualClock& clock) : clock_(clock) {}
    using MissionScript::Call;
    bool Call(const char* name, std::span<const ScriptArg> args) override {
        if (std::strcmp(name, "OnLoadingDone") == 0) {
            if (gate != nullptr)
                while (!gate->load())
                    std::this_thread::yield();
            clock_.Advance(loadSeconds);
            if (atLoadingDone != nullptr) atLoadingDone();
        }
        return record.Call(name, args);
    }
    void ClearAndPrepare() override { record.ClearAndPrepare(); }
    void CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode,
                               const char* name) override {
        record.CallObjectiveCallback(reference, state, resultCode, name);
    }
    void ReleaseObjectiveCallback(int32_t reference) override { record.ReleaseObjectiveCallback(reference); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& c : record.calls)
            names.push_back(c.name);
        return names;
    }

    RecordingMissionScript record;
    double loadSeconds = 0.0;
    std::atomic<bool>* gate = nullptr;
    // What the script does in "OnLoadingDone"; null: nothing.
    void (*atLoadingDone)() = nullptr;

private:
    ManualClock& clock_;
};

class RaceLoadTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(test::CopyDataPack(dir.path()));
        FreeObjValues();
        Scenario.CollisionReader = nullptr;
        SetSoundEnableSetting(true);
        SoundLevels.Reset();  // a race left in an earlier case stays silenced
        audio_ = std::make_shared<FakeAudioDevice>();
        ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(audio_)));
        ResetRaceRecords();
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.ScenarioVariant = 1;
        RaceInfo.CarCount = 2;
        RaceInfo.RaceMode = kModeSingleRace;
        for (int32_t i = 0; i < kRaceCarCount; ++i) {
            RaceInfo.Cars[i].CarId = 1 + i % 2;
            RaceInfo.Cars[i].GridPos = static_cast<int16_t>(i + 1);
        }
        RaceInfoAtStart = RaceInfo;
        ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
        session.LoadClock = &clock;
        session.Script = &script;
        session.Database = &database;
        texturesBefore_ = LoadedTextureCount();
        resourcesBefore_ = device_->registered_count();
    }
    void TearDown() override {
        script.gate = nullptr;
        UnloadRace(session, false);
        FinishRaceLoading();
        ExpectEverythingGivenBack();
        SoundSystem::Shutdown();
        ResetRaceRecords();
        ObjectsTest::TearDown();
    }
    static void ResetRaceRecords() {
        LoaderBusy = 0;
        RaceReady = 0;
        LoadFailed = 0;
        RaceUnloaded = 1;
        ClearRaceInfo(RaceInfo);
        ClearRaceInfo(RaceInfoAtStart);
        ClearRaceInfo(PrevRaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        Cars().ResetAll();
        RaceTraffic().Loads = TrafficLoadState{};
    }
    // After an unload: the colour masks and the environment cube stay until
    // the next load, the mirror target of a cockpit until the graphics end;
    // with them released everything the load made is back.
    void ExpectEverythingGivenBack() {
        ReleaseColorMasks();
        ReleaseCrossCubeMap();
        ReleaseMirrorTarget();
        // The post chain a load built stays until the graphics end.
        ReleaseBloomTargets();
        EXPECT_EQ(device_->registered_count(), resourcesBefore_) << "device resources";
        EXPECT_EQ(LoadedTextureCount(), texturesBefore_) << "loaded textures";
        EXPECT_EQ(Models.UsedSlots, 0) << "models";
        int32_t samples = 0;
        for (const SoundSample& s : SoundSystem::State().samples)
            samples += s.inUse ? 1 : 0;
        EXPECT_EQ(samples, 0) << "samples";
        int32_t voices = 0;
        for (const SoundVoice& v : SoundSystem::State().voices)
            voices += v.active != 0 ? 1 : 0;
        EXPECT_EQ(voices, 0) << "voices";
        EXPECT_EQ(RacePhysics.RacePhysicsWorld, nullptr) << "the physics world";
        EXPECT_FALSE(RaceLevel.loaded());
        EXPECT_EQ(Scenario.TrackObjects, nullptr);
        EXPECT_EQ(Cars().NumCars, 0);
        EXPECT_EQ(RaceUnloaded.load(), 1);
        EXPECT_EQ(RaceReady.load(), 0);
        for (int32_t model : CurrentRaceLoad().Models)
            EXPECT_EQ(model, -1);
        EXPECT_EQ(CurrentRaceSamples().samples[kRaceWind], -1);
        ExpectNoEffectsLeft();
    }
    // Nothing of the race's effects survives its unload.
    static void ExpectNoEffectsLeft() {
        int32_t liveClouds = 0;
        for (const Cloud& c : Clouds.clouds)
            liveClouds += c.kind != kCloudFree ? 1 : 0;
        EXPECT_EQ(liveClouds, 0) << "clouds";
        EXPECT_EQ(Clouds.liveCount, 0);
        EXPECT_EQ(Clouds.emitterCount, 0) << "emitters";
        EXPECT_EQ(SkidMarks.fillCount, 0) << "skid marks";
        EXPECT_EQ(FlareListLength(0), kFlareCapacity) << "every flare free";
        EXPECT_EQ(Particles.liveCount, 0) << "particles";
        EXPECT_EQ(Particles.historyCount, 0);
        EXPECT_EQ(Particles.budget, 0) << "no particle between races";
        EXPECT_EQ(Explosions.count, 0) << "explosions";
        for (const Explosion& e : Explosions.slots)
            EXPECT_EQ(e.active, 0);
        EXPECT_EQ(Explosions.debris.sparkCount, 0) << "sparks";
        EXPECT_EQ(Explosions.debris.liveCount, 0) << "debris pieces";
        EXPECT_EQ(Explosions.debris.historyCount, 0);
    }

    ManualClock clock;
    LoadScript script{clock};
    TextDatabase database;
    // The race's services: the clock, the script and the database above.
    RaceSession session;
    std::shared_ptr<FakeAudioDevice> audio_;
    int32_t texturesBefore_ = 0;
    int32_t resourcesBefore_ = 0;
};

}  // namespace bm::test
