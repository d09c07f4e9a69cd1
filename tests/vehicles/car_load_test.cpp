// Car loading: the car folder's models and files, the dummies of the body
// model, the suspension rigs, the body and the random vinyl of computer cars.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "physics/physics_world.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "tests/support/car_writers.h"
#include "tests/support/ds_writer.h"
#include "tests/world/model_fixture.h"
#include "vehicles/car.h"
#include "world/model_records.h"
#include "world/model_table.h"

namespace bm::test {
namespace {

// Loads cars from a folder and tables written for each test. WriteCar and WriteTables come before
// LoadCar, which reads what they left. The fixture owns the cars, while the world holds pointers
// to their bodies, so a test that drops cars early has to take the bodies out of the world first,
// as TearDown does.
class CarLoadTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Slot 0 is the player's car, which leaves slots 1 to 3 to computer cars.
        race_.CarCount = 4;
        race_.PlayerCar = 0;
        // The generator's state is shared by the whole program; it is put back in TearDown so that
        // seeds stored here don't reach other tests.
        savedRandom_ = SimpleRandomState().load();
    }
    void TearDown() override {
        for (auto& car : cars_) {
            // A negative node index marks a body that never entered the world, as with preview
            // cars; there is nothing to remove for those. The removal comes before the car is
            // destroyed, or the world would keep a pointer to freed memory.
            if (car->Body.nodeIndex >= 0) world_.RemoveBody(&car->Body);
            car->FreeAssets();
        }
        cars_.clear();
        SimpleRandomState().store(savedRandom_);
        // Last, after the cars have given back the models they hold.
        ModelTest::TearDown();
    }

    // Writing the same name again replaces the files, so a test can change the look between two
    // loads. Cars already loaded keep their models.
    void WriteCar(const CarBodyLook& look = {}, const std::string& name = "Kestrel") {
        for (const CarFile& file : CarFolderFiles(name, look))
            dir.Write(file.path, file.bytes);
    }
    void WriteTables(const CarTableValues& values = {}) {
        DsWriter ds;
        AddCarTableRows(ds, values);
        // Runs after the standard rows, so it can add to them or replace cells. A test has to set
        // extra_ before it calls WriteTables.
        extra_(ds);
        ASSERT_TRUE(database_.Read(ds.Build()));
    }

    // Gives a reference that stays valid while more cars are loaded, since the vector holds
    // pointers and growing it moves no car. It ends with cars_.clear(). Slot -1 asks for a preview
    // car, and the driver number goes into the setup's Model.
    Car& LoadCar(int32_t slot, int32_t carId = 1, int32_t driver = 0) {
        cars_.push_back(std::make_unique<Car>());
        Car& car = *cars_.back();
        CarSetup setup;
        setup.CarId = carId;
        setup.Model = driver;
        CarLoadContext context;
        context.Database = &database_;
        context.Race = &race_;
        context.World = &world_;
        // A failed load is reported but the car is still returned, so the checks that follow run
        // on whatever it holds.
        EXPECT_TRUE(car.Load(slot, setup, context));
        return car;
    }

    std::function<void(DsWriter&)> extra_ = [](DsWriter&) {};
    TextDatabase database_;
    RaceInfoBlock race_;
    PhysicsWorld world_;
    std::vector<std::unique_ptr<Car>> cars_;
    uint32_t savedRandom_ = 0;
};

