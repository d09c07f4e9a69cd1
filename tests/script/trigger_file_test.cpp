#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "script/mission_script.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "tests/script/script_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trg_writer.h"
#include "world/scenario.h"

namespace bm {
namespace {

constexpr const char* kTrgPath = "Scenarios\\Demo\\V1\\Demo.trg";

class RecordingStopLines : public TrafficStopLines {
public:
    int32_t NewStopLine() override { return next++; }
    void SetStopLineActive(int32_t stopLine, bool active) override {
        calls.push_back(std::to_string(stopLine) + (active ? " on" : " off"));
    }
    int32_t next = 100;
    std::vector<std::string> calls;
};

class TriggerFileTest : public test::ScriptFixture {
protected:
    bool Load(const test::TrgWriter& trg, bool finish = true) {
        return LoadTriggerBytes(system, trg.Build(), kTrgPath, finish);
    }
    TriggerSet& set() { return system.triggers(); }
};

TEST_F(TriggerFileTest, OneNameInTwoRecordsIsOneGroup) {
    test::TrgWriter trg;
    trg.Box("Gate", {0, 0, 0}, {10, 10, 10}, 0x70000000u);
    trg.Box("Gate", {3000, 0, 0}, {10, 10, 10}, 0x50000000u);
    trg.Box("Other", {0, 0, 3000}, {10, 10, 10});
    trg.script = "Gate.Tag = 'g'";
    ASSERT_TRUE(Load(trg)) << log.Text();
    ASSERT_EQ(set().Count(), 3u);
    EXPECT_EQ(set().At(1).Group, 0);
    EXPECT_EQ(set().At(2).Group, 2);
    // The later record's flag word is the group's.
    EXPECT_EQ(set().At(0).Flags, 0x50000000u | kTriggerInUse);
    EXPECT_EQ(set().At(1).Flags, 0x50000000u | kTriggerInUse);
    ASSERT_TRUE(Run("t = Gate.Tag; k = Gate:Type()"));
    EXPECT_EQ(Global("t"), "g");
    // Deactivating through the object switches the whole group.
    ASSERT_TRUE(Run("Gate:Deactivate()"));
    EXPECT_EQ(set().At(0).Flags & kTriggerActive, 0u);
    EXPECT_EQ(set().At(1).Flags & kTriggerActive, 0u);
    EXPECT_NE(set().At(2).Flags & kTriggerActive, 0u);
    ASSERT_TRUE(Run("Gate:Activate(false)"));
    EXPECT_EQ(set().At(0).Flags & kTriggerActive, 0u);
    ASSERT_TRUE(Run("Gate:Activate()"));
    EXPECT_NE(set().At(1).Flags & kTriggerActive, 0u);
}

TEST_F(TriggerFileTest, NamesScriptsCannotReachAreNotPublished) {
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"Gate_2", true}, {"_x", true}, {"2Gate", false}, {"Ga-te", false}, {"", false}, {"G\xe4te", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidScriptName(c.name), c.valid) << c.name;
    EXPECT_TRUE(IsValidScriptName(std::string(75, 'a').c_str()));
    EXPECT_FALSE(IsValidScriptName(std::string(76, 'a').c_str()));

