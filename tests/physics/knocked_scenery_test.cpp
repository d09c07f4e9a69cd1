/*
 * Checks how level objects that something runs into become loose props, and how they later stand
 * up again. The first tests place objects through a level builder, finish the level, queue kick
 * candidates by hand and run UpdateLooseProps(), which empties the candidate lists, marks
 * placements gone, fills the prop pool and reports to a recording credit. The later ones work on
 * the pool's list of knocked objects and its history of knock and restore events, which together
 * decide what stands in the race and in a replay. Placements are in game units, ten to the metre;
 * bodies are in metres.
 */
#include "physics/knocked_scenery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/collision_shape.h"
#include "physics/kickables.h"
#include "physics/level_tables.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "tests/physics/loose_prop_fixture.h"
#include "tests/support/log_capture.h"

namespace bm {
namespace {

using test::LevelBuilder;

// Records what the knocking credits.
class RecordingCredit final : public KnockCredit {
public:
    int32_t CreditedCar(const RigidBody& body) override { return body.kind == 1 ? carOfCars : carOfTraffic; }
    void CountKnockedObject(int32_t car) override { counted.push_back(car); }
    void AddDamageCaused(int32_t car, int32_t points) override { damage.push_back({car, points}); }
    void AddKnocks(int32_t car, int32_t count, float raceClock) override {
        knocks.push_back({car, count});
        lastKnockTime = raceClock;
    }

    int32_t carOfCars = 3;
    int32_t carOfTraffic = -1;
    std::vector<int32_t> counted;
    std::vector<std::pair<int32_t, int32_t>> damage;
    std::vector<std::pair<int32_t, int32_t>> knocks;
    float lastKnockTime = -1.0f;
};

// Adds bodies, kick candidates and a recording credit to the loose prop fixture. Candidates hold
// plain pointers to the bodies, so the fixture owns these until the test ends.
class KnockTest : public test::LoosePropTest {
protected:
    KnockTest() : kicks(std::make_unique<KickCandidateTable>()) { carBox.SetBox({2.0f, 2.0f, 2.0f}); }

    // A body of the given kind on a 2 m box at a position (metres).
    RigidBody& Body(int32_t kind, const Vec3& position, float mass, const Vec3& velocity = {}) {
        // Each body has its own allocation, so references and queued pointers stay valid when the
        // vector grows.
        bodies.push_back(std::make_unique<RigidBody>());
        RigidBody& body = *bodies.back();
        body.kind = kind;
        body.shapes = &carBox;
        body.position = position;
        body.mass = mass;
        body.velocity = velocity;
        body.UpdateDerived();
        return body;
    }
    // Returns the placement itself, not a copy: changes to its orientation or scale after Finish()
    // reach the level under test, and the gone flag read through it is the one the pool sets.
    LevelPlacement& Object(PlacementList list, int32_t handle) {
        std::vector<LevelPlacement>& objects = list == PlacementList::Scene   ? builder.sceneObjects
                                               : list == PlacementList::Track ? builder.trackObjects
                                                                              : builder.dynamicObjects;
        return objects[static_cast<size_t>(builder.ObjectIndex(handle))];
    }
    void Candidate(int32_t candidateClass, RigidBody* body, PlacementList list, int32_t handle) {
        // A fatal assertion in a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(
            kicks->Append(candidateClass, {body, static_cast<int32_t>(list), builder.ObjectIndex(handle)}));
    }
    // Finds the live prop made from one placement, or null. Node -1 means an object that stayed
    // whole; pieces of a broken one carry their node's number.
    LooseProp* PropOf(PlacementList list, int32_t handle, int32_t node = -1) {
        for (LooseProp& prop : pool->LooseProps) {
            if (prop.inUse != 0 && prop.sourceKind == static_cast<int16_t>(list) &&
                prop.objectIndex == builder.ObjectIndex(handle) && prop.node == node)
                return &prop;
        }
        return nullptr;
    }

