// The objective book (names, replacement, settling, the step's walk, the
// collision notices and their callbacks), the counting and limit kinds with
// their ladders, and the mission goals checked during the race.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "control/mission_goals.h"
#include "control/objective_kinds.h"
#include "control/objectives.h"
#include "race/race_info.h"
#include "race/race_setup.h"
#include "race/race_state.h"
#include "tests/control/objective_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// A kind whose decisions the test makes: it counts its updates and
// collisions, and can decide itself inside either.
class ProbeObjective final : public Objective {
public:
    // `goal` and `reached` are fixed for the probe's life: GoalIndex() and IsReached() hand them
    // back unchanged, so a test picks the answers a settlement gets before the objective enters
    // the book.
    ProbeObjective(int32_t callback, int32_t goal, bool reached)
        : Objective(callback), goal_(goal), reached_(reached) {}
    void Activate() override { MakeActive(); }
    void Update(float) override {
        // Counted before Fail(), because the callback Fail() raises may take this very objective
        // out of the book. Nothing of the probe is touched after that call, and the deciding
        // update is still in the count.
        ++updates;
        if (failInUpdate) Fail();
    }
    // Neither the cars nor the impact are looked at, so a threshold seen in a test belongs to
    // NotifyObjectivesOfCollision and not to the probe.
    void OnCollision(int32_t, int32_t, float) override {
        ++collisions;
        if (failOnCollision) Fail();
    }
    int32_t GoalIndex() const override { return goal_; }
    int32_t TypeId() const override { return kObjectiveEscape; }
    bool IsReached() const override { return reached_; }
    int32_t updates = 0;
    int32_t collisions = 0;
    bool failInUpdate = false;
    bool failOnCollision = false;

private:
    int32_t goal_;
    bool reached_;
};

using ObjectivesTest = test::ObjectiveFixture;

// The script's record also holds calls of other names, such as "OnFailure", so the size of `calls`
// would not do as a count.
int32_t CallbacksOf(const test::RecordingMissionScript& script) {
    int32_t n = 0;
    for (const auto& call : script.calls)
        n += call.name == "ObjectiveCallback" ? 1 : 0;
    return n;
}

