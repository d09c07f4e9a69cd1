// The objective kinds that follow another car and those that drive a
// route, with the player in car 0 and the target in car 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/objective_kinds.h"
#include "control/pursuit_objectives.h"
#include "control/race_load.h"
#include "control/route_objectives.h"
#include "roads/road_state.h"
#include "tests/control/objective_fixture.h"
#include "world/model_table.h"

namespace bm {
namespace {

// Fixture for objectives aimed at another car. A test adds an objective with Add, changes car
// state directly, then steps EvaluateObjectives and reads the objective's fields. A step is 0.25 s
// (24 of them make the 6 s of the contact test), so loop counts here stand for times, and a
// changed kStep would shift every one of them.
class PursuitTest : public test::ObjectiveFixture {
protected:
    // The target car x metres from the player along x.
    void TargetAt(float x) {
        // Body positions are in metres, while a car's Pos is in game units, ten to the metre. Both
        // heights are set to 0 as well, so a test that wants a raised target must set y after this
        // call.
        Cars()[0].Body.position = Vec3{0.0f, 0.0f, 0.0f};
        Cars()[1].Body.position = Vec3{x, 0.0f, 0.0f};
    }
    // Places the objective under the fixed name "o" and runs one step to activate it. That step
    // sees the cars as they stand now, so a test sets distances, speeds or damage after Add when
    // they should count only from the next step.
    template <class Kind>
    Kind* Add(std::unique_ptr<Kind> objective) {
        // The raw pointer is taken before the move, because the registry owns the objective
        // afterwards. It stays usable only until the objective is deleted or replaced, so tests
        // fetch a new one after DeleteAllObjectives.
        Kind* placed = objective.get();
        SetNamedObjective("o", std::move(objective));
        EvaluateObjectives(kStep, Cars());  // activated
        return placed;
    }
};

// A collision counts at once as a provisional hit and opens a one-second wait. The following
// evaluation compares the target's damage and keeps the hit only if the damage rose enough: a rise
// of 5 is accepted, a rise of 2 is taken back.
TEST_F(PursuitTest, DestroyCountsOneHitPerSecondAndTakesBackSmallOnes) {
    auto* o = Add(std::make_unique<DestroyObjective>(1, 1, 10, 4));
    NotifyObjectivesOfCollision(0, 1, 5.0f, Cars());
    // The cars are given in the opposite order here, so a pair must be recognised whichever car is
    // named first.
    NotifyObjectivesOfCollision(1, 0, 5.0f, Cars());  // within the second: not counted
    Cars()[1].Damage = 5.0f;
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->Hits, 1);
    EXPECT_EQ(o->AcceptedHits, 1);
    // Four steps of 0.25 s use up the wait, so the next collision is judged by its damage and not
    // turned away for coming too early.
    for (int32_t i = 0; i < 4; ++i)
        EvaluateObjectives(kStep, Cars());  // the second runs out
    NotifyObjectivesOfCollision(0, 1, 5.0f, Cars());
    // Damage is a running total, so 7 after the accepted 5 means a rise of 2.
    Cars()[1].Damage = 7.0f;  // a rise of only 2
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->Hits, 1);
    // A hit that is taken back also gives up its wait. With the wait at 0, the collision with car
    // 2 below can be ignored only because car 2 is not the target.
    EXPECT_EQ(o->Cooldown, 0.0f);
    NotifyObjectivesOfCollision(0, 2, 5.0f, Cars());  // not the target
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->Hits, 1);
}

TEST_F(PursuitTest, DestroyWithoutMaximumNeverFailsAndSucceedsOnTheWreck) {
    // With 0 as the maximum there is no limit to exceed and no rating, which is why Points stays 0
    // after twenty heavy hits.
    auto* o = Add(std::make_unique<DestroyObjective>(1, 1, 0, 0));
    for (int32_t i = 0; i < 20; ++i) {
        NotifyObjectivesOfCollision(0, 1, 5.0f, Cars());
        Cars()[1].Damage += 10.0f;
        // Five steps are 1.25 s, longer than the one-second wait, so each round's collision comes
        // as a separate hit.
        for (int32_t k = 0; k < 5; ++k)
            EvaluateObjectives(kStep, Cars());
    }
    EXPECT_EQ(o->State, ObjectiveState::Active);
    EXPECT_EQ(o->FillHudInfo().Points, 0);
    // Damage alone does not finish the objective, even at 200 in total; the Wrecked flag does, and
    // the success is also entered in the race's goal counters.
    Cars()[1].Wrecked = 1;
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->State, ObjectiveState::Success);
    EXPECT_EQ(RaceInfo.GoalCounters[kGoalObjectiveDestroy], 1);
}

