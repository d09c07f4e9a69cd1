/*
 * Tests the life of loose props: spawning into a fixed pool, the box or collision list a body
 * gets, copying state between record and body, drawing, and replay frames. The tests describe
 * models and objects in the fixture's builder, then call Finish, which builds the level and links
 * it and the world to the pool; spawning comes after that. The level reads the builder's arrays in
 * place, so a test can change or inspect a placed object through the builder even after Finish. A
 * replay frame restores records without bodies, and CreateLoosePropBodies adds these in a separate
 * step.
 */
#include "physics/loose_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/render_view.h"
#include "physics/collision_shape.h"
#include "physics/knocked_scenery.h"
#include "physics/level_tables.h"
#include "physics/physics_world.h"
#include "platform/byte_source.h"
#include "render/frame_constants.h"
#include "tests/physics/loose_prop_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::LevelBuilder;
using test::LoosePropTest;

// The square root of 50. The expected box masses are 8 times the root of the scaled volume in
// cubic units divided by 20: a 10 unit cube has 1000 / 20 = 50.
constexpr float kRoot50 = 7.0710678f;

// Reads one frame from the start of the bytes; false when they are too few for a whole frame.
bool ReadFrame(LoosePropPool& pool, const std::vector<uint8_t>& bytes) {
    MemorySource source(bytes);
    return ReadLoosePropRecords(pool, source);
}

// When no slot is free, a spawn takes the slot with the smallest serial. A recycled piece just
// disappears, but a whole scenery object must not stand up again, so its identity moves to the
// knocked list and the history.
TEST_F(LoosePropTest, AFullPoolRecyclesTheSmallestSerialAndItsObjectStaysDown) {
    const int16_t crate = AddCrateDef();
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, crate, {0, 10, 0}, 0.5f);
    Finish();
    // Slot 0 is recycled once, so slot 1 then holds the smallest serial:
    // a whole scenery object.
    LooseProp* object = nullptr;
    for (int32_t i = 0; i < kMaxLooseProps; ++i) {
        if (i == 1) {
            // SpawnKickedObject makes only the prop here, so the test fills in by hand what ties
            // it to the placed object: the list it came from, its index there and the gone flag.
            object = SpawnKickedObject(*pool, 5.0f, crate, 1.0f);
            object->sourceKind = kPropFromSceneObject;
            object->objectIndex = static_cast<int16_t>(builder.ObjectIndex(handle));
            builder.sceneObjects[static_cast<size_t>(object->objectIndex)].gone = 1;
        } else {
            SpawnPiece();
        }
    }
    ASSERT_EQ(pool->LoosePropCount, kMaxLooseProps);
    LooseProp* first = SpawnPiece();
    EXPECT_EQ(first, &pool->LooseProps[0]);
    // Serials count spawns from 0. The loop used 0 to kMaxLooseProps - 1, so the first recycled
    // slot gets kMaxLooseProps and is now the newest, which makes slot 1 the next to go.
    EXPECT_EQ(first->serial, kMaxLooseProps);
    EXPECT_EQ(pool->knocked.KnockedObjectCount, 0);

    LooseProp* second = SpawnPiece(7.5f);
    EXPECT_EQ(second, object);
    EXPECT_EQ(pool->LoosePropCount, kMaxLooseProps);
    // Recycling swaps one body for another, so the world's count stays equal to the pool's.
    EXPECT_EQ(world->bodyCount, kMaxLooseProps);
    // The recycled object stays down, now without a prop: knocked list and
    // history hold it.
    EXPECT_EQ(builder.sceneObjects[static_cast<size_t>(builder.ObjectIndex(handle))].gone, 1);
    ASSERT_EQ(pool->knocked.KnockedObjectCount, 1);
    // The knocked list stores the plain id, while the history adds kKnockEventBit and the time.
    // That time is 7.5, the clock of the spawn that pushed the object out, not the 5.0 at which it
    // was kicked.
    const uint32_t id = KnockedId(kPropFromSceneObject, builder.ObjectIndex(handle));
    EXPECT_EQ(pool->knocked.KnockedObjects[0], id);
    ASSERT_EQ(pool->knocked.KnockEventCount, 1);
    EXPECT_EQ(pool->knocked.KnockHistory[0].id, id | kKnockEventBit);
    EXPECT_EQ(pool->knocked.KnockHistory[0].time, 7.5f);
}

