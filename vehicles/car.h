#pragma once
// The car record: one per player or computer car, in a fixed array of 16
// (Cars) with the number of cars in the race, the player's car and the car
// whose view is being worked on. The front end's car preview owns one more.
//
// A Car is a record of sub-records, one per subsystem part that owns its
// fields: the car's own fields and script flags, its set-up from the race
// block, its assets, handling, control, motion, drivetrain, wheel effects,
// placement, drawing and light state, damage, contacts, and the race's
// per-car state (simulation step, rules, respawn, statistics, explosion,
// manoeuvres). The fields keep the names under which the race and vehicle
// rules speak of them (car.Pos, car.Throttle, car.LapClock ...); each
// sub-record can be reset on its own. Positions and lengths are game units
// (metres x 10); velocities m/s. Per-wheel arrays hold six wheels in the
// order front left, front right, rear left, rear right, third axle left and
// right (kCarWheelSlots).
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

#include "effects/skid_marks.h"
#include "physics/collision_shape.h"
#include "physics/moving_object.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "race/race_interfaces.h"
#include "vehicles/body_parts.h"
#include "vehicles/car_crash.h"
#include "vehicles/car_data.h"
#include "vehicles/car_inputs.h"
#include "vehicles/car_render.h"
#include "vehicles/trailers.h"
#include "world/model_loader.h"

namespace bm {

class CollisionShape;
class MissionScript;
class TextDatabase;
class Texture;
struct CarDamageContext;
struct CarSetup;
struct RaceInfoBlock;
struct TowedTrailer;

inline constexpr int32_t kMaxCars = 16;
inline constexpr int32_t kCarWheelSlots = 6;  // four wheels and a third axle
// The rim model (an index of CarAssets::RimModel) of each wheel slot: the
// third axle takes the rear rims.
inline constexpr int32_t kRimOfWheel[kCarWheelSlots] = {0, 1, 2, 3, 2, 3};
inline constexpr int32_t kRecentSegmentCount = 8;
inline constexpr uint16_t kNoSegment = 0xFFFF;  // -1 as a 16-bit entry

// Bits of Car::Flags.
inline constexpr uint32_t kCarWheelContactBits = 0x0Fu;  // bit k: wheel k touches the ground
inline constexpr uint32_t kCarOutOfRace = 1u << 12;
inline constexpr uint32_t kCarHeldAtStart = 1u << 18;
inline constexpr uint32_t kCarComputerDriven = 1u << 21;
inline constexpr uint32_t kCarFailed = 1u << 23;

// Bits of Car::LightFlags (recomputed every frame by the light states).
inline constexpr uint16_t kCarHighBeamLit = 1u << 0;
inline constexpr uint16_t kCarBrakeLightsLit = 1u << 1;
inline constexpr uint16_t kCarReversingLightsLit = 1u << 2;

// The suspension rig of one wheel: the model nodes that move with it.
enum : int32_t { kRigA = 0, kRigB = 1, kRigC = 2, kRigL = 3, kRigD = 4 };
struct WheelSuspensionRig {
    uint16_t Nodes[5] = {kNoSegment, kNoSegment, kNoSegment, kNoSegment,
                         kNoSegment};  // A, B, C, L, D; -1 unset
    float NodePositions[5][3] = {};    // their stored local positions
    float ArmLength = 0.0f;            // B's x: the arm from the axle node to the hub
    float SideSign = 0.0f;             // +1 when A's x is not negative, else -1
    float WheelSide = 0.0f;            // the L node's left/right sign
    float ArmOffset = 0.0f;            // the mount's x beyond the arm (handling set-up)
    float RestLength = 0.0f;           // D's length at rest
    float LengthScale = 1.0f;          // D's stretch from the last AnimateSuspension

