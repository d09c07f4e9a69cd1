#include "control/menu_over_race.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/car_flags.h"
#include "control/in_race_menu.h"
#include "control/leave_race.h"
#include "control/objectives.h"
#include "control/race_cameras.h"
#include "control/race_frame.h"
#include "control/race_keys.h"
#include "control/race_load.h"
#include "control/race_session.h"
#include "control/race_start.h"
#include "control/race_traffic.h"
#include "control/race_views.h"
#include "effects/clouds.h"
#include "effects/explosions.h"
#include "effects/particles.h"
#include "physics/entity_grid.h"
#include "physics/loose_props.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/input/input.h"
#include "platform/random.h"
#include "race/action_replay.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "racecamera/stunt_sequence.h"
#include "render/lost_device.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"
#include "traffic/traffic_loads.h"
#include "traffic/traffic_placing.h"
#include "vehicles/car.h"
#include "vehicles/deformation_history.h"
#include "vehicles/trailers.h"
#include "world/race_environment.h"
#include "world/scenario.h"

namespace bm {
namespace {

using race_cars::CarCount;

constexpr float kDemoIdleSeconds = 5.0f;

void ApplyHandlingOfEveryCar() {
    CarArray& cars = Cars();
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        const TowedTrailer towed = TowedTrailerOf(car);
        car.ApplyHandling(true, RaceInfo.Arcade, TrailerAt(car.TrailerIndex) != nullptr ? &towed : nullptr);
    }
}

// 4. The race goes on: the input slot, the options, the fog and the
// handling again, and the action that closed the page swallowed.
void ResumeRace(const RaceSession& session) {
    RaceFrameHost* host = session.Host;
    RaceState& state = CurrentRaceState();
    // 1.
    const int32_t slot = host != nullptr ? host->ResumeInputSlot() : -1;
    if (slot >= 0 && slot < kControllerSlots) {
        PlayerInputs[0].connected = 1;
        SelectControllerSlot(slot);
    }
    // 2.
    state.DemoMode = 0;
    state.DemoIdleTime = 0.0f;
    // 3.
    if (RaceEventSink* events = session.Events) events->ApplyOptions(false);
    ReadSampleVolumes();
    // 4.
    RaceEnvironment.FogDensity = 0.01f;
    RaceEnvironment.UseFogClearColour = false;
    RaceEnvironment.EnvCarLightFlag = false;
    RaceEnvironment.EnvDenseFogFlag = false;
    ApplyRaceEnvironment();
    // 5.
    ApplyHandlingOfEveryCar();
    // 6.
    for (PlayerInput& input : PlayerInputs)
        input.changedActionBits = 0;
}

// A car's places on the track and the road network, its route and its
// driver's road state as a load leaves them; the buffers sized for the
// network stay.
void ResetCarRoadState(CarRoads& roads) {
    std::vector<float> linkCosts = std::move(roads.linkCosts);
    RoutePlan plan = std::move(roads.routePlan);
    roads = CarRoads{};
    roads.linkCosts = std::move(linkCosts);
    roads.routePlan = std::move(plan);
    roads.routePlan.Clear();
}

}  // namespace

PendingRaceRequests& CurrentRaceRequests() {
    static PendingRaceRequests requests;
    return requests;
}

void RequestRaceRestart() {
    CurrentRaceRequests().Restart = 1;
}

void RequestRaceLeave() {
    CurrentRaceRequests().Leave = 1;
}

bool RunPendingRaceRequests(const RaceSession& session) {
    PendingRaceRequests& requests = CurrentRaceRequests();
    const PendingRaceRequests due = requests;
    requests = PendingRaceRequests{};
    if (due.Leave != 0) LeaveRace(LeaveLinksOf(session), Cars());
    if (due.Restart != 0) ReloadRace(session);
    return due.Leave != 0 || due.Restart != 0;
}

