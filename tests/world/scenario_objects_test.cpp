// The object models of a scenario: models, trees and impostors by kind,
// the special models, the unit box, the collision list and the loose-object
// marks, and their release by the unload.
#include "world/scenario_objects.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/world/objects_fixture.h"
#include "world/tree_files.h"

namespace bm::test {
namespace {

using ScenarioObjectsTest = ObjectsTest;

// Builds small scenarios on disk through the fixture, loads them and checks what is left in
// Scenario.ObjectDefs, the model tables and the recording collision stub. Each test writes its
// definitions and files and sets RaceInfo.ScenarioVariant before Load, because the load takes all
// of them as input. ObjDef states the class as the file holds it, one higher than the looseClass
// seen after loading, so 3 becomes 2. Def then reads the loaded definition at the same position.
// Tests that follow ownership call UnloadScenario and look at the slots and the destroy count
// afterwards.
QadObjectDef ObjDef(const char* name, int16_t kind, int16_t classPlusOne) {
    QadObjectDef def;
    def.name = name;
    def.kind = kind;
    def.classPlusOne = classPlusOne;
    return def;
}

// Indexing with at() makes a definition list that is too short throw, which fails the test instead
// of reading past the end.
const ObjectDef& Def(size_t i) {
    return Scenario.ObjectDefs.at(i);
}

TEST_F(ScenarioObjectsTest, ATreeWithItsImpostorBecomesTheImpostor) {
    // The first two characters of a tree or impostor name are not part of its file name: b_Eiche
    // is looked up as Eiche.tree and Eiche.trx, and the shortened name is also what the definition
    // keeps.
    WriteObjectScenario("S", {ObjDef("b_Eiche", 16, 0), ObjDef("b_Birke", 16, 0), ObjDef("i_Tanne", 17, 0)});
    TreeData oak = MakeSmallTree();
    oak.ranges[3] = 0;  // the impostor grows by half again
    dir.Write(Objects("S") + "Eiche.tree", WriteTree(oak));
    dir.Write(Objects("S") + "Eiche.trx", WriteTrx(MakeSmallTrx()));
    dir.Write(Objects("S") + "Birke.tree", WriteTree(MakeSmallTree()));  // no impostor
    dir.Write(Objects("S") + "Tanne.trx", WriteTrx(MakeSmallTrx()));
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));

    EXPECT_EQ(Def(0).kind, 17);
    EXPECT_STREQ(Def(0).name, "Eiche");
    ASSERT_GE(Def(0).modelNumber, 0);
    const TrxTreeModel& oakImpostor = *TrxTreeModels.slots[Def(0).modelNumber];
    // Tree radius 10, impostor radius 5: 10 / 5 x 0.5 x 1.5.
    EXPECT_FLOAT_EQ(oakImpostor.scale, 1.5f);
    // The radius follows the scaled impostor and not the tree: 5 x 1.5 = 7.5, where the tree alone
    // would give 10.
    EXPECT_FLOAT_EQ(Def(0).boundingRadius, 7.5f);

    EXPECT_EQ(Def(1).kind, 16) << "without its .trx the tree is drawn";
    EXPECT_STREQ(Def(1).name, "Birke");
    ASSERT_GE(Def(1).modelNumber, 0);
    EXPECT_NE(TreeModels.slots[Def(1).modelNumber], nullptr);
    EXPECT_FLOAT_EQ(Def(1).boundingRadius, 10.0f);
    EXPECT_EQ(TreeModels.usedSlots, Def(1).modelNumber + 1) << "the oak's tree slot was freed";

    EXPECT_EQ(Def(2).kind, 17);
    EXPECT_STREQ(Def(2).name, "Tanne");
    EXPECT_FLOAT_EQ(Def(2).boundingRadius, 5.0f);
    // Only the oak and Tanne take impostor slots. The birch has no .trx and adds none.
    EXPECT_EQ(TrxTreeModels.usedSlots, 2);
}