    bool Set() const { return Nodes[kRigA] != kNoSegment; }
};

// An exhaust point of the body model (a kind-1 dummy) or the gun mount (the
// first kind-33 dummy): the dummy and the flame levels of the exhaust flames
// (vehicles/exhaust_flames.h). The gun mount uses only the flash level and
// target: its muzzle fire.
struct ExhaustPoint {
    int32_t Dummy = -1;          // dummy index in the body model, -1 none
    float Flicker = 0.0f;        // size of the nitro flame, 0 ... 1
    float FlickerTarget = 0.0f;  // the level the flicker moves to
    float Flash = 0.0f;          // size of the backfire flash (the muzzle fire), 0 ... 1
    float FlashTarget = 0.0f;    // the level the flash moves to, 0 when none
    uint8_t Armed = 0;           // a flash was started for the current gear change
    // The smoke of a failed engine: where this exhaust last puffed (game
    // units) and the time until it may puff again.
    float PuffPos[3] = {};
    float PuffTimer = 0.0f;
};

// The companion record of one damage component (engine, gearbox, chassis,
// hull, brakes): the value at the end of the last damage update, the damage
// added in each of the last five 0.1-s intervals (newest first) with the
// clock towards the next interval, and the severity read by the control,
// the drivetrain and the damage events.
inline constexpr int32_t kDamageBinCount = 5;
struct DamageComponent {
    float Severity = 0.0f;  // clamp((value - 50) x 0.02, 0, 1) squared
    float PrevValue = 0.0f;
    float RecentBins[kDamageBinCount] = {};
    float BinClock = 0.0f;
};

// Where a wheel touches the level: the contact, the material found under it
// and the surface's values for the wheel effects and grip.
struct GroundContact {
    int32_t ContactId = -1;  // the wheel's ground id: range << 16 | triangle within the range
    int32_t Mesh = -1;       // the triangle range (material run) of the contact
    int32_t Triangle = -1;   // the triangle within it
    float U = 0.0f;          // barycentric coordinates of the contact in the triangle
    float V = 0.0f;
    uint32_t Colour = 0x808080;  // 0xRRGGBB
    uint32_t ShadedColour = 0x808080;
    int32_t SurfaceId = -1;
    uint16_t BlendMode = 0;
    uint16_t SurfaceClass = 0;
    float SurfaceFactor = 0.0f;  // the surface's factor x 0.01
    uint8_t Valid = 0;
};

// The car's last positions with their replay-clock times: at most 50, the
// last two samples at least 0.2 s apart (a closer one replaces the last).
inline constexpr int32_t kPositionHistorySize = 50;
struct PositionHistory {
    struct Sample {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float time = 0.0f;
    };
    Sample Samples[kPositionHistorySize];
    int32_t Count = 0;