    test::TrgWriter trg;
    trg.Box("2Gate", {0, 0, 0}, {10, 10, 10});
    trg.Box("Ga-te", {0, 0, 0}, {10, 10, 10});
    trg.Box("Ga-te", {0, 0, 0}, {10, 10, 10});
    ASSERT_TRUE(Load(trg));
    // Invalid names form no groups.
    EXPECT_EQ(set().At(2).Group, 2);
    ASSERT_TRUE(Run("n = 0 for k, v in pairs(_G) do if type(v) == 'userdata' then n = n + 1 end end"));
    EXPECT_EQ(Global("n"), "0");
}

TEST_F(TriggerFileTest, ScriptFieldsGroupMarkerObstacleStopLine) {
    RecordingStopLines traffic;
    system.SetTraffic(&traffic);
    const struct {
        const char* fields;
        int32_t group;
        int32_t marker;
        uint8_t obstacle;
        int32_t stopLine;
    } cases[] = {
        {"Group = 5", 5, -1, 0, -1},
        {"Group = 512", -1, -1, 0, -1},
        {"Group = -1", -1, -1, 0, -1},
        {"Marker = 20", -1, 15, 0, -1},
        {"Marker = -3", -1, 0, 0, -1},
        {"Obstacle = true", -1, -1, 7, -1},
        {"Obstacle = true, ObstTraffic = false, ObstDirected = true", -1, -1, 13, -1},
        {"ObstTraffic = false", -1, -1, 0, -1},
        {"StopLine = true", -1, -1, 0, 1},
        {"StopLine = 1", -1, -1, 0, -1},
    };
    for (const auto& c : cases) {
        system.Clear(false, false);
        ASSERT_TRUE(system.Prepare(0, 0));
        test::TrgWriter trg;
        trg.Box("Box", {0, 0, 0}, {10, 10, 10});
        trg.Box("Box", {500, 0, 0}, {10, 10, 10});
        trg.script = std::string("Box.Tag = 1\nfor k, v in pairs({") + c.fields + "}) do Box[k] = v end";
        ASSERT_TRUE(Load(trg)) << c.fields << log.Text();
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(set().At(i).SceneryGroup, c.group) << c.fields;
            EXPECT_EQ(set().At(i).Marker, c.marker) << c.fields;
            EXPECT_EQ(set().At(i).ObstacleFlags, c.obstacle) << c.fields;
            EXPECT_EQ(set().At(i).StopLine, c.stopLine) << c.fields;
        }
        EXPECT_EQ(set().obstacles.size(), c.obstacle != 0 ? 2u : 0u) << c.fields;
        EXPECT_EQ(set().markers.size(), c.marker >= 0 ? 2u : 0u) << c.fields;
        ASSERT_EQ(set().stopLines.size(), c.stopLine > 0 ? 1u : 0u) << c.fields;
        if (c.stopLine > 0) {
            // One id for the group.
            EXPECT_EQ(set().At(0).TrafficId, traffic.next - 1);
            EXPECT_EQ(set().At(1).TrafficId, traffic.next - 1);
        }
    }
    system.SetTraffic(nullptr);
}

// The race frame's trigger markers: one slot per trigger with a marker (at
// most 32), its kind and centre, on while the trigger is in use and
// switched on, and a fade the frame keeps in the trigger set.
TEST_F(TriggerFileTest, MarkedTriggersGiveTheRaceFrameTheirMarkerSlots) {
    test::TrgWriter trg;
    trg.Box("Gate", {100, 20, -300}, {10, 10, 10});
    trg.Box("Plain", {0, 0, 0}, {10, 10, 10});
    trg.Box("Far", {900, 0, 50}, {10, 10, 10});
    trg.script = "Gate.Marker = 9\nFar.Marker = 2";
    ASSERT_TRUE(Load(trg)) << log.Text();
    LuaCarTriggers triggers(system);
    TriggerMarkerSlot slots[kTriggerMarkerSlots];
    ASSERT_EQ(triggers.TriggerMarkers(slots, kTriggerMarkerSlots), 2);
    const struct {
        int32_t kind;
        float x, y, z;
    } expected[] = {{9, 100, 20, -300}, {2, 900, 0, 50}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(slots[i].Kind, expected[i].kind) << i;
        EXPECT_FLOAT_EQ(slots[i].Position[0], expected[i].x) << i;
        EXPECT_FLOAT_EQ(slots[i].Position[1], expected[i].y) << i;
        EXPECT_FLOAT_EQ(slots[i].Position[2], expected[i].z) << i;
        EXPECT_TRUE(slots[i].On) << i;
        ASSERT_NE(slots[i].Fade, nullptr);
        *slots[i].Fade = 0.5f + static_cast<float>(i) * 0.25f;
    }
    ASSERT_TRUE(Run("Gate:Deactivate()"));
    ASSERT_EQ(triggers.TriggerMarkers(slots, 1), 1) << "no more than asked for";
    EXPECT_FALSE(slots[0].On) << "a switched-off trigger's marker goes";
    EXPECT_FLOAT_EQ(*slots[0].Fade, 0.5f) << "the fade stays with the trigger set";
    EXPECT_EQ(triggers.TriggerMarkers(slots, 0), 0);
}

