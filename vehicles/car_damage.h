#pragma once
// The slow half of the damage model: the 26 damage parameters (compiled-in
// defaults, overridden at every race start from the text file "damage"),
// the per-step wear of a car (over-revving, engine and brake heat, tyre wear,
// broken gears, the rate limit per component, the overall Damage figure,
// engine stutter and the damage points) and the repair that clears it; and
// the events that follow from the values: a tyre bursting, the engine
// failing and the smoke of a dying engine.
//
// The five components are, in this order, engine, gearbox, chassis, hull and
// brakes (Car::EngineDamage ... Car::BrakeDamage, each with its
// DamageComponent record).
//
// The race's parameters belong to race control, which loads them at the race
// start (LoadDamageParams) and hands them to the step in its contexts
// (VehicleFrame::Damage).
//
// Thread rule: the parameters are written by LoadDamageParams on the race
// loading thread or the main thread while no step runs; everything else is
// main-thread work of the simulation step.

#include <cstdint>
#include <string_view>

#include "vehicles/vehicle_frame.h"

namespace bm {

class RaceHud;
class TextDatabase;
struct Car;

// The damage parameters in the order of the file's keywords (see
// kDamageKeywords). TyreWearPerMetre holds 0.1 / the "DAM_TIRE_DIST" value
// read (kilometres that wear a tyre from 0 to 100).
struct DamageParams {
    float TempCool = 0.04f;                  // engine cooling per second (fraction of the range)
    float TempHeat = 0.01f;                  // engine heating per second, common factor
    float TempGear = 5.0f;                   // weight of the over-rev heat
    float TempNitro = 4.0f;                  // weight of the nitro heat
    float TempMin = 80.0f;                   // degrees at EngineTemp 0
    float TempMax = 130.0f;                  // degrees at EngineTemp 1
    float TempMotor = 1.0f;                  // engine damage per second per unit of a hot EngineTemp
    float TireDrift = 0.1f;                  // kept, unused
    float Tire2Wheel = 0.4f;                 // kept, unused
    float TyreWearPerMetre = 0.1f / 300.0f;  // "DAM_TIRE_DIST": 0.1 / km
    float TireTemp = 0.3f;                   // tyre wear per second per unit of slip (the wheel effects)
    float TireGrip = 0.3f;                   // kept, unused
    float TireSchlupf = 10.0f;               // kept, unused
    float BrakeTemp = 0.5f;                  // brake damage per second at full overheat
    float BrakeHeat = 1.0f;                  // brake heating factor
    float BrakeCool = 0.5f;                  // brake cooling factor
    float ShockFactor = 0.5f;                // kept, unused
    float ShockOffroad = 0.5f;               // chassis crash factor of cars with DamageScaled
    float CrashHull = 0.3f;                  // hull damage per crash unit
    float CrashBrake = 0.2f;                 // brake damage per crash unit
    float CrashChassis = 1.0f;               // chassis damage per crash unit
    float CrashMotor = 1.0f;                 // engine damage per crash unit
    float CrashGearbox = 0.5f;               // gearbox damage per crash unit ("DAM_CRASH_ANIM")
    float GearSchalt = 0.3f;                 // gearbox wear per second while over-revving
    float CrashBodyPart = 0.25f;             // body-part dent per deformation ("DAM_CRASH_GEAR")
    float HullStream = 2.0f;                 // kept, unused
};
inline constexpr int32_t kDamageParamCount = 26;
static_assert(sizeof(DamageParams) == kDamageParamCount * sizeof(float));

// The file's keywords in field order: keyword k sets the k-th float of
// DamageParams ("DAM_CRASH_ANIM" the gearbox factor, "DAM_CRASH_GEAR" the
// body-part factor).
extern const char* const kDamageKeywords[kDamageParamCount];

// Sets params to the defaults, then reads the text file at path (a game path; the
// race start reads "damage" in the game folder): double quotes are removed,
// each line names a keyword and its value; an unknown keyword or a keyword
// without a value skips its line, a line whose first field is empty ends the
// reading. A missing file leaves the defaults. "DAM_TIRE_DIST" is stored as
// the wear per metre, 0.1 / its value. A damaged value (not a plain decimal
// number, beyond a million in size, or a tyre distance not above 0) is
// refused with a log line naming the file, and the value before it stays;
// a file that leaves keywords unset (one cut short) says so in the log.
void LoadDamageParams(DamageParams& params, std::string_view path = "damage");

// The message of a broken gear: the UI text when it is a format with exactly
// one integer conversion (an optional flag, width and precision, then d or
// i; "%%" stands for itself) and nothing else, filled with the gear;
// otherwise the text and the gear side by side. At most size - 1 characters.
void FormatGearBrokenText(const char* text, int32_t gear, char* out, size_t size);

// What the damage model reaches above the vehicles (race control implements
// it; tests record).
class CarDamageLinks {
public:
    virtual ~CarDamageLinks() = default;
    // Credits damage points the car caused.
    virtual void AddDamageCaused(Car& car, int32_t points) = 0;
    // The car's end state: its reason and display delay (a wrecked car keeps
    // its own).
    virtual void SetCarEndState(Car& car, int16_t reason, float delay) = 0;
    // An action replay of subject 2 (the player's car) that starts at start
    // (seconds of replay time), after delay seconds.
    virtual void RequestActionReplay(int32_t subject, float start, float delay) = 0;
};

// The race around the damage update of one step.
struct CarDamageContext {
    float FrameTime = 0.0f;
    float RaceClock = 0.0f;  // seconds since the race start
    // The replay recorder's clock and effect recorder, the race's samples
    // and damage parameters.
    VehicleFrame Frame{};
    bool DamageOn = true;  // the damage switch
    int32_t RaceMode = 0;
    int32_t ParticleDetail = 3;  // 0 ... 3
    int32_t PlayerCar = 0;       // the car of HUD event texts
    bool SplitScreen = false;
    RaceHud* Hud = nullptr;               // null: no messages
    const TextDatabase* Texts = nullptr;  // null: empty texts
    CarDamageLinks* Links = nullptr;      // null: nothing credited or requested
};

// UI texts of the damage model.
inline constexpr int32_t kTextGearBroken = 1173;
inline constexpr int32_t kTextTyreBurst = 536;
inline constexpr int32_t kTextEngineFailed1 = 537;
inline constexpr int32_t kTextEngineFailed2 = 538;
inline constexpr int32_t kTextOpponentEngineFailed = 592;

// The damage events (vehicles/damage_events.cpp).
// A tyre bursts: its flag, a puff of smoke at the wheel, a message for a
// player's car and the burst sound.
void TyreBurstEvent(Car& car, int32_t wheel, const CarDamageContext& context);
// The engine fails: the first call gives the car its end state, hazard
// lights, a message, throws the bonnet off with a puff and a bang; every call
// while EngineBlowTime runs pours smoke from the exhausts.
void EngineFailureEvent(Car& car, const CarDamageContext& context);
// The puffs of an engine whose damage is above 90.
void EngineSmoke(Car& car, const CarDamageContext& context);

}  // namespace bm