TEST_F(ScenarioObjectsTest, ModelsTheirAlternativesAndTheSpecialModels) {
    // RICHTUNGSPF is written in capitals while its model file is Richtungspf, so both the file
    // lookup and the match with the special model have to ignore case.
    WriteObjectScenario("S", {ObjDef("Kiosk", 0, 3), ObjDef("Startz", 0, 0), ObjDef("RICHTUNGSPF", 5, 0),
                              ObjDef("Fehlt", 0, 0)});
    WriteObjectModel("S", "Kiosk");
    WriteObjectModel("S", "Kiosk_kp");
    WriteObjectModel("S", "Richtungspf");
    // Both special models start at a value that no load here would give, so a number left over
    // from an earlier scenario would show. Startz has no file and must fall to -1, while
    // Richtungspf must take the number of its own definition.
    Scenario.StartzModel = 7;
    Scenario.RichtungspfModel = 7;
    // Set to true beforehand, so that a load which switched it off and left it off would be
    // noticed.
    Models.BakeTopNodes = true;
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_TRUE(Models.BakeTopNodes) << "restored after the objects";

    ASSERT_GE(Def(0).modelNumber, 0);
    EXPECT_STREQ(Def(0).name, "Kiosk");
    EXPECT_FLOAT_EQ(Def(0).boundingRadius, ModelAt(Def(0).modelNumber)->radius);
    EXPECT_GT(Def(0).boundingRadius, 0.0f);
    EXPECT_NE(Models.AltModelTable[Def(0).modelNumber], nullptr) << "the _kp model";
    EXPECT_EQ(Def(0).looseClass, 2) << "the file's class";
    EXPECT_EQ(Scenario.StartzModel, -1) << "Startz did not load";
    // A definition whose model fails to load keeps its place in the list with an empty name, so
    // the positions of the later definitions do not move.
    EXPECT_STREQ(Def(1).name, "");
    EXPECT_EQ(Scenario.RichtungspfModel, Def(2).modelNumber);
    EXPECT_GE(Def(2).modelNumber, 0);
    EXPECT_EQ(Def(3).modelNumber, -1);
    EXPECT_EQ(Def(3).boundingRadius, 0.0f);
    EXPECT_TRUE(Logged("Objects\\Fehlt.mox"));
    EXPECT_TRUE(Logged("Time GetKickObjects: "));

    // The unit box: a convex box of 1 x 1 x 1, gone with the unload.
    ASSERT_NE(Scenario.UnitBox, nullptr);
    // The box is held through a base pointer, so the cast is needed to check that it is a convex
    // shape and to reach its extents. A side of 1 gives a half extent of 0.5.
    const auto* box = dynamic_cast<const ConvexShape*>(Scenario.UnitBox.get());
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isBox);
    EXPECT_FLOAT_EQ(box->halfExtents.x, 0.5f);
    UnloadScenario(false, roads);
    EXPECT_EQ(Scenario.UnitBox, nullptr);
    // Zero slots means the alternative Kiosk_kp was freed too, although no definition names it.
    EXPECT_EQ(Models.UsedSlots, 0);
}

TEST_F(ScenarioObjectsTest, TreeNamesOfFewerThanTwoCharactersGiveNoModel) {
    WriteObjectScenario("S", {ObjDef("b", 16, 0), ObjDef("", 17, 0), ObjDef("xy", 16, 0)});
    // These two files carry an empty base name. They exist so that a one-character or empty name
    // would find a model if the length were not checked first. Only "xy", with exactly two
    // characters to drop, may reach them, and as both are present it becomes the impostor, kind
    // 17.
    dir.Write(Objects("S") + ".tree", WriteTree(MakeSmallTree()));
    dir.Write(Objects("S") + ".trx", WriteTrx(MakeSmallTrx()));
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_EQ(Def(0).modelNumber, -1);
    EXPECT_EQ(Def(1).modelNumber, -1);
    EXPECT_EQ(Def(2).modelNumber, 0) << "an empty rest names the file \".tree\"";
    EXPECT_EQ(Def(2).kind, 17);
}

TEST_F(ScenarioObjectsTest, ZusNamesNeverComeLoose) {
    // The prefix is three letters in either case: zus_Kiste and Zusatz match, while "zu" is too
    // short and keeps its class, 4 - 1 = 3. No model files are written, so the class is settled
    // even when the model does not load.
    WriteObjectScenario(
        "S", {ObjDef("zus_Kiste", 0, 4), ObjDef("Zusatz", 0, 0), ObjDef("Kiste", 0, 4), ObjDef("zu", 0, 4)});
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_EQ(Def(0).looseClass, -2) << "whatever its file value";
    EXPECT_EQ(Def(1).looseClass, -2);
    EXPECT_EQ(Def(2).looseClass, 3);
    EXPECT_EQ(Def(3).looseClass, 3);
}

