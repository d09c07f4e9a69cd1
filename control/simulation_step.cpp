/*
 * Runs one simulation step of a race, in eight phases whose order matters. RunSimulationStep
 * clears the last step's objective events and rebuilds the entity grid, then handles the controls,
 * the player's gun, launches and drivetrains, the traffic, water and physics, the per-car update,
 * the objectives and at last the rules for the whole race. The phases pass data on through the
 * cars' fields and shared race globals such as RaceInfo, the race state and the road state, so a
 * later phase reads what earlier ones wrote in the same step. Optional services come from the
 * session and optional devices from the inputs. An observer, if set, is told of the phases and of
 * certain calls inside them.
 */
#include "control/simulation_step.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "camera/render_view.h"
#include "control/car_explosion.h"
#include "control/car_flags.h"
#include "control/car_respawn.h"
#include "control/car_switch.h"
#include "control/damage_caused.h"
#include "control/leave_race.h"
#include "control/manoeuvres.h"
#include "control/menu_over_race.h"
#include "control/navigation.h"
#include "control/objective_markers.h"
#include "control/objectives.h"
#include "control/player_gun.h"
#include "control/race_cameras.h"
#include "control/race_frame_context.h"
#include "control/race_load.h"
#include "control/race_phase.h"
#include "control/race_positions.h"
#include "control/race_rules.h"
#include "control/race_session.h"
#include "control/race_traffic.h"
#include "control/race_water.h"
#include "control/waypoint_choice.h"
#include "drivers/car_ki.h"
#include "drivers/ki_driver.h"
#include "drivers/opponent_pace.h"
#include "drivers/speed_advice.h"
#include "drivers/track_steering.h"
#include "effects/cloud_spawner.h"
#include "effects/clouds.h"
#include "effects/explosions.h"
#include "effects/particles.h"
#include "physics/entity_grid.h"
#include "physics/kickables.h"
#include "physics/knocked_scenery.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "physics/race_physics.h"
#include "physics/water_forces.h"
#include "platform/config.h"
#include "platform/vec3.h"
#include "race/action_replay.h"
#include "race/frame_time.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"
#include "race/race_tunables.h"
#include "race/replay_state.h"
#include "racecamera/stunt_sequence.h"
#include "replay/replay_playback.h"
#include "roads/road_state.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"
#include "world/model_records.h"
#include "world/model_table.h"
#include "world/named_objects.h"

