// Object bounds from collision shapes, and the dynamic objects of ".dyn"
// files with their grid-cell lists.
#include "world/dynamic_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "platform/byte_source.h"
#include "tests/support/object_writers.h"
#include "tests/world/world_fixture.h"
#include "world/model_table.h"
#include "world/model_trees.h"
#include "world/static_shadow_map.h"

namespace bm::test {
namespace {

constexpr int32_t kShapesSlot = 7;  // the model slot whose shape list the tests set

// The tests work on the global Scenario and Models, so the fixture builds a small scenario by hand
// and clears both the objects and the shape list afterwards.
class DynamicObjectsTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Name and variant choose the folder Scenarios/S/V1, and WriteDynFile writes to the Dyn
        // folder below it. Change them together, or AddObjects will not find the files.
        std::strcpy(Scenario.ScenarioName, "S");
        Scenario.ScenarioVariant = 1;
        Scenario.GX = 4;
        Scenario.GZ = 4;
        // One quad per cell of the 4 x 4 grid. A cell's index is cz * 4 + cx.
        Scenario.Quads.resize(16);
        ClearDynamicObjects();
        // Definitions: "Kiste" (the test's shape list), "Baum" (a tree
        // without shapes), "Leer" (no model).
        Scenario.ObjectDefs.resize(3);
        SetDef(0, "Kiste", kShapesSlot, 0);
        SetDef(1, "Baum", 3, kObjectKindTree);
        SetDef(2, "Leer", -1, 0);
    }
    void TearDown() override {
        SetShapes(nullptr);
        ClearDynamicObjects();
        WorldTest::TearDown();
    }

    static void SetDef(size_t i, const char* name, int16_t model, int16_t kind) {
        ObjectDef& def = Scenario.ObjectDefs[i];
        std::strcpy(def.name, name);
        def.modelNumber = model;
        def.kind = kind;
    }
    // Takes ownership of the new list and deletes the one it replaces. Passing null just empties
    // the slot, which is how TearDown frees the last test's shapes.
    static void SetShapes(CollisionShape* head) {
        delete Models.ModelCollisionShapes[kShapesSlot];
        Models.ModelCollisionShapes[kShapesSlot] = head;
    }
    void WriteDynFile(const std::string& file, const DynData& data) const {
        dir.Write("Scenarios/S/V1/Dyn/" + file, WriteDyn(data));
    }
    // The six floats are the lowest corner in 0 to 2, then the highest in 3 to 5.
    static void Bounds(int32_t definition, const float position[3], const float orientation[4], float scale,
                       float box[6]) {
        ComputeObjectBounds(definition, position, orientation, scale, box, box + 3);
    }
    // Checks a cell's list: first, last, count and the chain through next.
    static std::vector<int32_t> CellList(int32_t cell) {
        const TerrainQuad& q = Scenario.Quads[static_cast<size_t>(cell)];
        std::vector<int32_t> list;
        // The size limit ends the walk if a broken next link forms a cycle, so a linking error
        // shows up as a wrong count and not as a test that hangs.
        for (int32_t i = q.firstDynamicObject; i >= 0 && list.size() <= Scenario.DynamicObjects.size();
             i = Scenario.DynamicObjects[static_cast<size_t>(i)].next)
            list.push_back(i);
        EXPECT_EQ(static_cast<int32_t>(list.size()), q.dynamicObjectCount) << "cell " << cell;
        // For an empty list both sides become -1, so the cell's last index is checked just for
        // lists with entries.
        EXPECT_EQ(list.empty() ? -1 : list.back(), list.empty() ? -1 : q.lastDynamicObject)
            << "cell " << cell;
        return list;
    }
};

// Quaternions are stored x, y, z, w, so this is the identity.
constexpr float kNoTurn[4] = {0.0f, 0.0f, 0.0f, 1.0f};

