// The ground under a wheel on a loaded level: the level's tables read
// through LevelGround (ranges, materials, vertex blend channels and shade,
// surface records), and the contact's surface, ground colour and shaded
// colour from them. A fixture level of one triangle under two materials: an
// asphalt one that blends grass in by vertex channel 0, and a grass one.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "vehicles/car.h"
#include "vehicles/wheel_ground.h"

namespace bm::test {
namespace {

constexpr uint32_t kAsphaltColour = 0x404040;
constexpr uint32_t kGrassColour = 0x30A030;

SurfaceType SurfaceRecord(std::array<uint16_t, 6> values, uint32_t colour) {
    SurfaceType s;
    for (size_t i = 0; i < values.size(); ++i)
        s.SetU16(kSurfaceWheelValues + 2 * i, values[i]);
    std::memcpy(s.record.data() + kSurfaceGroundColour, &colour, sizeof colour);
    return s;
}

struct FixtureLevel {
    // Surface 0 asphalt, 1 grass; texture 0 is asphalt, 1 grass, 2 names a
    // surface that does not exist.
    std::vector<SurfaceType> surfaces = {SurfaceRecord({0, 100, 100, 0, 0, 0}, kAsphaltColour),
                                         SurfaceRecord({1, 80, 75, 8, 40, 1}, 0xFF000000u | kGrassColour)};
    std::array<uint16_t, kMaxScenarioTextures> surfaceByTexture = [] {
        std::array<uint16_t, kMaxScenarioTextures> a{};
        a[1] = 1;
        a[2] = 7;
        return a;
    }();
    std::vector<TexChunk> materials = [] {
        std::vector<TexChunk> m(3);
        m[0].textures[0] = 0;  // asphalt, grass by channel 0
        m[0].textures[1] = 1;
        m[0].textures[2] = -1;
        m[0].textures[3] = -1;
        m[0].material = 6 << 4 | 1;
        m[1].textures[0] = 1;  // grass, no blending
        m[1].material = 10 << 4;
        m[2].textures[0] = 2;  // a texture without a surface
        return m;
    }();
    std::vector<uint16_t> indices = {0, 1, 2, 0, 1, 3};  // triangle 1 names a missing vertex
    std::vector<TerrainVertex> vertices = std::vector<TerrainVertex>(3);
    TerrainChunk chunks[kTerrainChunkCount] = {};
    std::vector<QuadChunk> ranges = {
        {0, 1, 0, 0},   // 0: asphalt
        {0, 1, 1, 0},   // 1: grass
        {0, 1, 3, 0},   // 2: a material that does not exist
        {0, 1, 0, 5},   // 3: an empty vertex chunk
        {0, 1, 0, 70},  // 4: a vertex chunk that does not exist
        {2, 1, 0, 0},   // 5: past the indices
        {1, 1, 0, 0},   // 6: a vertex index past the chunk
        {0, 1, 2, 0},   // 7: a texture without a surface
    };
    LevelGround ground;