namespace bm {
namespace {

using namespace race_cars;

// CarPass compares a car's height with this before the car's update and turns the height positive
// when it is lower.
constexpr float kSunkHeight = -10000.0f;
// Measured down from the car's own respawn point: with that point at height 150, a player's car is
// set back once it is below -1850.
constexpr float kFallBelowRespawn = 2000.0f;

// What outlasts a single step. The observer is borrowed, not owned, so it has to stay alive until
// it is replaced or set to null.
struct StepRecords {
    SimulationStepObserver* observer = nullptr;
};
// A function-local static is built on first use, so the observer can be set without regard to the
// order in which other globals are built.
StepRecords& TheStep() {
    static StepRecords records;
    return records;
}

// The step's own services: the computer drivers' pace follows the player's
// car; the explosions arm the explosion sequence.
class StepPhaseServices final : public RacePhaseServices {
public:
    // Gathers the race's settings afresh at every call, so a new lead position or top speed counts
    // at once. The bm:: in the last line is needed: inside this class the plain name finds this
    // method, not the free function.
    void AdjustOpponentPace(RaceState& state, PaceCars cars, const RaceInfoBlock& race,
                            float frameTime) override {
        OpponentPaceRace pace;
        pace.FrameTime = frameTime;
        pace.Laps = race.TotalLaps;
        pace.LeadPos = race.LeadPos;
        pace.SplitRace = race.SplitScreen != 0;
        pace.OppTopSpeed = race.OppMaxSpeed;
        bm::AdjustOpponentPace(Roads(), cars, state, pace);
    }
};

// The explosions, pace and camera services of the step: the caller's, or
// by default the step's own.
RacePhaseServices* StepServices(const RaceSession& session) {
    // Static, so the returned pointer stays valid after the call. The class has no fields, so one
    // shared object serves every caller.
    static StepPhaseServices defaults;
    return session.PhaseServices != nullptr ? session.PhaseServices : &defaults;
}

// Called before the phase's work starts. Without an observer this costs one test.
void Phase(int32_t phase) {
    if (TheStep().observer != nullptr) TheStep().observer->OnPhase(phase);
}
void Call(StepCall call) {
    if (TheStep().observer != nullptr) TheStep().observer->OnCall(call);
}

// -1 means that nobody steers the car. Slots outside the race cars' range give it too, which keeps
// the index inside RaceInfo.Controller; LaunchDrone writes the same -1 for a carrier whose player
// moves to the drone.
int32_t ControllerOf(const Car& car) {
    return car.Slot >= 0 && car.Slot < kRaceCarCount ? RaceInfo.Controller[car.Slot] : -1;
}
// Null when the car has no controller or the caller supplied fewer controllers than the number
// asks for. The sign is tested before the cast, because -1 as size_t would be a huge number.
const CarControlInput* InputOf(const SimulationStepInputs& inputs, int32_t controller) {
    if (controller < 0 || static_cast<size_t>(controller) >= inputs.Controllers.size()) return nullptr;
    return &inputs.Controllers[static_cast<size_t>(controller)];
}
// Bounded like InputOf, but the record returned is written to: WriteFeedback fills it for the
// caller to read after the step.
ControllerFeedback* FeedbackOf(const SimulationStepInputs& inputs, int32_t controller) {
    if (controller < 0 || static_cast<size_t>(controller) >= inputs.Feedback.size()) return nullptr;
    return &inputs.Feedback[static_cast<size_t>(controller)];
}
bool TrackRoadsLoaded() {
    return Roads().track.loaded();
}

// What the computer drivers read of the race: the moving objects of the
// step's entity grid (rebuilt at its start) and the traffic cars.
KiDriverContext DriverContext(const RaceFrameContext& frame, const CarArray& cars, float dt) {
    // ControlPass builds this once per step, so all its computer drivers work from the same clock,
    // settings and frame.
    const RaceState& state = CurrentRaceState();
    KiDriverContext c;
    c.FrameTime = dt;
    c.Gravity = Tunables().Gravity;
    c.RaceMode = state.RaceMode;
    c.PlayerCar = cars.PlayerCar;
    c.FlyingStart = RaceInfo.FlyingStart != 0;
    c.FlyingStartWaypoint = RaceInfo.FlyingStartWaypoint != 0;
    // RaceInfo stores the negative: NoFlyingFinish of 0 gives FlyingFinish true.
    c.FlyingFinish = RaceInfo.NoFlyingFinish == 0;
    c.FlyingStartSpeed = state.FlyingStartSpeed;
    c.OppTopSpeed = RaceInfo.OppMaxSpeed;
    c.NitroAllowed = RaceInfo.NitroOn != 0;
    c.SplitScreen = RaceInfo.SplitScreen != 0;
    c.Racers = state.NumCarsAtStart;
    c.RaceClock = state.RaceClock;
    c.RaceHalted = state.RaceHalted != 0;
    c.Traffic = &RaceKiTraffic();
    c.Gun = &ComputerDriverGun();
    c.Grid = &RaceEntityGrid;
    c.Frame = frame.VehiclesNow();
    return c;
}

// 3. The player's gun, aimed in the view that follows the player's car.
void PlayerGunStep(const RaceSession& session, const CarArray& cars, const SimulationStepInputs& inputs,
                   float dt) {
    PlayerGunFrame frame;
    frame.FrameTime = dt;
    // View 0 serves a race with one player. In split screen the views from 1 to ViewCount are
    // searched, and the first that follows the player's car wins; if none does, the gun gets a
    // null view.
    const RenderView* view = &RaceViews[0];
    if (RaceInfo.SplitScreen != 0) {
        view = nullptr;
        for (int32_t v = 1; v < kRaceViewCount && view == nullptr; ++v)
            if (v <= ViewCount && RaceViews[v].followedCar == cars.PlayerCar) view = &RaceViews[v];
    }
    frame.View = view;
    frame.Controller = InputOf(inputs, ControllerOf(cars[cars.PlayerCar]));
    frame.InvertAim = inputs.InvertAim;
    frame.Hud = session.Hud;
    frame.Statistics = session.Statistics;
    UpdatePlayerGun(frame);
}

// 2.6.
void UpdateVibration(Car& car, float dt) {
    // While the hold runs, both shakes are kept at zero and tyre slide is not measured. The step
    // in which the hold runs out still returns here, so shaking can come back one step later.
    if (car.ShakeHold > 0.0f) {
        car.ShakeHold -= dt;
        car.ImpactShake = 0.0f;
        car.SlipShake = 0.0f;
        return;
    }
    // Slide raises the shake at once, and the fade is taken off afterwards. With dt 0.05 a full
    // impact shake goes from 1 to 0.925 and a full slip shake from 1 to 0.9, so without new causes
    // they die away in about 0.67 s and 0.5 s.
    car.SlipShake = std::max(car.SlipShake, TyreSlideMeasure(car));
    car.ImpactShake = std::clamp(car.ImpactShake - 1.5f * dt, 0.0f, 1.0f);
    car.SlipShake = std::clamp(car.SlipShake - 2.0f * dt, 0.0f, 1.0f);
}

// What holds the replays back: a script's pending on-cancel function and a
// race set up for split screen.
ActionReplayHold ReplayHold(const MissionScript* script) {
    // Worked out anew by each pass that needs it, since a script can set or drop its on-cancel
    // function in between. Without a script nothing is pending.
    ActionReplayHold hold;
    hold.OnCancelPending = script != nullptr && script->OnCancelPending();
    hold.SplitRace = RaceInfo.SplitScreen != 0;
    return hold;
}

// The car control's events: the rewind control asks the replay for the
// player's rewind; everything goes on to the program's sink as well.
class RaceCarEvents final : public CarEvents {
public:
    // Both pointers are borrowed and may be null. ControlPass keeps this object on its stack, so
    // context.Events is valid for that pass alone.
    RaceCarEvents(CarEvents* host, const MissionScript* script) : host_(host), script_(script) {}
    void LookBackChanged(const Car& car) override {
        if (host_ != nullptr) host_->LookBackChanged(car);
    }
    // PlayerRewind is set before the request is made, so the request already carries its origin.
    // The host is told afterwards, whether or not the hold keeps the replay back. The bm:: picks
    // the free function over this method of the same name.
    void RequestActionReplay(const Car& car) override {
        ActionReplayRequest& request = CurrentActionReplay();
        request.PlayerRewind = true;
        bm::RequestActionReplay(request, 0, 0.0f, 0.0f, ReplayHold(script_));
        if (host_ != nullptr) host_->RequestActionReplay(car);
    }
    void CountSetBack(const Car& car) override {
        if (host_ != nullptr) host_->CountSetBack(car);
    }

private:
    CarEvents* host_;
    const MissionScript* script_;
};

// 2.
void ControlPass(const RaceSession& session, const RaceFrameContext& frame, CarArray& cars,
                 const SimulationStepInputs& inputs, float dt) {
    const RaceState& state = CurrentRaceState();
    const RaceMenuState& menu = CurrentRaceMenuState();
    // A menu over the race suspends the demo: MenuOverRace other than 0 makes this false, and
    // PlayerDrivesCar can then give the car back to its player.
    const bool demoOverRace = inputs.DemoMode && menu.MenuOverRace == 0;
    CarControlContext context;
    context.FrameTime = dt;
    context.Night = inputs.Night;
    context.NoSteerAid = inputs.NoSteerAid;
    context.FlyingStartState = RaceInfo.FlyingStart != 0 || RaceInfo.FlyingStartWaypoint != 0;
    context.SplitScreen = RaceInfo.SplitScreen != 0;
    context.Script = session.Script;
    context.Frame = frame.VehiclesNow();
    RaceCarEvents events(inputs.CarEventSink, session.Script);
    context.Events = &events;
    // The cars' extents on the track roads, which every computer driver
    // reads of the others.
    RoadState& roads = Roads();
    if (TrackRoadsLoaded()) {
        // A loop of its own ahead of the drivers' loop: otherwise the driver of car 0 would see
        // car 1 where it was a step ago, while car 1 would see car 0 up to date.
        for (int32_t i = 0; i < CarCount(cars); ++i)
            if (cars[i].Active != 0) UpdateRoadExtents(roads, cars[i]);
    }
    const KiDriverContext ki = DriverContext(frame, cars, dt);
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        // 1. and 2.
        car.HitFlash = std::clamp(car.HitFlash - 6.0f * dt, 0.0f, 1.0f);
        // The hit flash above fades for inactive cars too; a full flash is gone in a sixth of a
        // second. Everything below is for active cars.
        if (car.Active == 0) continue;
        // 3.
        if (state.AllWrecked != 0 || car.Wrecked != 0 || (car.Flags & kCarOutOfRace) != 0) {
            // Repeated in every step while the condition holds, and ahead of the control code, so
            // that no nitro is left running or in store on a car that is out.
            car.NitroActive = 0;
            car.NitroAmount = 0.0f;
            car.NitroTime = 0.0f;
            car.KiNitroTimer = 0.0f;
        }
        // 4. and 5.
        const int32_t controller = ControllerOf(car);
        const CarControlInput* input = InputOf(inputs, controller);
        // The player's branch needs both a player entitled to drive and no computer driver module
        // set for the player; otherwise the car goes to the computer driver below.
        if (PlayerDrivesCar(car, controller, demoOverRace) && RaceInfo.PlayerKiModule == 0) {
            // Cleared before navigation runs, so a target from the last step cannot linger if this
            // update sets none.
            car.NaviTarget[0] = car.NaviTarget[1] = 0;
            UpdateCarNavigation(cars, i, menu.InRaceMenu != 0, dt);
            if (RaceInfo.PlayerControlEnabled != 0) {
                car.UpdatePlayerControl(false, input, context);
            } else {
                // With player control switched off the update still runs, and the lines after it
                // override its result: no throttle, full brake and no nitro. They have to follow
                // the call, which could otherwise overwrite them.
                car.UpdatePlayerControl(true, input, context);
                car.Throttle = 0.0f;
                car.Brake = 1.0f;
                car.NitroActive = 0;
            }
            // The driving assist eases the throttle (and with option 2
            // brakes) for what lies ahead on the track roads.
            if ((car.Flags & kCarHeldAtStart) == 0 && inputs.DrivingAssist != 0 &&
                state.RaceMode != kModeFreeRide && state.NoSpeedAdvice == 0 && state.TestCentre == 0 &&
                TrackRoadsLoaded()) {
                // The advice is refreshed first, then turned into throttle and brake. Both calls
                // use the gravity and context of the computer drivers, so the assist and the
                // drivers judge the road alike.
                UpdateSpeedAdvice(roads, car, false, ki.Gravity);
                ComputeSpeedControl(roads, car, ki, inputs.DrivingAssist);
            }
            // Comes after the assist so that a wreck has the last word. An EndReason of 3 leaves
            // the brake as set above; any other reason makes it 0.6, even where switched-off
            // control had just set it to 1.
            if (car.Wrecked != 0) {
                car.Throttle = 0.0f;
                if (car.EndReason != 3) car.Brake = 0.6f;
            }
        } else {
            // Runs before the computer driver, whose own throttle, brake and steering then stand.
            // The input may be null here, as for a car with controller -1.
            car.UpdatePlayerControl(true, input, context);
            UpdateKiDriver(roads, cars, car, ki);
        }
        // 6.
        UpdateVibration(car, dt);
    }
}

// 4.1.
void LaunchDrone(MissionScript* script, const ReplayMoment& moment, CarArray& cars, Car& carrier) {
    const int32_t d = carrier.DroneIndex;
    // The bounds of d are tested before cars[d] is read, so this order must stay. A refused launch
    // leaves ActionButton set, which lets LaunchPass use the press for a drone that is already
    // flying.
    if (carrier.ActionButton == 0 || carrier.IsDrone != 0 || carrier.DroneFree != 0 || d < 0 ||
        d >= CarCount(cars) || carrier.SetBackPending != 0 || RaceInfo.DroneAllowed == 0 ||
        cars[d].Active == 0)
        return;
    Car& drone = cars[d];
    // 1.
    carrier.ActionButton = 0;
    // On the carrier, DroneFree blocks a second launch through the test above. Set on the drone
    // further down, it lets LaunchPass enable the body and stops CarPass from placing the drone on
    // its carrier.
    carrier.DroneFree = 1;
    drone.Repair(moment);
    // 2.
    const bool player = carrier.Slot == cars.PlayerCar;
    // The car left behind needs a role before the computer takes it over: with track roads, role 4
    // with the drone as its target, and without them role 7, which leaves the target fields as
    // they were.
    if (player) {
        if (TrackRoadsLoaded()) {
            carrier.AiRole = 4;
            carrier.AiRoleTarget = d;
            carrier.AiRoleVariant = 1;
        } else {
            carrier.AiRole = 7;
        }
    }
    // 3.
    drone.DroneFree = 1;
    drone.AiRole = 0;
    drone.BodyEnabled = 1;
    RoadState& roads = Roads();
    // The present and the previous position are copied together, so the drone continues from the
    // carrier's place on the track without a jump between the two.
    roads.cars[static_cast<size_t>(d)].trackPosition =
        roads.cars[static_cast<size_t>(carrier.Slot)].trackPosition;
    roads.cars[static_cast<size_t>(d)].prevTrackPosition =
        roads.cars[static_cast<size_t>(carrier.Slot)].prevTrackPosition;
    // The stored places restart at the drone's present position and the air time at zero, so
    // nothing from the ride on the carrier is carried into them.
    for (auto& position : drone.StatsPosition)
        std::copy_n(drone.Pos, 3, position);
    drone.StatsAirTime = 0.0f;
    // 4.
    if (!player) return;
    // From here on the player changes cars. A carrier driven by the computer has returned above,
    // so its launch leaves the controllers, the player's index and the view alone.
    carrier.Flags |= kCarComputerDriven;
    // Read before the swap, which overwrites the carrier's entry. For a carrier in slot 0 with
    // controller 0 and a drone at d = 1, Controller[1] becomes 0 and Controller[0] becomes -1, so
    // the next ControlPass gives the carrier a computer driver.
    const int32_t controller = ControllerOf(carrier);
    if (d < kRaceCarCount && carrier.Slot < kRaceCarCount) {
        RaceInfo.Controller[d] = controller;
        RaceInfo.Controller[carrier.Slot] = -1;
    }
    // The player's index is kept both in the car array and in RaceInfo, and the views hold their
    // own; they have to change together or control, camera and rules would follow different cars.
    cars.PlayerCar = d;
    RaceInfo.PlayerCar = d;
    cars.ViewCar = d;
    RaceViews[0].followedCar = d;
    drone.Flags &= ~kCarComputerDriven;
    drone.StartPlacementProtection();
    drone.SetBackTimer = 0.0f;
    drone.SetBackIdle = 0.0f;
    drone.SetBackDone = 0;
    // The view jumps to another car, so the cut is flagged both globally and on view 0 instead of
    // letting the camera glide across.
    CameraCutFlag = true;
    RaceViews[0].cut = true;
    // The former controller's camera starts over at its next frame.
    if (controller >= 0 && controller < static_cast<int32_t>(std::size(LastCameraMode)))
        LastCameraMode[controller] = -1;
    // Last of all, so that the script finds the new player car, controllers and view in place.
    if (script != nullptr) script->Call("OnDroneLaunched");
}

// 4.
void LaunchPass(const RaceSession& session, const RaceFrameContext& frame, CarArray& cars,
                const SimulationStepInputs& inputs, float dt) {
    CarDriveContext drive;
    drive.FrameTime = dt;
    drive.AutomaticGearbox = inputs.AutomaticGearbox;
    drive.AllWheel = inputs.AllWheel;
    drive.UnlimitedNitro = CurrentRaceCheats().UnlimitedNitro != 0;
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        // 1.
        LaunchDrone(session.Script, frame.ReplayNow(), cars, car);
        // 2.
        if (car.ActionButton != 0 && car.IsDrone != 0 && car.PlacementTimer == 0.0f) {
            // Cleared before the script hears of it, so one press gives one notice. A drone whose
            // placement timer still runs keeps the press waiting.
            car.ActionButton = 0;
            NotifyDroneAction(car, session.Script);
        }
        // 3.
        car.UpdateDrivetrain(drive);
        // 4.
        car.BodyEnabled = car.Active;
        // A carried drone is kept out of the physics, because RideOnCarrier sets its pose. A drone
        // launched by a carrier earlier in the index order already has DroneFree set here, so its
        // body takes part in this step's physics.
        if (car.IsDrone != 0 && car.DroneFree == 0) car.BodyEnabled = 0;
        car.Body.enabled = car.BodyEnabled;
        // 5.
        if (Trailer* trailer = TrailerAt(car.TrailerIndex)) trailer->BrakeFactor = car.Brake * 0.7f;
        // 6.
        if (car.SirenState != car.SirenReported && i == cars.PlayerCar && RaceInfo.SplitScreen == 0) {
            // Remembers the state last reported, so a siren left on is reported once and not in
            // every step.
            car.SirenReported = car.SirenState;
            ReportPlayerSiren(car.SirenState);
        }
        // 7.
        std::fill(std::begin(car.OpponentImpact), std::end(car.OpponentImpact), 0.0f);
    }
}

