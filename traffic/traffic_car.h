#pragma once
// A traffic car: one vehicle of the road traffic. It is a physics body of
// its own (kind 2, with up to eight ray-cast wheels, owned by this record)
// and carries the game-side state around it: position and orientation in
// game units, the drivetrain, steering, signals and an optional trailer.
// The traffic's drivers steer it only through the TrafficVehicle
// interface; collisions, triggers, the cameras and the entity grid see it
// through its MovingObject (kind 1).
//
// Units: Position in game units (ten to the metre); Velocity in m/s;
// Orientation is a 3x3 matrix whose columns are the car's right, up and
// forward axes (the transpose of the body's rotation).
//
// A car lives in the traffic record's array (traffic/traffic_record.h) at
// the index it keeps in Index; its type is the record's type TypeIndex.
// A car outside a record (the crash responses' tests) has no type and
// answers its interface with zeros.
//
// Thread rule: set up on the race loading thread during the traffic load,
// otherwise on the main thread inside the race frame.

#include <cstdint>

#include "physics/moving_object.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "race/race_interfaces.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_motion.h"
#include "vehicles/deformation_history.h"

namespace bm {

struct CarContactState;
struct TrafficCar;
struct TrafficRecord;
struct TrafficVehicleType;
class PhysicsWorld;

// The six signals of a traffic vehicle.
enum : int32_t {
    kSignalLeft = 0,
    kSignalRight = 1,
    kSignalHazard = 2,
    kSignalHeadlights = 3,
    kSignalHorn = 4,
    kSignalSiren = 5,
    kSignalCount = 6,
};

inline constexpr int32_t kTrafficCarWheels = 8;
inline constexpr int32_t kTrafficTriggerRoom = 4;
// The trigger category of traffic cars.
inline constexpr uint32_t kTriggerTrafficCars = 0x8000000u;
// The collision mask of a car far from every player (group 4 only) and near
// one (every group); a traffic car's own group.
inline constexpr uint32_t kTrafficFarMask = 4u;
inline constexpr uint32_t kTrafficNearMask = 255u;
inline constexpr uint32_t kTrafficGroup = 2u;

// Where PlaceOnRoad puts a car on its curve.
struct TrafficPlacement {
    uint32_t Unused = 0;
    float t = 0.0f;        // 0 at the curve's start, 1 at its end
    uint8_t reverse = 0;   // the car drives the curve from its end to its start
    float lateral = 0.0f;  // game units, positive to the car's right
    float speed = 0.0f;    // m/s
    float steer = 0.0f;    // radians
};

// A cubic Hermite segment in game units: start point, end point, start
// tangent, end tangent.
struct TrafficCurve {
    float p0[3] = {};
    float p1[3] = {};
    float m0[3] = {};
    float m1[3] = {};
};

// Who hears of what happens to a traffic vehicle: the traffic manager. The
// crash responses report contacts (5), touched trailers (4) and torn-off
// trailers (3); the vehicle's damage reports its explosion (0), lost wheels
// (1, 2 its trailer's), the coupling the explosion released (3) and dents
// (7, and 6 for a deep one). value: the event's (an impact, a dent); extra:
// the party class of a contact, the index of a lost wheel, else 0.
enum : int32_t {
    kVehicleExploded = 0,
    kVehicleWheelLost = 1,
    kVehicleTrailerWheelLost = 2,
    kVehicleCouplingReleased = 3,
    kVehicleTrailerTouched = 4,
    kVehicleContact = 5,
    kVehicleDeepDent = 6,
    kVehicleDent = 7,
};
class TrafficVehicleEvents {
public:
    virtual void OnVehicleEvent(int32_t vehicle, int32_t code, float value, int32_t extra) = 0;

protected:
    ~TrafficVehicleEvents() = default;
};

// How the traffic's drivers see and steer a vehicle.
class TrafficVehicle {
public:
    TrafficVehicle() = default;
    TrafficVehicle(const TrafficVehicle&) = delete;
    TrafficVehicle& operator=(const TrafficVehicle&) = delete;
    virtual ~TrafficVehicle() = default;

