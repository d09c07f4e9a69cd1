#pragma once
// The computer driver: the per-frame entry that the simulation step calls for
// every car no player steers in that frame, its order of cases (flying start
// on a checkpoint track, idle, taken out, the module driver on the road
// network, the track-race driver), the small output routines that hold a car
// or rev its engine on the start line, the module commands of the script
// call "SetKiModule", and the reset of a car's driver fields for a race.
//
// The driver writes only the car's control inputs (throttle, brake,
// handbrake, steering target, gear, nitro) and its own fields in the road
// layer (Roads().cars[slot].ki and .advice).
//
// Thread rule: main thread (the simulation step, the script, the race start).

#include <cstdint>
#include <span>
#include <string_view>

#include "physics/moving_object.h"
#include "platform/units.h"
#include "roads/road_state.h"
#include "vehicles/car_parts.h"
#include "vehicles/vehicle_frame.h"

namespace bm {

struct Car;
struct CarArray;
struct CarControl;
struct CarMotion;
struct EntityGrid;

// Race states of the track-race driver (Car::AiRole).
enum KiRaceStateNumber : int32_t {
    kKiRaces = 0,
    kKiWeaves = 1,
    kKiFollows = 2,
    kKiPassesTarget = 3,
    kKiDuel = 4,
    kKiBlocks = 5,
    kKiPursues = 6,
    kKiIdle = 7,
};

// Modules of the module driver (CarKi::KiModule).
enum KiModuleNumber : int32_t {
    kKiModuleNone = 0,
    kKiModuleCruising = 1,
    kKiModuleHunt = 2,
    kKiModuleWaypoint = 3,
    kKiModuleNavigation = 4,
    kKiModuleEscort = 5,
};

// Bits of CarKi::KiFlags.
inline constexpr uint32_t kKiEscapePath = 0x2;
inline constexpr uint32_t kKiEvadeLeft = 0x4;
inline constexpr uint32_t kKiEvadeRight = 0x8;
inline constexpr uint32_t kKiAttacking = 0x10;
inline constexpr uint32_t kKiRamming = 0x20;

inline constexpr float kKiNoLimit = 1000.0f;

// The traffic cars as the track-race driver sees them.
class KiTrafficView {
public:
    virtual ~KiTrafficView() = default;
    virtual int32_t Count() const = 0;
    virtual bool Active(int32_t index) const = 0;
    virtual Vec3 Position(int32_t index) const = 0;  // game units
    virtual Vec3 Velocity(int32_t index) const = 0;  // m/s
    // Rows: the car's right, up and forward axes in world space.
    virtual Mat3 Rotation(int32_t index) const = 0;
    virtual MovingBounds Box(int32_t index) const = 0;
    // The towed trailer's model box in the car's frame; false without one.
    virtual bool TrailerBox(int32_t index, MovingBounds& box) const = 0;
    // 0 the leftmost of its direction's lanes, 2 the rightmost, 1 otherwise.
    virtual int32_t Lane(int32_t index) const = 0;
    virtual float Mass(int32_t index) const = 0;
};

// The car's gun: one shot from an origin along a unit direction over a
// range; plays it, tests the hit and damages the car hit. Does nothing until
// the gun is built (KiNoGun).
class KiGun {
public:
    virtual ~KiGun() = default;
    virtual void FireGunShot(int32_t shooter, const float origin[3], const float direction[3],
                             float range) = 0;
};

class KiNoGun final : public KiGun {
public:
    void FireGunShot(int32_t, const float[3], const float[3], float) override {}
};

// What the driver reads of the race in a frame; the simulation step builds
// it from the race records.
struct KiDriverContext {
    float FrameTime = 0.04f;
    float Gravity = 12.0f;  // the driving formulas' g
    int32_t RaceMode = 1;
    int32_t PlayerCar = 0;
    bool FlyingStart = false;          // every car starts rolling (modes other than 3 and 20)
    bool FlyingStartWaypoint = false;  // the flying start of modes 3 and 20
    bool FlyingFinish = true;
    float FlyingStartSpeed = 27.8f;          // m/s
    float OppTopSpeed = 0.0f;                // the opponents' top speed, m/s; 0 none
    bool NitroAllowed = false;               // the race allows nitro
    bool SplitScreen = false;                // the race runs in split screen (whose listener hears a car)
    int32_t Racers = 1;                      // cars taking part
    bool RaceHalted = false;                 // a stop time has run out
    bool LaunchHold = false;                 // race control holds the launch limit
    float RaceClock = 0.0f;                  // the race rules' clock (a car put back onto the road)
    const KiTrafficView* Traffic = nullptr;  // null: no traffic
    KiGun* Gun = nullptr;                    // null: no gun
    VehicleFrame Frame{};                    // the race's samples (the nitro sound)
    // The moving objects of the race (cars, loose props) as the module
    // driver's route planner sees them; null: none.
    const EntityGrid* Grid = nullptr;
};

// The driver's frame for one car of the array. The cars are those of the
// race (the track-race driver looks at the others).
void UpdateKiDriver(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context);

// The module driver's frame (the car has a route plan).
void UpdateKiModule(RoadState& roads, CarArray& cars, Car& car, const KiDriverContext& context);

// Throttle 0 and target speed 0; above 1 m/s the brake (and the blocked
// timer 0), else handbrake 1 and brake 0.
void StopKiCar(CarParts<const CarMotion, CarControl> car, CarKi& ki, float brake);

// Handbrake 1 and brake 0; countBlocked: the blocked timer runs (twice the
// frame time).
void HoldKiCar(RoadState& roads, Car& car, bool countBlocked, const KiDriverContext& context);

// Holds the car on the start line with the brake and revs its engine
// between random thresholds once its start countdown is 3 s or less.
void RevEngineAtStart(RoadState& roads, Car& car);

// Every driver field of the car and its speed advice back to their
// defaults for a race, the pace factor from the race's default strength
// (clamped to 0.4 ... 1).
void ResetKiDriver(RoadState& roads, const Car& car, float defaultStrength);

// Clears the sixteen reaction modes against other cars and the running
// reaction.
void ClearKiDefend(CarKi& ki);

// One argument of a module command: a number, a table of numbers, or
// nothing (nil or another type), with its truth as a script sees it: only
// nil and false are false (the number 0 is true).
struct KiArg {
    enum class Type : uint8_t { None, Number, Table };
    Type type = Type::None;
    double number = 0.0;
    std::span<const double> table;
    bool truth = false;
    static KiArg Number(double value) { return {Type::Number, value, {}, true}; }
    static KiArg Table(std::span<const double> values) { return {Type::Table, 0.0, values, true}; }
    // A truth value: the number 1 or 0.
    static KiArg Boolean(bool value) { return {Type::Number, value ? 1.0 : 0.0, {}, value}; }
    // Another value that is neither nil nor false (a string, a function).
    static KiArg Something() { return {Type::None, 0.0, {}, true}; }
};

// The module command of "Car.SetKiModule": name and up to three arguments
// (the script call's arguments 3 to 5; fewer when the call gave fewer).
// Names are compared ignoring case ("stop" is "Stop"). Unknown names do
// nothing beyond clearing the no-U-turn mark.
void SetKiModule(RoadState& roads, CarArray& cars, Car& car, std::string_view name,
                 std::span<const KiArg> args);

}  // namespace bm