TEST_F(LoosePropTest, ModelsWithoutShapesGetABoxWithAtLeastOneUnitPerAxis) {
    builder.SetPropModel(3, {-5, -0.025f, -5}, {5, 0.025f, 5}, 7.1f);  // a sheet 0.05 units thin
    builder.SetPropModel(4, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    Finish();
    struct Case {
        int32_t model;
        float scale;
        Vec3 lo, hi;  // expected box corners, game units
        float boxMass;
    };
    // The limit of one unit holds after scaling. The sheet of 0.05 units grows to 1 unit at scale
    // 1, and to 0.5 units at scale 2, since 0.5 * 2 = 1. Its mass uses the widened box: at scale 2
    // that is 20 * 1 * 20 = 400 cubic units, 400 / 20 = 20, so 8 times the root of 20, about 35.8.
    const Case cases[] = {
        {3, 1.0f, {-5, -0.5f, -5}, {5, 0.5f, 5}, 8.0f * std::sqrt(50.0f * 1.0f * 0.1f * 1.0f)},
        {3, 2.0f, {-5, -0.25f, -5}, {5, 0.25f, 5}, 8.0f * std::sqrt(50.0f * 2.0f * 0.1f * 2.0f)},
        {4, 1.0f, {-5, -5, -5}, {5, 5, 5}, 8.0f * kRoot50},
        {4, 0.5f, {-5, -5, -5}, {5, 5, 5}, 8.0f * std::sqrt(50.0f * 0.125f)},
    };
    for (const Case& c : cases) {
        LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, c.model, -1, {}, Mat3{}, c.scale);
        ASSERT_NE(prop->ownedShape, nullptr);
        EXPECT_EQ(prop->body.shapes, prop->ownedShape.get());
        // Corner 3 has the smallest x, y and z and corner 5 the largest, so these two describe the
        // whole box.
        EXPECT_EQ(prop->boxCorners[3], c.lo) << c.model << " " << c.scale;
        EXPECT_EQ(prop->boxCorners[5], c.hi) << c.model << " " << c.scale;
        EXPECT_NEAR(prop->boxMass, c.boxMass, 1e-4f) << c.model << " " << c.scale;
        const ConvexShape& box = *prop->ownedShape;
        EXPECT_TRUE(box.isBox);
        // The factor 0.05 is a half for the half extent times a tenth for units to metres. The
        // scale is not in it: the shape is kept unscaled, while boxRadius below does include the
        // scale.
        EXPECT_NEAR(box.halfExtents.y, (c.hi.y - c.lo.y) * 0.05f, 1e-6f);
        EXPECT_EQ(prop->centreOffset, (c.lo + c.hi) * 0.5f);
        EXPECT_FLOAT_EQ(prop->boxRadius, (c.model == 3 ? 7.1f : 8.66f) * c.scale);
    }
}

TEST_F(LoosePropTest, ABoxOfTenUnitsWeighsEightRootFifty) {
    builder.SetPropModel(0, {0, 0, 0}, {10, 10, 10}, 8.66f);
    Finish();
    LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, 0, -1, {}, Mat3{}, 1.0f);
    EXPECT_NEAR(prop->boxMass, 56.5685f, 1e-3f);
    // A solid box has inertia mass / 12 * (a² + b²) about an axis, with a and b the sides across
    // it in metres. Ten units are 1 m, so the bracket is 2 and each axis gets 56.5685 / 6, about
    // 9.43.
    const float k = prop->boxMass / 12.0f * 2.0f;
    EXPECT_NEAR(prop->boxInertia.x, k, 1e-4f);
    EXPECT_NEAR(prop->boxInertia.y, k, 1e-4f);
    EXPECT_NEAR(prop->boxInertia.z, k, 1e-4f);
    // The corners in their documented order.
    const Vec3 expected[8] = {{0, 0, 10},  {10, 0, 10},  {10, 0, 0},  {0, 0, 0},
                              {0, 10, 10}, {10, 10, 10}, {10, 10, 0}, {0, 10, 0}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(prop->boxCorners[i], expected[i]) << i;
}

