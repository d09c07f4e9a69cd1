// The terrain table file (.qad): its versions and record formats, its checks
// against the terrain mesh, and the object tables.
#include "world/qad_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/world/terrain_fixture.h"
#include "world/qad_objects.h"

namespace bm {
namespace {

using test::QadFileData;
using test::SmallTerrain;

// Loads the small terrain's mesh before each test, because the tables are checked against it:
// triangle and vertex ranges in a .qad file only have meaning with the mesh present.
class QadFileTest : public test::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        terrain = test::MakeSmallTerrain();
        ASSERT_TRUE(ReadGeo(terrain.geo));
    }
    // Reads the tables again from the start.
    bool Reread(const QadFileData& qad) {
        // Only the tables are freed. The mesh from SetUp stays, so a test can read many altered
        // files against the same terrain.
        FreeQadTables();
        return ReadQad(qad);
    }
    // The undamaged source data; tests copy its qad part before changing it, so every case starts
    // from the same file.
    SmallTerrain terrain;
};

// Reads the unchanged file once and follows the numbers through all tables. The four quads have
// two quad chunks each and every chunk has four triangles, so quad 3 starts at chunk 6 and
// triangle 24, and chunk 7 starts at triangle 28 of 32.
TEST_F(QadFileTest, TheSmallTerrainReadsWhole) {
    ASSERT_TRUE(ReadQad(terrain.qad));
    const ScenarioState& s = Scenario;
    EXPECT_EQ(s.QadVersion, 0x10004u);
    EXPECT_EQ(s.GX, 2);
    EXPECT_EQ(s.GZ, 2);
    ASSERT_EQ(s.Quads.size(), 4u);
    EXPECT_EQ(s.Quads[3].terrainChunk, 3);
    EXPECT_EQ(s.Quads[3].firstQuadChunk, 6u);
    EXPECT_EQ(s.Quads[3].quadChunkCount, 2u);
    EXPECT_EQ(s.Quads[3].firstTriangle, 24u);
    EXPECT_EQ(s.Quads[1].visibility[2], -512.0f);
    // -1 marks an empty list of dynamic objects, as 0 is a valid index.
    EXPECT_EQ(s.Quads[0].firstDynamicObject, -1);
    EXPECT_EQ(s.Quads[3].firstDummy, 0);
    EXPECT_EQ(s.Quads[3].dummyCount, 2);
    EXPECT_EQ(s.QuadChunks.size(), 8u);
    EXPECT_EQ(s.QuadChunks[7].firstTriangle, 28u);
    EXPECT_EQ(s.QuadChunks[7].triangleCount, 4u);
    EXPECT_EQ(s.TexChunks.size(), 3u);
    EXPECT_EQ(s.TerrainFaceNormals.size(), 32u);
    EXPECT_EQ(s.TerrainSortList.size(), 8u);
    EXPECT_EQ(s.LevelCollisionGrid, terrain.qad.collisionGrid);
    EXPECT_EQ(s.QadTextureNames, (std::vector<std::string>{"Asphalt", "Wiese", "Leitplanke_2"}));
    EXPECT_EQ(s.QadObjectNames, (std::vector<std::string>{"Laterne", "Leitpfosten"}));
    EXPECT_EQ(s.ObjectDefs.size(), 2u);
    EXPECT_EQ(s.SceneObjects.size(), 3u);
    EXPECT_EQ(s.Dummies.size(), 2u);
    ASSERT_EQ(s.Surfaces.size(), 2u);
    EXPECT_EQ(s.Surfaces[1].name, "Wiese");
    EXPECT_TRUE(s.Surfaces[1].excludedFromShadowPass());
    EXPECT_EQ(s.Surfaces[1].flags(), 0);
    EXPECT_EQ(s.Surfaces[0].flags(), 1);
    EXPECT_EQ(s.SurfaceByTexture[1], 1);
    ASSERT_EQ(s.AmbientEmitters.size(), 1u);
    EXPECT_EQ(s.AmbientEmitters[0].sampleName, "Bach");
    // Loading keeps the sample's name only; sample and voice stay at -1, meaning none, since 0
    // would be a valid number.
    EXPECT_EQ(s.AmbientEmitters[0].sample, -1);
    EXPECT_EQ(s.AmbientEmitters[0].voice, -1);
    EXPECT_EQ(s.AmbientEmitters[0].range, 500);
    // These two log lines give sizes and not counts: 180 for three texture chunks and 256 for four
    // quads.
    EXPECT_TRUE(Logged("TexChunks: 180\n"));
    EXPECT_TRUE(Logged("Quads: 256\n"));
    EXPECT_TRUE(Logged("LedObjectsPosNum: 3\n"));
    // The first number counts the quad chunks, the one in brackets the texture chunks.
    EXPECT_TRUE(Logged("TexChunksNum: 8 (3)\n"));

    // The reference s still names the global scenario, so the checks below see the tables after
    // they are freed.
    FreeQadTables();
    EXPECT_TRUE(s.Quads.empty());
    EXPECT_TRUE(s.NamedObjects.empty());
    EXPECT_TRUE(s.NamedObjectBodies.empty());
    EXPECT_TRUE(s.Surfaces.empty());
    EXPECT_EQ(s.GX, 0);
}

