// The drawn part of the race frame: the views a frame draws with their grass
// range and shadows, the per-frame visual updates, the CPU work that runs
// without a render device, the frame capture's names and the lost-controller
// watch.
#include "control/race_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "camera/render_view.h"
#include "control/mirror_view.h"
#include "control/objective_kinds.h"
#include "control/objective_markers.h"
#include "control/objectives.h"
#include "control/race_cameras.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/race_traffic.h"
#include "control/simulation_step.h"
#include "effects/skid_marks.h"
#include "gfx/recording/recording_backend.h"
#include "passes/skid_pass.h"
#include "passes/vehicle_views.h"
#include "passes/world_pass_state.h"
#include "physics/collision_shape.h"
#include "physics/race_physics.h"
#include "physics/rigid_body.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "race/marker_targets.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "racecamera/stunt_sequence.h"
#include "render/frame_constants.h"
#include "render/lost_device.h"
#include "render/render_targets.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "traffic/traffic_lights.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/car_lights.h"
#include "world/model_table.h"

namespace bm {
namespace {

class RaceViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cars().ResetAll();
        CurrentRaceViews() = RaceViewState{};
    }
    void TearDown() override {
        Cars().ResetAll();
        CurrentRaceViews() = RaceViewState{};
        RaceViews[0] = RenderView{};
    }
};

TEST_F(RaceViewsTest, OneViewIsCameraZeroAndSplitScreenDrawsViewsOneToN) {
    struct Case {
        int32_t views;
        int32_t drawn;
        int32_t first;  // index in RaceViews
        float range;
        bool shadows;
    };
    const Case cases[] = {{1, 1, 0, 1536.0f, true},
                          {2, 2, 1, 1152.0f, false},
                          {3, 3, 1, 921.6f, false},
                          {4, 4, 1, 768.0f, false}};
    for (const Case& c : cases) {
        RenderView* list[4] = {};
        SCOPED_TRACE(c.views);
        ASSERT_EQ(RaceViewList(c.views, list), c.drawn);
        for (int32_t v = 0; v < c.drawn; ++v)
            EXPECT_EQ(list[v], &RaceViews[c.first + v]);
        EXPECT_FLOAT_EQ(PlantingRange(c.drawn), c.range);
        EXPECT_EQ(RaceShadowsAllowed(c.drawn), c.shadows);
    }
}

TEST_F(RaceViewsTest, VisualUpdatesMoveTheCarsLightsAndTheAnimationClock) {
    Cars().NumCars = 1;
    Car& car = Cars()[0];
    car.Active = 1;
    car.Brake = 1.0f;
    car.Gear = -1;
    UpdateRaceVisuals(0.05f);
    EXPECT_FLOAT_EQ(car.BrakeLight, 0.5f);
    EXPECT_TRUE(car.LightFlags & kCarReversingLightsLit);
    UpdateRaceVisuals(0.05f);
    EXPECT_FLOAT_EQ(CurrentRaceViews().AnimationClock, 0.1f);
    EXPECT_TRUE(car.LightFlags & kCarBrakeLightsLit);
}

// The race frame and the replay frame both fade the shade of a car and of
// a traffic car standing out of the static shadow (over 0.6 s) and bring up
// the braking car's brake-light glow; only the race frame rebuilds the
// car's lamps from its controls (the replay keeps the recorded ones), runs
// the traffic's lamps and moves the animation clock by the frame time (the
// replay by the step it is given).
TEST_F(RaceViewsTest, TheReplayFrameFadesTheShadeButKeepsTheRecordedLamps) {
    struct Case {
        const char* name;
        bool replay;
        float clockStep;
        bool lampsRebuilt;
        float indicatorPhase;
        float clock;
    };
    const Case cases[] = {
        {"race frame", false, 0.0f, true, 0.35f, 0.05f},
        {"replay frame", true, 0.01f, false, 0.3f, 0.01f},
        {"replay frame, paused", true, 0.0f, false, 0.3f, 0.0f},
    };
    constexpr uint16_t kRecordedLamps = kCarIndicatorALit;
    TrafficRecord& traffic = RaceTraffic();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cars().ResetAll();
        CurrentRaceViews() = RaceViewState{};
        Cars().NumCars = 1;
        Car& car = Cars()[0];
        car.Active = 1;
        car.Brake = 1.0f;
        car.Gear = -1;
        car.ShadeFactor = 1.0f;
        car.LightFlags = kRecordedLamps;
        traffic.Cars = std::make_unique<TrafficCar[]>(1);
        traffic.TrafficCapacity = traffic.ActiveTrafficCount = 1;
        TrafficCar& other = traffic.Cars[0];
        other.Active = 1;
        other.ShadeFactor = 1.0f;
        other.IndicatorPhase = 0.3f;
        other.Signals[kSignalHeadlights] = 1;

        if (c.replay) {
            UpdateReplayVisuals(0.05f, c.clockStep);
        } else {
            UpdateRaceVisuals(0.05f);
        }
        EXPECT_NEAR(car.ShadeFactor, 1.0f - 0.05f / 0.6f, 1e-6f);
        EXPECT_NEAR(other.ShadeFactor, 1.0f - 0.05f / 0.6f, 1e-6f);
        EXPECT_FLOAT_EQ(car.BrakeLight, 0.5f);
        EXPECT_EQ((car.LightFlags & kCarReversingLightsLit) != 0, c.lampsRebuilt);
        EXPECT_EQ(car.LightFlags == kRecordedLamps, !c.lampsRebuilt);
        EXPECT_FLOAT_EQ(other.IndicatorPhase, c.indicatorPhase);
        EXPECT_EQ((other.LightBits & kTrafficHeadlightsLit) != 0, !c.replay);
        EXPECT_FLOAT_EQ(CurrentRaceViews().AnimationClock, c.clock);
    }
    traffic.Cars.reset();
    traffic.TrafficCapacity = traffic.ActiveTrafficCount = 0;
}

