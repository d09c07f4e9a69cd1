// The object view distances from "stdstuff\ObjViewDists.lua".
#include "world/view_distances.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scriptvm/data_script.h"
#include "scriptvm/lua_api.h"
#include "tests/world/world_fixture.h"

namespace bm {
namespace {

// Runs small Lua scripts through the view distance loader and checks the entries it keeps and the
// distances that object definitions take from them. Each test writes its script into the temporary
// game folder, then loads it directly or lets ApplyViewDistances do so, and looks entries up by
// name. The entry map and the scenario's definitions are globals, which the base fixture resets
// around each test. Within a test, FreeViewDistances has to come before a changed script is read.
class ViewDistancesTest : public test::WorldTest {
protected:
    void WriteScript(const std::string& source) { dir.Write("stdstuff/ObjViewDists.lc", source); }

    static void AddDefinition(const char* name) {
        ObjectDef def;
        std::strncpy(def.name, name, sizeof def.name - 1);
        // The start value 1 is none of the scaled distances expected later (1000 down to 200), so
        // a definition that was skipped shows up.
        def.farViewDistance = 1.0f;
        def.nearViewDistance = 1.0f;
        Scenario.ObjectDefs.push_back(def);
    }

    static ObjViewDist Entry(const char* name) {
        const ObjViewDist* entry = FindObjViewDist(name);
        // A missing name gives -1, so the comparison fails with a readable value instead of
        // dereferencing null.
        return entry != nullptr ? *entry : ObjViewDist{-1.0f, -1.0f};
    }
};

TEST_F(ViewDistancesTest, EntriesBecomeGameUnitsWithTheirRules) {
    WriteScript(
        "Lamp = { 30, 10 }\n"
        "Unlimited = { 0, 20 }\n"
        "NearTooFar = { 30, 50 }\n"
        "NoNear = { 40 }\n"
        "NearZero = { 25, 0 }\n"
        "BothZero = { 0, 0 }\n"
        "Texts = { 'a', 'b' }\n"
        "Empty = {}\n"
        "NotATable = 12\n"
        "_G[7] = { 1, 0.5 }\n"
        "_G[true] = { 1, 1 }\n"
        "Computed = { math.floor(12.7), 2 }\n");
    LoadObjViewDists();
    EXPECT_FLOAT_EQ(Entry("Lamp").farDistance, 300.0f);
    EXPECT_FLOAT_EQ(Entry("Lamp").nearDistance, 100.0f);
    // A far distance of 0 means unlimited, while the near one is still converted: 20 x 10 = 200.
    EXPECT_EQ(Entry("Unlimited").farDistance, kUnlimitedViewDistance);
    EXPECT_FLOAT_EQ(Entry("Unlimited").nearDistance, 200.0f);
    EXPECT_FLOAT_EQ(Entry("NearTooFar").farDistance, 300.0f);
    // Near may not exceed far: 50 would become 500 and is cut to 300.
    EXPECT_FLOAT_EQ(Entry("NearTooFar").nearDistance, 300.0f);
    // A near distance that is missing or 0 takes the far one.
    EXPECT_FLOAT_EQ(Entry("NoNear").nearDistance, 400.0f);
    EXPECT_FLOAT_EQ(Entry("NearZero").nearDistance, 250.0f);
    // The number key 7 is stored under the text "7".
    EXPECT_FLOAT_EQ(Entry("7").farDistance, 10.0f);
    EXPECT_FLOAT_EQ(Entry("7").nearDistance, 5.0f);
    EXPECT_FLOAT_EQ(Entry("Computed").farDistance, 120.0f);
    EXPECT_EQ(FindObjViewDist("BothZero"), nullptr);
    EXPECT_EQ(FindObjViewDist("Texts"), nullptr);
    EXPECT_EQ(FindObjViewDist("Empty"), nullptr);
    EXPECT_EQ(FindObjViewDist("NotATable"), nullptr);
    EXPECT_EQ(ObjViewDistMap.entries.size(), 7u) << "no entry for the boolean key, _G or math";
    EXPECT_FLOAT_EQ(Entry("LAMP").farDistance, 300.0f) << "names compare without regard to case";
}

TEST_F(ViewDistancesTest, TheFirstOfTwoEqualNamesWins) {
    const std::string source = "Tree = { 10, 5 }\nTREE = { 20, 5 }\ntree = { 30, 5 }\n";
    WriteScript(source);
    // The order in which the entries are walked.
    std::string first;
    const auto walk = [&](lua_State* L) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            // The type is checked first because lua_tostring would turn a number key into a string
            // in place and confuse the next lua_next.
            const std::string key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : "";
            if (first.empty() && EqualsNoCase(key, "tree")) first = key;
            // Pops the value only; lua_next needs the key to go on.
            lua_pop(L, 1);
        }
    };
    ASSERT_EQ(RunDataScript("stdstuff\\ObjViewDists.lua", "", kScriptLibraryMath, walk),
              DataScriptResult::Done);
    // Lua's table order need not follow the assignments, so the winner is taken from the walk
    // above.
    const float expected = first == "Tree" ? 100.0f : first == "TREE" ? 200.0f : 300.0f;
    LoadObjViewDists();
    EXPECT_EQ(ObjViewDistMap.entries.size(), 1u);
    EXPECT_FLOAT_EQ(Entry("tree").farDistance, expected) << first;