    virtual int32_t Reserved() { return 0; }
    // The steering angle (radians) as a requested path curvature.
    virtual void SetSteering(float angle) = 0;
    virtual void SetGas(float value) = 0;    // clamped to [0, 1]
    virtual void SetBrake(float value) = 0;  // clamped to [0, 1]
    // Sets a signal (index 0 ... 5; a larger one is ignored); the index.
    int32_t SetSignal(int32_t index, uint8_t on);
    // Every signal off; 0.
    int32_t ClearSignals();
    [[nodiscard]] virtual float GetSpeed() const = 0;
    virtual void GetVelocity(float out[3]) const = 0;
    virtual void GetPosition(float out[3]) const = 0;     // game units
    virtual void GetRotation(float out[9]) const = 0;     // rows right, up, forward
    virtual void GetOrientation(float out[4]) const = 0;  // quaternion
    virtual void GetAngularVelocity(float out[3]) const = 0;
    [[nodiscard]] virtual float GetGas() const = 0;
    [[nodiscard]] virtual float GetBrake() const = 0;
    [[nodiscard]] virtual int32_t GetWheelCount() const = 0;
    [[nodiscard]] virtual int32_t GetWheelsOnGround() const = 0;
    [[nodiscard]] virtual bool HasTrailer() const = 0;
    [[nodiscard]] virtual bool HasSiren() const = 0;
    [[nodiscard]] virtual uint8_t IsSlow() const = 0;
    [[nodiscard]] virtual uint8_t IsNearPlayer() const = 0;
    [[nodiscard]] virtual float GetTopSpeed() const = 0;  // m/s
    virtual void GetBounds(float out[6]) const = 0;       // game units
    // The model's front extent and the rear end (the trailer's with one).
    virtual void GetExtents(float& front, float& rear) const = 0;
    [[nodiscard]] virtual int32_t GetTrailerInfo() const = 0;
    [[nodiscard]] virtual bool IsReacting() const = 0;
    [[nodiscard]] virtual bool IsInClass(int16_t classId) const = 0;
    // Set up again from its type (the argument is not read); parked.
    virtual void Respawn(int32_t unused) = 0;
    virtual void PlaceOnRoad(const TrafficPlacement& placement, const TrafficCurve& curve) = 0;
    // Off the road (parked), unless keep is set.
    virtual void ClearSignalsAndStop(uint8_t keep) = 0;
    [[nodiscard]] virtual uint8_t IsBodyEnabled() const = 0;

    uint8_t Signals[kSignalCount] = {};
};

// The MovingObject of a traffic car: kind 1.
class TrafficMovingObject final : public MovingObject {
public:
    explicit TrafficMovingObject(const TrafficCar& car) : car_(&car) {}
    [[nodiscard]] int32_t Kind() const override { return kMovingTraffic; }
    [[nodiscard]] Vec3 Position() const override;
    [[nodiscard]] Vec3 Velocity() const override;
    [[nodiscard]] Mat3 Rotation() const override;
    [[nodiscard]] float Mass() const override;
    [[nodiscard]] MovingBounds Bounds() const override;

private:
    const TrafficCar* car_;
};

struct TrafficCar final : TrafficVehicle {
    // A record whose body names it as its owner (kind 2).
    TrafficCar();
    ~TrafficCar() override;

