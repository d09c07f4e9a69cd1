// The race under a menu page on the data pack's Demo: demo mode, the three
// closing actions, the synchronous reload with its frame timing, the
// restart a callback asks for inside the step, and the in-race-menu frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/menu_over_race.h"
#include "control/objectives.h"
#include "control/race_frame.h"
#include "control/race_views.h"
#include "control/simulation_step.h"
#include "physics/rigid_body.h"
#include "platform/input/input.h"
#include "platform/random.h"
#include "race/frame_time.h"
#include "race/race_interfaces.h"
#include "race/replay_state.h"
#include "render/lost_device.h"
#include "render/render_frame.h"
#include "tests/control/race_load_fixture.h"
#include "world/named_objects.h"
#include "world/race_environment.h"
#include "world/scenario.h"

namespace bm::test {
namespace {

// Decided at its first update: its callback runs inside the step's
// objective pass.
class RestartProbe final : public Objective {
public:
    explicit RestartProbe(int32_t callback) : Objective(callback) {}
    void Activate() override { MakeActive(); }
    void Update(float) override { Fail(); }
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return kObjectiveEscape; }
    bool IsReached() const override { return false; }
};

// One trigger box that every car is inside; its callback asks for a
// restart in the middle of the car pass.
class RestartTrigger final : public CarTriggers {
public:
    int32_t TestTriggers(const float*, const float*, uint32_t, CarTriggerEntry* entries, int32_t,
                         int32_t) override {
        entries[0] = CarTriggerEntry{7, kCarTriggerHold};
        return 1;
    }
    void CallTriggerCallback(int32_t trigger, int32_t, const char*, int32_t index, const float*) override {
        calls.push_back(index);
        if (trigger == 7 && index == 0) RequestRaceRestart();
    }
    std::vector<int32_t> calls;
};

class LostHost final : public RaceFrameHost {
public:
    bool ControllerConnected(int32_t controller) override { return controller != lost; }
    int32_t ResumeInputSlot() override { return -1; }
    int32_t lost = -1;
};

class MenuOverRaceTest : public RaceLoadTest {
protected:
    void SetUp() override {
        RaceLoadTest::SetUp();
        CurrentRaceFrame() = RaceFrameState{};
        CurrentFrameTime() = FrameTimeState{};
        CurrentRaceRequests() = PendingRaceRequests{};
        session.FrameClock = &clock;
        session.Events = &events;
        session.Host = &host;
        SimpleRandomState() = 12345;
    }
    void TearDown() override {
        CurrentReplayState() = ReplayState{};
        CurrentRaceRequests() = PendingRaceRequests{};
        for (PlayerInput& input : PlayerInputs)
            input = PlayerInput{};
        RaceLoadTest::TearDown();
    }
    void Frame(uint32_t ms) {
        clock.Advance(ms * 0.001);
        RunRaceModeFrame(session);
        device_->UnbindAll();
        Graphics.FrameOpen = false;
    }
    int32_t Calls(const char* name) const {
        int32_t n = 0;
        for (const std::string& s : script.Names())
            n += s == name ? 1 : 0;
        return n;
    }
    void Run(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i)
            Frame(40);
    }

    RecordingRaceEvents events;
    LostHost host;
};

