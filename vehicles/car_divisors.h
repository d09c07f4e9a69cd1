#pragma once
// The car values that the handling, the control, the drivetrain and the
// state update divide by, and the value each takes when the car's data
// gives one that is not above 0 or not finite (a missing table row reads 0,
// and a car's load never fails on missing data): the car then drives on
// sound values instead of turning its state into infinities. The handling
// set-up logs the replaced values once per load.

#include <cstdint>

namespace bm {

struct Car;

enum class CarDivisor : int32_t {
    SlipFront,     // front slip stiffness: the front wheels' inverse slip stiffness is 1 / it
    SlipRear,      // rear slip stiffness
    SlipRedFront,  // front slip reduction under wheelspin
    SlipRedRear,   // rear slip reduction
    RpmStep,       // rpm between two torque points (NMStep)
    MassCopy,      // kg
    InertiaScale,  // DrehImpFa: the body's inertia factor
    EngineInertia,
    FrontWeight,  // front axle share
    Grip,
    TyreRadiusFront,  // game units
    TyreRadiusRear,
    Boost,  // the script's boost multiplier: the centre of gravity and the gear ratios divide by it
    Count,
};

struct CarDivisorRule {
    CarDivisor divisor;
    const char* name;
    float fallback;
};

inline constexpr CarDivisorRule kCarDivisorRules[] = {
    {CarDivisor::SlipFront, "SlipFront", 0.2f},         // inverse slip stiffness 5
    {CarDivisor::SlipRear, "SlipRear", 0.2f},           // the same at the rear
    {CarDivisor::SlipRedFront, "SlipRedFront", 50.0f},  // +1 per 50 m/s of rim speed beyond 10
    {CarDivisor::SlipRedRear, "SlipRedRear", 50.0f},
    {CarDivisor::RpmStep, "NMStep", 500.0f},  // torque points every 500 rpm
    {CarDivisor::MassCopy, "Masse", 1000.0f},
    {CarDivisor::InertiaScale, "DrehImpFa", 1.0f},
    {CarDivisor::EngineInertia, "EngineInertia", 0.2f},
    {CarDivisor::FrontWeight, "GewichtV", 0.5f},  // the weight shared evenly
    {CarDivisor::Grip, "Grip", 1.0f},
    {CarDivisor::TyreRadiusFront, "ReifRadV", 3.0f},  // 30 cm
    {CarDivisor::TyreRadiusRear, "ReifRadH", 3.0f},
    {CarDivisor::Boost, "Boost", 1.0f},  // no boost
};
static_assert(sizeof kCarDivisorRules / sizeof kCarDivisorRules[0] == static_cast<size_t>(CarDivisor::Count));

// The value itself when it is above 0 and finite, else the rule's fallback;
// a replacement is noted in the car (bit d of CarCore::ReplacedDivisors).
float GuardDivisor(Car& car, CarDivisor divisor, float value);

// Logs the car's replaced values in one line, once per load.
void LogReplacedDivisors(Car& car);

}  // namespace bm
