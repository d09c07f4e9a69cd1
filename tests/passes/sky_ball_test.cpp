/*
 * Checks the sky ball from its geometry to its draw call: the mesh arrays are built and compared
 * directly, the choice of cloud picture is stepped through four races, and a fixture test creates
 * the ball, draws it and reads back the recorded draw. The tests share the global Scenario, whose
 * SkyVariant selects the picture, so those that set it end by putting back -1. The buffers must
 * exist before a draw; after their release a draw submits nothing.
 */
#include "passes/sky_ball.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/texture_loader.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"

namespace bm {
namespace {

using test::DrawSeen;
using test::PassesTest;

TEST(SkyBallMesh, RingsColumnsAndTriangles) {
    static SkyVertex v[kSkyVertexCount];
    static uint16_t i[kSkyIndexCount];
    BuildSkyBallMesh(v, i);
    // A ring has 17 vertices for 16 steps around, so column 4 is a quarter turn with u = 4/16.
    // Ring 6 is the middle one of 13 (221 / 17), hence y 0.
    const SkyVertex& horizon = v[17 * 6 + 4];  // ring 6, column 4
    EXPECT_NEAR(horizon.x, 15360.0f, 1e-3);
    EXPECT_NEAR(horizon.y, 0.0f, 1e-3);
    EXPECT_NEAR(horizon.z, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(horizon.u, 0.25f);
    EXPECT_FLOAT_EQ(horizon.v, 0.8f);
    EXPECT_EQ(v[0].y, 15360.0f);  // zenith
    // At the pole u sits half a column on, midway between the two ring vertices that share a cap
    // triangle with it.
    EXPECT_FLOAT_EQ(v[3].u, 3.5f / 16.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[kSkyVertexCount - 1].y, -15360.0f);  // nadir
    EXPECT_FLOAT_EQ(v[kSkyVertexCount - 1].v, 1.4f);
    // Two caps of 16 triangles and ten bands of 32 make 352 triangles, three indices each.
    EXPECT_EQ(kSkyIndexCount, 1056);
    // The first triangle of each kind, in their order: the cap, the first
    // band (two), the bottom cap.
    EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 18, 17, 1, 19, 18}));
    // The bands start after 16 cap triangles, at index 48; ring 1 starts at vertex 17, ring 2 at
    // 34.
    EXPECT_EQ(std::vector<uint16_t>(i + 48, i + 54), (std::vector<uint16_t>{17, 18, 34, 35, 34, 18}));
    const std::vector<uint16_t> last(i + kSkyIndexCount - 3, i + kSkyIndexCount);
    // Column 15 closes the bottom cap: 187 + 15 and its neighbour on ring 11, 204 + 15 at the
    // nadir.
    EXPECT_EQ(last, (std::vector<uint16_t>{202, 203, 219}));
    for (int k = 0; k < kSkyIndexCount; ++k)
        ASSERT_LT(i[k], kSkyVertexCount);
}

TEST(SkyIndex, RacesUseTheThreeCloudPicturesInTurn) {
    // The index advances before it is used, so -1 makes the first race take picture 001.
    Scenario.SkyVariant = -1;
    std::vector<std::string> names;
    for (int race = 0; race < 4; ++race)
        names.push_back(CloudPictureName(AdvanceSkyIndex()));
    EXPECT_EQ(names, (std::vector<std::string>{"hemispherical_001.TGA", "hemispherical_002.TGA",
                                               "hemispherical_003.TGA", "hemispherical_001.TGA"}));
    Scenario.SkyVariant = -1;
}

class SkyBallTest : public PassesTest {};

TEST_F(SkyBallTest, TheCloudPictureOfTheRaceOrATransparentStandIn) {
    // Declared before cwd, so the directory object outlives the change into it.
    test::TempDir dir;
    test::ScopedCurrentDir cwd(dir.path());
    dir.Write("Scenarios/Demo/V1/Clouds/hemispherical_002.PTX", test::MakePtx(32, false, 8, 8, 1));
    std::strcpy(Scenario.ScenarioName, "Demo");
    Scenario.ScenarioVariant = 1;
    EXPECT_EQ(CloudPictureFolder(), "Scenarios\\Demo\\V1\\Clouds");
    // Index 1 means picture 002, the only one written above; creating the ball does not advance
    // the index.
    Scenario.SkyVariant = 1;
    CreateSkyBall();
    ASSERT_NE(SkyBall.Vertices, nullptr);
    ASSERT_NE(SkyBall.Indices, nullptr);
    ASSERT_NE(SkyBall.CloudPicture, nullptr);
    // Sizes are in bytes: five floats per vertex, two bytes per index.
    EXPECT_EQ(SkyBall.Vertices->size(), 221u * 20u);
    EXPECT_EQ(SkyBall.Indices->size(), 2112u);

    RenderDevice* device = CurrentRenderDevice;
    const Texture* cloud = SkyBall.CloudPicture;
    // Forgets earlier draws first, so exactly one must be recorded per call.
    auto draw = [&](bool cube) {
        RaceViews[0].reduced = cube;
        Forget();
        DrawSkyBall(RaceViews[0]);
        const std::vector<DrawSeen> draws = Draws();
        EXPECT_EQ(draws.size(), 1u);
        return draws.empty() ? DrawSeen{} : draws[0];
    };
    DrawSeen seen = draw(false);
    EXPECT_EQ(seen.vertexProgram, 16);
    EXPECT_EQ(seen.pixelProgram, 37);
    EXPECT_EQ(seen.triangles, 352);
    EXPECT_EQ(seen.vertexCount, 221);
    EXPECT_EQ(seen.texture0, cloud->base_texture()->id());
    EXPECT_EQ(seen.PixelConstant("SkyStrength"), (std::vector<float>{0.7727f, 0.7727f, 0.7727f, 1.0f}));
    seen = draw(true);
    EXPECT_EQ(seen.PixelConstant("SkyStrength"), (std::vector<float>{2.0f, 2.0f, 2.0f, 1.0f})) << "the cube";
    // Afterwards: depth writes on, stage 0 empty.
    EXPECT_EQ(device->bound_depth_stencil_state(), SharedStates.DepthTestWrite);
    EXPECT_EQ(device->bound_texture(0), nullptr);

    // Another race: no such picture.
    Scenario.SkyVariant = 2;
    CreateSkyBall();
    EXPECT_EQ(SkyBall.CloudPicture, nullptr);
    seen = draw(false);
    EXPECT_EQ(seen.texture0, StdTextures.SolidClearTexture->base_texture()->id()) << "never an empty stage";
    // The fourth component drops from 1 to 0 when there is no picture.
    EXPECT_EQ(seen.PixelConstant("SkyStrength")[3], 0.0f);
    ReleaseSkyBall();
    EXPECT_EQ(SkyBall.Vertices, nullptr);
    Forget();
    DrawSkyBall(RaceViews[0]);
    EXPECT_TRUE(Draws().empty());
    Scenario.SkyVariant = -1;
}

}  // namespace
}  // namespace bm