void HandleMenuOverRace(const RaceSession& session) {
    RaceMenuState& menu = CurrentRaceMenuState();
    RaceState& state = CurrentRaceState();
    // 1.
    if (menu.MenuOverRace == 0) return;
    // 2.
    StopControllerForces();
    state.FreeCameraMode = 0;
    // 3.
    switch (menu.MenuOverRaceAction) {
        case 1:
            menu.MenuOverRace = 0;
            break;
        case 2:
            menu.MenuOverRace = 0;
            ReloadRace(session);
            break;
        case 3:
            menu.InRaceMenu = 1;
            menu.SecondMenu = 0;
            PlaceMapCameraAtPlayer(session);
            break;
        default:
            break;
    }
    // 4.
    if (menu.MenuOverRace == 0) {
        ResumeRace(session);
        return;
    }
    // 5.
    if (menu.InRaceMenu != 0) {
        state.DemoMode = 0;
        state.DemoIdleTime = 0.0f;
    } else if (!CurrentStuntCamera().Running && state.DemoMode == 0) {
        state.DemoIdleTime += CurrentFrameTime().FrameTime;
        if (state.DemoIdleTime > kDemoIdleSeconds) {
            state.DemoMode = 1;
            state.DemoCarTime = 0.0f;
        }
    }
    if (state.DemoMode != 0) state.DemoIdleTime = 0.0f;
}

void CycleDemoViewCar(float frameTime) {
    RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    const int32_t count = CarCount(cars);
    if (state.DemoMode == 0 || count <= 1 || state.FreeCameraMode != 0) return;
    state.DemoCarTime -= frameTime;
    if (!(state.DemoCarTime < 0.0f)) return;
    int32_t car = cars.ViewCar;
    while (car == cars.ViewCar)
        car = static_cast<int32_t>((SimpleRandomStep() >> 12) % static_cast<uint32_t>(count));
    cars.ViewCar = car;
    RaceViews[0].followedCar = car;
    state.DemoCarTime = 5.0f + static_cast<float>((SimpleRandomStep() >> 8) % 10u);
    CameraCutFlag = true;
}

void ReloadRace(const RaceSession& session) {
    RaceState& state = CurrentRaceState();
    CarArray& cars = Cars();
    // 1.
    state.LeaveRequest = 0;
    DeleteAllObjectives();
    ClearMapNavigationTarget();
    // 2. The traffic's graph built again (the triggers' obstacles and the
    // cars come back with the triggers below).
    ClearEntityGrid(RaceEntityGrid);
    ReportEntityGridChanges(RaceEntityGrid, nullptr);
    RestartRaceTrafficManager(RaceInfo);
    // 3. The recorder's clock starts again first: the race start times the
    // start's fly-by on it.
    CurrentReplayState().RaceClock = 0.0f;
    for (CarRoads& roads : Roads().cars)
        ResetCarRoadState(roads);
    StartRace(session, RaceInfo);
    ResetTrafficCars(RaceTraffic());
    ResetRaceTrainsAndHelis();
    // 4. The exposures adapt afresh; the recorder starts again with its
    // clock at 0; a pending action replay is forgotten.
    ExposureRestart = true;
    CurrentReplayState().ReplayPlaying = 0;
    CurrentReplayState().ReplayRecording = 0;
    CurrentActionReplay() = ActionReplayRequest{};
    SetupRaceReplay();
    // 5.
    const ReplayMoment moment = ReplayMomentOf(CurrentReplayState());
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        const TowedTrailer towed = TowedTrailerOf(car);
        car.Reinit(true, RaceInfo.Arcade, moment, TrailerAt(car.TrailerIndex) != nullptr ? &towed : nullptr);
        car.DirtRequest = 0;
        car.InsideTriggerCount = 0;
    }
    // 6. (Traffic, trains and helicopters come with the traffic.)
    // 7.
    LoosePropClocks clocks;
    clocks.raceClock = state.RaceClock;
    ResetLooseProps(RaceLooseProps, clocks);
    ResetParticles(Tunables().Gravity, true);
    InitExplosions(Config.ParticleDetail, Tunables().Gravity);
    // 8. Every cloud freed, the emitters' timers 0 (step 19 collects them
    // again and draws their first firings).
    RestartClouds();
    // 9. The replay's sound events of the old race go with their ring's
    // start and count.
    SoundSystem::ResetSoundEvents();
    // The scenario's repeated one-shots start over as after a load.
    for (AmbientEmitter& emitter : Scenario.AmbientEmitters)
        emitter.timer = 0.0f;
    // 10.
    RestartFrameClock(FrameClockMs(session.FrameClock != nullptr ? *session.FrameClock : SystemClock()));
    CurrentRaceViews().RaceRunTime = 0.0f;
    CameraCutFlag = true;
    // 11. to 19.
    FinishRaceRestart(session, true);
    PrepareRaceTrafficManager();
}

}  // namespace bm