TEST_F(DynamicObjectsTest, ABoxPerShapeKind) {
    struct Case {
        const char* what;
        // Each case makes its shape when its turn comes. The loop releases it to SetShapes, which
        // deletes the shape of the case before.
        std::unique_ptr<CollisionShape> (*make)();
        float scale;
        float box[6];  // about the position
    };
    // Boxes start at the object's position and grow around the shapes. A sphere of radius 1 at x =
    // 5 spans 4 to 6, but its box runs from 0 to 6. Box shapes are given by full size: 2 x 4 x 6
    // has half sizes 1, 2 and 3, which scale 2 turns into 2, 4 and 6. A shape of a kind without a
    // rule adds nothing, so the box stays a point.
    const Case cases[] = {
        {"a sphere of radius 2 at scale 3",
         [] {
             auto s = std::make_unique<SphereShape>();
             s->radius = 2.0f;
             return std::unique_ptr<CollisionShape>(std::move(s));
         },
         3.0f,
         {-6, -6, -6, 6, 6, 6}},
        {"a sphere off the origin keeps the origin inside",
         [] {
             auto s = std::make_unique<SphereShape>();
             s->radius = 1.0f;
             s->offset = {5.0f, 0.0f, 0.0f};
             return std::unique_ptr<CollisionShape>(std::move(s));
         },
         1.0f,
         {0, -1, -1, 6, 1, 1}},
        {"a plane whose second axis points up",
         [] { return std::make_unique<CollisionShape>(ShapeKind::Plane); },
         1.0f,
         {-1e8f, -1e8f, -1e8f, 1e8f, 0, 1e8f}},
        {"a plane whose second axis points along -x",
         [] {
             auto p = std::make_unique<CollisionShape>(ShapeKind::Plane);
             // Elements 3 to 5 hold the second axis, here (-1, 0, 0). The first axis becomes (0,
             // 1, 0) to keep the matrix a rotation. The plane's solid side lies against the second
             // axis, so the box reaches out along +x and stops at 0 on the other side.
             p->rotation.m[3] = -1.0f;
             p->rotation.m[4] = 0.0f;
             p->rotation.m[0] = 0.0f;
             p->rotation.m[1] = 1.0f;
             return p;
         },
         1.0f,
         {0, -1e8f, -1e8f, 1e8f, 1e8f, 1e8f}},
        {"a box of 2 x 4 x 6",
         [] {
             auto b = std::make_unique<ConvexShape>();
             b->SetBox(Vec3{2.0f, 4.0f, 6.0f});
             return std::unique_ptr<CollisionShape>(std::move(b));
         },
         2.0f,
         {-2, -4, -6, 2, 4, 6}},
        {"the level",
         [] { return std::make_unique<CollisionShape>(ShapeKind::Level); },
         1.0f,
         {-1e6f, -1e6f, -1e6f, 1e6f, 1e6f, 1e6f}},
        {"a shape of another kind",
         [] { return std::make_unique<CollisionShape>(static_cast<ShapeKind>(4)); },
         1.0f,
         {0, 0, 0, 0, 0, 0}},
    };
    // Three different coordinates, so that a mix-up of axes cannot go unnoticed.
    const float position[3] = {10.0f, 20.0f, 30.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetShapes(c.make().release());
        float box[6];
        Bounds(0, position, kNoTurn, c.scale, box);
        for (int a = 0; a < 6; ++a)
            EXPECT_FLOAT_EQ(box[a], position[a % 3] + c.box[a]) << a;
    }
}

