// Objectives a script sets: RaceInfos:SetObjective makes each kind's
// objective of the race with its callback, and the other objective methods
// change it; the callbacks reach the script with the state, the result
// code and the name.

#include <gtest/gtest.h>

#include <string>

#include "control/objective_kinds.h"
#include "control/objectives.h"
#include "control/pursuit_objectives.h"
#include "control/route_objectives.h"
#include "race/objective_records.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "script/mission_script.h"
#include "script/race_objects.h"
#include "tests/script/script_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class ScriptObjectivesTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        // The base SetUp comes first, because publishing the race objects needs a prepared state.
        ScriptFixture::SetUp();
        Cars().ResetAll();
        Cars().NumCars = 3;
        for (int32_t i = 0; i < 3; ++i)
            Cars()[i].AssignSlot(i);
        Cars().PlayerCar = 0;
        ClearRaceInfo(RaceInfo);
        DeleteAllObjectives();
        // Kinds such as Stop are refused in other modes, and these tests make objectives of many
        // kinds.
        CurrentRaceState().RaceMode = 20;
        ObjectiveLinks links;
        links.Script = &script;
        Objectives().Links = links;  // as the race start fills them
        PublishRaceObjects(system);
    }
    void TearDown() override {
        // The objectives go while Links still points at the script. Links is cleared next, because
        // the script object ends with this fixture and Links outlives it.
        DeleteAllObjectives();
        Objectives().Links = ObjectiveLinks{};
        Cars().ResetAll();
        ClearRaceInfo(RaceInfo);
        CurrentRaceState().RaceMode = 0;
    }
    // The function the registry reference holds, or nil.
    std::string Referenced(int32_t reference) {
        // Gives the type name of what the registry slot holds. A released slot may hold a number
        // that links the free slots, so callers compare with "function" instead of expecting
        // "nil".
        lua_rawgeti(L(), LUA_REGISTRYINDEX, reference);
        const std::string type = luaL_typename(L(), -1);
        lua_pop(L(), 1);
        return type;
    }

    LuaMissionScript script{system};
};

