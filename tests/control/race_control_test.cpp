#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "camera/render_view.h"
#include "control/car_switch.h"
#include "control/marker_zones.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr int32_t kMarkerSlot = 4000;

// A marker model in the model table: a box of x -10 ... 10 and z -20 ... 20
// with one material, and the cars of a race.
class RaceControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        const float bounds[6] = {-10.0f, 0.0f, -20.0f, 10.0f, 5.0f, 20.0f};
        std::memcpy(marker_.bounds, bounds, sizeof bounds);
        marker_.materials.resize(1);
        marker_.materials[0].Diffuse = 0x123456u;
        Models.ModelTable[kMarkerSlot] = &marker_;
        Cars().ResetAll();
        ClearRaceInfo(race_);
    }
    void TearDown() override {
        Models.ModelTable[kMarkerSlot] = nullptr;
        Cars().ResetAll();
        RaceViews[0].followedCar = 0;
        RaceViews[0].cut = false;
        CameraCutFlag = false;
    }

    // A car with a footprint of half track h from axle zr to axle zf and a
    // box of the same size, standing at (x, 0, z) facing +z.
    static void Shape(Car& car, float h, float zr, float zf, float x, float z) {
        car.MountFront[0] = h;
        car.MountFront[2] = zf;
        car.MountRear[0] = h;
        car.MountRear[2] = zr;
        const float box[6] = {-h, 0.0f, zr, h, 10.0f, zf};
        std::memcpy(car.Bounds, box, sizeof box);
        car.Pos[0] = x;
        car.Pos[2] = z;
    }

    static void Race(Car& car) {
        car.Active = 1;
        car.IsParticipant = 1;
    }

    Model marker_;
    RaceInfoBlock race_;
};

const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kUnitScale[3] = {1.0f, 1.0f, 1.0f};

TEST_F(RaceControlTest, TheMarkerBoxHoldsTheWholeFootprintEdgesIncluded) {
    Car car;
    struct Case {
        float h, zr, zf, x, z;
        float scaleX, scaleZ;
        bool inside;
    };
    const Case cases[] = {
        {5, -10, 10, 0, 0, 1, 1, true},
        {10, -20, 20, 0, 0, 1, 1, true},      // every corner on the box edge
        {10, -20, 20, 0.5f, 0, 1, 1, false},  // one side out
        {5, -10, 10, 0, 10.5f, 1, 1, false},  // the front axle out
        {5, -10, 10, 0, 0, 0.4f, 1, false},   // scaled smaller than the car
        {5, -10, 10, 0, 0, 1, 0.4f, false},
        {5, -10, 10, 12, 25, 2, 2, true},  // a box stretched to twice its size
    };
    for (const Case& c : cases) {
        Shape(car, c.h, c.zr, c.zf, c.x, c.z);
        const float scale[3] = {c.scaleX, 0.0f, c.scaleZ};
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        EXPECT_EQ(IsCarInMarkerBox(car, origin, kIdentity, scale, kMarkerSlot), c.inside)
            << c.h << " " << c.x << " " << c.z << " " << c.scaleX << " " << c.scaleZ;
    }
    // Without the marker model there is no box.
    Shape(car, 5, -10, 10, 0, 0);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(IsCarInMarkerBox(car, origin, kIdentity, kUnitScale, -1));
    EXPECT_FALSE(IsCarInMarkerBox(car, origin, kIdentity, kUnitScale, kMarkerSlot + 1));
}

TEST_F(RaceControlTest, TheBoxAndTheCarTurn) {
    Car car;
    Shape(car, 5, -15, 15, 100, 50);
    // The car turned a quarter about the vertical axis: its length lies along x.
    const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::memcpy(car.Rot, turned, sizeof turned);
    const float point[3] = {100.0f, 0.0f, 50.0f};
    EXPECT_FALSE(IsCarInMarkerBox(car, point, kIdentity, kUnitScale, kMarkerSlot))
        << "15 along x is beyond 10";
    EXPECT_TRUE(IsCarInMarkerBox(car, point, turned, kUnitScale, kMarkerSlot)) << "the zone turned with it";
}

TEST_F(RaceControlTest, StayingBesideTheOpponentForTheStopTime) {
    CarArray& cars = Cars();
    cars.NumCars = 2;
    cars.PlayerCar = 0;
    race_.ContactSize = 1.0f;
    race_.StopTime = 1.0f;
    Car& player = cars[0];
    Car& other = cars[1];
    Race(player);
    Race(other);
    Shape(other, 8, -20, 20, 0, 0);
    // The player's car: half width 8 and 40 long. Scales: x 8 / 10, z 40 / 20
    // x 0.5; the zones stand 10 x 0.8 + 8 + 3 = 19 to each side.
    Shape(player, 8, -20, 20, 19, 0);
    player.RaceTime = 0.25f;
    int steps = 0;
    bool done = false;
    while (!done && steps < 10) {
        done = TestContactZone(player, cars, race_, 0.3f, kMarkerSlot);
        ++steps;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(steps, 4) << "0.3 s steps reach 1 s in the fourth";
    // While it counted, the marker blinked.
    EXPECT_EQ(marker_.materials[0].Diffuse, ZoneBlinkColour(0.25f));

    // One step outside the zone starts the time again.
    player.StopHold = 0.0f;
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.3f, kMarkerSlot));
    EXPECT_FLOAT_EQ(player.StopHold, 0.3f);
    player.Pos[0] = 40.0f;
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.3f, kMarkerSlot));
    EXPECT_EQ(player.StopHold, 0.0f);
    EXPECT_EQ(marker_.materials[0].Diffuse, 0u);
    player.Pos[0] = -19.0f;  // the zone on the other side
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.3f, kMarkerSlot));
    EXPECT_FLOAT_EQ(player.StopHold, 0.3f);
}

