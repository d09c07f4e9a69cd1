#pragma once
// The car record: one per player or computer car, in a fixed array of 16
// (Cars) with the number of cars in the race, the player's car and the car
// whose view is being worked on. The front end's car preview owns one more.
//
// A Car is the composite of its component records, one per owner of its
// fields, each in a header of its own: the car's own fields
// (car_core.h) and script flags (car_script_fields.h), its set-up from the
// race block (car_setup_fields.h), its assets (car_assets.h), its rigid body
// and wheel records (car_body.h), sound slots (car_sound_state.h), handling
// (car_handling.h), control (car_control.h), motion (car_motion.h),
// drivetrain (car_drivetrain.h), wheel effects
// (car_wheel_effects.h), placement (car_placement.h), drawing and light
// state (car_render_state.h, car_light_state.h), damage
// (car_damage_state.h), contacts (car_contact_state.h), and the race's
// per-car state (car_race_state.h, car_objective_state.h,
// car_manoeuvres.h, car_camera_state.h). A step that reads or changes only
// one part takes that part and its file includes only that header; one that
// needs several takes CarParts<...> of them (car_parts.h), which the car
// converts to; the limits of the array are in car_limits.h. The fields keep the names under which the race
// and vehicle rules speak of them (car.Pos, car.Throttle, car.LapClock ...); each sub-record can be reset on
// its own. Positions and lengths are game units (metres x 10); velocities m/s. Per-wheel arrays hold six
// wheels in the order front left, front right, rear left, rear right, third axle left and right
// (kCarWheelSlots).
//
// Every car is also a MovingObject (Car::Moving): the contact handling, the
// entity grid, the computer drivers, the traffic and the cameras see it
// through that interface. Its rigid body (Car::Body, kind 1) names the car
// as its owner (ownerRecord = the Car, ownerIndex = its slot), so code that
// holds only the body finds the car without relying on the layout. The
// array never moves.
//
// The road layer keeps each car's positions on the track and the road
// network, its route plan and road costs in its own per-car records
// (roads/road_state.h, Roads().cars), indexed like this array.
//
// Thread rule: the race loading thread fills the cars while the main thread
// only shows the loading page; otherwise only the main thread touches them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "effects/skid_marks.h"
#include "physics/collision_shape.h"
#include "physics/moving_object.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "race/race_interfaces.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_assets.h"
#include "vehicles/car_body.h"
#include "vehicles/car_camera_state.h"
#include "vehicles/car_contact_state.h"
#include "vehicles/car_control.h"
#include "vehicles/car_core.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_damage_state.h"
#include "vehicles/car_data.h"
#include "vehicles/car_drivetrain.h"
#include "vehicles/car_handling.h"
#include "vehicles/car_inputs.h"
#include "vehicles/car_light_state.h"
#include "vehicles/car_limits.h"
#include "vehicles/car_manoeuvres.h"
#include "vehicles/car_motion.h"
#include "vehicles/car_objective_state.h"
#include "vehicles/car_placement.h"
#include "vehicles/car_race_state.h"
#include "vehicles/car_render.h"
#include "vehicles/car_render_state.h"
#include "vehicles/car_script_fields.h"
#include "vehicles/car_setup_fields.h"
#include "vehicles/car_sound_state.h"
#include "vehicles/car_wheel_effects.h"
#include "vehicles/trailers.h"
#include "world/model_loader.h"