TEST_F(TriggerFileTest, ATableStoredBeforeLoadingBecomesTheObjectsTable) {
    ASSERT_TRUE(Run("Gate = {Marker = 3, Hits = 0}\nfunction Gate.OnEnter() Gate.Hits = Gate.Hits + 1 end"));
    test::TrgWriter trg;
    trg.Box("Gate", {0, 0, 0}, {10, 10, 10});
    ASSERT_TRUE(Load(trg));
    ASSERT_TRUE(Run("kind = type(Gate); m = Gate.Marker; Gate.OnEnter(); h = Gate.Hits"));
    EXPECT_EQ(Global("kind"), "userdata");
    EXPECT_EQ(Global("m"), "3");
    EXPECT_EQ(Global("h"), "1");
    EXPECT_EQ(set().At(0).Marker, 3);
}

TEST_F(TriggerFileTest, ClearKeepsTheScriptsFieldsAndOldViewsReachNothing) {
    test::TrgWriter trg;
    trg.Box("Gate", {0, 0, 0}, {10, 10, 10});
    trg.script = "Gate.Tag = 'kept'\nOld = Gate";
    ASSERT_TRUE(Load(trg));
    system.Clear(true, false);
    EXPECT_EQ(set().Count(), 0u);
    ASSERT_TRUE(Run("kind = type(Gate); tag = Gate.Tag; Old:Activate(); Old:Deactivate()")) << log.Text();
    EXPECT_EQ(Global("kind"), "table");
    EXPECT_EQ(Global("tag"), "kept");
    // Loaded again, the table becomes the new object's table.
    test::TrgWriter again;
    again.Box("Gate", {0, 0, 0}, {1, 1, 1});
    ASSERT_TRUE(Load(again));
    ASSERT_TRUE(Run("kind = type(Gate); tag = Gate.Tag"));
    EXPECT_EQ(Global("kind"), "userdata");
    EXPECT_EQ(Global("tag"), "kept");
}

TEST_F(TriggerFileTest, RefusedAndPartialFiles) {
    test::TrgWriter good;
    good.Box("A", {0, 0, 0}, {10, 10, 10});
    good.Box("B", {0, 0, 0}, {10, 10, 10});
    good.script = "Loaded = true";

    test::TrgWriter version = good;
    version.version = 0x10002;
    EXPECT_FALSE(Load(version));
    EXPECT_EQ(set().Count(), 0u);

    test::TrgWriter magic = good;
    magic.magic = 0x47495254;
    EXPECT_FALSE(Load(magic));

    // Boxes only.
    test::TrgWriter boxes = good;
    boxes.script.clear();
    EXPECT_TRUE(Load(boxes));
    EXPECT_EQ(set().Count(), 2u);
    EXPECT_EQ(Global("Loaded"), "nil");

    // A second file of another grid would write outside the cell lists.
    test::TrgWriter grid = good;
    grid.columns = 8;
    EXPECT_FALSE(Load(grid));
    EXPECT_EQ(set().Count(), 2u);
    EXPECT_TRUE(Load(good));
    EXPECT_EQ(set().Count(), 4u);
    EXPECT_EQ(Global("Loaded"), "true");

    // More records announced than present: those present stay.
    system.Clear(false, false);
    test::TrgWriter count = good;
    count.countOverride = 1000000;
    count.script.clear();
    EXPECT_FALSE(Load(count));
    EXPECT_EQ(set().Count(), 2u);

    // A script larger than the rest of the file.
    system.Clear(false, false);
    test::TrgWriter script = good;
    script.scriptSizeOverride = 0xFFFFFFFF;
    EXPECT_FALSE(Load(script));

    // Negative count, empty grid.
    system.Clear(false, false);
    test::TrgWriter negative = good;
    negative.countOverride = 0x80000000;
    EXPECT_FALSE(Load(negative));
    test::TrgWriter empty = good;
    empty.rows = 0;
    EXPECT_FALSE(Load(empty));
}