    std::unique_ptr<KickCandidateTable> kicks;
    ConvexShape carBox;
    std::vector<std::unique_ptr<RigidBody>> bodies;
    RecordingCredit credit;
};

// Momentum sets the share of its points an object loses. With 10000 points, 1500 kg at 37 m/s
// (55500 kg m/s) takes 9991 and leaves 9, 37.03 m/s leaves 1, and 37.05 m/s reaches the cap and
// leaves 0. A car at rest still knocks its object loose but takes no points.
TEST_F(KnockTest, TheImpactGrowsWithTheHittersMomentumUpToOne) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 10000);
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    struct Case {
        float speed;  // m/s of a 1500 kg car
        int32_t pointsLeft;
    };
    const Case cases[] = {{37.0f, 9}, {37.03f, 1}, {37.05f, 0}, {0.0f, 10000}};
    std::vector<int32_t> handles;
    // 100 units here equal the 10 m between the cars below, so car i touches object i alone.
    for (size_t i = 0; i < std::size(cases); ++i)
        handles.push_back(
            builder.AddObjectAt(PlacementList::Scene, def, {100.0f * static_cast<float>(i), 10, 0}, 0.5f));
    Finish();
    for (size_t i = 0; i < std::size(cases); ++i) {
        RigidBody& car =
            Body(1, {10.0f * static_cast<float>(i), 1.0f, 0.5f}, 1500.0f, {cases[i].speed, 0, 0});
        Candidate(kKickByCar, &car, PlacementList::Scene, handles[i]);
    }
    UpdateLooseProps(*pool, *kicks, &credit, 12.0f);
    EXPECT_EQ(kicks->KickCandidateCounts[kKickByCar], 0);
    ASSERT_EQ(pool->LoosePropCount, static_cast<int32_t>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const LooseProp* prop = PropOf(PlacementList::Scene, handles[i]);
        ASSERT_NE(prop, nullptr) << cases[i].speed;
        EXPECT_EQ(prop->points, 10000);
        EXPECT_EQ(prop->pointsLeft, cases[i].pointsLeft) << cases[i].speed;
        EXPECT_EQ(prop->owner, 3);
        EXPECT_EQ(prop->position, Object(PlacementList::Scene, handles[i]).position);
        EXPECT_EQ(Object(PlacementList::Scene, handles[i]).gone, 1);
        // Candidates are handled in the order queued, so entry i belongs to car i; the car at rest
        // gets an entry of 0 points.
        EXPECT_EQ(credit.damage[i], std::make_pair(3, 10000 - cases[i].pointsLeft)) << cases[i].speed;
    }
    EXPECT_EQ(credit.counted.size(), std::size(cases));
    EXPECT_EQ(credit.knocks.size(), std::size(cases));
    EXPECT_EQ(credit.lastKnockTime, 12.0f);
}

// A null body stands for an explosion. There is no momentum to measure, so the impact is a fixed
// half, and nobody to credit, so the owner stays -1 and the credit hears nothing.
TEST_F(KnockTest, AnExplosionHasHalfTheImpactAndCreditsNobody) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7);
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    const int32_t handle = builder.AddObjectAt(PlacementList::Dynamic, def, {0, 10, 0}, 0.5f);
    Finish();
    Candidate(kKickByTrafficOrExplosion, nullptr, PlacementList::Dynamic, handle);
    UpdateLooseProps(*pool, *kicks, &credit, 0.0f);
    const LooseProp* prop = PropOf(PlacementList::Dynamic, handle);
    ASSERT_NE(prop, nullptr);
    // Half of 7 is 3.5; the odd number pins the rounding, with 4 points lost and 3 left.
    EXPECT_EQ(prop->pointsLeft, 3);
    EXPECT_EQ(prop->owner, -1);
    EXPECT_TRUE(credit.counted.empty());
    EXPECT_TRUE(credit.damage.empty());
    EXPECT_TRUE(credit.knocks.empty());
}