TEST_F(PursuitTest, StopCountsAStandingTargetWithinEightRoundedMetres) {
    struct Case {
        float distance;
        float speed;
        int32_t code;
    };
    // The distance is rounded before the comparison and eight itself is outside: 7.4 m becomes 7
    // and counts, 7.5 m becomes 8 and does not. A speed of 1 is already too fast for a standing
    // target.
    const Case cases[] = {{7.4f, 0.0f, 1}, {7.5f, 0.0f, 0}, {7.4f, 1.0f, 0}};
    for (const Case& c : cases) {
        auto* o = Add(std::make_unique<StopObjective>(1, 1, 2.0f, 3.0f, 10, 4));
        TargetAt(c.distance);
        Cars()[1].Speed = c.speed;
        EvaluateObjectives(kStep, Cars());
        EXPECT_EQ(o->ResultCode, c.code) << c.distance << " " << c.speed;
        // The target car carries the same answer in BeingStopped, and it must fall back to 0 as
        // soon as the distance or the speed no longer fits.
        EXPECT_EQ(Cars()[1].BeingStopped, c.code) << c.distance << " " << c.speed;
        DeleteAllObjectives();
    }
    // Holding the stop beyond StopTime succeeds and fails the target.
    auto* o = Add(std::make_unique<StopObjective>(1, 1, 2.0f, 1.0f, 10, 4));
    TargetAt(3.0f);
    Cars()[1].Speed = 0.0f;
    // Five steps hold the stop for 1.25 s, just past the StopTime of 1 s given above.
    for (int32_t i = 0; i < 5; ++i)
        EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->State, ObjectiveState::Success);
    EXPECT_NE(Cars()[1].Flags & kCarFailed, 0u);
}

TEST_F(PursuitTest, RangeKeepsItsBoundsInclusive) {
    struct Case {
        float distance;
        int32_t code;
    };
    // The distance is rounded here too: 50.4 m becomes 50 and is still in range, 50.6 m becomes 51
    // and gives code 2, too far. A lower bound of 0 cannot be undercut, so 0.5 m is fine.
    const Case cases[] = {{50.0f, 0}, {50.4f, 0}, {50.6f, 2}, {0.5f, 0}};
    for (const Case& c : cases) {
        auto* o = Add(std::make_unique<RangeObjective>(1, 1, 0.0f, 1.0f, 50.0f, 1.0f));
        TargetAt(c.distance);
        EvaluateObjectives(kStep, Cars());
        EXPECT_EQ(o->ResultCode, c.code) << c.distance;
        DeleteAllObjectives();
    }
    // The near and far sides have their own times. At 5 m the target is under the lower bound of
    // 10, and three steps, 0.75 s, exceed the near side's 0.5 s while the far side's 5 s would be
    // nowhere near used up.
    auto* o = Add(std::make_unique<RangeObjective>(1, 1, 10.0f, 0.5f, 50.0f, 5.0f));
    TargetAt(5.0f);
    for (int32_t i = 0; i < 3; ++i)
        EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->State, ObjectiveState::Failed);
}

TEST_F(PursuitTest, ObserveFrightensByDistance) {
    struct Case {
        float distance;
        int32_t fright;
    };
    // The same 1000 points of damage caused by the player frighten the target by 20 at 100 m but
    // only by 10 at 300 m.
    const Case cases[] = {{100.0f, 20}, {300.0f, 10}};
    for (const Case& c : cases) {
        auto* o = Add(std::make_unique<ObserveObjective>(1, 1, true));
        TargetAt(c.distance);
        Cars()[0].DamageCaused = 1000;
        EvaluateObjectives(kStep, Cars());
        EXPECT_EQ(o->Fright, c.fright) << c.distance;
        // The damage goes back to 0 so that the activating step of the next case does not already
        // see it.
        Cars()[0].DamageCaused = 0;
        DeleteAllObjectives();
    }
}

