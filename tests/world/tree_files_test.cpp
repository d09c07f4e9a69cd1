// Trees (.tree) and their impostors (.trx): the readers' refusals, the
// loaders' slots, buffers, shapes, levels, materials and shared textures.
#include "world/tree_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gfx/buffers.h"
#include "platform/byte_source.h"
#include "tests/support/object_writers.h"
#include "tests/world/model_fixture.h"

namespace bm::test {
namespace {

// Writes small tree and impostor files, loads them into two separate global tables and checks
// slots, buffers, shapes, levels and texture use. A load returns the slot it filled, or -1 on
// failure. Damaged data goes through the file reader for the exact error and then through the
// loader, which must leave nothing behind. The tables outlive a single test, so the tear-down
// empties both.
class TreeTest : public ModelTest {
protected:
    void TearDown() override {
        // Goes over every slot, used or not, so both free calls have to accept an empty one. It
        // runs before the base tear-down, while the set-up of the base is still there for the
        // release.
        for (int32_t slot = 0; slot < kTreeSlotCount; ++slot) {
            FreeTree(slot);
            FreeTrxTree(slot);
        }
        EXPECT_EQ(TreeModels.usedSlots, 0);
        EXPECT_EQ(TrxTreeModels.usedSlots, 0);
        ModelTest::TearDown();
    }