// The longest step of the race's physics world. The cars' springs and
// dampers act once per step and rock a car over from steps of about 1/15 s
// on: a longer frame (a slow machine) moves the race by 1/20 s, so that the
// race then runs slower than real time rather than tipping the cars.
constexpr float kRacePhysicsMaxStep = 0.05f;

// 5.
void WorldStep(const RaceSession& session, const RaceFrameContext& frame, float dt, int32_t particleDetail) {
    // 1. and 2. The traffic before the physics (the trains and helicopters
    // come with their tracks).
    Call(StepCall::TrafficUpdate);
    UpdateRaceTraffic(dt, session.Triggers, session.Statistics);
    UpdateNamedObjs(dt, frame.EffectsNow().raceClock);
    WaterStep water;
    water.dt = dt;
    PoolCloudSpawner clouds(frame.EffectsNow());
    // Taken from the spawner's own moment, so the water and the clouds it raises share one clock.
    water.raceClock = clouds.Moment().raceClock;
    water.gravity = Tunables().Gravity;
    water.particleDetail = particleDetail;
    water.clouds = &clouds;
    Call(StepCall::WaterForces);
    // Ahead of the world step, which turns the forces gathered on the bodies into motion.
    ApplyWaterForces(Cars(), RaceTraffic(), Trailers(), RaceLooseProps, water);
    Call(StepCall::DroneAlignment);
    AlignAirborneDrones(Cars(), dt);
    // 3.
    if (PhysicsWorld* world = RacePhysics.RacePhysicsWorld) {
        Call(StepCall::PhysicsWorldStep);
        // Set in every step, so a changed tunable acts at once. The tunable is a positive amount
        // and y points up, hence the minus sign.
        world->gravity = Vec3{0.0f, -Tunables().Gravity, 0.0f};
        world->wheeledGravityFactor = Tunables().GravMul;
        // The objectives' script calls raised by collisions go out after
        // the physics step, in the order raised.
        HoldObjectiveCalls();
        // The cap holds for the physics world alone: in a frame of 0.1 s the bodies move by 0.05
        // s, while traffic, water and script timers are given the full 0.1 s.
        world->Step(std::fmin(dt, kRacePhysicsMaxStep));
        // Ends the hold begun before the step. The scripts thus hear of the collisions before
        // their timers run below, and cannot change the world while it is being stepped.
        DeliverQueuedObjectiveCalls();
    }
    // 4. The traffic cars read back from their bodies.
    Call(StepCall::TrafficPhysics);
    StepRaceTrafficPhysics(dt);
    SyncMovedNamedObjBodies();
    // Script timers, the on-cancel time-out and the script collector
    // (obstacle triggers come with the trigger files).
    if (MissionScript* script = session.Script) script->UpdateScripts(dt);
    // After the physics, so a traffic car that appears here meets its first world step in the next
    // simulation step.
    UpdateRaceTrafficSpawning(dt);
}

