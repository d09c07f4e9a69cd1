#pragma once
// CarData: a car's parameters (model, chassis, suspension, tyres, gearbox,
// engine and sounds), read at every car load by Car::ReadCarData from seven
// tables of the text database: a parameter is a row, the thing described a
// column:
//
//   table 23  the cars             column: the car id
//   table 30  the body models      column: ModelId (car row 2)
//   table 120 vinyl names          row: ModelId, column: vinyl number
//   table 140 vinyl ids            row: ModelId, column: vinyl number
//   table 136 rim sets             row 1 names, row 2 ids; column: rim set number
//   table 40  the gearboxes        column: GearboxId (car row 12)
//   table 39  the engines          column: EngineId (car row 11)
//   table 41  the tyres            column: TyreIdFront (car row 13), TyreIdRear (row 14)
//
// Every read has a defined result: a missing table, row or column reads as 0,
// 0.0 or an empty text. The record lives inside the Car; readers go through
// Car::Data. Plain data.

#include <cstdint>

namespace bm {

inline constexpr int32_t kCarTable = 23;
inline constexpr int32_t kModelTable = 30;
inline constexpr int32_t kEngineTable = 39;
inline constexpr int32_t kGearboxTable = 40;
inline constexpr int32_t kTyreTable = 41;
inline constexpr int32_t kVinylNameTable = 120;
inline constexpr int32_t kRimSetTable = 136;
inline constexpr int32_t kVinylIdTable = 140;

// Gear ratios: [0] reverse, [1] neutral, [2] ... [8] first to seventh gear.
inline constexpr int32_t kGearRatioCount = 9;
inline constexpr int32_t kMaxForwardGears = 7;
inline constexpr int32_t kTorqueCurveCount = 31;

struct CarData {
    int32_t CarId = 0;          // the car's column in the car table, at least 1
    char Name[128] = {};        // car row 3
    char NameText1[24] = {};    // car row 15; "AMG" becomes "["
    char NameText2[24] = {};    // car row 46; "AMG" becomes "["
    char TrailerName[24] = {};  // car row 51; empty for none
    uint16_t ModelId = 0;       // car row 2
    uint16_t GearboxId = 0;     // car row 12
    uint16_t EngineId = 0;      // car row 11
    uint16_t TyreIdFront = 0;   // car row 13
    uint16_t TyreIdRear = 0;    // car row 14
    float FederMin = 0.0f;      // lower suspension travel limit (negative, game units)
    float FederMax = 0.0f;      // upper suspension travel limit
    float Daempfer = 0.0f;      // damper rate
    float FederCof = 0.0f;      // spring rate
    float Stabi = 0.0f;         // anti-roll stiffness
    float StabiBalV = 0.5f;     // front share of the anti-roll stiffness
    float Masse = 0.0f;         // kg
    float DrehImp = 0.0f;       // rotational inertia factor
    float LuftWider = 0.0f;     // air resistance
    float DrehImpFa = 0.0f;     // inertia scale factor
    float EngineDragScaleA = 2.5f;
    float EngineDragScaleB = 2.5f;
    uint16_t GewichtV = 0;          // front axle weight share, percent
    float Grip = 0.0f;              // tyre grip
    float GripHX = 0.0f;            // rear grip factor
    float BrakeFactor = 1.0f;       // brake strength factor
    uint16_t Antrieb = 0;           // driven wheels: 0 rear, 1 front, 2 all four
    uint16_t SperrDiff = 0;         // limited-slip locking, percent
    uint16_t AwdRearShare = 60;     // percent of the drive torque to the rear with all four driven
    float HintAchs = 0.0f;          // final drive ratio
    float SchlupfV = 0.0f;          // front tyre slip stiffness
    float SchlupfH = 0.0f;          // rear tyre slip stiffness
    uint16_t SchRedV = 0;           // front slip reduction
    uint16_t SchRedH = 0;           // rear slip reduction
    float SchwpHoch = 0.0f;         // height of the centre of gravity (game units)
    float RuekStell = 0.0f;         // self-aligning steering force
    uint16_t NMFaktor = 0;          // torque factor, percent
    uint16_t Row47Count = 1;        // read by no car code
    uint16_t Row48Count = 1;        // read by no car code
    uint16_t EngineRow41Count = 1;  // read by no car code
    float MaxSpeed = 0.0f;          // top speed, m/s
    uint8_t DamageScaled = 0;       // the crash damage takes the race's damage factor
    uint8_t ModelFlag81 = 0;        // read by no car code
    uint64_t AddOnId = 0;           // nonzero: an add-on car under "AddOns\Autos"
    float FabuGrp = 0.0f;           // colour group value
    float PowerFactor = 1.0f;       // engine power multiplier (script AdjustPower)
    float Power = 0.0f;             // power rating used by AdjustPower
    float Boost = 1.0f;             // boost multiplier (script Boost)
    char ModelName[24] = {};        // folder and file name of the car's assets
    float ReifXposV = 0.0f;         // lateral position of the front wheels (game units)
    float ReifXposH = 0.0f;
    float ReifZposV = 0.0f;  // longitudinal position of the front axle
    float ReifZposH = 0.0f;
    uint16_t BrakeLightMaterials[3] = {};  // 1-based materials of the brake lights
    float CameraValues[9] = {};            // view and camera placement values
    float ReifYpos = 0.0f;                 // height of the wheel centres
    float RenderValues[3] = {};            // driver's head position
    float CockpitValues[4] = {};           // arms position and pitch
    int32_t CockpitCountA = 0;             // read by no car code
    int32_t CockpitCountB = 0;             // read by no car code
    float CockpitPairs[9][2] = {};         // read by no car code
    float GearRatio[kGearRatioCount] = {};
    int32_t GearCount = 0;  // forward gears, 0 ... 7
    float NMStep = 0.0f;    // rpm between two torque points
    float TorqueCurve[kTorqueCurveCount] = {};
    float EngineZero = 0.0f;  // read by no car code
    float EngineMaxRpm = 0.0f;
    float Sound0 = 0.0f;  // engine sound base value
    char EngineText[24] = {};
    int32_t SndVolume = 0;              // engine sound volume, percent, 50 ... 140
    int32_t SaugSound = 0;              // intake sound number
    int32_t LastSound = 0;              // load sound number
    int32_t AuspSound = 0;              // exhaust sound number
    int32_t MotoSound = 0;              // engine sound number
    char EngineSampleName[2][64] = {};  // the motor and exhaust sample sets
    int32_t EngineSampleRpm[2][3] = {};
    int32_t DzbOffset = 0;  // engine sound rpm offset
    float ReifRadV = 0.0f;  // front tyre radius (game units)
    float ReifRadH = 0.0f;
    float FelgeV = 0.0f;  // front rim radius
    float FelgeH = 0.0f;
    float RfBreitV = 0.0f;  // front tyre width
    float RfBreitH = 0.0f;
    uint8_t Class13 = 0;  // the race camera's alternative set-up
};

}  // namespace bm
