// The terrain mesh (.geo), the face normals, the quad chunk numbers and the
// scenario textures.
#include "world/terrain_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx/buffers.h"
#include "tests/support/texture_writers.h"
#include "tests/world/terrain_fixture.h"
#include "world/terrain_textures.h"

namespace bm {
namespace {

using test::GeoFileData;
using test::GeoVertex;

// Feeds mesh and table bytes built in memory straight to the readers and checks what they leave in
// the global Scenario. The mesh is read before the tables that refer to it; face normals, quad
// chunk numbers and textures are filled in by separate calls afterwards. A reader that fails
// leaves what it has made so far, so tests that read repeatedly release the buffers and indices in
// between. Leftovers are found by comparing the device's resource count with one taken beforehand.
class TerrainGeometryTest : public test::TerrainTest {};

TEST_F(TerrainGeometryTest, BothVersionsGiveTheChunksHeightRangeAndIndices) {
    for (const uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        GeoFileData geo;
        geo.version = version;
        geo.dataVersion = 0x20005;
        // The first and the last of the 64 chunks are filled and those between stay empty. Heights
        // run from -5 to 7 in chunk 0 and from -9 to 12.5 in chunk 63, so the range of the whole
        // terrain must come from the last chunk.
        geo.chunks[0] = {{0, -5, 0, 1}, {10, 3, 0, 2}, {0, 7, 10, 3}};
        geo.chunks[63] = {{1, 2, 3, 4}, {4, 12.5f, 6, 5}, {7, 8, 9, 6}, {1, -9, 1, 7}};
        geo.indices = {0, 1, 2, 1, 2, 3};
        const int32_t before = device_->registered_count();
        ASSERT_TRUE(ReadGeo(geo));
        const ScenarioState& s = Scenario;
        EXPECT_EQ(s.ScenarioDataVersion, 0x20005u);
        EXPECT_EQ(s.TerrainMinY, -9.0f);
        EXPECT_EQ(s.TerrainMaxY, 12.5f);
        for (int c = 1; c < 63; ++c) {
            EXPECT_EQ(s.TerrainChunks[c].buffer, nullptr);
            EXPECT_EQ(s.TerrainChunks[c].vertices, nullptr);
        }
        ASSERT_NE(s.TerrainChunks[63].buffer, nullptr);
        EXPECT_EQ(s.TerrainChunks[63].vertexCount, 4u);
        // 4 vertices of 40 bytes each.
        EXPECT_EQ(s.TerrainChunks[63].buffer->size(), 160u);
        EXPECT_EQ(s.TerrainChunks[63].buffer->kind(), ResourceUsage::ManagedWithData);
        // The chunk's vertex pointer points into the buffer's own data, so it is valid only as
        // long as the buffer lives.
        EXPECT_EQ(static_cast<const void*>(s.TerrainChunks[63].vertices), s.TerrainChunks[63].buffer->data())
            << "the buffer holds the one copy";
        EXPECT_EQ(s.TerrainChunks[63].vertices[1].position[2], 6.0f);
        uint32_t attribute;
        // The fourth number of a written vertex lands in the first bytes of attributes. Copying
        // the bytes reads it as an integer without a pointer cast; the last vertex was given 7.
        std::memcpy(&attribute, s.TerrainChunks[63].vertices[3].attributes, 4);
        EXPECT_EQ(attribute, 7u);
        EXPECT_EQ(s.TerrainIndices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
        ASSERT_NE(s.TerrainIndexBuffer, nullptr);
        EXPECT_EQ(s.TerrainIndexBuffer->size(), 12u);
        // Two vertex buffers for the filled chunks and one index buffer; the 62 empty chunks add
        // nothing.
        EXPECT_EQ(device_->registered_count(), before + 3);
        ReleaseTerrainBuffers();
        FreeTerrainIndices();
        EXPECT_EQ(device_->registered_count(), before);
        EXPECT_EQ(Scenario.TerrainMinY, 100000.0f);
    }
}

TEST_F(TerrainGeometryTest, AllChunksEmptyLoadsWithoutBuffers) {
    const int32_t before = device_->registered_count();
    ASSERT_TRUE(ReadGeo(GeoFileData{}));
    for (const TerrainChunk& chunk : Scenario.TerrainChunks)
        EXPECT_EQ(chunk.buffer, nullptr);
    // With no vertex the range keeps its start values, the minimum above the maximum. Code that
    // uses the range has to expect this.
    EXPECT_EQ(Scenario.TerrainMinY, 100000.0f);
    EXPECT_EQ(Scenario.TerrainMaxY, -100000.0f);
    EXPECT_EQ(Scenario.TerrainIndexBuffer, nullptr) << "no indices, no index buffer";
    EXPECT_EQ(device_->registered_count(), before);
}

TEST_F(TerrainGeometryTest, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing.
        void (*damage)(GeoFileData& geo);
    };
    // The vertex count 0x7000000 is 117440512, and times 40 bytes that is 4697620480. In 32 bits
    // this would wrap to 402653184, so the size has to be judged in a wider type or by the count
    // itself.
    const Case cases[] = {
        {"wrong magic", [](GeoFileData& g) { g.magic = "MOEH"; }},
        {"version 0", [](GeoFileData& g) { g.version = 0; }},
        {"version 3", [](GeoFileData& g) { g.version = 3; }},
        {"63 chunks", [](GeoFileData& g) { g.chunkCountField = 63; }},
        {"index count not a multiple of 3", [](GeoFileData& g) { g.indexCountField = 5; }},
        {"index count whose byte size passes 32 bits",
         [](GeoFileData& g) { g.indexCountField = 0x80000001u * 3; }},
        {"vertex count whose byte size passes 32 bits",
         [](GeoFileData& g) { g.vertexCountFields[1] = 0x7000000u; }},
        {"vertex count of 2^32 - 1", [](GeoFileData& g) { g.vertexCountFields[1] = 0xFFFFFFFFu; }},
        {"more vertices than the file holds", [](GeoFileData& g) { g.vertexCountFields[0] = 4; }},
    };
    const int32_t before = device_->registered_count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GeoFileData geo;
        // Two chunks are filled so that a bad count in chunk 1 comes after a valid chunk 0.
        geo.chunks[0] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
        geo.chunks[1] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 0}};
        geo.indices = {0, 1, 2};
        c.damage(geo);
        EXPECT_FALSE(ReadGeo(geo));
        // Released after each refusal, since the reader does not undo its own work. The count then
        // shows that nothing is out of reach of the two calls.
        ReleaseTerrainBuffers();
        FreeTerrainIndices();
        EXPECT_EQ(device_->registered_count(), before);
    }
    // Every cut of a valid file of version 1 is refused.
    GeoFileData geo;
    geo.version = 1;
    geo.chunks[5] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    geo.indices = {0, 1, 2};
    const std::vector<uint8_t> bytes = test::WriteGeo(geo);
    // Stops one byte short of the full length, because the whole file is valid and would load.
    for (size_t length = 0; length < bytes.size(); ++length) {
        MemorySource source(std::span<const uint8_t>(bytes.data(), length));
        EXPECT_FALSE(ReadTerrainGeometry(source)) << length;
        ReleaseTerrainBuffers();
        FreeTerrainIndices();
    }
    EXPECT_EQ(device_->registered_count(), before);
}

