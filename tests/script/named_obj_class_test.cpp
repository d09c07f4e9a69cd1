/*
 * Drives named scene objects and trigger boxes from script text and checks the C++ state left in
 * Scenario and Explosions. Each test builds an object called Door, publishes it as a script global
 * and runs short chunks that call its methods. The object has to be in Scenario before
 * PublishNamedObjects runs, since that call makes the globals from its records. That state is
 * shared, so the fixture clears it after each test.
 */
#include "script/named_obj_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/explosions.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "tests/script/script_fixture.h"
#include "tests/support/trg_writer.h"
#include "world/named_objects.h"
#include "world/qad_file.h"
#include "world/scenario.h"

namespace bm {
namespace {

// One scene object (definition 0, loose class as given) named "Door" at
// (100, 0, 200).
void OneNamedObject(int16_t looseClass) {
    ResetScenarioStateForTesting();
    ScenarioState& s = Scenario;
    s.ObjectDefs.resize(1);
    s.ObjectDefs[0].looseClass = looseClass;
    SceneObject object;
    object.objectDef = 0;
    object.position[0] = 100.0f;
    object.position[2] = 200.0f;
    object.namedObject = 0;
    s.SceneObjects.push_back(object);
    const char name[] = "Door";
    // sizeof counts the closing zero, so the pool holds five bytes and offset 0 reads as the whole
    // string "Door".
    s.NamePool.assign(name, name + sizeof name);
    NamedObj named;
    named.sourceKind = kNamedSourceSceneObject;
    named.sourceIndex = 0;
    named.name = 0;
    std::memcpy(named.basePosition, object.position, sizeof named.basePosition);
    s.NamedObjects.push_back(named);
}

class NamedObjClassTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        InitExplosions(1, 12.0f);
    }
    void TearDown() override {
        StopExplosions();
        FreeNamedObjects();
        ResetScenarioStateForTesting();
    }
};

TEST_F(NamedObjClassTest, MovesAndTurns) {
    OneNamedObject(-1);
    ASSERT_TRUE(Run("Door = {Opened = 0}"));
    PublishNamedObjects(system);
    // The script gives an offset in metres from the base position, while the world uses tenths of
    // a metre: y is 0 + 10 * 10 = 100, and x and z keep 100 and 200. The limits scale alike, 5 to
    // 50 and 2 to 20.
    ASSERT_TRUE(Run("kind = type(Door); o = Door.Opened; Door:MoveToPos(0, 10, 0, 5, 2)")) << log.Text();
    EXPECT_EQ(Global("kind"), "userdata");
    EXPECT_EQ(Global("o"), "0");
    const NamedObj& door = Scenario.NamedObjects[0];
    EXPECT_FLOAT_EQ(door.targetPosition[0], 100.0f);
    EXPECT_FLOAT_EQ(door.targetPosition[1], 100.0f);  // 10 m up
    EXPECT_FLOAT_EQ(door.targetPosition[2], 200.0f);
    EXPECT_FLOAT_EQ(door.maxSpeed, 50.0f);
    EXPECT_FLOAT_EQ(door.maxAcceleration, 20.0f);

    // Script angles are in degrees and the stored limits in radians, so 45 becomes pi/4 and 90
    // becomes pi/2.
    ASSERT_TRUE(Run("Door:MoveToOrient(0, 90, 0, 45, 90)"));
    EXPECT_NEAR(door.maxAngularSpeed, 0.7853982f, 1e-5f);
    EXPECT_NEAR(door.maxAngularAcceleration, 1.5707964f, 1e-5f);
    // A quarter turn about the vertical.
    EXPECT_NEAR(std::fabs(door.targetOrientation[1]), std::sqrt(0.5f), 1e-5f);
    // Half of 90 degrees has equal sine and cosine, sqrt(0.5). The signs are dropped because a
    // quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::fabs(door.targetOrientation[3]), std::sqrt(0.5f), 1e-5f);

    ASSERT_TRUE(Run("Door:Rotate(0, 0, 0, 30, 30)"));
    EXPECT_EQ(door.orientationKind, kOrientEndless);
    EXPECT_EQ(door.targetOrientation[0], 0.0f);
    EXPECT_EQ(door.targetOrientation[1], 0.0f);
    EXPECT_EQ(door.targetOrientation[2], 0.0f);

    // Zero or negative limits do nothing; wrong arguments raise.
    const float before = door.maxSpeed;
    ASSERT_TRUE(Run("Door:MoveToPos(0, 1, 0, -5, 2)"));
    EXPECT_EQ(door.maxSpeed, before);
    EXPECT_FALSE(Run("Door:MoveToPos(0, 1, 0, 5)"));
    EXPECT_NE(log.Text().find("Required Parameters are: x, y, z, maxspeed, maxaccel"), std::string::npos);

    // Published again (the next load): the script's table passes on, the
    // old view reaches nothing.
    ASSERT_TRUE(Run("Old = Door; Door.Opened = 1"));
    // The new Door takes over the old one's table, so Opened is still 1. Calling through Old
    // raises nothing, but the target height stays 100 instead of becoming 500.
    PublishNamedObjects(system);
    ASSERT_TRUE(Run("o = Door.Opened; Old:MoveToPos(0, 50, 0, 5, 2)"));
    EXPECT_EQ(Global("o"), "1");
    EXPECT_FLOAT_EQ(door.targetPosition[1], 100.0f);
}

TEST_F(NamedObjClassTest, KickableObjectsRefuseToMove) {
    OneNamedObject(0);
    PublishNamedObjects(system);
    EXPECT_FALSE(Run("Door:MoveToPos(0, 10, 0, 5, 2)"));
    EXPECT_NE(log.Text().find("Objects moved by Script must not be kickable!"), std::string::npos);
}

TEST_F(NamedObjClassTest, Explosions) {
    OneNamedObject(-1);
    PublishNamedObjects(system);
    test::TrgWriter trg;
    trg.Box("Gate", {10, 20, 30}, {5, 5, 5});
    ASSERT_TRUE(LoadTriggerBytes(system, trg.Build(), "t.trg", false));
    // The first argument is a delay stored as a negative age, so 2 gives -2. The second picks the
    // program, large unless it is false, and the third is the scale, 5 when left out.
    const struct {
        const char* call;
        float position[3];
        float age;
        float scale;
        const ExplosionEvent* program;
    } cases[] = {
        {"Gate:Explode(2)", {10, 20, 30}, -2.0f, 5.0f, Explosions.programs.large},
        {"Gate:Explode(0, false, 3)", {10, 20, 30}, 0.0f, 3.0f, Explosions.programs.small},
        {"Door:Explode()", {100, 0, 200}, 0.0f, 5.0f, Explosions.programs.large},
        {"Door:Explode(1, false)", {100, 0, 200}, -1.0f, 5.0f, Explosions.programs.small},
    };
    for (const auto& c : cases) {
        // Emptying the list first makes the new explosion the sole one, in slot 0.
        StopExplosions();
        ASSERT_TRUE(Run(c.call)) << c.call << log.Text();
        ASSERT_EQ(Explosions.count, 1) << c.call;
        const Explosion& x = Explosions.slots[0];
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(x.position[k], c.position[k]) << c.call;
        EXPECT_FLOAT_EQ(x.age, c.age) << c.call;
        EXPECT_FLOAT_EQ(x.scale, c.scale) << c.call;
        EXPECT_EQ(x.program, c.program) << c.call;
    }
}

}  // namespace
}  // namespace bm