TEST_F(MenuOverRaceTest, APageOverTheRaceForFiveSecondsStartsTheDemo) {
    LoadRaceNow(session, false);
    Run(150);  // past the start's fly-by, under which no demo starts
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;  // the results page, no action
    float before[3];
    std::copy_n(Cars()[1].Pos, 3, before);
    // 5 s of 0.2 s frames: not yet.
    for (int32_t i = 0; i < 25; ++i)
        Frame(200);
    EXPECT_EQ(CurrentRaceState().DemoMode, 0);
    Frame(200);
    ASSERT_EQ(CurrentRaceState().DemoMode, 1);
    EXPECT_EQ(CurrentRaceState().DemoIdleTime, 0.0f);
    // The next frame picks the other car at once, then every 5 to 14 s.
    std::vector<float> changes;
    int32_t viewCar = Cars().ViewCar;
    float t = 0.0f;
    for (int32_t i = 0; i < 400; ++i) {
        Frame(200);
        t += CurrentFrameTime().FrameTime;
        if (Cars().ViewCar != viewCar) {
            changes.push_back(t);
            viewCar = Cars().ViewCar;
            EXPECT_EQ(RaceViews[0].followedCar, viewCar);
        }
    }
    ASSERT_GE(changes.size(), 5u);
    EXPECT_LT(changes[0], 0.3f);
    for (size_t k = 1; k < changes.size(); ++k) {
        const float gap = changes[k] - changes[k - 1];
        EXPECT_GE(gap, 5.0f) << k;
        EXPECT_LE(gap, 14.0f + 0.25f) << k;
    }
    EXPECT_EQ(std::memcmp(before, Cars()[1].Pos, sizeof before), 0) << "the cars stand";
    // The in-race menu ends the demo.
    menu.MenuOverRaceAction = 3;
    Frame(40);
    EXPECT_EQ(menu.InRaceMenu, 1);
    EXPECT_EQ(CurrentRaceState().DemoMode, 0);
}

TEST_F(MenuOverRaceTest, ContinuingReappliesTheOptionsAndSwallowsTheClosingAction) {
    LoadRaceNow(session, false);
    Run(5);
    Car& car = Cars()[0];
    const float spring = car.SpringRate;
    car.SpringRate = -1.0f;
    RaceEnvironment.FogDensity = 0.5f;
    RaceEnvironment.EnvDenseFogFlag = true;
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;
    menu.MenuOverRaceAction = 1;
    PlayerInputs[1].actionBits = PlayerInputs[1].changedActionBits = 0x200;
    Frame(40);
    EXPECT_EQ(menu.MenuOverRace, 0);
    EXPECT_EQ(events.optionsApplied, (std::vector<bool>{false}));
    EXPECT_EQ(car.SpringRate, spring) << "the handling applied again";
    EXPECT_FALSE(RaceEnvironment.EnvDenseFogFlag);
    for (const PlayerInput& input : PlayerInputs)
        EXPECT_EQ(input.changedActionBits, 0u);
    EXPECT_EQ(Calls("OnLoadingDone"), 1) << "no reload";
}

TEST_F(MenuOverRaceTest, RestartingReloadsAndItsFirstFrameIsNotCapped) {
    LoadRaceNow(session, false);
    float start[3];
    std::copy_n(Cars()[0].Pos, 3, start);
    EXPECT_EQ(Calls("OnLoadingDone"), 1);
    Run(100);
    ASSERT_GT(CurrentReplayState().RaceClock, 3.0f);
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;
    menu.MenuOverRaceAction = 2;
    Frame(40);
    EXPECT_EQ(menu.MenuOverRace, 0);
    EXPECT_EQ(Calls("OnLoadingDone"), 2) << "once per start and once per restart";
    EXPECT_EQ(RaceReady.load(), 1);
    Frame(100);
    EXPECT_FLOAT_EQ(CurrentFrameTime().FrameTime, 0.06f) << "(20 + 100) ms / 2, no start cap";
    EXPECT_NEAR(Cars()[0].Pos[0], start[0], 1.0f);
    EXPECT_NEAR(Cars()[0].Pos[2], start[2], 1.0f);
    EXPECT_LT(CurrentReplayState().RaceClock, 0.2f) << "the recorder's clock started again";
}