TEST_F(LoosePropTest, ARaisedBottomKeepsThreeQuartersOfAUnit) {
    Finish();
    struct Case {
        float height;  // game units, from y 0
        float scale;
        float bottom;  // expected min y
    };
    // The expected bottom is the smallest of three values: a tenth of the height, 2 / scale, and
    // the height less 0.75. For height 0.8 at scale 2 these are 0.08, 1 and 0.05, so 0.05 wins.
    // For height 0.6 the last one is -0.15, which puts the bottom below the model's own.
    const Case cases[] = {
        {10.0f, 1.0f, 1.0f},   // a tenth
        {40.0f, 1.0f, 2.0f},   // 4 units scaled is more than 2: 2/scale
        {40.0f, 2.0f, 1.0f},   // 2/scale
        {1.5f, 1.0f, 0.15f},   // a tenth still leaves 0.75
        {0.8f, 2.0f, 0.05f},   // at most up to 0.75 below the top
        {0.6f, 2.0f, -0.15f},  // thinner than 0.75: the bottom goes down
    };
    for (const Case& c : cases) {
        builder.SetPropModel(0, {-5, 0, -5}, {5, c.height, 5}, 5.0f);
        // The changed model reaches the level only when the tables are built again, so each case
        // calls Finish once more.
        Finish();
        LooseProp record;
        // Class 4 gets the raised bottom. Spawned pieces have class 2 and keep theirs, as the box
        // of ten units above shows with its corners at y 0.
        record.looseClass = 4;
        record.model = 0;
        record.node = -1;
        BuildBodyFromModel(level, pool->sounds, record, c.scale, false);
        EXPECT_NEAR(record.boxCorners[0].y, c.bottom, 1e-5f) << c.height << " " << c.scale;
    }
}

// Shapes are looked for in order: node -1 takes the model's own list, a node with a group takes
// that group's list, and a node without one gets a box made for the prop. Only that box is owned
// by the prop; the lists belong to the model and are shared by address.
TEST_F(LoosePropTest, CollisionListsOfTheModelOrTheNodeComeBeforeABox) {
    auto head = std::make_unique<ConvexShape>();
    head->SetBox({1.0f, 2.0f, 1.0f});
    head->offset = {0.0f, 1.0f, 0.0f};
    auto group = std::make_unique<SphereShape>();
    group->radius = 0.3f;
    head->children.push_back(std::move(group));
    FinishShapeList(head.get());
    // The children of a group form a list of their own, so they need a separate call.
    FinishShapeList(head->children[0].get());
    builder.SetModelShapes(2, head.get());
    builder.SetPropModel(2, {-5, 0, -5}, {5, 20, 5}, 12.0f, 0,
                         {LevelBuilder::MakePropNode({0, 0, 0}, {-5, 0, -5}, {5, 10, 5}, 0, -1),
                          LevelBuilder::MakePropNode({0, 10, 0}, {-3, 0, -3}, {3, 10, 3}, 0, 0)});
    Finish();
    struct Case {
        int32_t node;
        const CollisionShape* shapes;  // null: an owned box
    };
    const Case cases[] = {{-1, head.get()}, {1, head->children[0].get()}, {0, nullptr}};
    for (const Case& c : cases) {
        LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, 2, c.node, {}, Mat3{}, 1.0f);
        if (c.shapes != nullptr) {
            EXPECT_EQ(prop->body.shapes, c.shapes) << c.node;
            EXPECT_EQ(prop->ownedShape, nullptr) << c.node;
            // massCentre is in metres and centreOffset in game units, ten to the metre.
            EXPECT_EQ(prop->centreOffset, c.shapes->massCentre * 10.0f) << c.node;
        } else {
            EXPECT_EQ(prop->body.shapes, prop->ownedShape.get()) << c.node;
            EXPECT_EQ(prop->boxCorners[3], (Vec3{-5, 0, -5})) << c.node;
        }
    }
    // A node the model does not have gives no shapes.
    LooseProp* missing = SpawnLooseProp(*pool, 0.0f, -1, 2, 7, {}, Mat3{}, 1.0f);
    // The model has nodes 0 and 1 only. Asking for node 7 still returns a prop, so callers have to
    // allow for a body whose shapes are null.
    EXPECT_EQ(missing->body.shapes, nullptr);
}

