/*
 * Checks the car record and the shared array of cars without loading a model or stepping the
 * physics. Compile-time assertions cover the per-wheel array sizes, and the tests then write
 * fields directly and read them back through the car's other faces: its moving object, its rigid
 * body and its script view. The tests that call Cars() work on one shared array, so what one
 * leaves there is visible to later ones in the same process. Reset and ResetAll bring back a
 * slot's fresh values and its link between body and car.
 */
#include "vehicles/car.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <type_traits>

#include "vehicles/car_script.h"

namespace bm {
namespace {

// Every per-wheel array of the car holds six wheels.
template <typename Array>
constexpr bool SixWheels = std::extent_v<Array> == kCarWheelSlots;
// Checked while compiling, so a wrong size stops the build. std::extent_v gives the first
// dimension of a built-in array and 0 for any other type, so a field changed to a class such as
// std::array would fail here too.
static_assert(SixWheels<decltype(Car::Wheels)>);
static_assert(SixWheels<decltype(Car::TyreState)>);
static_assert(SixWheels<decltype(Car::TyreBurst)>);
static_assert(SixWheels<decltype(Car::RimModel)>);
static_assert(SixWheels<decltype(Car::SuspensionRig)>);
static_assert(SixWheels<decltype(Car::WheelCamber)>);
static_assert(SixWheels<decltype(Car::WheelReattachTime)>);
static_assert(SixWheels<decltype(Car::WheelGrip)>);

// The moving object is fetched once, before the flags change, so both answers must come from the
// car's current flags and not from a value stored earlier.
TEST(CarRecord, KindFollowsTheComputerDriverBit) {
    Car car;
    const MovingObject& moving = car.Moving;
    car.Flags = kCarComputerDriven | kCarOutOfRace;
    EXPECT_EQ(moving.Kind(), 0);
    // Clears one bit only. The out-of-race bit stays set, so the step from 0 to 8 comes from the
    // computer driver bit alone.
    car.Flags &= ~kCarComputerDriven;
    EXPECT_EQ(moving.Kind(), 8);
    EXPECT_EQ(moving.Kind(), kMovingPlayerCar);
}

// Only the position is scaled: 1.5 m becomes 15 and -2 m becomes -20, while velocity stays in m/s
// and the bounds come back with the numbers stored in the car.
TEST(CarRecord, TheMovingObjectAnswersFromTheBody) {
    Car car;
    car.Body.position = {1.5f, 0.0f, -2.0f};
    car.Body.velocity = {3.0f, -1.0f, 0.5f};
    car.Body.rotation.m[1] = 0.25f;
    car.Body.mass = 1234.0f;
    // The order is minimum x, y, z and then maximum x, y, z; the two halves are compared
    // separately below.
    const float bounds[6] = {-8.0f, 0.0f, -20.0f, 8.0f, 12.0f, 21.0f};
    std::memcpy(car.Bounds, bounds, sizeof bounds);

    const MovingObject& moving = car.Moving;
    EXPECT_EQ(moving.Position(), (Vec3{15.0f, 0.0f, -20.0f})) << "game units: metres x 10";
    EXPECT_EQ(moving.Velocity(), (Vec3{3.0f, -1.0f, 0.5f})) << "m/s";
    EXPECT_EQ(moving.Rotation().m[1], 0.25f);
    EXPECT_EQ(moving.Mass(), 1234.0f);
    EXPECT_EQ(moving.Bounds().min, (Vec3{-8.0f, 0.0f, -20.0f}));
    EXPECT_EQ(moving.Bounds().max, (Vec3{8.0f, 12.0f, 21.0f}));
    EXPECT_TRUE(moving.FlagA());
    EXPECT_TRUE(moving.FlagB());
    EXPECT_FALSE(moving.FlagC());
    EXPECT_EQ(moving.LinkState(), 0);
}

TEST(CarRecord, AFreshRecord) {
    const Car car;
    // The entries are unsigned 16-bit, so the empty mark 65535 reads as -1 only after the cast.
    // Without it the value would be promoted to the int 65535 and never equal -1.
    for (uint16_t segment : car.RecentSegments)
        EXPECT_EQ(static_cast<int16_t>(segment), -1);
    EXPECT_EQ(car.RecentSegmentIndex, 0);
    EXPECT_EQ(car.Body.kind, 1);
    // The body points back at the record that contains it; CarOfBody depends on this link to get
    // from a body to its car.
    EXPECT_EQ(car.Body.ownerRecord, &car);
    EXPECT_EQ(car.Data, nullptr);
    EXPECT_EQ(car.WaterLevel, -5000.0f);
    EXPECT_EQ(car.ModelIndex, -1);
    EXPECT_EQ(car.Gear, 1);
    EXPECT_EQ(car.EngineBlowTime, -1.0f);
}

TEST(CarRecord, ResetMakesAUsedRecordFreshAndKeepsItsSlot) {
    Car& car = Cars()[5];
    car.RecentSegments[3] = 77;
    car.RecentSegmentIndex = 4;
    car.Damage = 50.0f;
    car.LapClock = 12.0f;
    car.Wheels[5].radius = 3.0f;
    // Breaks both halves of the link, the kind and the owner pointer, so that CarOfBody can find
    // the car again only if Reset restores them.
    car.Body.kind = 4;
    car.Body.ownerRecord = nullptr;
    car.Reset();
    EXPECT_EQ(car.Slot, 5);
    EXPECT_EQ(car.RecentSegments[3], kNoSegment);
    EXPECT_EQ(car.RecentSegmentIndex, 0);
    EXPECT_EQ(car.Damage, 0.0f);
    EXPECT_EQ(car.LapClock, 0.0f);
    EXPECT_EQ(car.Wheels[5].radius, 0.0f);
    EXPECT_EQ(CarOfBody(car.Body), &car);
    EXPECT_EQ(car.Body.ownerIndex, 5);
}

TEST(CarRecord, ClearRecentSegments) {
    Car car;
    // Gives each entry its own index, so an entry that the clearing skipped would show up as a
    // small number.
    for (int i = 0; i < kRecentSegmentCount; ++i)
        car.RecentSegments[i] = static_cast<uint16_t>(i);
    car.RecentSegmentIndex = 7;
    car.ClearRecentSegments();
    for (uint16_t segment : car.RecentSegments)
        EXPECT_EQ(segment, kNoSegment);
    EXPECT_EQ(car.RecentSegmentIndex, 0);
}

// The third axle's wheels have their place in every per-wheel array (the
// sanitizer build checks the bounds).
TEST(CarRecord, WheelFiveIsWrittenAndRead) {
    Car car;
    const int w = 5;
    car.Wheels[w].radius = 4.5f;
    car.TyreState[w] = 2;
    car.TyreBurst[w] = 1;
    car.RimModel[w] = 17;
    car.SuspensionRig[w].ArmLength = 6.0f;
    car.WheelCamber[w] = 0.1f;
    car.WheelReattachTime[w] = 2.0f;
    car.WheelGrip[w] = 0.9f;
    car.SlipLong[w] = 1.0f;
    car.WheelContact[w][2] = 8.0f;
    car.DustTimer[w] = 3.0f;
    // The body is given the car's own wheel array, so the radius written above through the car
    // must be readable through the body.
    car.Body.wheels = car.Wheels;
    car.Body.wheelCount = kCarWheelSlots;
    EXPECT_EQ(car.Body.wheels[w].radius, 4.5f);
    EXPECT_EQ(car.TyreState[w], 2);
    EXPECT_EQ(car.TyreBurst[w], 1);
    EXPECT_EQ(car.RimModel[w], 17);
    EXPECT_EQ(car.SuspensionRig[w].ArmLength, 6.0f);
    EXPECT_EQ(car.WheelCamber[w], 0.1f);
    EXPECT_EQ(car.WheelReattachTime[w], 2.0f);
    EXPECT_EQ(car.WheelGrip[w], 0.9f);
    EXPECT_EQ(car.SlipLong[w], 1.0f);
    EXPECT_EQ(car.WheelContact[w][2], 8.0f);
    EXPECT_EQ(car.DustTimer[w], 3.0f);
}

TEST(CarArray, BodiesNameTheirCars) {
    CarArray& cars = Cars();
    for (int32_t slot = 0; slot < kMaxCars; ++slot) {
        const RigidBody& body = cars[slot].Body;
        EXPECT_EQ(body.ownerIndex, slot);
        EXPECT_EQ(CarOfBody(body), &cars[slot]) << slot;
        EXPECT_EQ(CarOfBody(body)->Slot, slot);
    }
    // The prop has a valid car as its owner record but kind 4, which shows that the kind decides
    // and a filled pointer is not enough.
    RigidBody prop;
    prop.kind = 4;
    prop.ownerRecord = &cars[0];
    EXPECT_EQ(CarOfBody(prop), nullptr) << "only a body of kind 1 is a car's";
}

TEST(CarArray, ResetAllEndsTheRace) {
    CarArray& cars = Cars();
    cars.NumCars = 4;
    cars.PlayerCar = 2;
    cars.ViewCar = 3;
    // Lap is changed in a slot to show that ResetAll reaches the records as well as the array's
    // counters; the slot number must survive, since it names the record's place.
    cars[2].Lap = 3;
    cars.ResetAll();
    EXPECT_EQ(cars.NumCars, 0);
    EXPECT_EQ(cars.PlayerCar, 0);
    EXPECT_EQ(cars.ViewCar, 0);
    EXPECT_EQ(cars[2].Lap, 0);
    EXPECT_EQ(cars[2].Slot, 2);
}

// Reads each scripted field as raw bytes at its listed offset and compares it with the value set
// through the named member, so a wrong offset or type in the table shows up as a wrong value.
TEST(CarScript, TheFieldsSitOnTheirValues) {
    Car car;
    car.RespawnAltMode = 1;
    car.NoWheelDetach = 1;
    car.NitroAllowed = 1;
    car.Position = 3;
    car.Lap = 2;
    car.Damage = 42.5f;
    // Offsets count from the object returned by ScriptFieldsOf, not from the start of the car.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&ScriptFieldsOf(car));
    std::set<std::string> names;
    for (const ScriptField& f : kCarScriptView.fields) {
        names.insert(f.name);
        const std::string name = f.name;
        if (f.type == ScriptFieldType::Bool) {
            EXPECT_TRUE(f.writable) << name;
            // Three flags are set and every other Bool field must read 0, so an entry pointing at
            // the wrong flag is caught in either direction.
            const bool set = name == "RespawnAltMode" || name == "NoWheelDetach" || name == "NitroAllowed";
            EXPECT_EQ(bytes[f.offset], set ? 1 : 0) << name;
        } else if (f.type == ScriptFieldType::Int32) {
            EXPECT_FALSE(f.writable) << name;
            int32_t value = 0;
            // Copying the bytes avoids reading an int through a pointer to unsigned char, which
            // would break the aliasing rules.
            std::memcpy(&value, bytes + f.offset, sizeof value);
            // Position and Lap hold different numbers, 3 and 2, so swapped offsets fail. Any
            // further Int32 field would have to hold 2.
            EXPECT_EQ(value, name == "Position" ? 3 : 2) << name;
        } else {
            EXPECT_EQ(name, "Damage");
            EXPECT_FALSE(f.writable);
            float value = 0.0f;
            std::memcpy(&value, bytes + f.offset, sizeof value);
            EXPECT_EQ(value, 42.5f);
        }
    }
    // The set drops repeated names, so 13 means thirteen different names; a duplicated entry would
    // not raise the count.
    EXPECT_EQ(names.size(), 13u);
    EXPECT_STREQ(kCarScriptView.name, "Car");
    EXPECT_EQ(kCarScriptView.methods.size(), 16u);
}

}  // namespace
}  // namespace bm