// The layouts that change with the version: texture chunks, material
// classes, scene objects, texture animations, the extension header.
TEST_F(QadFileTest, EveryVersionReadsItsOwnLayout) {
    struct Case {
        // Whether the file starts with its magic. The layout without one counts as version 0 and
        // has no named objects.
        bool magic;
        uint32_t version;
        uint16_t materials[4];  // of 0xE0, 0x50, 0x4F, 0x10 after the load
        // Whether value16 is stored in the file; in the shorter records it reads as 0.
        bool fullTexChunks;
        // Whether the texture animations are taken from the file; otherwise the defaults must
        // remain.
        bool animations;
        bool named;
    };
    // Older files number some materials differently, and loading brings them to one scheme. Stored
    // 0xE0 becomes 0x100 before version 0x10001, 0xF0 up to 0x10003, and stays 0xE0 in 0x10004.
    // Stored 0x50 becomes 0x60 in everything before 0x10004. The neighbouring 0x4F never moves,
    // which pins the lower edge of the shifted range.
    const Case cases[] = {
        {false, 0, {0x100, 0x60, 0x4F, 0x10}, false, false, false},
        {true, 0x10000, {0x100, 0x60, 0x4F, 0x10}, false, false, true},
        {true, 0x10001, {0xF0, 0x60, 0x4F, 0x10}, false, false, true},
        {true, 0x10002, {0xF0, 0x60, 0x4F, 0x10}, false, false, true},
        {true, 0x10003, {0xF0, 0x60, 0x4F, 0x10}, true, true, true},
        {true, 0x10004, {0xE0, 0x50, 0x4F, 0x10}, true, true, true},
    };
    const float angle = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        QadFileData qad = terrain.qad;
        qad.magic = c.magic;
        qad.version = c.version;
        qad.texChunks.resize(4);
        const uint16_t stored[4] = {0xE0, 0x50, 0x4F, 0x10};
        for (size_t k = 0; k < 4; ++k) {
            qad.texChunks[k].material = stored[k];
            qad.texChunks[k].value16 = 0xABCD1234u;
            qad.texChunks[k].renderFloats[7] = 7.5f;
            qad.texChunks[k].renderValues2[1] = 99;
        }
        // The same turn as an angle (100-byte records) and as the quaternion
        // of the rotation by minus that angle (112-byte records).
        for (test::QadSceneObject& o : qad.sceneObjects) {
            // Both forms are filled in, and the writer uses the one its version stores. With an
            // angle of 0.5 the quaternion is (0, sin(-0.25), 0, cos(-0.25)), about (0, -0.247, 0,
            // 0.969), so every version must give the same orientation.
            o.angle = angle;
            o.orientation[0] = 0.0f;
            o.orientation[1] = std::sin(-angle / 2);
            o.orientation[2] = 0.0f;
            o.orientation[3] = std::cos(-angle / 2);
            o.value = 0x4242;
        }
        qad.uvAnims[0].words[2] = 3;  // target mask of record 0
        // The stored words do not map to the fields by one fixed offset: words 0 and 3 arrive in
        // fields 16 and 19, but word 13 arrives in field 50.
        qad.uvAnims[5].words[0] = 3;
        qad.uvAnims[5].words[3] = 2500;
        qad.uvAnims[5].words[13] = 77;
        // Every case starts from the defaults, so a version without animations must show 2, 5000
        // and 0, and anything else must come from this load.
        for (UvAnim& anim : Scenario.UvAnims)
            InitUvAnim(anim);

        ASSERT_TRUE(Reread(qad));
        const ScenarioState& s = Scenario;
        EXPECT_EQ(s.QadVersion, c.version);
        ASSERT_EQ(s.TexChunks.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(s.TexChunks[k].material, c.materials[k]) << k;
            EXPECT_EQ(s.TexChunks[k].value16, c.fullTexChunks ? 0xABCD1234u : 0u);
            EXPECT_EQ(s.TexChunks[k].renderFloats[7], 7.5f);
            EXPECT_EQ(s.TexChunks[k].renderValues2[1], 99u);
        }
        ASSERT_EQ(s.SceneObjects.size(), 3u);
        const SceneObject& o = s.SceneObjects[1];
        EXPECT_EQ(o.orientation[0], 0.0f);
        // Compared with a tolerance because the older versions compute the sine and cosine from
        // the stored angle, which may differ in the last bits.
        EXPECT_FLOAT_EQ(o.orientation[1], std::sin(-angle / 2));
        EXPECT_EQ(o.orientation[2], 0.0f);
        EXPECT_FLOAT_EQ(o.orientation[3], std::cos(-angle / 2));
        EXPECT_EQ(o.value, 0x4242);
        EXPECT_EQ(o.position[0], -60.0f);
        EXPECT_EQ(s.SceneObjects[2].scale, 2.0f);
        EXPECT_EQ(s.UvAnims[5].fields[16], c.animations ? 3u : 2u);
        EXPECT_EQ(s.UvAnims[5].fields[19], c.animations ? 2500u : 5000u);
        EXPECT_EQ(s.UvAnims[5].fields[50], c.animations ? 77u : 0u);
        // The file gives record 0 a target mask of 3, and the load must still leave it at 0.
        EXPECT_EQ(s.UvAnims[0].fields[18], 0u) << "record 0 never animates";
        EXPECT_EQ(s.NamedObjects.size(), c.named ? 1u : 0u);
    }
}