TEST_F(CarLoadTest, LoadsTheCarFolder) {
    WriteCar();
    WriteTables();
    Car& car = LoadCar(0);
    EXPECT_EQ(car.Slot, 0);
    ASSERT_NE(ModelAt(car.ModelIndex), nullptr);
    EXPECT_TRUE(ModelAt(car.ModelIndex)->vehicle);
    for (int32_t w = 0; w < 4; ++w)
        EXPECT_GE(car.RimModel[w], 0) << w;
    EXPECT_GE(car.DriverModel, 0);
    EXPECT_EQ(car.DriverHeadModel, -1);
    EXPECT_EQ(car.CockpitModel, -1) << "the cockpit is loaded on its own";
    // Load leaves the cockpit and arms at -1; this second step needs a car that is already loaded.
    car.LoadCockpit();
    EXPECT_GE(car.CockpitModel, 0);
    EXPECT_GE(car.ArmsModel, 0);
    ASSERT_NE(car.ShadowTexture, nullptr);
    EXPECT_EQ(car.ShadowShared, 0);
    ASSERT_NE(car.CollisionShape, nullptr);
    EXPECT_EQ(car.Body.shapes, car.CollisionShape);
    EXPECT_EQ(Models.ModelCollisionShapes[car.ModelIndex], car.CollisionShape)
        << "the body model's slot keeps them";
    EXPECT_EQ(car.ExhaustCount, 2);
    EXPECT_EQ(car.GunFlash.Dummy, -1);
    EXPECT_FLOAT_EQ(car.HeadlightPos[1], 3.8f);
    // The headlight cone lights only what lies ahead of its origin: no part
    // of the car's own body.
    EXPECT_FLOAT_EQ(car.HeadlightPos[2], ModelAt(car.ModelIndex)->bounds[5]);
    EXPECT_GE(car.HeadlightPos[2], 21.0f) << "at the headlights or ahead of them";
    EXPECT_GE(car.Body.nodeIndex, 0);
    // The body points back to its car, which is one more reason why the car must not move in
    // memory while its body is in the world.
    EXPECT_EQ(car.Body.ownerRecord, &car);
    EXPECT_EQ(car.Body.kind, 1);
    EXPECT_EQ(car.Body.collisionMask, 255);
    EXPECT_FLOAT_EQ(car.Body.friction, 0.5f);
    EXPECT_EQ(car.Body.wheelCount, 4);
    // The body uses the car's own wheel array, not a second set, so both see the same wheels.
    EXPECT_EQ(car.Body.wheels, car.Wheels);
    EXPECT_FLOAT_EQ(car.Body.mass, 1150.0f);
    EXPECT_EQ(car.Gear, 1);
    EXPECT_EQ(car.GearCount, 5);
    EXPECT_EQ(car.EngineRpm, 1000.0f);
    EXPECT_EQ(car.WaterLevel, -5000.0f);
    EXPECT_EQ(car.Active, 1);
    EXPECT_EQ(car.Position, 1);
    // The collision box gives the car's bounds (game units).
    EXPECT_NEAR(car.Bounds[0], -8.4f, 1e-3f);
    EXPECT_NEAR(car.Bounds[3], 8.4f, 1e-3f);
    EXPECT_NEAR(car.Bounds[2], -20.5f, 1e-3f);
    EXPECT_NEAR(car.Bounds[5], 21.0f, 1e-3f);
}

TEST_F(CarLoadTest, APreviewCarStaysOutOfTheWorldAndKeepsItsVinyl) {
    WriteCar();
    CarTableValues values;
    // With vinyls to choose from, an unchanged generator proves that the preview skipped the draw,
    // not that there was nothing to draw.
    values.vinylCount = 3;
    WriteTables(values);
    SimpleRandomState().store(kSimpleRandomStart);
    Car& car = LoadCar(-1);
    EXPECT_EQ(car.Slot, 0);
    EXPECT_LT(car.Body.nodeIndex, 0);
    EXPECT_EQ(world_.bodyCount, 0);
    EXPECT_EQ(car.VinylIndex, 0);
    EXPECT_EQ(SimpleRandomState().load(), kSimpleRandomStart) << "no draw for a preview car";
    // A preview with a lower slot number is no preview for the asset
    // loader, but still outside the world.
    Car& other = LoadCar(-2);
    EXPECT_LT(other.Body.nodeIndex, 0);
    EXPECT_NE(SimpleRandomState().load(), kSimpleRandomStart) << "a computer car's vinyl is drawn";
}

