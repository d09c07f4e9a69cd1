/*
 * Gives race load tests a complete world to load and a way to see what was done with it. SetUp
 * writes the pack, starts the sound, fills RaceInfo, installs the clock, car steps and script as
 * links, and then counts textures and device resources. The test body loads and unloads, perhaps
 * on the loader's thread, which is why the clock is atomic and the call list is locked. TearDown
 * unloads whatever is left, compares with those counts and only then takes the links and the sound
 * away.
 */
#pragma once
// A race load of the data pack's "Demo" on the recording backend with sound
// on a fake output: an injected loader clock whose sleeps only move its time,
// and car steps that record what the load asks of the cars (a car id of
// kMissingCar cannot be loaded). Every test checks at its end that the
// unload gave back every model, texture, sample, voice and device resource.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_settings.h"
#include "audio/sound_system.h"
#include "physics/level_tables.h"
#include "physics/race_physics.h"
#include "race/control/race_load.h"
#include "race/control/race_start.h"
#include "race/race_loader.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "roads/road_state.h"
#include "tests/support/fake_audio_output.h"
#include "tests/support/race_recorders.h"
#include "tests/world/objects_fixture.h"
#include "tools/datapack/data_pack.h"
#include "traffic/traffic_loads.h"
#include "vehicles/car.h"
#include "world/obj_values.h"

namespace bm::test {

inline constexpr int32_t kMissingCar = 999;

// Milliseconds that only move when the load spends them or sleeps.
class ManualLoaderClock final : public LoaderClock {
public:
    uint32_t NowMs() override { return now.load(); }
    // The time and the counters move before onSleep runs, so the hook already sees this sleep. The
    // hook runs on the thread that sleeps, and the yield gives the other thread a chance to get on
    // while this one polls.
    void SleepMs(uint32_t ms) override {
        now += ms;
        slept += ms;
        ++sleeps;
        if (onSleep) onSleep();
        std::this_thread::yield();
    }
    std::atomic<uint32_t> now{0};
    std::atomic<uint32_t> slept{0};
    std::atomic<int32_t> sleeps{0};
    // Not atomic, unlike the counters: set it while no load or unload is running.
    std::function<void()> onSleep;
};

class RecordingCarSteps final : public RaceCarSteps {
public:
    explicit RecordingCarSteps(ManualLoaderClock& clock) : clock_(clock) {}
    bool LoadCar(int32_t slot, const CarSetup& setup) override {
        // Recorded before the gate, so a load held there is already visible in Calls().
        Record("load", slot);
        if (gate != nullptr)
            while (!gate->load())
                std::this_thread::yield();
        // Spends time without adding to slept: two cars at 750 ms make a load of 1500 ms, and any
        // waiting is counted apart.
        clock_.now += msPerCar;
        // A missing car has by now been recorded and has cost its time, but its slot in Cars() is
        // untouched.
        if (setup.CarId == kMissingCar) return false;
        Car& car = Cars()[slot];
        car.Bounds[2] = -20.0f;  // a car 40 units long
        car.Bounds[5] = 20.0f;
        return true;
    }
    void LoadCockpit(int32_t slot) override { Record("cockpit", slot); }
    void LoadCarSounds(int32_t slot) override { Record("sounds", slot); }
    void StartCarVoices(int32_t slot) override { Record("voices", slot); }
    void ReleaseCarSounds(int32_t slot) override { Record("release sounds", slot); }
    void ReleaseTrailer(int32_t slot) override { Record("release trailer", slot); }
    void ApplyHandling(int32_t slot) override { Record("handling", slot); }

    struct Call {
        std::string what;
        int32_t slot;
        bool operator==(const Call&) const = default;
    };
    // Returns a copy taken under the lock, so a test can walk it while the loader goes on
    // recording.
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Keeps the order of the calls and repeats a slot that was called twice.
    std::vector<int32_t> Slots(const std::string& what) {
        std::vector<int32_t> slots;
        for (const Call& c : Calls())
            if (c.what == what) slots.push_back(c.slot);
        return slots;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.clear();
    }
    uint32_t msPerCar = 10;
    // Not owned; the flag must outlive the load that waits on it.
    std::atomic<bool>* gate = nullptr;  // LoadCar waits until it is set

private:
    void Record(const char* what, int32_t slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({what, slot});
    }
    // A reference, which is why the fixture declares its clock before its cars.
    ManualLoaderClock& clock_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

class RaceLoadTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        ASSERT_TRUE(datapack::WriteDataPack(dir.path()));
        FreeObjValues();
        Scenario.CollisionReader = nullptr;
        SetSoundEnableSetting(true);
        audio_ = std::make_shared<FakeAudioDevice>();
        ASSERT_TRUE(SoundSystem::Init(std::make_unique<FakeAudioOutput>(audio_)));
        ResetRaceRecords();
        std::strcpy(RaceInfo.ScenarioName, "Demo");
        RaceInfo.ScenarioVariant = 1;
        RaceInfo.CarCount = 2;
        RaceInfo.RaceMode = kModeSingleRace;
        // Fills every slot although only two cars race, so a test can raise CarCount without
        // setting up more cars.
        for (int32_t i = 0; i < kRaceCarCount; ++i) {
            RaceInfo.Cars[i].CarId = i + 1;
            RaceInfo.Cars[i].GridPos = static_cast<int16_t>(i + 1);
        }
        // A test that changes RaceInfo before a full load copies it here again, so that both
        // records agree.
        RaceInfoAtStart = RaceInfo;
        RaceLoadLinks links;
        links.Clock = &clock;
        links.CarSteps = &cars;
        links.Script = &script;
        SetRaceLoadLinks(links);
        // Counted last, so that what the setup itself created belongs to the baseline and is not
        // taken for a leak.
        texturesBefore_ = LoadedTextureCount();
        resourcesBefore_ = device_->registered_count();
    }
    void TearDown() override {
        // The hook may refer to locals of the test body, which are gone by now, and the unload
        // below may sleep.
        clock.onSleep = nullptr;
        UnloadRace(false);
        FinishRaceLoading();
        // Must come before the sound shuts down, as it reads the sample and voice tables.
        ExpectEverythingGivenBack();
        // The links point at members of this fixture, so they are emptied before those members
        // die.
        SetRaceLoadLinks({});
        SoundSystem::Shutdown();
        ResetRaceRecords();
        ObjectsTest::TearDown();
    }
    static void ResetRaceRecords() {
        LoaderBusy = 0;
        RaceReady = 0;
        LoadFailed = 0;
        // Set to 1, the state after an unload, as no race is loaded yet.
        RaceUnloaded = 1;
        ClearRaceInfo(RaceInfo);
        ClearRaceInfo(RaceInfoAtStart);
        ClearRaceInfo(PrevRaceInfo);
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        Cars().ResetAll();
        CurrentTrafficLoads() = TrafficLoadState{};
    }
    // After an unload: the colour masks and the environment cube stay until
    // the next load; with them released everything the load made is back.
    void ExpectEverythingGivenBack() {
        // Tests also call this in mid-run after their own unload, and a later load still works
        // after it.
        ReleaseColorMasks();
        ReleaseCrossCubeMap();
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
    }

    ManualLoaderClock clock;
    RecordingCarSteps cars{clock};
    RecordingMissionScript script;
    std::shared_ptr<FakeAudioDevice> audio_;
    int32_t texturesBefore_ = 0;
    int32_t resourcesBefore_ = 0;
};

}  // namespace bm::test