TEST_F(TriggerFileTest, DamagedRecordsAndNames) {
    test::TrgWriter trg;
    trg.Box(std::string(76, 'N'), {0, 0, 0}, {10, 10, 10});
    trg.Box("NaN", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {10, 10, 10});
    trg.Box("Inf", {0, 0, 0}, {std::numeric_limits<float>::infinity(), 10, 10});
    trg.Box("Huge", {3e38f, 0, -3e38f}, {1e38f, 10, 10});
    ASSERT_TRUE(Load(trg)) << log.Text();
    // The non-finite boxes are skipped; a name that fills its field without
    // a zero stays whole, fails the name check and is not published (cut
    // to 75 bytes it would be another, valid name); the huge box lands in
    // the corner cells.
    ASSERT_EQ(set().Count(), 2u);
    EXPECT_EQ(std::string(set().At(0).Name), std::string(76, 'N'));
    EXPECT_EQ(set().FindGroup(std::string(75, 'N').c_str()), -1);
    EXPECT_EQ(Global(std::string(75, 'N').c_str()), "nil");
    EXPECT_EQ(std::string(set().At(1).Name), "Huge");
    EXPECT_NE(log.Text().find("NaN"), std::string::npos);
    EXPECT_TRUE(set().CellHasTriggers(15, 0));
}