// A queued candidate is only a proposal; the update tests the shapes itself. At 3 m even the
// bounding spheres are apart (1.73 + 0.87 = 2.60 m). At 1.6 m those overlap, but the boxes reach
// only 1 + 0.5 = 1.5 m. At 1.4 m the boxes meet. That case must come last, because the object
// stays gone afterwards.
TEST_F(KnockTest, ABodyMustReachAndTouchTheObject) {
    builder.SetPropModel(0, {-5, -5, -5}, {5, 5, 5}, 8.66f, 7);
    const int16_t def = builder.AddObjectDef(0, 0, 1);
    const int32_t handle = builder.AddObjectAt(PlacementList::Track, def, {0, 10, 0}, 0.5f);
    Finish();
    struct Case {
        Vec3 position;  // metres
        bool knocked;
    };
    // The car box reaches 1 m from its centre, the crate 0.5 m.
    const Case cases[] = {
        {{3.0f, 1.0f, 0.0f}, false}, {{1.6f, 1.0f, 0.0f}, false}, {{1.4f, 1.0f, 0.0f}, true}};
    for (const Case& c : cases) {
        RigidBody& car = Body(1, c.position, 1000.0f);
        Candidate(kKickByCar, &car, PlacementList::Track, handle);
        UpdateLooseProps(*pool, *kicks, &credit, 0.0f);
        EXPECT_EQ(Object(PlacementList::Track, handle).gone != 0, c.knocked) << c.position.x;
        EXPECT_EQ(kicks->KickCandidateCounts[kKickByCar], 0);
    }
    // A gone object is not knocked twice.
    RigidBody& car = Body(1, {0, 1, 0}, 1000.0f);
    Candidate(kKickByCar, &car, PlacementList::Track, handle);
    UpdateLooseProps(*pool, *kicks, &credit, 0.0f);
    EXPECT_EQ(pool->LoosePropCount, 1);
}

// Each node becomes a prop with the node's own points, its place turned and scaled with the
// object. Loose class 4 keeps the same model in one piece.
TEST_F(KnockTest, ModelsWithNodesFallApartOnePropPerNode) {
    std::vector<PropNode> three, five;
    for (int i = 0; i < 5; ++i) {
        PropNode node =
            LevelBuilder::MakePropNode({10.0f * static_cast<float>(i), 0, 0}, {-2, -2, -2}, {2, 2, 2}, i + 1);
        if (i < 3) three.push_back(node);
        five.push_back(node);
    }
    builder.SetPropModel(0, {-5, -5, -5}, {45, 5, 5}, 25.0f, 100, three);
    builder.SetPropModel(1, {-5, -5, -5}, {45, 5, 5}, 25.0f, 100, five);
    const int16_t fence = builder.AddObjectDef(0, 0, 1);
    const int16_t longFence = builder.AddObjectDef(1, 0, 1);
    builder.objectDefs[static_cast<size_t>(longFence)].mass = 90;
    const int16_t wholeFence = builder.AddObjectDef(0, 0, 4);  // loose class 4 stays whole
    const int32_t a = builder.AddObjectAt(PlacementList::Scene, fence, {0, 10, 0}, 0.5f);
    const int32_t b = builder.AddObjectAt(PlacementList::Scene, longFence, {300, 10, 0}, 0.5f);
    const int32_t c = builder.AddObjectAt(PlacementList::Scene, wholeFence, {600, 10, 0}, 0.5f);
    Finish();
    // Fence b turned a quarter about y and scaled by 2.
    LevelPlacement& turned = Object(PlacementList::Scene, b);
    // Sine of 45 degrees in the y slot and cosine of 45 degrees in the last, the scalar one.
    turned.orientation[1] = 0.70710677f;
    turned.orientation[3] = 0.70710677f;
    turned.scale = 2.0f;
    RigidBody& carA = Body(1, {0, 1, 0}, 1000.0f);
    RigidBody& carB = Body(1, {30, 1, 0}, 1000.0f);
    RigidBody& carC = Body(1, {60, 1, 0}, 1000.0f);
    Candidate(kKickByCar, &carA, PlacementList::Scene, a);
    Candidate(kKickByCar, &carB, PlacementList::Scene, b);
    Candidate(kKickByCar, &carC, PlacementList::Scene, c);
    UpdateLooseProps(*pool, *kicks, &credit, 4.0f);
    ASSERT_EQ(pool->LoosePropCount, 3 + 5 + 1);
    for (int i = 0; i < 3; ++i) {
        const LooseProp* piece = PropOf(PlacementList::Scene, a, i);
        ASSERT_NE(piece, nullptr) << i;
        EXPECT_EQ(piece->points, i + 1);
        EXPECT_EQ(piece->position, (Vec3{10.0f * static_cast<float>(i), 10.0f, 0.0f}));
    }
    // The turned fence: node i lies 20·i units along the object's x axis,
    // which the quarter turn points along +z.
    float mass = 0.0f;
    for (int i = 0; i < 5; ++i) {
        const LooseProp* piece = PropOf(PlacementList::Scene, b, i);
        ASSERT_NE(piece, nullptr) << i;
        EXPECT_NEAR(piece->position.x, 300.0f, 1e-3f);
        EXPECT_NEAR(piece->position.z, 20.0f * static_cast<float>(i), 1e-3f);
        EXPECT_NEAR(piece->orientation.m[6], 1.0f, 1e-6f);  // the piece's x axis along +z
        EXPECT_EQ(piece->scale, 2.0f);
        mass += piece->body.mass;
    }
    // Twice the scale is 2 x 2 x 2 = 8 times the volume and mass, so the five pieces share 90 x 8
    // = 720 kg.
    EXPECT_NEAR(mass, 90.0f * 8.0f, 1e-2f);
    EXPECT_NE(PropOf(PlacementList::Scene, c), nullptr);
    for (const int32_t handle : {a, b, c})
        EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 1);
    // Three pieces count three knocks, five at most three, a whole object one.
    ASSERT_EQ(credit.knocks.size(), 3u);
    EXPECT_EQ(credit.knocks[0].second, 3);
    EXPECT_EQ(credit.knocks[1].second, 3);
    EXPECT_EQ(credit.knocks[2].second, 1);
    // The impact of a 1000 kg car at rest is 0: every point is left.
    EXPECT_EQ(credit.damage[0], std::make_pair(3, 100 - (1 + 2 + 3)));
    // Damage is the model's 100 points less what the pieces still hold. Nodes worth less than
    // their model thus yield damage without any impact: 100 - 15 = 85 here, 100 - 6 = 94 above.
    EXPECT_EQ(credit.damage[1], std::make_pair(3, 100 - (1 + 2 + 3 + 4 + 5)));
}