TEST_F(DynamicObjectsTest, ShapesTurnWithTheObjectAndListsAddUp) {
    // A box of 2 x 4 x 6 at (1, 0, 0) in the body, and a sphere of radius 1.
    auto box = std::make_unique<ConvexShape>();
    box->SetBox(Vec3{2.0f, 4.0f, 6.0f});
    box->offset = {1.0f, 0.0f, 0.0f};
    auto sphere = std::make_unique<SphereShape>();
    sphere->radius = 1.0f;
    // The box now owns the sphere, so releasing the box hands over the whole list.
    box->next = std::move(sphere);
    SetShapes(box.release());
    // A quarter turn about y.
    const float q[4] = {0.0f, std::sin(0.7853982f), 0.0f, std::cos(0.7853982f)};
    const float origin[3] = {};
    float b[6];
    Bounds(0, origin, q, 1.0f, b);
    // The box's x extent lies along z now, its centre at z = -1 or +1.
    EXPECT_NEAR(b[0], -3.0f, 1e-5f);
    // The box's half size of 3 along z now lies along x, wider than the sphere's radius of 1.
    EXPECT_NEAR(b[3], 3.0f, 1e-5f);
    EXPECT_NEAR(b[1], -2.0f, 1e-5f);
    EXPECT_NEAR(b[4], 2.0f, 1e-5f);
    // Written so that either turning direction passes. With the centre at z = -1 the box covers -2
    // to 0, and the sphere extends the result to +1, which makes the 3 checked next.
    EXPECT_NEAR(std::min(b[2], -b[5]), -2.0f, 1e-5f);
    EXPECT_NEAR(b[5] - b[2], 3.0f, 1e-5f) << "2 wide about a centre 1 off the origin, and the origin";
}

TEST_F(DynamicObjectsTest, WithoutShapesTheBoxIsThePosition) {
    const float position[3] = {1.0f, 2.0f, 3.0f};
    // A tree without shapes, a definition without a model, and two numbers outside the three
    // definitions. The scale of 5 must not matter, as there is nothing to scale.
    for (const int32_t definition : {1, 2, -1, 3}) {
        float box[6];
        Bounds(definition, position, kNoTurn, 5.0f, box);
        for (int a = 0; a < 6; ++a)
            EXPECT_EQ(box[a], position[a % 3]) << definition << " " << a;
    }
    SceneObject object;
    object.objectDef = -1;
    // Positions are in units of a tenth of a metre while bounds are in metres, so 100 becomes 10.
    object.position[0] = 100.0f;
    UpdateSceneObjectBounds(object);
    EXPECT_FLOAT_EQ(object.bounds[0], 10.0f) << "metres";
    EXPECT_FLOAT_EQ(object.bounds[3], 10.0f);
}

TEST_F(DynamicObjectsTest, ADynFileAddsItsObjectsByTypeName) {
    auto sphere = std::make_unique<SphereShape>();
    sphere->radius = 2.0f;
    SetShapes(sphere.release());
    DynData dyn;
    // Names match the definitions regardless of case. A record's number points into this list, not
    // into the definitions: type 2 is "baum", which is definition 1.
    dyn.typeNames = {"KISTE", "Unbekannt", "baum"};
    dyn.records = {{0, {10, 0, 20}, {0, 0, 0, 1}, 2.0f},
                   {1, {30, 0, 20}, {0, 0, 0, 1}, 1.0f},
                   {2, {-1, 0, -1}, {0, 0, 0, 1}, 1.0f},
                   {5, {0, 0, 0}, {0, 0, 0, 1}, 1.0f},
                   {-1, {0, 0, 0}, {0, 0, 0, 1}, 1.0f}};
    // The explicit length of 4 keeps the terminating zero in the pool; without it the string would
    // end after "Tor".
    dyn.namedPool = std::string("Tor\0", 4);
    dyn.namedCount = 1;
    WriteDynFile("Kisten.dyn", dyn);
    ASSERT_TRUE(AddObjects("Kisten"));
    EXPECT_EQ(Scenario.DynamicObjectCount, 2)
        << "unknown types and type numbers outside the names are skipped";
    // The table grows in blocks of 256 slots, so its size says nothing about how many objects are
    // in use. That is what DynamicObjectCount is for.
    EXPECT_EQ(Scenario.DynamicObjects.size(), 256u);
    const DynamicObject& box = Scenario.DynamicObjects[0];
    EXPECT_EQ(box.objectDef, 0);
    EXPECT_EQ(box.value, 0xFFFF);
    EXPECT_EQ(box.value2, -1);
    EXPECT_EQ(box.hidden, 0);
    EXPECT_FLOAT_EQ(box.scale, 2.0f);
    EXPECT_FLOAT_EQ(box.bounds[0], 1.0f - 4.0f) << "x 10 units = 1 m, radius 2 at scale 2";
    EXPECT_FLOAT_EQ(box.bounds[4], 4.0f);
    const DynamicObject& tree = Scenario.DynamicObjects[1];
    EXPECT_EQ(tree.objectDef, 1);
    // The tree has no shapes, so its box is its position: -1 unit is -0.1 m.
    EXPECT_FLOAT_EQ(tree.bounds[0], -0.1f);
    EXPECT_EQ(Scenario.FirstFreeDynamicObject, 2);
    // Positions from 0 up fall in column and row 2, so the first object is in cell 2 * 4 + 2 = 10.
    // The tree at (-1, -1) is in cell 1 * 4 + 1 = 5.
    EXPECT_EQ(CellList(DynamicObjectCell(10, 20)), (std::vector<int32_t>{0}));
    EXPECT_EQ(CellList(DynamicObjectCell(-1, -1)), (std::vector<int32_t>{1}));
}

