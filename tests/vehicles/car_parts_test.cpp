#include "vehicles/car_parts.h"

#include <gtest/gtest.h>

#include <memory>

#include "vehicles/car.h"

namespace bm {
namespace {

// A step that reads one part and changes another, as the steps that take
// parts of a car do.
void Drive(CarParts<const CarMotion, CarControl> car) {
    const CarMotion& motion = car;
    CarControl& control = car;
    control.Throttle = motion.Speed > 10.0f ? 0.0f : 1.0f;
}

// A step that hands its parts on to a step that takes fewer of them.
float Handed(CarParts<const CarCore, const CarMotion, CarControl> car) {
    Drive(car);
    const CarControl& control = car;
    return control.Throttle;
}

float SpeedSum(CarPartsList<const CarMotion> cars) {
    float sum = 0.0f;
    for (int32_t i = 0; i < cars.Count(); ++i)
        sum += cars[i].Speed;
    return sum;
}

TEST(CarParts, AStepReadsAndChangesTheCarItselfThroughItsParts) {
    auto car = std::make_unique<Car>();
    car->Speed = 4.0f;
    Drive(*car);
    EXPECT_EQ(car->Throttle, 1.0f);
    car->Speed = 20.0f;
    EXPECT_EQ(Handed(*car), 0.0f) << "the parts handed on are the car's own";
    EXPECT_EQ(car->Throttle, 0.0f);
}

TEST(CarParts, AListReadsTheArraysCarsAndItsCountsAsTheyAreNow) {
    auto cars = std::make_unique<CarArray>();
    cars->NumCars = 2;
    (*cars)[0].Speed = 1.5f;
    (*cars)[1].Speed = 2.0f;
    (*cars)[2].Speed = 100.0f;  // beyond the race's cars
    const CarPartsList<CarCore, const CarMotion> list(*cars);
    EXPECT_EQ(SpeedSum(list), 3.5f) << "a list of more parts hands on the parts a step reads";
    cars->NumCars = 3;
    cars->PlayerCar = 1;
    EXPECT_EQ(list.Count(), 3) << "the counts are the array's, not a copy";
    EXPECT_EQ(list.PlayerCar(), 1);
    CarCore& second = list[1];
    second.Active = 1;
    EXPECT_EQ((*cars)[1].Active, 1);
    EXPECT_EQ(&static_cast<const CarMotion&>(list[2]), static_cast<const CarMotion*>(&(*cars)[2]));
    cars->NumCars = -4;
    EXPECT_EQ(list.Count(), 0);
    cars->NumCars = 40;
    EXPECT_EQ(list.Count(), kMaxCars);
}

}  // namespace
}  // namespace bm