TEST_F(TerrainGeometryTest, AFailedBufferFailsTheLoadAndAFailedIndexBufferDoesNot) {
    GeoFileData geo;
    geo.chunks[0] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    geo.chunks[1] = {{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 0}};
    geo.indices = {0, 1, 2};
    const int32_t before = device_->registered_count();
    // One creation passes and the next one fails, so chunk 0 has its buffer when chunk 1 is
    // refused.
    backend_->FailNext(Call::CreateVertexBuffer, 1, 1);  // the second chunk
    EXPECT_FALSE(ReadGeo(geo));
    EXPECT_NE(Scenario.TerrainChunks[0].buffer, nullptr) << "what was made stays until the unload";
    EXPECT_EQ(Scenario.TerrainChunks[1].buffer, nullptr);
    EXPECT_EQ(Scenario.TerrainChunks[1].vertices, nullptr);
    ReleaseTerrainBuffers();
    EXPECT_EQ(device_->registered_count(), before);

    // The indices also stay in TerrainIndices, so the load succeeds without the buffer. Users of
    // TerrainIndexBuffer must therefore allow for null even when there are indices.
    backend_->FailNext(Call::CreateIndexBuffer);
    EXPECT_TRUE(ReadGeo(geo));
    EXPECT_EQ(Scenario.TerrainIndexBuffer, nullptr);
    EXPECT_EQ(Scenario.TerrainIndices.size(), 3u);
}