TEST_F(LoosePropTest, WheelsTouchPropsOfFortyKilogramsAndOneUnitAtLeast) {
    struct Case {
        Vec3 extents;  // of the collision box, metres
        Vec3 lo, hi;   // model box, game units
        float scale;
        uint8_t wheels;
    };
    // Both limits must be met, and each is tested at its edge. The third row has the mass but is
    // 0.9 units high. In the last row the scale of 2 lifts the height to 0.5 * 2 = 1 and
    // multiplies the mass by 2³, from 40 to 320.
    const Case cases[] = {
        {{1.0f, 0.39f, 1.0f}, {-5, 0, -5}, {5, 4, 5}, 1.0f, 0},    // 39 kg
        {{1.0f, 0.4f, 1.0f}, {-5, 0, -5}, {5, 4, 5}, 1.0f, 1},     // 40 kg
        {{1.0f, 0.4f, 1.0f}, {-5, 0, -5}, {5, 0.9f, 5}, 1.0f, 0},  // 40 kg, 0.9 units thin
        {{1.0f, 0.4f, 1.0f}, {-5, 0, -5}, {5, 0.5f, 5}, 2.0f, 1},  // scaled to 1 unit (and 320 kg)
    };
    // The builder keeps the address of each shape. Holding them by unique_ptr leaves the shapes
    // where they are when the vector grows.
    std::vector<std::unique_ptr<ConvexShape>> shapes;
    int32_t model = 0;
    for (const Case& c : cases) {
        shapes.push_back(std::make_unique<ConvexShape>());
        shapes.back()->SetBox(c.extents);
        FinishShapeList(shapes.back().get());
        builder.SetModelShapes(model, shapes.back().get());
        builder.SetPropModel(model, c.lo, c.hi, 5.0f);
        ++model;
    }
    Finish();
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i) {
        LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, i, -1, {}, Identity(), cases[i].scale);
        CopyObjectStateToBody(*prop);
        EXPECT_EQ(prop->body.wheelsCollide, cases[i].wheels) << i << " mass " << prop->body.mass;
        EXPECT_EQ(prop->body.kind, 4);
        EXPECT_EQ(prop->body.collisionGroup, 8u);
        EXPECT_EQ(prop->body.collisionMask, 0xFFu);
    }
}

// Body to record and back: rotations that the quaternion holds exactly come
// back bit for bit, others to rounding.
TEST_F(LoosePropTest, BodyToRecordToBodyKeepsRotationAndSpin) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    Finish();
    struct Case {
        Vec3 axis;
        float angle;
        bool exact;
    };
    const Case cases[] = {
        {{0, 1, 0}, 0.0f, true},       {{1, 0, 0}, 3.1415927f, true},  {{0, 1, 0}, 3.1415927f, true},
        {{0, 0, 1}, 3.1415927f, true}, {{0.6f, 0.8f, 0}, 1.1f, false}, {{0.36f, 0.48f, 0.8f}, -2.5f, false},
    };
    for (const Case& c : cases) {
        LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, 0, -1, {}, Identity(), 1.0f);
        CopyObjectStateToBody(*prop);
        RigidBody& body = prop->body;
        // At angle 0 the body keeps the identity it was spawned with. Otherwise the quaternion is
        // stored as x, y, z, w, with the axis times the sine of half the angle first and the
        // cosine last.
        if (c.angle != 0.0f) {
            const float s = std::sin(c.angle * 0.5f);
            body.orientation[0] = c.axis.x * s;
            body.orientation[1] = c.axis.y * s;
            body.orientation[2] = c.axis.z * s;
            body.orientation[3] = std::cos(c.angle * 0.5f);
            // In floating point the cosine of half of 3.1415927 is a tiny number, not 0, which
            // would spoil the bit for bit comparison. Writing the axis and 0 directly avoids that.
            if (c.exact) {  // a half turn: exactly (axis, 0)
                body.orientation[0] = c.axis.x;
                body.orientation[1] = c.axis.y;
                body.orientation[2] = c.axis.z;
                body.orientation[3] = 0.0f;
            }
        }
        // The rotation matrix is derived from the quaternion, so it must be refreshed before it is
        // saved below as the expected value.
        body.UpdateDerived();
        body.angularVelocity = {0.5f, -2.0f, 3.0f};
        const Mat3 rotation = body.rotation;
        const Vec3 spin = body.angularVelocity;
        CopyBodyStateToObject(*prop);
        // The record's convention: the spin in body axes, x and y negated.
        const Vec3 local = Mul(rotation, spin);
        // With no rotation, the spin (0.5, -2, 3) is recorded as (-0.5, 2, 3). Copying back has to
        // undo both the sign change and the turn into body axes, or the second half of the test
        // fails.
        EXPECT_NEAR(prop->angularVelocity.x, -local.x, 1e-6f);
        EXPECT_NEAR(prop->angularVelocity.y, -local.y, 1e-6f);
        EXPECT_NEAR(prop->angularVelocity.z, local.z, 1e-6f);
        CopyObjectStateToBody(*prop);
        for (int k = 0; k < 9; ++k) {
            if (c.exact)
                EXPECT_EQ(body.rotation.m[k], rotation.m[k]) << c.angle << " " << k;
            else
                EXPECT_NEAR(body.rotation.m[k], rotation.m[k], 1e-6f) << c.angle << " " << k;
        }
        if (c.exact) {
            EXPECT_EQ(body.angularVelocity, spin) << c.angle;
        } else {
            EXPECT_NEAR(body.angularVelocity.x, spin.x, 2e-6f);
            EXPECT_NEAR(body.angularVelocity.y, spin.y, 2e-6f);
            EXPECT_NEAR(body.angularVelocity.z, spin.z, 2e-6f);
        }
    }
}