    void WriteTreeFile(const std::string& name, const TreeData& tree) const {
        dir.Write("Objects/" + name + ".tree", WriteTree(tree));
    }
    // Without material text no .MTL file is written; the impostor then loads from the .trx alone.
    void WriteTrxFile(const std::string& name, const TrxData& trx, const std::string& mtl = {}) const {
        dir.Write("Objects/" + name + ".trx", WriteTrx(trx));
        if (!mtl.empty()) dir.Write("Objects/" + name + ".MTL", mtl);
    }
    // A test that does not look at textures passes null as the folder and needs no texture files.
    // The joined path is a temporary that lives until the call returns.
    static int32_t Tree(const std::string& name, const char* folder = "Objects\\Textures") {
        return LoadTree(("Objects\\" + name + ".tree").c_str(), folder, nullptr);
    }
    static int32_t Trx(const std::string& name, const char* folder = "Objects\\Textures") {
        return LoadTrxTree(("Objects\\" + name + ".trx").c_str(), folder, nullptr);
    }
};

TEST_F(TreeTest, ATreeLoadsItsBuffersShapeAndTextures) {
    WriteTexture("Objects/Textures", "Laub");
    WriteTexture("Objects/Textures", "Rinde");
    WriteTreeFile("Eiche", MakeSmallTree());
    const int32_t slot = Tree("Eiche");
    ASSERT_EQ(slot, 0);
    const TreeModel& t = *TreeModels.slots[slot];
    EXPECT_EQ(TreeModels.usedSlots, 1);
    EXPECT_EQ(t.vertexCount, 12);
    EXPECT_EQ(t.leafCount, 4);
    EXPECT_EQ(t.indexCount, 12);
    ASSERT_NE(t.vertexBuffer, nullptr);
    // Sizes are count times stride: 12 vertices of 32 bytes, 4 leaves of 16 and 12 indices of 2.
    EXPECT_EQ(t.vertexBuffer->size(), 12u * 32u);
    ASSERT_NE(t.leafBuffer, nullptr);
    EXPECT_EQ(t.leafBuffer->size(), 4u * 16u);
    ASSERT_NE(t.indexBuffer, nullptr);
    EXPECT_EQ(t.indexBuffer->size(), 24u);
    EXPECT_FLOAT_EQ(t.radius, 10.0f) << "the crown centre at 8 and leaves reaching 2 from it";
    EXPECT_FLOAT_EQ(t.distances[0], 100.0f);
    EXPECT_FLOAT_EQ(t.distances[1], 200.0f);
    EXPECT_FLOAT_EQ(t.distances[2], 10.0f);
    // The base ring (within 0.5) sets the box's width; the box reaches half
    // the trunk's height and a tenth of that below the ground.
    const float box[6] = {-0.5f, -0.3f, -0.5f, 0.5f, 3.0f, 0.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(t.trunkBox[i], box[i]) << i;
    // Entry 8 is the first trunk vertex and entry 9 the number of them. Here the trunk starts at
    // vertex 4.
    EXPECT_EQ(t.ranges[8], 4);
    EXPECT_EQ(t.materials[0].id, 0);
    EXPECT_EQ(t.materials[1].id, 1);
    EXPECT_EQ(t.materials[0].texNames[0], "Laub.tga");
    EXPECT_NE(t.materials[0].textures[0], nullptr);
    EXPECT_NE(t.materials[1].textures[0], nullptr);
    EXPECT_EQ(TreeModels.collision[slot], nullptr);

    // A second tree of the same folder shares both textures.
    const int32_t second = Tree("Eiche");
    ASSERT_EQ(second, 1);
    EXPECT_EQ(TreeModels.slots[second]->materials[0].textures[0], t.materials[0].textures[0]);
    EXPECT_EQ(TexturesLoaded(), 2);
    // The reference t ends with this call, so everything read through it has to come before.
    FreeTree(slot);
    EXPECT_EQ(TreeModels.usedSlots, 2) << "a first slot leaves the count";
    EXPECT_EQ(TexturesLoaded(), 2) << "the second tree holds its uses";
    // usedSlots is one past the highest slot in use, not the number of trees. Freeing slot 0 left
    // it at 2; freeing slot 1 takes it past both empty slots down to 0. The textures go with their
    // last user.
    FreeTree(second);
    EXPECT_EQ(TreeModels.usedSlots, 0);
    EXPECT_EQ(TexturesLoaded(), 0);
}

TEST_F(TreeTest, TheTrunkBoxIsKeptWhenNoTrunkVertexLiesInTheLowerHalf) {
    TreeData tree = MakeSmallTree();
    // The trunk range holds only the top ring (y 6): no slice up to 51 % of
    // the height finds it.
    tree.ranges[8] = 8;
    tree.ranges[9] = 4;
    WriteTreeFile("Hoch", tree);
    const int32_t slot = Tree("Hoch", nullptr);
    ASSERT_GE(slot, 0);
    const float box[6] = {-1.0f, 0.0f, -1.0f, 1.0f, 6.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(TreeModels.slots[slot]->trunkBox[i], box[i]) << i;
}

TEST_F(TreeTest, ATreeWithoutLeavesHasNoLeafBuffer) {
    TreeData tree;
    tree.AddVertex(0, 0, 0);
    tree.AddVertex(0, 4, 0);
    tree.AddVertex(1, 4, 0);
    tree.indices = {0, 1, 2};
    WriteTreeFile("Stamm", tree);
    const int32_t slot = Tree("Stamm", nullptr);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(TreeModels.slots[slot]->leafBuffer, nullptr);
    EXPECT_NE(TreeModels.slots[slot]->vertexBuffer, nullptr);
    // With no leaves the radius comes from the vertices: the farthest is (1, 4, 0), at the root of
    // 1 + 16.
    EXPECT_FLOAT_EQ(TreeModels.slots[slot]->radius, std::sqrt(17.0f));
}

TEST_F(TreeTest, DamagedTreeFilesAreRefusedAndLeaveNothing) {
    struct Case {
        const char* what;
        void (*damage)(TreeData&);
        TreeFileError error;
    };
    // The tree has 12 vertices, so an index of 12 is the first one out of range, and a trunk of 9
    // from vertex 4 would end at 13. The count 0x08000001 times 32 bytes is 2^32 + 32, which in 32
    // bits would look like a mere 32 bytes.
    const Case cases[] = {
        {"another magic", [](TreeData& t) { t.magic = "TREE"; }, TreeFileError::BadMagic},
        {"more leaf centres than vertices",
         [](TreeData& t) {
             // 13 leaf centres against 12 vertices: one more than allowed.
             t.centres.resize(13);
             t.vertices.resize(12);
         },
         TreeFileError::TooManyLeaves},
        {"a trunk range past the vertices", [](TreeData& t) { t.ranges[9] = 9; }, TreeFileError::TrunkRange},
        {"a negative trunk start", [](TreeData& t) { t.ranges[8] = -1; }, TreeFileError::TrunkRange},
        {"an index at the vertex count", [](TreeData& t) { t.indices[5] = 12; }, TreeFileError::Index},
        {"an index count past the file", [](TreeData& t) { t.indexCountField = 13; },
         TreeFileError::ShortFile},
        {"a vertex count of 2^31", [](TreeData& t) { t.vertexCountField = 0x80000000u; },
         TreeFileError::ShortFile},
        {"a vertex count whose size wraps 32 bits", [](TreeData& t) { t.vertexCountField = 0x08000001u; },
         TreeFileError::ShortFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TreeData tree = MakeSmallTree();
        c.damage(tree);
        const std::vector<uint8_t> bytes = WriteTree(tree);
        MemorySource source(bytes);
        TreeFileData data;
        // The reader names the reason; the loader below gives only -1 for the same bytes.
        EXPECT_EQ(ReadTreeFile(source, &data), c.error);
        WriteTreeFile("Kaputt", tree);
        EXPECT_EQ(Tree("Kaputt"), -1);
        EXPECT_EQ(TreeModels.usedSlots, 0);
        // A refusal comes before any buffer is made, so there is nothing to release.
        EXPECT_EQ(ResourcesMade(), 0);
        EXPECT_EQ(TexturesLoaded(), 0);
    }
    EXPECT_EQ(Tree("Fehlt"), -1) << "a missing file";
}

TEST_F(TreeTest, TheTablesHold64AndThe65thFails) {
    WriteTreeFile("B", MakeSmallTree());
    WriteTrxFile("B", MakeSmallTrx());
    // The two tables fill side by side with the same numbers, so neither takes slots from the
    // other.
    for (int32_t i = 0; i < kTreeSlotCount; ++i) {
        ASSERT_EQ(Tree("B", nullptr), i);
        ASSERT_EQ(Trx("B", nullptr), i);
    }
    const int32_t made = ResourcesMade();
    EXPECT_EQ(Tree("B", nullptr), -1);
    EXPECT_EQ(Trx("B", nullptr), -1);
    EXPECT_EQ(TreeModels.usedSlots, kTreeSlotCount);
    EXPECT_EQ(TrxTreeModels.usedSlots, kTreeSlotCount);
    EXPECT_EQ(ResourcesMade(), made) << "nothing was made for the refused ones";
    // A full table takes a new entry once a slot is freed, and the load uses that gap. The two
    // numbers differ to show that each table finds its own.
    FreeTree(20);
    FreeTrxTree(30);
    EXPECT_EQ(Tree("B", nullptr), 20);
    EXPECT_EQ(Trx("B", nullptr), 30);
}

TEST_F(TreeTest, AnImpostorLoadsBothListsItsLevelsAndLeafNormals) {
    WriteTexture("Objects/Textures", "Quer");
    WriteTexture("Objects/Textures", "Blatt");
    // The materials name three textures in all, "Quer" twice. That is why three are loaded at the
    // end and not two.
    WriteTrxFile("Eiche", MakeSmallTrx(),
                 MtlText({"#1", "Tex1Name Quer.tga", "Diffuse 0xFF0000 0x00FF00", "Ambient 0x808080", "#2",
                          "Tex1Name Blatt.tga", "Tex2Name Quer.tga"}));
    const int32_t slot = Trx("Eiche");
    ASSERT_EQ(slot, 0);
    const TrxTreeModel& x = *TrxTreeModels.slots[slot];
    EXPECT_FLOAT_EQ(x.radius, 5.0f);
    EXPECT_FLOAT_EQ(x.scale, 1.0f);
    ASSERT_NE(x.vertexBuffer, nullptr);
    EXPECT_EQ(x.vertexBuffer->size(), 8u * 40u);
    ASSERT_NE(x.leafBuffer, nullptr);
    EXPECT_EQ(x.leafBuffer->size(), 4u * 48u);
    ASSERT_NE(x.indexBuffer, nullptr);
    // 4 triangles in the first list and 2 in the second, each with 3 indices of 2 bytes, make 36
    // bytes.
    EXPECT_EQ(x.indexBuffer->size(), (4u + 2u) * 6u) << "both lists in one buffer";
    ASSERT_EQ(x.parts[1].size(), 1u);
    // The 4 triangles of the first list take indices 0 to 11, so the second list begins at 12.
    EXPECT_EQ(x.parts[1][0].firstIndex, 12) << "the second list counts from the first list's start";
    EXPECT_EQ(x.triangleSum, 4 + 2);
    // Levels 1 and 2 use the same records, so level 2 is drawn as level 1.
    EXPECT_EQ(x.effectiveLevel[0], 0);
    EXPECT_EQ(x.effectiveLevel[1], 1);
    EXPECT_EQ(x.effectiveLevel[2], 1);
    // The material differences: one colour value, no ambient colour.
    ASSERT_EQ(x.materials.size(), 2u);
    EXPECT_EQ(x.materials[0].Diffuse, 0xFF0000u);
    EXPECT_EQ(x.materials[0].Ambient, 0u);
    EXPECT_NE(x.materials[0].textures[0], nullptr);
    EXPECT_NE(x.materials[1].textures[1], nullptr);
    // Leaf normals point from the leaf box's centre (0, 7.5, 0), their
    // height quartered.
    const std::vector<uint8_t>* leafBytes =
        RecordingBackend::BufferData(x.leafBuffer->backend_buffer().get());
    ASSERT_NE(leafBytes, nullptr);
    float normal[3];
    // The normal follows the three floats of the position, hence byte 12.
    std::memcpy(normal, leafBytes->data() + 12, sizeof normal);
    // The leaf vertex lies 3 to the side of the centre and 1.5 below it. The height is quartered
    // before the vector is brought to unit length: (-3, -0.375, 0) has length 3.0233 and gives
    // about (-0.992, -0.124, 0).
    const float expected[3] = {-3.0f, -1.5f * 0.25f, 0.0f};
    const float length = std::sqrt(expected[0] * expected[0] + expected[1] * expected[1]);
    EXPECT_NEAR(normal[0], expected[0] / length, 1e-6f);
    EXPECT_NEAR(normal[1], expected[1] / length, 1e-6f);
    EXPECT_NEAR(normal[2], 0.0f, 1e-6f);

    // A second impostor shares the textures of the first.
    const int32_t second = Trx("Eiche");
    EXPECT_EQ(TrxTreeModels.slots[second]->materials[1].textures[0], x.materials[1].textures[0]);
    EXPECT_EQ(TexturesLoaded(), 3) << "within one impostor a texture named twice is loaded twice";
}

TEST_F(TreeTest, AnImpostorWithoutLeavesHasNoLeafBufferAndOneWithoutPartsFails) {
    TrxData bare = MakeSmallTrx();
    // All four parts of the second list go together. A part or level record left behind would
    // point past an empty list and the file would be refused for that.
    bare.leaves.clear();
    bare.indices[1].clear();
    bare.parts[1].clear();
    bare.levels[1].clear();
    WriteTrxFile("Kahl", bare);
    const int32_t slot = Trx("Kahl", nullptr);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(TrxTreeModels.slots[slot]->leafBuffer, nullptr);
    // The first subscript is the level and the second the list; -1 means that the list has no
    // record for the level.
    EXPECT_EQ(TrxTreeModels.slots[slot]->levelRecord[0][1], -1);
    FreeTrxTree(slot);

    // Vertices and indices of the first list stay, so it is the lack of parts alone that fails the
    // load.
    TrxData none = bare;
    none.parts[0].clear();
    none.levels[0].clear();
    WriteTrxFile("Leer", none);
    EXPECT_EQ(Trx("Leer", nullptr), -1);
    EXPECT_EQ(TrxTreeModels.usedSlots, 0);
    EXPECT_EQ(ResourcesMade(), 0);
}

TEST_F(TreeTest, TheEffectiveLevelsFollowTheLevelRecords) {
    struct Case {
        const char* what;
        std::vector<TrxLevelRecord> records;  // for both lists
        int32_t effective[3];
    };
    // The last two numbers of a record are its first level and the level after its last: {0, 1, 1,
    // 3} serves levels 1 and 2. Level 2 becomes 1 when both share a record, but level 1 does not
    // become 0 in the same situation. A level without a record gives -1.
    const Case cases[] = {
        {"level 0 alone, levels 1 and 2 together", {{0, 1, 0, 1}, {0, 1, 1, 3}}, {0, 1, 1}},
        {"levels 0 and 1 share a record", {{0, 1, 0, 2}, {0, 1, 2, 3}}, {0, 1, 2}},
        {"one record for every level", {{0, 1, 0, 3}}, {0, 1, 1}},
        {"no record for level 2", {{0, 1, 0, 1}, {0, 1, 1, 2}}, {0, 1, -1}},
        {"a gap at level 1", {{0, 1, 0, 1}, {0, 1, 2, 3}}, {0, -1, 2}},
        {"no records", {}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The model is filled by hand, since only the level records matter here; no file or slot
        // is involved.
        TrxTreeModel trx;
        trx.levels[0] = c.records;
        trx.levels[1] = c.records;
        ComputeTrxLevels(trx);
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(trx.effectiveLevel[l], c.effective[l]) << l;
    }
    // Lists with different records at levels 1 and 2 keep both levels.
    TrxTreeModel trx;
    // In the first list one record serves levels 1 and 2, in the second they have records 0 and 1.
    // Level 2 may be merged into level 1 only if both lists agree, so it stays 2.
    trx.levels[0] = {{0, 1, 0, 3}};
    trx.levels[1] = {{0, 1, 0, 2}, {0, 1, 2, 3}};
    ComputeTrxLevels(trx);
    EXPECT_EQ(trx.effectiveLevel[2], 2);
    EXPECT_EQ(trx.levelRecord[2][1], 1);
}

TEST_F(TreeTest, DamagedImpostorFilesAreRefused) {
    struct Case {
        const char* what;
        void (*damage)(TrxData&);
        TreeFileError error;
    };
    // The small impostor has 8 vertices, 4 leaves and 2 materials, so 9 vertices, leaf index 4 and
    // material 2 are each the first value out of range. The first index -3 is a multiple of 3 and
    // must be refused for its sign.
    const Case cases[] = {
        {"another magic", [](TrxData& t) { t.magic = "!XOM"; }, TreeFileError::BadMagic},
        {"another version", [](TrxData& t) { t.version = 0x00010002; }, TreeFileError::BadVersion},
        {"a part's vertices past its list", [](TrxData& t) { t.parts[0][0].vertexCount = 9; },
         TreeFileError::PartVertices},
        {"a second-list part's vertices past the leaves", [](TrxData& t) { t.parts[1][0].firstVertex = 1; },
         TreeFileError::PartVertices},
        {"a part's triangles past its list", [](TrxData& t) { t.parts[1][0].triangleCount = 3; },
         TreeFileError::PartIndices},
        {"a negative first index", [](TrxData& t) { t.parts[0][1].firstIndex = -3; },
         TreeFileError::PartIndices},
        {"a part's material past the materials", [](TrxData& t) { t.parts[1][0].material = 2; },
         TreeFileError::PartMaterial},
        {"a level record's parts past its list", [](TrxData& t) { t.levels[0][1].partCount = 2; },
         TreeFileError::LevelParts},
        {"an index past the leaves", [](TrxData& t) { t.indices[1][2] = 4; }, TreeFileError::Index},
        {"a material count past the file", [](TrxData& t) { t.countFields[8] = 3; },
         TreeFileError::ShortFile},
        {"a vertex count of 2^31", [](TrxData& t) { t.countFields[0] = 0x80000000u; },
         TreeFileError::ShortFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrxData trx = MakeSmallTrx();
        c.damage(trx);
        const std::vector<uint8_t> bytes = WriteTrx(trx);
        MemorySource source(bytes);
        TrxFileData data;
        // As with trees, the same bytes go to the reader for the reason and to the loader for the
        // clean refusal.
        EXPECT_EQ(ReadTrxFile(source, &data), c.error);
        WriteTrxFile("Kaputt", trx);
        EXPECT_EQ(Trx("Kaputt"), -1);
        EXPECT_EQ(TrxTreeModels.usedSlots, 0);
        EXPECT_EQ(ResourcesMade(), 0);
    }
}

TEST_F(TreeTest, TreesAndModelsShareTheirTextures) {
    WriteTexture("Objects/Textures", "Laub");
    WriteTexture("Objects/Textures", "Rinde");
    WriteModel("Objects/Haus", QuadModel(), MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name Rinde.tga"}));
    // The model is loaded first and brings "Rinde". The tree then adds only "Laub", which makes
    // two textures in all.
    const int32_t model = Load("Objects/Haus", "Objects\\Textures");
    ASSERT_GE(model, 0);
    WriteTreeFile("Eiche", MakeSmallTree());
    const int32_t tree = Tree("Eiche");
    ASSERT_GE(tree, 0);
    EXPECT_EQ(TreeModels.slots[tree]->materials[1].textures[0], ModelAt(model)->materials[0].textures[0])
        << "the bark comes from the model";
    EXPECT_EQ(TexturesLoaded(), 2);
    // A model loaded later takes the leaves from the tree.
    WriteModel("Objects/Hecke", QuadModel(), MtlText({"#1", "MatClass 0 1 0 0", "Tex1Name Laub.tga"}));
    // Sharing works in both directions: this model names only "Laub", which the tree already
    // holds, so the count stays at 2.
    const int32_t hedge = Load("Objects/Hecke", "Objects\\Textures");
    EXPECT_EQ(ModelAt(hedge)->materials[0].textures[0], TreeModels.slots[tree]->materials[0].textures[0]);
    EXPECT_EQ(TexturesLoaded(), 2);
    // Only the models are freed here; the tree still uses both textures and is released by the
    // tear-down.
    FreeModel(model, false);
    FreeModel(hedge, false);
}

}  // namespace
}  // namespace bm::test