// 6.4.
void WriteFeedback(const Car& car, const SimulationStepInputs& inputs) {
    ControllerFeedback* feedback = FeedbackOf(inputs, ControllerOf(car));
    if (feedback == nullptr) return;
    // A car can have a controller and still be driven by the computer. Zeros are written rather
    // than nothing, or the device would go on with its last force.
    if (Computer(car)) {
        feedback->SteeringForce = 0.0f;
        feedback->Rumble = 0.0f;
    } else {
        feedback->Rumble = car.ImpactShake;
        // UseMode is read from the caller's record: below 1 the device gets no steering force,
        // though the rumble is still written.
        feedback->SteeringForce = feedback->UseMode >= 1 ? car.SteerFeedback : 0.0f;
    }
    feedback->Third = 0.0f;
}

// 6.
void CarPass(const RaceSession& session, const RaceFrameContext& frame, CarArray& cars,
             const SimulationStepInputs& inputs, float dt) {
    const VehicleFrame vehicles = frame.VehiclesNow();
    CarUpdateContext update;
    update.FrameTime = dt;
    update.ReplayClock = vehicles.Effects.raceClock;
    update.WaypointRace = CurrentRaceState().RaceMode == kModeWaypoint;
    update.SpeedInMph = inputs.SpeedInMph;
    // A ground passed in by the caller takes precedence over that of the loaded level; car update
    // and wheel effects use the same one.
    update.Ground = inputs.Ground != nullptr ? inputs.Ground : LoadedLevelGround();
    WheelEffectContext effects;
    effects.FrameTime = dt;
    effects.Frame = vehicles;
    effects.ParticleDetail = inputs.ParticleDetail;
    effects.Ground = update.Ground;
    effects.DamageOn = Switches.DamageEnabled;
    // Taken once for the whole pass. The damage and manoeuvre links hold its address, so it has to
    // outlive the loop below.
    const ActionReplayHold replayHold = ReplayHold(session.Script);
    RaceDamageLinks damage(session.Statistics, &CurrentActionReplay(), &replayHold);
    const RaceRulesLinks rules{session.Script,        session.Hud, session.Database,
                               StepServices(session), &damage,     inputs.ParticleDetail};
    CarExplosionLinks explosion;
    explosion.FrameTime = dt;
    explosion.Damage = RaceDamageContext(dt, rules);
    explosion.Hud = session.Hud;
    RoadState& roads = Roads();
    const ManoeuvreLinks manoeuvres{session.Hud, session.Database, &CurrentActionReplay(), &replayHold};
    NoCarTriggers noTriggers;  // until the trigger files come
    const bool track = TrackRoadsLoaded();
    // Without a loaded level the limit is so low that the fall test at the end of the loop cannot
    // trigger through it.
    const float lowest = RaceLevel.loaded() ? RaceLevel.minHeight() : -1.0e30f;
    for (int32_t i = 0; i < CarCount(cars); ++i) {
        Car& car = cars[i];
        if (car.Active == 0) continue;
        // 1.
        if (car.IsDrone != 0 && car.DroneFree == 0 && car.CarrierIndex >= 0 &&
            car.CarrierIndex < CarCount(cars))
            RideOnCarrier(car, cars[car.CarrierIndex]);
        // 2. The body's height is turned over with the car's, so that the
        // update below keeps it.
        if (car.Pos[1] < kSunkHeight) {
            // A car at -10500 is put at 10500. The body's derived values depend on its position,
            // so they are worked out again before the car's update uses them.
            car.Pos[1] = -car.Pos[1];
            car.Body.position.y = -car.Body.position.y;
            car.Body.UpdateDerived();
        }
        // 3.
        car.Update(update);
        // One effects context serves all the cars, so this field is set again for each; otherwise
        // the player's cockpit setting would carry over to the next car.
        effects.CockpitView = inputs.CockpitView && i == cars.PlayerCar;
        car.EmitTyreSmoke(effects);
        car.UpdateWheelTracks(effects);
        // 4.
        WriteFeedback(car, inputs);
        // 5.
        RecordRespawnPoint(car, dt);
        // 6.
        if (track) {
            // The third column of Rot is the car's lengthwise axis, so the track position is taken
            // at the front mount, not the centre. Unturned, with z = 1.3, the point lies 1.3
            // further along the world's z axis.
            const float* f = car.Rot;
            const float z = car.MountFront[2];
            UpdateTrackPosition(roads.track, roads.cars[static_cast<size_t>(i)].trackPosition,
                                car.Pos[0] + f[2] * z, car.Pos[1] + f[5] * z, car.Pos[2] + f[8] * z);
        }
        // 7.
        UpdateRoadNetPosition(roads, car, dt);
        // 8.
        TestCarTriggers(car, session.Triggers != nullptr ? *session.Triggers : noTriggers);
        UpdateCarExplosion(car, explosion);
        UpdateRaceRules(car, dt, rules);
        UpdateManoeuvres(car, manoeuvres);
        UpdatePlayerStatistics(car, dt, inputs.AutomaticGearbox, session.Statistics);
        car.BodyParts.Step(dt, car.HullDamage, car.WaterLevel, vehicles);
        car.AnimateSuspension();
        // 9.
        if (!Computer(car) && car.SetBackPending == 0 &&
            ((car.HasRespawnPoint != 0 && car.Pos[1] < car.RespawnPosition[1] - kFallBelowRespawn) ||
             car.Pos[1] < lowest)) {
            // Reached once per fall: SetBackPending, set here, keeps the test above from
            // restarting the timers while the car goes on falling.
            car.SetBackIdle = 0.0f;
            car.SetBackTimer = 2.0f;
            car.SetBackDone = 0;
            car.SetBackPending = 1;
        }
    }
}