// A prop may be recycled between the queuing and the update, so inUse is looked at again. Owner 5
// can only come from the prop itself, since the recording credit answers 3 or -1.
TEST_F(KnockTest, CandidatesOfPropsThatAreGoneAreDropped) {
    const int16_t def = AddCrateDef();
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, def, {0, 10, 0}, 0.5f);
    Finish();
    LooseProp* prop = SpawnPiece();
    prop->position = {0, 10, 0};
    // The candidate points at the prop's body, so the new position has to be copied there first.
    CopyObjectStateToBody(*prop);
    prop->owner = 5;
    Candidate(kKickByLooseProp, &prop->body, PlacementList::Scene, handle);
    prop->inUse = 0;  // as after a reset
    UpdateLooseProps(*pool, *kicks, &credit, 0.0f);
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 0);
    // In use, the prop's owner is credited.
    prop->inUse = 1;
    Candidate(kKickByLooseProp, &prop->body, PlacementList::Scene, handle);
    UpdateLooseProps(*pool, *kicks, &credit, 0.0f);
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 1);
    ASSERT_EQ(credit.counted.size(), 1u);
    EXPECT_EQ(credit.counted[0], 5);
}

// Bodies lead and props follow: the update turns the body's metres into the prop's game units, (1,
// 2, 3) becoming (10, 20, 30). Only the awake body is counted; the resting prop loses its owner,
// and the resting flag is set for the sleeping one.
TEST_F(KnockTest, TheUpdateCopiesBodiesAndCountsTheAwake) {
    AddCrateDef();
    Finish();
    LooseProp* awake = SpawnPiece();
    LooseProp* resting = SpawnPiece();
    LooseProp* asleep = SpawnPiece();
    for (LooseProp* prop : {awake, resting, asleep}) {
        CopyObjectStateToBody(*prop);
        prop->owner = 2;
    }
    awake->body.position = {1, 2, 3};
    resting->body.sleepState = kResting;
    asleep->body.sleepState = kAsleep;
    UpdateLooseProps(*pool, *kicks, nullptr, 0.0f);
    EXPECT_EQ(pool->AwakeLoosePropCount, 1);
    EXPECT_EQ(awake->position, (Vec3{10, 20, 30}));
    EXPECT_EQ(awake->owner, 2);
    EXPECT_EQ(resting->owner, -1);
    EXPECT_EQ(resting->resting, 0);
    EXPECT_EQ(asleep->resting, 1);
}