// Every field is first filled with a marker. A field that still holds it afterwards was not
// written, which tells a default of 0 apart from a field left alone.
TEST_F(QadFileTest, InitUvAnimSetsTheDefaultsAndLeavesTheRest) {
    UvAnim anim;
    for (uint32_t& f : anim.fields)
        f = 0xEEEEEEEEu;
    InitUvAnim(anim);
    EXPECT_EQ(anim.fields[0], 0u);
    EXPECT_EQ(anim.fields[16], 2u);
    EXPECT_EQ(anim.fields[17], 0u);
    EXPECT_EQ(anim.fields[19], 5000u);
    EXPECT_EQ(anim.fields[21], 8u);
    EXPECT_EQ(anim.fields[23], 100u);
    EXPECT_EQ(anim.fields[24], 4u);
    EXPECT_EQ(anim.fields[25], 4u);
    EXPECT_EQ(anim.fields[30], 0u);
    EXPECT_EQ(anim.fields[47], 1u);
    EXPECT_EQ(anim.fields[50], 0u);
    // Two copies of the first two rows of an identity matrix, stored as floats in fields 51 to 58
    // and 59 to 66.
    const float rows[8] = {1, 0, 0, 0, 0, 1, 0, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(anim.Float(51 + k), rows[k]);
        EXPECT_EQ(anim.Float(59 + k), rows[k]);
    }
    for (const int untouched : {1, 15, 31, 46})
        EXPECT_EQ(anim.fields[static_cast<size_t>(untouched)], 0xEEEEEEEEu) << untouched;
    // The scenario's records start with the defaults.
    EXPECT_EQ(ScenarioState{}.UvAnims[15].fields[19], 5000u);
}