// What a kind's objective carries beside its type.
std::string Describe(const Objective& o) {
    // Each cast gives null for other kinds, so an objective without a branch here is described by
    // its type number alone, as Escape is by "7".
    std::string d = std::to_string(o.TypeId());
    if (const auto* x = dynamic_cast<const ObserveObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + (x->Observe ? " observe" : " follow");
    if (const auto* x = dynamic_cast<const DestroyObjective*>(&o)) d += " car" + std::to_string(x->TargetCar);
    if (const auto* x = dynamic_cast<const StopObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + " stop" + std::to_string(static_cast<int>(x->StopTime));
    if (const auto* x = dynamic_cast<const HitCountObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar);
    if (const auto* x = dynamic_cast<const RampsObjective*>(&o))
        d += " " + std::to_string(x->Minimum) + "-" + std::to_string(x->Maximum);
    if (const auto* x = dynamic_cast<const BombsObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + " " + std::to_string(x->Minimum) + "-" +
             std::to_string(x->Maximum);
    if (const auto* x = dynamic_cast<const RangeObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + " " + std::to_string(static_cast<int>(x->MinDist)) +
             "," + std::to_string(static_cast<int>(x->MaxDTime)) + " " + std::to_string(x->TextTooClose) +
             (x->Panel ? " panel" : "");
    if (const auto* x = dynamic_cast<const TimeObjective*>(&o))
        d += " " + std::to_string(static_cast<int>(x->Minimum)) + "-" +
             std::to_string(static_cast<int>(x->Maximum)) + (x->Panel ? " panel" : "");
    if (const auto* x = dynamic_cast<const ShootObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + " " + std::to_string(x->Minimum) + "-" +
             std::to_string(x->Maximum) + " ammo" + std::to_string(x->Ammunition);
    // Adding 0.5 rounds the size before the cast cuts it: a product of 49.99 still prints as 50.
    if (const auto* x = dynamic_cast<const ContactObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + " " + std::to_string(static_cast<int>(x->TimeOut)) +
             " size" + std::to_string(static_cast<int>(x->ContactSize * 100.0f + 0.5f));
    if (const auto* x = dynamic_cast<const MarkerObjective*>(&o))
        d += " car" + std::to_string(x->TargetCar) + " marker" + std::to_string(x->MarkerKind);
    if (const auto* x = dynamic_cast<const WaypointObjective*>(&o))
        d += " route" + std::to_string(x->Route) + " stop" + std::to_string(static_cast<int>(x->StopTime));
    if (const auto* x = dynamic_cast<const FlipperObjective*>(&o)) d += " route" + std::to_string(x->Route);
    return d;
}

TEST_F(ScriptObjectivesTest, EveryKindBecomesItsObjective) {
    struct Case {
        const char* call;       // after "RaceInfos:SetObjective('o', F, "
        const char* objective;  // Describe() of the objective under "o"
        int32_t targetCar;      // the race's target car afterwards
    };
    // Observe and Follow share type 10 and differ in one flag. A single number gives equal limits,
    // so 'Time', 8 reads "8-8", and its panel is on unless the script passes false. The last
    // column tells the kinds that set the race's target car, such as Marker, from those that keep
    // the car to themselves, such as Bombs.
    const Case cases[] = {
        {"'Observe', 2)", "10 car2 observe", 2},
        {"'Follow', 1, true)", "10 car1 follow", 1},
        {"'Escape', 2)", "7", 0},
        {"'Destroy', 2, 5, 1)", "3 car2", 2},
        {"'Stop', 1, 2, 7, 3, 1)", "13 car1 stop7", 1},
        {"'HitCount', 2, 4)", "8 car2", 2},
        {"'Ramps', {1.7, 4})", "11 1-4", 0},
        {"'Bombs', 2, {1, 3})", "1 car2 1-3", 0},
        {"'DmgPlayer', 50)", "5", 0},
        {"'DmgOpp', 0, {10, 40})", "4", 0},
        {"'DmgProp', {10, 40})", "6", 0},
        {"'Range', 2, 5, 1, 30, 2, true)", "12 car2 5,2 589 panel", 0},
        {"'Time', 8)", "14 8-8 panel", 0},
        {"'Time', {10, 20}, false)", "14 10-20", 0},
        {"'Shoot', 1, {2, 5}, 9)", "16 car1 2-5 ammo9", 0},
        {"'Contact', 2, {1, 6}, 50, 3, 1)", "2 car2 6 size50", 0},
        {"'Marker', 1, 2)", "9 car1 marker2", 1},
        {"'Waypoint', 2, 3)", "15 route2 stop3", 0},
        {"'Fake', 4)", "17", 0},
        {"'Flipper', 1)", "18 route1", 0},
    };
    ASSERT_TRUE(Run("function F() end"));
    for (const Case& c : cases) {
        // Car 0 is put back before each row, so a nonzero target afterwards was set by this call
        // and not by an earlier one.
        RaceInfo.ObjectiveTargetCar = 0;
        const std::string source = std::string("RaceInfos:SetObjective('o', F, ") + c.call;
        ASSERT_TRUE(Run(source)) << source << log.Text();
        // The rows reuse the name "o", so the lookup must give the newest objective of that name
        // and not the one of the row before.
        const Objective* o = FindObjective("o");
        ASSERT_NE(o, nullptr) << source;
        EXPECT_EQ(Describe(*o), c.objective) << source;
        EXPECT_EQ(o->Name, "o");
        // A callback is held as a registry reference; -1 stands for none.
        EXPECT_GE(o->Callback, 0) << source;
        EXPECT_EQ(RaceInfo.ObjectiveTargetCar, c.targetCar) << source;
    }
    // "Stop" sets the race's stop time and value; "HitCount" its second
    // target car.
    ASSERT_TRUE(
        Run("RaceInfos:SetObjective('s', F, 'Stop', 1, 2, 7, 3, 1)\n"
            "RaceInfos:SetObjective('h', F, 'HitCount', 2, 4)"));
    // Of the numbers 1, 2, 7, 3, 1 given to 'Stop', the second is the stop value and the third the
    // stop time.
    EXPECT_EQ(RaceInfo.StopTime, 7.0f);
    EXPECT_EQ(RaceInfo.StopValue, 2.0f);
    EXPECT_EQ(RaceInfo.HitCountTargetCar, 2);
}

TEST_F(ScriptObjectivesTest, TheCallbackTableGivesListedFlagAndText) {
    ASSERT_TRUE(
        Run("function F() end\n"
            "RaceInfos:SetObjective('a', {F, true, 'Keep it whole'}, 'DmgPlayer', 50)\n"
            "RaceInfos:SetObjective('b', {nil, 1, 2}, 'DmgPlayer', 50)\n"
            "RaceInfos:SetObjective('c', F, 'DmgPlayer', 50)"));
    const Objective* a = FindObjective("a");
    const Objective* b = FindObjective("b");
    const Objective* c = FindObjective("c");
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    EXPECT_EQ(a->Listed, 1);
    EXPECT_EQ(a->HasText, 1);
    EXPECT_EQ(a->Text, "Keep it whole");
    EXPECT_GE(a->Callback, 0);
    // Absent or mistyped entries: no callback, not listed, no text.
    EXPECT_EQ(b->Callback, -1);
    // The entries are checked by type, not by Lua's usual conversions: the 1 does not count as
    // true, and the 2 is not turned into text.
    EXPECT_EQ(b->Listed, 0);
    EXPECT_EQ(b->HasText, 0);
    EXPECT_EQ(c->Listed, 0);
    EXPECT_EQ(c->HasText, 0);
}

TEST_F(ScriptObjectivesTest, CallbacksGetStateResultAndName) {
    // F appends name, state and result to one string, so the comparisons check the order and the
    // number of the calls as well as their arguments.
    ASSERT_TRUE(Run(
        "calls = ''\n"
        "function F(state, result, name) calls = calls .. name .. ':' .. state .. ',' .. result .. ';' end\n"
        "RaceInfos:SetObjective('t', F, 'Time', 8)\n"
        "RaceInfos:SetObjective('f', F, 'Fake', 2)"));
    EvaluateObjectives(0.04f, Cars());
    EXPECT_EQ(FindObjective("t")->State, ObjectiveState::Active);
    // The time runs out after 8 s: failed, the script hears of it once.
    for (int i = 0; i < 250; ++i)
        EvaluateObjectives(0.04f, Cars());
    // With the step above, 251 steps of 0.04 s make about 10 s. The limit falls near step 200, so
    // some 50 further evaluations pass without a second call.
    EXPECT_EQ(Global("calls"), "t:3,0;");
    // Decided by the script: silent, unless it asks to be told.
    ASSERT_TRUE(Run("RaceInfos:SetObjectiveValue('f', 'success')"));
    // The value name is matched without regard to case: 'success' works like 'Success'.
    EXPECT_EQ(FindObjective("f")->State, ObjectiveState::Success);
    EXPECT_EQ(Global("calls"), "t:3,0;");
    // A decided objective can be decided again. The third argument asks for the callback, which
    // gets state 3 for failure; a success arrives as 2 further down.
    ASSERT_TRUE(Run("RaceInfos:SetObjectiveValue('f', 'Failure', true)"));
    EXPECT_EQ(Global("calls"), "t:3,0;f:3,0;");
    EXPECT_EQ(FindObjective("f")->Silent, 0);
    // A callback that fails is logged; the next one runs.
    ASSERT_TRUE(
        Run("function G() error('no') end\nRaceInfos:SetObjective('g', G, 'Fake', 1)\n"
            "RaceInfos:SetObjectiveValue('g', 'Success', true)\n"
            "RaceInfos:SetObjectiveValue('f', 'Success', true)"));
    // The error in G does not reach the chunk that set the value. That chunk runs on, and f's
    // callback is the next entry in the record.
    EXPECT_NE(log.Text().find("Missions\\t.lua:1: no"), std::string::npos) << log.Text();
    EXPECT_EQ(Global("calls"), "t:3,0;f:3,0;f:2,0;");
}

TEST_F(ScriptObjectivesTest, ValueTextListAndDelete) {
    // The last two calls name an objective that does not exist. They do nothing and raise nothing,
    // so the chunk still succeeds.
    ASSERT_TRUE(
        Run("function F() end\nRaceInfos:SetObjective('f', F, 'Fake', 2)\n"
            "RaceInfos:SetObjectiveValue('f', 'ReachedValue', 5)\n"
            "RaceInfos:SetObjectiveText('f', 'Five')\nRaceInfos:SetObjectiveList('f', true)\n"
            "RaceInfos:SetObjectiveText('none', 'x')\nRaceInfos:SetObjectiveValue('none', 'Success')"));
    auto* f = dynamic_cast<FakeObjective*>(FindObjective("f"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Reached, 5);
    EXPECT_EQ(f->Text, "Five");
    EXPECT_EQ(f->HasText, 1);
    EXPECT_EQ(f->Listed, 1);
    // A value the kind reads as a number, given none, raises.
    EXPECT_FALSE(Run("RaceInfos:SetObjectiveValue('f', 'ReachedValue', 'x')"));
    // The message names SetObjective although SetObjectiveValue was called.
    EXPECT_NE(log.lines().back().find("Wrong Param types for SetObjective(\"Fake\")"), std::string::npos)
        << log.Text();
    EXPECT_EQ(FindObjective("f")->Silent, 0);
    // Deleting decides as asked, without the callback, and releases the
    // callback's reference once the objective is gone.
    const int32_t reference = f->Callback;
    EXPECT_EQ(Referenced(reference), "function");
    ASSERT_TRUE(Run("RaceInfos:DelObjective('f', 'Failure')"));
    EXPECT_EQ(FindObjective("f"), nullptr);
    // Deleting takes the name out of the lookup at once, but the object lives until the next
    // evaluation. So f can still be read here, though not after the next step, and the reference
    // number was copied beforehand.
    EXPECT_EQ(f->State, ObjectiveState::Failed);
    EvaluateObjectives(0.04f, Cars());  // the retired objective goes
    EXPECT_NE(Referenced(reference), "function");
    // The system's own record of held references has to drop the number along with the registry.
    EXPECT_FALSE(system.HoldsObjectiveReference(reference));
}

TEST_F(ScriptObjectivesTest, AReferenceOfAClosedStateReachesNothing) {
    ASSERT_TRUE(Run("function F() error('old state') end\nRaceInfos:SetObjective('o', F, 'Fake', 2)"));
    Objective* o = FindObjective("o");
    ASSERT_NE(o, nullptr);
    const int32_t old = o->Callback;
    // A new state whose own reference takes the same number.
    system.Clear(false, false);
    // The objective outlives the state it was made in, so closing the state takes its reference
    // away. Otherwise the old number would name a function in the next state.
    EXPECT_EQ(o->Callback, -1);
    ASSERT_TRUE(system.Prepare(0, 0));
    // The new state starts without the race globals, so they are published again before a script
    // can use RaceInfos.
    PublishRaceObjects(system);
    ASSERT_TRUE(
        Run("calls = 0\nfunction G() calls = calls + 1 end\nRaceInfos:SetObjective('n', G, 'Fake', 2)"));
    const int32_t now = FindObjective("n")->Callback;
    // The test depends on both states giving out the same number. With different numbers a stale
    // reference could not hit the new function, and the checks below would prove nothing.
    ASSERT_EQ(now, old);
    // The old objective is neither called nor frees the new function.
    o->Succeed();
    EXPECT_EQ(log.Text().find("old state"), std::string::npos);
    // The old objective is deleted and then retired by the evaluation. Releasing its former number
    // at that point would free G, which the next check rules out.
    ASSERT_TRUE(Run("RaceInfos:DelObjective('o')"));
    EvaluateObjectives(0.04f, Cars());
    EXPECT_EQ(Referenced(now), "function");
    ASSERT_TRUE(Run("RaceInfos:SetObjectiveValue('n', 'Success', true)"));
    // One call, made for 'n': had the old objective's Succeed reached G, the count would be 2.
    EXPECT_EQ(Global("calls"), "1");
}

}  // namespace
}  // namespace bm