// Reports a model for each index from 0 up, so that in the draw test distance decides what is
// listed, not missing models.
class AllModels final : public ModelSlotTable {
public:
    bool HasModel(int32_t index) const override { return index >= 0; }
};

TEST_F(LoosePropTest, PropsCloserThan4000UnitsAreDrawn) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    Finish();
    // The limit is strict: 3999 is drawn, 4000 is not. The nearer 3000 comes last to show that
    // entries follow the order of the slots and are not sorted by distance.
    const float distances[] = {0.0f, 3999.0f, 4000.0f, 4001.0f, 3000.0f};
    for (const float d : distances) {
        LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, 0, -1, {1000.0f + d, 0, 50}, Identity(), 1.0f);
        prop->shadeValue = 3.0f;
    }
    AllModels models;
    ResetModelDrawList();
    DrawList.Models = &models;
    RenderView view;
    view.position[0] = 1000.0f;
    view.position[2] = 50.0f;
    SubmitLoosePropsForRender(*pool, view);
    ASSERT_EQ(DrawList.Count, 3);
    // The view stands at x 1000, so the props at distances 0, 3999 and 3000 appear at these
    // positions.
    const float drawn[] = {1000.0f, 4999.0f, 4000.0f};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(DrawList.Entries[i].position[0], drawn[i]);
        EXPECT_EQ(DrawList.Entries[i].kind, DrawKind::LooseProp);
        EXPECT_EQ(DrawList.Entries[i].startNode, -1);
        EXPECT_EQ(DrawList.Entries[i].model, 0);
        EXPECT_EQ(DrawList.Entries[i].shade, 3.0f) << "the prop's shade value goes with its instance";
    }
    // DrawList is global and Models points to a local of this test, so both are cleared before the
    // local goes away.
    ResetModelDrawList();
    DrawList.Models = nullptr;
}

TEST_F(LoosePropTest, SpawnsTakeTheirSoundsAndMasses) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    const int16_t plain = builder.AddObjectDef(0, 0, 1);
    const int16_t loud = builder.AddObjectDef(0, 0, 1);
    builder.objectDefs[static_cast<size_t>(loud)].hitSound = 21;
    builder.objectDefs[static_cast<size_t>(loud)].mass = 250;
    const int16_t fixed = builder.AddObjectDef(0, 0, -1);
    Finish();
    // A piece with a box ends up with the third sound as its first hit sound and the second sound
    // as its second. A hit sound in the definition, 21 below, takes precedence over the third.
    pool->sounds = {11, 12, 13};
    LooseProp* piece = SpawnLooseProp(*pool, 0.0f, -1, 0, -1, {}, Identity(), 1.0f);
    EXPECT_EQ(piece->hitSound, 13);  // the box's sound replaced the first crash sound
    EXPECT_EQ(piece->secondHitSound, 12);
    EXPECT_EQ(piece->sourceKind, kPropSpawnedPiece);
    EXPECT_EQ(piece->looseClass, 2);
    EXPECT_EQ(piece->waterLevel, -5000.0f);
    EXPECT_EQ(piece->owner, -1);
    EXPECT_EQ(piece->drag, 1.5f);
    EXPECT_EQ(piece->body.friction, 0.66f);
    EXPECT_EQ(piece->body.restitution, 0.33f);
    EXPECT_EQ(piece->body.nodeIndex >= 0, true);
    LooseProp* loudPiece = SpawnLooseProp(*pool, 0.0f, loud, 0, -1, {}, Identity(), 1.0f);
    EXPECT_EQ(loudPiece->hitSound, 21);  // where the definition has a sound
    EXPECT_EQ(loudPiece->secondHitSound, 12);

    // A kicked object uses its definition as it stands: a hit sound of 0 stays 0 and does not fall
    // back to the pool's sounds.
    LooseProp* kicked = SpawnKickedObject(*pool, 0.0f, plain, 1.0f);
    ASSERT_NE(kicked, nullptr);
    EXPECT_EQ(kicked->hitSound, 0);  // the definition's, whatever they are
    EXPECT_EQ(kicked->node, -1);
    LooseProp* heavy = SpawnKickedObject(*pool, 0.0f, loud, 1.0f);
    ASSERT_NE(heavy, nullptr);
    // The definition's mass replaces the one computed from the box, and the inertia follows it:
    // 250 / 12 * 2 is about 41.7.
    EXPECT_EQ(heavy->boxMass, 250.0f);
    EXPECT_NEAR(heavy->boxInertia.x, 250.0f / 12.0f * 2.0f, 1e-3f);
    // A definition of class -1 cannot be kicked and index 99 has no definition. Both return null
    // and take no slot, so the count below is the four props spawned before.
    EXPECT_EQ(SpawnKickedObject(*pool, 0.0f, fixed, 1.0f), nullptr);
    EXPECT_EQ(SpawnKickedObject(*pool, 0.0f, 99, 1.0f), nullptr);
    EXPECT_EQ(pool->LoosePropCount, 4);
}

