/*
 * Tests how the physics world finds overlapping bodies, from adding boxes to the pool of pairs and
 * the contacts made from it. New bodies wait until a Step sorts them in, and a removed body's
 * pairs stay in the pool until a flush drops them. The pool looks at x and z only; height and the
 * filters matter later, when contacts are made. Pairs are named by node index with the lower one
 * first. The contact array and pair pool tests call AddContact, AddOverlapPair and
 * RemoveOverlapPair directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "physics/physics_world.h"
#include "tests/support/physics_scenes.h"

namespace bm {
namespace {

using test::PhysicsScene;

// A static box (density 0 gives no mass), moved only by the test.
RigidBody* StaticBox(PhysicsScene& scene, const Vec3& position, const Vec3& size) {
    return scene.AddBox(position, size, 0.0f);
}

// Walks the linked list of used records, which ends at a negative index, and returns the pairs as
// a set. A set swallows duplicates, so comparing its size with pairCount also shows a pair stored
// twice or a record missing from the list. Each call therefore checks the pool itself as well as
// returning its content.
std::set<std::pair<int32_t, int32_t>> PoolPairs(const PhysicsWorld& world) {
    std::set<std::pair<int32_t, int32_t>> pairs;
    int32_t previous = -1;
    for (int32_t r = world.usedPairHead; r >= 0; r = world.pairs[r].nextInList) {
        EXPECT_GT(r, previous);  // the used list runs in ascending record index
        previous = r;
        pairs.insert({world.pairs[r].lowNode, world.pairs[r].highNode});
    }
    EXPECT_EQ(static_cast<int32_t>(pairs.size()), world.pairCount);
    return pairs;
}

TEST(EndpointKey, OrdersAsTheFloats) {
    const float values[] = {-INFINITY, -1e30f, -2.0f, -1.0f, -1e-30f, -0.0f,
                            0.0f,      1e-30f, 1.0f,  2.0f,  1e30f,   INFINITY};
    // Comparing neighbours strictly is enough: the order of the whole row follows from it.
    for (size_t i = 1; i < sizeof values / sizeof values[0]; ++i)
        EXPECT_LT(EndpointKey(values[i - 1]), EndpointKey(values[i])) << values[i];
    // The two zeros get different, adjacent keys. Negative zero has only the sign bit set,
    // 0x80000000; inverting the other 31 bits gives 0xFFFFFFFF, which is -1 as a signed number.
    EXPECT_EQ(EndpointKey(-0.0f), -1);
    EXPECT_EQ(EndpointKey(0.0f), 0);
}

TEST(Broadphase, BoxesSharingAFaceArePaired) {
    PhysicsScene scene;
    StaticBox(scene, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});
    StaticBox(scene, {2.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});    // min x 1 = max x of the first
    StaticBox(scene, {4.001f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f});  // just apart from the second
    scene.world.Step(0.01f);
    // The boxes span -1 to 1, 1 to 3 and 3.001 to 5.001 in x. A shared limit counts as overlap, a
    // gap of 0.001 does not.
    EXPECT_EQ(PoolPairs(scene.world), (std::set<std::pair<int32_t, int32_t>>{{0, 1}}));
}

TEST(Broadphase, NewBodiesPairInTheirFirstStep) {
    PhysicsScene scene;
    for (int i = 0; i < 3; ++i)
        StaticBox(scene, {0.5f * static_cast<float>(i), 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(scene.world.endpointCount, 0);  // the first batch waits unsorted
    scene.world.Step(0.01f);
    // Boxes 0 and 2 span -0.5 to 0.5 and 0.5 to 1.5, so they are paired by touching alone.
    EXPECT_EQ(PoolPairs(scene.world), (std::set<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}, {1, 2}}));
    // Two more: one overlapping the old bodies, one overlapping only the other new one.
    StaticBox(scene, {0.4f, 0.0f, 0.2f}, {1.0f, 1.0f, 1.0f});
    StaticBox(scene, {-0.4f, 0.0f, 1.1f}, {1.0f, 1.0f, 1.0f});
    // Two bodies make 4 pending entries, as each brings a lower and an upper endpoint.
    EXPECT_EQ(scene.world.pendingCount, 4);
    scene.world.Step(0.01f);
    EXPECT_EQ(scene.world.pendingCount, 0);
    // Node 3 overlaps all three old boxes. Node 4 begins at z = 0.6, beyond their end at 0.5 but
    // before the end of node 3 at 0.7, so it pairs with node 3 only.
    EXPECT_EQ(PoolPairs(scene.world), (std::set<std::pair<int32_t, int32_t>>{
                                          {0, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 4}}));
}

TEST(Broadphase, RemovedNodeWaitsUntilItsPairsAreGone) {
    PhysicsScene scene;
    StaticBox(scene, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* b = StaticBox(scene, {0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    StaticBox(scene, {9.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.world.Step(0.01f);
    ASSERT_EQ(scene.world.pairCount, 1);
    scene.world.RemoveBody(b);
    EXPECT_EQ(b->nodeIndex, -1);
    // The node goes to the released list, not the free one. If it could be reused at once, the old
    // pair {0, 1} would name the new body.
    EXPECT_EQ(scene.world.releasedHead, 1);
    EXPECT_NE(scene.world.freeHead, 1);
    EXPECT_EQ(scene.world.pairCount, 1);  // until the flush
    // A far body added now takes node 1 only after the flush dropped its pairs.
    RigidBody* c = StaticBox(scene, {-9.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // Adding a body flushes the released nodes first, which is why index 1 is available and the
    // pair count falls to 0 without a step.
    EXPECT_EQ(c->nodeIndex, 1);
    EXPECT_EQ(scene.world.pairCount, 0);
    scene.world.Step(0.01f);
    EXPECT_TRUE(PoolPairs(scene.world).empty());
}

TEST(Broadphase, RemovingPendingAndUnsortedBodies) {
    PhysicsScene scene;
    RigidBody* a = StaticBox(scene, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* b = StaticBox(scene, {0.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    StaticBox(scene, {1.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.world.RemoveBody(a);  // still in the unsorted first batch
    scene.world.Step(0.01f);
    // The removed body never reaches the pool, and the other two keep the node indices they were
    // given before it left.
    EXPECT_EQ(PoolPairs(scene.world), (std::set<std::pair<int32_t, int32_t>>{{1, 2}}));
    RigidBody* d = StaticBox(scene, {0.75f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* e = StaticBox(scene, {0.8f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.world.RemoveBody(d);  // pending: cut out, e moves down
    // Only the two endpoints of e are left.
    EXPECT_EQ(scene.world.pendingCount, 2);
    scene.world.Step(0.01f);
    // The index of e is read from the body, because the node freed by a may have been taken again.
    // The set is written with that index last, so it has to be above 2.
    EXPECT_EQ(PoolPairs(scene.world),
              (std::set<std::pair<int32_t, int32_t>>{{1, 2}, {1, e->nodeIndex}, {2, e->nodeIndex}}));
    EXPECT_EQ(b->nodeIndex, 1);
}

// All sorted bodies removed while others wait pending: the pending ones and
// those added next are sorted together and paired.
TEST(Broadphase, PendingBodiesSurviveTheLastSortedOnesLeaving) {
    PhysicsScene scene;
    RigidBody* a = StaticBox(scene, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* b = StaticBox(scene, {10.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    scene.world.Step(0.01f);
    RigidBody* c = StaticBox(scene, {20.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});  // pending
    scene.world.RemoveBody(a);
    scene.world.RemoveBody(b);
    RigidBody* d = StaticBox(scene, {20.5f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* e = StaticBox(scene, {21.0f, 0.0f, 0.2f}, {1.0f, 1.0f, 1.0f});
    scene.world.Step(0.01f);
    // Three bodies with two endpoints each; the two that left must not leave any behind.
    EXPECT_EQ(scene.world.endpointCount, 6);
    // Nodes freed by a and b can be reused, so the order of the indices of c, d and e is not
    // fixed. The pool stores the lower one first, and so does this helper.
    auto pair = [](const RigidBody* x, const RigidBody* y) {
        return std::make_pair(std::min(x->nodeIndex, y->nodeIndex), std::max(x->nodeIndex, y->nodeIndex));
    };
    EXPECT_EQ(PoolPairs(scene.world),
              (std::set<std::pair<int32_t, int32_t>>{pair(c, d), pair(c, e), pair(d, e)}));
    // Writing the position is all it takes: the next step finds the new bounds and drops both
    // pairs of d. The boxes c and e still share the limit x = 20.5 and stay paired.
    d->position.x = 30.0f;
    scene.world.Step(0.01f);
    EXPECT_EQ(PoolPairs(scene.world), (std::set<std::pair<int32_t, int32_t>>{pair(c, e)}));
}

// Pairs that fail a filter make no contacts but stay in the pool.
TEST(Broadphase, FilteredPairsMakeNoContacts) {
    // Each setup departs from kTouching in one respect, so a failing case points to one filter.
    enum Setup { kTouching, kBothStatic, kBothAsleep, kStaticAndAsleep, kSameOwner, kMaskOneWay, kDisabled };
    struct Case {
        const char* what;
        Setup setup;
        bool contacts;
    };
    const Case cases[] = {
        {"plain", kTouching, true},
        {"two static bodies", kBothStatic, false},
        {"two sleeping bodies", kBothAsleep, false},
        {"static and sleeping", kStaticAndAsleep, false},
        {"same collision owner", kSameOwner, false},
        {"mask matches one way only", kMaskOneWay, false},
        {"one disabled", kDisabled, false},
    };
    for (const Case& c : cases) {
        PhysicsScene scene;
        scene.world.gravity = {};
        // Density 0 makes a static body. In the mixed case only a is static, while b has mass and
        // is put to sleep.
        const float density = (c.setup == kBothStatic || c.setup == kStaticAndAsleep) ? 0.0f : 100.0f;
        RigidBody* a = scene.AddBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, density);
        // The boxes are 1 high and 0.99 apart, an overlap of 0.01, so without a filter they make
        // contact.
        RigidBody* b =
            scene.AddBox({0.0f, 2.99f, 0.0f}, {1.0f, 1.0f, 1.0f}, c.setup == kBothStatic ? 0.0f : 100.0f);
        switch (c.setup) {
            case kBothAsleep:
                a->sleepState = b->sleepState = kAsleep;
                break;
            case kStaticAndAsleep:
                b->sleepState = kAsleep;
                break;
            case kSameOwner:
                a->collisionOwner = b->collisionOwner = 7;
                break;
            case kMaskOneWay:
                // The mask of b, 1, does not contain the group of a, 2. One refusal is enough,
                // even when the other direction matches.
                a->collisionGroup = 2;
                b->collisionMask = 1;
                break;
            case kDisabled:
                b->enabled = 0;
                break;
            default:
                break;
        }
        scene.world.Step(0.01f);
        EXPECT_EQ(scene.world.contactCount > 0, c.contacts) << c.what;
        // The overlap itself is unchanged by the filters, so the pair must still be there for
        // later steps, when a body may wake or be enabled.
        EXPECT_EQ(scene.world.pairCount, 1) << c.what;
        EXPECT_EQ(a->contactPairCount, c.contacts ? 1 : 0) << c.what;
    }
}

TEST(Broadphase, SensorTouchesWithoutContacts) {
    PhysicsScene scene;
    scene.world.gravity = {};
    RigidBody* sensor = scene.AddBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    RigidBody* other = scene.AddBox({0.0f, 2.9f, 0.0f}, {1.0f, 1.0f, 1.0f});
    sensor->sensor = 1;
    sensor->sensorMask = other->collisionGroup;
    scene.world.Step(0.01f);
    EXPECT_EQ(scene.world.contactCount, 0);
    EXPECT_EQ(sensor->sensorTouched, 1);
    // The touch is noted on the sensor only, not on the body that entered it.
    EXPECT_EQ(other->sensorTouched, 0);
    // Both bodies count the pair although contactCount is 0, so this counter also covers sensor
    // touches and does not prove that contacts exist.
    EXPECT_EQ(sensor->contactPairCount, 1);
    EXPECT_EQ(other->contactPairCount, 1);
    EXPECT_EQ(other->velocity, Vec3{});  // nothing pushed it
}

// A body that passes through a group makes no contacts with its bodies and
// notes the overlap; with the flag cleared the same pair collides, and a
// group outside the mask collides all along (the mask of a car just put
// down).
TEST(Broadphase, APassingBodyMakesNoContactsWithTheGroupsItPassesThrough) {
    struct Case {
        const char* what;
        uint8_t passThrough;
        uint32_t otherGroup;
        bool contacts;
    };
    // Every group except 0x04, 0x40 and 0x80. A placed body therefore passes through 0x01 and 0x10
    // but collides with the other two groups used below.
    const uint32_t mask = ~uint32_t{0x04u | 0x40u | 0x80u};
    const Case cases[] = {
        {"another car", 1, 0x01u, false},      {"a trailer", 1, 0x10u, false},
        {"the level's group", 1, 0x04u, true}, {"a named object", 1, 0x40u, true},
        {"the flag cleared", 0, 0x01u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsScene scene;
        scene.world.gravity = {};
        RigidBody* placed = scene.AddBox({0.0f, 2.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        RigidBody* other = scene.AddBox({0.0f, 2.9f, 0.0f}, {1.0f, 1.0f, 1.0f});
        other->collisionGroup = c.otherGroup;
        placed->passThrough = c.passThrough;
        placed->passThroughMask = mask;
        scene.world.Step(0.01f);
        EXPECT_EQ(scene.world.contactCount > 0, c.contacts);
        // The boxes overlap by 0.1 in height, so a contact pushes the other body away; with no
        // contact and no gravity its velocity stays exactly zero.
        EXPECT_EQ(other->velocity == Vec3{}, !c.contacts);
        // The overlap is noted until the next step's detection (the race
        // rules read it after the step: a trailer still inside a body).
        EXPECT_EQ(placed->passedThrough, c.contacts ? 0 : 1);
        // Only the body that carries the flag notes the overlap.
        EXPECT_EQ(other->passedThrough, 0);
    }
}

class ContactArrayTest : public ::testing::Test {
protected:
    // Puts three boxes far apart, so that none touch, and lets one step bring them into the world.
    // The contacts are then reset, so each test's first AddContact fills record 0. The order of
    // adding matters: a gets node 0 and b node 1, which OneLinkPerPartner expects.
    void SetUp() override {
        scene.world.gravity = {};
        a = scene.AddBox({0.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        b = scene.AddBox({3.0f, 5.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        ground = scene.AddBox({0.0f, -5.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.0f);
        scene.world.Step(0.01f);
        scene.world.ResetContacts();
    }
    PhysicsScene scene;
    RigidBody* a = nullptr;
    RigidBody* b = nullptr;
    RigidBody* ground = nullptr;
};

TEST_F(ContactArrayTest, DepthIsClamped) {
    PhysicsWorld& world = scene.world;
    ASSERT_TRUE(world.AddContact(0x55000000u, a, b, {}, {1, 0, 0}, -3.0f));
    ASSERT_TRUE(world.AddContact(0x55000000u, a, b, {}, {1, 0, 0}, 0.2f));
    // Depth is negative for penetration and kept between -1 and 0: -3 becomes -1, and a gap of 0.2
    // becomes 0.
    EXPECT_EQ(world.contacts[0].depth, -1.0f);
    EXPECT_EQ(world.contacts[1].depth, 0.0f);
}

TEST_F(ContactArrayTest, StaticOrPassiveFirstBodyIsSwapped) {
    PhysicsWorld& world = scene.world;
    ASSERT_TRUE(world.AddContact(0x25000123u, ground, a, {1, 2, 3}, {0, 1, 0}, -0.1f));
    const Contact& c = world.contacts[0];
    EXPECT_EQ(c.bodyA, a);
    EXPECT_EQ(c.bodyB, ground);
    EXPECT_EQ(c.normal, (Vec3{0, -1, 0}));
    // The two top hex digits, one for each body, change places with the bodies, 0x25 to 0x52,
    // while the lower 24 bits stay. The normal is negated for the same reason: it is given
    // relative to the order of the bodies.
    EXPECT_EQ(c.featureCode, 0x52000123u);
    EXPECT_EQ(c.lowNode, -1);  // not between two dynamic bodies: not linked

    b->passive = 1;
    ASSERT_TRUE(world.AddContact(0x55000000u, b, a, {}, {1, 0, 0}, -0.1f));
    EXPECT_EQ(world.contacts[1].bodyA, a);
    // A passive body is swapped to second place and then replaced by null, so readers of bodyB
    // must expect null there.
    EXPECT_EQ(world.contacts[1].bodyB, nullptr);
    EXPECT_EQ(world.contacts[1].normal, (Vec3{-1, 0, 0}));

    // Two passive bodies leave nothing to solve.
    a->passive = 1;
    // Returns true although nothing is stored, so true does not mean that a new record exists; the
    // count below stays at 2.
    ASSERT_TRUE(world.AddContact(0x55000000u, a, b, {}, {1, 0, 0}, -0.1f));
    EXPECT_EQ(world.contactCount, 2);
}

TEST_F(ContactArrayTest, OneLinkPerPartner) {
    PhysicsWorld& world = scene.world;
    ASSERT_TRUE(world.AddContact(0x55000000u, b, a, {}, {1, 0, 0}, -0.1f));
    ASSERT_TRUE(world.AddContact(0x55000000u, a, b, {}, {1, 0, 0}, -0.1f));
    EXPECT_EQ(world.contacts[0].lowNode, 0);
    EXPECT_EQ(world.contacts[0].highNode, 1);
    EXPECT_EQ(world.contacts[1].lowNode, 0);
    // Both chains hold contact 0 alone. The second contact joins the same two bodies and is stored
    // with its nodes but not linked, so a walk along a chain meets each partner once.
    EXPECT_EQ(world.nodes[0].lowContacts, 0);
    EXPECT_EQ(world.nodes[1].highContacts, 0);
    EXPECT_EQ(world.contacts[0].nextLowLink, -1);
    EXPECT_EQ(world.contacts[0].nextHighLink, -1);
}

TEST(PairPool, GrowsTo3072AtThe2049thPair) {
    PhysicsWorld world;
    for (int32_t i = 0; i < 2049; ++i) {
        // i / 97 runs from 0 to 21 and i % 97 + 200 from 200 to 296. Together they identify i, so
        // no pair repeats, and the two ranges never meet, so no node is paired with itself.
        world.AddOverlapPair(i % 97 + 200, i / 97);  // distinct pairs, given in either order
        // After i = 2047 the pool holds 2048 pairs and is exactly full. It must grow only when the
        // next one arrives, by half to 3072.
        if (i == 2047) {
            EXPECT_EQ(world.pairCapacity, 2048);
        }
    }
    EXPECT_EQ(world.pairCapacity, 3072);
    EXPECT_EQ(world.pairCount, 2049);
    // Record 5 was added as (205, 0) and is stored with the lower node first.
    EXPECT_EQ(world.pairs[5].lowNode, 0);
    EXPECT_EQ(world.pairs[5].highNode, 205);
    world.RemoveOverlapPair(3, 4);  // not in the pool
    EXPECT_EQ(world.pairCount, 2049);
    // Takes out the 1025 even-numbered records, leaving 2049 - 1025 = 1024. They are named in the
    // opposite order from the one used for adding, which must not matter.
    for (int32_t i = 0; i < 2049; i += 2)
        world.RemoveOverlapPair(i / 97, i % 97 + 200);
    EXPECT_EQ(world.pairCount, 1024);
    EXPECT_EQ(world.freePairHead, 0);  // the lowest free record is reused first
    world.AddOverlapPair(1, 2);
    EXPECT_EQ(world.pairs[0].lowNode, 1);
    // The new pair takes record 0 and becomes the head, because the used list is kept in ascending
    // index and not in order of arrival.
    EXPECT_EQ(world.usedPairHead, 0);
    // Removing the odd-numbered records leaves just the pair (1, 2), which is then removed as (2,
    // 1).
    for (int32_t i = 1; i < 2049; i += 2)
        world.RemoveOverlapPair(i % 97 + 200, i / 97);
    world.RemoveOverlapPair(2, 1);
    EXPECT_EQ(world.pairCount, 0);
    EXPECT_EQ(world.usedPairHead, -1);
}

// Random adds, moves and removes: the pool always holds exactly the pairs
// whose boxes overlap in x and z (touching counts).
TEST(Broadphase, PairsMatchABruteForceOverlap) {
    // The fixed seed repeats the same sequence on each run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(55);
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(rng() % 1000003u) / 1000003.0f;
    };
    PhysicsScene scene;
    std::vector<RigidBody*> live;
    for (int round = 0; round < 120; ++round) {
        const int adds = static_cast<int>(rng() % 6u);
        for (int i = 0; i < adds; ++i) {
            live.push_back(StaticBox(scene, {uniform(-10, 10), uniform(-10, 10), uniform(-10, 10)},
                                     {uniform(0.5f, 4.0f), uniform(0.5f, 4.0f), uniform(0.5f, 4.0f)}));
        }
        for (RigidBody* body : live) {
            if (rng() % 3u == 0) {
                // Only x and z move. Height is random from the start and has no say in the
                // expected pairs, so a pool that looked at y would fail here.
                body->position += Vec3{uniform(-0.8f, 0.8f), 0.0f, uniform(-0.8f, 0.8f)};
            }
        }
        const int removes = live.empty() ? 0 : static_cast<int>(rng() % 4u);
        for (int i = 0; i < removes && !live.empty(); ++i) {
            const size_t k = rng() % live.size();
            scene.world.RemoveBody(live[k]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        }
        // One step follows the adds, moves and removes together, so the update has to cope with
        // all three at once. A body may even be added and removed in the same round, before it was
        // ever sorted.
        scene.world.Step(0.01f);
        std::set<std::pair<int32_t, int32_t>> expected;
        for (size_t i = 0; i < live.size(); ++i) {
            for (size_t j = i + 1; j < live.size(); ++j) {
                const RigidBody& p = *live[i];
                const RigidBody& q = *live[j];
                // The bounds are read after the step, which brings them up to date with the moved
                // positions. The comparisons include equality, so boxes that just touch are
                // expected as pairs.
                if (p.boundsMin.x <= q.boundsMax.x && q.boundsMin.x <= p.boundsMax.x &&
                    p.boundsMin.z <= q.boundsMax.z && q.boundsMin.z <= p.boundsMax.z) {
                    expected.insert({std::min(p.nodeIndex, q.nodeIndex), std::max(p.nodeIndex, q.nodeIndex)});
                }
            }
        }
        // ASSERT ends the test at the first wrong round; later rounds would only repeat the error.
        ASSERT_EQ(PoolPairs(scene.world), expected) << "round " << round;
        ASSERT_EQ(scene.world.bodyCount, static_cast<int32_t>(live.size()));
    }
    // Guards against boxes so sparse that empty sets matched empty sets.
    EXPECT_GT(scene.world.pairCount, 10);
}

}  // namespace
}  // namespace bm