// 8.
void RaceWideRules(const RaceSession& session, const RaceFrameContext& frame, CarArray& cars, float dt,
                   int32_t particleDetail) {
    RaceState& state = CurrentRaceState();
    ActionReplayRequest& replayRequest = CurrentActionReplay();
    // 1.
    if (session.Locations != nullptr) UpdateLocationZones(*session.Locations, dt, session.Script);
    CarRespawnContext respawn;
    respawn.FrameTime = dt;
    respawn.RaceMode = state.RaceMode;
    respawn.SplitScreen = RaceInfo.SplitScreen != 0;
    respawn.RespawnOff = CurrentRaceCheats().RespawnOff != 0;
    respawn.Camera = &RaceViews[0];
    respawn.Script = session.Script;
    respawn.FreeCamera = &state.FreeCameraMode;
    respawn.InstantReplay = &replayRequest;
    UpdateCarRespawn(cars, respawn);
    // 2.
    if (state.RaceMode == kModeContact && state.SwitchCountdown > 0.0f) {
        const int32_t player = std::clamp(cars.PlayerCar, 0, kMaxCars - 1);
        cars[player].BlackoutTimer = state.SwitchCountdown;
        // Kept to catch the moment the countdown passes 1: from 1.02 with dt 0.05 it falls to 0.97
        // and the switch is made; in the next step it starts at 0.97, so the switch is not
        // repeated.
        const float before = state.SwitchCountdown;
        state.SwitchCountdown -= dt;
        if (before > 1.0f && state.SwitchCountdown <= 1.0f) {
            // The old car's blackout is lifted before the switch, because PlayerCar may name
            // another car afterwards. The line after the switch looks the index up again and hands
            // the remaining time to the new car.
            cars[player].BlackoutTimer = 0.0f;
            SwitchPlayerCar(cars, cars.PlayerCar, cars.ViewCar, RaceInfo, state);
            cars[std::clamp(cars.PlayerCar, 0, kMaxCars - 1)].BlackoutTimer = state.SwitchCountdown;
        }
    }
    // 3.
    RecountParticipants(cars);
    UpdateRacePositions(cars, session.Hud);
    // 4.
    if (RaceInfo.SplitScreen != 0) {
        // Starts false for an empty array, so a race without cars does not count as wrecked. The
        // loop ends at the first car that is still whole.
        bool all = CarCount(cars) > 0;
        for (int32_t i = 0; i < CarCount(cars) && all; ++i)
            all = cars[i].Wrecked != 0;
        if (all) state.AllWrecked = 1;
    } else if (cars.PlayerCar >= 0 && cars.PlayerCar < CarCount(cars) && cars[cars.PlayerCar].Wrecked != 0) {
        state.AllWrecked = 1;
    }
    // 5.
    std::array<TrackPosition, kMaxCars> positions;
    // The positions sit inside the road state's car records; the phase rules take them as one row
    // indexed by car, so they are copied out after the car pass has updated them.
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = Roads().cars[i].trackPosition;
    RacePhaseInputs phase;
    phase.FrameTime = dt;
    phase.Track = &Roads().track;
    phase.TrackPositions = positions;
    phase.Services = StepServices(session);
    // True asks to leave the race. The request is only noted here, and the rest of this step's
    // rules still run.
    if (UpdateRacePhase(state, cars, RaceInfo, phase)) RequestRaceLeave();
    // 6. A due action replay or the player's rewind.
    ActionReplayWatch watch;
    // In split screen, or with no valid player index, the watch keeps its defaults and names no
    // player car.
    if (RaceInfo.SplitScreen == 0 && cars.PlayerCar >= 0 && cars.PlayerCar < CarCount(cars)) {
        Car& player = cars[cars.PlayerCar];
        watch.Player = &player;
        watch.PlayerMotion = &player;
        watch.BlinkTimer = player.PlacementTimer;
    }
    watch.CrashPoints = Tunables().ReplayCrashPoints;
    watch.Level = &RaceLevel;
    // A named local, because the watch keeps its address until UpdateActionReplay returns.
    const StuntCameraLinks stuntLinks = RaceStuntCameraLinks(session.StuntCamera);
    watch.Stunt = &stuntLinks;
    UpdateActionReplay(CurrentReplay(), CurrentPlayState(), CurrentReplayState(), replayRequest, dt,
                       Switches.ActionReplayEnabled, Config.Rewind, ReplayHold(session.Script), watch);
    // One record for emitters, particles and explosions, so they share the same clock, step and
    // gravity. Emitters go first, so that what they give off can move in this very step.
    const EffectStep effects{frame.EffectsNow(), dt, Tunables().Gravity, frame.Samples};
    const float raceClock = effects.moment.raceClock;
    Call(StepCall::EmitterUpdate);
    UpdateEmitters(effects, RaceEmitterOwners());
    Call(StepCall::ParticleUpdate);
    UpdateParticles(effects);
    Call(StepCall::ExplosionUpdate);
    UpdateExplosions(effects);
    // 7. The knocked objects far from the view stand again before this
    // step's candidates are knocked loose.
    const RenderView& view = RaceViews[0];
    Call(StepCall::SceneryRestore);
    RestoreKnockedScenery(RaceLooseProps, raceClock, LoadVec3(view.position), false);
    RaceKnockCredit credit(cars, session.Statistics);
    Call(StepCall::LoosePropUpdate);
    UpdateLooseProps(RaceLooseProps, KickCandidates, &credit, raceClock);
    // 8.
    UpdateTrailers(dt, frame.VehiclesNow(), particleDetail);
}

}  // namespace