TEST_F(RaceControlTest, TheWalkSkipsCarsOutOfTheRace) {
    CarArray& cars = Cars();
    cars.NumCars = 4;
    cars.PlayerCar = 1;
    race_.ContactSize = 1.0f;
    race_.StopTime = 10.0f;
    Car& player = cars[1];
    Race(player);
    Shape(player, 8, -20, 20, 19, 0);
    // Beside car 0 only; cars 2 and 3 stand far away but are out of the race
    // (wrecked, failed), so they do not reset the time.
    Shape(cars[0], 8, -20, 20, 0, 0);
    Race(cars[0]);
    Shape(cars[2], 8, -20, 20, 500, 0);
    Race(cars[2]);
    cars[2].Wrecked = 1;
    Shape(cars[3], 8, -20, 20, 900, 0);
    Race(cars[3]);
    cars[3].Flags |= kCarFailed;
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.5f, kMarkerSlot));
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.5f, kMarkerSlot));
    EXPECT_FLOAT_EQ(player.StopHold, 1.0f);
    // A third car that takes part and stands elsewhere resets it.
    cars[3].Flags &= ~kCarFailed;
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.5f, kMarkerSlot));
    EXPECT_EQ(player.StopHold, 0.0f);
}

TEST_F(RaceControlTest, NoMarkerModelMeansNoContactZone) {
    CarArray& cars = Cars();
    cars.NumCars = 2;
    race_.ContactSize = 1.0f;
    Race(cars[1]);
    Shape(cars[1], 8, -20, 20, 0, 0);
    Car& player = cars[0];
    Shape(player, 8, -20, 20, 19, 0);
    player.StopHold = 0.7f;
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.5f, -1));
    EXPECT_EQ(player.StopHold, 0.0f);
    // A flat marker (no extent in x) cannot size a zone either.
    marker_.bounds[3] = 0.0f;
    player.StopHold = 0.7f;
    EXPECT_FALSE(TestContactZone(player, cars, race_, 0.5f, kMarkerSlot));
    EXPECT_EQ(player.StopHold, 0.0f);
}

TEST(ZoneBlink, PulsesFromGreenToBlue) {
    EXPECT_EQ(ZoneBlinkColour(0.0f), 0xFF00FF00u);   // v 255: green
    EXPECT_EQ(ZoneBlinkColour(3.5f), 0xFF0000FFu);   // v 0: blue
    EXPECT_EQ(ZoneBlinkColour(0.25f), 0xFF007F7Fu);  // v 127.5
    EXPECT_EQ(ZoneBlinkColour(std::nanf("")), 0xFF0000FFu);
}

TEST_F(RaceControlTest, TheSwitchFromTheLastCarGoesToCarZero) {
    CarArray& cars = Cars();
    cars.NumCars = 3;
    cars.PlayerCar = 2;
    race_.PlayerCar = 2;
    race_.Controller[0] = -1;
    race_.Controller[1] = -1;
    race_.Controller[2] = 0;
    cars[2].Damage = 35.0f;
    cars[0].Flags = kCarComputerDriven;
    cars[0].ScoringHold = 1;
    RaceState state;
    SwitchPlayerCar(cars, cars.PlayerCar, cars.ViewCar, race_, state);
    EXPECT_EQ(cars.PlayerCar, 0);
    EXPECT_EQ(race_.PlayerCar, 0);
    EXPECT_EQ(cars.ViewCar, 0);
    EXPECT_EQ(RaceViews[0].followedCar, 0);
    EXPECT_EQ(race_.Controller[0], 0);
    EXPECT_EQ(race_.Controller[2], -1);
    EXPECT_EQ(state.SwitchDamage, 35.0f);
    EXPECT_NE(cars[2].Flags & kCarComputerDriven, 0u) << "the left car drives itself";
    EXPECT_EQ(cars[0].Flags & kCarComputerDriven, 0u);
    EXPECT_EQ(cars[0].ScoringHold, 0);
    EXPECT_TRUE(CameraCutFlag);
    EXPECT_TRUE(RaceViews[0].cut);
    EXPECT_EQ(state.CarSwitched, 1);

    // On to the next car.
    SwitchPlayerCar(cars, cars.PlayerCar, cars.ViewCar, race_, state);
    EXPECT_EQ(cars.PlayerCar, 1);
    EXPECT_EQ(race_.Controller[1], 0);
    EXPECT_EQ(race_.Controller[0], -1);
}

TEST_F(RaceControlTest, ASingleCarSwitchesToItself) {
    CarArray& cars = Cars();
    cars.NumCars = 1;
    race_.Controller[0] = 0;
    RaceState state;
    SwitchPlayerCar(cars, cars.PlayerCar, cars.ViewCar, race_, state);
    EXPECT_EQ(cars.PlayerCar, 0);
    EXPECT_EQ(race_.Controller[0], 0) << "the controller stays with the car";
    EXPECT_EQ(cars[0].Flags & kCarComputerDriven, 0u);
    // A player index outside the race switches nothing.
    cars.PlayerCar = 5;
    state = RaceState{};
    SwitchPlayerCar(cars, cars.PlayerCar, cars.ViewCar, race_, state);
    EXPECT_EQ(cars.PlayerCar, 5);
    EXPECT_EQ(state.CarSwitched, 0);
}

}  // namespace
}  // namespace bm
