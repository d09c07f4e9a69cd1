#pragma once
// The simulation step: advances the whole race world by one frame of
// FrameTime seconds. What it owns is the order: the road extents and the
// entity grid; a control pass over the cars (who drives each car, the
// driving assist, the vibration levels); the guns; a launch pass (drone
// launch, drivetrain, body switch, trailer brake, siren report); the world
// step (traffic, named objects, the water and the drones' flight assist,
// the physics step with the race's gravity, script timers); a car pass (the car pulled from its body, track
// and road positions, triggers, race rules, suspension pose, fall test); the objectives; and the race-wide
// rules (zones, set-backs, the "Contact" switch, positions, the wreck of the player, the race phase with its
// leave request, effects, loose scenery, trailers). Within a step a car is driven in one direction only:
// control values, drivetrain, physics, Car::Update, race rules.
//
// The player may change cars inside the step (drone launch, the "Contact"
// switch); every later phase uses the new PlayerCar.
//
// Thread rule: main thread; the loader is idle while the race runs.

#include <cstdint>
#include <span>

#include "vehicles/car_inputs.h"

namespace bm {

class WheelGround;
struct Car;
struct CarArray;
struct RaceFrameContext;
struct RaceSession;

inline constexpr int32_t kStepControllerCount = 5;  // the input records: the active slot and four slots

// What the step writes back to a controller: its force-feedback strengths.
struct ControllerFeedback {
    float SteeringForce = 0.0f;  // the first strength
    float Rumble = 0.0f;         // the second strength, 0 ... 1
    float Third = 0.0f;          // always 0
    int32_t UseMode = 0;         // the controller's device kind ("UseMode"), read
};

// What the caller hands each step: the controllers' action state and the
// game options the cars read. Everything may be empty or null.
struct SimulationStepInputs {
    // The action state of each input record (index = the Controller entry
    // of RaceInfo); a missing record reads as a controller without input.
    std::span<const CarControlInput> Controllers;
    std::span<ControllerFeedback> Feedback;  // indexed like Controllers
    int32_t DrivingAssist = 0;               // the driving-assist option, 0 off
    bool AutomaticGearbox = true;
    bool AllWheel = false;
    bool SpeedInMph = false;
    bool Night = false;
    bool NoSteerAid = false;
    bool DemoMode = false;                // the attract mode drives the player's car
    const WheelGround* Ground = nullptr;  // the surfaces under the wheels; null: the loaded level's
    CarEvents* CarEventSink = nullptr;
    int32_t ParticleDetail = 3;  // the particle detail setting, 0 ... 3: dust and smoke
    bool CockpitView = false;    // the player's car is seen from its cockpit
    bool InvertAim = false;      // the gun's crosshair moves inverted vertically
};

// The calls of the step whose order the physics and the effects rely on.
enum class StepCall : int32_t {
    EntityGridRebuild,  // the moving objects into the entity grid
    TrafficUpdate,      // the traffic cars' steering, near test and drivetrains (before the physics)
    WaterForces,        // lift, drag and splashes of what has water under it
    DroneAlignment,     // paired drones turned along their flight path
    PhysicsWorldStep,   // the world's gravity set, then its step (only with a world)
    TrafficPhysics,     // the traffic cars read back from their bodies
    EmitterUpdate,      // the effect emitters
    ParticleUpdate,     // the particles
    ExplosionUpdate,    // the explosions
    SceneryRestore,     // knocked objects far from the view stand again
    LoosePropUpdate,    // the kick candidates knocked loose, the props copied from their bodies
};

// Observes the phases of the step (tests); null: none.
class SimulationStepObserver {
public:
    virtual ~SimulationStepObserver() = default;
    // phase 1 ... 8, at its start.
    virtual void OnPhase(int32_t phase) = 0;
    // Right before each of these calls.
    virtual void OnCall(StepCall call) { (void)call; }
};
void SetSimulationStepObserver(SimulationStepObserver* observer);

// One step of the frame's FrameTime seconds over the frame's cars with the
// session's services (the front end's events and texts, the mission script,
// the HUD, the statistics, the trigger boxes and obstacles, the location
// zones; a null service does nothing). The lower libraries get their parts of
// the frame context as arguments.
void RunSimulationStep(const RaceSession& session, const RaceFrameContext& frame,
                       const SimulationStepInputs& inputs);

// The step's first piece: the entity grid rebuilt from everything that moves
// (the active cars, the traffic cars on the road, the trailers, the heavy
// loose props, the helicopters in the air, the triggers' obstacles); what
// came and went is reported to the traffic manager and the obstacles.
void RebuildEntityGrid(const RaceSession& session, CarArray& cars);

// Pieces of the step, each on one car.
// Whether the player drives the car this step (else its computer driver).
bool PlayerDrivesCar(const Car& car, int32_t controller, bool demoOverRace);
// The unlaunched drone's body pose from its carrier's body.
void RideOnCarrier(Car& drone, const Car& carrier);
// The tyre-sliding measure of the vibration levels, 0 ... 1.
float TyreSlideMeasure(const Car& car);

}  // namespace bm