TEST_F(ScenarioObjectsTest, TheCollisionListGivesShapesByKind) {
    WriteObjectScenario("S", {ObjDef("Haus1", 11, 3), ObjDef("Haus2", 0, 3), ObjDef("Zaun", 11, 3),
                              ObjDef("b_Eiche", 16, 2), ObjDef("i_Tanne", 17, 2), ObjDef("Fehlt", 0, 0)});
    WriteObjectModel("S", "Haus1");
    WriteObjectModel("S", "Haus2");
    WriteObjectModel("S", "Haus2_kp");
    WriteObjectModel("S", "Zaun");
    dir.Write(Objects("S") + "Eiche.tree", WriteTree(MakeSmallTree()));
    dir.Write(Objects("S") + "Tanne.trx", WriteTrx(MakeSmallTrx()));
    // The list covers each outcome: an empty line is passed over, haus2 finds Haus2 regardless of
    // case and keeps the list's spelling in the path, and Fehlt has a definition but no model.
    // Zaun is left out on purpose, as the kind 11 model without a shape.
    dir.Write(VariantFolder("S", 1) + "Colli/ColliList",
              ColliListText({"Haus1", "", "haus2", "Eiche", "Tanne", "Fehlt"}));
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));

    EXPECT_EQ(collision.reads,
              (std::vector<std::string>{
                  "Scenarios\\S\\V1\\Colli\\Haus1.cpo", "Scenarios\\S\\V1\\Colli\\haus2.cpo",
                  "Scenarios\\S\\V1\\Colli\\Eiche.cpo", "Scenarios\\S\\V1\\Colli\\Tanne.cpo"}))
        << "a name of no loaded definition reads nothing";
    const int32_t haus1 = Def(0).modelNumber, haus2 = Def(1).modelNumber;
    EXPECT_NE(Models.ModelCollisionShapes[haus1], nullptr);
    EXPECT_NE(Models.ModelCollisionShapes[haus2], nullptr);
    EXPECT_EQ(Models.ModelCollisionShapes[Def(2).modelNumber], nullptr);
    EXPECT_NE(TreeModels.collision[Def(3).modelNumber], nullptr);
    EXPECT_NE(TrxTreeModels.collision[Def(4).modelNumber], nullptr);
    // Models bind their shapes to their alternative when they have one.
    ASSERT_EQ(collision.binds.size(), 2u);
    EXPECT_EQ(collision.binds[0].model, haus1);
    EXPECT_EQ(collision.binds[1].model, haus2);

    EXPECT_EQ(Def(0).looseClass, -1) << "kind 11 with a collision file";
    EXPECT_EQ(Def(1).looseClass, 2) << "kind 0 keeps its class";
    EXPECT_EQ(Def(2).looseClass, 2) << "kind 11 without a collision file";
    EXPECT_EQ(Def(3).looseClass, -1);
    EXPECT_EQ(Def(4).looseClass, -1);

    UnloadScenario(false, roads);
    // Two models and two trees make four. Haus2_kp adds no fifth, so binding a shape to the
    // alternative must not lead to a second destroy.
    EXPECT_EQ(collision.destroyed, 4) << "every shape list is destroyed with its slot";
}

TEST_F(ScenarioObjectsTest, ListLinesEndWithCrLfOrEitherAlone) {
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(end == std::string("\r\n") ? "CR LF" : end == std::string("\n") ? "LF" : "CR");
        WriteObjectScenario("S", {ObjDef("Haus1", 0, 0), ObjDef("Haus2", 0, 0)});
        WriteObjectModel("S", "Haus1");
        WriteObjectModel("S", "Haus2");
        dir.Write(VariantFolder("S", 1) + "Colli/ColliList", ColliListText({"Haus1", "", "Haus2"}, end));
        // The recorder lives as long as the fixture, so the paths of the previous line ending have
        // to be cleared before the next comparison.
        collision.reads.clear();
        RaceInfo.ScenarioVariant = 1;
        ASSERT_TRUE(Load("S"));
        EXPECT_EQ(collision.reads, (std::vector<std::string>{"Scenarios\\S\\V1\\Colli\\Haus1.cpo",
                                                             "Scenarios\\S\\V1\\Colli\\Haus2.cpo"}));
        // Unloading inside the loop gives the next ending empty slots. A slot that still held its
        // list would suppress the read being checked.
        UnloadScenario(false, roads);
    }
}