TEST_F(CarLoadTest, AComputerCarDrawsItsVinyl) {
    WriteCar();
    CarTableValues values;
    values.vinylCount = 3;
    // Only the third vinyl gets an id, so the other two show what a missing id gives: 0.
    extra_ = [](DsWriter& ds) {
        ds.Set(kVinylNameTable, 1, 1, DsCell::Text("Blue Band"));
        ds.Set(kVinylNameTable, 1, 2, DsCell::Text("Flames"));
        ds.Set(kVinylNameTable, 1, 3, DsCell::Text("Chequer"));
        ds.Set(kVinylIdTable, 1, 3, DsCell::Text("C0FFEE"));
    };
    WriteTables(values);
    // Index 0 means no vinyl and has the name "nix"; a space in a table name becomes an
    // underscore.
    const char* names[4] = {"nix", "Blue_Band", "Flames", "Chequer"};
    bool seen[4] = {};
    for (uint32_t seed = 1; seed < 40; ++seed) {
        SimpleRandomState().store(seed);
        // One step of the generator, then its bits from 8 up, modulo the vinyl count plus one. The
        // extra outcome is 0, no vinyl. A load that drew anything else before the vinyl would
        // break this match.
        const uint32_t expected = ((seed * kSimpleRandomMultiplier) >> 8) % 4;
        Car& car = LoadCar(2);
        ASSERT_EQ(car.VinylIndex, static_cast<int32_t>(expected)) << seed;
        EXPECT_STREQ(car.VinylName, names[expected]);
        EXPECT_EQ(car.VinylId, expected == 3 ? 0xC0FFEEu : 0u);
        seen[expected] = true;
        // The player's car draws nothing.
        const uint32_t before = SimpleRandomState().load();
        Car& player = LoadCar(0);
        EXPECT_EQ(player.VinylIndex, 0);
        EXPECT_EQ(SimpleRandomState().load(), before);
        // Each seed loads two cars. Without this they would pile up in the world and the model
        // slots over 39 rounds.
        for (Car* c : {&car, &player}) {
            world_.RemoveBody(&c->Body);
            c->FreeAssets();
        }
        cars_.clear();
    }
    // The seeds must reach all four outcomes, or a name could go unchecked.
    for (bool s : seen)
        EXPECT_TRUE(s);
}

// The expected hitch is in the body's units, ten game units to one: a hitch at z = -14.6 in the
// model is expected at -1.46.
struct DummyCase {
    const char* what;
    CarBodyLook look;
    int32_t slot;
    float hitch[3];
    bool hitchAhead;
    int32_t wheels;
    float sirenPhase;
};

