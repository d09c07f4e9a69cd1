// The grass programs on OpenGL: plant heights under the car and in the
// wind, a camera looking along the ground normal, one generated cell
// against its reference picture, and the data pack's meadow.
//
// The reference picture lies in tests/passes/gl/reference/. After a
// deliberate change of the grass pictures, remake it with
//   BM_UPDATE_REFERENCES=1 build/test/tests/passes/gl/test_passes_gl
//       --gtest_filter='GrassGlTest.OneCellMatchesItsReferencePicture'
// (one line) and look at the new picture before committing it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "camera/view_math.h"
#include "gfx/cube_maps.h"
#include "passes/grass_draw.h"
#include "passes/world_cars.h"
#include "passes/world_pass_state.h"
#include "race/race_info.h"
#include "race/race_time.h"
#include "render/frame_constants.h"
#include "render/shader_constants.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/passes/grass_pass_fixture.h"
#include "tests/render/gl/render_gl_fixture.h"
#include "tests/support/file_check_roads.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tests/support/texture_writers.h"
#include "tools/datapack/data_pack.h"
#include "tools/datapack/demo_layout.h"
#include "vehicles/car.h"
#include "world/scenario.h"
#include "world/scenario_files.h"
#include "world/scenario_loader.h"

namespace bm {
namespace {

using test::Picture;
using test::ReadBmp;
using test::WriteBmp;

constexpr uint32_t kSide = 128;  // the side view's target: one unit a pixel
constexpr uint32_t kClear = 0xFF000000u;

// ---- Fixture ----------------------------------------------------------------------

class GrassGlTest : public test::RenderGlTest {
protected:
    void SetUp() override {
        RenderGlTest::SetUp();
        if (IsSkipped() || !started_) return;
        currentDir_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        std::strcpy(Scenario.ScenarioName, "G");
        Scenario.ScenarioVariant = 1;
        // An opaque white texture for the plants.
        test::PtxLevelData level;
        level.bytes.assign(8 * 8 * 4, 0xFF);
        dir_.Write("Scenarios/G/V1/Extra/white.PTX",
                   test::WritePtx(test::PtxFormatWord(32, false), 8, 8, 1, {level}));
    }
    void TearDown() override {
        test::ReleasePassGrass();
        ReleaseTarget();
        Cars().Cars[0].Reset();
        ResetScenarioStateForTesting();
        currentDir_.reset();
        RenderGlTest::TearDown();
    }

    static void TransposeIntoFrame(const float m[16]) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                FrameMatrices.ViewProjTransposed[c * 4 + r] = m[r * 4 + c];
        }
    }