TEST_F(TerrainGeometryTest, FaceNormalsAreUnitCrossProductsAndADegenerateTriangleKeepsZero) {
    test::SmallTerrain t = test::MakeSmallTerrain(1, 1, 2);
    // Chunk 0: a square in the plane y = 0 and a degenerate triangle.
    t.geo.chunks[0] = {{0, 0, 0, 0}, {0, 0, 10, 0}, {10, 0, 0, 0}, {10, 0, 10, 0}, {0, 0, 0, 0}};
    // The second triangle starts at (10, 0, 0) with edges (-10, 0, 10) and (0, 0, 10), whose cross
    // product is (0, 100, 0), so it faces up like the first. In the third, vertex 4 lies on vertex
    // 0: both edges are zero, and dividing by the length would give no number.
    t.geo.indices = {0, 1, 2, 2, 1, 3, 0, 4, 0};
    // The tables must agree with the replaced mesh: 9 indices are 3 triangles, all in the one quad
    // chunk.
    t.qad.triangleCount = 3;
    t.qad.quads[0].quadChunkCount = 1;
    t.qad.quadChunks = {{0, 3, 0, -1}};
    ASSERT_TRUE(ReadBoth(t));
    ComputeTerrainFaceNormals();
    const std::vector<TerrainNormal>& n = Scenario.TerrainFaceNormals;
    ASSERT_EQ(n.size(), 3u);
    // (B - A) x (C - A) = (0, 0, 10) x (10, 0, 0) = (0, 100, 0).
    EXPECT_EQ(n[0].x, 0.0f);
    EXPECT_EQ(n[0].y, 1.0f);
    EXPECT_EQ(n[0].z, 0.0f);
    EXPECT_FLOAT_EQ(n[1].y, 1.0f);
    EXPECT_EQ(n[2].x, 0.0f);
    EXPECT_EQ(n[2].y, 0.0f);
    EXPECT_EQ(n[2].z, 0.0f);

    // A tilted triangle of the small terrain against its cross product.
    UnloadScenario(false, roads);
    const test::SmallTerrain hills = test::MakeSmallTerrain();
    ASSERT_TRUE(ReadBoth(hills));
    ComputeTerrainFaceNormals();
    // Triangle 13 starts at index 39. Its indices count from the start of its chunk's vertices,
    // not through the whole terrain, so the vertices must come from the chunk of the quad that
    // owns the triangle, here quad 1.
    const uint16_t* tri = &Scenario.TerrainIndices[3 * 13];
    const TerrainVertex* v = Scenario.TerrainChunks[Scenario.Quads[1].terrainChunk].vertices;
    const float* a = v[tri[0]].position;
    const float* b = v[tri[1]].position;
    const float* c = v[tri[2]].position;
    // Widens to double before subtracting, so the reference is more exact than the float result it
    // is compared with.
    const auto d = [](const float* p, const float* q, int k) {
        return static_cast<double>(p[k]) - static_cast<double>(q[k]);
    };
    const double e1[3] = {d(b, a, 0), d(b, a, 1), d(b, a, 2)};
    const double e2[3] = {d(c, a, 0), d(c, a, 1), d(c, a, 2)};
    // The order is (B - A) x (C - A), as in the flat case. Swapping the edges would turn the
    // normal over.
    double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    const TerrainNormal& got = Scenario.TerrainFaceNormals[13];
    EXPECT_NEAR(got.x, cross[0] / length, 1e-6);
    EXPECT_NEAR(got.y, cross[1] / length, 1e-6);
    EXPECT_NEAR(got.z, cross[2] / length, 1e-6);
    EXPECT_GT(got.y, 0.9f) << "rolling ground faces up";
}

TEST_F(TerrainGeometryTest, QuadChunksTakeTheChunkOfTheirQuad) {
    test::SmallTerrain t = test::MakeSmallTerrain();
    ASSERT_TRUE(ReadBoth(t));
    for (const QuadChunk& run : Scenario.QuadChunks)
        EXPECT_EQ(run.terrainChunk, -1) << "as stored until the objects are loaded";
    // The tables are read with -1 in this field, so this call has to follow the reading of the
    // tables.
    CopyQuadChunkNumbers();
    for (size_t q = 0; q < Scenario.Quads.size(); ++q) {
        const TerrainQuad& quad = Scenario.Quads[q];
        // The quads share one table of quad chunks; each owns the run of quadChunkCount entries
        // from firstQuadChunk on.
        for (uint32_t k = 0; k < quad.quadChunkCount; ++k)
            EXPECT_EQ(Scenario.QuadChunks[quad.firstQuadChunk + k].terrainChunk, static_cast<int16_t>(q));
    }
}

// ---- Scenario textures ----------------------------------------------------------

class ScenarioTexturesTest : public test::TerrainTest {
protected:
    // Writes into the folder that the tests pass to LoadScenarioTextures. A name in the table that
    // is not written here counts as missing.
    void WriteTexture(const std::string& name) const {
        dir.Write("Textures/" + name + ".PTX", test::MakePtx(32, false, 8, 8, 1));
    }
};