    // Records the position at the replay clock's time.
    void Record(const float position[3], float time);
};

// The skid-mark strip a wheel lays: the quad being laid (its state 0 none,
// 1 started, 2 running; corners 0 and 1 the last finished edge, 2 and 3 the
// current one) and the ground contact id where it started.
struct WheelTrackStrip {
    SkidBuilder Builder;
    int32_t ContactId = -1;
};

// ---- The car's own fields ---------------------------------------------------
struct CarCore {
    bm::CarData* Data = nullptr;  // the embedded CarData below, set by ReadCarData
    bm::CarData CarData;
    int32_t Slot = 0;  // the car's slot 0 ... 15 (0 for a preview car)
    uint32_t Flags =
        0;  // bits: kCarWheelContactBits, kCarOutOfRace, kCarHeldAtStart, kCarComputerDriven, kCarFailed
    uint8_t Active = 0;           // the car takes part in the race frame (1 after a load)
    float WaterLevel = -5000.0f;  // water surface under the car, -5000 = no water
    float SplashTime = 0.0f;      // race clock up to which the water's splashes were thrown
    float WaterDepth = 30.0f;
    // The last eight road segments the car was on (kNoSegment = none) and the
    // next entry written.
    uint16_t RecentSegments[kRecentSegmentCount] = {kNoSegment, kNoSegment, kNoSegment, kNoSegment,
                                                    kNoSegment, kNoSegment, kNoSegment, kNoSegment};
    int32_t RecentSegmentIndex = 0;
    // Bit d: the car's data gave divisor d (vehicles/car_divisors.h) no
    // usable value and its fallback stands in; the log has said so once
    // since the load when DivisorsLogged is set.
    uint32_t ReplacedDivisors = 0;
    uint8_t DivisorsLogged = 0;
};

// The fields scripts see through the class "Car" (vehicles/car_script.h).
// Standard layout: the script view addresses them by offset.
struct CarScriptFields {
    uint8_t RespawnAltMode = 0;    // the respawn point is recorded in its other way
    uint8_t NoRespawnHere = 0;     // no respawn point is recorded while set
    uint8_t IgnoreBlocking = 0;    // read by the computer driver
    uint8_t NoChase2Camera = 0;    // read by the race camera
    uint8_t NoChaseForTrucks = 0;  // read by the race camera
    uint8_t NoWaterCheck = 0;      // the car is left out of the water tests
    uint8_t NoWheelDetach = 0;     // no wheel breaks off
    uint8_t HallEffect = 0;        // read by the race sound
    uint8_t IsInCarPark = 0;       // the distance driven counts as car-park distance
    uint8_t NitroAllowed = 0;      // read by the computer driver
    int32_t Lap = 0;               // laps done
    int32_t Position = 1;          // race position
    float Damage = 0.0f;
    float SpeedMarker = 0.0f;      // the script's marker speed (the speed unit of the HUD)
    uint8_t SpeedMarkerShown = 0;  // the HUD shows the speed marker
};

// ---- Set-up from the race block (the car data reader) ----------------------
struct CarSetupFields {
    int32_t Colour = 0;       // colour number: the paint scheme of the model loader
    int32_t DriverIndex = 0;  // driver and arms model 0 ... 11
    int32_t SetupWord4 = 0;   // the set-up's second model number minus 1, 0 ... 11
    int32_t VinylIndex = 0;   // vinyl in the model's vinyl list, 0 none
    int32_t RimIndex = 0;     // rim set, 0 = the car's own rims
    uint64_t VinylId = 0;     // nonzero: an add-on vinyl
    uint64_t RimId = 0;       // nonzero: add-on rims
    char PlateText[32] = {};
    char VinylName[64] = {};  // blanks as '_'
    char RimName[32] = {};    // blanks as '_'
};

// ---- Loading ----------------------------------------------------------------
struct CarAssets {
    int32_t TrailerIndex = -1;   // towed trailer, -1 none
    float TrailerHitch[3] = {};  // towing hitch, metres, car frame
    float HeadlightPos[3] = {};  // headlight cone origin, game units, car frame
    int32_t ModelIndex = -1;     // body model, -1 none
    int32_t RimModel[kCarWheelSlots] = {-1, -1, -1, -1, -1, -1};
    Texture* ShadowTexture = nullptr;
    uint8_t ShadowShared = 0;  // the shared default shadow texture is used
    int32_t DriverModel = -1;
    int32_t DriverHeadModel = -1;
    int32_t CockpitModel = -1;  // player car
    int32_t ArmsModel = -1;
    uint8_t CockpitHasMirror = 0;
    WheelSuspensionRig SuspensionRig[kCarWheelSlots];
    int32_t WheelCount = 4;  // 4, or 6 with a third axle
    uint8_t HasThirdAxle = 0;
    uint8_t ThirdAxleDriven = 0;
    uint8_t HitchAhead = 0;  // the hitch lies more than 5 units ahead of the model's rear end
    uint8_t IsMinilader = 0;
    float ThirdAxleZ = 0.0f;
    float SirenPhase = 0.0f;  // 1 - 0.0237 x Slot; 0 without siren
    uint8_t HasSiren = 0;
    uint8_t IsPanzer = 0;
    uint8_t IsDrone = 0;
    int32_t DroneMountNode = -1;                         // the model's first kind-17 dummy
    const bm::CollisionShape* CollisionShape = nullptr;  // the car's collision shapes
    // The shapes the car holds itself: a collision file without a body model
    // (with one, the model table's slot holds them).
    std::unique_ptr<bm::CollisionShape> OwnCollisionShape;
    ExhaustPoint Exhaust[4];
    int32_t ExhaustCount = 0;  // exhaust records, at most 4
    ExhaustPoint GunFlash;     // the gun mount; its dummy -1 without one
    BodyPartSet BodyParts;     // per-node body state of the body model
};

// ---- Sound ------------------------------------------------------------------
// Sample and voice slots of the car; kNoSound (all bits set) is none.
inline constexpr int16_t kNoSound = -1;
// The entries of CarSoundState::FurtherVoice.
enum CarVoiceSlot : int32_t {
    kCarWindVoice = 0,
    kCarLoadVoice = 1,
    kCarIntakeVoice = 2,
    kCarHornVoice = 3,
    kCarSirenVoice = 4,
    kCarFlatTyreVoice = 5,
};
struct CarSoundState {
    int16_t EngineSample[6] = {kNoSound, kNoSound, kNoSound,
                               kNoSound, kNoSound, kNoSound};  // two sets of three
    int16_t SimpleEngineSample = kNoSound;
    uint8_t SimpleEngineFlag = 0;
    int16_t IntakeSample = kNoSound;
    int16_t LoadSample = kNoSound;
    int16_t GearSample[3] = {kNoSound, kNoSound, kNoSound};
    int16_t HornSample = kNoSound;
    int16_t SirenSample = kNoSound;
    int16_t EngineVoice[6] = {kNoSound, kNoSound, kNoSound, kNoSound, kNoSound, kNoSound};
    int16_t SimpleEngineVoice = kNoSound;
    // Wind, load, intake, horn, siren and flat-tyre voices of the race
    // sound, indexed by CarVoiceSlot.
    int16_t FurtherVoice[6] = {kNoSound, kNoSound, kNoSound, kNoSound, kNoSound, kNoSound};
    // Skid and rolling voices per surface class (0 asphalt, 1 grass, 2 gravel).
    int16_t SkidVoice[3] = {kNoSound, kNoSound, kNoSound};
    int16_t RollVoice[3] = {kNoSound, kNoSound, kNoSound};
    // The smoothed skid levels per surface class, kept from frame to frame
    // (only the race sound writes them).
    float SkidLevel[3] = {};
    // The six engine voices' crossfade weights (volume / base volume), for
    // the debug overlay.
    float EngineWeight[6] = {};
    uint16_t ShiftSoundTimer = 0;  // gear-change sound countdown
    int16_t SoundGear = 1;         // gear of the last gear-change sound
    int16_t ShiftSoundChoice = 0;  // 0 up, 1 down, 2 reverse
    uint8_t HornState = 0;         // the horn sounded in the last frame
    // Set once the race sound has logged that the car's engine sound
    // reference rpm was unusable.
    uint8_t ReferenceRpmLogged = 0;
    // Set when the engine load sound plays at half its level.
    uint8_t LoadSoundHalved = 0;
    // Where the cockpit view hears the simple engine: lateral and
    // longitudinal offset from the car's origin, game units.
    float EngineSoundOffset[2] = {};