TEST_F(CarLoadTest, TheDummiesOfTheBodyModel) {
    CarBodyLook noHitch;
    CarBodyLook hitchAhead;
    hitchAhead.hitch = true;
    // 6 units ahead of the rear end counts as ahead and 4 units does not, so the limit lies
    // between them. ApplyHandling lets a trailer load the rear springs only when this flag is set.
    hitchAhead.hitchZ = -20.6f + 6.0f;  // the trim at the rear is the model's rear end
    CarBodyLook hitchBehind;
    hitchBehind.hitch = true;
    hitchBehind.hitchZ = -20.6f + 4.0f;
    CarBodyLook sixWheels;
    sixWheels.thirdAxle = true;
    CarBodyLook siren;
    siren.siren = true;
    const DummyCase cases[] = {
        {"no hitch dummy: the rear end", noHitch, 1, {0.0f, 0.0f, -2.06f}, false, 4, 0.0f},
        {"a hitch 6 units ahead of the rear end", hitchAhead, 1, {0.0f, 0.25f, -1.46f}, true, 4, 0.0f},
        {"a hitch 4 units ahead", hitchBehind, 1, {0.0f, 0.25f, -1.66f}, false, 4, 0.0f},
        {"a third axle", sixWheels, 1, {0.0f, 0.0f, -2.06f}, false, 6, 0.0f},
        {"a siren in slot 3", siren, 3, {0.0f, 0.0f, -2.06f}, false, 4, 0.9289f},
    };
    WriteTables();
    for (const DummyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The same folder is written again with the next look, so this has to come before the
        // load; the tables stay the same for all cases.
        WriteCar(c.look);
        Car& car = LoadCar(c.slot);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(car.TrailerHitch[k], c.hitch[k], 1e-4f) << k;
        EXPECT_EQ(car.HitchAhead != 0, c.hitchAhead);
        EXPECT_EQ(car.WheelCount, c.wheels);
        EXPECT_EQ(car.Body.wheelCount, c.wheels);
        EXPECT_NEAR(car.SirenPhase, c.sirenPhase, 1e-6f);
        if (c.wheels == 6) {
            EXPECT_TRUE(car.HasThirdAxle);
            EXPECT_FLOAT_EQ(car.ThirdAxleZ, -4.0f);
            // The third axle's wheels are set up like the others.
            for (int32_t w = 4; w < 6; ++w) {
                // The model's -4 game units become -0.4 here.
                EXPECT_NEAR(car.Wheels[w].attachment.z, -0.4f, 1e-5f);
                EXPECT_GT(car.Wheels[w].springRate, 0.0f);
                EXPECT_GT(car.Wheels[w].radius, 0.0f);
            }
        }
        // Out of the world first, then the assets, then the car itself: the body refers to the
        // collision shape and to wheels inside the car.
        world_.RemoveBody(&car.Body);
        car.FreeAssets();
        cars_.clear();
    }
}

