// The reactions against other cars: when they start and end, what the
// defensive car does (cruising away or evading beside its attacker), the
// offensive approach and ramming, and the bursts of shots.

#include "drivers/ki_defend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "drivers/ki_driver.h"
#include "platform/random.h"
#include "roads/car_roads.h"
#include "tests/drivers/ai_fixtures.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"

namespace bm {
namespace {

constexpr float kFrame = 0.04f;

// Records every shot.
class RecordingGun final : public KiGun {
public:
    struct Shot {
        int32_t shooter;
        Vec3 origin, direction;
        float range;
    };
    void FireGunShot(int32_t shooter, const float origin[3], const float direction[3], float range) override {
        shots.push_back(
            {shooter, {origin[0], origin[1], origin[2]}, {direction[0], direction[1], direction[2]}, range});
    }
    std::vector<Shot> shots;
};

// Car 0 defends itself on a straight road of 2000 units along +z (link 0
// north, link 1 south), facing north at z = 500; car 1 is the other car.
class KiDefendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::LoadNet(roads->net, dir, test::StraightRoad(2000.0f)));
        cars->NumCars = 2;
        cars->PlayerCar = 1;
        for (int32_t i = 0; i < 2; ++i) {
            Car& c = (*cars)[i];
            c.Slot = i;
            c.Active = 1;
            c.Rot[0] = c.Rot[4] = c.Rot[8] = 1.0f;
            for (int k = 0; k < 3; ++k) {
                c.Bounds[k] = k == 1 ? -5.0f : (k == 0 ? -8.0f : -20.0f);
                c.Bounds[3 + k] = -c.Bounds[k];
            }
            ResetKiDriver(*roads, c, 1.0f);
        }
        Place(0, 0.0f, 500.0f, 0.0f);
        context.FrameTime = kFrame;
        context.Gun = &gun;
        gun.shots.clear();
        SimpleRandomState() = kSimpleRandomStart;
    }
    Car& C(int32_t i) { return (*cars)[i]; }
    CarKi& Ki() { return roads->cars[0].ki; }

    // Car i at (x, z) in units, moving north at speed (m/s), on segment 0.
    void Place(int32_t i, float x, float z, float speed) {
        Car& c = C(i);
        c.Pos[0] = x;
        c.Pos[1] = 0.0f;
        c.Pos[2] = z;
        c.Vel[0] = c.Vel[1] = 0.0f;
        c.Vel[2] = speed;
        c.Speed = std::fabs(speed);
        RoadPosition& p = roads->cars[static_cast<size_t>(i)].roadPosition;
        p.segment = 0;
        p.t = z / 2000.0f;
        p.lateralOffset = x;
    }

    // Car 1 set as attacker of car 0 in a mode, with the two distances.
    void Defend(int32_t mode, float activation, float release) {
        Ki().KiDefendMode[1] = mode;
        Ki().KiDefendRange[1] = {activation, release};
    }

    void Frame() {
        goal = KiGoal{};
        goal.carSegment = 0;
        goal.carParameter = C(0).Pos[2] / 2000.0f;
        UpdateKiDefend(*roads, *cars, C(0), goal, &C(1), context);
    }

    test::TempDir dir;
    std::unique_ptr<RoadState> roads = std::make_unique<RoadState>();
    std::unique_ptr<CarArray> cars = std::make_unique<CarArray>();
    RecordingGun gun;
    KiDriverContext context;
    KiGoal goal;
};