TEST_F(LoosePropTest, ScalesThatAreNotPositiveAndFiniteCountAsOneLoggedOncePerDefinition) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    const int16_t other = builder.AddObjectDef(0, 0, 1);
    Finish();
    std::vector<std::string> lines;
    test::LogToVector log(lines);
    SetLogObserver(&log);
    // Zero, a negative number, NaN and infinity all fall back to 1, so the mass is that of the
    // unscaled box and never zero or NaN.
    const float bad[] = {0.0f, -2.0f, std::nanf(""), INFINITY};
    for (const float scale : bad) {
        LooseProp* prop = SpawnKickedObject(*pool, 0.0f, def, scale);
        EXPECT_EQ(prop->scale, 1.0f) << scale;
        EXPECT_NEAR(prop->boxMass, 8.0f * kRoot50, 1e-3f) << scale;
    }
    // The first definition logged one line for its four bad scales. This one adds a second line
    // for 0, and nothing for the valid 3, which makes two in total.
    SpawnKickedObject(*pool, 0.0f, other, 0.0f);
    SpawnKickedObject(*pool, 0.0f, other, 3.0f);
    // The observer is a local of this test, so it is unhooked before it is destroyed.
    SetLogObserver(nullptr);
    EXPECT_EQ(lines.size(), 2u);
}