TEST_F(DynamicObjectsTest, TwoCallsGrowTheTableAndKeepTheFirstSlots) {
    DynData dyn;
    dyn.typeNames = {"Kiste"};
    for (int i = 0; i < 200; ++i)
        dyn.records.push_back({0, {static_cast<float>(i * 20 - 2000), 0, 0}, {0, 0, 0, 1}, 1.0f});
    WriteDynFile("a.dyn", dyn);
    ASSERT_TRUE(AddObjects("a"));
    EXPECT_EQ(Scenario.DynamicObjects.size(), 256u);
    EXPECT_EQ(Scenario.DynamicObjectCount, 200);
    // A copy, not a reference, because the second call enlarges the vector and may move its
    // elements.
    const DynamicObject first = Scenario.DynamicObjects[17];
    ASSERT_TRUE(AddObjects("a.dyn")) << "a name with a dot is the file name";
    // 400 objects no longer fit in 256 slots, so a second block is added.
    EXPECT_EQ(Scenario.DynamicObjects.size(), 512u);
    EXPECT_EQ(Scenario.DynamicObjectCount, 400);
    EXPECT_EQ(Scenario.DynamicObjects[17].position[0], first.position[0]);
    // The second call fills the slots after the first 200, so its record 17 lands in slot 217.
    EXPECT_EQ(Scenario.DynamicObjects[217].position[0], first.position[0]);
    // Every object sits in exactly one cell list.
    std::set<int32_t> seen;
    // The counter catches an object listed twice and the set one that is missing. 400 entries with
    // 400 different indices mean that each object is listed once.
    size_t listed = 0;
    for (int32_t cell = 0; cell < 16; ++cell) {
        for (const int32_t i : CellList(cell)) {
            seen.insert(i);
            ++listed;
        }
    }
    EXPECT_EQ(listed, 400u);
    EXPECT_EQ(seen.size(), 400u);
    ClearObjects();
    EXPECT_EQ(Scenario.DynamicObjectCount, 0);
    EXPECT_TRUE(Scenario.DynamicObjects.empty());
    EXPECT_EQ(Scenario.FirstFreeDynamicObject, -1);
    // The cells must be reset along with the table, or they would still point at slots that no
    // longer exist.
    for (const TerrainQuad& q : Scenario.Quads) {
        EXPECT_EQ(q.firstDynamicObject, -1);
        EXPECT_EQ(q.lastDynamicObject, -1);
        EXPECT_EQ(q.dynamicObjectCount, 0);
    }
}