// 1. Everything that moves, each array in index order: the active cars,
// the traffic cars on the road, the trailers in the race, the heavy loose
// props, the helicopters in the air and the triggers' obstacles. Trains
// are not registered: the traffic meets them at its level crossings.
void RebuildEntityGrid(const RaceSession& session, CarArray& cars) {
    Call(StepCall::EntityGridRebuild);
    EntityGrid& grid = RaceEntityGrid;
    EntityGridObstacles* obstacles = session.Obstacles;
    TrafficRecord& traffic = RaceTraffic();
    // The grid is filled from nothing in every step, so an object that left the race needs no
    // removal. An entry's number is the base of its kind plus its index in its own array, which
    // leads a reader back to the object.
    ClearEntityGrid(grid);
    for (int32_t i = 0; i < CarCount(cars); ++i)
        if (cars[i].Active != 0) AddToEntityGrid(grid, kEntityCar + i, cars[i].Moving);
    for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i) {
        TrafficCar* car = traffic.CarAt(i);
        // A place in the traffic table may be empty, hence the null test before the body is read.
        if (car != nullptr && car->Body.enabled != 0) AddToEntityGrid(grid, kEntityTraffic + i, car->Moving);
    }
    TrailerTables& trailers = Trailers();
    // The count is clamped to the table's size, so a count out of range cannot lead the loop past
    // its end; the helicopters below are treated alike.
    const int32_t trailerCount = std::clamp(trailers.TrailerCount, 0, kMaxTrailers);
    for (int32_t i = 0; i < trailerCount; ++i) {
        Trailer& trailer = trailers.Trailers[static_cast<size_t>(i)];
        if (trailer.Free == 0 && trailer.Body.enabled != 0)
            AddToEntityGrid(grid, kEntityTrailer + i, trailer.Moving);
    }
    AddLoosePropsToEntityGrid(grid, RaceLooseProps);
    const int32_t heliCount = std::clamp(traffic.Helis.count, 0, kMaxHelis);
    for (int32_t i = 0; i < heliCount; ++i) {
        Heli& heli = traffic.Helis.helis[static_cast<size_t>(i)];
        if (heli.active()) AddToEntityGrid(grid, kEntityHelicopter + i, heli.moving);
    }
    if (obstacles != nullptr) obstacles->AddObstaclesToEntityGrid(grid);
    // Must stay last: an object added after it would be missing from the comparison of the grid's
    // contents.
    ReportEntityGridChanges(grid, obstacles);
}