// A script moved the pack's named object and the race left sound events
// for the replay: the restart puts the object back where the load found it
// (placement, bounds, body at rest, no keys) and forgets the old race's
// events; the exposures adapt afresh.
TEST_F(MenuOverRaceTest, ARestartPutsTheMovedObjectBackAndForgetsTheOldRace) {
    LoadRaceNow(session, false);
    ASSERT_FALSE(Scenario.NamedObjects.empty()) << "the pack's Demo names an object";
    const NamedObj& named = Scenario.NamedObjects[0];
    ASSERT_EQ(named.sourceKind, kNamedSourceSceneObject);
    const SceneObject& source = Scenario.SceneObjects[named.sourceIndex];
    const SceneObject loaded = source;
    const RigidBody& body = *Scenario.NamedObjectBodies[0];
    const Vec3 bodyAtLoad = body.position;
    Run(3);
    const float offset[3] = {80.0f, 0.0f, 40.0f};
    IssuePositionMove(0, offset, 100.0f, 100.0f,
                      CurrentReplayState().RaceClock + CurrentFrameTime().FrameTime);
    const float axis[3] = {0.0f, 1.0f, 0.0f};
    IssueRotation(0, axis, 1.0f, 1.0f, CurrentReplayState().RaceClock + CurrentFrameTime().FrameTime);
    Run(25);
    ASSERT_GT(std::fabs(source.position[0] - loaded.position[0]), 10.0f) << "the move ran";
    ASSERT_NE(named.firstPositionKey, nullptr);
    ASSERT_NE(source.bounds[0], loaded.bounds[0]);
    SoundState& sound = SoundSystem::State();
    sound.eventStart = 7;
    sound.eventCount = 12;
    ExposureRestart = false;

    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;
    menu.MenuOverRaceAction = 2;
    Frame(40);
    ASSERT_EQ(Calls("OnLoadingDone"), 2);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(source.position[k], loaded.position[k]) << k;
        EXPECT_EQ(named.basePosition[k], loaded.position[k]) << k;
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(source.orientation[k], loaded.orientation[k]) << k;
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(source.bounds[k], loaded.bounds[k]) << k;
    EXPECT_EQ(named.firstPositionKey, nullptr);
    EXPECT_EQ(named.firstOrientationKey, nullptr);
    EXPECT_EQ(named.positionMoveState, kMoveIdle);
    EXPECT_EQ(named.orientationMoveState, kMoveIdle);
    EXPECT_EQ(body.position.x, bodyAtLoad.x);
    EXPECT_EQ(body.position.z, bodyAtLoad.z);
    EXPECT_EQ(body.velocity.x, 0.0f);
    EXPECT_EQ(body.angularVelocity.y, 0.0f);
    EXPECT_EQ(sound.eventCount, 0) << "no event of the old race is replayed in the new one";
    EXPECT_EQ(sound.eventStart, 0);
    EXPECT_TRUE(ExposureRestart.load());
    ExposureRestart = false;
    // The object stays where it is in the new race.
    Run(10);
    EXPECT_EQ(source.position[0], loaded.position[0]);
}

TEST_F(MenuOverRaceTest, ARestartAskedInsideTheStepRunsAfterIt) {
    LoadRaceNow(session, false);
    Run(3);
    // From an objective's callback: the objective survives its callback.
    SetNamedObjective("probe", std::make_unique<RestartProbe>(5));
    bool alive = false;
    script.record.onObjectiveCallback = [&](const std::string& name, int32_t) {
        RequestRaceRestart();
        alive = FindObjective(name) != nullptr;
    };
    Run(2);
    EXPECT_TRUE(alive);
    EXPECT_EQ(Calls("OnLoadingDone"), 2);
    EXPECT_EQ(FindObjective("probe"), nullptr) << "the reload deleted it after the step";
    script.record.onObjectiveCallback = nullptr;
    // From a trigger's callback in the car pass: every car's callback still
    // runs in that pass, the reload after it.
    RestartTrigger triggers;
    session.Triggers = &triggers;
    Frame(40);
    EXPECT_EQ(triggers.calls, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Calls("OnLoadingDone"), 3);
    EXPECT_EQ(Cars()[0].InsideTriggerCount, 0) << "the reload emptied the trigger lists";
}