namespace bm {

class CollisionShape;
class MissionScript;
class TextDatabase;
class Texture;
struct CarDamageContext;
struct CarSetup;
struct DamageParams;
struct NodeState;
struct RaceInfoBlock;
struct RenderView;
struct TowedTrailer;
struct TunnelLightRecord;

struct Car;
class PhysicsWorld;

// What a car load needs besides the participant's record.
struct CarLoadContext {
    const TextDatabase* Database = nullptr;  // the car tables
    const RaceInfoBlock* Race = nullptr;     // the race's player car, split screen, car count and Arcade
    PhysicsWorld* World = nullptr;           // the race's world; null: the body stays out
    // The vehicles' default shadow texture ("carshdw.tga"); null: none.
    Texture* SharedShadow = nullptr;
};

// The car's answers as a moving object (see Car::GetKind ...).
class CarMovingObject final : public MovingObject {
public:
    explicit CarMovingObject(const Car& car) : car_(&car) {}
    int32_t Kind() const override;
    Vec3 Position() const override;
    Vec3 Velocity() const override;
    Mat3 Rotation() const override;
    float Mass() const override;
    MovingBounds Bounds() const override;

private:
    const Car* car_;
};

struct Car : CarCore,
             CarScriptFields,
             CarSetupFields,
             CarAssets,
             CarSoundState,
             CarHandling,
             CarControl,
             CarMotion,
             CarDrivetrain,
             CarWheelEffects,
             CarPlacement,
             CarRenderState,
             CarLightState,
             CarDamageState,
             CarContactState,
             CarStepState,
             CarRaceState,
             CarObjectiveState,
             CarRespawnState,
             CarStatistics,
             CarExplosionState,
             CarManoeuvres,
             CarCameraState,
             CarBody {
    // A fresh record: every field at its default, the body a plain rigid
    // body of kind 1 owned by this car (slot 0 until the array numbers it).
    Car();
    // The body back to a plain rigid body.
    ~Car();
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    // What the constructor does, on a used record (before every load): every
    // field back to its default, the body a plain rigid body again; the slot
    // stays.
    void Reset();

    // Gives the car its slot in the array (Slot and the body's owner index).
    void AssignSlot(int32_t slot);

    // Empties RecentSegments: all eight entries -1, write index 0.
    void ClearRecentSegments();

    // Sets Data to the embedded CarData and fills it from the car tables of
    // the database, and the set-up fields from the participant's record
    // (vehicles/car_data.cpp). Without a set-up record the car keeps its
    // CarId and its vinyl and rim choice.
    void ReadCarData(const CarSetup* setup, const TextDatabase& database);

    // ---- Loading (vehicles/car_load.cpp) ----
    // Loads the car of a participant into this record: the record made
    // fresh, its data read, its models and collision file loaded, its body
    // set up (and added to the race's world unless it is a preview car), its
    // state reset and its handling set up. A negative slot loads a preview
    // car (slot 0, no world, no random vinyl; -1 also tells the asset loader
    // it is a preview). True when the car is ready; a missing file never
    // fails the load. The race loader gives the car its route plan after.
    [[nodiscard]] bool Load(int32_t slot, const CarSetup& setup, const CarLoadContext& context);
    // The models and files of the car; a missing file leaves its index -1.
    // Always true.
    bool LoadAssets(bool preview, bool isPlayer, const CarLoadContext& context);
    // The cockpit and arms models of a car driven from the cockpit; nothing
    // when the cockpit is loaded already.
    void LoadCockpit();
    // Gives back what the load took: the trailer (ReleaseTrailer), the model
    // slots (the body model's with its collision shapes), the shadow texture
    // and the car's own shapes; every index -1 afterwards. The body must be
    // out of the world.
    void FreeAssets();
    // The suspension rigs of the body model: all four wheels' or none.
    void FindSuspensionNodes();
    // Turns the rig nodes by the wheels' suspension travel and the front
    // wheels' steering.
    void AnimateSuspension();

    // ---- Handling set-up (vehicles/car_handling.cpp) ----
    // The handling values of the body, the wheels, the drivetrain and the
    // controls from the car data, the assist level (RaceInfo's Arcade,
    // percent) and the towed trailer (null: none). Without keepWheelState
    // the wheels' axle directions and their contact and spin values are
    // reset too.
    void ApplyHandling(bool keepWheelState, int32_t arcade, const TowedTrailer* trailer = nullptr);
    // The rigs and the handling again after a restart or a repair, without
    // loading files; only for a car with a body model. The replay's moment
    // takes the repair marker of the dented mesh.
    void Reinit(bool clearHistory, int32_t arcade, const ReplayMoment& moment,
                const TowedTrailer* trailer = nullptr);

    // ---- Player control and steering (vehicles/car_control.cpp) ----
    // The controller's action state into the control values; input null:
    // the car's slot has no controller. With the controls locked only the
    // view, lights, horn, indicators, siren and look-back run.
    void UpdatePlayerControl(bool controlsLocked, const CarControlInput* input,
                             const CarControlContext& context);
    // Moves SteerActual towards SteerTarget and turns the steered wheels
    // (anglesOnly: only WheelSteer from the current SteerActual).
    void SmoothSteering(bool anglesOnly, float frameTime);
    // Tells the mission script "OnSirenChanged" of the car's entry in "Cars".
    void SirenChanged(MissionScript* script) const;

    // ---- Drivetrain and engine (vehicles/car_drivetrain.cpp) ----
    // The engine torque at an engine speed (rpm) and throttle (0 ... 1).
    float EngineTorque(float rpm, float throttle) const;
    // The control values into brake and drive torque, slip stiffness and
    // rotational inertia of every wheel; runs the engine, clutch, nitro and
    // automatic gearbox.
    void UpdateDrivetrain(const CarDriveContext& context);

    // ---- State update (vehicles/car_update.cpp) ----
    // Pulls the body's results into the car after the physics step; last the
    // motion values move towards the step's motion.
    void Update(const CarUpdateContext& context);
    // Writes the car's pose and motion into its body.
    void PushStateToBody();

    // ---- Wheel tracks, dust, tyre smoke and dirt (vehicles/wheel_effects.cpp) ----
    // After Update in the same step: every wheel's skid-mark strip on soft
    // ground and, while it slides or spins, on loose ground, and the dust
    // clouds it throws there. Nothing with frame time 0.
    void UpdateWheelTracks(const WheelEffectContext& context);
    // The tyre smoke of slipping wheels (and water spray on water), and the
    // body model's dirt. Nothing with frame time 0.
    void EmitTyreSmoke(const WheelEffectContext& context);

    // ---- Damage and wear (vehicles/car_damage.cpp) ----
    // Once per simulation step: over-revving, heat, tyre wear, brake fade,
    // broken gears, the rate limit per component, Damage, the engine
    // stutter, the damage events and the damage points. With the damage
    // switch off or NoDamage set only the engine temperature moves.
    void UpdateDamage(const CarDamageContext& context);
    // Sets the car up again (deformation history kept) and clears every
    // damage value, wear, burst tyre and broken gear, the wreck and the
    // explosion; refills the nitro to the race's amount and restores the
    // points value of the model. NoDamage stays. The replay's moment takes
    // the repair marker of the dented mesh.
    void Repair(const ReplayMoment& moment, const TowedTrailer* trailer = nullptr);
    // The damage values of a fresh race: components, wear, temperatures,
    // burst tyres, broken gears, engine timers and the points value.
    void ClearDamage();

    // ---- Crash damage (vehicles/car_crash.cpp) ----
    // The car's reaction to a crash: sparks and crash strength, crash shake,
    // component damage above strength 40, and wheels that break off (not on
    // a computer car or with NoWheelDetach set).
    void ApplyCrash(const CrashInfo& crash, const CrashContext& context);
    // The component damage of a velocity change that reached the car through
    // its trailer (game units per second); nothing with damage off.
    void ApplyImpactWear(const Vec3& deltaV, bool damageOn, const DamageParams& params);

    // ---- Drawing (vehicles/car_render.cpp) ----
    // Prepares the car for a render pass: ViewCulled 0 when it is within the
    // draw limit and inside the view (else -1 and nothing queued); a car
    // placed a moment ago blinks (skipped for 0.2 s of every 0.5 s of its
    // PlacementTimer, still counted as in view); otherwise the body, the
    // rims, the driver and the head are queued in the draw list, the rims'
    // and figures' sort keys set next to the body's, and WheelCamber worked
    // out. Returns the entries it queued.
    CarDrawEntries PrepareRender(const CarRenderContext& context);
    // The driver's head sway from the motion values, each in [-1, 1]:
    // pitch 2 x clamp(0.6 m0 + 0.2 m2, +-0.5), yaw 5/3 x clamp(0.3 m3,
    // +-0.6), roll 2.5 x clamp(0.6 m1 + 0.2 m4, +-0.4).
    void UpdateHeadSway();

    // ---- Placement (vehicles/car_placement.cpp) ----
    // Puts the car at a place (game units) with a rotation (rows; columns
    // the right, up and forward axes) and clears its motion and short-lived
    // state; returns the number of wheel records.
    int32_t PlaceAt(int32_t segment, float x, float y, float z, const float rotation[9],
                    const CarPlaceContext& context);
    // The protection of a car just put down: PlacementTimer 1.99 s, and the
    // body passes through every other body but the level's, the named
    // objects' and group 0x80 while it runs.
    void StartPlacementProtection();
    // The protection ends: PlacementTimer 0, the body (and a towed trailer's
    // body) collides with everything again.
    void EndPlacementProtection();
    // The angle (radians, about the vertical axis) that turns the towed
    // trailer of the placed car towards the road behind it: the sine of the
    // angle is the sideways share of the line from the hitch to the road
    // point at the trailer's rear end; 0 without a track.
    float TrailerAngleAlongTrack(const Trailer& trailer, CarRoadLink& roads) const;
    // Gives a placed car a speed (m/s) along the rotation's forward axis.
    void SetRollingStart(const float rotation[9], float speed);

    // The gear ratio of a gear (-1 reverse, 0 neutral, 1 ... forward): its
    // entry of GearTotalRatio, 0 for a gear the gearbox does not have.
    float GearRatioOf(int32_t gear) const;
    // The next forward gear above (below) a gear that damage has not taken
    // out; the gear itself when there is none.
    int32_t NextGearUp(int32_t gear) const;
    int32_t NextGearDown(int32_t gear) const;
    // Changes into a gear: the clutch opens, and the change takes 0.5 s
    // (none into first gear) plus a random delay of a damaged gearbox.
    void ShiftTo(int32_t gear);
    // A wheel on the ground whose rim lags the ground under it by more than
    // a rolling tyre's slip: the brake or the engine holds it back.
    bool WheelHeldBack(int32_t wheel) const;
    // The tyre radius of a wheel (game units).
    float TyreRadius(int32_t wheel) const;

    // The answers as a moving object: Kind 0 (computer-driven, Flags bit 21)
    // or 8; the body's position x 10; the body's velocity, rotation and mass;
    // Bounds.
    int32_t GetKind() const;
    Vec3 GetPosition() const;
    Vec3 GetVelocity() const;
    Mat3 GetRotation() const;
    float GetMass() const;
    MovingBounds GetBounds() const;

private:
    // The steps of the long methods, each in the file of its method.
    // Handling set-up: the box (3.), gears, torque table, top speed and
    // engine (11. to 15.), axle shares and wheels (19. and 20.).
    void SetUpBox(float (&lo)[3], float (&hi)[3]);
    void SetUpEngine(float f);
    void SetUpWheels(bool keepWheelState, const TowedTrailer* trailer);
    // Player control: slip angle and steering target (10. and 11.; returns
    // the forward speed), and the driving keys (13. to 18.).
    float SteerFromInput(const CarControlInput* input, const CarControlContext& context);
    void DriveFromInput(uint32_t held, uint32_t pressed, float brakeAxis, float s,
                        const CarControlInput* input, const CarControlContext& context);
    // Drivetrain: brakes and slip stiffness (2. and 3.), the automatic
    // gearbox (11.), the clutch (12.), drive torque and wheel inertia (18.
    // and 19.).
    void ApplyBrakes(bool player, float gravity, float fakedBrakeGrip);
    void ShiftAutomatically(float wheelRpmLow);
    void UpdateClutch(float dt, float transRpm);
    void SplitDriveTorque(int32_t layout, int32_t firstDriven, int32_t lastDriven, float m);
    // State update: a wheel's grip on its ground (4.), the steering feedback
    // (8.) and the felt motion (9.).
    void SetWheelGrip(int32_t i, Wheel& wheel, bm::GroundContact& ground, const CarUpdateContext& context,
                      bool computer, float fakedBrakeGrip);
    void UpdateSteerFeedback(float frontForce);
    void UpdateFeltMotion(float dt);
    // Damage: the gearbox's wear (1. to 4.) and the engine stutter (17.).
    void WearGearbox(const DamageParams& p, float dt, float rpmShare, const CarDamageContext& context);
    void UpdateEngineStutter(float dt);
    // Loading: the rims (12.) and the body model's dummies with the towed
    // trailer (15.).
    void LoadRims(const char* folder, const char* name, const std::string& textures);
    void ReadBodyDummies(Model* body, bool preview, const CarLoadContext& context);
    // Drawing: the rims.
    void QueueRims(const RenderView& view, Model* body, const NodeState* nodeStates,
                   const TunnelLightRecord* lightArg, bool replayPlaying, CarDrawEntries& entries);

public:
    CarMovingObject Moving{*this};  // the car as a moving object
};

// The tyre shape a rim model is fitted to: tyre width, rim radius and the
// tyre's outer radius (game units). Each value below 0.1 becomes 0.1; a rim
// within 0.05 of the tyre radius becomes 0.8 x the tyre radius; the outer
// radius is the tyre radius + (tyre radius - rim radius) x 0.05.
WheelSize TyreShapeBlock(float width, float rimRadius, float tyreRadius);

// The cars of the race and who is who.
//
// Thread rule: as the cars (see above).
struct CarArray {
    CarArray();  // every car fresh, numbered by slot
    CarArray(const CarArray&) = delete;
    CarArray& operator=(const CarArray&) = delete;

    Car& operator[](int32_t slot) { return Cars[static_cast<size_t>(slot)]; }
    const Car& operator[](int32_t slot) const { return Cars[static_cast<size_t>(slot)]; }

    // Every car back to a fresh record and no race: NumCars, PlayerCar and
    // ViewCar 0.
    void ResetAll();

    std::array<Car, kMaxCars> Cars;
    int32_t NumCars = 0;    // cars of the running race: slots 0 ... NumCars - 1
    int32_t PlayerCar = 0;  // the player's car
    int32_t ViewCar = 0;    // the car whose view is being worked on
};

// The process-wide car array.
CarArray& Cars();

// The car a body belongs to: the body's owner when it is a car's body (kind
// 1), else null.
Car* CarOfBody(const RigidBody& body);

}  // namespace bm