    EXPECT_FALSE(AddObjViewDist("TrEe", {1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(Entry("tree").farDistance, expected);
}

TEST_F(ViewDistancesTest, LongNamesAreCutTo47Characters) {
    const std::string name(60, 'x');
    WriteScript(name + " = { 10, 5 }\n");
    LoadObjViewDists();
    ASSERT_EQ(ObjViewDistMap.entries.size(), 1u);
    EXPECT_EQ(ObjViewDistMap.entries.begin()->first, std::string(47, 'x'));
}

TEST_F(ViewDistancesTest, MissingOrBrokenScriptsLeaveWhatTheyAssigned) {
    LoadObjViewDists();
    EXPECT_TRUE(ObjViewDistMap.entries.empty());
    EXPECT_TRUE(ObjViewDistMap.loaded);

    FreeViewDistances();
    // Calling the undefined error_here stops the run after A and B are assigned, so C never is.
    WriteScript("A = { 10, 5 }\nB = { 20, 5 }\nerror_here()\nC = { 30, 5 }\n");
    LoadObjViewDists();
    EXPECT_NE(FindObjViewDist("A"), nullptr);
    EXPECT_NE(FindObjViewDist("B"), nullptr);
    EXPECT_EQ(FindObjViewDist("C"), nullptr);

    FreeViewDistances();
    // The unclosed brace fails at compile time, so not even A is assigned.
    WriteScript("A = { 10, 5 \n");
    LoadObjViewDists();
    EXPECT_TRUE(ObjViewDistMap.entries.empty());

    FreeViewDistances();
    WriteScript("A = { 10, 5 }\nwhile true do end\n");
    LoadObjViewDists();
    EXPECT_NE(FindObjViewDist("A"), nullptr) << "a script that never ends is stopped";
}

TEST_F(ViewDistancesTest, DefinitionsTakeTheirEntryScaledForSplitScreens) {
    WriteScript("Laterne = { 100, 40 }\n");
    AddDefinition("laterne");
    AddDefinition("Haus");
    struct Case {
        uint8_t splitScreen;
        int32_t views;
        float scale;
    };
    // The view count matters only with SplitScreen set: two views give 1000 x 0.75 = 750, three or
    // four give 500.
    const Case cases[] = {{0, 1, 1.0f}, {0, 4, 1.0f}, {1, 2, 0.75f}, {1, 3, 0.5f}, {1, 4, 0.5f}};
    for (const Case& c : cases) {
        RaceInfo.SplitScreen = c.splitScreen;
        ViewCount = c.views;
        // Applied repeatedly to the same definitions: each pass must start from the entry, or 0.75
        // and then 0.5 would multiply up to 375.
        ApplyViewDistances();
        EXPECT_FLOAT_EQ(Scenario.ObjectDefs[0].farViewDistance, 1000.0f * c.scale) << c.views;
        EXPECT_FLOAT_EQ(Scenario.ObjectDefs[0].nearViewDistance, 400.0f * c.scale) << c.views;
        EXPECT_EQ(Scenario.ObjectDefs[1].farViewDistance, kUnlimitedViewDistance);
        EXPECT_EQ(Scenario.ObjectDefs[1].nearViewDistance, kUnlimitedViewDistance);
    }
}

TEST_F(ViewDistancesTest, TheScriptIsReadOnceUntilFreed) {
    WriteScript("Laterne = { 100, 40 }\n");
    AddDefinition("Laterne");
    ApplyViewDistances();
    WriteScript("Laterne = { 200, 40 }\n");
    // The changed script is not read here, so the distance stays at 1000 until the entries are
    // freed.
    ApplyViewDistances();
    EXPECT_FLOAT_EQ(Scenario.ObjectDefs[0].farViewDistance, 1000.0f);
    FreeViewDistances();
    ApplyViewDistances();
    EXPECT_FLOAT_EQ(Scenario.ObjectDefs[0].farViewDistance, 2000.0f);
}

}  // namespace
}  // namespace bm