    // Every sample and voice slot none.
    void ClearSoundSlots();
};

// ---- Handling set-up ------------------------------------------------------------
struct CarHandling {
    float WheelGrip[kCarWheelSlots] = {};
    float CameraBox[3] = {};  // the model's max x, min z, max z
    float CameraValues[9] = {};
    float HeadPos[3] = {};
    float ArmsPos[3] = {};
    float ArmsPitch = 0.0f;
    float CentreOfGravity[3] = {};
    float MountFront[3] = {};  // x half track, y wheel centre height, z axle position
    float MountRear[3] = {};
    float SpringRate = 0.0f;
    float AntiRoll = 0.0f;
    float SpringRange[2] = {};  // suspension travel minimum and maximum
    float MassCopy = 0.0f;      // kg
    float DamperRate = 0.0f;
    float Grip = 1.0f;  // overall tyre grip
    float RearGripFactor = 0.0f;
    float InertiaPitch = 0.0f;
    float InertiaYaw = 0.0f;
    float InertiaRoll = 0.0f;
    float FrontWeight = 0.0f;
    float TyreRadiusFront = 0.0f;
    float TyreRadiusRear = 0.0f;
    float DiffLock = 0.0f;  // 0 ... 1
    float Torque[32] = {};  // per rpm step
    float RpmStep = 0.0f;
    float GearTotalRatio[kGearRatioCount] = {};  // [0] reverse, [1] neutral, [2] ... forward
    int16_t DriveLayout = 0;                     // 0 rear, 1 front, 2 all
    int16_t GearCount = 0;                       // forward gears
    float SlipFront = 0.0f;
    float SlipRear = 0.0f;
    float Restoring = 0.0f;
    float SlipRedFront = 0.0f;
    float SlipRedRear = 0.0f;
    float MaxRpm = 0.0f;  // where the torque table ends
    float ZeroTorqueRpm = 0.0f;
    float ZeroTorqueRpmBoost = 0.0f;
    float TopSpeed = 0.0f;  // m/s
    float AirDrag = 0.0f;   // c: c / mass is the speed-squared deceleration
    float TorqueMax2 = 0.0f;
    float EngineInertia = 0.0f;
    float EngineDragB = 0.0f;
    float TorqueMax = 0.0f;
    float EngineSoundBase = 0.0f;
    float EngineSoundVolume = 0.0f;
    float BoundingRadius = 25.0f;  // of the model; 25 without one
    float BoxCorners[8][3] = {};
    float Bounds[6] = {};  // min x, y, z, max x, y, z (game units)
    // Read by the road layer: the height of the car's origin above the road
    // when it is put on it, and the grip of the track speeds.
    float RideHeight = 0.0f;
    float TrackSpeedGrip = 1.0f;
};

// ---- Player control and steering --------------------------------------------------
struct CarControl {
    float Horn = 0.0f;
    uint8_t HeadlightHeld = 0;
    int16_t Indicator = 0;
    int32_t SirenState = 0;  // 0 ... 2
    uint8_t SirenOn = 0;
    float SetBackTimer = 0.0f;
    uint8_t SetBackDone = 0;
    int16_t LightMode = 0;  // headlights: 0 off, 1 low, 2 high
    float LightTimer = 0.0f;
    uint8_t LookBack = 0;
    uint8_t LookBackBlocked = 0;
    float SteerTarget = 0.0f;  // -1 ... 1
    float SteerActual = 0.0f;
    float WheelSteer[4] = {};  // front left, front right, third axle left, right
    float SteerRaw = 0.0f;
    float SlipAngle = 0.0f;
    uint8_t BrokenGear[kGearRatioCount] = {};  // per gear, indexed like GearTotalRatio
    float Throttle = 0.0f;                     // 0 ... 1
    float Brake = 0.0f;                        // 0 ... 1
    float ShiftTimer = 0.0f;
    float Handbrake = 0.0f;
    int16_t ReverseState = 0;  // 1 reversing, -1 armed, 0 driving
    int16_t BrakeHold = 0;
    float StopTimer = 0.0f;
    float BrakeRamp = 0.0f;
    uint8_t BrakeDown = 0;
    uint8_t BrakeHeld = 0;
    float NitroTime = 0.0f;
    uint8_t NitroActive = 0;
    uint16_t NitroCount = 0;
    uint8_t ActionButton = 0;
    uint8_t FireButton = 0;
};

// ---- State update and wheel ground contact -------------------------------------
struct CarMotion {
    bm::PositionHistory PositionHistory;
    bm::GroundContact GroundContact[kCarWheelSlots];
    int32_t WheelsOnGround = 0;
    uint8_t TyreState[kCarWheelSlots] = {};  // 0 rolling, 1 spinning or airborne, 2 sliding locked
    float SlipLong[kCarWheelSlots] = {};
    float SlipLat[kCarWheelSlots] = {};
    float WheelGroundVel[kCarWheelSlots][3] = {};
    float Pos[3] = {};  // body position x 10
    float PrevPos[3] = {};
    float PrevRot[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Row by row; its columns are the car's right, up and forward axes: a
    // car-space point p lies at Pos + Rot p.
    float Rot[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float Vel[3] = {};     // m/s
    float AngVel[3] = {};  // car frame; [1] about the up axis
    float PrevAngVel[3] = {};
    float AccelWorld[3] = {};
    float AccelLocal[3] = {};
    float SuspensionTravel[kCarWheelSlots] = {};
    float SuspLength[kCarWheelSlots] = {};
    float KiGripFactor = 1.0f;
    float WheelLoad[kCarWheelSlots] = {};
    float SkidAmount[kCarWheelSlots] = {};
    float GripCopy = 0.0f;
    float SlipLongN[kCarWheelSlots] = {};
    float SlipLatN[kCarWheelSlots] = {};
    float AccelLat = 0.0f;
    float AccelLong = 0.0f;
    float WheelAngle[kCarWheelSlots] = {};  // roll angles, radians
    float WheelSpin[kCarWheelSlots] = {};   // rad/s
    float Speed = 0.0f;                     // m/s
    int32_t SpeedDisplay = 0;               // km/h or mph
    float PrevSpeed = 0.0f;
    float SteerFeedback = 0.0f;
    float WheelContact[kCarWheelSlots][3] = {};  // world position of the contact point
    float WheelContactPrev[kCarWheelSlots][3] = {};
    float ImpactShake = 0.0f;
    float Odometer = 0.0f;  // game units driven
};

// ---- Drivetrain and engine ---------------------------------------------------------
struct CarDrivetrain {
    float EngineStutterTime = 0.0f;  // while positive the throttle is at most 0.25
    int16_t Gear = 1;                // -1 reverse, 0 neutral, 1 ... forward
    float EngineRpm = 1000.0f;
    float PrevRpm = 0.0f;
    float RpmRate = 0.0f;
    float EngineRpmBeforeClutch = 0.0f;
    float PrevTransRpm = 0.0f;
    float PrevDt = 0.0f;
    float FrontSlipEff = 0.0f;
    float RearSlipEff = 0.0f;
    float Clutch = 0.0f;
    float EngineTorqueNow = 0.0f;
    float ClutchTorque = 0.0f;
    float DriveTorque = 0.0f;
    float ThrottleEff = 0.0f;
    float ShiftCooldown = 0.0f;
    float SpeedLimit = 0.0f;  // the throttle fades out around this speed
    float LimiterRpm = 0.0f;
    float RearSlideFactor = 0.0f;
    uint8_t NitroInfinite = 0;
    float NitroAmount = 0.0f;
};

// ---- Wheel tracks, dust, tyre smoke and dirt ----------------------------------------
// (The skid-mark strips and the per-wheel emitter state join here with the
// wheel effects.)
struct CarWheelEffects {
    float DustTimer[kCarWheelSlots] = {};    // 0 ... 4
    float CloudTimer[kCarWheelSlots] = {};   // time until the next dust cloud may start
    float CloudPos[kCarWheelSlots][3] = {};  // where the last dust cloud started
    WheelTrackStrip TrackStrip[kCarWheelSlots];
    float SmokeClock[kCarWheelSlots] = {};  // the smoke emitter's clock and its next particle
    float SmokeNext[kCarWheelSlots] = {};
    float SprayClock[kCarWheelSlots] = {};  // the same for water spray
    float SprayNext[kCarWheelSlots] = {};
};

// ---- Placement -----------------------------------------------------------------------
struct CarPlacement {
    uint32_t InStaticShadow = 0;
    float ShadeFactor = 0.0f;        // fade into the static shadow, 0 ... 1
    int32_t PlaceSegment = 0;        // track segment of the last placement
    float PlaceTail[3] = {};         // point 40 units behind the placed car (the race rules' copy)
    float PlaceTailCamera[3] = {};   // the same point, the race camera's copy
    float PlaceUp[3] = {};           // up axis of the placement
    float StatsPosition[2][3] = {};  // the statistics' two positions
    float StatsAirTime = 0.0f;       // the statistics' airborne time
};

// ---- Drawing -----------------------------------------------------------------------
struct CarRenderState {
    int16_t ViewCulled = 0;  // -1: too far away or outside the view in this pass
    // The body's motion as the driver feels it, in the car's frame and
    // smoothed over about 0.15 s (Car::Update writes them once per step):
    // 0 the push forward (g; braking is positive), 1 the push to the right
    // (g; a left turn is positive), 2 the pitch rate (rad/s, nose down
    // positive), 3 the yaw rate (rad/s, turning right positive), 4 the roll
    // rate (rad/s, the roof moving right positive).
    float MotionValues[5] = {};
    // The driver's head: pitch, yaw and roll in [-1, 1] from the motion
    // values (UpdateHeadSway, before each pass).
    float HeadSway[3] = {};
    float WheelCamber[kCarWheelSlots] = {};
    uint8_t QueuedForDraw = 0;
    // While not 0 the car is drawn in every view, also in the one whose
    // camera sits in it (passes/vehicle_views.h).
    int32_t ForceDrawCount = 0;
};

// ---- Light and shade states ----------------------------------------------------------
struct CarLightState {
    float BrakeLight = 0.0f;  // 0 ... 1
    int32_t DirtRequest = 0;  // +1 towards dirty, -1 towards clean, 0 none
    float FlashTime = 0.0f;
    float HoldUpTime = 0.0f;
    float IndicatorTime = 0.0f;
    // kCarHighBeamLit, kCarBrakeLightsLit, kCarReversingLightsLit, bits 3 and
    // 4 the indicators; bits 6 to 15 the exhaust flash and flicker levels.
    uint16_t LightFlags = 0;
};

// ---- Damage, deformation and damage events ---------------------------------------------
// (The damage slots with their components and the deformation history join
// here with the damage model.)
struct CarDamageState {
    uint8_t NoDamage = 0;
    float EngineDamage = 0.0f;  // 0 ... 100
    DamageComponent EngineComponent;
    float HullDamage = 0.0f;  // 0 ... 100; above 70 the siren dies
    DamageComponent HullComponent;
    float BrakeDamage = 0.0f;  // 0 ... 100
    DamageComponent BrakeComponent;
    float TyreWear[4] = {};  // 0 ... 100 per wheel
    float EngineSmoothTime = 0.0f;
    float PullDirection = 0.0f;  // -1 or +1
    float WorstTyreWear = 0.0f;
    float EngineTemp = 0.0f;
    float BrakeTemp = 0.0f;
    float BrakeOverheat = 0.0f;
    uint8_t TyreBurst[kCarWheelSlots] = {};
    int16_t BrokenGearCount = 0;
    uint8_t DamagePointsPending = 0;
    float GearboxDamage = 0.0f;  // 0 ... 100
    DamageComponent GearboxComponent;
    float ChassisDamage = 0.0f;  // 0 ... 100
    DamageComponent ChassisComponent;
    int32_t PointsValue = 0;
    int32_t PointsLeft = 0;
    DeformationHistory Deformation;  // the body's deformation state
    float MaxCrashStrength = 0.0f;
    float EngineBlowTime = -1.0f;  // -1 while the engine has not failed
    float SmokePuffTime = 0.0f;
};

// ---- Contacts and crash responses --------------------------------------------------------
struct CarContactState {
    int32_t ReplayHits = 0;
    int32_t ReplayScore = 0;
    const RigidBody* ReplayVictim = nullptr;  // body of the first traffic car hit
    float ReplayVictimPos[3] = {};
    float ReplayVictimTime = 0.0f;
    float ReplayMark = 0.0f;
    float ReplayClock = -1.0f;  // below 0 = no chain
    // The replay clock when the crash moment began (the action replay's
    // crash watcher).
    float ReplayMomentTime = 0.0f;
    // Scenery knocked loose since the car was last placed (the spree
    // watcher), the replay clock of the first knock, and the knock
    // intensity (1 at each knock).
    int32_t KnockCount = 0;
    float KnockStartTime = 0.0f;
    float KnockIntensity = 0.0f;
    uint8_t SpreeArmed = 0;
    float SpreeTimer = 0.0f;  // seconds since the last spree replay
    int32_t OpponentHits[kMaxCars] = {};
    float OpponentHitTimer[kMaxCars] = {};
    float HardContactTimer = 0.0f;
};

// ---- Race: simulation step and race keys --------------------------------------------------
struct CarStepState {
    int32_t SirenReported = 0;
    uint8_t DroneFree = 0;
    int32_t CarrierIndex = -1;  // a drone's carrier car
    int32_t DroneIndex = -1;    // a carrier's drone car
    float OpponentImpact[kMaxCars] = {};
    float PlacementTimer = 0.0f;
    uint8_t BodyEnabled = 0;
    uint16_t NaviTarget[2] = {};
    float KiNitroTimer = 0.0f;
    float HitFlash = 0.0f;
    float SlipShake = 0.0f;
    float ShakeHold = 0.0f;
    float BlackoutTimer = 0.0f;
};

// ---- Race: start, rules, phases, positions, wrecks and checkpoints -----------------------
struct CarRaceState {
    float WheelReattachTime[kCarWheelSlots] = {};
    float WheelMessageTimer = 0.0f;
    uint8_t InCarContact = 0;
    uint8_t ScoringHold = 0;
    float ScoringWindow = 0.0f;
    float LastLapTime = 0.0f;
    float BestLapTime = 0.0f;
    float SlowestLapTime = 0.0f;
    float LapTimeShow = 0.0f;
    int32_t LapCounter = 0;
    uint8_t PositionFixed = 0;
    float LapClock = 0.0f;
    float TotalDistance = 0.0f;
    float CheckpointClock = 0.0f;
    int32_t NextWaypoint = -1;
    float CheckpointSide = 0.0f;
    int32_t CheckpointTarget = -1;  // the waypoint CheckpointSide was measured against, -1 none
    float StopHold = 0.0f;          // seconds held (modes 15 and 18; the contact zone of mode 16)
    float TimeAllowance = 0.0f;
    float StartDelay = 0.0f;
    uint8_t LapAhead = 0;
    float ContactTime = 0.0f;
    float FrontContactTime = 0.0f;
    float RearContactTime = 0.0f;
    float SinceBodyContact = 0.0f;
    float VehicleImpactSum = 0.0f;
    float SinceStaticContact = 0.0f;
    float StaticImpactSum = 0.0f;
    float SincePlayerContact = 0.0f;
    float BlameClock[kMaxCars] = {};
    float BlameImpact[kMaxCars] = {};
    float VictimClock[kMaxCars] = {};
    float SideBlameClock[kMaxCars] = {};
    float SideBlameImpact[kMaxCars] = {};
    float VictimImpact[kMaxCars] = {};   // of rear-end hits by the other car (cleared every step)
    float WrongWayClock[kMaxCars] = {};  // 0 when this car hit the other head-on driving the wrong way
    float PrevOdometer = 0.0f;
    float OffRoadTime = 0.0f;
    uint8_t OffRoadActive = 0;
    float OffRoadDistance = 0.0f;
    float OffRoadTopSpeed = 0.0f;
    float OffRoadStartDistance = 0.0f;
    int32_t OffRoadStartSegment = 0;
    int32_t PrevPosition = 0;
    float DriveTime = 0.0f;
    float RaceTime = 0.0f;
    uint8_t Wrecked = 0;
    int16_t EndReason = 0;       // 1 time up, 2 knocked out, 3 damage, 5 exploded, 6 stopped
    uint8_t EndReasonShown = 0;  // the HUD has shown the end reason
    float WreckDelay = 0.0f;
    uint8_t IsParticipant = 0;
    int32_t AiRole = 0;
    int32_t AiRoleTarget = 0;
    int32_t AiRoleVariant = 0;
    float NitroIdle = 0.0f;
    uint8_t FarOffTrack = 0;
    float AverageSpeed = 0.0f;  // m/s
    float AverageSpeedDistance = 0.0f;
    float AverageSpeedTime = 0.0f;
    float FastDriveTimer = 0.0f;
    int32_t FastDriveCount = 0;
    uint8_t Landed = 0;
    int32_t SpeedDrops = 0;
    float NitroRefillTimer = 0.0f;  // seconds of the nitro refill left
    float NitroRefillLeft = 0.0f;   // nitro still to add
    uint8_t NitroRefillMessage = 0;
    float FoxTimer = 0.0f;       // FoxHunting: seconds the fox has not led
    float WaypointTimer = 0.0f;  // seconds since the last waypoint
    // Set while the car stands in a stop zone or at the finish waypoint but
    // is too fast (the HUD's slow-down hint).
    uint8_t SlowDownHint = 0;
};

// ---- Race: what the mission objectives keep on a car --------------------------------------
inline constexpr int32_t kCarTriggerSlots = 8;
struct CarObjectiveState {
    int32_t BombCount = 0;            // bombs dropped on the car (Bombs)
    int32_t HitsTaken = 0;            // shots that hit the car (Shoot)
    int32_t StopObjectiveActive = 0;  // a Stop objective runs on the car (read by its driver)
    int32_t StopperCar = -1;          // the car that is to stop it
    float ShockTime = 0.0f;
    uint8_t BeingStopped = 0;
    // The triggers whose box the car is inside or has just left, with the
    // event of the last test, and their count.
    CarTriggerEntry InsideTriggers[kCarTriggerSlots] = {};
    int32_t InsideTriggerCount = 0;
    int32_t NaviWaypoint = 0;  // the waypoint the navigation leads to (free-order races)
};

// ---- Race: respawn --------------------------------------------------------------------------
// (SetBackTimer and SetBackDone live with the control, which starts the
// countdown on the player's set-back key.)
struct CarRespawnState {
    uint8_t OnTrack = 0;          // near enough to the track (recomputed every step)
    float SetBackIdle = 0.0f;     // seconds of the off-track grace period left, 0 not running
    uint8_t RespawnDone = 0;      // put back during the running countdown
    uint8_t HasRespawnPoint = 0;  // SetBackPosition and SetBackRotation are given
    float SetBackPosition[3] = {};
    float SetBackRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // The last pose in which the car stood well on the road (game units,
    // rows like Rot), its track segment (-1 none), its place on the road
    // network (segment -1 none) and the car's RespawnAltMode there.
    float RespawnPosition[3] = {};
    float RespawnRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    int32_t RespawnTrackSegment = -1;
    int32_t RespawnRoadSegment = -1;
    float RespawnRoadParam = 0.0f;
    uint8_t RespawnAlt = 0;
    float GoodStandTime = 0.0f;  // seconds the car has stood well
    uint8_t RecordRequest = 0;   // take the next good pose at once
    int32_t SetBackPending = 0;  // a set-back or an explosion is under way
};

// ---- Race: damage caused and player statistics ------------------------------------------
struct CarStatistics {
    int32_t DamageCaused = 0;  // at most 2^31 - 1
    int32_t DamageCausedRecent = 0;
    float PlayerContactFlag = 0.0f;
    int32_t RampsCounted = 0;
    float LastGroundPos[3] = {};
    float LastContactPos[3] = {};
    float AirTime = 0.0f;
};

// ---- Race: explosion sequence --------------------------------------------------------------
struct CarExplosionState {
    int32_t ExplosionState = 0;  // 0 none, 1 ... 4 running, 5 and above done
    float ExplosionTime = 0.0f;
};

// ---- Race: manoeuvres ------------------------------------------------------------------------
inline constexpr int32_t kManoeuvreSlots = 8;

// One record of a car's manoeuvre ring (control/manoeuvres.h gives the
// kinds and states their meaning).
struct ManoeuvreRecord {
    uint16_t Kind = 0;   // 1 overtaking, 2 slide, 4 jump; 0 empty
    int16_t State = 0;   // 0 empty, -1 dropped, 2 running, 3 waiting, 4 failed, 5 scored
    float Value = 0.0f;  // size of the manoeuvre
    float Timer = -1.0f;
    uint16_t Points = 0;
    float StartDamage = 0.0f;
    float StartPosition[3] = {};
    float StartTime = 0.0f;  // replay clock when the record was opened
    uint8_t Counted = 0;     // counts for a combo
};

struct CarManoeuvres {
    ManoeuvreRecord Manoeuvres[kManoeuvreSlots] = {};
    uint16_t ManoeuvreCount = 0;  // records in use
    uint16_t ManoeuvreRead = 0;   // slot of the oldest record
    int32_t ComboPoints = 0;      // points of the records that count for the combo
    int32_t ComboCount = 0;       // records that count, at most 5; negative: the combo broke
    int32_t OvertakeCount = 0;
    float OvertakeTimer = -1.0f;  // -1 when none runs
    float SlideHold = 0.0f;
    float SlideTime = 0.0f;
    float SlideValue = 0.0f;
    uint8_t SlideTurned = 0;
    int32_t SlidePoints = 0;
    float ComboClock = 0.0f;
    // The slides that earned an action replay; kept from the car's load on,
    // across races.
    float SlideReplaySum = 0.0f;
    int32_t SlideReplayCount = 0;
    float RaceTopSpeed = 0.0f;  // m/s, the car's top speed in this race
};

// ---- Race camera -------------------------------------------------------------------------
// The race camera's values of the car its view follows (racecamera/race_camera.h
// gives them their meaning); they live as long as the car record.
struct CarCameraState {
    float ChaseAnchor[3] = {};                   // the point the chase camera trails
    float GroundNormal[3] = {0.0f, 1.0f, 0.0f};  // smoothed normal of the ground plane under the wheels
    float StickFactor = 0.0f;                    // how much the look stick owns the chase camera, 0 ... 1
    float StickHold = 0.0f;                      // seconds the stick's angle is kept after release
    float ChasePitch = 0.0f;                     // radians
    float CollisionDistance = -1.0f;             // smoothed camera distance after the level sweep, -1 restart
    float ZoomFactor = 0.0f;                     // smoothed divisor of the projection distance, 0 restart
    float BoostBlend = 0.0f;                     // 0 ... 1, rises while the car boosts
    float ForceFarTimer = 0.0f;                  // seconds the far chase stays forced
    float FarHold = 0.0f;                        // seconds left of the NoChase2Camera hold
    float FarBlend = 0.0f;                       // how far the far chase is pulled back, 0 ... 1
    float IdleOffset[3] = {0.0f, 0.0f, -1.0f};   // the idle orbit camera's offset from the car
    uint8_t AutoReverse = 0;                     // the chase camera looks from the front while reversing
    int32_t SetBackState = 0;                    // 0 none, 1 set-back requested, 2 camera detached
    int32_t LastMode = -1;                       // the previous mode of a car without an input port
};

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

// What placing a car needs of the road layer: the car's position on the
// track roads and on the road network (roads/ implements it).
class CarRoadLink {
public:
    virtual ~CarRoadLink() = default;
    // Sets the car's track position to the segment, updates it at the
    // point (game units) and returns its distance along the track.
    virtual float PlaceOnTrack(const Car& car, int32_t segment, const float point[3]) = 0;
    // The track's road point at a point behind the car (game units), moved
    // sideways by the car's own offset from the road: where its trailer's
    // rear end belongs. False without a track.
    virtual bool RoadPointBehind(const Car& car, const float point[3], float out[3]) = 0;
    // Resets the car's route plan (when it has one) and links it to the
    // road network again.
    virtual void ResetRoute(const Car& car) = 0;
};

// What a placement needs of the race around it.
struct CarPlaceContext {
    float RaceClock = 0.0f;        // the race rules' clock
    CarRoadLink* Roads = nullptr;  // null: no track or road network
    bool UseStaticShadow = true;   // ask the scenario's static shadow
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
             CarCameraState {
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
    bool Load(int32_t slot, const CarSetup& setup, const CarLoadContext& context);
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
    // loading files; only for a car with a body model.
    void Reinit(bool clearHistory, int32_t arcade, const TowedTrailer* trailer = nullptr);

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
    // points value of the model. NoDamage stays.
    void Repair(const TowedTrailer* trailer = nullptr);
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
    void ApplyImpactWear(const Vec3& deltaV, bool damageOn);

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

    RigidBody Body;                 // kind 1; owner: this car
    Wheel Wheels[kCarWheelSlots];   // the body's wheel records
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