// One field of a valid file changed: refused, or handled as the tables need.
TEST_F(QadFileTest, DamagedFieldsAreRefusedOrMended) {
    struct Case {
        const char* what;
        // Changes a fresh copy of the small terrain's tables, so damages do not add up.
        std::function<void(QadFileData&)> damage;
        bool loads;
        // Looks at the global scenario after a successful load; it is null where the file must be
        // refused.
        std::function<void()> check;  // when it loads
    };
    const Case cases[] = {
        {"quad count other than GX x GZ", [](QadFileData& q) { q.headerFields[4] = 3; }, false, nullptr},
        {"negative grid size",
         [](QadFileData& q) {
             // The product of -2 and -2 is 4, which equals the quad count, so comparing the counts
             // cannot catch this; the signs have to be checked.
             q.gridX = -2;
             q.gridZ = -2;
         },
         false, nullptr},
        {"grid whose cell count passes 32 bits",
         [](QadFileData& q) {
             // 0x10000 x 0x10000 is 2^32, which is 0 in 32 bits and would match the quad count of
             // 0 set below.
             q.gridX = 0x10000;
             q.gridZ = 0x10000;
             q.headerFields[4] = 0;
         },
         false, nullptr},
        {"quad of chunk 64", [](QadFileData& q) { q.quads[2].terrainChunk = 64; }, false, nullptr},
        {"quad chunks past the table", [](QadFileData& q) { q.quads[3].quadChunkCount = 3; }, false, nullptr},
        {"quad chunk range that wraps",
         [](QadFileData& q) {
             // First plus count wraps to 1, well inside the eight quad chunks, so the sum must not
             // be formed in 32 bits.
             q.quads[3].firstQuadChunk = 0xFFFFFFFFu;
             q.quads[3].quadChunkCount = 2;
         },
         false, nullptr},
        {"triangles past the triangle count", [](QadFileData& q) { q.triangleCount = 30; }, false, nullptr},
        {"triangle count past the mesh", [](QadFileData& q) { q.triangleCount = 33; }, false, nullptr},
        {"triangle range that wraps",
         [](QadFileData& q) {
             // 0xFFFFFFF0 + 0x20 wraps to 0x10, which would pass as triangle 16 of 32.
             q.quadChunks[1].firstTriangle = 0xFFFFFFF0u;
             q.quadChunks[1].triangleCount = 0x20;
         },
         false, nullptr},
        {"indices past the vertices of the quad's chunk",
         [](QadFileData& q) { q.quads[0].terrainChunk = 40; }, false, nullptr},
        {"texture chunk number past the table", [](QadFileData& q) { q.quadChunks[5].texChunk = 3; }, false,
         nullptr},
        {"negative texture chunk number", [](QadFileData& q) { q.quadChunks[5].texChunk = -1; }, false,
         nullptr},
        {"257 textures", [](QadFileData& q) { q.textureNames.resize(257, "Kies"); }, false, nullptr},
        {"256 textures", [](QadFileData& q) { q.textureNames.resize(256, "Kies"); }, true,
         [] { EXPECT_EQ(Scenario.QadTextureNames.size(), 256u); }},
        {"further texture names",
         [](QadFileData& q) {
             // The further names are passed over and not kept, so the count stays at the first
             // three. They must still be read past, as later tables follow.
             q.furtherTextureNames = {"Extra1", "Extra2"};
         },
         true, [] { EXPECT_EQ(Scenario.QadTextureNames.size(), 3u); }},
        {"named object of a scene object that does not exist",
         [](QadFileData& q) {
             // The scene objects are numbered 0 to 2, so the record for object 3 is dropped. The
             // one after it moves up to index 0, and scene object 0 must point to that new index
             // and not to its place in the file.
             q.namedObjects = {{3, 0}, {0, 0}};
         },
         true,
         [] {
             ASSERT_EQ(Scenario.NamedObjects.size(), 1u);
             EXPECT_EQ(Scenario.NamedObjects[0].sourceIndex, 0);
             EXPECT_EQ(Scenario.SceneObjects[0].namedObject, 0);
             // 0xFFFF stands for no named object.
             EXPECT_EQ(Scenario.SceneObjects[2].namedObject, 0xFFFF);
         }},
        {"named object whose name does not end in the pool",
         [](QadFileData& q) {
             // The length is given because the literal contains a zero byte. "Tor" with its
             // terminator fills bytes 0 to 3 and "Schranke" bytes 4 to 11 without one. Offset 0 is
             // therefore the only good name: 4 runs off the end, 12 is already past the pool and
             // 0xFFFFFFFF far beyond it.
             q.namePool = std::string("Tor\0Schranke", 12);
             q.namedObjects = {{1, 0}, {2, 4}, {0, 12}, {0, 0xFFFFFFFFu}};
         },
         true,
         [] {
             ASSERT_EQ(Scenario.NamedObjects.size(), 1u);
             EXPECT_STREQ(Scenario.NamePool.data() + Scenario.NamedObjects[0].name, "Tor");
             // Named objects and their bodies run in parallel, so a dropped record must not leave
             // a body behind.
             EXPECT_EQ(Scenario.NamedObjectBodies.size(), 1u);
         }},
        {"surface number past the surfaces",
         [](QadFileData& q) {
             // With two surfaces the valid numbers are 0 and 1. Larger ones fall back to surface 0
             // instead of refusing the file, and correct entries such as texture 1 keep theirs.
             q.surfaceByTexture[4] = 2;
             q.surfaceByTexture[5] = 0xFFFF;
         },
         true,
         [] {
             EXPECT_EQ(Scenario.SurfaceByTexture[1], 1);
             EXPECT_EQ(Scenario.SurfaceByTexture[4], 0);
             EXPECT_EQ(Scenario.SurfaceByTexture[5], 0);
         }},
        {"dummy range past the dummies",
         [](QadFileData& q) {
             // There are two dummies. Five from dummy 0 are cut to 2, and a range that begins at 2
             // or beyond becomes empty. The pair of 0xFFFF values also tests a sum that does not
             // fit 16 bits.
             q.quads[3].dummyCount = 5;
             q.quads[1].firstDummy = 2;
             q.quads[1].dummyCount = 1;
             q.quads[0].firstDummy = 0xFFFF;
             q.quads[0].dummyCount = 0xFFFF;
         },
         true,
         [] {
             EXPECT_EQ(Scenario.Quads[3].dummyCount, 2);
             EXPECT_EQ(Scenario.Quads[1].dummyCount, 0);
             EXPECT_EQ(Scenario.Quads[0].dummyCount, 0);
         }},
        {"zero and non-finite quaternions",
         [](QadFileData& q) {
             // A quaternion of length zero cannot be normalised, and NaN or infinity would spread
             // into every matrix made from it. All three objects therefore get the identity (0, 0,
             // 0, 1).
             for (float& v : q.sceneObjects[0].orientation)
                 v = 0.0f;
             q.sceneObjects[1].orientation[2] = std::numeric_limits<float>::quiet_NaN();
             q.sceneObjects[2].orientation[0] = std::numeric_limits<float>::infinity();
         },
         true,
         [] {
             for (const SceneObject& o : Scenario.SceneObjects) {
                 EXPECT_EQ(o.orientation[0], 0.0f);
                 EXPECT_EQ(o.orientation[1], 0.0f);
                 EXPECT_EQ(o.orientation[2], 0.0f);
                 EXPECT_EQ(o.orientation[3], 1.0f);
             }
         }},
        {"non-finite angle",
         [](QadFileData& q) {
             // Version 0x10001 stores an angle instead of a quaternion, so the non-finite value
             // takes the other path and must end in the same identity.
             q.version = 0x10001;
             q.sceneObjects[0].angle = std::numeric_limits<float>::infinity();
         },
         true, [] { EXPECT_EQ(Scenario.SceneObjects[0].orientation[3], 1.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QadFileData qad = terrain.qad;
        c.damage(qad);
        // The tables are freed before each read, so a check cannot pass on what an earlier case
        // left behind.
        EXPECT_EQ(Reread(qad), c.loads);
        if (c.loads && c.check) c.check();
    }
}

// Tries every length from 0 to one byte short of the whole. A cut inside the named objects is
// refused here as well, because the tables stored after them are then missing.
TEST_F(QadFileTest, EveryCutOfTheFileIsRefused) {
    const std::vector<uint8_t> bytes = test::WriteQad(terrain.qad);
    for (size_t length = 0; length < bytes.size(); ++length) {
        FreeQadTables();
        MemorySource source(std::span<const uint8_t>(bytes.data(), length));
        EXPECT_FALSE(ReadQadFile(source)) << length;
    }
}

// Named objects are optional in one respect: when the file ends inside their block, they are
// dropped and the rest is kept. Dummies, surfaces and emitters are cleared first so that nothing
// follows the names and every cut falls inside the block.
TEST_F(QadFileTest, AShortNamedBlockDropsTheNamedObjectsOnly) {
    QadFileData qad = terrain.qad;
    qad.dummies.clear();
    qad.surfaces.clear();
    qad.emitters.clear();
    std::vector<uint8_t> bytes = test::WriteQad(qad);
    // The file ends inside the names: every cut there still loads.
    const size_t named = 9 + 8;  // pool and one record
    // "Schranke" with its terminator is 9 bytes and its record 8, so the cuts run from one missing
    // byte to a block that is missing whole.
    for (size_t cut = 1; cut <= named; ++cut) {
        FreeQadTables();
        MemorySource source(std::span<const uint8_t>(bytes.data(), bytes.size() - cut));
        ASSERT_TRUE(ReadQadFile(source)) << cut;
        EXPECT_TRUE(Scenario.NamedObjects.empty());
        EXPECT_TRUE(Scenario.NamePool.empty());
        // The link from the scene object has to go with the dropped record, or it would index an
        // empty table.
        EXPECT_EQ(Scenario.SceneObjects[2].namedObject, 0xFFFF);
        // The file has no surfaces of its own now; the one found here is the default.
        EXPECT_EQ(Scenario.Surfaces.size(), 1u);
    }
    FreeQadTables();
    MemorySource whole(bytes);
    ASSERT_TRUE(ReadQadFile(whole));
    ASSERT_EQ(Scenario.NamedObjects.size(), 1u);
    const NamedObj& gate = Scenario.NamedObjects[0];
    EXPECT_EQ(gate.sourceKind, kNamedSourceSceneObject);
    EXPECT_EQ(gate.sourceIndex, 2);
    EXPECT_STREQ(Scenario.NamePool.data() + gate.name, "Schranke");
    // -1 means that no move is running for position or orientation.
    EXPECT_EQ(gate.positionMoveState, -1);
    EXPECT_EQ(gate.orientationMoveState, -1);
    EXPECT_EQ(gate.moved, 0u);
    EXPECT_EQ(Scenario.SceneObjects[2].namedObject, 0);
    ASSERT_EQ(Scenario.NamedObjectBodies.size(), 1u);
    EXPECT_EQ(Scenario.NamedObjectBodies[0]->orientation[3], 1.0f);
    EXPECT_EQ(Scenario.NamedObjectBodies[0]->scale, 1.0f);
    // Room is reserved beyond the one object loaded. Until that capacity is used up, adding names
    // or objects does not move the storage, so pointers into it remain valid.
    EXPECT_GE(Scenario.NamePool.capacity(), 4096u);
    EXPECT_GE(Scenario.NamedObjects.capacity(), 64u);
}

// The format decides how much of a definition is stored. Format 0 has the name and kind, other
// formats below 0x10000 add the loose class, and from 0x10000 on the value and both sounds follow.
// What a format lacks must read as -1, 0 or an empty name.
TEST_F(QadFileTest, ObjectDefinitionsOfEveryFormat) {
    const std::string longSound(48, 's');  // no terminator in the file
    struct Case {
        uint32_t format;
        int16_t looseClass;
        uint16_t value;
        const char* firstSound;
    };
    // 0xFFFF and 0x10000 sit on both sides of the limit where the value and sounds begin.
    const Case cases[] = {{0, -1, 0, ""}, {1, 4, 0, ""}, {0xFFFF, 4, 0, ""}, {0x10000, 4, 0x1234, "Kick"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        QadFileData qad = terrain.qad;
        qad.objectDefFormat = c.format;
        qad.objectDefs = {{"Zaun", 11, 5, 0x1234, "Kick", longSound},
                          {std::string(32, 'N'), 16, 0, 0, "", ""}};
        ASSERT_TRUE(Reread(qad));
        ASSERT_EQ(Scenario.ObjectDefs.size(), 2u);
        const ObjectDef& def = Scenario.ObjectDefs[0];
        EXPECT_EQ(def.kind, 11);
        // The stored class is one higher than the loaded one: 5 becomes 4, and the 0 of the second
        // definition becomes -1, the same as in format 0, which stores none.
        EXPECT_EQ(def.looseClass, c.looseClass);
        EXPECT_EQ(def.value, c.value);
        EXPECT_EQ(def.firstSound, c.firstSound);
        EXPECT_EQ(def.secondSound, c.format >= 0x10000 ? longSound : "");
        EXPECT_EQ(def.modelNumber, -1);
        EXPECT_EQ(def.firstSample, -1);
        EXPECT_EQ(def.secondSample, -1);
        EXPECT_EQ(Scenario.ObjectDefs[1].kind, 16);
        EXPECT_EQ(Scenario.ObjectDefs[1].looseClass, c.format == 0 ? -1 : -1);
        EXPECT_EQ(Scenario.QadObjectNames[1], std::string(32, 'N'))
            << "a full name field is read with a bound";
    }
    // More definitions of format 0 than an old fixed table would hold.
    QadFileData many = terrain.qad;
    many.objectDefFormat = 0;
    many.objectDefs.assign(500, {"Stein", 7, 0, 0, "", ""});
    ASSERT_TRUE(Reread(many));
    EXPECT_EQ(Scenario.ObjectDefs.size(), 500u);
    // The last record is checked because a wrong record size would add up to its largest error
    // there.
    EXPECT_EQ(Scenario.ObjectDefs[499].kind, 7);
}

TEST_F(QadFileTest, SceneObjectsDummiesSurfacesAndEmitters) {
    QadFileData qad = terrain.qad;
    // A negative scale is a marker and not a mirroring: it loads as 2, and the height drops from
    // 100 to 30.
    qad.sceneObjects[0].scale = -2.0f;
    qad.sceneObjects[0].position[1] = 100.0f;
    // 32 characters fill the name field and leave no terminator, so reading has to stop at the
    // field's end.
    qad.emitters[0].sampleName = std::string(32, 'w');
    qad.emitters[0].flags = 1;
    qad.emitters[0].minInterval = 3;
    qad.emitters[0].maxInterval = -4;
    // Alpha 0 with a colour is stored here, against the second dummy's alpha of 0x80, to show that
    // only a zero alpha is replaced.
    qad.dummies[0].colour = 0x00123456;
    qad.dummies[0].kind = 32;
    qad.dummies[0].value = 9;
    qad.dummies[1].colour = 0x80FF0000;
    ASSERT_TRUE(Reread(qad));
    const ScenarioState& s = Scenario;
    const SceneObject& o = s.SceneObjects[0];
    EXPECT_EQ(o.scale, 2.0f);
    EXPECT_EQ(o.position[1], 30.0f) << "a negative scale stands 70 units lower";
    EXPECT_EQ(o.value2, -1.0f);
    EXPECT_EQ(o.namedObject, 0xFFFF);
    EXPECT_EQ(o.hidden, 0);
    const DummyNode& d0 = s.Dummies[0];
    EXPECT_EQ(d0.kind, 32u);
    EXPECT_EQ(d0.colour, 0xFF123456u) << "alpha 0 becomes opaque";
    EXPECT_EQ(d0.value, 9);
    EXPECT_EQ(d0.link, -1);
    // The world position comes from the last row of the transform, elements 12 to 14.
    EXPECT_EQ(d0.worldPosition[0], 40.0f);
    EXPECT_EQ(d0.worldPosition[2], -300.0f);
    EXPECT_EQ(s.Dummies[1].colour, 0x80FF0000u) << "a colour with alpha stays";
    const AmbientEmitter& e = s.AmbientEmitters[0];
    EXPECT_EQ(e.sampleName, std::string(32, 'w'));
    EXPECT_EQ(e.flags, 1);
    EXPECT_EQ(e.minInterval, 3);
    EXPECT_EQ(e.maxInterval, -4);
    EXPECT_EQ(e.position[0], 500.0f);
    EXPECT_EQ(e.timer, 0.0f);

    // Format-0 dummies: lights at their position.
    qad.dummyFormat = 0;
    qad.dummies[0].colour = 0x00FF0000;
    qad.dummies[0].transform[13] = 12.5f;
    ASSERT_TRUE(Reread(qad));
    const DummyNode& red = Scenario.Dummies[0];
    EXPECT_EQ(red.kind, kDummyKindLight);
    EXPECT_EQ(red.colour, 0xFFFF0000u);
    EXPECT_EQ(red.value, 0);
    EXPECT_EQ(red.link, -1);
    EXPECT_EQ(red.parameters[0], 0.0f);
    // An identity matrix with the position (40, 12.5, -300) in its last row, built by the load
    // because the format stores no rotation.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 40, 12.5f, -300, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(red.transform[k], expected[k]) << k;
    EXPECT_EQ(red.worldPosition[1], 12.5f);

    // No surfaces: one surface "Default" for every texture.
    qad.surfaces.clear();
    // Surface 7 does not exist once there is a single default surface, so every texture must be
    // sent to surface 0.
    qad.surfaceByTexture.fill(7);
    ASSERT_TRUE(Reread(qad));
    ASSERT_EQ(Scenario.Surfaces.size(), 1u);
    const SurfaceType& def = Scenario.Surfaces[0];
    EXPECT_EQ(def.name, "Default");
    // Six 16-bit values stand one after another from byte 64 of the record, directly before the
    // value at byte 76.
    const uint16_t values[6] = {0, 100, 100, 0, 0, 1};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(def.U16(64 + 2 * k), values[k]);
    EXPECT_EQ(def.value76(), 0);
    for (const uint16_t surface : Scenario.SurfaceByTexture)
        EXPECT_EQ(surface, 0);
    ClearSurfaces();
    EXPECT_TRUE(Scenario.Surfaces.empty());
}

TEST_F(QadFileTest, MoreThanTwelveSurfacesAreKept) {
    QadFileData qad = terrain.qad;
    qad.surfaces.resize(20);
    // The name fills all 64 bytes before the record's values begin, so reading it without a bound
    // would run on into them.
    qad.surfaces[19].name = std::string(64, 'x');
    // Texture 200 uses the last surface, number 19, which must stay; a table limited to twelve
    // would send it to surface 0.
    qad.surfaceByTexture[200] = 19;
    ASSERT_TRUE(Reread(qad));
    ASSERT_EQ(Scenario.Surfaces.size(), 20u);
    EXPECT_EQ(Scenario.Surfaces[19].name, std::string(64, 'x'));
    EXPECT_EQ(Scenario.SurfaceByTexture[200], 19);
}

}  // namespace
}  // namespace bm
