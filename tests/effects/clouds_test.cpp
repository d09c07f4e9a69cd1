// The cloud pool: budgets, spawn rules and draws, the motion rules, the
// emitters, and the replay's records of the spawns.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/random.h"
#include "tests/effects/effects_fixture.h"

namespace bm {
namespace {

using test::EffectsTest;

// Drives the shared cloud pool through spawns, timed steps, emitter firings and replay records,
// and checks the slots it leaves. Expected values are worked out here a second time, mostly in
// double precision, and random ones come from a local copy of the generator seeded with the same
// state. That copy only agrees if the draws are repeated in the order the pool takes them, so
// reordering draws on either side breaks the comparisons. Spawns take their time from clock_ and
// are also kept by recorder_, whose clouds are later encoded and rebuilt into the pool.
constexpr double kTwoPi = 6.28318530717958647692;

// The generator written out: the next 24-bit draw from a state.
uint32_t NextDraw(uint32_t& state) {
    // The product wraps at 32 bits, and that wrap is part of the sequence. The low 8 bits are
    // dropped from the result only, not from the state: state 1 becomes 52137 and the draw is 203.
    state *= 52137u;
    return state >> 8;
}
double NextFraction(uint32_t& state) {
    // Dividing by 2^24 puts the fraction in 0 up to but not including 1, and a double holds it
    // exactly.
    return static_cast<double>(NextDraw(state)) / 16777216.0;
}

// The live slots, lowest first.
std::vector<int32_t> LiveSlots() {
    std::vector<int32_t> out;
    // Scans the full capacity rather than the current budget, so a cloud placed beyond the budget
    // would show up here.
    for (int32_t i = 0; i < kCloudCapacity; ++i)
        if (Clouds.clouds[i].kind != kCloudFree) out.push_back(i);
    return out;
}

// Adds a spawn helper with defaults to the effects fixture, so a case names only the values it is
// about. The helper takes lifetime before growth, while SpawnCloud takes growth before lifetime;
// keep that in mind when passing them by position.
class CloudTest : public EffectsTest {
protected:
    // A cloud at (10, 20, 30) at the case's moment.
    void Spawn(int32_t kind, float size = 2.0f, float lifetime = 5.0f, const float* direction = nullptr,
               float growth = 1.0f) {
        static const float kNone[3] = {0.0f, 0.0f, 0.0f};
        const float p[3] = {10.0f, 20.0f, 30.0f};
        // The start time comes from clock_ through Now(), so a case that cares about it must set
        // clock_ before calling Spawn.
        SpawnCloud(Now(), p, direction != nullptr ? direction : kNone, size, growth, lifetime, 0x336699u,
                   kind);
    }
};

// 2048 divided by the race views: one view 2048, two 1024, four 512; no
// race view counts as one. Only the first budget slots are used.
TEST_F(CloudTest, TheBudgetFollowsTheRaceViews) {
    struct Case {
        int32_t views;
        int32_t budget;
    };
    // The division is a whole-number one: three views give 2048 / 3 = 682. Zero and negative
    // counts must neither divide by zero nor give a negative budget.
    for (const Case c :
         {Case{1, 2048}, Case{2, 1024}, Case{3, 682}, Case{4, 512}, Case{0, 2048}, Case{-3, 2048}}) {
        ResetEffectPools();
        ViewCount = c.views;
        // 2100 exceeds the largest budget of 2048, so the pool fills up in each case and the
        // surplus spawns must leave the count at the budget.
        for (int32_t i = 0; i < 2100; ++i)
            Spawn(kCloudSmoke);
        EXPECT_EQ(Clouds.liveCount, c.budget) << c.views << " views";
        // Together with the count this shows the live slots are exactly 0 to budget - 1, with no
        // gaps.
        EXPECT_EQ(LiveSlots().back(), c.budget - 1) << c.views << " views";
    }
    // A free slot beyond the budget is not used.
    ResetEffectPools();
    ViewCount = 2;
    for (int32_t i = 0; i < 1024; ++i)
        Spawn(kCloudSmoke);
    Clouds.clouds[1500].kind = kCloudFree;
    Clouds.clouds[3].kind = kCloudFree;
    // Slot 3 was live and slot 1500 lies beyond the 1024 filled ones, so freeing the two by hand
    // takes only one off the count.
    --Clouds.liveCount;
    Spawn(kCloudSmoke);
    // The spawn has to find the hole at 3, the only free slot inside the budget, which brings the
    // count back to 1024.
    EXPECT_NE(Clouds.clouds[3].kind, kCloudFree);
    EXPECT_EQ(Clouds.liveCount, 1024);
}

TEST_F(CloudTest, SpawnCapsLifetimeGrowthAndSizeButTheSizeOfKindSeven) {
    // Lifetime 30 and growth 20 are both over the cap of 15 and get cut, while the size of 40
    // passes for this kind.
    Spawn(kCloudFireLarge, 40.0f, 30.0f, nullptr, 20.0f);
    Spawn(kCloudFire, 40.0f);
    // These values lie under the caps and must come through unchanged.
    Spawn(kCloudSmoke, 3.0f, 4.0f, nullptr, 6.0f);
    // The pool starts empty and fills from the lowest slot, so the slots are in spawn order.
    const std::vector<int32_t> slots = LiveSlots();
    ASSERT_EQ(slots.size(), 3u);
    const Cloud& large = Clouds.clouds[slots[0]];
    EXPECT_EQ(large.startSize, 40.0f);
    EXPECT_EQ(large.lifetime, 15.0f);
    EXPECT_EQ(large.growth, 15.0f);
    EXPECT_EQ(Clouds.clouds[slots[1]].startSize, 15.0f);
    const Cloud& smoke = Clouds.clouds[slots[2]];
    EXPECT_EQ(smoke.startSize, 3.0f);
    EXPECT_EQ(smoke.lifetime, 4.0f);
    EXPECT_EQ(smoke.growth, 6.0f);
    EXPECT_EQ(Clouds.spawnTotal, 3);
}

// A kind outside 1 to 9 would leave a "free" slot counted as live.
TEST_F(CloudTest, KindsOutsideOneToNineStartNothing) {
    for (int32_t kind : {0, 10, -1, 255})
        Spawn(kind);
    // A refused kind must be turned away before anything is touched: the live count, the running
    // total and the recorder all stay as they were.
    EXPECT_EQ(Clouds.liveCount, 0);
    EXPECT_EQ(Clouds.spawnTotal, 0);
    EXPECT_TRUE(recorder_.clouds.empty());
}

// The two draws of a spawn give the start angle and the spin, the spin
// scaled by the kind; the direction is normalised and its length x 10 is
// the speed; the race clock stamps it; the recorder is handed the cloud.
TEST_F(CloudTest, SpawnDrawsAngleAndSpinAndStampsTheRaceClock) {
    struct Case {
        int32_t kind;
        double factor;
    };
    // Length 5, so the expected speed is 50 and the unit direction is (0, 0.6, 0.8).
    const float direction[3] = {0.0f, 3.0f, 4.0f};
    for (const Case c : {Case{kCloudSmoke, 1.0}, Case{kCloudWaterSpray, 5.0}, Case{kCloudFire, 0.3},
                         Case{kCloudFireLarge, 0.3}, Case{kCloudBurningPart, 1.0}}) {
        ResetEffectPools();
        // Resetting the pools does not reach the recorder. Without this the size check would fail
        // from the second case on, and entry 0 would be the cloud of an earlier case.
        recorder_.clouds.clear();
        clock_ = 7.5f;
        // A different seed for each kind, kept in a local copy that is advanced by hand alongside
        // the real generator.
        uint32_t state = 0x12345u + static_cast<uint32_t>(c.kind);
        SeedSimpleRandom(state);
        Spawn(c.kind, 2.0f, 5.0f, direction);
        // The angle takes the first draw and the spin the second.
        const auto a = static_cast<int32_t>(NextDraw(state) % 2000u);
        const auto b = static_cast<int32_t>(NextDraw(state) % 2000u);
        const Cloud& cloud = Clouds.clouds[0];
        // The draw runs from 0 to 1999, so the angle spans -2 pi to just under 2 pi; a draw of
        // 1500 gives pi.
        EXPECT_NEAR(cloud.startAngle, (a - 1000) * kTwoPi / 1000.0, 1e-5) << c.kind;
        EXPECT_EQ(cloud.angle, cloud.startAngle);
        // Before scaling the spin lies within about 0.63 rad/s either way; the factor 5 of spray
        // stretches that to about 3.14.
        EXPECT_NEAR(cloud.spin, (b - 1000) * kTwoPi / 10000.0 * c.factor, 1e-6) << c.kind;
        EXPECT_FLOAT_EQ(cloud.speed, 50.0f);
        EXPECT_FLOAT_EQ(cloud.direction[1], 0.6f);
        EXPECT_FLOAT_EQ(cloud.direction[2], 0.8f);
        EXPECT_EQ(cloud.startTime, 7.5f);
        EXPECT_EQ(cloud.colour, 0x336699u);
        ASSERT_EQ(recorder_.clouds.size(), 1u);
        // The recorded copy must already hold the drawn angle, so recording has to come after the
        // draws.
        EXPECT_EQ(recorder_.clouds[0].startAngle, cloud.startAngle);
        EXPECT_EQ(recorder_.clouds[0].kind, c.kind);
    }
}

// The position rules against the table, written out here in double
// precision, at ages 0, 0.5, 2 and 3 (gravity 12).
TEST(CloudMotion, PositionsFollowTheRuleOfTheirKind) {
    const double g = 12.0;
    const double p0[3] = {100.0, 50.0, -20.0};
    const double d[3] = {0.6, 0.0, 0.8};
    const double v = 30.0;
    auto expected = [&](int kind, double t, double size, double out[3]) {
        auto along = [&](double s) {
            for (int i = 0; i < 3; ++i)
                out[i] = p0[i] + d[i] * s;
        };
        // Constant sideways speed plus a vertical k g t^2, with no drag; a negative k falls and a
        // positive one rises. For k = -5 at age 0.5 the height is 50 - 5 x 12 x 0.25 = 35.
        auto fall = [&](double k) {
            out[0] = p0[0] + d[0] * v * t;
            out[1] = p0[1] + (d[1] * v + k * g * t) * t;
            out[2] = p0[2] + d[2] * v * t;
        };
        switch (kind) {
            case 1:
            case 4:
                // The slope at age 0 is v x 0.2 x 5 = v, so the cloud leaves at its full speed and
                // then slows as v / (1 + 5t).
                along(v * 0.2 * std::log(1.0 + 5.0 * t));
                break;
            case 3: {
                along(v * 0.2 * std::log(1.0 + 5.0 * t));
                // The two branches meet at age 2 with the same value, 1, and the same slope, 1, so
                // the drift has no jump or kink there.
                double w = t < 2.0 ? 0.25 * t * t : t - 1.0;
                // Sizes above 5 drift faster in proportion to size / 5, which is 1 at the
                // threshold. For size 8 at age 3, w goes from 2 to 3.2, a drift of 32 in x and 64
                // in y.
                if (size > 5.0) w = size * w * 0.2;
                out[0] += 10.0 * w;
                out[1] += 20.0 * w;
                break;
            }
            case 2:
            case 5:
                fall(-5.0);
                break;
            case 6:
            case 7:
                // Also starts at speed v, since 0.05 x 20 = 1, but slows four times as quickly as
                // kinds 1, 3 and 4.
                along(v * 0.05 * std::log(1.0 + 20.0 * t));
                break;
            case 8:
                fall(2.5);
                break;
            case 9:
                fall(-2.0);
                break;
        }
    };
    for (int kind = 1; kind <= 9; ++kind) {
        // One size on each side of the threshold of 5 that kind 3 switches on.
        for (double size : {2.0, 8.0}) {
            Cloud c;
            c.kind = static_cast<uint16_t>(kind);
            for (int i = 0; i < 3; ++i) {
                c.startPosition[i] = static_cast<float>(p0[i]);
                c.direction[i] = static_cast<float>(d[i]);
            }
            c.speed = static_cast<float>(v);
            c.startSize = static_cast<float>(size);
            // Age 0 must give the start position, 2 is the join of kind 3's two branches, and 3
            // lies past it.
            for (double t : {0.0, 0.5, 2.0, 3.0}) {
                double want[3];
                expected(kind, t, size, want);
                float got[3];
                CloudPositionAt(c, static_cast<float>(t), static_cast<float>(g), got);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(got[i], want[i], 1e-3 * (1.0 + std::fabs(want[i])))
                        << "kind " << kind << " size " << size << " age " << t << " axis " << i;
            }
        }
    }
}

// Without a direction: kinds 1, 4, 6 and 7 stay where they were spawned,
// kind 3 drifts, 2, 5 and 9 fall straight down, 8 rises.
TEST_F(CloudTest, AZeroDirectionGivesSpeedZero) {
    for (int32_t kind = 1; kind <= 9; ++kind)
        Spawn(kind, 2.0f, 10.0f);
    // One step takes the clouds to age 1, well inside their lifetime of 10. No owners are
    // supplied, so the pool holds only the nine spawned clouds.
    UpdateEmitters(Step(0.0f, 1.0f), EmitterOwners{});
    for (int32_t slot : LiveSlots()) {
        const Cloud& c = Clouds.clouds[slot];
        // Normalising a zero vector would divide by zero; the speed has to come out as a plain 0.
        EXPECT_EQ(c.speed, 0.0f);
        const float dx = c.position[0] - 10.0f;
        const float dy = c.position[1] - 20.0f;
        const float dz = c.position[2] - 30.0f;
        EXPECT_EQ(dz, 0.0f) << c.kind;
        switch (c.kind) {
            case 1:
            case 4:
            case 6:
            case 7:
                EXPECT_EQ(dx, 0.0f) << c.kind;
                EXPECT_EQ(dy, 0.0f) << c.kind;
                break;
            case 3:
                EXPECT_FLOAT_EQ(dx, 2.5f);  // w = 0.25 at age 1
                EXPECT_FLOAT_EQ(dy, 5.0f);
                break;
            case 8:
                EXPECT_EQ(dx, 0.0f);
                // 2.5 x gravity 12 x age 1 squared.
                EXPECT_FLOAT_EQ(dy, 30.0f);
                break;
            default:
                EXPECT_EQ(dx, 0.0f) << c.kind;
                EXPECT_LT(dy, 0.0f) << c.kind;
                break;
        }
    }
}

TEST_F(CloudTest, ACloudGoesInThePassItsAgeReachesItsLifetime) {
    Spawn(kCloudSmoke, 2.0f, 0.0f);
    // Two steps of 0.03125 add up to this lifetime exactly in binary, so the second step tests age
    // equal to lifetime without rounding.
    Spawn(kCloudSmoke, 2.0f, 0.0625f);
    EXPECT_EQ(Clouds.liveCount, 2);
    UpdateEmitters(Step(0.0f, 0.03125f), EmitterOwners{});
    EXPECT_EQ(Clouds.liveCount, 1);
    // The survivor stays in slot 1; clouds are not moved down when a lower slot empties.
    EXPECT_EQ(LiveSlots(), std::vector<int32_t>{1});
    UpdateEmitters(Step(0.0f, 0.03125f), EmitterOwners{});
    EXPECT_EQ(Clouds.liveCount, 0);
    EXPECT_EQ(Clouds.clouds[1].kind, kCloudFree);
}

TEST_F(CloudTest, TheAngleIsKeptInZeroToTwoPi) {
    Spawn(kCloudSmoke);
    Spawn(kCloudSmoke);
    Clouds.clouds[0].startAngle = -1.0f;
    Clouds.clouds[0].spin = 0.0f;
    // 6 plus half a second at 1 rad/s is 6.5, which passes 2 pi and must wrap to about 0.217. The
    // other cloud checks the wrap from below zero.
    Clouds.clouds[1].startAngle = 6.0f;
    Clouds.clouds[1].spin = 1.0f;
    UpdateEmitters(Step(0.0f, 0.5f), EmitterOwners{});
    EXPECT_NEAR(Clouds.clouds[0].angle, kTwoPi - 1.0, 1e-5);
    EXPECT_NEAR(Clouds.clouds[1].angle, 6.5 - kTwoPi, 1e-5);
}

TEST(CloudPacking, PackUnitVectorMapsMinusOneToOneOntoBytes) {
    const float v[3] = {-1.0f, 0.0f, 1.0f};
    // x sits in the lowest byte, y in the middle and z above it, each mapped as (v + 1) x 127.5
    // and rounded to nearest, so 0 becomes 128.
    EXPECT_EQ(PackUnitVector(v), 0x00FF8000u);
    const float w[3] = {0.5f, -0.5f, 0.25f};
    EXPECT_EQ(PackUnitVector(w), (static_cast<uint32_t>(159) << 16) | (64u << 8) | 191u);
}

// ---- Emitters ---------------------------------------------------------------------

// Owners of one kind for the tests: each with its nodes, its placement and
// whether it emits.
class TestOwners final : public EmitterOwnerSource {
public:
    struct Owner {
        std::vector<EmitterNode> nodes;
        EmitterPlacement placement;
        bool emits = true;
    };
    int32_t OwnerCount() const override { return static_cast<int32_t>(owners.size()); }
    // Writes at most room nodes and returns how many it wrote; the owner index must be valid, as
    // it is not checked.
    int32_t EmitterNodes(int32_t owner, EmitterNode* out, int32_t room) const override {
        const auto& nodes = owners[static_cast<size_t>(owner)].nodes;
        const int32_t n = std::min(room, static_cast<int32_t>(nodes.size()));
        std::copy_n(nodes.begin(), n, out);
        return n;
    }
    bool Placement(int32_t owner, EmitterPlacement& out) const override {
        // Counts the queries even for owners that do not emit, so a test can see firings that
        // produce no cloud. It is mutable because the interface method is const.
        ++asked;
        const Owner& o = owners[static_cast<size_t>(owner)];
        out = o.placement;
        return o.emits;
    }
    std::vector<Owner> owners;
    mutable int32_t asked = 0;
};

EmitterNode Node(float interval, float size = 2.0f) {
    EmitterNode n;
    n.size = size;
    n.interval = interval;
    n.lifetime = 3.0f;
    n.colour = 0x808080u;
    n.direction[1] = 1.0f;
    return n;
}

using EmitterTest = EffectsTest;

// Kinds in order, owners in index order, an owner's nodes in model order;
// each first firing a fraction of the interval.
TEST_F(EmitterTest, CollectionVisitsKindsOwnersAndNodesInOrder) {
    TestOwners scenario, scene, path;
    // The middle owner has no nodes, so it yields no emitter but still uses up index 1; the next
    // one must be reported as index 2.
    scenario.owners = {{{Node(1.0f)}, {}, true}, {{}, {}, true}, {{Node(2.0f)}, {}, true}};
    scene.owners = {{{Node(3.0f), Node(4.0f)}, {}, true}};
    path.owners = {{{}, {}, true}, {{Node(5.0f)}, {}, true}};
    EmitterOwners owners;
    owners.sources[kEmitterScenario] = &scenario;
    owners.sources[kEmitterSceneObject] = &scene;
    owners.sources[kEmitterPathObject] = &path;
    uint32_t state = 0xBEEF1u;
    SeedSimpleRandom(state);
    CollectEmitterDummies(owners);
    struct Want {
        uint32_t kind, index;
        float interval;
    };
    // Owner kind, owner index and interval in the expected order. The kinds jump from 1 to 4
    // because the sources between are not set.
    const Want want[] = {{0, 0, 1.0f}, {0, 2, 2.0f}, {1, 0, 3.0f}, {1, 0, 4.0f}, {4, 1, 5.0f}};
    ASSERT_EQ(Clouds.emitterCount, 5);
    for (int32_t i = 0; i < 5; ++i) {
        const EmitterRef& e = Clouds.emitters[i];
        EXPECT_EQ(e.ownerKind, want[i].kind) << i;
        EXPECT_EQ(e.ownerIndex, want[i].index) << i;
        EXPECT_EQ(e.node.interval, want[i].interval) << i;
        // One draw per emitter, taken in collection order, so a wrong visiting order would also
        // show up in these times.
        EXPECT_NEAR(e.nextTime, NextFraction(state) * static_cast<double>(want[i].interval), 1e-6) << i;
    }
}

TEST_F(EmitterTest, CollectionStopsAt2048Emitters) {
    TestOwners scene;
    scene.owners.resize(1000, {{Node(1.0f), Node(1.0f), Node(1.0f)}, {}, true});
    EmitterOwners owners;
    owners.sources[kEmitterSceneObject] = &scene;
    CollectEmitterDummies(owners);
    EXPECT_EQ(Clouds.emitterCount, kEmitterCapacity);
    // Owners 0 to 681 supply 2046 emitters, so collection ends partway through owner 682, after
    // two of its three nodes.
    EXPECT_EQ(Clouds.emitters[kEmitterCapacity - 1].ownerIndex, 682u);  // 2047 / 3
}

// A firing: the node's position and direction placed by the owner, each
// jittered by a draw, the size, the colour channels and the lifetime by
// theirs; kind 3, growth 7.
TEST_F(EmitterTest, AFiringPlacesAndJittersItsCloud) {
    TestOwners scene;
    TestOwners::Owner owner;
    EmitterNode n = Node(1.0f, 2.0f);
    n.position[0] = 1.0f;
    n.position[2] = 2.0f;
    n.direction[0] = 1.0f;
    n.direction[1] = 0.0f;
    n.colour = 0x05F080u;
    owner.nodes = {n};
    // A quarter turn about y (x goes to -z), scale 3, at (100, 0, 50).
    const float rotation[9] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    std::copy_n(rotation, 9, owner.placement.rotation);
    owner.placement.position[0] = 100.0f;
    owner.placement.position[2] = 50.0f;
    owner.placement.scale = 3.0f;
    scene.owners = {owner};
    EmitterOwners owners;
    owners.sources[kEmitterSceneObject] = &scene;
    CollectEmitterDummies(owners);
    // Makes the emitter due now, replacing the random first firing that collection gave it.
    Clouds.emitters[0].nextTime = 0.0f;

    uint32_t state = 0x7777u;
    // Seeding after the collection keeps its draw out of the sequence, so the first draw below
    // belongs to the firing.
    SeedSimpleRandom(state);
    UpdateEmitters(Step(2.0f, 0.0f), owners);
    ASSERT_EQ(Clouds.liveCount, 1);
    const Cloud& c = Clouds.clouds[0];

    // The firing draws in this order: next interval, three for the position, three for the
    // direction, size, three colour channels, lifetime.
    const double f1 = NextFraction(state);
    // The next firing counts from the step's clock of 2, not from the due time of 0, so a late
    // emitter does not catch up on missed firings.
    EXPECT_NEAR(Clouds.emitters[0].nextTime, 2.0 + (0.85 + 0.3 * f1), 1e-5);
    // The turn takes the node's (1, 0, 2) to (2, 0, -1); scaled by 3 and moved by the owner that
    // is (106, 0, 47). The jitter then adds up to 0.15 either way on each axis.
    double p[3] = {2.0 * 3.0 + 100.0, 0.0, -1.0 * 3.0 + 50.0};
    for (double& v : p)
        v += (NextFraction(state) - 0.5) * 3.0 * 0.1;
    double d[3] = {0.0, 0.0, -1.0};
    // The jitter is added to the turned unit direction before scaling, so it grows with the
    // owner's scale as the direction itself does.
    for (double& v : d)
        v = 3.0 * 0.5 * (v + (NextFraction(state) - 0.5) * 0.1);
    const double size = (0.85 + 0.3 * NextFraction(state)) * 2.0 * 3.0;
    uint32_t colour = 0;
    for (int shift : {16, 8, 0}) {
        const int channel = static_cast<int>((n.colour >> shift) & 0xFFu);
        // The jitter runs from -8 to 7, so the red channel of 5 can drop below zero; without the
        // clamp it would wrap and spoil the colour.
        const int jittered = std::clamp(channel + static_cast<int>(NextDraw(state) % 16u) - 8, 0, 255);
        colour |= static_cast<uint32_t>(jittered) << shift;
    }
    // The owner's scale enlarges the position, direction and size but not the lifetime.
    const double lifetime = (0.85 + 0.3 * NextFraction(state)) * 3.0;

    EXPECT_EQ(c.kind, kCloudEmitterSmoke);
    EXPECT_EQ(c.growth, 7.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c.startPosition[i], p[i], 1e-4) << i;
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(c.speed, length * 10.0, 1e-4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c.direction[i], d[i] / length, 1e-5) << i;
    EXPECT_NEAR(c.startSize, size, 1e-5);
    EXPECT_EQ(c.colour, colour);
    EXPECT_NEAR(c.lifetime, lifetime, 1e-5);
    EXPECT_EQ(c.startTime, 2.0f);  // stamped with the step's race clock
}

// An owner that does not emit keeps the emitter's clock running: it does
// not burst when it emits again.
TEST_F(EmitterTest, AnOwnerThatDoesNotEmitStillAdvancesItsEmitter) {
    TestOwners scene;
    scene.owners = {{{Node(1.0f)}, {}, false}};
    EmitterOwners owners;
    owners.sources[kEmitterSceneObject] = &scene;
    CollectEmitterDummies(owners);
    float clock = 0.0f;
    // 500 steps of 0.02 s make ten seconds. Intervals are at most 1.15 s, so at least eight
    // firings fall due in that time.
    for (int step = 0; step < 500; ++step, clock += 0.02f)
        UpdateEmitters(Step(clock, 0.02f), owners);
    EXPECT_EQ(Clouds.spawnTotal, 0);
    EXPECT_GE(scene.asked, 8);  // fired about every second
    // clock - 0.02 is the time of the last step, so the emitter is already scheduled beyond it.
    EXPECT_GT(Clouds.emitters[0].nextTime, clock - 0.02f);
    scene.owners[0].emits = true;
    UpdateEmitters(Step(clock, 0.02f), owners);
    UpdateEmitters(Step(clock + 0.02f, 0.02f), owners);
    // Two steps 0.02 s apart cannot both fire, as the interval is at least 0.85 s; a second cloud
    // would mean a backlog was being worked off.
    EXPECT_LE(Clouds.spawnTotal, 1);
}

TEST_F(EmitterTest, AnIntervalOfZeroFiresEveryStep) {
    TestOwners scene;
    scene.owners = {{{Node(0.0f)}, {}, true}};
    EmitterOwners owners;
    owners.sources[kEmitterSceneObject] = &scene;
    CollectEmitterDummies(owners);
    for (int step = 0; step < 5; ++step)
        UpdateEmitters(Step(0.02f * static_cast<float>(step), 0.02f), owners);
    // The next time equals the current clock, so the emitter is due again in the following step
    // but must fire only once within each.
    EXPECT_EQ(Clouds.spawnTotal, 5);
}

// After a restart every cloud is gone, the timers are 0 without a random
// draw, and once the emitters are collected again every emitter fires within
// one interval of the new start.
TEST_F(EmitterTest, ARestartFreesTheCloudsAndDrawsTheFirstFiringsAgain) {
    TestOwners scene;
    scene.owners = {{{Node(2.0f), Node(0.5f)}, {}, true}};
    EmitterOwners owners;
    owners.sources[kEmitterSceneObject] = &scene;
    CollectEmitterDummies(owners);
    for (float clock = 0.0f; clock < 30.0f; clock += 0.1f)
        UpdateEmitters(Step(clock, 0.1f), owners);
    EXPECT_GT(Clouds.liveCount, 0);
    // A timer left this high would keep the emitter silent for most of 30 seconds once the race
    // clock goes back to 0.
    EXPECT_GT(Clouds.emitters[0].nextTime, 25.0f);
    const uint32_t random = SimpleRandomState().load();
    RestartClouds();
    EXPECT_EQ(Clouds.liveCount, 0);
    EXPECT_EQ(LiveSlots().size(), 0u);
    EXPECT_EQ(Clouds.emitters[0].nextTime, 0.0f);
    EXPECT_EQ(Clouds.emitters[1].nextTime, 0.0f);
    EXPECT_EQ(SimpleRandomState().load(), random) << "the collection after it draws the first firings";
    CollectEmitterDummies(owners);
    EXPECT_LT(Clouds.emitters[0].nextTime, 2.0f);
    EXPECT_LT(Clouds.emitters[1].nextTime, 0.5f);
    // The difference is taken so that clouds spawned before the restart do not count.
    const int32_t before = Clouds.spawnTotal;
    for (float clock = 0.0f; clock <= 2.0f; clock += 0.1f)
        UpdateEmitters(Step(clock, 0.1f), owners);
    EXPECT_GE(Clouds.spawnTotal - before, 2);
}

// ---- Records ----------------------------------------------------------------------

Cloud MakeCloud(uint16_t kind) {
    Cloud c;
    c.kind = kind;
    c.startTime = 12.25f;
    c.lifetime = 4.3f;
    c.direction[0] = 0.6f;
    c.direction[1] = -0.48f;
    c.direction[2] = 0.64f;
    c.startAngle = -2.7f;
    // Each spin fits its kind's own field: spray needs the widest range and the two fires the
    // narrowest, at a finer step.
    c.spin =
        kind == kCloudWaterSpray ? 3.0f : (kind == kCloudFire || kind == kCloudFireLarge ? 0.18f : -0.55f);
    c.startSize = kind == kCloudFireLarge ? 40.0f : 6.7f;
    c.growth = 7.0f;
    c.speed = 123.456f;
    c.colour = 0xE0F0FFu;
    c.startPosition[0] = -512.5f;
    c.startPosition[1] = 33.0f;
    c.startPosition[2] = 1e5f;
    return c;
}

// Every kind comes back within its field's step; the fast spin of spray
// (up to about 3.14 rad/s) and the size 40 of large fire included.
TEST(CloudRecords, EveryKindRoundTrips) {
    for (uint16_t kind = 1; kind <= 9; ++kind) {
        const Cloud c = MakeCloud(kind);
        Cloud d;
        ASSERT_TRUE(DecodeCloudRecord(EncodeCloudRecord(c), d)) << kind;
        // The spin step follows the factor applied at spawn, 5 for spray and 0.3 for the fires, so
        // each kind uses the full range of its stored value.
        const double spinStep =
            kind == 4 ? 5.0 / 200.0 : (kind == 6 || kind == 7 ? 0.3 / 200.0 : 1.0 / 200.0);
        EXPECT_EQ(d.kind, kind);
        // Start time, start position and colour must come back exactly, whereas the other values
        // are rounded to a step.
        EXPECT_EQ(d.startTime, c.startTime);
        EXPECT_NEAR(d.lifetime, c.lifetime, 1.0 / 16.0) << kind;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(d.direction[i], c.direction[i], 1.0 / 120.0) << kind;
            EXPECT_EQ(d.startPosition[i], c.startPosition[i]);
            // A decoded cloud begins at its start position with age 0; placing it for a later time
            // is left to the rebuild.
            EXPECT_EQ(d.position[i], c.startPosition[i]);
        }
        EXPECT_NEAR(d.startAngle, c.startAngle, 1.0 / 16.0) << kind;
        EXPECT_NEAR(d.spin, c.spin, spinStep) << kind;
        EXPECT_NEAR(d.startSize, c.startSize, kind == 7 ? 0.25 : 1.0 / 16.0) << kind;
        EXPECT_NEAR(d.growth, c.growth, 1.0 / 16.0) << kind;
        EXPECT_NEAR(d.speed, c.speed, 1.0 / 16384.0) << kind;
        EXPECT_EQ(d.colour, c.colour);
        EXPECT_EQ(d.age, 0.0f);
    }
}

TEST(CloudRecords, SizesBeyondTheirFieldSaturate) {
    Cloud c = MakeCloud(kCloudFireLarge);
    c.startSize = 100.0f;
    Cloud d;
    ASSERT_TRUE(DecodeCloudRecord(EncodeCloudRecord(c), d));
    // Large fire stores its size in quarters up to 255, so the limit is 255 / 4 = 63.75.
    EXPECT_EQ(d.startSize, 63.75f);
    c = MakeCloud(kCloudSmoke);
    // -9 x 200 = -1800 lies below the lowest storable -128, so it has to stop there instead of
    // wrapping round to some other spin.
    c.spin = -9.0f;
    // Scaled by 16384 this no longer fits a signed 32-bit value and has to stop at its maximum.
    c.speed = 1e9f;
    ASSERT_TRUE(DecodeCloudRecord(EncodeCloudRecord(c), d));
    EXPECT_FLOAT_EQ(d.spin, -128.0f / 200.0f);
    EXPECT_FLOAT_EQ(d.speed, 2147483647.0f / 16384.0f);
}

TEST(CloudRecords, AKindOutsideOneToNineIsRefused) {
    for (uint32_t kind : {0u, 10u, 200u}) {
        CloudRecord r = EncodeCloudRecord(MakeCloud(kCloudSmoke));
        // Byte 19 holds the kind. The rest of the record stays valid, so the refusal can only come
        // from this byte.
        r.bytes[19] = static_cast<uint8_t>(kind);
        Cloud d;
        EXPECT_FALSE(DecodeCloudRecord(r, d)) << kind;
    }
}

// The records rebuild exactly the clouds alive at the replay time, aged and
// placed by their rule.
TEST_F(CloudTest, TheRecordsRebuildTheCloudsAliveAtATime) {
    const float up[3] = {0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 6; ++i) {
        // Kinds 1 to 6 start one second apart at 0 to 5 and live two seconds each, so a chosen
        // time meets ended, live and not yet started clouds.
        clock_ = static_cast<float>(i);
        Spawn(1 + i, 2.0f, 2.0f, up);
    }
    std::vector<CloudRecord> records;
    for (const Cloud& c : recorder_.clouds)
        records.push_back(EncodeCloudRecord(c));
    records.push_back(CloudRecord{});  // kind 0: dropped
    RebuildCloudsFromRecords(records, 3.0f, 12.0f);
    // Started at 2 (age 1) and 3 (age 0); the one of 1 ended at 3.
    ASSERT_EQ(Clouds.liveCount, 2);
    const Cloud& a = Clouds.clouds[0];
    const Cloud& b = Clouds.clouds[1];
    EXPECT_EQ(a.kind, 3);
    EXPECT_EQ(a.age, 1.0f);
    EXPECT_EQ(b.kind, 4);
    EXPECT_EQ(b.age, 0.0f);
    float want[3];
    CloudPositionAt(a, 1.0f, 12.0f, want);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(a.position[i], want[i]);
    // Guards the comparison above: it would also hold if both positions had simply stayed at the
    // start height.
    EXPECT_NE(a.position[1], 20.0f);
    EXPECT_EQ(a.angle, CloudAngleAt(a, 1.0f));
    // A time before the first start must also clear the two clouds left by the previous rebuild.
    RebuildCloudsFromRecords(records, -1.0f, 12.0f);
    EXPECT_EQ(Clouds.liveCount, 0);
}

}  // namespace
}  // namespace bm