// An object knocked at t = 0 whose prop was recycled.
TEST_F(KnockTest, ARecycledObjectComesBackOnlyFarFromTheView) {
    const int16_t def = AddCrateDef();
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, def, {0, 10, 0}, 0.5f);
    Finish();
    // The id joins list 1, the scene objects, with the index. In the history the plain id is a
    // restore, and the id with kKnockEventBit is a knock.
    const uint32_t id = KnockedId(1, builder.ObjectIndex(handle));
    Object(PlacementList::Scene, handle).gone = 1;
    ASSERT_TRUE(EnterKnockedObject(*pool, id, 0.0f));
    RestoreKnockedScenery(*pool, 25.0f, {2000.0f, 10.0f, 0.0f}, false);  // exactly 2000 away
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 1);
    EXPECT_EQ(pool->knocked.KnockedObjectCount, 1);
    RestoreKnockedScenery(*pool, 25.0f, {2001.0f, 10.0f, 0.0f}, false);
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 0);
    EXPECT_EQ(pool->knocked.KnockedObjectCount, 0);
    // The restore is added behind the knock instead of removing it, since a replay needs both ends
    // of the time the object was down.
    ASSERT_EQ(pool->knocked.KnockEventCount, 2);
    EXPECT_EQ(pool->knocked.KnockHistory[1].id, id);
    EXPECT_EQ(pool->knocked.KnockHistory[1].time, 25.0f);
    // 31 s: the knock event is older than 30 s but waits for its restore.
    RestoreKnockedScenery(*pool, 31.0f, {}, false);
    EXPECT_EQ(pool->knocked.KnockEventCount, 2);
    // At 55 s the restore of 25 s has reached 30 s, and both events go together. Dropping the
    // knock alone at 31 s would have left a restore without the knock it ends.
    RestoreKnockedScenery(*pool, 55.0f, {}, false);
    EXPECT_EQ(pool->knocked.KnockEventCount, 0);
}

TEST_F(KnockTest, ReplaysShowWhatWasDownAtTheirTime) {
    const int16_t def = AddCrateDef();
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, def, {0, 10, 0}, 0.5f);
    Finish();
    const uint32_t id = KnockedId(1, builder.ObjectIndex(handle));
    Object(PlacementList::Scene, handle).gone = 1;
    ASSERT_TRUE(EnterKnockedObject(*pool, id, 10.0f));
    // The last argument lifts the distance rule: the view is only 10 units away, and the object is
    // restored all the same.
    RestoreKnockedScenery(*pool, 20.0f, {}, true);
    struct Case {
        float time;
        int16_t gone;
    };
    // The object is down from the knock at 10 s, inclusive, to the restore at 20 s, exclusive.
    const Case cases[] = {{5.0f, 0}, {10.0f, 1}, {15.0f, 1}, {20.0f, 0}, {25.0f, 0}};
    for (const Case& c : cases) {
        RebuildKnockedSceneryForReplay(*pool, c.time);
        EXPECT_EQ(Object(PlacementList::Scene, handle).gone, c.gone) << c.time;
    }
    // Before a replay frame: the props of the last frame go, then the history
    // decides (the object's prop of the last frame does not stand it up).
    LooseProp* prop = SpawnKickedObject(*pool, 0.0f, def, 1.0f);
    prop->sourceKind = kPropFromSceneObject;
    prop->objectIndex = static_cast<int16_t>(builder.ObjectIndex(handle));
    // The last case above left the object standing, so the gone flag checked below has to come
    // from the rebuild at 15 s.
    LoosePropClocks clocks;
    clocks.replaying = true;
    clocks.replayClock = 15.0f;
    ResetLooseProps(*pool, clocks);
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 1);
    EXPECT_EQ(pool->LoosePropCount, 0);
}