    // ---- TrafficVehicle
    void SetSteering(float angle) override;
    void SetGas(float value) override;
    void SetBrake(float value) override;
    [[nodiscard]] float GetSpeed() const override { return Speed; }
    void GetVelocity(float out[3]) const override;
    void GetPosition(float out[3]) const override;
    void GetRotation(float out[9]) const override;
    void GetOrientation(float out[4]) const override;
    void GetAngularVelocity(float out[3]) const override;
    [[nodiscard]] float GetGas() const override { return Gas; }
    [[nodiscard]] float GetBrake() const override { return Brake; }
    [[nodiscard]] int32_t GetWheelCount() const override { return Body.wheelCount; }
    [[nodiscard]] int32_t GetWheelsOnGround() const override;
    [[nodiscard]] bool HasTrailer() const override { return TrailerIndex >= 0; }
    [[nodiscard]] bool HasSiren() const override;
    [[nodiscard]] uint8_t IsSlow() const override;
    [[nodiscard]] uint8_t IsNearPlayer() const override { return NearPlayer; }
    [[nodiscard]] float GetTopSpeed() const override;
    void GetBounds(float out[6]) const override;
    void GetExtents(float& front, float& rear) const override;
    [[nodiscard]] int32_t GetTrailerInfo() const override;
    [[nodiscard]] bool IsReacting() const override { return ReactionTimer > 0.0f; }
    [[nodiscard]] bool IsInClass(int16_t classId) const override;
    void Respawn(int32_t unused) override;
    void PlaceOnRoad(const TrafficPlacement& placement, const TrafficCurve& curve) override;
    void ClearSignalsAndStop(uint8_t keep) override;
    [[nodiscard]] uint8_t IsBodyEnabled() const override { return Body.enabled; }

    // Stops its engine, horn and siren voices and its siren's clock
    // (traffic/traffic_sounds.cpp).
    void StopSounds();

    // The type record of the car, null when it has none.
    [[nodiscard]] const TrafficVehicleType* Type() const;
    [[nodiscard]] TrafficVehicleType* Type();

    RigidBody Body;  // kind 2; owner: this car
    TrafficMovingObject Moving{*this};
    TrafficRecord* Owner = nullptr;  // the record whose array holds the car
    PhysicsWorld* World = nullptr;   // the world the body was added to; null outside