TEST_F(CarLoadTest, SuspensionRigsAreAllFourOrNone) {
    WriteTables();
    CarBodyLook three;
    // One rig short of a full set; the car must then use none, not three.
    three.rigs = 3;
    WriteCar(three, "Three");
    WriteCar({}, "Kestrel");
    // Its own car and model ids keep these rows from overwriting those of car 1.
    extra_ = [](DsWriter& ds) {
        CarTableValues other;
        other.carId = 2;
        other.modelId = 2;
        other.modelName = "Three";
        AddCarTableRows(ds, other);
    };
    // The tables are built again so that they take in the row just added through extra_.
    WriteTables();
    Car& four = LoadCar(0, 1);
    Car& partial = LoadCar(1, 2);
    for (int32_t w = 0; w < 4; ++w) {
        EXPECT_TRUE(four.SuspensionRig[w].Set()) << w;
        EXPECT_FALSE(partial.SuspensionRig[w].Set()) << w;
    }
    // The rigs give the axle positions (they match the table here).
    EXPECT_FLOAT_EQ(four.MountFront[2], kCarAxleFront);
    EXPECT_FLOAT_EQ(four.MountRear[2], kCarAxleRear);
    // At rest the arms lie level; 2 units of travel turn them by asin(0.5).
    four.AnimateSuspension();
    // A reference into the pose array, so it must not be used once the car is gone.
    const NodePose& restA = four.BodyParts.Pose[four.SuspensionRig[0].Nodes[kRigA]];
    EXPECT_NEAR(restA.Angle[2], 0.0f, 1e-6f);
    four.SuspensionTravel[0] = 2.0f;
    four.WheelSteer[0] = 0.3f;
    four.AnimateSuspension();
    const WheelSuspensionRig& rig = four.SuspensionRig[0];
    // Raising the wheel turns A and C by -asin(0.5), about -0.524, and B by the same angle the
    // other way.
    const float a = -std::asin(0.5f);
    EXPECT_NEAR(four.BodyParts.Pose[rig.Nodes[kRigA]].Angle[2], a, 1e-6f);
    EXPECT_NEAR(four.BodyParts.Pose[rig.Nodes[kRigB]].Angle[2], -a, 1e-6f);
    EXPECT_NEAR(four.BodyParts.Pose[rig.Nodes[kRigC]].Angle[2], a, 1e-6f);
    // The fourth part has to reach between the turned arms. Here p = -1 and q = 4 - 1.732 = 2.268,
    // so its angle is atan(p / q) - a = -0.415 + 0.524 = 0.108, and its length 2.479 over a rest
    // length of 2 gives a scale of 1.239.
    const float p = std::sin(a) * 2.0f, q = 4.0f - std::cos(a) * 2.0f;
    EXPECT_NEAR(four.BodyParts.Pose[rig.Nodes[kRigD]].Angle[2], std::atan(p / q) - a, 1e-6f);
    EXPECT_NEAR(rig.LengthScale, std::sqrt(p * p + q * q) / 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(four.BodyParts.Pose[rig.Nodes[kRigL]].Angle[1], 0.3f);
    // Three rigs animate nothing.
    partial.SuspensionTravel[0] = 2.0f;
    partial.AnimateSuspension();
    // Every pose is checked, not just those of the missing wheel, since the three rigs present
    // must stay still too.
    for (const NodePose& pose : partial.BodyParts.Pose)
        EXPECT_EQ(pose.Angle[2], 0.0f);
}

// Driver 1, the figure of a race's participants, sits in the left seat with
// a head of its own at the head position, where the head sway turns it.
TEST_F(CarLoadTest, DriverOneHasAHeadOfItsOwn) {
    WriteCar();
    WriteTables();
    // The third argument picks driver 1. The default driver 0 has no separate head, as the first
    // test shows.
    Car& car = LoadCar(0, 1, 1);
    ASSERT_GE(car.DriverModel, 0);
    ASSERT_GE(car.DriverHeadModel, 0);
    const Model* head = ModelAt(car.DriverHeadModel);
    ASSERT_NE(head, nullptr);
    // Around its pivot: below it the neck, above it most of the head.
    EXPECT_LT(head->bounds[1], 0.0f);
    EXPECT_GT(head->bounds[4], 0.0f);
    const CarTableValues values;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(car.HeadPos[k], values.eye[static_cast<size_t>(k)]) << k;
}

// The cockpit's arms come with their two morph shapes ("_1" to "_3"), which
// the cockpit blends by the steering; a folder with the arms as one model
// and no shapes still gives arms, unmorphed; shapes whose mesh differs
// from the arms' are left out.
TEST_F(CarLoadTest, TheArmsLoadWithTheirMorphShapes) {
    // The first three flags choose the files that are written, the last two say what must come of
    // them.
    struct Case {
        const char* name;
        bool shapes;    // "_1" to "_3"
        bool single;    // the one model without a number
        bool mismatch;  // the shapes of another mesh
        bool arms;
        bool morph;
    };
    const Case cases[] = {
        {"with shapes", true, false, false, true, true},
        {"one model", false, true, false, true, false},
        {"shapes of another mesh", true, false, true, true, false},
        {"none", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string arms = "Autos/Kestrel/Cpit/Arms00_Kestrel";
        WriteCar();
        // Clears the arms that WriteCar has just written and those left by the case before, so
        // that each case sees only its own files. Removing a file that is not there is no error.
        for (const char* end : {"_1", "_2", "_3", ""})
            std::filesystem::remove(dir / (arms + end + ".MOX"));
        const MoxData rest = CarArmsModel(CoupeShape(), 0.0f);
        if (c.shapes) {
            dir.Write(arms + "_1.MOX", WriteMox(rest));
            // The shapes can only be blended with the rest model if their vertices correspond. The
            // torso stands in for a mesh that does not fit.
            const MoxData other =
                c.mismatch ? CarDriverTorsoModel(CoupeShape(), 0.3f) : CarArmsModel(CoupeShape(), 0.3f);
            dir.Write(arms + "_2.MOX", WriteMox(other));
            dir.Write(arms + "_3.MOX", WriteMox(other));
        }
        if (c.single) dir.Write(arms + ".MOX", WriteMox(rest));
        WriteTables();
        Car& car = LoadCar(0);
        car.LoadCockpit();
        EXPECT_GE(car.CockpitModel, 0);
        EXPECT_EQ(car.ArmsModel >= 0, c.arms);
        // Without arms the index is -1 and ModelAt has to give null for it, so the pointer is
        // tested before morphLoaded is read.
        const Model* model = ModelAt(car.ArmsModel);
        EXPECT_EQ(model != nullptr && model->morphLoaded, c.morph);
        // The car stays in cars_, so TearDown still takes its body out of the world and then calls
        // FreeAssets again; a second call must therefore do no harm.
        car.FreeAssets();
    }
}

// The tables are there but no folder is written, so the car has its data and none of its models.
// Loading still has to succeed.
TEST_F(CarLoadTest, EveryAssetMissing) {
    WriteTables();
    Car& car = LoadCar(0);
    for (int32_t index : {car.ModelIndex, car.RimModel[0], car.RimModel[1], car.RimModel[2], car.RimModel[3],
                          car.DriverModel, car.DriverHeadModel})
        EXPECT_EQ(index, -1);
    car.LoadCockpit();
    EXPECT_EQ(car.CockpitModel, -1);
    EXPECT_EQ(car.ArmsModel, -1);
    EXPECT_EQ(car.ShadowTexture, nullptr);
    EXPECT_EQ(car.CollisionShape, nullptr);
    // The default box.
    EXPECT_FLOAT_EQ(car.Bounds[2], -22.875f);
    EXPECT_FLOAT_EQ(car.Bounds[4], 10.25f);
    EXPECT_FLOAT_EQ(car.BoundingRadius, 25.0f);
    // A car without collision shapes still joins the world, with the default box as its bounds.
    EXPECT_GE(car.Body.nodeIndex, 0);
}

TEST_F(CarLoadTest, TwoCarsOfOneModelHoldTwoSlots) {
    WriteCar();
    WriteTables();
    Car& a = LoadCar(0);
    Car& b = LoadCar(1);
    // The collision shapes belong to the body model's slot, so two cars sharing a slot would also
    // share shapes.
    EXPECT_NE(a.ModelIndex, b.ModelIndex);
    EXPECT_NE(a.CollisionShape, b.CollisionShape);
    EXPECT_EQ(world_.bodyCount, 2);
}

// The expected tyre radius is written as the given radius plus 5 % of the height between rim and
// tyre.
struct TyreCase {
    float width, rim, tyre;
    WheelSize expected;
};

TEST(TyreShapeBlock, FitsTheRimInsideTheTyre) {
    const TyreCase cases[] = {
        {2.2f, 2.0f, 3.1f, {2.2f, 2.0f, 3.1f + 1.1f * 0.05f}},
        {2.2f, 3.08f, 3.1f, {2.2f, 0.8f * 3.1f, 3.1f + 0.62f * 0.05f}},  // within 0.05: 0.8 x the tyre
        {0.0f, 0.0f, 0.0f, {0.1f, 0.08f, 0.1f + 0.02f * 0.05f}},         // each at least 0.1
        {2.0f, 3.5f, 3.0f, {2.0f, 2.4f, 3.0f + 0.6f * 0.05f}},           // a rim beyond the tyre
    };
    for (const TyreCase& c : cases) {
        // The rim is settled first and the addition follows from it: a rim of 3.08 in a tyre of
        // 3.1 becomes 2.48, which leaves 0.62 and adds 0.031 to the radius. Taking the given rim
        // would add only 0.001.
        const WheelSize s = TyreShapeBlock(c.width, c.rim, c.tyre);
        EXPECT_NEAR(s.width, c.expected.width, 1e-6f);
        EXPECT_NEAR(s.rimRadius, c.expected.rimRadius, 1e-6f);
        EXPECT_NEAR(s.tyreRadius, c.expected.tyreRadius, 1e-6f);
    }
}

}  // namespace
}  // namespace bm::test