// Takes effect at the next phase or call notice; null ends the notices.
void SetSimulationStepObserver(SimulationStepObserver* observer) {
    TheStep().observer = observer;
}

// False hands the car to the computer driver in ControlPass.
bool PlayerDrivesCar(const Car& car, int32_t controller, bool demoOverRace) {
    if (controller < 0) return false;
    const int32_t mode = CurrentRaceState().RaceMode;
    // A car out of the race is driven on by the computer, but that needs track roads. Without
    // them, and in the three modes named, the player keeps the wheel.
    if ((car.Flags & kCarOutOfRace) != 0 && TrackRoadsLoaded() && mode != kModeDestroy && mode != kModeStop &&
        mode != kModeBrakeFail)
        return false;
    // In a flying start the computer drives a car as long as it is held; once the flag is cleared
    // the player takes over.
    if ((car.Flags & kCarHeldAtStart) != 0 &&
        (RaceInfo.FlyingStart != 0 || RaceInfo.FlyingStartWaypoint != 0))
        return false;
    return !demoOverRace;
}

// Adds up the slide of the four wheels, compares it with the load the tyres can hold (grip times
// mass times gravity) and scales it to 0..1. A sum of 12 times that load gives 0.5; from 24 times
// on the result stays at 1.
float TyreSlideMeasure(const Car& car) {
    float sum = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear pair.
        const float r = i < 2 ? car.TyreRadiusFront : car.TyreRadiusRear;
        // A tenth of radius times spin is taken off the lengthwise slip, so a fast-turning wheel
        // needs more slip to count: radius 0.3 and spin 100 take off 3.
        const float a = (car.SlipLong[i] - r * 0.1f * car.WheelSpin[i]) * car.SlipLatN[i];
        const float b = car.SlipLat[i] * car.SlipLongN[i];
        sum += std::sqrt(a * a + b * b);
    }
    const float weight = car.Grip * car.MassCopy * Tunables().Gravity;
    // Written as a negated test so that it catches NaN as well as zero, and the division below
    // cannot fail.
    if (!(weight > 0.0f)) return 0.0f;
    return std::min(sum / weight * (1.0f / 24.0f), 1.0f);
}