// Without a render device the views still test the cars (the race rules
// read ViewCulled) and the sirens still wear.
TEST_F(RaceViewsTest, WithoutADeviceTheCarsAreStillTestedAgainstTheView) {
    RenderView& view = RaceViews[0];
    // Looking along +z from the origin with a 90-degree cone.
    const float r = std::sqrt(0.5f);
    const float planes[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
    std::memcpy(view.frustum, planes, sizeof planes);
    Cars().NumCars = 3;
    for (int i = 0; i < 3; ++i) {
        Car& car = Cars()[i];
        car.Active = 1;
        car.BodyEnabled = 1;
        car.BoundingRadius = 20.0f;
    }
    Cars()[0].Pos[2] = 500.0f;   // ahead
    Cars()[1].Pos[2] = -500.0f;  // behind
    Cars()[2].Pos[2] = 5000.0f;  // too far
    Cars()[0].ViewCulled = -1;
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_EQ(Cars()[0].ViewCulled, 0);
    EXPECT_EQ(Cars()[1].ViewCulled, -1);
    EXPECT_EQ(Cars()[2].ViewCulled, -1);
    // The texture scroll phases moved.
    EXPECT_FLOAT_EQ(CurrentRaceViews().ScrollPhases[0], 0.004f);
}

// The trigger boxes' markers: a marker over a trigger in use and switched
// on comes up by 2 a second, any other goes by 5 a second; kinds below 8
// float low and turn fast with their fade as opacity, kinds from 8 on stand
// as the objectives' target markers.
TEST(TriggerMarkers, FadesComeUpAndGoAndKindsChooseThePose) {
    const struct {
        bool on;
        float fade, after;
    } fades[] = {{true, 0.0f, 0.2f}, {true, 0.9f, 1.0f}, {false, 1.0f, 0.5f}, {false, 0.3f, 0.0f}};
    for (const auto& c : fades) {
        float fade = c.fade;
        TriggerMarkerSlot slot;
        slot.On = c.on;
        slot.Fade = &fade;
        StepTriggerMarkerFades(std::span<const TriggerMarkerSlot>(&slot, 1), 0.1f);
        EXPECT_NEAR(fade, c.after, 1e-6f) << c.on << " " << c.fade;
    }
    TriggerMarkerSlot noFade;
    StepTriggerMarkerFades(std::span<const TriggerMarkerSlot>(&noFade, 1), 0.1f);  // no fade: skipped

    const float clock = 1.5f;
    const struct {
        int32_t kind;
        int32_t model;
        float lift, turn, scale, alpha;
    } poses[] = {
        {0, 0, 24.0f, 7.5f, 10.0f, 0.4f},
        {7, 7, 24.0f, 7.5f, 10.0f, 0.4f},
        {8, 0, 50.0f + 25.0f * std::sin(6.0f), 3.0f, 5.0f, 1.0f},
        {11, 3, 50.0f + 25.0f * std::sin(6.0f), 3.0f, 5.0f, 1.0f},
        {15, 7, 50.0f + 25.0f * std::sin(6.0f), 3.0f, 5.0f, 1.0f},
    };
    for (const auto& c : poses) {
        const TriggerMarkerPose pose = TriggerMarkerPoseOf(c.kind, 0.4f, clock);
        EXPECT_EQ(pose.modelSlot, c.model) << c.kind;
        EXPECT_NEAR(pose.lift, c.lift, 1e-4f) << c.kind;
        EXPECT_NEAR(pose.turn, c.turn, 1e-5f) << c.kind;
        EXPECT_FLOAT_EQ(pose.scale, c.scale) << c.kind;
        EXPECT_FLOAT_EQ(pose.alpha, c.alpha) << c.kind;
    }
}

// The frame steps the markers' fades once, however many views it draws.
TEST_F(RaceViewsTest, TheFrameStepsTheTriggerMarkersOnceWhateverItsViews) {
    class TwoMarkers final : public CarTriggers {
    public:
        int32_t TestTriggers(const float*, const float*, uint32_t, CarTriggerEntry*, int32_t,
                             int32_t) override {
            return 0;
        }
        void CallTriggerCallback(int32_t, int32_t, const char*, int32_t, const float*) override {}
        int32_t TriggerMarkers(TriggerMarkerSlot* slots, int32_t capacity) override {
            const int32_t n = std::min(capacity, 2);
            for (int32_t i = 0; i < n; ++i) {
                slots[i] = TriggerMarkerSlot{};
                slots[i].On = i == 0;
                slots[i].Fade = &fades[i];
            }
            return n;
        }
        float fades[2] = {0.0f, 1.0f};
    } triggers;
    for (const int32_t views : {1, 2, 4}) {
        triggers.fades[0] = 0.0f;
        triggers.fades[1] = 1.0f;
        RaceViewFrame frame;
        frame.FrameTime = 0.1f;
        frame.World.ViewCount = views;
        frame.Triggers = &triggers;
        DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
        EXPECT_NEAR(triggers.fades[0], 0.2f, 1e-6f) << views;
        EXPECT_NEAR(triggers.fades[1], 0.5f, 1e-6f) << views;
    }
}

// The frame draws the race views and the cars of the context it is handed,
// not the process-wide ones: a car is tested against the context's view 0
// (looking along +z) while the process-wide view 0 looks the other way, and
// the frame's player car is that of the context's cars.
TEST_F(RaceViewsTest, TheViewsAndTheCarsComeFromTheFrameContext) {
    const float r = std::sqrt(0.5f);
    const float along[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
    const float back[15] = {0, 0, -1, r, 0, -r, -r, 0, -r, 0, -r, -r, 0, r, -r};
    std::array<RenderView, kRaceViewCount> views{};
    std::memcpy(views[0].frustum, along, sizeof along);
    std::memcpy(RaceViews[0].frustum, back, sizeof back);
    Cars().NumCars = 1;
    Car& car = Cars()[0];
    car.Active = 1;
    car.BodyEnabled = 1;
    car.BoundingRadius = 20.0f;
    car.Pos[2] = 500.0f;  // ahead of the context's view, behind the other
    auto cars = std::make_unique<CarArray>();
    cars->NumCars = 3;
    cars->PlayerCar = 2;
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    RaceFrameContext context = RaceFrameContextOf(frame.FrameTime);
    context.Views = views;
    context.Cars = cars.get();
    car.ViewCulled = 5;
    DrawRaceViews(context, frame);
    EXPECT_EQ(car.ViewCulled, 0) << "seen by the context's view";
    EXPECT_EQ(CurrentRaceViews().FramePlayerCar, 2);

    // With the process-wide views and cars the same car is behind the view.
    car.ViewCulled = 5;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_EQ(car.ViewCulled, -1);
    EXPECT_EQ(CurrentRaceViews().FramePlayerCar, 0);

    // Fewer race views than the race has, or no cars: nothing is drawn.
    car.ViewCulled = 5;
    context.Views = std::span<RenderView>(views.data(), 1);
    DrawRaceViews(context, frame);
    context.Views = views;
    context.Cars = nullptr;
    DrawRaceViews(context, frame);
    EXPECT_EQ(car.ViewCulled, 5);
}

// A replay that plays reaches the world passes through the race's records
// the frame hands them: only the skid marks laid before the replay's clock
// show and no quad being laid, and a car placed a moment ago does not blink
// (it is tested against the view, so the one behind the camera is culled).
TEST_F(RaceViewsTest, APlayingReplayReachesTheSkidMarksAndThePlacedCars) {
    ReplayState& replay = CurrentReplayState();
    const ReplayState saved = replay;
    ResetSkidMarks();
    for (const float time : {1.0f, 2.5f, 4.0f})
        SkidMarks.marks[SkidMarks.fillCount++].time = time;
    RenderView& view = RaceViews[0];
    const float r = std::sqrt(0.5f);
    const float planes[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
    std::memcpy(view.frustum, planes, sizeof planes);
    Cars().NumCars = 2;
    Car& placed = Cars()[1];
    placed.Active = 1;
    placed.BodyEnabled = 1;
    placed.BoundingRadius = 20.0f;
    placed.Pos[2] = -500.0f;       // behind the camera
    placed.PlacementTimer = 0.1f;  // in the hidden part of its blink
    placed.TrackStrip[0].Builder.state = kSkidLaying;
    struct Case {
        int32_t playing;
        float clock;
        int32_t vertices;
        int32_t culled;
    };
    const Case cases[] = {{0, 3.0f, 16, 0}, {1, 3.0f, 8, -1}, {1, 0.5f, 0, -1}, {1, 5.0f, 12, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playing << " at " << c.clock);
        replay.ReplayPlaying = c.playing;
        replay.ReplayTime = c.clock;
        RaceViewFrame frame;
        AddRaceRecords(frame.World);
        SkidVertex vertices[64];
        EXPECT_EQ(FillSkidVertices(frame.World, vertices, 64), c.vertices);
        placed.ViewCulled = 5;
        DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
        EXPECT_EQ(placed.ViewCulled, c.culled);
    }
    replay = saved;
    ResetSkidMarks();
}

// The race frame's side of the vehicle decision, without a device (the
// main view's preparation): the player's car by the camera mode its player
// chose and the race's flags; the computer's car is always drawn.
TEST_F(RaceViewsTest, ThePlayersCarIsPreparedAsItsModeAndTheRaceSay) {
    RenderView& view = RaceViews[0];
    const float r = std::sqrt(0.5f);
    const float planes[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
    std::memcpy(view.frustum, planes, sizeof planes);
    view.followedCar = 0;
    struct Case {
        const char* what;
        int32_t mode;
        void (*change)();
        bool drawn;
    };
    const auto none = [] {};
    const Case cases[] = {
        {"near chase", kViewModeNearChase, none, true},
        {"cockpit", kViewModeCockpit, none, false},
        {"bumper", kViewModeBumper, none, false},
        {"hood", kViewModeHood, none, true},
        {"hood looking back", kViewModeHood, [] { Cars()[0].LookBack = 1; }, false},
        {"rear", kViewModeRear, none, false},
        {"replay", kViewModeCockpit, [] { CurrentReplayState().ReplayPlaying = 1; }, true},
        {"menu idle", kViewModeCockpit, [] { CurrentRaceState().DemoMode = 1; }, true},
        {"free camera", kViewModeCockpit, [] { CurrentRaceState().FreeCameraMode = 1; }, true},
        {"race over", kViewModeCockpit, [] { CurrentRaceState().RacePhase = kPhaseEnding; }, true},
        {"fly-by", kViewModeCockpit, [] { CurrentRaceState().IntroWait = 1; }, true},
        {"stunt camera", kViewModeCockpit, [] { CurrentStuntCamera().Running = true; }, true},
        {"finished", kViewModeCockpit, [] { Cars()[0].Flags |= kCarOutOfRace; }, true},
        {"forced far chase", kViewModeCockpit, [] { Cars()[0].ForceFarTimer = 0.5f; }, true},
        {"wreck delay", kViewModeCockpit, [] { Cars()[0].WreckDelay = 0.5f; }, true},
        {"force-draw counter", kViewModeCockpit, [] { Cars()[0].ForceDrawCount = 1; }, true},
        {"no player drives it", kViewModeCockpit, [] { RaceInfo.Controller[0] = -1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cars().ResetAll();
        Cars().NumCars = 2;
        for (int i = 0; i < 2; ++i) {
            Car& car = Cars()[i];
            car.Slot = i;
            car.Active = 1;
            car.BodyEnabled = 1;
            car.BoundingRadius = 20.0f;
            car.Pos[0] = 100.0f * static_cast<float>(i);
            car.Pos[2] = 500.0f;  // ahead
        }
        RaceInfo.Controller[0] = 0;
        RaceInfo.Controller[1] = -1;
        CameraSetting[0] = c.mode;
        c.change();
        RaceViewFrame frame;
        frame.FrameTime = 0.04f;
        DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
        EXPECT_EQ(Cars()[0].ViewCulled, c.drawn ? 0 : -1);
        EXPECT_EQ(Cars()[1].ViewCulled, 0) << "the computer's car";
        CurrentReplayState().ReplayPlaying = 0;
        CurrentRaceState() = RaceState{};
        CurrentStuntCamera().Running = false;
    }
    RaceInfo.Controller[0] = 0;
    RaceInfo.Controller[1] = 0;
    CameraSetting[0] = kViewModeNearChase;
}

// The direction arrow to a car from behind follows the arrows' option and
// shows only while the race runs live under the player's eyes.
TEST_F(RaceViewsTest, TheDirectionArrowFollowsTheOptionAndTheLiveRace) {
    struct Case {
        const char* what;
        void (*change)(RenderView& view);
        bool wanted;
    };
    const Case cases[] = {
        {"racing", [](RenderView&) {}, true},
        {"option off", [](RenderView&) { Switches.ArrowEnabled = false; }, false},
        {"free camera", [](RenderView&) { CurrentRaceState().FreeCameraMode = 1; }, false},
        {"fly-by", [](RenderView&) { CurrentStuntCamera().Running = true; }, false},
        {"menu over the race", [](RenderView&) { CurrentRaceMenuState().MenuOverRace = 1; }, false},
        {"HUD hidden", [](RenderView&) { CurrentRaceState().HudVisible = 0; }, false},
        {"intro wait", [](RenderView&) { CurrentRaceState().IntroWait = 1; }, false},
        {"mirror view", [](RenderView& view) { view.mirrored = true; }, false},
        {"looking back", [](RenderView&) { Cars()[1].LookBack = 1; }, false},
        {"no car followed", [](RenderView& view) { view.followedCar = -1; }, false},
        {"the mission's mirror", [](RenderView&) { CurrentRaceMenuState().Display.MirrorShown = 1; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cars().ResetAll();
        CurrentRaceState() = RaceState{};
        CurrentRaceMenuState() = RaceMenuState{};
        CurrentStuntCamera().Running = false;
        Switches.ArrowEnabled = true;
        RenderView view;
        view.followedCar = 1;
        c.change(view);
        EXPECT_EQ(DirectionArrowWanted(view, Cars()), c.wanted);
    }
    CurrentRaceState() = RaceState{};
    CurrentRaceMenuState() = RaceMenuState{};
    CurrentStuntCamera().Running = false;
    Switches.ArrowEnabled = true;
}

// The player's car of a view is the car it follows when a player drives
// it (each player's own view in split screen), else the frame's player
// car; the camera counts as in its cockpit only in a race view whose camera
// sits in the cockpit of that car. The race's flags and the players' camera
// settings are copied.
TEST_F(RaceViewsTest, EachViewHasItsOwnPlayersCar) {
    Cars().NumCars = 3;
    for (int i = 0; i < 3; ++i)
        Cars()[i].Slot = i;
    RaceInfo.Controller[0] = 0;
    RaceInfo.Controller[1] = 1;
    RaceInfo.Controller[2] = -1;
    CameraSetting[1] = kViewModeCockpit;
    CurrentRaceViews().FramePlayerCar = 0;
    CurrentRaceViews().Cockpit[2] = true;
    CurrentRaceViews().Cockpit[3] = true;
    RaceViews[1].followedCar = 0;
    RaceViews[2].followedCar = 1;
    RaceViews[3].followedCar = 2;
    const VehicleViewRace first = RaceVehicleView(RaceViews[1]);
    const VehicleViewRace second = RaceVehicleView(RaceViews[2]);
    const VehicleViewRace computers = RaceVehicleView(RaceViews[3]);
    EXPECT_EQ(first.PlayerCar, 0);
    EXPECT_EQ(second.PlayerCar, 1);
    EXPECT_EQ(computers.PlayerCar, 0) << "the frame's player car";
    EXPECT_FALSE(first.CockpitCamera);
    EXPECT_TRUE(second.CockpitCamera);
    EXPECT_FALSE(computers.CockpitCamera) << "the camera sits in another car";
    EXPECT_EQ(second.SlotPlayer[0], 0);
    EXPECT_EQ(second.SlotPlayer[1], 1);
    EXPECT_EQ(second.SlotPlayer[2], -1);
    EXPECT_EQ(second.PlayerCameraMode[1], kViewModeCockpit);
    RenderView mirror;
    mirror.followedCar = 1;
    EXPECT_FALSE(RaceVehicleView(mirror).CockpitCamera) << "not a race view";

    CurrentRaceState().DemoMode = 1;
    CurrentRaceState().FreeCameraMode = 1;
    CurrentRaceState().RacePhase = kPhaseEnding;
    CurrentRaceState().IntroWait = 1;
    CurrentStuntCamera().Running = true;
    CurrentReplayState().ReplayPlaying = 1;
    const VehicleViewRace flags = RaceVehicleView(RaceViews[1]);
    EXPECT_TRUE(flags.MenuIdle && flags.FreeCamera && flags.RaceOver && flags.FlyBy && flags.StuntCamera &&
                flags.ReplayPlaying);
    CurrentRaceState() = RaceState{};
    CurrentStuntCamera().Running = false;
    CurrentReplayState().ReplayPlaying = 0;
    const VehicleViewRace calm = RaceVehicleView(RaceViews[1]);
    EXPECT_FALSE(calm.MenuIdle || calm.FreeCamera || calm.RaceOver || calm.FlyBy || calm.StuntCamera ||
                 calm.ReplayPlaying);
    RaceInfo.Controller[1] = 0;
    RaceInfo.Controller[2] = 0;
    CameraSetting[1] = kViewModeNearChase;
    for (int v = 1; v <= 3; ++v)
        RaceViews[v].followedCar = 0;
}

// The split-screen picture keeps its own proportions in the empty quarter:
// the longer side is cropped evenly on both ends.
TEST_F(RaceViewsTest, TheSplitPictureIsCroppedToTheScreensAspect) {
    struct Case {
        int32_t width, height;
        float aspect;
        PictureCrop crop;
    };
    const Case cases[] = {
        {128, 96, 4.0f / 3.0f, {0.0f, 0.0f, 1.0f, 1.0f}},                // the same shape
        {128, 96, 16.0f / 9.0f, {0.0f, 0.125f, 1.0f, 0.875f}},           // a wide screen: top and bottom cut
        {256, 64, 4.0f / 3.0f, {1.0f / 3.0f, 0.0f, 2.0f / 3.0f, 1.0f}},  // a wide picture: the sides cut
        {64, 128, 1.0f, {0.0f, 0.25f, 1.0f, 0.75f}},
        {128, 0, 4.0f / 3.0f, {0.0f, 0.0f, 1.0f, 1.0f}},  // no picture size: nothing cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " on " << c.aspect);
        const PictureCrop crop = SplitPictureCrop(c.width, c.height, c.aspect);
        EXPECT_NEAR(crop.u0, c.crop.u0, 1e-6f);
        EXPECT_NEAR(crop.v0, c.crop.v0, 1e-6f);
        EXPECT_NEAR(crop.u1, c.crop.u1, 1e-6f);
        EXPECT_NEAR(crop.v1, c.crop.v1, 1e-6f);
    }
}

// The cancel hint's square: 32 x 32 layout units above and right of the
// view's anchor, on any view size, moved towards the action indicator by its
// fade, showing the texture's left half.
TEST_F(RaceViewsTest, TheCancelHintStandsAtTheAnchorAndMakesWayForTheIndicator) {
    struct Case {
        float width, height, unitScale;  // the viewport in pixels, pixels per layout unit
        const HintIndicator* indicator;
        float left;  // the square's left edge in layout units
    };
    const HintIndicator halfIn{740.0f, 0.5f};
    const HintIndicator out{740.0f, 0.0f};
    const Case cases[] = {
        {800.0f, 600.0f, 1.0f, nullptr, 700.0f},
        {400.0f, 300.0f, 0.5f, nullptr, 700.0f},  // a smaller screen: the same place
        {800.0f, 600.0f, 1.0f, &out, 700.0f},
        {800.0f, 600.0f, 1.0f, &halfIn, 724.0f},  // half way to the indicator's x + 8
    };
    for (const Case& c : cases) {
        RenderView view;
        view.viewportWidth = c.width;
        view.viewportHeight = c.height;
        view.hud.unitScaleX = view.hud.unitScaleY = c.unitScale;
        view.hintAnchor[0] = 700.0f;
        view.hintAnchor[1] = 60.0f;
        TexturedQuadVertex quad[4];
        CancelHintQuad(view, c.indicator, quad);
        SCOPED_TRACE(c.left);
        SCOPED_TRACE(c.width);
        const float left = c.left / 800.0f * 2.0f - 1.0f;
        const float right = (c.left + 32.0f) / 800.0f * 2.0f - 1.0f;
        const float top = 1.0f - 28.0f / 600.0f * 2.0f;
        const float bottom = 1.0f - 60.0f / 600.0f * 2.0f;
        const std::array<std::array<float, 4>, 4> expected{{{left, top, 0.0f, 0.0f},
                                                            {right, top, 0.5f, 0.0f},
                                                            {right, bottom, 0.5f, 1.0f},
                                                            {left, bottom, 0.0f, 1.0f}}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(quad[k].x, expected[k][0], 1e-5f) << k;
            EXPECT_NEAR(quad[k].y, expected[k][1], 1e-5f) << k;
            EXPECT_EQ(quad[k].u, expected[k][2]) << k;
            EXPECT_EQ(quad[k].v, expected[k][3]) << k;
        }
    }
}

TEST_F(RaceViewsTest, CapturedFramesAreNumberedOnWhetherOrNotAFileWasWritten) {
    EXPECT_EQ(CaptureFrameName(1), "\\Cut00_0001");
    EXPECT_EQ(CaptureFrameName(12), "\\Cut00_0012");
    EXPECT_EQ(CaptureFrameName(1234), "\\Cut00_1234");
    EXPECT_EQ(CurrentRaceViews().CaptureFrame, 1);
    EXPECT_FALSE(CurrentRaceViews().CaptureFailed);
    CaptureRaceFrame();  // no device: nothing written, the number goes on
    CaptureRaceFrame();
    EXPECT_EQ(CurrentRaceViews().CaptureFrame, 3);
    EXPECT_TRUE(CurrentRaceViews().CaptureFailed);
}

class Presence final : public ControllerPresence {
public:
    bool Connected(int32_t controller) const override { return controller != lost; }
    int32_t lost = -1;
};

TEST_F(RaceViewsTest, ALostControllerIsReportedOnlyAfterTheDelay) {
    const int32_t controllers[4] = {-1, 2, 0, -1};
    Presence presence;
    presence.lost = 2;  // gone right after the load
    float delay = 0.45f;
    int32_t frames = 0;
    int32_t found = -1;
    while (found < 0 && frames < 100) {
        found = FindLostController(controllers, 4, presence, delay, 0.1f);
        ++frames;
    }
    EXPECT_EQ(found, 2);
    // 0.45 runs out in the fifth frame of 0.1 s; the sixth looks.
    EXPECT_EQ(frames, 6);
    // Nothing lost: nothing reported, the delay stays below 0.
    presence.lost = 5;
    EXPECT_EQ(FindLostController(controllers, 4, presence, delay, 0.1f), -1);
    EXPECT_LT(delay, 0.0f);
}

}  // namespace
}  // namespace bm

namespace bm {
namespace {

// The views drawn on the recording backend.
class RaceViewsDrawTest : public test::PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        CurrentRaceViews() = RaceViewState{};
        for (int v = 1; v <= 4; ++v)
            test::PlaceCamera(RaceViews[v], 0.0f, 100.0f, -2000.0f, 0.0f, 0.0f, 1.0f, 160.0f, 120.0f);
        ShadowSwitch.ShadowsEnabled = true;
        PassMarkers.Recording = true;
    }
    void TearDown() override {
        PassMarkers.Recording = false;
        ShadowSwitch.ShadowsEnabled = false;
        CurrentRaceViews() = RaceViewState{};
        PassesTest::TearDown();
    }
    int Count(const char* marker) const {
        int n = 0;
        for (const std::string& m : PassMarkers.Markers)
            n += m == marker ? 1 : 0;
        return n;
    }
};

TEST_F(RaceViewsDrawTest, OneViewDrawsTheSunsCascadesAndTwoViewsDrawNoShadows) {
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    // Four cascades and the view itself prepare the cars.
    EXPECT_EQ(Count("PrepareVehicles"), 5);
    EXPECT_EQ(Count("SubmitCarsForRender"), 1);

    PassMarkers.Clear();
    frame.World.ViewCount = 2;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_EQ(Count("PrepareVehicles"), 2) << "no shadow passes with two views";
    EXPECT_EQ(Count("SubmitCarsForRender"), 2);
    EXPECT_FALSE(ShadowSwitch.ShadowsFlag);
}

// The load's warm-up draws every pixel program a race frame then draws
// with, into a sixth of the screen, leaves the race's view where it was,
// starts the exposures afresh and clears the screen black.
TEST_F(RaceViewsDrawTest, TheWarmUpDrawsTheFramesProgramsOffScreenAndLeavesTheViewAlone) {
    const RenderView before = RaceViews[0];
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    auto pixelPrograms = [&] {
        std::set<uint32_t> programs;
        for (const RecordedCall& c : backend_->calls())
            if (c.call == Call::SetPixelShader && c.object != 0) programs.insert(c.object);
        return programs;
    };
    ExposureRestart = true;  // as a load leaves it
    backend_->ClearCalls();
    WarmUpRaceViews(RaceFrameContextOf(0.0f), frame, 320, 240);
    const std::set<uint32_t> warmed = pixelPrograms();
    EXPECT_TRUE(ExposureRestart);
    EXPECT_EQ(Count("PrepareVehicles"), 5) << "the cascades and the view, as a frame";
    const std::vector<RecordedCall> calls = backend_->calls();
    const std::array<int64_t, 4> whole{0, 0, 320, 240};
    const std::array<int64_t, 4> corner{0, 0, 320 / 6, 240 / 6};
    std::array<int64_t, 4> viewport{};
    int cornerDraws = 0;
    for (const RecordedCall& c : calls) {
        if (c.call == Call::SetViewport) viewport = {c.args[0], c.args[1], c.args[2], c.args[3]};
        if (c.call == Call::DrawPrimitive || c.call == Call::DrawIndexedPrimitive ||
            c.call == Call::DrawPrimitiveUP || c.call == Call::DrawIndexedPrimitiveUP) {
            EXPECT_NE(viewport, whole) << "nothing drawn over the whole screen";
            cornerDraws += viewport == corner ? 1 : 0;
        }
    }
    EXPECT_GT(cornerDraws, 0);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().call, Call::Clear) << "the clear comes last";
    EXPECT_EQ(calls.back().args[2], 0xFF000000) << "the warm-up's pixels go";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(RaceViews[0].position[k], before.position[k]);
    EXPECT_EQ(RaceViews[0].deviceViewport.width, before.deviceViewport.width);

    backend_->ClearCalls();
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    const std::set<uint32_t> drawn = pixelPrograms();
    ASSERT_FALSE(drawn.empty());
    for (const uint32_t program : drawn)
        EXPECT_TRUE(warmed.count(program) == 1) << "pixel program " << program << " not warmed";
}

// With the followed car's headlights off, the warm-up draws the frame a
// second time with them on (the programs that light the beam), and leaves
// the lights as they were; with them on, once.
TEST_F(RaceViewsDrawTest, TheWarmUpAlsoDrawsTheHeadlightBeamWhenTheLightsAreOff) {
    const struct {
        int16_t mode;
        int lists;
    } cases[] = {{0, 2}, {1, 1}, {2, 1}};
    for (const auto& c : cases) {
        Cars().ResetAll();
        Cars().NumCars = 1;
        Cars().PlayerCar = 0;
        Car& car = Cars()[0];
        car.Pos[2] = -1990.0f;
        car.Rot[0] = car.Rot[4] = car.Rot[8] = 1.0f;
        car.LightMode = c.mode;
        PassMarkers.Clear();
        RaceViewFrame frame;
        frame.World.ViewCount = 1;
        WarmUpRaceViews(RaceFrameContextOf(0.0f), frame, 320, 240);
        EXPECT_EQ(Count("PrepareVehicles"), 5 * c.lists) << c.mode;
        EXPECT_EQ(car.LightMode, c.mode);
        const ShaderConstant* cone = FindPixelShaderConstant("LightConeEnable");
        ASSERT_NE(cone, nullptr);
        EXPECT_EQ(cone->boolValue, 1u) << "the last list drawn with the beam on";
    }
    Cars().ResetAll();
}

// Three views leave the fourth quarter empty: the split-screen picture goes
// over it (the viewport of the fourth view record), or without a picture a
// dark grey clear; with four views nothing is drawn there.
TEST_F(RaceViewsDrawTest, ThreeViewsPutThePictureInTheFourthQuarter) {
    const std::vector<uint32_t> texels(16 * 8, 0xFF808080u);
    const TextureLevelData level{texels.data(), 16 * 4, 16 * 8 * 4};
    Texture* picture =
        CurrentRenderDevice->CreateTexture(16, 8, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    ASSERT_NE(picture, nullptr);
    const uint32_t pictureId = picture->base_texture()->id();
    for (int v = 1; v <= 4; ++v)
        RaceViews[v].deviceViewport = {(v - 1) % 2 * 160, (v - 1) / 2 * 120, 160, 120, 0.0f, 1.0f};
    struct Seen {
        int pictureDraws = 0;
        int greyClears = 0;
        std::array<int64_t, 4> at{};  // the viewport of the last of them
    };
    auto frame = [&](int32_t views) {
        backend_->ClearCalls();
        RaceViewFrame f;
        f.FrameTime = 0.04f;
        f.World.ViewCount = views;
        DrawRaceViews(RaceFrameContextOf(f.FrameTime), f);
        Seen seen;
        std::array<int64_t, 4> viewport{};
        uint32_t stage0 = 0;
        for (const RecordedCall& c : backend_->calls()) {
            if (c.call == Call::SetViewport) viewport = {c.args[0], c.args[1], c.args[2], c.args[3]};
            if (c.call == Call::SetTexture && c.args[0] == 0) stage0 = c.object;
            if (c.call == Call::DrawPrimitiveUP && stage0 == pictureId) {
                ++seen.pictureDraws;
                seen.at = viewport;
            }
            if (c.call == Call::Clear && c.args[2] == 0xFF303030) {
                ++seen.greyClears;
                seen.at = viewport;
            }
        }
        return seen;
    };
    const std::array<int64_t, 4> quarter{160, 120, 160, 120};
    StdTextures.SplitScreenTexture = picture;
    Seen seen = frame(3);
    EXPECT_EQ(seen.pictureDraws, 1);
    EXPECT_EQ(seen.greyClears, 0);
    EXPECT_EQ(seen.at, quarter);
    seen = frame(4);
    EXPECT_EQ(seen.pictureDraws, 0) << "four views fill the screen";
    EXPECT_EQ(seen.greyClears, 0);

    StdTextures.SplitScreenTexture = nullptr;
    RefCounted::Release(picture);
    seen = frame(3);
    EXPECT_EQ(seen.greyClears, 1) << "no picture";
    EXPECT_EQ(seen.at, quarter);
}

// A mission script whose on-cancel function waits or not.
class CancelScript final : public MissionScript {
public:
    bool Call(const char*, std::span<const ScriptArg>) override { return false; }
    void ClearAndPrepare() override {}
    bool OnCancelPending() const override { return pending; }
    bool pending = false;
};

// The cancel hint in the post pass: "Escape.tga" in white at half alpha,
// blended, once per view that is no mirror while the start fly-by may be
// skipped or the script's cancel waits; never otherwise.
TEST_F(RaceViewsDrawTest, TheCancelHintShowsWhileTheFlyByOrAScriptCanBeCancelled) {
    const std::vector<uint32_t> texels(8 * 4, 0xFFFFFFFFu);
    const TextureLevelData level{texels.data(), 8 * 4, 8 * 4 * 4};
    Texture* key =
        CurrentRenderDevice->CreateTexture(8, 4, 1, kFormatA8R8G8B8, ResourceUsage::Immutable, &level, 0);
    ASSERT_NE(key, nullptr);
    const uint32_t keyId = key->base_texture()->id();
    StdTextures.EscapeTexture = key;
    CancelScript script;

    struct Case {
        uint8_t flyBy;
        bool pending;
        bool mirrored;
        int32_t views;
        int draws;
    };
    for (const Case& c :
         {Case{0, false, false, 1, 0}, Case{1, false, false, 1, 1}, Case{0, true, false, 1, 1},
          Case{1, false, true, 1, 0}, Case{1, true, false, 2, 2}}) {
        SCOPED_TRACE(testing::Message() << int{c.flyBy} << c.pending << c.mirrored << c.views);
        CurrentRaceState().FlyBySkipHint = c.flyBy;
        script.pending = c.pending;
        RaceViews[0].mirrored = c.mirrored;
        backend_->ClearCalls();
        RaceViewFrame f;
        f.FrameTime = 0.04f;
        f.World.ViewCount = c.views;
        f.Script = &script;
        DrawRaceViews(RaceFrameContextOf(f.FrameTime), f);
        int draws = 0;
        uint32_t stage0 = 0;
        for (const RecordedCall& call : backend_->calls()) {
            if (call.call == Call::SetTexture && call.args[0] == 0) stage0 = call.object;
            if (call.call == Call::DrawPrimitiveUP && stage0 == keyId) ++draws;
        }
        EXPECT_EQ(draws, c.draws);
    }
    RaceViews[0].mirrored = false;

    // The draw itself: the key on stage 0, tinted white at alpha 0x80 and
    // blended by its alpha.
    backend_->ClearCalls();
    DrawCancelHint(*CurrentRenderDevice, RaceViews[0], nullptr);
    EXPECT_EQ(backend_->Count(Call::DrawPrimitiveUP), 1u);
    const auto setTextures = backend_->CallsOf(Call::SetTexture);
    ASSERT_FALSE(setTextures.empty());
    EXPECT_TRUE(std::any_of(setTextures.begin(), setTextures.end(),
                            [&](const RecordedCall& c) { return c.args[0] == 0 && c.object == keyId; }));
    const float* tint = backend_->pixel_register(0);
    EXPECT_FLOAT_EQ(tint[0], 1.0f);
    EXPECT_FLOAT_EQ(tint[1], 1.0f);
    EXPECT_FLOAT_EQ(tint[2], 1.0f);
    EXPECT_FLOAT_EQ(tint[3], 128.0f / 255.0f);
    EXPECT_EQ(backend_->render_state(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(backend_->render_state(RenderState::SrcBlend), 5u) << "source alpha";
    EXPECT_EQ(backend_->render_state(RenderState::DestBlend), 6u) << "inverse source alpha";

    CurrentRaceState().FlyBySkipHint = 0;
    StdTextures.EscapeTexture = nullptr;
    RefCounted::Release(key);
}

// The mirror of the cockpit view: which views get one, and its pass into
// the mirror target (flipped, on black, without shadows and without the
// player's car), after which the view's target, culling, colour channels,
// "ShadowsFlag" and the race's player car are as before.
class MirrorViewTest : public RaceViewsDrawTest {
protected:
    void SetUp() override {
        RaceViewsDrawTest::SetUp();
        Cars().ResetAll();
        Cars().NumCars = 2;
        Cars().PlayerCar = 0;
        for (int32_t i = 0; i < 2; ++i) {
            Car& car = Cars()[i];
            car.Slot = i;
            car.Active = 1;
            car.BodyEnabled = 1;
            car.Rot[0] = car.Rot[4] = car.Rot[8] = 1.0f;
            car.Pos[2] = i == 0 ? 0.0f : -40.0f;  // car 1 behind the player's
        }
        Cars()[0].CockpitHasMirror = 1;
        Cars()[0].CockpitModel = 0;
        // Input record 0 drives car 0 from its cockpit; car 1 is the
        // computer's.
        RaceInfo.Controller[0] = 0;
        RaceInfo.Controller[1] = -1;
        CameraSetting[0] = kViewModeCockpit;
        RaceViews[0].followedCar = 0;
        CurrentRaceViews().Cockpit[0] = true;
        RenderDevice* device = CurrentRenderDevice;
        RenderTargetSet& targets = RenderTargets;
        targets.MirrorTexture =
            device->CreateTexture(64, 32, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
        ASSERT_NE(targets.MirrorTexture, nullptr);
        targets.MirrorSurface = targets.MirrorTexture->GetRenderTargetSurface(0);
        targets.MirrorDepthSurface = device->CreateDepthSurface(64, 32, 0);
    }
    void TearDown() override {
        ReleaseMirrorTarget();
        Cars().ResetAll();
        RaceInfo.Controller[1] = 0;
        CameraSetting[0] = kViewModeNearChase;
        CurrentReplayState().ReplayPlaying = 0;
        RaceViewsDrawTest::TearDown();
    }
};

TEST_F(MirrorViewTest, OnlyTheCockpitViewOfThePlayersCarGetsAMirror) {
    EXPECT_TRUE(MirrorViewWanted(RaceViews[0]));
    struct Case {
        const char* what;
        void (*change)();
    };
    const Case cases[] = {
        {"no cockpit", [] { CurrentRaceViews().Cockpit[0] = false; }},
        {"no mirror in the cockpit", [] { Cars()[0].CockpitHasMirror = 0; }},
        {"out of the race", [] { Cars()[0].Flags |= kCarOutOfRace; }},
        {"another car", [] { RaceViews[0].followedCar = 1; }},
        {"a mirror view", [] { RaceViews[0].mirrored = true; }},
        {"a shadow view", [] { RaceViews[0].shadowView = true; }},
        {"free camera", [] { CurrentRaceState().FreeCameraMode = 1; }},
        {"demo", [] { CurrentRaceState().DemoMode = 1; }},
        {"another view chosen", [] { CameraSetting[0] = kViewModeHood; }},
        {"looking back", [] { Cars()[0].LookBack = 1; }},
        {"a replay", [] { CurrentReplayState().ReplayPlaying = 1; }},
        {"a computer car", [] { RaceInfo.Controller[0] = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RaceViewState keptState = CurrentRaceViews();
        const RenderView keptView = RaceViews[0];
        c.change();
        EXPECT_FALSE(MirrorViewWanted(RaceViews[0]));
        CurrentRaceViews() = keptState;
        Cars()[0].CockpitHasMirror = 1;
        Cars()[0].Flags &= ~kCarOutOfRace;
        Cars()[0].LookBack = 0;
        RaceViews[0] = keptView;
        CurrentRaceState() = RaceState{};
        CameraSetting[0] = kViewModeCockpit;
        CurrentReplayState().ReplayPlaying = 0;
        RaceInfo.Controller[0] = 0;
    }
    EXPECT_TRUE(MirrorViewWanted(RaceViews[0]));
    ReleaseMirrorTarget();
    EXPECT_FALSE(MirrorViewWanted(RaceViews[0])) << "no target";
}

TEST_F(MirrorViewTest, TheRearViewGoesIntoTheMirrorTargetAndEverythingIsRestored) {
    RenderDevice* device = CurrentRenderDevice;
    RenderTarget* sceneTarget = device->GetBoundRenderTarget();
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    backend_->ClearCalls();
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_TRUE(CurrentRaceViews().MirrorRendered[0]);
    EXPECT_EQ(Cars().PlayerCar, 0) << "the race's own player car";
    EXPECT_EQ(CurrentRaceViews().FramePlayerCar, 0);
    // The mirror's pass, then the view's: the mirror's clear is black,
    // colour only, and the world pass clears the mirror's depth.
    bool mirrorBound = false;
    bool blackClear = false;
    bool rgbOnly = false;
    bool mirrorViewport = false;
    for (const RecordedCall& c : backend_->calls()) {
        if (c.call == Call::SetRenderTarget && c.object != 0)
            mirrorBound = mirrorBound || c.object == RenderTargets.MirrorSurface->backend_surface()->id();
        if (c.call == Call::SetViewport && mirrorBound && !blackClear)
            mirrorViewport = c.args[0] == 0 && c.args[1] == 0 && c.args[2] == 64 && c.args[3] == 32;
        if (c.call == Call::Clear && mirrorBound && !blackClear)
            blackClear = c.args[1] == static_cast<int64_t>(kClearTarget) && c.args[2] == 0xFF000000;
        if (c.call == Call::SetRenderState && !c.inStateBlock &&
            c.args[0] == static_cast<int64_t>(RenderState::ColorWriteEnable) && c.args[1] == 7)
            rgbOnly = true;
    }
    EXPECT_TRUE(mirrorBound);
    EXPECT_TRUE(mirrorViewport) << "the whole mirror target";
    EXPECT_TRUE(blackClear);
    EXPECT_TRUE(rgbOnly);
    EXPECT_EQ(Count("PrepareVehicles"), 6) << "cascades, mirror, view";
    EXPECT_EQ(device->bound_rasterizer_state(), SharedStates.CullCcw);
    // Called from a view with shadows, "ShadowsFlag" is on again after it.
    ShadowSwitch.ShadowsEnabled = true;
    SetShadowsFlag(true);
    EXPECT_TRUE(RenderMirrorView(RaceViews[0], frame));
    EXPECT_TRUE(ShadowSwitch.ShadowsFlag);
    RefCounted::Release(sceneTarget);
}

// The mirror draws the car markers as the view does: in race mode 20 a
// contact marker on either side of an objective's target car, here the car
// behind the player's.
TEST_F(MirrorViewTest, TheMirrorShowsTheContactMarkersBesideAnObjectivesTargetCar) {
    test::ModelBuilder b;
    const int32_t material = b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    const float half[3] = {2.0f, 2.0f, 2.0f};
    const float centre[3] = {0.0f, 2.0f, 2.0f};
    b.AddBox(0, material, centre, half);
    const int32_t marker = b.Install();
    ASSERT_GE(marker, 0);
    const float box[6] = {-2.0f, 0.0f, 0.0f, 2.0f, 4.0f, 4.0f};
    std::copy_n(box, 6, ModelAt(marker)->bounds);
    RaceLoadState& load = CurrentRaceLoad();
    const int32_t keptMarker = load.IntermediateMarker;
    load.IntermediateMarker = marker;
    CurrentRaceState().RaceMode = 20;
    for (int32_t i = 0; i < 2; ++i) {
        Car& car = Cars()[i];
        const float bounds[6] = {-8.0f, 0.0f, -20.0f, 8.0f, 24.0f, 20.0f};
        std::copy_n(bounds, 6, car.Bounds);
        car.Body.position = Vec3{car.Pos[0] * 0.1f, car.Pos[1] * 0.1f, car.Pos[2] * 0.1f};
        car.Body.wheels = car.Wheels;
        car.Body.wheelCount = 4;
        for (int k = 0; k < 4; ++k)
            car.Wheels[k].onGround = 1;
    }
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    auto mirrorDraws = [&] {
        Forget();
        EXPECT_TRUE(RenderMirrorView(RaceViews[0], frame));
        return Draws().size();
    };
    CurrentMarkerTargets().Clear();
    const size_t without = mirrorDraws();
    CurrentMarkerTargets().Add(1, 1.0f);
    EXPECT_EQ(mirrorDraws(), without + 2);
    CurrentMarkerTargets().Clear();
    load.IntermediateMarker = keptMarker;
    CurrentRaceState() = RaceState{};
    for (int32_t i = 0; i < 2; ++i)
        Cars()[i].Body.wheels = nullptr;
}

// Time passes only when read: each reading is 5 ms after the one before.
class SteppingClock final : public Clock {
public:
    double Seconds() override {
        now_ += 0.005;
        return now_;
    }
    void Sleep(uint32_t) override {}

private:
    double now_ = 0.0;
};

// The milliseconds of the cockpit's and the mirror's drawing add up frame
// after frame; a view without the cockpit adds to neither.
TEST_F(MirrorViewTest, TheCockpitAndTheMirrorTimesAddUp) {
    SteppingClock clock;
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    frame.Timer = &clock;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_EQ(CurrentRaceViews().MirrorMilliseconds, 5u);
    EXPECT_EQ(CurrentRaceViews().CockpitMilliseconds, 5u);
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_EQ(CurrentRaceViews().MirrorMilliseconds, 10u);
    EXPECT_EQ(CurrentRaceViews().CockpitMilliseconds, 10u);
    CurrentRaceViews().Cockpit[0] = false;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_EQ(CurrentRaceViews().MirrorMilliseconds, 10u) << "no mirror without the cockpit";
    EXPECT_EQ(CurrentRaceViews().CockpitMilliseconds, 10u);
}

// The cockpit after the view's world pass: shown in the cockpit view of the
// player's car with a cockpit model, its interior drawn unless the driver
// looks back; nothing (and no time counted) otherwise.
TEST_F(MirrorViewTest, DrawCockpitShowsTheCockpitOfThePlayersCar) {
    test::ModelBuilder b;
    const int32_t m = b.AddMaterial(test::MakeMaterial(1, 0));
    b.AddNode(-1);
    const float half[3] = {5.0f, 5.0f, 5.0f};
    b.AddBox(0, m, test::kOrigin, half);
    const int32_t model = b.Install();
    ASSERT_GE(model, 0);
    Car& car = Cars()[0];
    car.CockpitModel = model;
    car.Pos[1] = 100.0f;
    car.Pos[2] = -1900.0f;
    SteppingClock clock;
    RaceViewFrame frame;
    frame.Timer = &clock;
    VehicleViewRace race;
    race.PlayerCar = 0;
    race.SlotPlayer[0] = 0;
    race.PlayerCameraMode[0] = kViewModeCockpit;
    race.CockpitCamera = true;
    struct Case {
        const char* what;
        void (*change)(VehicleViewRace&, RenderView&);
        bool shown;
        bool drawn;
    };
    const Case cases[] = {
        {"cockpit view", [](VehicleViewRace&, RenderView&) {}, true, true},
        {"looking back", [](VehicleViewRace&, RenderView&) { Cars()[0].LookBack = 1; }, true, false},
        {"no cockpit model", [](VehicleViewRace&, RenderView&) { Cars()[0].CockpitModel = -1; }, false,
         false},
        {"near chase", [](VehicleViewRace& r, RenderView&) { r.PlayerCameraMode[0] = kViewModeNearChase; },
         false, false},
        {"the camera elsewhere", [](VehicleViewRace& r, RenderView&) { r.CockpitCamera = false; }, false,
         false},
        {"a mirror view", [](VehicleViewRace&, RenderView& v) { v.mirrored = true; }, false, false},
        {"a replay", [](VehicleViewRace& r, RenderView&) { r.ReplayPlaying = true; }, false, false},
        {"finished", [](VehicleViewRace&, RenderView&) { Cars()[0].Flags |= kCarOutOfRace; }, false, false},
        {"no player's car", [](VehicleViewRace& r, RenderView&) { r.PlayerCar = -1; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleViewRace changed = race;
        RenderView view = RaceViews[0];
        c.change(changed, view);
        CurrentRaceViews().CockpitMilliseconds = 0;
        Forget();
        EXPECT_EQ(DrawCockpit(view, frame, changed), c.shown);
        EXPECT_EQ(Draws().size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(CurrentRaceViews().CockpitMilliseconds, c.shown ? 5u : 0u);
        car.LookBack = 0;
        car.CockpitModel = model;
        car.Flags = 0;
    }
}

// In the race frame: the cockpit view of the player's car draws the
// cockpit and leaves the car out of the view; a replay shows the car and no
// cockpit even while the last race camera sat in it.
TEST_F(MirrorViewTest, TheRaceFrameShowsTheCockpitOrTheCarAsTheViewSays) {
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    Car& car = Cars()[0];
    car.BoundingRadius = 20.0f;
    car.Pos[1] = 100.0f;
    car.Pos[2] = -1900.0f;  // ahead of the view
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_TRUE(CurrentRaceViews().CockpitShown[0]);
    EXPECT_TRUE(CurrentRaceViews().MirrorRendered[0]);
    EXPECT_EQ(car.ViewCulled, -1) << "not in its own cockpit view";
    CurrentReplayState().ReplayPlaying = 1;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_FALSE(CurrentRaceViews().CockpitShown[0]);
    EXPECT_FALSE(CurrentRaceViews().MirrorRendered[0]);
    EXPECT_EQ(car.ViewCulled, 0) << "a replay shows every car";
    CurrentReplayState().ReplayPlaying = 0;
    CameraSetting[0] = kViewModeNearChase;
    CurrentRaceViews().Cockpit[0] = false;
    DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
    EXPECT_FALSE(CurrentRaceViews().CockpitShown[0]);
    EXPECT_EQ(car.ViewCulled, 0) << "the near chase shows the car";
}

// An objective whose target query answers with the given flags.
class FlaggedTarget final : public Objective {
public:
    FlaggedTarget(int32_t car, int32_t flags, bool answers)
        : Objective(-1), car_(car), flags_(flags), answers_(answers) {}
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return kObjectiveMarker; }
    bool GetTargetPosition(ObjectiveTargetPosition& target) const override {
        target.Position[0] = 10.0f;
        target.Position[2] = -300.0f;
        target.Car = car_;
        target.Flags = flags_;
        return answers_;
    }

private:
    int32_t car_;
    int32_t flags_;
    bool answers_;
};

// The draws of the mirror's pass: from the binding of the mirror target to
// the binding of another target.
int MirrorDraws(const RecordingBackend& backend, Call kind) {
    int draws = 0;
    bool inMirror = false;
    for (const RecordedCall& c : backend.calls()) {
        if (c.call == Call::SetRenderTarget && c.object != 0)
            inMirror = c.object == RenderTargets.MirrorSurface->backend_surface()->id();
        if (inMirror && c.call == kind) ++draws;
    }
    return draws;
}

int AllDraws(const RecordingBackend& backend, Call kind) {
    int draws = 0;
    for (const RecordedCall& c : backend.calls())
        if (c.call == kind) ++draws;
    return draws;
}

// The mirror and the view itself draw the debug boxes of the race physics'
// list and a marker model over the target of every objective that asks for
// one with bit 1 of its flags (the marker of its car, clamped to 0 ... 7,
// when loaded).
TEST_F(MirrorViewTest, TheMirrorAndTheViewShowTheDebugBoxesAndTheObjectivesTargetMarkers) {
    RaceViewFrame frame;
    frame.FrameTime = 0.04f;
    frame.World.ViewCount = 1;
    // The draws of the mirror's pass; `viewDraws` those of the other passes
    // (the view's): each addition below shows in both.
    int viewDraws = 0;
    auto mirrorDraws = [&](Call kind) {
        backend_->ClearCalls();
        DrawRaceViews(RaceFrameContextOf(frame.FrameTime), frame);
        const int mirror = MirrorDraws(*backend_, kind);
        viewDraws = AllDraws(*backend_, kind) - mirror;
        return mirror;
    };

    const int withoutBox = mirrorDraws(Call::DrawIndexedPrimitiveUP);
    const int viewWithoutBox = viewDraws;
    auto box = std::make_unique<ConvexShape>();
    box->SetBox({1, 1, 1});
    FinishShapeList(box.get());
    RigidBody body;
    body.shapes = box.get();
    body.position = {0.0f, 0.0f, -20.0f};
    body.UpdateDerived();
    body.UpdateWorldShapes();
    RacePhysics.debugBoxBodies = {&body};
    EXPECT_EQ(mirrorDraws(Call::DrawIndexedPrimitiveUP), withoutBox + 1) << "the debug box";
    EXPECT_EQ(viewDraws, viewWithoutBox + 1) << "the debug box in the view";
    RacePhysics.debugBoxBodies.clear();

    test::ModelBuilder b;
    b.AddMaterial(test::MakeMaterial(0, 0, 0, 0xFF8000));
    b.AddNode(-1);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    const float half[3] = {2.0f, 2.0f, 2.0f};
    b.AddBox(0, 0, centre, half);
    const int32_t marker = b.Install();
    ASSERT_GE(marker, 0);
    RaceLoadState& load = CurrentRaceLoad();
    const RaceLoadState keptLoad = load;
    load.Models[kModelIdent0 + 0] = marker;
    load.Models[kModelIdent0 + 7] = marker;
    const int none = mirrorDraws(Call::DrawIndexedPrimitive);
    const int viewNone = viewDraws;
    struct Case {
        const char* what;
        int32_t car, flags;
        bool answers;
        int markers;
    };
    const Case cases[] = {
        {"a marker", 0, kTargetMarker, true, 1},
        {"and the navigation", 7, kTargetMarker | kTargetNavigation, true, 1},
        {"the navigation only", 0, kTargetNavigation, true, 0},
        {"no answer", 0, kTargetMarker, false, 0},
        {"car 9 is marker 7", 9, kTargetMarker, true, 1},
        {"car -1 is marker 0", -1, kTargetMarker, true, 1},
        {"marker 3 not loaded", 3, kTargetMarker, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetNamedObjective("target", std::make_unique<FlaggedTarget>(c.car, c.flags, c.answers));
        EXPECT_EQ(mirrorDraws(Call::DrawIndexedPrimitive), none + c.markers);
        EXPECT_EQ(viewDraws, viewNone + c.markers) << "in the view";
        DeleteAllObjectives();
    }
    // The kinds' own answers: a marker objective of marker kind 1 asks for
    // the marker over its car (marker model 1), one of kind 2 only for the
    // navigation.
    load.Models[kModelIdent0 + 1] = marker;
    Cars()[1].Body.position = Vec3{1.0f, 0.0f, -30.0f};
    for (const auto& [kind, markers] : {std::pair{1, 1}, std::pair{2, 0}}) {
        SCOPED_TRACE(testing::Message() << "marker kind " << kind);
        auto objective = std::make_unique<MarkerObjective>(-1, 1, kind);
        objective->Activate();
        SetNamedObjective("target", std::move(objective));
        EXPECT_EQ(mirrorDraws(Call::DrawIndexedPrimitive), none + markers);
        EXPECT_EQ(viewDraws, viewNone + markers) << "in the view";
        DeleteAllObjectives();
    }
    load = keptLoad;
}

}  // namespace
}  // namespace bm