    uint8_t Initialised = 0;
    Wheel Wheels[kTrafficCarWheels];
    float Position[3] = {};  // game units
    Mat3 Orientation;        // columns right, up, forward
    float PrevPosition[3] = {};
    Mat3 PrevOrientation;
    float Velocity[3] = {};              // m/s
    float LocalAngularVelocity[3] = {};  // rad/s, the car's frame
    float CentreOfMass[3] = {};          // game units, the car's frame
    float Mass = 0.0f;
    float YawInertia = 0.0f;
    float WheelSpinAngle[kTrafficCarWheels] = {};
    float WheelSpinRate[kTrafficCarWheels] = {};
    float WheelSuspension[kTrafficCarWheels] = {};  // game units
    uint8_t WheelOnGround[kTrafficCarWheels] = {};
    float SteerTarget = 0.0f;  // radians, [-0.6, 0.6]
    float SteerCurrent = 0.0f;
    float WheelAngleLeft = 0.0f;
    float WheelAngleRight = 0.0f;
    float Gas = 0.0f;
    float Brake = 0.0f;
    float EngineRpm = 0.0f;
    float WheelRadius = 0.0f;  // game units
    float Clutch = 0.0f;
    int32_t Gear = 0;    // 0 neutral, 1 ... the type's GearCount
    float Speed = 0.0f;  // m/s
    int32_t EngineVoice = -1;
    int32_t HornVoice = -1;
    int32_t SirenVoice = -1;
    uint8_t Audible = 0;
    uint8_t InShadow = 0;
    float ShadeFactor = 0.0f;
    uint16_t LightBits = 0;
    CarTriggerEntry TriggerEvents[kTrafficTriggerRoom];
    int32_t TriggerEventCount = 0;
    int32_t TypeIndex = -1;
    int32_t TrailerIndex = -1;  // the trailer it tows (vehicles/trailers.h), -1 none
    uint8_t Active = 0;         // on the road and simulated
    uint8_t NearPlayer = 0;
    float BrakeLightLevel = 0.0f;
    float IndicatorPhase = 0.0f;
    uint16_t LightFlags = 0;
    float SirenTime = 0.0f;
    float SpeedFactor = 0.0f;
    int32_t Index = -1;  // in the traffic record's array
    // Seconds of smoke left: a car's hit or a blast's makes the car smoke
    // (and take dents from what it then touches) while it runs down.
    float SmokeTime = 0.0f;
    // The car that last hit it (a car slot, -1 none), where and when
    // (game units, race clock): the offender of its damage, credited with
    // its points.
    int32_t Offender = -1;
    float OffenderPoint[3] = {};
    float OffenderTime = 0.0f;
    bm::PositionHistory PositionHistory;
    float SmokePuffTimer = 0.0f;
    float FireTimer = 0.0f;
    float FireSmokeTimer = 0.0f;
    float BurnTime = 0.0f;
    // The water under the car (game units; -5000 none), raised by the level
    // gathering where its hulls touch water, and the race clock up to which
    // its splashes were thrown (control/race_water.h).
    float WaterLevel = -5000.0f;
    float SplashTime = 0.0f;
    uint8_t Wrecked = 0;
    float DestructionDelay = 0.0f;
    // How dirty the car looks (0 clean ... 1): its body's dirt overlay
    // shows this or its kind's model's level, whichever is higher. Clean
    // when it is placed; the cheat word "fenduk" dirties every car.
    float DirtLevel = 0.0f;
    // The value of its main model, and what of it is still to be credited
    // (the crash responses take hit points off; the explosion credits the
    // rest).
    int32_t PointsValue = 0;
    int32_t PointsLeft = 0;
    BodyPartSet Parts;
    DeformationHistory Deformation;
    // The contact report that goes with the near collision mask: the flag,
    // the latch a contact sets (the trailer's own latch beside it) and the
    // report's value.
    uint8_t ContactFlag = 0;
    uint8_t ContactLatch = 0;
    uint8_t TrailerContactLatch = 0;
    float ContactValue = 0.0f;
    float ReactionTimer = 0.0f;  // seconds without new dents or lost wheels
    float PartsFloor = -5000.0f;
    // A car hit it in this step (the crash responses set it, UpdateTraffic
    // clears it).
    uint8_t HitFlag = 0;

    // ---- Damage (traffic/traffic_damage.cpp)
    // A contact of the car near a player, once it has settled after its
    // placement: the body mesh is dented at the contact; events dents (with
    // the deepest dent of its parts) and deep dent (a dent above 1500).
    void ReportCollision(const CrashInfo& crash, const CrashContext& context, TrafficVehicleEvents* events);
    // A car hit it hard: unless it is wrecked or about to blow up, it blows
    // up in 0.75 ... 1.25 s (impact below 75) or in 0.1 s. A hard hit by
    // the car whose hit chain names this car as its victim marks that car's
    // replay moment at clock, at most once in 30 s across the traffic.
    void OnHit(float impact, CarContactState* offender, float clock);
};

// The traffic car a body of kind 2 belongs to, else null.
TrafficCar* TrafficCarOfBody(const RigidBody& body);

// Sets car ci of the record up with type ti; the first time (or while the car
// is not yet initialised) its body, wheels and trailer are made. A type index
// outside the record's types leaves TypeIndex -1 and changes nothing else.
void SetupTrafficCar(TrafficRecord& record, int32_t ti, int32_t ci, bool firstTime);
// The game-side state into the body, and back after a physics step.
void SyncBodyFromState(TrafficCar& car);
// replayClock: the time stamped on the position history.
void SyncStateFromBody(TrafficCar& car, float replayClock);
// The collision detail: far cars collide with group 4 only.
void SetNearPlayer(TrafficCar& car, bool near);
// The race unload of one car: its trailer released, its body out of the
// world, its wheels, dents and parts let go.
void ReleaseTrafficCar(TrafficCar& car);

}  // namespace bm