void RideOnCarrier(Car& drone, const Car& carrier) {
    // The mount: the drone model's dummy (rows: its axes, then its place).
    Mat3 mount;
    Vec3 p{};
    if (const Model* model = ModelAt(drone.ModelIndex);
        model != nullptr && drone.DroneMountNode >= 0 &&
        static_cast<size_t>(drone.DroneMountNode) < model->dummies.size()) {
        // The transform has four numbers to a row: the first three rows hold the axes and the
        // fourth, from t[12], the place. Row 2, column 1 is thus t[9] and goes to m[7].
        const float* t = model->dummies[static_cast<size_t>(drone.DroneMountNode)].transform;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                mount.m[3 * r + c] = t[4 * r + c];
        p = Vec3{t[12], t[13], t[14]};
    }
    const Vec3 r0{mount.m[0], mount.m[1], mount.m[2]};
    const Vec3 r1{mount.m[3], mount.m[4], mount.m[5]};
    const Vec3 r2{mount.m[6], mount.m[7], mount.m[8]};
    float b1 = 0.05f;
    float b2 = 1.5f;
    // Without a model the fixed offsets above apply. With one the offset along the carrier's
    // length grows with its size: a radius of 2.5 gives 0.25 + 0.75 = 1.
    if (const Model* model = ModelAt(carrier.ModelIndex)) {
        b1 = 0.0f;
        b2 = model->radius * 0.1f + 0.75f;
    }
    // The drone's place in the carrier's axes. Taking away the dummy's turned and scaled place
    // puts the dummy itself, not the drone's centre, at (0, b1, b2). The factor 0.1 brings model
    // lengths to body lengths, as for the radius.
    const Vec3 o{-0.1f * Dot(r0, p), -0.1f * Dot(r1, p) + b1, -0.1f * Dot(r2, p) + b2};
    const RigidBody& c = carrier.Body;
    const Mat3& axes = c.rotation;  // rows: the carrier body's axes
    const Vec3 offset = MulTransposed(axes, o);
    RigidBody& body = drone.Body;
    body.position = c.position + offset;
    // The transposed mount undoes the dummy's own turn, so that the dummy's axes end up in line
    // with the carrier's.
    body.rotation = Transposed(mount) * axes;
    // A point on a turning body moves with the body's speed plus spin cross distance from its
    // centre of mass, which lies comOffset away from the position. The drone therefore leaves with
    // the speed of the spot it sat on.
    const Vec3 fromCentre = body.position - (c.position + c.comOffset);
    body.velocity = c.velocity + Cross(c.angularVelocity, fromCentre);
    body.angularVelocity = c.angularVelocity;
    // The quaternion and the derived values have to match the new rotation, or the next physics
    // step would start from the old pose.
    QuaternionFromRotation(body.rotation, body.orientation);
    body.UpdateDerived();
}

void RunSimulationStep(const RaceSession& session, const RaceFrameContext& frame,
                       const SimulationStepInputs& inputs) {
    const float dt = frame.FrameTime;
    CarArray& cars = *frame.Cars;
    // The info box saw the last step's shot and bomb events.
    ObjectiveBook& book = Objectives();
    book.ShotEvent = false;
    std::fill(std::begin(book.ExplosionEvent), std::end(book.ExplosionEvent), false);
    Phase(1);
    // The objects a script added since the last step are in the level.
    RefreshRaceLevelObjects();
    // (The road extents come with the computer drivers.)
    RebuildEntityGrid(session, cars);
    Phase(2);
    ControlPass(session, frame, cars, inputs, dt);
    Phase(3);
    // Ahead of the launches: a drone launched in phase 4 becomes the player's car too late for
    // this step's aim and is used from the next step on.
    PlayerGunStep(session, cars, inputs, dt);
    Phase(4);
    LaunchPass(session, frame, cars, inputs, dt);
    Phase(5);
    WorldStep(session, frame, dt, inputs.ParticleDetail);
    Phase(6);
    // Time moves on between the world step and the car pass, so the phases before it work with the
    // old race time and those after it with the new.
    AdvanceRaceTime(dt);
    CarPass(session, frame, cars, inputs, dt);
    Phase(7);
    // After the car pass, so the objectives judge the cars as this step left them; the markers
    // follow, since an objective may just have changed its target.
    EvaluateObjectives(dt, cars);
    RefreshMarkerTargets();
    Phase(8);
    RaceWideRules(session, frame, cars, dt, inputs.ParticleDetail);
}

}  // namespace bm