// Boxes far larger than the grid's cells: a file may fill no more cells
// than its records times the level's cells (the grid's without a level),
// the whole set at most kMaxTriggerCellEntries, and its grid has at most
// kMaxTriggerGridCells cells. Beyond, the file is refused with its name in
// the log, early, and the set holds what came before the record that passed
// the bound; a large box within the bounds loads.
TEST_F(TriggerFileTest, BoxesThatFillTooManyCellsAreRefused) {
    ResetScenarioStateForTesting();
    struct Case {
        const char* what;
        uint16_t grid;       // columns and rows
        int32_t levelCells;  // the level's grid along x and z (0: no level)
        int32_t boxes;       // at the origin, or 30 to a row 32 cells apart
        float half;          // half extent along x and z
        bool loads;
        size_t records;       // records kept
        int64_t cellEntries;  // entries filled
    };
    const Case cases[] = {
        {"a grid of 4 million cells", 2048, 0, 3, 1e7f, false, 0, 0},
        {"three boxes over a grid of a million cells", 1024, 0, 3, 1e7f, false, 0, 0},
        // 32 x 32 cells each: 256 boxes reach the set's limit exactly.
        {"boxes of 1024 cells past the set's limit", 1024, 0, 300, 16383.0f, false, 256, 256 * 1024},
        {"a box over more cells than the level holds", 512, 8, 1, 8192.0f, false, 0, 0},
        {"a box over the whole grid", 64, 0, 1, 1e7f, true, 1, 64 * 64},
        {"two boxes over the whole level", 64, 64, 2, 1e7f, true, 2, 2 * 64 * 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        system.Clear(false, false);
        ASSERT_TRUE(system.Prepare(0, 0));
        const size_t logged = log.lines().size();
        Scenario.GX = c.levelCells;
        Scenario.GZ = c.levelCells;
        test::TrgWriter trg;
        trg.columns = c.grid;
        trg.rows = c.grid;
        for (int32_t i = 0; i < c.boxes; ++i) {
            const float x = c.boxes > 2 ? 32768.0f * static_cast<float>(i % 30 - 15) : 0.0f;
            const float z = c.boxes > 2 ? 32768.0f * static_cast<float>(i / 30 - 5) : 0.0f;
            trg.Box("Wide" + std::to_string(i), {x, 0, z}, {c.half, 10, c.half});
        }
        trg.script = "Ran = true";
        EXPECT_EQ(Load(trg), c.loads);
        EXPECT_EQ(set().Count(), c.records);
        EXPECT_EQ(set().CellEntries(), c.cellEntries);
        EXPECT_EQ(Global("Ran"), c.loads ? "true" : "nil");
        std::string text;
        for (size_t i = logged; i < log.lines().size(); ++i)
            text += log.lines()[i];
        if (!c.loads) {
            EXPECT_NE(text.find(std::string(kTrgPath) + ": "), std::string::npos) << text;
        }
    }
    ResetScenarioStateForTesting();
}

TEST_F(TriggerFileTest, SceneryGroupsGoByPosition) {
    ResetScenarioStateForTesting();
    Scenario.DynamicObjects.resize(3);
    const float positions[3][3] = {{5, 0, 5}, {50, 0, 5}, {-2000, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Scenario.DynamicObjects[static_cast<size_t>(i)].objectDef = 0;
        std::copy(positions[i], positions[i] + 3, Scenario.DynamicObjects[static_cast<size_t>(i)].position);
    }
    Scenario.DynamicObjectCount = 3;
    test::TrgWriter trg;
    // A coarse grid: the box's cells are not the level's cells.
    trg.columns = 2;
    trg.rows = 2;
    trg.Box("Grouped", {0, 0, 0}, {10, 10, 10});
    trg.Box("Far", {-2000, 0, 0}, {10, 10, 10});
    trg.script = "Grouped.Group = 7\nFar.Group = 9";
    ASSERT_TRUE(Load(trg));
    EXPECT_EQ(Scenario.DynamicObjects[0].value2, 7);
    EXPECT_EQ(Scenario.DynamicObjects[1].value2, -1);
    EXPECT_EQ(Scenario.DynamicObjects[2].value2, 9);
    ResetScenarioStateForTesting();
}

TEST_F(TriggerFileTest, ScriptsAddTriggerFilesOfTheirScenario) {
    ResetScenarioStateForTesting();
    std::snprintf(Scenario.ScenarioName, sizeof Scenario.ScenarioName, "%s", "Demo");
    Scenario.ScenarioVariant = 2;
    test::TempDir dir;
    test::TrgWriter extra;
    extra.Box("Extra", {0, 0, 0}, {10, 10, 10});
    extra.script = "Extra.Marker = 4";
    dir.Write("Scenarios/Demo/V2/Extra.trg", extra.Build());
    dir.Write("Scenarios/Demo/V2/Extra.dat", extra.Build());
    test::ScopedCurrentDir cwd(dir.path());
    ASSERT_TRUE(
        Run("a = Engine.AddTrigger('Extra'); b = Engine.AddTrigger('Extra.dat');"
            "c = Engine.AddTrigger('Missing'); d = Engine.AddTrigger('..\\\\V2\\\\Extra')"));
    EXPECT_EQ(Global("a"), "true");
    EXPECT_EQ(Global("b"), "true");
    EXPECT_EQ(Global("c"), "false");
    EXPECT_EQ(Global("d"), "false");
    ASSERT_EQ(set().Count(), 2u);
    // The fields wait for the next finishing pass.
    EXPECT_EQ(set().At(0).Marker, -1);
    ASSERT_TRUE(system.RunScriptFile(nullptr));
    ReadTriggerScriptFields(system);
    EXPECT_EQ(set().At(0).Marker, 4);
    ResetScenarioStateForTesting();
}

}  // namespace
}  // namespace bm
