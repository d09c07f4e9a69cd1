#pragma once
// What the per-step car code takes from its caller: the controller's action
// state, the race's settings that the control, the drivetrain and the state
// update read, and the calls through which a car tells the race about itself
// (the race camera, the replay, the sound, the front end's counters). Race
// control builds them each step; tests build their own.

#include <cstdint>

#include "vehicles/vehicle_frame.h"

namespace bm {

class MissionScript;
struct Car;

// Action bits of a controller as the car reads them.
enum : uint32_t {
    kCarActShiftUp = 1u << 0,
    kCarActShiftDown = 1u << 1,
    kCarActCamera = 1u << 2,
    kCarActLookBack = 1u << 3,
    kCarActSetBack = 1u << 4,
    kCarActHorn = 1u << 5,
    kCarActNitro = 1u << 6,
    kCarActHandbrake = 1u << 7,
    kCarActFire = 1u << 13,
    kCarActHeadlight = 1u << 23,
    kCarActIndicator1 = 1u << 24,
    kCarActIndicator2 = 1u << 25,
    kCarActIndicator3 = 1u << 26,
    kCarActSiren = 1u << 27,
    kCarActAction = 1u << 28,
    kCarActReplay = 1u << 29,
};

// Device kinds of a controller (its "UseMode").
enum : int32_t { kCarDeviceNone = -1, kCarDeviceDigital = 0, kCarDeviceJoystick = 1, kCarDeviceWheel = 2 };

// The action state of the controller that steers a car, for one step.
struct CarControlInput {
    float Steering = 0.0f;  // -1 ... 1
    float Throttle = 0.0f;  // used in 0 ... 1
    float Brake = 0.0f;     // used in 0 ... 1
    uint32_t Held = 0;      // action bits held
    uint32_t Pressed = 0;   // held this step and not the step before
    int32_t DeviceKind = kCarDeviceDigital;
    bool LinearSteering = false;  // a digital device's steering without the square
    bool AutoRueck = true;        // automatic reversing (the controller's setting)
    int32_t BrakeBindingType = 0;
    int32_t* CameraView = nullptr;  // the controller's camera view 0 ... 5 (the race camera's), or null
    // The gun's crosshair: a pad's crosshair stick (-1 ... 1 per axis, up
    // positive) or the pointer's movement of the frame (a hundredth of its
    // counts, down positive).
    float Aim[2] = {};
};

// What a car tells the race while it is driven.
class CarEvents {
public:
    virtual ~CarEvents() = default;
    // The look-back view started or ended (the race camera follows).
    virtual void LookBackChanged(const Car& car) = 0;
    // The player asked for an action replay (no delay).
    virtual void RequestActionReplay(const Car& car) = 0;
    // The player of a car outside split screen asked to be set back.
    virtual void CountSetBack(const Car& car) = 0;
};

// Events nobody listens to.
class NullCarEvents final : public CarEvents {
public:
    void LookBackChanged(const Car&) override {}
    void RequestActionReplay(const Car&) override {}
    void CountSetBack(const Car&) override {}
};

// The race around the player control of one step.
struct CarControlContext {
    float FrameTime = 0.0f;
    bool Night = false;             // the race runs at night (headlight switching)
    bool TimingPaused = false;      // the race timing is paused (no view change)
    bool NoSteerAid = false;        // the configuration switch "NoSteerAid"
    bool FlyingStartState = false;  // the race is in its flying-start state
    bool SplitScreen = false;
    bool SingleShotFire = false;  // the global fire setting asks for single shots
    VehicleFrame Frame{};         // the race's samples (the nitro sound)
    MissionScript* Script = nullptr;
    CarEvents* Events = nullptr;
};

// The race around the drivetrain of one step.
struct CarDriveContext {
    float FrameTime = 0.0f;
    bool AutomaticGearbox = true;  // the game option
    bool AllWheel = false;         // the all-wheel option
    bool UnlimitedNitro = false;   // the typed cheat
};

class WheelGround;

// The race around the state update of one step.
// What the wheel effects take besides the car: the step, the race frame's
// records (the replay recorder's clock for the strips' start times and the
// spawns, the effect recorder, the damage parameters of the tyre wear), the
// particle detail setting (0 ... 3) and the level's surfaces under the
// wheels (null: no surface marks, smokes or gets dirty).
struct WheelEffectContext {
    float FrameTime = 0.0f;
    VehicleFrame Frame{};
    int32_t ParticleDetail = 3;
    // The car is the player's, seen from the cockpit: its front wheels do
    // not smoke.
    bool CockpitView = false;
    // The damage switch: a wheel throwing dust wears its tyre.
    bool DamageOn = true;
    const WheelGround* Ground = nullptr;
};

struct CarUpdateContext {
    float FrameTime = 0.0f;
    float ReplayClock = 0.0f;             // the replay recorder's race clock
    bool WaypointRace = false;            // race mode Waypoint
    bool SpeedInMph = false;              // the speed-unit option
    float TowedTrailerMass = 0.0f;        // kg, 0 without a towed trailer
    const WheelGround* Ground = nullptr;  // the level under the wheels, or null
};

}  // namespace bm