TEST_F(ScenarioTexturesTest, AMissingTextureMapsToSlotZeroAndTheOthersAreDense) {
    test::SmallTerrain t = test::MakeSmallTerrain();
    // "Fehlt" gets no file. "Erde" takes slot 0 and "Kies", third among the names, takes slot 1,
    // so texture number 2 has to become 1.
    t.qad.textureNames = {"Erde", "Fehlt", "Kies"};
    t.qad.texChunks[0].textures[0] = 0;
    t.qad.texChunks[0].textures[1] = 1;
    t.qad.texChunks[0].textures[2] = 2;
    t.qad.texChunks[0].textures[3] = -1;
    // Three names make 3 the first number past the table, and 0x7FFF is the largest a signed
    // 16-bit number can hold. Both become 0, while -7 stays as it is.
    t.qad.texChunks[1].textures[0] = 3;  // no such texture
    t.qad.texChunks[1].textures[1] = 0x7FFF;
    t.qad.texChunks[1].textures[2] = -7;
    WriteTexture("Erde");
    WriteTexture("Kies");
    ASSERT_TRUE(ReadBoth(t));
    // Counted after the tables and before the textures, so the difference is what
    // LoadScenarioTextures loaded.
    const int32_t loaded = LoadedTextureCount();
    LoadScenarioTextures("Textures");
    EXPECT_EQ(Scenario.ScenarioTextures.size(), 2u);
    EXPECT_EQ(LoadedTextureCount(), loaded + 2);
    const TexChunk& c0 = Scenario.TexChunks[0];
    EXPECT_EQ(c0.textures[0], 0);
    EXPECT_EQ(c0.textures[1], 0) << "the missing texture uses slot 0";
    EXPECT_EQ(c0.textures[2], 1);
    EXPECT_EQ(c0.textures[3], -1) << "negative numbers stay";
    const TexChunk& c1 = Scenario.TexChunks[1];
    EXPECT_EQ(c1.textures[0], 0) << "numbers past the texture count map to slot 0";
    EXPECT_EQ(c1.textures[1], 0);
    EXPECT_EQ(c1.textures[2], -7);
    ReleaseScenarioTextures();
    EXPECT_EQ(LoadedTextureCount(), loaded);
    EXPECT_TRUE(Scenario.ScenarioTextures.empty());
}

TEST_F(ScenarioTexturesTest, NamesGiveTheFlagsOfTheirSlot) {
    struct Case {
        const char* name;
        uint8_t flags;
    };
    // Upper and lower case are equal, and "BSteig_Rand" shows that text may follow a match.
    // "Feld_Bremse" counts only as the whole name, as "Feld_Bremse2" gives 0. Digits matter too:
    // "Wald_Baum07" has the forest flag and "Wald_Baum08" has none.
    const Case cases[] = {
        {"Leitplanke_2", TexFlagLeitpl},
        {"bsteig", TexFlagBSteig},
        {"BSteig_Rand", TexFlagBSteig},
        {"Wald_Baum07", TexFlagForest},
        {"WALD_BAUM01", TexFlagForest},
        {"Wald_Baum08", 0},
        {"Busch2", TexFlagForest},
        {"Wald10", TexFlagForest},
        {"Wald3", 0},
        {"Feld_Bremse", TexFlagFeldBremse},
        {"Feld_Bremse2", 0},
        {"Leitp", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureFlagsOfName(c.name), c.flags) << c.name;

    // Loaded: each flag lands in the slot of its texture; a missing texture
    // writes its flags into slot 0.
    test::SmallTerrain t = test::MakeSmallTerrain();
    // The first three names have files and take slots 0 to 2. The last has none, so its flag goes
    // to slot 0, which belongs to "Wiese".
    t.qad.textureNames = {"Wiese", "Leitplanke_2", "bsteig", "Wald_Baum07"};
    WriteTexture("Wiese");
    WriteTexture("Leitplanke_2");
    WriteTexture("bsteig");
    ASSERT_TRUE(ReadBoth(t));
    LoadScenarioTextures("Textures");
    EXPECT_EQ(Scenario.TextureFlags[1], TexFlagLeitpl);
    EXPECT_EQ(Scenario.TextureFlags[2], TexFlagBSteig);
    EXPECT_EQ(Scenario.TextureFlags[0], TexFlagForest) << "Wald_Baum07 is missing: slot 0";
}

TEST_F(ScenarioTexturesTest, EachSlotKeepsTheHeaderValueOfItsFile) {
    test::SmallTerrain t = test::MakeSmallTerrain();
    t.qad.textureNames = {"A", "B"};
    // The two files carry different header values, so a mix-up of the slots would show.
    dir.Write("Textures/A.PTX", test::MakePtx(32, false, 4, 4, 1, 0x1234));
    dir.Write("Textures/B.PTX", test::MakePtx(32, false, 4, 4, 1, 0x5678));
    ASSERT_TRUE(ReadBoth(t));
    LoadScenarioTextures("Textures");
    ASSERT_EQ(Scenario.ScenarioTextures.size(), 2u);
    EXPECT_EQ(Scenario.TextureAttributes[0], 0x1234u);
    EXPECT_EQ(Scenario.TextureAttributes[1], 0x5678u);
}

}  // namespace
}  // namespace bm