TEST_F(KiDefendTest, AReactionStartsInsideItsActivationAndEndsOnlyBeyondItsRelease) {
    struct Case {
        const char* what;
        int32_t numCars;
        float gap;  // metres north of car 0
        bool runs;
    };
    // Activation below 20 m; the reaction already running goes on up to 50 m.
    const Case start[] = {
        {"inside", 2, 19.5f, true},
        {"at the activation distance", 2, 20.0f, false},
        {"a car beyond the race's cars", 1, 5.0f, false},
    };
    for (const Case& c : start) {
        SetUp();
        cars->NumCars = c.numCars;
        Defend(2, 20.0f, 50.0f);
        Place(1, 0.0f, 500.0f + c.gap * 10.0f, 0.0f);
        Frame();
        EXPECT_EQ(Ki().KiDefendRunMode != 0, c.runs) << c.what;
    }

    const Case release[] = {
        {"at the release distance", 2, 50.0f, true},
        {"beyond it", 2, 50.5f, false},
    };
    for (const Case& c : release) {
        SetUp();
        Ki().KiModule = kKiModuleWaypoint;
        Ki().KiTargetIndex = 7;
        Ki().KiDistance = 12.0f;
        Ki().KiFlags = 0;
        roads->cars[0].roadCosts.MaxSpeed = 33.0f;
        Defend(2, 20.0f, 50.0f);
        Place(1, 0.0f, 600.0f, 0.0f);
        Frame();
        ASSERT_EQ(Ki().KiDefendRunMode, 2) << c.what;
        EXPECT_NE(Ki().KiFlags, 0u) << c.what;  // attacking
        roads->cars[0].linkPathCount = 1;
        Place(1, 0.0f, 500.0f + c.gap * 10.0f, 0.0f);
        Frame();
        EXPECT_EQ(Ki().KiDefendRunMode != 0, c.runs) << c.what;
        if (!c.runs) {
            // Everything the reaction could have changed is back.
            EXPECT_EQ(Ki().KiModule, kKiModuleWaypoint);
            EXPECT_EQ(Ki().KiTargetIndex, 7);
            EXPECT_EQ(Ki().KiDistance, 12.0f);
            EXPECT_EQ(Ki().KiFlags, 0u);
            EXPECT_EQ(roads->cars[0].roadCosts.MaxSpeed, 33.0f);
            EXPECT_EQ(Ki().KiNoUTurn, 1);  // a waypoint car must not turn back
            EXPECT_EQ(roads->cars[0].linkPathCount, 0);
        }
    }

    // A mode cleared by the script ends the reaction at any distance.
    SetUp();
    Defend(3, 20.0f, 50.0f);
    Place(1, 0.0f, 550.0f, 0.0f);
    Frame();
    ASSERT_NE(Ki().KiDefendRunMode, 0);
    Ki().KiDefendMode[1] = 0;
    Frame();
    EXPECT_EQ(Ki().KiDefendRunMode, 0);
}