// Replay records: 60 bytes per slot, all 128 slots in a frame.
TEST_F(LoosePropTest, ReplayRecordsHoldSixtyBytesPerSlot) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    builder.SetPropModel(6, {-5, -5, -5}, {5, 5, 5}, 8.66f, 0,
                         {LevelBuilder::MakePropNode({}, {-1, -1, -1}, {1, 1, 1}),
                          LevelBuilder::MakePropNode({}, {-1, -1, -1}, {1, 1, 1})});
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    builder.AddObjectAt(PlacementList::Track, def, {0, 10, 0}, 0.5f);
    const int32_t scene = builder.AddObjectAt(PlacementList::Scene, def, {20, 10, 0}, 0.5f);
    Finish();
    // The level sees this change because it reads the builder's array. The value differs from the
    // placed 0.5 and from the prop's 1.0, so reading 2.5 back proves that the scale comes from the
    // object and not from the frame.
    builder.sceneObjects[static_cast<size_t>(builder.ObjectIndex(scene))].scale = 2.5f;
    Mat3 turned;
    // A quarter turn about y. Its two entries off the diagonal have opposite signs, so a
    // transposed matrix would be noticed.
    turned.m[0] = 0.0f;
    turned.m[2] = 1.0f;
    turned.m[6] = -1.0f;
    turned.m[8] = 0.0f;
    LooseProp* piece = SpawnLooseProp(*pool, 0.0f, -1, 6, 1, {1.5f, 2.5f, -3.5f}, turned, 1.0f);
    piece->shadeValue = 0.25f;
    piece->resting = 1;
    LooseProp* kicked = SpawnKickedObject(*pool, 0.0f, def, 1.0f);
    kicked->sourceKind = kPropFromSceneObject;
    kicked->objectIndex = static_cast<int16_t>(builder.ObjectIndex(scene));
    kicked->position = {20, 10, 0};
    kicked->orientation = Identity();

    // The buffer starts as 0xAB, so bytes that the writer skips show up in the checks of the empty
    // slot.
    std::vector<uint8_t> frame(kLoosePropFrameSize, 0xAB);
    WriteLoosePropRecords(*pool, frame);
    const uint8_t* p = frame.data();
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    // A record has four 16-bit words, low byte first: state, index, node and kind. The position
    // follows at 8, the shade value at 20 and nine floats of rotation at 24, which ends at 24 + 36
    // = 60. State is 0 for a free slot, 1 for a prop in use and 2 for a resting one.
    EXPECT_EQ(u16(0), 2);  // resting
    EXPECT_EQ(u16(2), 6);  // the model of a spawned piece
    EXPECT_EQ(u16(4), 1);
    EXPECT_EQ(u16(6), 3);
    EXPECT_EQ(f32(8), 1.5f);
    EXPECT_EQ(f32(16), -3.5f);
    EXPECT_EQ(f32(20), 0.25f);
    EXPECT_EQ(f32(24 + 8), 1.0f);
    EXPECT_EQ(f32(24 + 24), -1.0f);
    EXPECT_EQ(u16(60), 1);
    // For a prop that came from a placed object the second word is the object's index, not a
    // model. The reader finds model and scale through that object.
    EXPECT_EQ(u16(62), builder.ObjectIndex(scene));
    EXPECT_EQ(u16(64), 0xFFFF);  // node -1
    EXPECT_EQ(u16(66), 1);
    // An empty slot: zeros and the identity.
    for (size_t at = 120; at < 144; ++at)
        EXPECT_EQ(p[at], 0) << at;
    EXPECT_EQ(f32(120 + 24), 1.0f);
    EXPECT_EQ(f32(120 + 24 + 16), 1.0f);
    EXPECT_EQ(f32(120 + 24 + 4), 0.0f);

    ResetLooseProps(*pool, {});
    // The flag is 0 after the reset, so the 1 checked further down can only have been set by
    // reading the frame.
    EXPECT_EQ(builder.sceneObjects[static_cast<size_t>(kicked->objectIndex)].gone, 0);
    ASSERT_TRUE(ReadFrame(*pool, frame));
    EXPECT_EQ(pool->LoosePropCount, 2);
    EXPECT_EQ(world->bodyCount, 0);  // no bodies in a replay
    const LooseProp& readPiece = pool->LooseProps[0];
    EXPECT_EQ(readPiece.inUse, 1);
    EXPECT_EQ(readPiece.model, 6);
    EXPECT_EQ(readPiece.node, 1);
    EXPECT_EQ(readPiece.scale, 1.0f);
    EXPECT_EQ(readPiece.position, (Vec3{1.5f, 2.5f, -3.5f}));
    EXPECT_EQ(readPiece.orientation.m[2], 1.0f);
    EXPECT_EQ(readPiece.shadeValue, 0.25f);
    const LooseProp& readObject = pool->LooseProps[1];
    EXPECT_EQ(readObject.model, 0);
    EXPECT_EQ(readObject.scale, 2.5f);  // from the object
    EXPECT_EQ(readObject.sourceKind, kPropFromSceneObject);
    EXPECT_EQ(builder.sceneObjects[static_cast<size_t>(readObject.objectIndex)].gone, 1);
    EXPECT_EQ(pool->LooseProps[2].inUse, 0);
}