TEST_F(MenuOverRaceTest, TheInRaceMenuFreezesTheRaceAndTheLostControllerWaits) {
    LoadRaceNow(session, false);
    Run(60);
    RaceInfo.Controller[0] = 1;
    host.lost = 1;
    CurrentRaceFrame().PortCheckDelay = 0.5f;
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;
    menu.MenuOverRaceAction = 3;
    Frame(40);
    ASSERT_EQ(menu.InRaceMenu, 1);
    events.events.clear();  // "LoadReadyRace"
    float before[3];
    std::copy_n(Cars()[0].Pos, 3, before);
    const float raceClock = CurrentReplayState().RaceClock;
    const float runTime = CurrentRaceViews().RaceRunTime;
    for (int32_t i = 0; i < 20; ++i)
        Frame(40);
    EXPECT_EQ(std::memcmp(before, Cars()[0].Pos, sizeof before), 0);
    EXPECT_EQ(CurrentReplayState().RaceClock, raceClock);
    EXPECT_EQ(CurrentRaceViews().RaceRunTime, runTime);
    EXPECT_LT(CurrentRaceFrame().PortCheckDelay, 0.0f) << "the delay ran down in the menu";
    EXPECT_TRUE(events.events.empty()) << "nothing reported while the menu is open";
    // The first race frame after the menu reports the lost controller.
    menu.InRaceMenu = 0;
    menu.MenuOverRaceAction = 1;
    Frame(40);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].name, "LostDefaultPort");
}

// The race stands under the in-race menu, but its sound goes on: the
// engine voices of the player's car keep playing and the mixer keeps
// filling the output.
TEST_F(MenuOverRaceTest, EngineSoundsGoOnWhileTheInRaceMenuIsOpen) {
    LoadRaceNow(session, false);
    Run(30);
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;
    menu.MenuOverRaceAction = 3;
    Frame(40);
    ASSERT_EQ(menu.InRaceMenu, 1);
    const Car& car = Cars()[0];
    std::vector<int32_t> engine;
    for (const int16_t voice : car.EngineVoice)
        if (voice >= 0) engine.push_back(voice);
    if (car.SimpleEngineVoice >= 0) engine.push_back(car.SimpleEngineVoice);
    ASSERT_FALSE(engine.empty()) << "the pack car's engine sounds";
    const SoundState& sound = SoundSystem::State();
    std::vector<int64_t> before;
    for (const int32_t voice : engine)
        before.push_back(sound.voices[voice].position);
    float pos[3];
    std::copy_n(car.Pos, 3, pos);
    const std::vector<uint8_t> ringBefore = audio_->ring;
    for (int32_t i = 0; i < 10; ++i) {
        audio_->Advance(1920);  // 40 ms at 48 kHz
        audio_->clock += 40;
        Frame(40);
    }
    ASSERT_EQ(menu.InRaceMenu, 1);
    EXPECT_EQ(std::memcmp(pos, car.Pos, sizeof pos), 0) << "the car stands";
    int32_t advanced = 0;
    for (size_t k = 0; k < engine.size(); ++k) {
        const SoundVoice& v = sound.voices[engine[k]];
        if (v.active != 0 && v.silent == 0 && v.position != before[k]) ++advanced;
    }
    EXPECT_GT(advanced, 0) << "an engine voice plays on";
    // Stream frames the mixer wrote during the menu, and sound in them.
    int32_t written = 0;
    int32_t sounding = 0;
    const uint32_t bytes = audio_->BytesPerFrame();
    for (uint32_t f = 0; f < audio_->streamFrames; ++f) {
        const bool changed = std::memcmp(&ringBefore[f * bytes], &audio_->ring[f * bytes], bytes) != 0;
        written += changed ? 1 : 0;
        sounding += changed && audio_->Sample(f, 0) != 0 ? 1 : 0;
    }
    EXPECT_GT(written, 5 * 1920) << "the mixer went on during the menu";
    EXPECT_GT(sounding, written / 2) << "and what it wrote is not silence";
}

}  // namespace
}  // namespace bm::test