TEST_F(KiDefendTest, TheShootingCarFiresAtACarAheadOrBehindOrWhenBothStand) {
    struct Case {
        const char* what;
        float x, z;    // car 1, units
        float speed;   // both cars, m/s north
        int32_t mode;  // 2 Offensive, 3 OffensiveShoot
        int32_t shots;
    };
    const Case cases[] = {
        {"40 m dead behind", 0.0f, 100.0f, 10.0f, 3, 6},
        {"40 m dead ahead", 0.0f, 900.0f, 10.0f, 3, 6},
        {"40 m to the side", 400.0f, 500.0f, 10.0f, 3, 0},
        {"to the side, both standing", 400.0f, 500.0f, 0.0f, 3, 12},
        {"60 m behind", 0.0f, -100.0f, 10.0f, 3, 0},
        {"behind, only offensive", 0.0f, 100.0f, 10.0f, 2, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Defend(c.mode, 100.0f, 150.0f);
        Place(0, 0.0f, 500.0f, c.speed);
        Place(1, c.x, c.z, c.speed);
        Frame();
        if (c.shots == 0) {
            EXPECT_EQ(Ki().KiDefendPhase, 4) << c.what;  // approaching instead
            continue;
        }
        EXPECT_EQ(Ki().KiDefendPhase, 6) << c.what;
        EXPECT_EQ(Ki().KiDefendShots, c.shots) << c.what;
        // The first shot after a second, at the other car, from the car's
        // body position, over 100 m; then the rest of the burst.
        int frames = 1;
        while (gun.shots.empty() && frames < 100) {
            Frame();
            ++frames;
        }
        EXPECT_NEAR(static_cast<float>(frames) * kFrame, 1.0f, kFrame + 1e-4f) << c.what;
        ASSERT_EQ(gun.shots.size(), 1u) << c.what;
        const RecordingGun::Shot& shot = gun.shots[0];
        EXPECT_EQ(shot.shooter, 0);
        EXPECT_EQ(shot.range, 100.0f);
        EXPECT_NEAR(shot.origin.z, 50.0f, 1e-4f);
        const Vec3 to =
            Vec3{c.x, 0.0f, c.z - 500.0f} * (1.0f / std::sqrt(c.x * c.x + (c.z - 500.0f) * (c.z - 500.0f)));
        EXPECT_GT(Dot(shot.direction, to), 0.99f) << c.what;
        EXPECT_NEAR(Dot(shot.direction, shot.direction), 1.0f, 1e-5f);
        for (int k = 0; k < 200 && Ki().KiDefendPhase == 6; ++k)
            Frame();
        EXPECT_EQ(static_cast<int32_t>(gun.shots.size()), c.shots) << c.what;
        EXPECT_EQ(Ki().KiDefendPhase, 7) << c.what;  // cooling down
        EXPECT_EQ(Ki().KiFlags & kKiAttacking, 0u) << c.what;
    }
}

TEST_F(KiDefendTest, AnOffensiveCarRamsACarAheadAndAimsBesideOneBehind) {
    Defend(2, 100.0f, 150.0f);
    // 5 m ahead: ram, with the nitro; the car itself is the planner's target.
    Place(1, 0.0f, 550.0f, 0.0f);
    Frame();
    EXPECT_EQ(Ki().KiDefendPhase, 5);
    EXPECT_EQ(Ki().KiFlags, kKiAttacking | kKiRamming);
    EXPECT_EQ(roads->cars[0].advice.JumpSpeedAhead, 1);
    EXPECT_EQ(goal.target, &C(1).Moving);
    EXPECT_EQ(goal.targetCar, nullptr);
    EXPECT_EQ(goal.targetWithoutMargin, 1);

    // Behind, 3 m to the right: a point on the car's own road at its
    // lateral place, with the attacker's box; the attacker left out.
    roads->cars[0].advice.JumpSpeedAhead = 0;
    Place(1, 30.0f, 300.0f, 0.0f);
    Frame();
    EXPECT_EQ(Ki().KiDefendPhase, 4);
    EXPECT_EQ(Ki().KiFlags, kKiAttacking);
    EXPECT_EQ(roads->cars[0].advice.JumpSpeedAhead, 0);
    ASSERT_EQ(goal.target, &goal.kiTarget);
    EXPECT_EQ(goal.kiTarget.kind, 9);
    EXPECT_NEAR(goal.kiTarget.position.z, 500.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(goal.kiTarget.position.x), 30.0f, 1e-3f);
    EXPECT_EQ(goal.kiTarget.bounds.max.z, 20.0f);
    EXPECT_EQ(goal.targetCar, &C(1));

    // A hard contact shortens the approach to 3 s; it ends in a cool-down.
    C(0).OpponentImpact[1] = 0.7f;
    Frame();
    EXPECT_EQ(Ki().KiDefendTimer, 3.0f);
    C(0).OpponentImpact[1] = 0.0f;
    int frames = 0;
    while (Ki().KiDefendPhase != 7 && frames < 200) {
        Frame();
        ++frames;
    }
    EXPECT_NEAR(static_cast<float>(frames) * kFrame, 3.0f, kFrame + 1e-4f);
    EXPECT_EQ(Ki().KiDefendTimer, 4.0f);
}

TEST_F(KiDefendTest, ADefensiveCarCruisesOnEvadingBesideItsAttacker) {
    // No nitro in the race: no escape; one more generator step decides the side.
    Ki().KiModule = kKiModuleHunt;
    C(0).AiRole = 4;
    Defend(1, 20.0f, 50.0f);
    Place(1, -30.0f, 400.0f, 0.0f);  // 10 m behind, 3 m to the left
    const uint32_t next = SimpleRandomState().load() * kSimpleRandomMultiplier;
    Frame();
    EXPECT_EQ(Ki().KiModule, kKiModuleCruising);
    EXPECT_EQ(C(0).AiRole, 0);
    const bool away = (next & 0x800u) != 0;
    EXPECT_EQ(Ki().KiDefendPhase, away ? 3 : 2);
    EXPECT_EQ(Ki().KiFlags, (away ? kKiEvadeRight : kKiEvadeLeft) | kKiAttacking);
    // Behind: the aim lies 20 units further out on the attacker's side, its
    // box stretched back over the attacker.
    ASSERT_EQ(goal.target, &goal.kiTarget);
    EXPECT_EQ(goal.kiTarget.kind, 9);
    EXPECT_NEAR(goal.kiTarget.position.z, 500.0f, 1e-3f);
    const float across = goal.kiTarget.position.x;
    EXPECT_NEAR(std::fabs(across), 50.0f, 1e-3f);
    const MovingBounds box = goal.kiTarget.bounds;
    EXPECT_EQ(box.max.x - box.min.x, 36.0f);
    EXPECT_EQ(goal.targetCar, &C(1));
    EXPECT_EQ(goal.targetWithoutMargin, 0);

    // With the nitro allowed, in second gear with a full reserve, and bit 3
    // of the draw set: the straight road ahead is its escape, with nitro.
    SetUp();
    uint32_t seed = 1;
    while ((((seed * kSimpleRandomMultiplier) >> 8) & 0x8u) == 0)
        ++seed;
    SimpleRandomState() = seed;
    context.NitroAllowed = true;
    C(0).Gear = 2;
    C(0).NitroAmount = 1.0f;
    Defend(1, 20.0f, 50.0f);
    Place(1, 0.0f, 400.0f, 0.0f);
    Frame();
    EXPECT_EQ(Ki().KiModule, kKiModuleCruising);
    EXPECT_EQ(Ki().KiDefendPhase, 1);
    EXPECT_EQ(Ki().KiFlags, kKiEscapePath);
    EXPECT_EQ(roads->cars[0].advice.JumpSpeedAhead, 1);
    EXPECT_GT(roads->cars[0].linkPathCount, 0);
    EXPECT_EQ(roads->cars[0].routePlan.lookahead, RoutePlan::kLookahead);  // only for that one path
}

}  // namespace
}  // namespace bm
