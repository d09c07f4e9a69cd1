// The handling set-up: the assist level, the torque table and its rpm
// limit, the axle ratio, a heavy trailer and a car without data.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/car_writers.h"
#include "tests/support/log_capture.h"
#include "vehicles/car.h"
#include "vehicles/car_divisors.h"
#include "vehicles/trailers.h"

namespace bm::test {
namespace {

// A car of the given table values without files (the default box).
std::unique_ptr<Car> CarWithData(const CarTableValues& values) {
    // The values take the same path as a car's real data: written as rows, parsed into a database,
    // then looked up by the setup's CarId. That id comes from the same values as the rows, so the
    // look-up finds them. The database and the setup are gone when this returns, so a later
    // ApplyHandling has only what ReadCarData left in the car.
    DsWriter ds;
    AddCarTableRows(ds, values);
    TextDatabase db;
    // An EXPECT, because the ASSERT macros return without a value and this helper returns a
    // pointer.
    EXPECT_TRUE(db.Read(ds.Build()));
    auto car = std::make_unique<Car>();
    CarSetup setup;
    setup.CarId = values.carId;
    car->ReadCarData(&setup, db);
    return car;
}

// The squared factor is (0.25 + 0.75 * arcade / 100)^2: level 0 gives 0.25^2 = 0.0625, level 50
// gives 0.625^2 = 0.390625 and level 100 gives 1.
struct AssistCase {
    int32_t arcade;
    float A;  // the squared assist factor
};

TEST(CarHandling, TheAssistLevelScalesGripSlipRestoringInertiaAndTorque) {
    const AssistCase cases[] = {{0, 0.0625f}, {50, 0.390625f}, {100, 1.0f}};
    const CarTableValues values;
    auto base = CarWithData(values);
    // The unscaled inertia and torque are not worked out here. They come from a car at level 0,
    // divided by that level's own factor of 1.03125, so the rows for 50 and 100 show that both
    // grow with f.
    base->ApplyHandling(false, 0);
    const float f0 = 0.5f * 0.0625f + 1.0f;
    const float yaw0 = base->InertiaYaw / f0;
    const float torque0 = base->Torque[6] / f0;
    for (const AssistCase& c : cases) {
        SCOPED_TRACE(c.arcade);
        // A new car for each level, so that no result builds on the scaling of the level before.
        auto car = CarWithData(values);
        car->ApplyHandling(false, c.arcade);
        const float f = 0.5f * c.A + 1.0f;
        // Full assist doubles the table's grip; level 0 still adds a sixteenth.
        EXPECT_NEAR(car->Grip, (c.A + 1.0f) * values.grip, 1e-5f);
        EXPECT_NEAR(car->SlipFront, values.slipFront * (0.25f * c.A + 1.0f), 1e-6f);
        EXPECT_NEAR(car->SlipRear, values.slipRear * (0.25f * c.A + 1.0f), 1e-6f);
        // The restoring value is divided by the f that multiplies inertia and torque: at level 100
        // it falls to two thirds while they rise by half.
        EXPECT_NEAR(car->Restoring, values.restoring / f, 1e-6f);
        // The assist draws the rear factor towards 1: at level 100 a table value of 1.1 keeps 0.34
        // of its excess and becomes 1.034.
        EXPECT_NEAR(car->RearGripFactor, (1.0f - 0.66f * c.A) * (values.rearGrip - 1.0f) + 1.0f, 1e-6f);
        EXPECT_NEAR(car->InertiaYaw, yaw0 * f, yaw0 * f * 1e-5f);
        EXPECT_NEAR(car->InertiaRoll, car->InertiaYaw * 0.7f, car->InertiaYaw * 1e-6f);
        EXPECT_NEAR(car->InertiaPitch, car->InertiaYaw * 1.2f, car->InertiaYaw * 1e-6f);
        EXPECT_NEAR(car->Torque[6], torque0 * f, torque0 * f * 1e-5f);
        EXPECT_NEAR(car->Wheels[0].grip, car->Grip, 1e-6f);
        EXPECT_NEAR(car->Wheels[2].grip, car->Grip * car->RearGripFactor, 1e-6f);
        EXPECT_EQ(car->Torque[31], 0.0f);
        // Each bit stands for one divisor that had to be replaced; sound table values leave them
        // all clear.
        EXPECT_EQ(car->ReplacedDivisors, 0u);
    }
}

TEST(CarHandling, TheTorqueTableEndsTheRpmRange) {
    CarTableValues values;
    // The first zero ends the table, so the 150 behind it must not count: two values before the
    // zero give two rpm steps.
    values.torque = {100.0f, 120.0f, 0.0f, 150.0f};
    auto car = CarWithData(values);
    car->ApplyHandling(false, 0);
    EXPECT_EQ(car->MaxRpm, 2.0f * values.rpmStep);
    // The net torque falls to zero between the last two points.
    EXPECT_GT(car->ZeroTorqueRpm, values.rpmStep);
    EXPECT_LE(car->ZeroTorqueRpm, 2.0f * values.rpmStep);
    // A full table ends at the 31st point.
    CarTableValues full;
    // No value here is zero. The end comes from the entry behind the last one, Torque[31], which
    // the first test expects to be 0.
    full.torque.assign(31, 150.0f);
    auto fullCar = CarWithData(full);
    fullCar->ApplyHandling(false, 0);
    EXPECT_EQ(fullCar->MaxRpm, 31.0f * full.rpmStep);
}

TEST(CarHandling, BoostShortensTheAxleRatio) {
    CarTableValues values;
    values.finalDrive = 4.0f;
    auto car = CarWithData(values);
    // Set after the data is read, because the reader sets the boost to 1, and before
    // ApplyHandling, which works it into the ratios.
    car->CarData.Boost = 2.0f;
    car->ApplyHandling(false, 0);
    for (int32_t j = 0; j <= car->GearCount + 1; ++j) {
        // A slot without a ratio would make the quotient below 0 / 0.
        if (car->CarData.GearRatio[j] == 0.0f) continue;
        // The axle ratio is divided by 1 + 0.06 * (boost - 1): 4 / 1.06 = 3.7735848.
        EXPECT_NEAR(car->GearTotalRatio[j] / car->CarData.GearRatio[j], 3.7735848f, 1e-6f) << j;
    }
}

// A boost that is no multiplier (a script's Boost(0), a negative value,
// the value that zeroes the axle ratio's divisor, NaN) is no boost: the car
// keeps the handling of boost 1 and shifts as usual.
TEST(CarHandling, ABoostOfZeroOrBelowIsNoBoost) {
    const CarTableValues values;
    auto normal = CarWithData(values);
    normal->ApplyHandling(false, 0);
    // The third value is about -15.67, where 1 + 0.06 * (boost - 1) comes to zero.
    const float boosts[] = {0.0f, -1.0f, 1.0f - 1.0f / 0.06f, std::nanf(""), -INFINITY};
    for (const float boost : boosts) {
        SCOPED_TRACE(boost);
        auto car = CarWithData(values);
        // The bad boost arrives on a car whose handling is already set, so the second call must
        // also leave nothing of it in values worked out before.
        car->ApplyHandling(false, 0);
        car->CarData.Boost = boost;
        car->ApplyHandling(true, 0);
        EXPECT_EQ(car->CarData.Boost, 1.0f) << "the drivetrain's shift timer runs down by it";
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(car->CentreOfGravity[k], normal->CentreOfGravity[k]) << k;
        for (int32_t j = 0; j <= car->GearCount + 1; ++j)
            EXPECT_EQ(car->GearTotalRatio[j], normal->GearTotalRatio[j]) << j;
        // Exact equality, here and around: the boost has to be replaced before anything is
        // computed from it, not corrected afterwards.
        EXPECT_EQ(car->Torque[6], normal->Torque[6]);
        EXPECT_EQ(car->Grip, normal->Grip);
        EXPECT_EQ(car->TopSpeed, normal->TopSpeed);
        EXPECT_GT(car->TopSpeed, 0.0f);
        EXPECT_NE(car->ReplacedDivisors & (1u << static_cast<uint32_t>(CarDivisor::Boost)), 0u);
    }
}

TEST(CarHandling, AHeavyTrailerStiffensTheRearSprings) {
    CarTableValues values;
    values.mass = 1000;
    auto plain = CarWithData(values);
    // Set by hand, since these cars load no body model that could place the hitch. The plain car
    // has it too, so the trailer is the only difference between the two.
    plain->HitchAhead = 1;
    plain->ApplyHandling(false, 0);
    auto towing = CarWithData(values);
    towing->HitchAhead = 1;
    Wheel trailerWheels[2];
    const TowedTrailer trailer{4000.0f, trailerWheels, 2};
    // The trailer's wheels go in by pointer and are written to, so the array has to live through
    // the call.
    towing->ApplyHandling(false, 0, &trailer);
    for (int32_t w = 0; w < 4; ++w) {
        // Wheels 2 and 3 are the rear ones. A trailer of four times the car's mass makes their
        // springs and dampers seven times as strong; the front stays as it was.
        const float factor = w >= 2 ? 7.0f : 1.0f;
        EXPECT_NEAR(towing->Wheels[w].springRate, plain->Wheels[w].springRate * factor,
                    plain->Wheels[w].springRate * 1e-5f)
            << w;
        EXPECT_NEAR(towing->Wheels[w].damping, plain->Wheels[w].damping * factor,
                    plain->Wheels[w].damping * 1e-5f);
    }
    EXPECT_EQ(trailerWheels[0].grip, towing->Grip) << "the trailer's wheels grip like the car's";
    // Without the hitch ahead of the rear end the trailer loads nothing.
    auto behind = CarWithData(values);
    behind->ApplyHandling(false, 0, &trailer);
    EXPECT_EQ(behind->Wheels[2].springRate, plain->Wheels[2].springRate);
}

TEST(CarHandling, ACarWithoutDataGetsSoundStandIns) {
    auto car = std::make_unique<Car>();
    CarSetup setup;
    setup.CarId = 7;
    const TextDatabase empty;
    car->ReadCarData(&setup, empty);
    LogCapture log;
    car->ApplyHandling(false, 0);
    car->ApplyHandling(true, 0);
    const float* values[] = {&car->SlipFront,     &car->SlipRear,        &car->SlipRedFront,
                             &car->SlipRedRear,   &car->RpmStep,         &car->MassCopy,
                             &car->Grip,          &car->TyreRadiusFront, &car->TyreRadiusRear,
                             &car->TopSpeed,      &car->ZeroTorqueRpm,   &car->ZeroTorqueRpmBoost,
                             &car->EngineInertia, &car->InertiaYaw,      &car->FrontWeight};
    for (const float* v : values)
        EXPECT_TRUE(std::isfinite(*v));
    for (const CarDivisorRule& rule : kCarDivisorRules) {
        // (The boost is no table value: the data reader sets 1.)
        if (rule.divisor == CarDivisor::InertiaScale || rule.divisor == CarDivisor::FrontWeight ||
            rule.divisor == CarDivisor::EngineInertia || rule.divisor == CarDivisor::Boost)
            continue;
        // Finite results alone could hide a missing report, so each of these divisors must also
        // have its bit set.
        EXPECT_NE(car->ReplacedDivisors & (1u << static_cast<uint32_t>(rule.divisor)), 0u) << rule.name;
    }
    EXPECT_EQ(car->SlipFront, 0.2f);
    EXPECT_EQ(car->RpmStep, 500.0f);
    EXPECT_EQ(car->TopSpeed, 0.0f) << "no gears, no top speed";
    for (int32_t w = 0; w < 4; ++w) {
        EXPECT_TRUE(std::isfinite(car->Wheels[w].skidScale));
        EXPECT_TRUE(std::isfinite(car->Wheels[w].springRate));
        EXPECT_TRUE(std::isfinite(car->Wheels[w].attachment.y));
    }
    int32_t lines = 0;
    for (const std::string& line : log.lines())
        lines += line.find("no usable value") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1) << "the car logs its stand-ins once";
}

}  // namespace
}  // namespace bm::test