TEST_F(DynamicObjectsTest, RefusedFilesAddNothing) {
    struct Case {
        const char* what;
        void (*damage)(DynData&);
    };
    // Two records are written, so a count of 3 runs past the end. The last case has nine 4-byte
    // values to a record, 36 bytes: 0x71C71C72 * 36 is 2^36 + 8, which leaves just 8 in 32 bits
    // and would pass a size check done in that width.
    const Case cases[] = {
        {"another magic", [](DynData& d) { d.magic = "DOBJ"; }},
        {"another version", [](DynData& d) { d.version = 0x10001; }},
        {"257 type names", [](DynData& d) { d.typeNames.assign(257, "Kiste"); }},
        {"records past the file", [](DynData& d) { d.recordCountField = 3; }},
        {"type names past the file", [](DynData& d) { d.typeCountField = 4; }},
        {"a record count whose size wraps 32 bits", [](DynData& d) { d.recordCountField = 0x71C71C72u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DynData dyn;
        dyn.typeNames = {"Kiste"};
        dyn.records = {{0, {0, 0, 0}, {0, 0, 0, 1}, 1.0f}, {0, {1, 0, 0}, {0, 0, 0, 1}, 1.0f}};
        c.damage(dyn);
        WriteDynFile("x.dyn", dyn);
        EXPECT_FALSE(AddObjects("x"));
        EXPECT_EQ(Scenario.DynamicObjectCount, 0);
        // The table has to stay empty, so a file must be checked before any slots are added for
        // it.
        EXPECT_TRUE(Scenario.DynamicObjects.empty());
    }
    EXPECT_FALSE(AddObjects("fehlt"));
    // 256 type names are fine, and a type number of 300 is skipped.
    DynData most;
    most.typeNames.assign(256, "Leer");
    // The last permitted name is the one used, so index 255 has to work, while 300 lies beyond the
    // names and its record is dropped.
    most.typeNames[255] = "Kiste";
    most.records = {{255, {0, 0, 0}, {0, 0, 0, 1}, 1.0f}, {300, {0, 0, 0}, {0, 0, 0, 1}, 1.0f}};
    WriteDynFile("x.dyn", most);
    EXPECT_TRUE(AddObjects("x"));
    EXPECT_EQ(Scenario.DynamicObjectCount, 1);
}

TEST_F(DynamicObjectsTest, NamesGoThroughThePathResolver) {
    DynData dyn;
    dyn.typeNames = {"Kiste"};
    dyn.records = {{0, {0, 0, 0}, {0, 0, 0, 1}, 1.0f}};
    // A valid file one folder above Dyn. The two calls below would find it if the path were
    // followed, so their failure comes from the refused name and not from a missing file.
    dir.Write("Scenarios/S/V1/geheim.dyn", WriteDyn(dyn));
    EXPECT_FALSE(AddObjects("..\\geheim"));
    EXPECT_FALSE(AddObjects("../geheim.dyn"));
    EXPECT_FALSE(AddObjects(std::string(300, 'a').c_str())) << "too long for a path";
    EXPECT_FALSE(AddObjects(nullptr));
    EXPECT_EQ(Scenario.DynamicObjectCount, 0);
}

TEST_F(DynamicObjectsTest, GridCellsOfPositions) {
    struct Case {
        float x, z;
        int32_t cx, cz;
    };
    // -1 and 0 fall in neighbouring cells, so coordinates must be rounded down; cutting towards
    // zero would put both in cell 2. Far positions are held at the edge: (1e9, -1e9) gives column
    // 3, row 0 and so cell 3. NaN needs handling before the conversion to an integer, which is
    // undefined for it, and ends up in column 0.
    const Case cases[] = {
        {-1.0f, 0.0f, 1, 2}, {0.0f, -1.0f, 2, 1},       {2048.0f, 0.0f, 3, 2},
        {1e9f, -1e9f, 3, 0}, {-2048.0f, 2047.0f, 0, 3}, {NAN, 5.0f, 0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DynamicObjectCell(c.x, c.z), c.cz * 4 + c.cx) << c.x << " " << c.z;
    // GX and GZ still say 4 x 4 here, so the missing quads alone must lead to -1.
    Scenario.Quads.clear();
    EXPECT_EQ(DynamicObjectCell(0.0f, 0.0f), -1) << "no grid";
}

TEST_F(DynamicObjectsTest, MovingAnObjectRelinksItAcrossCellBorders) {
    DynData dyn;
    dyn.typeNames = {"Kiste"};
    for (const float x : {10.0f, 20.0f, 30.0f})
        dyn.records.push_back({0, {x, 0, 10}, {0, 0, 0, 1}, 1.0f});
    WriteDynFile("m.dyn", dyn);
    ASSERT_TRUE(AddObjects("m"));
    const int32_t home = DynamicObjectCell(10, 10);
    const int32_t away = DynamicObjectCell(1500, 10);
    ASSERT_EQ(CellList(home), (std::vector<int32_t>{0, 1, 2}));
    const float bounds0 = Scenario.DynamicObjects[1].bounds[0];

    // Still in the home cell, so the object keeps its place in the middle of the list.
    const float inside[3] = {500.0f, 5.0f, 10.0f};
    SetDynamicObjectPosition(1, inside);
    EXPECT_EQ(CellList(home), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Scenario.DynamicObjects[1].position[0], 500.0f);
    EXPECT_EQ(Scenario.DynamicObjects[1].bounds[0], bounds0) << "bounds are not touched";

    const float across[3] = {1500.0f, 0.0f, 10.0f};
    // The moves cover each place an entry can be unlinked from. Object 1 leaves from the middle, 2
    // from the end, 0 as the sole entry, and later 1 from the front of the other cell. Objects
    // join a cell at its end, hence the order 1, 2, 0.
    SetDynamicObjectPosition(1, across);
    EXPECT_EQ(CellList(home), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(CellList(away), (std::vector<int32_t>{1}));
    SetDynamicObjectPosition(2, across);
    EXPECT_EQ(CellList(home), (std::vector<int32_t>{0}));
    EXPECT_EQ(CellList(away), (std::vector<int32_t>{1, 2}));
    SetDynamicObjectPosition(0, across);
    EXPECT_EQ(CellList(home), (std::vector<int32_t>{}));
    EXPECT_EQ(CellList(away), (std::vector<int32_t>{1, 2, 0}));
    const float back[3] = {0.0f, 0.0f, 0.0f};
    SetDynamicObjectPosition(1, back);
    EXPECT_EQ(CellList(away), (std::vector<int32_t>{2, 0}));
    EXPECT_EQ(CellList(home), (std::vector<int32_t>{1}));
    // -1 and 300 lie outside the table of 256 slots, so both calls must return without touching
    // anything.
    SetDynamicObjectPosition(-1, back);
    SetDynamicObjectPosition(300, back);
}

TEST_F(DynamicObjectsTest, TheShadowFlagIsTakenAboveTheObject) {
    // A shadow map over 0 ... 512 in x and z (depth -y) whose grid puts
    // everything below y 136 in shadow (200 less the 64-unit allowance).
    test::ShadowMapFileData map;
    // Nine points 64 units apart make eight steps, 512 units, in each direction.
    map.width = 9;
    map.height = 9;
    map.uScale = 64.0f;
    map.vScale = 64.0f;
    map.depthScale = 1.0f;
    map.grid.assign(81, -200.0f);
    const std::vector<uint8_t> bytes = test::WriteSmp(map);
    MemorySource source(bytes);
    // The map has to be loaded before AddObjects, because the flag is read right after the objects
    // are added, with no further update.
    ASSERT_TRUE(ReadStaticShadowMap(source));
    DynData dyn;
    dyn.typeNames = {"Kiste"};
    dyn.records = {{0, {100, 50, 100}, {0, 0, 0, 1}, 1.0f}, {0, {100, 150, 100}, {0, 0, 0, 1}, 1.0f}};
    WriteDynFile("s.dyn", dyn);
    ASSERT_TRUE(AddObjects("s"));
    // The first object at y = 50 is below the limit of 136 and in shadow, the second at y = 150 is
    // above it and lit.
    EXPECT_EQ(Scenario.DynamicObjects[0].inStaticShadow, 1);
    EXPECT_EQ(Scenario.DynamicObjects[1].inStaticShadow, 0);
    // The map is global, so it is released here to keep it from shading the objects of later
    // tests.
    FreeStaticShadowMap();
}

}  // namespace
}  // namespace bm::test