    // What the world pass sets for every program: no fog, no shadow map, no
    // headlights, a white sun from above and the ground colour as ambient.
    static void SetWorldConstants() {
        const float ambLevel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float zero[12] = {};
        const float exposure[4] = {0.5f, 0.0f, 0.0f, 0.0f};
        const float light[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        const float sun[4] = {1.0f, 1.0f, 1.0f, 0.0f};
        SetVertexConstant("AmbLevel", ambLevel, 1);
        SetVertexConstant("TerrainAmbient", zero, 1);
        SetVertexConstant("RangeFog", zero, 1);
        SetVertexConstant("ShadowMtx", zero, 3);
        SetPixelConstant("Exposure", exposure, 1);
        SetPixelConstant("FogColor", zero, 1);
        SetPixelConstant("LightVec", light, 1);
        SetPixelConstant("SunColor", sun, 1);
        SetPixelBool("ShadowsFlag", false);
        SetPixelBool("LightConeEnable", false);
    }

    void MakeTarget(uint32_t w, uint32_t h) {
        RenderDevice* device = CurrentRenderDevice;
        texture_ = device->CreateTexture(w, h, 1, kFormatA8R8G8B8, ResourceUsage::RenderTarget, nullptr, 0);
        ASSERT_NE(texture_, nullptr);
        target_ = texture_->GetRenderTargetSurface(0);
        depth_ = device->CreateDepthSurface(w, h, 0);
        ASSERT_NE(depth_, nullptr);
        device->PushRenderTarget(target_);
        device->SetDepthSurface(depth_);
        device->ClearViewport(4, kClear, 1.0f);
    }
    void ReleaseTarget() {
        if (target_ == nullptr) return;
        CurrentRenderDevice->SetDepthSurface(nullptr);
        CurrentRenderDevice->PopRenderTarget();
        ReleaseAndClear(target_);
        ReleaseAndClear(texture_);
        ReleaseAndClear(depth_);
    }
    Picture Take() {
        Picture p;
        p.width = texture_->width();
        p.height = texture_->height();
        p.bgra = Read(target_);
        return p;
    }

    // One plant of quad 40 x 100 at the origin, the camera 1000 units in
    // front of it; the picture of DrawGrass.
    Picture DrawOnePlant(const float normal[3] = nullptr) {
        test::SetUpPassGrass(test::PassPlanting(40.0f, 100.0f, "white.tga"));
        EXPECT_NE(Grass.TexSets[0].Tex, nullptr);
        test::PlaceEntry(0, 2, 2, {1});
        GrassInstance& plant = Grass.Cache[0].Batches[0].Instances[0];
        plant.Position[0] = plant.Position[1] = plant.Position[2] = 0.0f;
        if (normal != nullptr) {
            for (int k = 0; k < 3; ++k)
                plant.Normal[k] = static_cast<uint8_t>(std::floor(normal[k] * 127.0f + 127.5f));
        }
        Grass.CellStates[test::PassCell(2, 2)] = 0;
        Grass.Cache[0].Cell = static_cast<int32_t>(test::PassCell(2, 2));
        MakeTarget(kSide, kSide);
        SetWorldConstants();
        DrawGrass(view_, Inputs());
        return Take();
    }

    // The topmost and lowest rows and the leftmost and rightmost columns
    // that differ from the clear colour; false when none does.
    static bool Covered(const Picture& p, int* top, int* bottom, int* left, int* right) {
        *top = *left = 1 << 30;
        *bottom = *right = -1;
        for (int32_t y = 0; y < p.height; ++y) {
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* px =
                    p.bgra.data() +
                    (static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4;
                if (px[0] == 0 && px[1] == 0 && px[2] == 0) continue;
                *top = std::min(*top, y);
                *bottom = std::max(*bottom, y);
                *left = std::min(*left, x);
                *right = std::max(*right, x);
            }
        }
        return *bottom >= 0;
    }

    // The plant's height in pixels (rows from its top to the target's
    // bottom).
    static int Height(const Picture& p) {
        int top, bottom, left, right;
        if (!Covered(p, &top, &bottom, &left, &right)) return 0;
        return p.height - top;
    }

    RenderView view_;
    // The race time the wind reads (no replay plays).
    RaceTimeState raceTime_;
    WorldPassInputs Inputs() const {
        WorldPassInputs inputs;
        inputs.RaceTime = &raceTime_;
        inputs.Cars = &cars_;
        return inputs;
    }
    // The race's cars, whose followed one the grass clears.
    WorldPassCars cars_{Cars()};
    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> currentDir_;
    Texture* texture_ = nullptr;
    RenderTarget* target_ = nullptr;
    DepthSurface* depth_ = nullptr;

    // The side view of the plant: the camera 1000 units in front, 50 up,
    // looking along +z; orthographic, world x -64 ... 64 and y 0 ... 128
    // filling the target.
    void SideView() {
        view_ = RenderView{};
        view_.position[1] = 50.0f;
        view_.position[2] = -1000.0f;
        view_.frustum[2] = 1.0f;  // only the forward plane culls
        view_.followedCar = 0;
        const float m[16] = {1.0f / 64, 0, 0, 0, 0, 1.0f / 64, 0, 0, 0, 0, 0, 0, 0, -1.0f, 0.5f, 1.0f};
        TransposeIntoFrame(m);
    }
};

TEST_F(GrassGlTest, APlantDeepInTheCarsBoxKeepsAFifthOfItsHeight) {
    ASSERT_TRUE(started_) << Log();
    SideView();
    // At t = pi / 2 the wind row of variant 0 is (0.05, 0): no lift.
    raceTime_.RaceTime = 1.5707964f;
    Car& car = Cars().Cars[0];
    const float box[6] = {-20, -10, -30, 20, 10, 30};
    std::memcpy(car.Bounds, box, sizeof box);
    struct Case {
        float carX;
        int height;
    };
    // The box grows by 4 units across: half a width of 24. Five units inside
    // it on every axis flattens fully, on the border not at all.
    const Case cases[] = {{500.0f, 100}, {0.0f, 20}, {19.0f, 20}, {21.5f, 50}, {24.0f, 100}, {41.0f, 100}};
    for (const Case c : cases) {
        car.Pos[0] = c.carX;
        const Picture picture = DrawOnePlant();
        EXPECT_NEAR(Height(picture), c.height, 1) << "car at x " << c.carX;
        test::ReleasePassGrass();
        ReleaseTarget();
    }
}

TEST_F(GrassGlTest, TheWindRowLiftsThePlantsTop) {
    ASSERT_TRUE(started_) << Log();
    SideView();
    Cars().Cars[0].Pos[0] = 5000.0f;  // the car far away
    raceTime_.RaceTime = 0.0f;        // variant 0's row: (0, 0.05, 0, 0)
    const Picture picture = DrawOnePlant();
    EXPECT_NEAR(Height(picture), 105, 1);
    int top, bottom, left, right;
    ASSERT_TRUE(Covered(picture, &top, &bottom, &left, &right));
    EXPECT_NEAR(left, 64 - 20, 1) << "no sideways sway";
    EXPECT_NEAR(right, 64 + 20 - 1, 1);
}

TEST_F(GrassGlTest, ACameraLookingAlongTheGroundNormalStillDrawsTheCard) {
    ASSERT_TRUE(started_) << Log();
    // A slope with the normal (0.6, 0.8, 0); the camera 600 units out along
    // it, looking back at the plant. Its right axis is +z, its up axis
    // (-0.8, 0.6, 0).
    const float n[3] = {0.6f, 0.8f, 0.0f};
    view_ = RenderView{};
    for (int k = 0; k < 3; ++k)
        view_.position[k] = 600.0f * n[k];
    const float rows[9] = {0.0f, -0.8f, -0.6f, 0.0f, 0.6f, -0.8f, 1.0f, 0.0f, 0.0f};
    std::memcpy(view_.orientation, rows, sizeof rows);
    view_.frustum[0] = -0.6f;
    view_.frustum[1] = -0.8f;
    view_.followedCar = 0;
    // Orthographic along the view: screen x = right, screen y = up, in
    // pixels of the 128 x 128 target around its centre.
    const float right[3] = {0, 0, 1};
    const float up[3] = {-0.8f, 0.6f, 0.0f};
    float m[16] = {};
    for (int k = 0; k < 3; ++k) {
        m[k * 4] = right[k] / 64.0f;
        m[k * 4 + 1] = up[k] / 64.0f;
    }
    m[12] =
        -(view_.position[0] * right[0] + view_.position[1] * right[1] + view_.position[2] * right[2]) / 64.0f;
    m[13] = -(view_.position[0] * up[0] + view_.position[1] * up[1] + view_.position[2] * up[2]) / 64.0f;
    m[14] = 0.5f;
    m[15] = 1.0f;
    TransposeIntoFrame(m);
    Cars().Cars[0].Pos[0] = 5000.0f;
    // The wind row (0.03, 0.04, 0) moves the top along the view only.
    raceTime_.RaceTime = 0.6435011f;
    const Picture picture = DrawOnePlant(n);
    // The card lies across the view's right axis: 40 wide, and its height
    // of 100 shows as 60 along the up axis.
    int top, bottom, left, rightmost;
    ASSERT_TRUE(Covered(picture, &top, &bottom, &left, &rightmost)) << "the card is drawn";
    EXPECT_NEAR(rightmost - left + 1, 40, 2);
    EXPECT_NEAR(bottom - top + 1, 60, 2);
}

// A generated cell in perspective.
TEST_F(GrassGlTest, OneCellMatchesItsReferencePicture) {
    ASSERT_TRUE(started_) << Log();
    // Blades in the texture: opaque green stripes on transparent.
    test::PtxLevelData level;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const bool blade = (x % 4 == 1 || x % 4 == 2) && y >= (x * 5) % 7;
            const uint32_t argb = blade ? 0xFF40A030u + (y << 3) : 0x00000000u;
            for (int b = 0; b < 4; ++b)
                level.bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
        }
    }
    dir_.Write("Scenarios/G/V1/Extra/blades.PTX",
               test::WritePtx(test::PtxFormatWord(32, false), 16, 16, 1, {level}));
    test::PlgFile f;
    f.names = {"blades.tga"};
    test::PlgKind kind;
    kind.quadWidth = 12.0f;
    kind.quadHeight = 9.0f;
    kind.minSize = 0.6f;
    kind.maxSize = 1.4f;
    kind.flags = 1;
    f.kinds = {kind};
    f.groups = {{0, 1}};
    std::vector<uint32_t> tint(256);
    for (uint32_t t = 0; t < 256; ++t)
        tint[t] = 0xFF000000u | (0x60u + (t % 16) * 8u) << 16 | (0xC0u + (t / 16) * 4u) << 8 | 0x60u;
    f.maps = {{tint, 1.0f}};
    f.gridWidth = 1;
    f.gridHeight = 1;
    test::PlgLayer layer;
    layer.density = 45;
    f.AddFlatCell(0, 0, 4, 0.0f, {layer}, 99);
    test::SetUpPassGrass(f);
    Config.GrassDetail = 2;
    SetupGrass();
    Grass.Range = 1536.0f;

    // The camera at the cell's near edge, 30 units up, looking along +z and
    // 20 degrees down.
    view_ = RenderView{};
    view_.position[0] = 256.0f;
    view_.position[1] = 30.0f;
    view_.position[2] = -20.0f;
    const float a = 0.34906585f;
    const float rows[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    std::memcpy(view_.orientation, rows, sizeof rows);
    view_.projectionDistance = 10.0f;
    view_.fieldWidth = 14.0f;
    view_.viewportWidth = 96.0f;
    view_.viewportHeight = 64.0f;
    view_.followedCar = 0;
    SetOffCenterProjection(view_, 0.0f, 0.0f, 1.0f, 1.0f);
    UpdateFrustumPlanes(view_);
    Cars().Cars[0].Pos[0] = 5000.0f;
    raceTime_.RaceTime = 0.5f;
    const RenderView* views[] = {&view_};
    CullPlanting(views, 1, 1536.0f);
    ASSERT_GT(Grass.Cache[0].BatchCount, 0);
    MakeTarget(96, 64);
    SetFrameConstants(view_);
    SetWorldConstants();
    const float ambLevel[4] = {0.0f, 0.0f, 0.0f, 0.6f};
    SetVertexConstant("AmbLevel", ambLevel, 1);
    const float light[4] = {0.48f, 0.8f, 0.36f, 0.0f};
    SetPixelConstant("LightVec", light, 1);
    DrawGrass(view_, Inputs());
    const Picture actual = Take();

    const char* source = std::getenv("BM_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string reference = std::string(source) + "/tests/passes/gl/reference/grass_cell.bmp";
    if (std::getenv("BM_UPDATE_REFERENCES") != nullptr) {
        ASSERT_TRUE(WriteBmp(reference, actual));
        GTEST_SKIP() << "wrote " << reference;
    }
    Picture expected;
    ASSERT_TRUE(ReadBmp(reference, &expected)) << reference;
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    // At most 1 % of the pixels off by more than 8 levels in a channel.
    Picture difference = actual;
    int off = 0;
    int covered = 0;
    for (size_t i = 0; i < actual.bgra.size(); i += 4) {
        int most = 0;
        for (size_t c = 0; c < 3; ++c)
            most = std::max(most, std::abs(static_cast<int>(actual.bgra[i + c]) -
                                           static_cast<int>(expected.bgra[i + c])));
        off += most > 8 ? 1 : 0;
        covered += actual.bgra[i + 1] != 0 ? 1 : 0;
        for (size_t c = 0; c < 3; ++c)
            difference.bgra[i + c] = static_cast<uint8_t>(std::min(255, most * 8));
    }
    const int pixels = static_cast<int>(actual.width * actual.height);
    EXPECT_GT(covered, pixels / 10) << "the meadow fills a good part of the picture";
    EXPECT_LE(off * 100, pixels) << off << " of " << pixels << " pixels differ";
    if (off * 100 > pixels) {
        WriteBmp("grass_cell.actual.bmp", actual);
        WriteBmp("grass_cell.difference.bmp", difference);
        ADD_FAILURE() << "wrote grass_cell.actual.bmp and grass_cell.difference.bmp in the test's folder";
    }
}

TEST_F(GrassGlTest, ThePacksScenarioGrowsAMeadow) {
    ASSERT_TRUE(started_) << Log();
    ASSERT_TRUE(test::CopyDataPack(dir_.path()));
    test::FileCheckRoads roads;
    RaceInfo.ScenarioVariant = 1;
    Config.GrassDetail = 2;
    ASSERT_TRUE(LoadScenario("Demo", 0, roads));
    ASSERT_TRUE(Grass.SetUp);
    RenderView& view = RaceViews[0];
    view.projectionDistance = 10.0f;
    view.fieldWidth = 14.0f;
    view.viewportWidth = 96.0f;
    view.viewportHeight = 64.0f;
    // Half a metre above the meadow, in the middle of the loop.
    view.position[0] = -400.0f;
    view.position[2] = -400.0f;
    view.position[1] = datapack::DemoLayout::Get().GroundHeight(-400.0f, -400.0f) + 5.0f;
    SetOffCenterProjection(view, 0.0f, 0.0f, 1.0f, 1.0f);
    UpdateFrustumPlanes(view);
    const RenderView* views[] = {&view};
    CullPlanting(views, 1, 1536.0f);
    MakeTarget(96, 64);
    SetFrameConstants(view);
    SetWorldConstants();
    DrawGrass(view, Inputs());
    int top, bottom, left, right;
    const Picture picture = Take();
    ASSERT_TRUE(Covered(picture, &top, &bottom, &left, &right));
    EXPECT_GT(bottom - top, 10);
    EXPECT_GT(right - left, 60);
    ReleaseTarget();
    UnloadScenario(false, roads);
    ReleaseColorMasks();
    ReleaseCrossCubeMap();
    ClearRaceInfo(RaceInfo);
    RaceViews[0] = RenderView{};
}

}  // namespace
}  // namespace bm