// One class serves both kinds, and its last constructor argument tells them apart: true observes
// and must stay unnoticed, false merely follows.
TEST_F(PursuitTest, FollowIgnoresCollisionsAndTheSirenThatFailObserve) {
    for (const bool observe : {true, false}) {
        auto* o = Add(std::make_unique<ObserveObjective>(1, 1, observe));
        NotifyObjectivesOfCollision(0, 1, 3.0f, Cars());
        // The collision fails the objective inside the notification itself, with no evaluation in
        // between. The siren further down is polled, so it needs a step before the state changes.
        EXPECT_EQ(o->State, observe ? ObjectiveState::Failed : ObjectiveState::Active);
        DeleteAllObjectives();
        // The first objective may have failed already, so the siren is tried on a fresh one.
        o = Add(std::make_unique<ObserveObjective>(1, 1, observe));
        Cars()[0].SirenState = 1;
        EvaluateObjectives(kStep, Cars());
        EXPECT_EQ(o->State, observe ? ObjectiveState::Failed : ObjectiveState::Active);
        Cars()[0].SirenState = 0;
        DeleteAllObjectives();
    }
}

TEST_F(PursuitTest, ShootWithMinimumZeroFailsAtTheFirstMissAndCountsNoHits) {
    // A minimum of 0 allows no miss at all. Hits are then not counted by the objective, yet the
    // target car still records them in HitsTaken.
    auto* o = Add(std::make_unique<ShootObjective>(1, 1, 0, 5, 10));
    o->OnHit();
    EXPECT_EQ(o->Hits, 0);
    EXPECT_EQ(Cars()[1].HitsTaken, 1);
    o->OnMiss();
    EXPECT_EQ(o->State, ObjectiveState::Failed);
    // A failed objective also withdraws its car from the gun's targets.
    EXPECT_EQ(RaceInfo.ShootingTargets[1], 0);
}

// The box object (x -10 ... 10, z -20 ... 20) in the model table; the
// target at the origin facing +z, the player of the same size.
TEST_F(PursuitTest, ContactCountsAThirdOfItsTimeOutAndSucceedsAfterAllOfIt) {
    constexpr int32_t kBoxSlot = 4001;
    Model box;
    const float bounds[6] = {-10.0f, 0.0f, -20.0f, 10.0f, 5.0f, 20.0f};
    std::copy(bounds, bounds + 6, box.bounds);
    Models.ModelTable[kBoxSlot] = &box;
    CurrentRaceLoad().BoxObject = kBoxSlot;
    // Both cars get the same upright shape, 20 units wide and 40 long, with no rotation. This test
    // works on Pos in game units, not on the body position that TargetAt sets.
    for (const int32_t i : {0, 1}) {
        Car& car = Cars()[i];
        const float shape[6] = {-10.0f, 0.0f, -20.0f, 10.0f, 10.0f, 20.0f};
        std::copy(shape, shape + 6, car.Bounds);
        car.MountFront[0] = car.MountRear[0] = 5.0f;
        car.MountFront[2] = 10.0f;
        car.MountRear[2] = -10.0f;
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy(identity, identity + 9, car.Rot);
        car.Pos[0] = car.Pos[1] = car.Pos[2] = 0.0f;
    }
    auto* o = Add(std::make_unique<ContactObjective>(1, 1, 0.0f, 6.0f, 100.0f, 10, 4));
    EXPECT_EQ(RaceInfo.ObjectiveTargetCar, 1);
    // The player reaches from 13 to 33 along x and the target's side is at 10, so the cars drive
    // side by side with a gap of 3 units and do not touch.
    Cars()[0].Pos[0] = 23.0f;  // in the box beside the target
    // Ten steps are 2.5 s: past the first third of the 6 s, which counts the hit, but short of the
    // second third at 4 s.
    for (int32_t i = 0; i < 10; ++i)
        EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->ResultCode, 1);
    EXPECT_EQ(o->Hits, 1);  // at 2 s
    Cars()[0].Pos[0] = 60.0f;
    EvaluateObjectives(kStep, Cars());
    // Leaving the box discards the time gathered so far; contact has to be unbroken to succeed.
    EXPECT_EQ(o->ContactTime, 0.0f);
    Cars()[0].Pos[0] = -23.0f;  // the other side
    // 23 steps are 5.75 s. Had the earlier 2.5 s been kept, the objective would have succeeded by
    // now, so still being active shows that the count began again.
    for (int32_t i = 0; i < 23; ++i)
        EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(o->State, ObjectiveState::Active);
    EvaluateObjectives(kStep, Cars());  // 6 s
    EXPECT_EQ(o->State, ObjectiveState::Success);
    // One hit came from each stretch of contact. The second stretch lasted the full 6 s and still
    // added only one.
    EXPECT_EQ(o->Hits, 2);
    CurrentRaceLoad().BoxObject = -1;
    // The box is a local variable, so the table must let go of it before the test returns, or
    // later users would follow a dangling pointer.
    Models.ModelTable[kBoxSlot] = nullptr;
}