    FixtureLevel() {
        std::memset(vertices.data(), 0, vertices.size() * sizeof(TerrainVertex));
        chunks[0].vertices = vertices.data();
        chunks[0].vertexCount = static_cast<uint32_t>(vertices.size());
        LevelGroundTables t;
        t.Ranges = ranges;
        t.Materials = materials;
        t.Indices = indices;
        t.VertexChunks = chunks;
        t.Surfaces = surfaces;
        t.SurfaceByTexture = surfaceByTexture;
        ground.Assign(t);
    }
    // Vertex k's blend channel c and shade.
    uint8_t* Weights(int k) {
        return vertices[static_cast<size_t>(k)].attributes + (kTerrainVertexWeights - 12);
    }
    void SetChannel0(uint8_t a, uint8_t b, uint8_t c) {
        Weights(0)[0] = a;
        Weights(1)[0] = b;
        Weights(2)[0] = c;
    }
    void SetShade(uint8_t value) {
        for (int k = 0; k < 3; ++k)
            Weights(k)[3] = value;
    }
};

GroundContact ContactAt(int32_t range, int32_t triangle, float u, float v) {
    GroundContact c;
    c.ContactId = range << 16 | triangle;
    c.U = u;
    c.V = v;
    return c;
}

TEST(LevelGround, ReadsTheSurfaceRecords) {
    FixtureLevel level;
    const WheelSurface grass = level.ground.Surface(1);
    EXPECT_EQ(grass.SurfaceClass, 1);
    EXPECT_EQ(grass.FrontGrip, 80);
    EXPECT_EQ(grass.RearGrip, 75);
    EXPECT_EQ(grass.Drag, 8);
    EXPECT_EQ(grass.Factor, 40);
    EXPECT_EQ(grass.Flags, 1);
    EXPECT_EQ(grass.Colour, kGrassColour) << "the top byte is no part of the colour";
    EXPECT_EQ(grass.Kind, 0);
    level.surfaces[0].record[76] = 2;
    EXPECT_EQ(level.ground.Surface(0).Kind, 2) << "the kind: water";
    // An id that names no record gives the default one.
    for (int32_t id : {-1, 2, 7, 65535}) {
        SCOPED_TRACE(id);
        const WheelSurface s = level.ground.Surface(id);
        EXPECT_EQ(s.FrontGrip, 100);
        EXPECT_EQ(s.RearGrip, 100);
        EXPECT_EQ(s.Drag, 0);
        EXPECT_EQ(s.Colour, 0x808080u);
    }
}

TEST(LevelGround, AGroundIdNamingNothingGivesNoTriangle) {
    FixtureLevel level;
    GroundTriangle t;
    ASSERT_TRUE(level.ground.Triangle(0, t));
    EXPECT_EQ(t.BaseSurface, 0);
    EXPECT_EQ(t.BlendSurface[0], 1);
    EXPECT_EQ(t.BlendSurface[1], -1);
    EXPECT_EQ(t.BlendMode, 1);
    const struct {
        const char* what;
        int32_t id;
    } cases[] = {
        {"negative", -1},
        {"a range past the table", 8 << 16},
        {"the largest range", 0x7FFF << 16},
        {"a triangle past its range", 1},
        {"a material that does not exist", 2 << 16},
        {"an empty vertex chunk", 3 << 16},
        {"a vertex chunk that does not exist", 4 << 16},
        {"a triangle past the indices", 5 << 16},
        {"a vertex past its chunk", 6 << 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(level.ground.Triangle(c.id, t));
        GroundContact contact = ContactAt(0, 0, 0.0f, 0.0f);
        contact.ContactId = c.id;
        contact.Valid = 1;
        EXPECT_FALSE(GroundMaterialUnderWheel(contact, level.ground));
        EXPECT_EQ(contact.Valid, 0);
    }
    // Nothing assigned: nothing there.
    const LevelGround empty;
    EXPECT_FALSE(empty.loaded());
    EXPECT_FALSE(empty.Triangle(0, t));
}

TEST(LevelGround, BlendChannelsChooseTheSurfaceAndColour) {
    // The contact at vertex 0 (or between vertices 0 and 1) of the asphalt
    // material with grass by channel 0, shade 143 (none).
    const struct {
        const char* what;
        uint8_t channel[3];
        float u;
        int32_t surface;
        uint32_t colour;
    } cases[] = {
        {"weight 0", {0, 0, 0}, 0.0f, 0, kAsphaltColour},
        {"weight 128: blended, still asphalt", {128, 128, 128}, 0.0f, 0, 0x377037},
        {"weight 129: grass", {129, 129, 129}, 0.0f, 1, 0x377337},
        {"weight 255: grass", {255, 255, 255}, 0.0f, 1, kGrassColour},
        {"127 between 0 and 255: blended by 120, asphalt", {0, 255, 0}, 0.5f, 0, 0x386D38},
        {"halfway between 255 and 0 at vertex 1", {255, 0, 255}, 1.0f, 0, kAsphaltColour},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureLevel level;
        level.SetChannel0(c.channel[0], c.channel[1], c.channel[2]);
        level.SetShade(143);
        GroundContact contact = ContactAt(0, 0, c.u, 0.0f);
        ASSERT_TRUE(GroundMaterialUnderWheel(contact, level.ground));
        EXPECT_EQ(contact.Valid, 1);
        EXPECT_EQ(contact.Mesh, 0);
        EXPECT_EQ(contact.Triangle, 0);
        EXPECT_EQ(contact.SurfaceId, c.surface);
        EXPECT_EQ(contact.SurfaceClass, c.surface == 1 ? 1 : 0);
        EXPECT_FLOAT_EQ(contact.SurfaceFactor, c.surface == 1 ? 0.4f : 0.0f);
        EXPECT_EQ(contact.Colour, c.colour);
        EXPECT_EQ(contact.BlendMode, 1);
    }
}

TEST(LevelGround, TheShadeDarkensTheColour) {
    // Grass without blending; 0x30A030 shaded by (128 + s / 2) / 256.
    const struct {
        uint8_t shade;
        uint32_t shaded;
    } cases[] = {
        {255, 0x185018},                   // s = 0: half
        {143, 0x185018}, {140, 0x1A571A},  // s = 24
        {112, 0x2F9D2F},                   // s = 248
        {0, 0x2F9F2F},                     // s = 255
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shade));
        FixtureLevel level;
        level.SetChannel0(255, 255, 255);  // unused by the grass material
        level.SetShade(c.shade);
        GroundContact contact = ContactAt(1, 0, 0.25f, 0.25f);
        ASSERT_TRUE(GroundMaterialUnderWheel(contact, level.ground));
        EXPECT_EQ(contact.SurfaceId, 1);
        EXPECT_EQ(contact.BlendMode, 0);
        EXPECT_EQ(contact.Colour, kGrassColour);
        EXPECT_EQ(contact.ShadedColour, c.shaded);
    }
}

TEST(LevelGround, ATextureWithoutASurfaceGivesTheDefaultRecord) {
    FixtureLevel level;
    GroundContact contact = ContactAt(7, 0, 0.0f, 0.0f);
    ASSERT_TRUE(GroundMaterialUnderWheel(contact, level.ground));
    EXPECT_EQ(contact.SurfaceId, -1);
    EXPECT_EQ(contact.Colour, 0x808080u);
    EXPECT_EQ(level.ground.Surface(contact.SurfaceId).FrontGrip, 100);
}

}  // namespace
}  // namespace bm::test