TEST_F(ScenarioObjectsTest, ARepeatedLineKeepsTheFirstListAndALongLineIsSkipped) {
    WriteObjectScenario("S", {ObjDef("Haus1", 0, 0)});
    WriteObjectModel("S", "Haus1");
    const std::string longLine(300, 'x');
    // HAUS1 repeats the first entry in other letters, so it has to be recognised by the slot it
    // leads to and not by its spelling.
    dir.Write(VariantFolder("S", 1) + "Colli/ColliList", ColliListText({"Haus1", longLine, "HAUS1"}));
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_EQ(collision.reads.size(), 1u) << "the slot holds a list: nothing is read again";
    EXPECT_EQ(collision.destroyed, 0);
    UnloadScenario(false, roads);
    EXPECT_EQ(collision.destroyed, 1) << "the one list read is destroyed, none leaked";
}

TEST_F(ScenarioObjectsTest, ACollisionFileThatDoesNotReadStoresNothing) {
    WriteObjectScenario("S", {ObjDef("Haus1", 11, 2)});
    WriteObjectModel("S", "Haus1");
    dir.Write(VariantFolder("S", 1) + "Colli/ColliList", ColliListText({"Haus1"}));
    // Returning null stands for a .cpo that cannot be read. The class still drops from 2 - 1 = 1
    // to -1, because the matching list entry decides it and not the shape.
    collision.make = [](const std::string&) { return std::unique_ptr<CollisionShape>(); };
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_EQ(Models.ModelCollisionShapes[Def(0).modelNumber], nullptr);
    EXPECT_TRUE(collision.binds.empty());
    EXPECT_EQ(Def(0).looseClass, -1) << "the line matched";
}

TEST_F(ScenarioObjectsTest, TheUnloadFreesOnlyTheScenariosModels) {
    MoxData mox;
    mox.AddRectXY(0, 0, 1, 1, 0, 0);
    mox.materialIds = {1};
    dir.Write("Autos/Wagen.mox", WriteMox(mox));
    // The car is loaded before the scenario and takes slot 0. Kiosk then gets slot 1, as the oak's
    // tree and impostor are counted in tables of their own.
    const int32_t car = LoadModel("Autos\\Wagen.mox", nullptr, false, nullptr, nullptr);
    ASSERT_EQ(car, 0);
    WriteObjectScenario("S", {ObjDef("b_Eiche", 16, 0), ObjDef("Kiosk", 0, 0)});
    dir.Write(Objects("S") + "Eiche.tree", WriteTree(MakeSmallTree()));
    dir.Write(Objects("S") + "Eiche.trx", WriteTrx(MakeSmallTrx()));
    WriteObjectModel("S", "Kiosk");
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_EQ(Def(1).modelNumber, 1);
    UnloadScenario(false, roads);
    EXPECT_NE(ModelAt(car), nullptr) << "the car's model stays";
    EXPECT_EQ(ModelAt(1), nullptr);
    EXPECT_EQ(TrxTreeModels.usedSlots, 0);
    EXPECT_TRUE(Scenario.ObjectDefs.empty());
    // A second unload finds no definitions left and must not touch the car's slot.
    UnloadScenario(false, roads);
    EXPECT_NE(ModelAt(car), nullptr);
    // The unload leaves the car alone, so the test has to release it itself.
    FreeModel(car, true);
}

TEST_F(ScenarioObjectsTest, AScenarioWithoutDefinitionsLoadsNoObjects) {
    WriteMinimalScenario("S", 1);
    // A leftover number has to be reset even though there is no definition to go through.
    Scenario.StartzModel = 3;
    RaceInfo.ScenarioVariant = 1;
    ASSERT_TRUE(Load("S"));
    EXPECT_EQ(Scenario.StartzModel, -1);
    EXPECT_EQ(Scenario.UnitBox, nullptr);
    EXPECT_FALSE(Logged("Time GetKickObjects"));
}

}  // namespace
}  // namespace bm::test