// The two kinds settle in opposite ways when replaced undecided: a damage limit that still holds
// counts as kept, an escape that has not happened counts as failed.
TEST_F(ObjectivesTest, ReplacementSettlesTheOldObjectiveByItsKindWithoutACallback) {
    struct Case {
        const char* what;
        std::unique_ptr<Objective> (*make)();
        ObjectiveState settled;
    };
    const Case cases[] = {
        {"DmgPlayer", [] { return std::unique_ptr<Objective>(new DmgPlayerObjective(5, 10, 60)); },
         ObjectiveState::Success},
        {"Escape", [] { return std::unique_ptr<Objective>(new EscapeObjective(5, 1)); },
         ObjectiveState::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `old` stays readable after the replacement below: a replaced objective moves to the
        // Retired list and is deleted only by a later EvaluateObjectives.
        Objective* old = SetNamedObjective("goal", c.make());
        old->Listed = 1;
        EvaluateObjectives(kStep, Cars());
        ASSERT_EQ(old->State, ObjectiveState::Active);
        // Emptied here so that the count of zero below speaks for the replacement alone.
        script_.calls.clear();
        SetNamedObjective("goal", std::make_unique<ProbeObjective>(6, -1, true));
        EXPECT_EQ(old->State, c.settled);
        EXPECT_EQ(CallbacksOf(script_), 0);
        ASSERT_FALSE(setup_->ObjectiveResults.empty());
        // `setup_` lives for the whole test, so the second case appends to the results of the
        // first; back() is the entry of the current case.
        EXPECT_EQ(setup_->ObjectiveResults.back().Decided, 1);
        EXPECT_EQ(setup_->ObjectiveResults.back().Succeeded, c.settled == ObjectiveState::Success ? 1 : 0);
        DeleteAllObjectives();
    }
}

// "a" is walked before "b", so the deletion happens with an entry still to visit.
TEST_F(ObjectivesTest, ACallbackThatDeletesItsOwnObjectiveLeavesTheWalkSound) {
    auto* probe =
        static_cast<ProbeObjective*>(SetNamedObjective("a", std::make_unique<ProbeObjective>(3, -1, true)));
    auto* next =
        static_cast<ProbeObjective*>(SetNamedObjective("b", std::make_unique<ProbeObjective>(4, -1, true)));
    EvaluateObjectives(kStep, Cars());
    // Set only after a first step, so both probes have one update behind them when "a" fails in
    // the second.
    probe->failInUpdate = true;
    script_.onObjectiveCallback = [](const std::string& name, int32_t) { SetNamedObjective(name, nullptr); };
    EvaluateObjectives(kStep, Cars());  // under ASan: the deleted objective is not touched after the step
    // From here `probe` points to a deleted object; only the book and the script's record may be
    // asked about it.
    EXPECT_EQ(FindObjective("a"), nullptr);
    // One update for each EvaluateObjectives call: the erasure of "a" neither skipped "b" nor
    // visited it twice.
    EXPECT_EQ(next->updates, 2);
    EXPECT_TRUE(Objectives().Retired.empty());
    // The callback number of "a" is given back with its deletion, while the 4 of "b" is still in
    // use.
    EXPECT_EQ(script_.released, std::vector<int32_t>{3});
}

TEST_F(ObjectivesTest, SucceedTwiceCallsOnceAndFailAfterSucceedRecordsNothingNew) {
    Objective* o = SetNamedObjective("x", std::make_unique<ProbeObjective>(2, kGoalObjectiveStop, true));
    o->Listed = 1;
    EvaluateObjectives(kStep, Cars());
    o->Succeed();
    o->Succeed();
    EXPECT_EQ(CallbacksOf(script_), 1);
    EXPECT_EQ(RaceInfo.GoalCounters[kGoalObjectiveStop], 1);
    EXPECT_EQ(setup_->ObjectiveResults.size(), 1u);
    // The late failure does change the state and raises a second callback, but the goal counter
    // and the result list keep what the first decision wrote.
    o->Fail();
    EXPECT_EQ(o->State, ObjectiveState::Failed);
    ASSERT_EQ(CallbacksOf(script_), 2);
    EXPECT_EQ(script_.calls.back().args[1].integer, 3);
    EXPECT_EQ(script_.calls.back().args[3].text, "x");
    EXPECT_EQ(RaceInfo.GoalCounters[kGoalObjectiveStop], 1);
    EXPECT_EQ(setup_->ObjectiveResults.size(), 1u);
}

// The bound is inclusive: 0.59 leaves no trace at all, 0.6 reaches the objectives and is stored
// with both cars, each under the other's slot. No EvaluateObjectives runs first, so a notice does
// not wait for one.
TEST_F(ObjectivesTest, CollisionsArePassedOnFromAnImpactOf0_6) {
    auto* probe =
        static_cast<ProbeObjective*>(SetNamedObjective("p", std::make_unique<ProbeObjective>(1, -1, true)));
    NotifyObjectivesOfCollision(0, 1, 0.59f, Cars());
    EXPECT_EQ(probe->collisions, 0);
    EXPECT_EQ(Cars()[0].OpponentImpact[1], 0.0f);
    NotifyObjectivesOfCollision(0, 1, 0.6f, Cars());
    EXPECT_EQ(probe->collisions, 1);
    EXPECT_FLOAT_EQ(Cars()[0].OpponentImpact[1], 0.6f);
    EXPECT_FLOAT_EQ(Cars()[1].OpponentImpact[0], 0.6f);
}

TEST_F(ObjectivesTest, ACollisionCallbackMayDeleteTwoObjectives) {
    auto* first =
        static_cast<ProbeObjective*>(SetNamedObjective("a", std::make_unique<ProbeObjective>(1, -1, true)));
    SetNamedObjective("b", std::make_unique<ProbeObjective>(2, -1, true));
    EvaluateObjectives(kStep, Cars());
    // The first entry of the walk fails, and its callback removes both that entry and the one the
    // walk would visit next.
    first->failOnCollision = true;
    script_.onObjectiveCallback = [](const std::string&, int32_t) {
        SetNamedObjective("a", nullptr);
        SetNamedObjective("b", nullptr);
    };
    NotifyObjectivesOfCollision(0, 1, 5.0f, Cars());  // under ASan: no entry is read after its erasure
    EXPECT_TRUE(Objectives().Active.empty());
    // A collision notice leaves the retired objectives alone; the following EvaluateObjectives
    // deletes them. Clearing them inside the notice would free an objective whose OnCollision is
    // still running.
    EXPECT_EQ(Objectives().Retired.size(), 2u);
    EvaluateObjectives(kStep, Cars());
    EXPECT_TRUE(Objectives().Retired.empty());
}

TEST_F(ObjectivesTest, CallbacksRaisedInThePhysicsStepGoOutAfterItInOrder) {
    auto* a =
        static_cast<ProbeObjective*>(SetNamedObjective("a", std::make_unique<ProbeObjective>(1, -1, true)));
    auto* b =
        static_cast<ProbeObjective*>(SetNamedObjective("b", std::make_unique<ProbeObjective>(2, -1, true)));
    EvaluateObjectives(kStep, Cars());
    a->failOnCollision = b->failOnCollision = true;
    // The hold has to come before the collision. Both probes fail inside the notice, but their
    // callbacks wait in the queue until DeliverQueuedObjectiveCalls sends them in the order they
    // were raised.
    HoldObjectiveCalls();
    NotifyObjectivesOfCollision(0, 1, 5.0f, Cars());
    EXPECT_EQ(CallbacksOf(script_), 0);
    DeliverQueuedObjectiveCalls();
    ASSERT_EQ(CallbacksOf(script_), 2);
    EXPECT_EQ(script_.calls[0].args[3].text, "a");
    EXPECT_EQ(script_.calls[1].args[3].text, "b");
}

TEST_F(ObjectivesTest, WhileThePlayerIsOutObjectivesArePendingAndTheRetiredStay) {
    auto* probe =
        static_cast<ProbeObjective*>(SetNamedObjective("p", std::make_unique<ProbeObjective>(1, -1, true)));
    EvaluateObjectives(kStep, Cars());
    SetNamedObjective("q", std::make_unique<ProbeObjective>(2, -1, true));
    // Puts one objective on the Retired list, to see whether the step below empties it.
    SetNamedObjective("q", nullptr);
    Cars()[0].Flags |= kCarOutOfRace;
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(probe->State, ObjectiveState::Pending);
    // The second update shows that a pending objective is still updated while the player is out;
    // only its state differs.
    EXPECT_EQ(probe->updates, 2);
    EXPECT_EQ(Objectives().Retired.size(), 1u);
    EXPECT_EQ(CallbacksOf(script_), 0);
}

// No step runs between the replacements, so two retired objectives of the same name exist at once.
// Each has to be settled and counted on its own, and the third stays in the book, which is why 3
// is not among the released numbers.
TEST_F(ObjectivesTest, ANameReplacedTwiceInOneStepSettlesAndDeletesBoth) {
    Objective* first = SetNamedObjective("n", std::make_unique<ProbeObjective>(1, kGoalObjectiveStop, true));
    first->Listed = 1;
    Objective* second = SetNamedObjective("n", std::make_unique<ProbeObjective>(2, kGoalObjectiveStop, true));
    second->Listed = 1;
    SetNamedObjective("n", std::make_unique<ProbeObjective>(3, kGoalObjectiveStop, true));
    EXPECT_EQ(RaceInfo.GoalCounters[kGoalObjectiveStop], 2);
    EXPECT_EQ(setup_->ObjectiveResults.size(), 2u);
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(script_.released, (std::vector<int32_t>{1, 2}));
}

// The order is that of unsigned bytes: "B" is 0x42, "a" 0x61, "b" 0x62, and 0xC3 comes last.
// Compared as signed chars, 0xC3 would be negative and come first.
TEST_F(ObjectivesTest, WalksVisitNamesInByteOrder) {
    std::vector<std::string> seen;
    for (const char* name : {"b", "B", "a", "\xC3\xA9"})
        SetNamedObjective(name, std::make_unique<ProbeObjective>(1, -1, true));
    for (const auto& entry : Objectives().Active)
        seen.push_back(entry.first);
    EXPECT_EQ(seen, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
}

// ---- The ladders

TEST_F(ObjectivesTest, TheLimitLadderStepsAndFails) {
    struct Case {
        float damage;
        int32_t level;
        int32_t next;
        ObjectiveState state;
    };
    // With a base of 20 and a maximum of 70 the step is 10, a fifth of the span. One evaluation
    // climbs one rung at most: damage of 70 gives the same level 2 and next rung 30 as 21 does.
    // The maximum itself is still allowed; 71 fails.
    const Case cases[] = {
        {21.0f, 2, 30, ObjectiveState::Active},
        {70.0f, 2, 30, ObjectiveState::Active},
        {71.0f, 2, 30, ObjectiveState::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        auto* o = static_cast<DmgPlayerObjective*>(
            SetNamedObjective("dmg", std::make_unique<DmgPlayerObjective>(1, 20, 70)));
        // The fixture resets the cars only around the whole test, so the damage of the previous
        // case has to go before the new ladder sees its first step.
        Cars()[0].Damage = 0.0f;
        EvaluateObjectives(kStep, Cars());
        Cars()[0].Damage = c.damage;
        EvaluateObjectives(kStep, Cars());
        EXPECT_EQ(o->Ladder.Step, 10);
        EXPECT_EQ(o->Ladder.Level, c.level);
        EXPECT_EQ(o->Ladder.Next, c.next);
        EXPECT_EQ(o->State, c.state);
        DeleteAllObjectives();
    }
}

// Here reaching the maximum is enough to fail, unlike the maximum of 70 in the ladder test, which
// has to be exceeded. A single evaluation both activates the objective and judges it.
TEST_F(ObjectivesTest, DmgPlayerWithMaximum100FailsAt100) {
    for (const float damage : {99.0f, 100.0f}) {
        Objective* o = SetNamedObjective("dmg", std::make_unique<DmgPlayerObjective>(1, 100, 100));
        Cars()[0].Damage = damage;
        EvaluateObjectives(kStep, Cars());
        EXPECT_EQ(o->State, damage >= 100.0f ? ObjectiveState::Failed : ObjectiveState::Active) << damage;
        DeleteAllObjectives();
    }
}

TEST(ObjectiveLadders, PointsLadderSteps) {
    struct Case {
        int32_t maximum, base, step, threshold;
        bool scored;
    };
    // 40 over a base of 4 gives steps of 36 / 6 = 6 and a first threshold of 4 + 6 = 10. A maximum
    // below the base, as in 3 over 4, still gets a step of 1, and 0 over 0 is not scored.
    const Case cases[] = {{10, 4, 1, 5, true}, {3, 4, 1, 5, true}, {40, 4, 6, 10, true}, {0, 0, 1, 1, false}};
    for (const Case& c : cases) {
        const PointsLadder ladder(c.maximum, c.base, 1);
        EXPECT_EQ(ladder.Step, c.step) << c.maximum << "/" << c.base;
        EXPECT_EQ(ladder.Threshold, c.threshold) << c.maximum << "/" << c.base;
        EXPECT_EQ(ladder.Scored, c.scored) << c.maximum << "/" << c.base;
    }
}

// The bonus step is (90 - 60) / 5 = 6 s. Time runs out at 60, 66, 72, 78 and 84 s, each time
// raising the level and showing a message; at 90 s, the second limit, the objective fails without
// another message.
TEST_F(ObjectivesTest, TimeBridgesFiveTimeOutsAndFailsAtTheSixth) {
    auto* o = static_cast<TimeObjective*>(
        SetNamedObjective("t", std::make_unique<TimeObjective>(1, 60.0f, 90.0f, false)));
    EXPECT_EQ(o->BonusStep, 6.0f);
    EvaluateObjectives(60.0f, Cars());
    for (int32_t level = 1; level <= 5; ++level) {
        EXPECT_EQ(o->Level, level);
        EXPECT_EQ(o->State, ObjectiveState::Active);
        EvaluateObjectives(6.0f, Cars());
    }
    EXPECT_EQ(o->State, ObjectiveState::Failed);
    EXPECT_EQ(hud_.objectiveMessages.size(), 5u);
}

// Matches a whole recorded line anywhere in the list, so the checks built on it say nothing about
// the order of the calls.
bool Called(const std::vector<std::string>& calls, const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

TEST_F(ObjectivesTest, ObjectivesShowTheirPanelsAndTakeThemAway) {
    SetNamedObjective("t", std::make_unique<TimeObjective>(1, 60.0f, 90.0f, true));
    SetNamedObjective("d", std::make_unique<DmgPlayerObjective>(1, 20, 70));
    SetNamedObjective("h", std::make_unique<HitCountObjective>(1, 2, 3));
    SetNamedObjective("p", std::make_unique<DmgPropObjective>(1, 1000, 6000));
    SetNamedObjective("o", std::make_unique<DmgOppObjective>(1, 1, 10, 60));
    EvaluateObjectives(kStep, Cars());
    // A reference, so the calls recorded after the later steps and the deletion are seen through
    // it too.
    const std::vector<std::string>& calls = hud_.panels.calls;
    EXPECT_TRUE(Called(calls, "use 5"));
    EXPECT_TRUE(Called(calls, "use 28"));
    EXPECT_TRUE(Called(calls, "show 2 0 3"));
    EXPECT_TRUE(Called(calls, "own 4 -1 stars"));  // the time, rated
    EXPECT_TRUE(Called(calls, "own 1 1 stars"));   // the opponent's damage
    const int32_t time = 1001;                     // "o" came first
    EXPECT_FLOAT_EQ(hud_.panels.values[time], 60.0f - kStep);
    // Just past the base of 20, which is level 2 on the limit ladder and shows as 4 stars.
    Cars()[0].Damage = 21.0f;
    EvaluateObjectives(kStep, Cars());
    EXPECT_TRUE(Called(calls, "stars 5 4"));  // a step down the ladder
    DeleteAllObjectives();
    EXPECT_TRUE(Called(calls, "stars 5 -1"));  // the shared panel stays, unrated
    EXPECT_TRUE(Called(calls, "stars 28 -1"));
    EXPECT_TRUE(Called(calls, "hide 2 0"));
    EXPECT_TRUE(Called(calls, "close 1000"));
    EXPECT_TRUE(Called(calls, "close 1001"));
}

TEST_F(ObjectivesTest, AnUnratedTimeWithoutItsPanelFlagShowsNone) {
    // With both times at 60 there is no bonus span to rate, and the last argument leaves the panel
    // flag off.
    SetNamedObjective("t", std::make_unique<TimeObjective>(1, 60.0f, 60.0f, false));
    EvaluateObjectives(kStep, Cars());
    EXPECT_TRUE(hud_.panels.calls.empty());
}

TEST_F(ObjectivesTest, AFakeDeclaredASuccessShowsItsPoints) {
    Objective* o = SetNamedObjective("f", std::make_unique<FakeObjective>(1, 5));
    EvaluateObjectives(kStep, Cars());
    // A step leaves this kind in Ignore; its outcome comes from the explicit Succeed() below.
    EXPECT_EQ(o->State, ObjectiveState::Ignore);
    ASSERT_TRUE(o->SetValue("ReachedValue", 2.0));
    // An absent value is refused, which the caller learns from the result.
    EXPECT_FALSE(o->SetValue("ReachedValue", std::nullopt));
    o->Succeed();
    EXPECT_EQ(o->FillHudInfo().Points, 4);
}

// ---- The mission goals during the race

class MissionGoalsTest : public test::ObjectiveFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first: it clears RaceInfo and replaces the script, and would
        // wipe everything set below.
        ObjectiveFixture::SetUp();
        RaceInfo.Mission = 1;
        RaceInfo.ShowFailureText = 1;
        // Goals start as met, so a 0 found later was written by the check itself.
        std::fill(std::begin(RaceInfo.GoalMet), std::end(RaceInfo.GoalMet), uint8_t{1});
        script_.defined.insert("OnFailure");
    }
    // The unit of `value` depends on the goal: the race time is given in tenths of a second, so
    // 600 stands for 60 s.
    void Goal(int32_t goal, int32_t value) {
        RaceInfo.GoalSet[goal] = 1;
        RaceInfo.GoalValues[goal] = value;
    }
    std::vector<std::string> Failures() const {
        std::vector<std::string> reasons;
        for (const auto& call : script_.calls)
            if (call.name == "OnFailure") reasons.push_back(call.args[0].text);
        return reasons;
    }
    bool PlayerOut() const { return (Cars()[0].Flags & kCarOutOfRace) != 0; }
};

TEST_F(MissionGoalsTest, LimitsAreComparedAsTheGoalsCountThem) {
    struct Case {
        int32_t goal;
        int32_t value;
        float damage;
        float raceTime;
        const char* reason;  // null: met
    };
    // Damage counts in whole units: 50.9 still passes a limit of 50 and 51.0 breaks it. The time
    // is not cut to whole tenths: 60.01 s is already over 600.
    const Case cases[] = {
        {kGoalMaxCarDamage, 50, 50.9f, 0.0f, nullptr},
        {kGoalMaxCarDamage, 50, 51.0f, 0.0f, "MaxDamagePlayer"},
        {kGoalRaceTimeTotal, 600, 0.0f, 60.0f, nullptr},
        {kGoalRaceTimeTotal, 600, 0.0f, 60.01f, "TimeOut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.goal << " " << c.damage << " " << c.raceTime);
        // The framework runs SetUp and TearDown once around the whole loop; calling them again
        // here gives each case fresh goals, cars and script records. Both must therefore stand
        // being run twice in a row.
        SetUp();
        Goal(c.goal, c.value);
        Cars()[0].Damage = c.damage;
        Cars()[0].RaceTime = c.raceTime;
        EvaluateObjectives(kStep, Cars());
        if (c.reason == nullptr) {
            EXPECT_TRUE(Failures().empty());
            EXPECT_EQ(RaceInfo.GoalMet[c.goal], 1);
        } else {
            EXPECT_EQ(Failures(), std::vector<std::string>{c.reason});
        }
        // Even a broken limit leaves the player in the race after this one step, since the script
        // defines OnFailure.
        EXPECT_FALSE(PlayerOut());
        TearDown();
    }
}

// Goal() only fills arrays, so the order of these two calls does not decide which failure is
// reported first. The third step finds both limits already reported and takes the player out.
TEST_F(MissionGoalsTest, TwoLimitsInOneStepAreReportedOnePerStepThenThePlayerIsOut) {
    Goal(kGoalRaceTimeTotal, 600);
    Goal(kGoalMaxCarDamage, 50);
    Cars()[0].RaceTime = 61.0f;
    Cars()[0].Damage = 60.0f;
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(Failures(), std::vector<std::string>{"TimeOut"});
    EXPECT_TRUE(hud_.eventTexts.empty());  // a handled failure ends the check of the step
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(Failures(), (std::vector<std::string>{"TimeOut", "MaxDamagePlayer"}));
    EXPECT_FALSE(PlayerOut());
    EvaluateObjectives(kStep, Cars());
    EXPECT_TRUE(PlayerOut());
    EXPECT_NE(Cars()[0].Flags & kCarFailed, 0u);
    EXPECT_EQ(Cars()[0].SetBackPending, 1);
    EXPECT_EQ(hud_.eventTexts.size(), 1u);
}

TEST_F(MissionGoalsTest, WithoutOnFailureThePlayerIsOutAtTheFirstBrokenLimit) {
    // With no OnFailure defined there is nobody to handle the failure, so one step both marks it
    // as reported and takes the player out.
    script_.defined.clear();
    Goal(kGoalMaxCarDamage, 50);
    Cars()[0].Damage = 51.0f;
    EvaluateObjectives(kStep, Cars());
    EXPECT_TRUE(PlayerOut());
    EXPECT_EQ(RaceInfo.GoalFailureReported[kGoalMaxCarDamage], 1);
}

TEST_F(MissionGoalsTest, AnUnsetOpponentsGoalOnlyShowsTheText) {
    CurrentRaceState().RaceMode = kModeDestroy;
    Cars()[2].Flags |= kCarOutOfRace;
    // The second step shows that the text is not repeated: one event text remains after two
    // evaluations.
    EvaluateObjectives(kStep, Cars());
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(RaceInfo.GoalMet[kGoalNumOppKills], 0);
    EXPECT_TRUE(Failures().empty());
    EXPECT_FALSE(PlayerOut());
    EXPECT_EQ(hud_.eventTexts.size(), 1u);
}

TEST_F(MissionGoalsTest, TheOpponentsGoalReadsNoCarBeyondTheRace) {
    CurrentRaceState().RaceMode = kModeSingleRace;
    // 40 is more than the race has cars, and car 5 carries the flag although only slots 0 to 2
    // take part. Counting past the car count would pick it up and clear the goal.
    Goal(kGoalNumOppKills, 40);
    Cars()[5].Flags |= kCarOutOfRace;  // beyond the race's three cars
    EvaluateObjectives(kStep, Cars());
    EXPECT_EQ(RaceInfo.GoalMet[kGoalNumOppKills], 1);
}

}  // namespace
}  // namespace bm