// Looks for a whole recorded line, so a differing number or a missing "stars" is no match. Neither
// the order of the calls nor repeats matter.
bool Logged(const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

// The kinds about one car show their modes on its shared combo panel (the
// bombs and shots with their targets, destroy and a rated stop with five
// stars) and take them away again; contact, observe and a range with its
// panel flag make panels of their own and close them. A bomb is an event
// of the player's that the player's box turns to.
TEST_F(PursuitTest, TheKindsAboutACarShowTheirPanels) {
    SetNamedObjective("a", std::make_unique<BombsObjective>(1, 1, 1, 3));
    SetNamedObjective("b", std::make_unique<ShootObjective>(1, 1, 1, 6, 6));
    SetNamedObjective("c", std::make_unique<DestroyObjective>(1, 1, 10, 4));
    SetNamedObjective("d", std::make_unique<StopObjective>(1, 2, 1.0f, 2.0f, 10, 4));
    SetNamedObjective("e", std::make_unique<ContactObjective>(1, 1, 1.0f, 9.0f, 120.0f, 10, 4));
    SetNamedObjective("f", std::make_unique<ObserveObjective>(1, 2, true));
    SetNamedObjective("g", std::make_unique<RangeObjective>(1, 1, 10.5f, 3.0f, 80.9f, 3.0f, 589, 590, true));
    TargetAt(40.0f);
    EvaluateObjectives(kStep, Cars());
    // This is a reference to the recorder's list, so the hide and close calls made by
    // DeleteAllObjectives below show up in it as well.
    const std::vector<std::string>& calls = hud_.panels.calls;
    // The numbers are the car, the panel mode and the maximum, with -1 where the kind has none.
    // The stop is aimed at car 2, so its mode appears on that car's panel and not on car 1's.
    EXPECT_TRUE(Logged(calls, "show 1 3 3")) << ::testing::PrintToString(calls);
    EXPECT_TRUE(Logged(calls, "show 1 4 6 stars"));
    EXPECT_TRUE(Logged(calls, "show 1 1 -1 stars"));
    EXPECT_TRUE(Logged(calls, "combo stars 1 1 5"));
    EXPECT_TRUE(Logged(calls, "show 2 2 -1 stars"));
    EXPECT_TRUE(Logged(calls, "own 0 1 stars"));  // the contact, rated
    EXPECT_TRUE(Logged(calls, "own 2 2"));        // the fright meter
    EXPECT_TRUE(Logged(calls, "own 3 1"));        // the car distance
    // Own panels are numbered from 1000 in the order they open, which makes the range's the third.
    // Its limits of 10.5 and 80.9 m are cut to whole metres, not rounded.
    EXPECT_TRUE(Logged(calls, "limits 1002 10 80"));

    EXPECT_FALSE(Objectives().ExplosionEvent[0]);
    for (auto& [name, objective] : Objectives().Active) {
        if (auto* bombs = dynamic_cast<BombsObjective*>(objective.get())) bombs->OnBombed();
    }
    EXPECT_TRUE(Objectives().ExplosionEvent[0]) << "the player's bomb went off";
    EXPECT_EQ(Cars()[1].BombCount, 1);

    DeleteAllObjectives();
    // Deleting the objectives also clears a pending bomb event, so the player's box does not keep
    // turning to a bomb that no longer has an objective.
    EXPECT_FALSE(Objectives().ExplosionEvent[0]);
    for (const char* line :
         {"hide 1 3", "hide 1 4", "hide 1 1", "hide 2 2", "close 1000", "close 1001", "close 1002"})
        EXPECT_TRUE(Logged(calls, line)) << line;
}

// Every kind that follows a car answers the target query with the car's
// position in game units, the car and its flags: the navigation (1), the
// marker model over the target (2) and the map icon (4); the range
// objective without its panel asks for the marker only, the marker
// objective by its marker kind. Before its activation a kind answers
// nothing.
TEST_F(PursuitTest, TheKindsThatFollowACarAskForTheMarkerOverIt) {
    struct Case {
        const char* kind;
        // A plain function pointer, so each case builds its objective only when its turn comes.
        // The lambdas spell out their return type because otherwise each would return a pointer to
        // its own kind, which does not fit this type.
        std::unique_ptr<Objective> (*make)();
        int32_t flags;
    };
    // The flags add up: 7 is navigation, marker and map icon together, and 6 is marker and icon
    // without navigation. Marker kinds 1 to 3 pick out one flag each, and kinds 0 and 5 both ask
    // for everything.
    const Case cases[] = {
        {"Bombs", []() -> std::unique_ptr<Objective> { return std::make_unique<BombsObjective>(1, 1, 1, 3); },
         7},
        {"DmgOpp",
         []() -> std::unique_ptr<Objective> { return std::make_unique<DmgOppObjective>(1, 1, 20, 70); }, 7},
        {"Marker 0",
         []() -> std::unique_ptr<Objective> { return std::make_unique<MarkerObjective>(1, 1, 0); }, 7},
        {"Marker 1",
         []() -> std::unique_ptr<Objective> { return std::make_unique<MarkerObjective>(1, 1, 1); }, 2},
        {"Marker 2",
         []() -> std::unique_ptr<Objective> { return std::make_unique<MarkerObjective>(1, 1, 2); }, 1},
        {"Marker 3",
         []() -> std::unique_ptr<Objective> { return std::make_unique<MarkerObjective>(1, 1, 3); }, 4},
        {"Marker 4",
         []() -> std::unique_ptr<Objective> { return std::make_unique<MarkerObjective>(1, 1, 4); }, 6},
        {"Marker 5",
         []() -> std::unique_ptr<Objective> { return std::make_unique<MarkerObjective>(1, 1, 5); }, 7},
        {"Contact",
         []() -> std::unique_ptr<Objective> {
             return std::make_unique<ContactObjective>(1, 1, 0.0f, 6.0f, 100.0f, 10, 4);
         },
         7},
        {"Destroy",
         []() -> std::unique_ptr<Objective> { return std::make_unique<DestroyObjective>(1, 1, 10, 4); }, 7},
        {"Stop",
         []() -> std::unique_ptr<Objective> {
             return std::make_unique<StopObjective>(1, 1, 1.0f, 3.0f, 10, 4);
         },
         7},
        {"Shoot",
         []() -> std::unique_ptr<Objective> { return std::make_unique<ShootObjective>(1, 1, 1, 5, 10); }, 7},
        {"Range with its panel",
         []() -> std::unique_ptr<Objective> {
             return std::make_unique<RangeObjective>(1, 1, 0.0f, 1.0f, 50.0f, 1.0f, 589, 590, true);
         },
         7},
        {"Range without",
         []() -> std::unique_ptr<Objective> {
             return std::make_unique<RangeObjective>(1, 1, 0.0f, 1.0f, 50.0f, 1.0f);
         },
         2},
        {"Observe",
         []() -> std::unique_ptr<Objective> { return std::make_unique<ObserveObjective>(1, 1, true); }, 7},
        {"Follow",
         []() -> std::unique_ptr<Objective> { return std::make_unique<ObserveObjective>(1, 1, false); }, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TargetAt(20.0f);
        Cars()[1].Body.position.y = 1.5f;
        std::unique_ptr<Objective> made = c.make();
        ObjectiveTargetPosition target;
        EXPECT_FALSE(made->GetTargetPosition(target)) << "not yet active";
        Objective* o = Add(std::move(made));
        ASSERT_EQ(o->State, ObjectiveState::Active);
        // Cleared so that the values checked next can come only from the query after activation.
        target = ObjectiveTargetPosition{};
        ASSERT_TRUE(o->GetTargetPosition(target));
        EXPECT_EQ(target.Flags, c.flags);
        EXPECT_EQ(target.Car, 1);
        // The body stands at 20 m and 1.5 m height; ten game units to the metre make that 200 and
        // 15.
        EXPECT_FLOAT_EQ(target.Position[0], 200.0f);
        EXPECT_FLOAT_EQ(target.Position[1], 15.0f);
        EXPECT_FLOAT_EQ(target.Position[2], 0.0f);
        DeleteAllObjectives();
    }
}

// ---- Routes

class RouteTest : public test::ObjectiveFixture {
protected:
    void SetUp() override {
        // The roads are global state. The base fixture is set up first and torn down last, with
        // the waypoints emptied in between so that no route leaks into another test.
        ObjectiveFixture::SetUp();
        Roads().waypoints = WaypointRoutes{};
    }
    void TearDown() override {
        Roads().waypoints = WaypointRoutes{};
        ObjectiveFixture::TearDown();
    }
    // Route 1: n points 500 units apart along z.
    void Route(int32_t n) {
        // Objectives name this route as 1 although it is stored at index 0. Three points lie at z
        // 0, 500 and 1000.
        WaypointRoutes& routes = Roads().waypoints;
        routes.routes.assign(1, WaypointRoute{});
        routes.routes[0].pointCount = static_cast<int16_t>(n);
        routes.points.assign(static_cast<size_t>(n), Waypoint{});
        for (int32_t k = 0; k < n; ++k)
            routes.points[static_cast<size_t>(k)].position[2] = 500.0f * static_cast<float>(k);
    }
    // Route objectives are tested through Pos, in game units, unlike the pursuit tests that move
    // the body in metres.
    void At(float z, float speed) {
        Cars()[0].Pos[0] = 0.0f;
        Cars()[0].Pos[1] = 0.0f;
        Cars()[0].Pos[2] = z;
        Cars()[0].Speed = speed;
    }
    // The waypoint callbacks in the order they were made, leaving out the general objective
    // callback.
    std::vector<std::string> Calls() const {
        std::vector<std::string> names;
        for (const auto& call : script_.calls)
            if (call.name != "ObjectiveCallback") names.push_back(call.name);
        return names;
    }
};

TEST_F(RouteTest, AOnePointRouteNeedsAStopAndTheFlipperTargetStays) {
    Route(1);
    // The player must be away from the route when the objective is set, because one who already
    // stands on point 0 is started at point 1.
    At(1000.0f, 0.0f);
    auto* w = static_cast<WaypointObjective*>(
        SetNamedObjective("w", std::make_unique<WaypointObjective>(1, 1, 0.0f, 0, 0)));
    At(0.0f, 20.0f);
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(w->State, ObjectiveState::Active);
    // Being on the point too fast does not complete it but tells the player to slow down.
    EXPECT_EQ(Cars()[0].SlowDownHint, 1);
    At(0.0f, 0.5f);
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(w->State, ObjectiveState::Success);
    DeleteAllObjectives();
    // Deleting the last route objective also empties the shared waypoint entries.
    EXPECT_TRUE(Roads().waypoints.entries.empty());

    Route(1);
    auto* f =
        static_cast<FlipperObjective*>(SetNamedObjective("f", std::make_unique<FlipperObjective>(1, 1)));
    At(0.0f, 30.0f);
    EvaluateObjectives(kStep, Cars());
    EvaluateObjectives(kStep, Cars());
    // The flipper needs no stop: at speed 30 each step on the point scores. With one point there
    // is nowhere to move on to, so the target keeps its place and scores again.
    EXPECT_EQ(f->Hits, 2);
    EXPECT_EQ(Roads().waypoints.entries[0].position[2], 0.0f);
}

TEST_F(RouteTest, StopTimesAndTheLeaveCallback) {
    // StopTime 0: the middle point at any speed within 160, the last one
    // needs a stop within 72.
    Route(3);
    At(-1000.0f, 0.0f);
    auto* w = static_cast<WaypointObjective*>(
        SetNamedObjective("w", std::make_unique<WaypointObjective>(1, 1, 0.0f, 0, 0)));
    // Point 1 is at z 500, so 650 is 150 away, inside the 160 allowed for a middle point.
    for (const float z : {0.0f, 650.0f}) {
        At(z, 25.0f);
        EvaluateObjectives(kStep, Cars());
    }
    EXPECT_EQ(w->Index, 2);
    At(1000.0f, 25.0f);
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(w->Index, 2);
    // A speed of 1 passes as a stop here, although the stop objective treats a target at that
    // speed as still moving.
    At(1000.0f, 1.0f);
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(w->State, ObjectiveState::Success);
    DeleteAllObjectives();
    // The callbacks of the first half are dropped so that the final comparison sees the second
    // route's alone.
    script_.calls.clear();
    // StopTime 3: 3 s standing; driving off resets the timer with one leave.
    Route(2);
    At(-1000.0f, 0.0f);
    w = static_cast<WaypointObjective*>(
        SetNamedObjective("w", std::make_unique<WaypointObjective>(1, 1, 3.0f, 0, 0)));
    At(0.0f, 0.0f);
    for (int32_t i = 0; i < 4; ++i)
        EvaluateObjectives(kStep, Cars());
    At(0.0f, 5.0f);
    EvaluateObjectives(kStep, Cars());
    EvaluateObjectives(kStep, Cars());
    // Two steps of driving leave the timer at its full 3 s: the second already waited is lost, and
    // the leave is reported once, not per step.
    EXPECT_EQ(w->Timer, 3.0f);
    At(0.0f, 0.0f);
    // Twelve steps are exactly the 3 s of standing. The sequence checked below ends with the done
    // call, and no leave comes before it.
    for (int32_t i = 0; i < 12; ++i)
        EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(w->Index, 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnWaypointEnter", "OnWaypointLeave", "OnWaypointEnter",
                                                 "OnWaypointDone"}));
}