TEST_F(LoosePropTest, DamagedReplayRecordsLeaveTheirSlotFree) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 0,
                         {LevelBuilder::MakePropNode({}, {-1, -1, -1}, {1, 1, 1})});
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    const int16_t noModel = builder.AddObjectDef(40, 0, 1);
    builder.AddObjectAt(PlacementList::Dynamic, def, {0, 10, 0}, 0.5f);
    builder.AddObjectAt(PlacementList::Dynamic, noModel, {10, 10, 0}, 0.5f);
    Finish();
    struct Case {
        const char* what;
        uint16_t state, index;
        int16_t node, kind;
        bool used;
    };
    // Only the first two records are sound. Two dynamic objects are placed, so index 2 is one too
    // many; kind 0 refers to a list with nothing in it. Model 0 has a single node, which rules out
    // node 1, and -1 is the only negative node accepted, as it means the whole model.
    const Case cases[] = {
        {"a sound piece", 1, 0, -1, 3, true},
        {"a sound object", 2, 0, 0, 2, true},
        {"state 3", 3, 0, -1, 3, false},
        {"state 0xFFFF", 0xFFFF, 0, -1, 3, false},
        {"kind 4", 1, 0, -1, 4, false},
        {"kind -1", 1, 0, -1, -1, false},
        {"an object index beyond the list", 1, 2, -1, 2, false},
        {"an object index of a list that is empty", 1, 0, -1, 0, false},
        {"an object whose definition has no model", 1, 1, -1, 2, false},
        {"a model beyond the table", 1, 41, -1, 3, false},
        {"a negative model", 1, 0xFFFF, -1, 3, false},
        {"a node the model does not have", 1, 0, 1, 3, false},
        {"node -2", 1, 0, -2, 3, false},
    };
    std::vector<uint8_t> frame(kLoosePropFrameSize, 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        uint8_t* p = frame.data() + i * kLoosePropRecordSize;
        const Case& c = cases[i];
        const uint16_t words[4] = {c.state, c.index, static_cast<uint16_t>(c.node),
                                   static_cast<uint16_t>(c.kind)};
        for (int k = 0; k < 4; ++k) {
            // Words go in low byte first, as the reader expects. The rest of each record stays
            // zero.
            p[2 * k] = static_cast<uint8_t>(words[k]);
            p[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
        }
    }
    ASSERT_TRUE(ReadFrame(*pool, frame));
    int32_t used = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(pool->LooseProps[i].inUse != 0, cases[i].used) << cases[i].what;
        used += cases[i].used ? 1 : 0;
    }
    EXPECT_EQ(pool->LoosePropCount, used);
    // The next frame follows in the stream: one frame is read.
    std::vector<uint8_t> two = frame;
    // Reading takes exactly one frame, so one is left in the stream. The count does not double
    // either, because a frame replaces the contents of the pool instead of adding to them.
    two.insert(two.end(), frame.begin(), frame.end());
    MemorySource stream(two);
    ASSERT_TRUE(ReadLoosePropRecords(*pool, stream));
    EXPECT_EQ(stream.Remaining(), kLoosePropFrameSize);
    EXPECT_EQ(pool->LoosePropCount, used);
    // A frame cut short frees every slot.
    frame.pop_back();
    // Only the very last byte is missing and the sound records at the front are complete, yet none
    // is kept. Slots filled by the previous read are freed as well, so a failed read never leaves
    // a mix of two frames.
    EXPECT_FALSE(ReadFrame(*pool, frame));
    EXPECT_EQ(pool->LoosePropCount, 0);
    for (const LooseProp& prop : pool->LooseProps)
        EXPECT_EQ(prop.inUse, 0);
}

TEST_F(LoosePropTest, ResettingTwiceThenCreatingBodiesRebuildsTheBoxes) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f);
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    builder.AddObjectAt(PlacementList::Track, def, {0, 10, 0}, 0.5f);
    Finish();
    for (int i = 0; i < 3; ++i) {
        // The crates are 10 units high and stand 20 apart, at 50, 70 and 90, so they do not touch
        // each other.
        LooseProp* prop = SpawnLooseProp(*pool, 0.0f, -1, 0, -1,
                                         {0, 50.0f + 20.0f * static_cast<float>(i), 0}, Identity(), 1.0f);
        CopyObjectStateToBody(*prop);
    }
    std::vector<uint8_t> frame(kLoosePropFrameSize);
    WriteLoosePropRecords(*pool, frame);
    ResetLooseProps(*pool, {});
    // The second reset meets a pool that is already empty and must do no harm.
    ResetLooseProps(*pool, {});
    for (const LooseProp& prop : pool->LooseProps) {
        // The body points into the shape its prop owns, so both must be cleared together; a
        // pointer left in the body would refer to a destroyed box.
        EXPECT_EQ(prop.ownedShape, nullptr);
        EXPECT_EQ(prop.body.shapes, nullptr);
    }
    EXPECT_EQ(world->bodyCount, 0);
    CreateLoosePropBodies(*pool);  // nothing in use
    EXPECT_EQ(world->bodyCount, 0);
    ASSERT_TRUE(ReadFrame(*pool, frame));
    // A frame holds no shapes, so the boxes are built again from the models here, and the bodies
    // enter the world in the same call.
    CreateLoosePropBodies(*pool);
    EXPECT_EQ(pool->LoosePropCount, 3);
    EXPECT_EQ(world->bodyCount, 3);
    for (int i = 0; i < 3; ++i) {
        const LooseProp& prop = pool->LooseProps[i];
        ASSERT_NE(prop.ownedShape, nullptr);
        EXPECT_EQ(prop.body.shapes, prop.ownedShape.get());
    }
    // Stepping makes the world use the rebuilt bodies and shapes, which the checks above only
    // compare.
    world->Step(1.0f / 30.0f);
}

}  // namespace
}  // namespace bm