// Without room in either list the object stands up at once and one line is logged, since nothing
// would remember to restore it. At 100 s, events of 90 s are 10 s old and block the history;
// events of 10 s are 90 s old and make room.
TEST_F(KnockTest, FullListsPutTheObjectBackAtOnce) {
    const int16_t def = AddCrateDef();
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, def, {0, 10, 0}, 0.5f);
    Finish();
    const uint32_t id = KnockedId(1, builder.ObjectIndex(handle));
    std::vector<std::string> lines;
    test::LogToVector log(lines);
    SetLogObserver(&log);
    struct Case {
        const char* what;
        int32_t objects;
        int32_t events;
        float eventTime;
        bool entered;
    };
    const Case cases[] = {
        {"room", 10, 10, 90.0f, true},
        {"list full", kMaxKnockedObjects, 10, 90.0f, false},
        {"history full", 10, kMaxKnockEvents, 90.0f, false},
        {"history full of old restores", 10, kMaxKnockEvents, 10.0f, true},
    };
    for (const Case& c : cases) {
        KnockedScenery& knocked = pool->knocked;
        knocked.KnockedObjectCount = c.objects;
        knocked.KnockEventCount = c.events;
        for (int32_t i = 0; i < c.events; ++i)
            knocked.KnockHistory[i] = {c.eventTime, 0x01000000u + 5u};  // restores of another object
        Object(PlacementList::Scene, handle).gone = 1;
        lines.clear();
        EXPECT_EQ(EnterKnockedObject(*pool, id, 100.0f), c.entered) << c.what;
        EXPECT_EQ(Object(PlacementList::Scene, handle).gone, c.entered ? 1 : 0) << c.what;
        EXPECT_EQ(lines.size(), c.entered ? 0u : 1u) << c.what;
        if (c.entered) {
            EXPECT_EQ(knocked.KnockedObjects[knocked.KnockedObjectCount - 1], id) << c.what;
            EXPECT_EQ(knocked.KnockHistory[knocked.KnockEventCount - 1].id, id | kKnockEventBit) << c.what;
        }
    }
    // The observer is a local of this test and must be taken out before it dies. The loop uses
    // only EXPECT checks, so a failed case still gets here.
    SetLogObserver(nullptr);
    // A restore that finds the history full withdraws the knock event.
    KnockedScenery& knocked = pool->knocked;
    knocked.KnockedObjectCount = 1;
    knocked.KnockedObjects[0] = id;
    knocked.KnockEventCount = kMaxKnockEvents;
    for (int32_t i = 0; i < kMaxKnockEvents; ++i)
        knocked.KnockHistory[i] = {90.0f, 0x01000000u + 5u};
    knocked.KnockHistory[7] = {90.0f, id | kKnockEventBit};
    RestoreKnockedScenery(*pool, 100.0f, {}, true);
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 0);
    // The restore cannot be recorded, so the knock is made void in its slot. Left as it was, it
    // would show the object down in replays from 90 s on, which the rebuild at 95 s checks.
    EXPECT_EQ(knocked.KnockHistory[7].id, kCancelledKnockEvent);
    RebuildKnockedSceneryForReplay(*pool, 95.0f);
    EXPECT_EQ(Object(PlacementList::Scene, handle).gone, 0);
}

// Props, knocked list and history are emptied together, and the props' bodies leave the physics
// world.
TEST_F(KnockTest, ARaceLoadForgetsTheKnockedObjects) {
    const int16_t def = AddCrateDef();
    const int32_t handle = builder.AddObjectAt(PlacementList::Scene, def, {0, 10, 0}, 0.5f);
    Finish();
    ASSERT_TRUE(EnterKnockedObject(*pool, KnockedId(1, builder.ObjectIndex(handle)), 3.0f));
    SpawnPiece();
    ClearLooseProps(*pool);
    EXPECT_EQ(pool->knocked.KnockedObjectCount, 0);
    EXPECT_EQ(pool->knocked.KnockEventCount, 0);
    EXPECT_EQ(pool->LoosePropCount, 0);
    EXPECT_EQ(world->bodyCount, 0);
}

}  // namespace
}  // namespace bm