TEST_F(RouteTest, APlayerOnPointZeroBeginsWithPointOne) {
    Route(3);
    At(5.0f, 0.0f);
    auto* w = static_cast<WaypointObjective*>(
        SetNamedObjective("w", std::make_unique<WaypointObjective>(1, 1, 0.0f, 0, 0)));
    // No evaluation has run yet, so the starting point is chosen when the objective is set.
    EXPECT_EQ(w->Index, 1);
    EXPECT_EQ(Cars()[0].NextWaypoint, 0);
    EXPECT_EQ(Roads().waypoints.entries[0].reached, 0);
    EXPECT_EQ(Roads().waypoints.entries[1].reached, 1);
}

TEST_F(RouteTest, AfterTheLastPointIsSetDoneNoPointIsRead) {
    Route(2);
    At(-1000.0f, 0.0f);
    auto* w = static_cast<WaypointObjective*>(
        SetNamedObjective("w", std::make_unique<WaypointObjective>(1, 1, 0.0f, 0, 0)));
    EvaluateObjectives(kStep, Cars());
    // The value is the index of the point that is done, so 1 on a two-point route moves Index to
    // 2, one past the end. A value of 2 names no point and is refused.
    ASSERT_TRUE(w->SetValue("SetLastWaypointDone", 1.0));
    EXPECT_EQ(w->Index, 2);
    EXPECT_FALSE(w->SetValue("SetLastWaypointDone", 2.0));
    float position[3];
    // With Index past the end the query returns false, so callers must check the result before
    // using the position.
    EXPECT_FALSE(w->GetWaypointPosition(position));
    EvaluateObjectives(kStep, Cars());  // under ASan: nothing read past the route
    // Running out of points this way does not count as success; the objective stays active.
    EXPECT_EQ(w->State, ObjectiveState::Active);
}

TEST_F(RouteTest, ANewerRouteObjectiveKeepsItsRoute) {
    Route(3);
    SetNamedObjective("a", std::make_unique<WaypointObjective>(1, 1, 0.0f, 0, 0));
    SetNamedObjective("b", std::make_unique<WaypointObjective>(2, 1, 0.0f, 0, 2));
    // Setting a name to null removes its objective. The older one goes while the newer one is in
    // use, and its removal must not clear the shared entries: the two that remain belong to "b",
    // since "a" covered three points.
    SetNamedObjective("a", nullptr);
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(Roads().waypoints.entries.size(), 2u);
    EXPECT_EQ(Objectives().RouteObjectives, 1);
}

}  // namespace
}  // namespace bm
