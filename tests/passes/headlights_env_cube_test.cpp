/*
 * Tests the headlight cone constants, the pass that renders the environment cube, the choice of
 * its faces per frame, and the list of elements a view owns. The cone tests set a car's light
 * fields, let RaceViews[0] follow that car, call SetHeadlightConeConstants and read back shader
 * constants and texture slot 11. The cube tests call RenderEnvironmentCube and compare pass
 * markers, recorded backend calls and CubeFaceSchedule, which carries the state from one pass to
 * the next. Cars, schedule and shadow switch are globals, so the fixture resets them before and
 * after a test. The schedule and list tests need no device and use no fixture.
 */
#include "passes/headlights_env_cube.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/config.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/shared_states.h"
#include "render/std_textures.h"
#include "tests/passes/passes_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

using test::PassesTest;

class HeadlightsEnvCubeTest : public PassesTest {
protected:
    void SetUp() override {
        PassesTest::SetUp();
        Cars().ResetAll();
        // With -1 the next cube pass draws six faces whatever the mode, so a test that counts
        // faces starts from a known step.
        CubeFaceSchedule = -1;
        ShadowSwitch = ShadowSwitchState{};
        inputs_.DynamicEnvironmentCube = true;
        // Count reads the recorded markers, so recording has to be on before a pass runs.
        PassMarkers.Recording = true;
    }
    void TearDown() override {
        Cars().ResetAll();
        CubeFaceSchedule = -1;
        ShadowSwitch = ShadowSwitchState{};
        PassesTest::TearDown();
    }

    // Copies rows * 4 floats out of the constant. An unknown name gives an empty vector, which
    // fails the comparison in the test instead of reading through null. The caller must not ask
    // for more rows than the constant holds.
    static std::vector<float> PixelValues(const char* name, int rows) {
        const ShaderConstant* c = FindPixelShaderConstant(name);
        if (c == nullptr) return {};
        return {c->values, c->values + rows * 4};
    }
    // A missing constant reads as off, so a test that expects off should also see the cones on
    // once, to prove that the name is found.
    static bool ConeEnabled() {
        const ShaderConstant* c = FindPixelShaderConstant("LightConeEnable");
        return c != nullptr && c->boolValue != 0;
    }
    static int Count(const char* marker) {
        return static_cast<int>(
            std::count(PassMarkers.Markers.begin(), PassMarkers.Markers.end(), std::string(marker)));
    }
};

TEST_F(HeadlightsEnvCubeTest, LightModeAndFlagsChooseTheConesAndThePattern) {
    struct Case {
        uint16_t mode;
        uint16_t flags;
        bool enabled;
        bool fullBeam;
    };
    // Bit 0 of the flags selects full beam and also turns the cones on when the mode is 0. Other
    // bits have no effect: flags 6 (binary 110) leave mode 0 off, and mode 1 with the dipped
    // pattern.
    const Case cases[] = {
        {0, 0, false, false}, {0, 1, true, true},  {1, 0, true, false},  {1, 1, true, true},
        {2, 1, true, true},   {2, 0, true, false}, {0, 6, false, false}, {1, 6, true, false},
    };
    RenderDevice* device = CurrentRenderDevice;
    for (const Case& c : cases) {
        Car& car = Cars().Cars[3];
        car.LightMode = c.mode;
        car.LightFlags = c.flags;
        RaceViews[0].followedCar = 3;
        SetHeadlightConeConstants(RaceViews[0], Cars());
        EXPECT_EQ(ConeEnabled(), c.enabled) << c.mode << " " << c.flags;
        EXPECT_EQ(device->bound_texture(11),
                  c.fullBeam ? StdTextures.Headlight2Texture : StdTextures.HeadlightTexture)
            << c.mode << " " << c.flags;
        EXPECT_EQ(device->bound_sampler_state(11), SharedStates.SamplerBilinearClamp);
        float rows[16];
        bool fullBeam = false;
        // The function that computes the rows must report the same two decisions as the constants
        // and the texture bound above.
        EXPECT_EQ(HeadlightConeRows(car, rows, &fullBeam), c.enabled);
        EXPECT_EQ(fullBeam, c.fullBeam);
    }
}

TEST_F(HeadlightsEnvCubeTest, TheRowsAreTheCarsAxesAndTheBeamApex) {
    Car& car = Cars().Cars[1];
    // Mode 1 is enough to switch the cones on; with them off the rows would be zero and the axes
    // could not be checked.
    car.LightMode = 1;
    // Turned 90 degrees about y: right (0, 0, -1), up (0, 1, 0), forward (1, 0, 0).
    const float rotation[9] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    std::copy_n(rotation, 9, car.Rot);
    const float position[3] = {100.0f, 5.0f, -40.0f};
    std::copy_n(position, 3, car.Pos);
    const float origin[3] = {2.0f, 6.0f, 20.0f};  // right, up, ahead
    std::copy_n(origin, 3, car.HeadlightPos);
    RaceViews[0].followedCar = 1;
    SetHeadlightConeConstants(RaceViews[0], Cars());
    const std::vector<float> mat = PixelValues("LightConeMat", 3);
    // The rows are the columns of car.Rot with a fourth float of 0. Column 0 of the rotation is
    // (0, 0, -1), so that is the first row.
    const std::vector<float> expected = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(mat, expected);
    // Apex: R o + p = (20, 6, -2) + (100, 5, -40).
    const std::vector<float> pos = PixelValues("LightConePos", 1);
    EXPECT_EQ(pos, (std::vector<float>{120.0f, 11.0f, -42.0f, 1.0f}));
}

TEST_F(HeadlightsEnvCubeTest, ConesOffLeaveZeroRowsAndTheDippedPattern) {
    RenderDevice* device = CurrentRenderDevice;
    Car& car = Cars().Cars[0];
    car.LightMode = 2;
    car.LightFlags = 1;
    car.Pos[0] = 50.0f;
    // A car with its lights off, and views that follow no valid car.
    for (int32_t index : {2, -1, 16, 1000}) {
        // The cones are switched on again in each round, so the zeros checked below must have been
        // written by the second call and cannot be left from the start.
        RaceViews[0].followedCar = 0;
        SetHeadlightConeConstants(RaceViews[0], Cars());  // on, full beam
        ASSERT_TRUE(ConeEnabled());
        RaceViews[0].followedCar = index;
        SetHeadlightConeConstants(RaceViews[0], Cars());
        EXPECT_FALSE(ConeEnabled()) << index;
        EXPECT_EQ(PixelValues("LightConeMat", 3), std::vector<float>(12, 0.0f)) << index;
        EXPECT_EQ(PixelValues("LightConePos", 1), std::vector<float>(4, 0.0f)) << index;
        EXPECT_EQ(device->bound_texture(11), StdTextures.HeadlightTexture) << index;
        EXPECT_EQ(device->bound_sampler_state(11), SharedStates.SamplerBilinearClamp) << index;
    }
}

TEST(CubeSchedule, TheStepsOfEachScheduleAndMode) {
    struct Case {
        int32_t schedule;
        int32_t envMode;
        int32_t first;
        int32_t count;
        int32_t next;
    };
    // In mode 1 the values 0 and 3 draw one half of the cube and name the other half as next: 0
    // draws faces 0 to 2 and gives 3, 3 draws faces 3 to 5 and gives 0. Mode 2, or any other value
    // tried here, such as 4 or 7, falls back to six faces and then 0.
    const Case cases[] = {
        {-1, 1, 0, 6, 0}, {0, 1, 0, 3, 3},  {3, 1, 3, 3, 0}, {0, 2, 0, 6, 0},
        {3, 2, 0, 6, 0},  {-1, 2, 0, 6, 0}, {4, 1, 0, 6, 0}, {7, 1, 0, 6, 0},
    };
    for (const Case& c : cases) {
        const CubeSteps steps = ChooseCubeSteps(c.schedule, c.envMode);
        EXPECT_EQ(steps.first, c.first) << c.schedule << " " << c.envMode;
        EXPECT_EQ(steps.count, c.count) << c.schedule << " " << c.envMode;
        EXPECT_EQ(NextCubeSchedule(steps), c.next) << c.schedule << " " << c.envMode;
    }
}

TEST(CubeSchedule, TheFaceTableIsSixRotationsOfTheSixFaces) {
    // One bit per face number; the mask reaches 0x3F only if the numbers 0 to 5 all occur in the
    // table.
    uint32_t faces = 0;
    for (const CubeFace& f : CubeFaceOrientations) {
        faces |= 1u << f.face;
        const float* r = f.rotation;
        // Columns right, up, forward: orthonormal with right x up = forward
        // (the view's convention).
        const float right[3] = {r[0], r[3], r[6]};
        const float up[3] = {r[1], r[4], r[7]};
        const float forward[3] = {r[2], r[5], r[8]};
        const float cross[3] = {right[1] * up[2] - right[2] * up[1], right[2] * up[0] - right[0] * up[2],
                                right[0] * up[1] - right[1] * up[0]};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cross[i], forward[i]) << f.face;
        // The forward axis points at the face: +X 0, -X 1, +Y 2, -Y 3, +Z 4, -Z 5.
        const int axis = static_cast<int>(f.face / 2);
        // Face 3, for example, gives axis 1 and an odd remainder, so forward[1] must be -1, which
        // is -Y.
        const float sign = (f.face % 2) == 0 ? 1.0f : -1.0f;
        EXPECT_EQ(forward[axis], sign) << f.face;
    }
    EXPECT_EQ(faces, 0x3Fu);
}

TEST_F(HeadlightsEnvCubeTest, TheCubePassFollowsItsSchedule) {
    ASSERT_NE(RenderTargets.EnvironmentCubeTexture, nullptr);
    Config.EnvMode = 1;
    Cars().Cars[0].Pos[1] = 30.0f;
    RenderDevice* device = CurrentRenderDevice;
    struct Step {
        int32_t envMode;
        int32_t faces;
        int32_t scheduleAfter;
    };
    // After a race load: six, then three and three in turn; "EnvMode" 2
    // always six.
    const Step steps[] = {{1, 6, 0}, {1, 3, 3}, {1, 3, 0}, {1, 3, 3}, {2, 6, 0}, {2, 6, 0}};
    // CubeFaceSchedule runs on from step to step, so the order of the table matters: it goes -1,
    // 0, 3, 0, 3, and mode 2 then returns it to 0 although the second half was due.
    for (const Step& s : steps) {
        Config.EnvMode = s.envMode;
        PassMarkers.Clear();
        Forget();
        RenderEnvironmentCube(inputs_);
        EXPECT_EQ(Count("BeginWorldPass"), s.faces);
        EXPECT_EQ(Count("ReleaseDirectionalFlares"), s.faces);
        EXPECT_EQ(CubeFaceSchedule, s.scheduleAfter);
        // No alpha is written into the faces; colour writes on afterwards.
        bool rgbOnly = false;
        // The value 7 is red, green and blue without the alpha bit 8. Calls inside a state block
        // are passed over, since they describe a block and are not direct changes by the pass.
        for (const RecordedCall& c : backend_->CallsOf(Call::SetRenderState)) {
            if (!c.inStateBlock && c.args[0] == static_cast<int64_t>(RenderState::ColorWriteEnable) &&
                c.args[1] == 7)
                rgbOnly = true;
        }
        EXPECT_TRUE(rgbOnly);
        // The next check reads the backend's state, so what the device still holds back has to be
        // sent first.
        device->CommitState();
        EXPECT_EQ(backend_->render_state(RenderState::ColorWriteEnable), 15u);
        EXPECT_FALSE(ShadowSwitch.ShadowsFlag);
    }
}

TEST_F(HeadlightsEnvCubeTest, EachFaceIsDrawnIntoItsTargetAsANinetyDegreeView) {
    // Mode 2 draws six faces in one pass whatever the schedule says, so one call is enough to see
    // the six targets.
    Config.EnvMode = 2;
    RenderDevice* device = CurrentRenderDevice;
    RenderTarget* kept = device->render_target(0);
    Forget();
    RenderEnvironmentCube(inputs_);
    device->CommitState();
    // Six different face targets were bound, and the kept one again.
    std::vector<uint32_t> targets;
    for (const RecordedCall& c : backend_->CallsOf(Call::SetRenderTarget))
        targets.push_back(c.object);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    // At least six, because the kept target may be among the recorded ones as a seventh.
    EXPECT_GE(targets.size(), 6u);
    EXPECT_EQ(device->render_target(0), kept);
    EXPECT_EQ(backend_->bound_render_target(0), kept->backend_surface()->id());
    // The last face's projection: 90 degrees both ways, far plane 16384.
    EXPECT_FLOAT_EQ(ProjectionMatrix[0], 1.0f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[5], 1.0f);
    // The near plane is 0.5. With element 11 equal to 1, w is the view depth z, and the depth
    // written is (z - 0.5) * 16384 / (16384 - 0.5) / z: 0 at z = 0.5 and 1 at z = 16384.
    EXPECT_FLOAT_EQ(ProjectionMatrix[10], 16384.0f / (16384.0f - 0.5f));
    EXPECT_FLOAT_EQ(ProjectionMatrix[11], 1.0f);
    EXPECT_FLOAT_EQ(ProjectionMatrix[14], -0.5f * 16384.0f / (16384.0f - 0.5f));
}

TEST_F(HeadlightsEnvCubeTest, WithoutModeCubeOrCarTheCubePassChangesNothing) {
    ShadowSwitch.ShadowsEnabled = true;
    SetShadowsFlag(true);
    // In mode 1 a pass that ran would move 3 on to 0, so an unchanged 3 shows that it returned
    // early.
    CubeFaceSchedule = 3;
    auto expectNothing = [&](const char* what) {
        PassMarkers.Clear();
        Forget();
        RenderEnvironmentCube(inputs_);
        EXPECT_EQ(backend_->calls().size(), 0u) << what;
        EXPECT_TRUE(PassMarkers.Markers.empty()) << what;
        EXPECT_TRUE(ShadowSwitch.ShadowsFlag) << what;
        EXPECT_EQ(FindPixelShaderConstant("ShadowsFlag")->boolValue, 1u) << what;
        EXPECT_EQ(CubeFaceSchedule, 3) << what;
    };
    // The conditions are broken one at a time, and the render targets are put back before the
    // next, so each call has a single reason to do nothing.
    Config.EnvMode = 0;
    expectNothing("EnvMode 0");
    Config.EnvMode = 1;
    CubeTexture* cube = RenderTargets.EnvironmentCubeTexture;
    RenderTargets.EnvironmentCubeTexture = nullptr;
    expectNothing("no cube texture");
    RenderTargets.EnvironmentCubeTexture = cube;
    DepthSurface* depth = RenderTargets.EnvironmentCubeDepthSurface;
    RenderTargets.EnvironmentCubeDepthSurface = nullptr;
    expectNothing("no cube depth surface");
    RenderTargets.EnvironmentCubeDepthSurface = depth;
    for (int32_t index : {-1, 16}) {
        RaceViews[0].followedCar = index;
        expectNothing("no valid car");
    }
}

// ---- The element list of a view ------------------------------------------------

struct CountedElement final : HudElementLink {
    // The destructor writes through this pointer, so the counter must outlive the element.
    explicit CountedElement(int* deleted) : deleted_(deleted) {}
    ~CountedElement() override { ++*deleted_; }
    int* deleted_;
};

TEST(ViewElements, ADestroyedViewDeletesItsElements) {
    int deleted = 0;
    auto* view = new RenderView;
    EXPECT_EQ(view->hud.elements.first, nullptr);
    EXPECT_EQ(view->hud.elements.last, nullptr);
    EXPECT_EQ(view->hud.elements.order, 0u);
    view->hud.elements.order = 7;
    for (int i = 0; i < 3; ++i)
        (new CountedElement(&deleted))->AttachTo(view->hud.elements);
    EXPECT_EQ(view->hud.elements.Count(), 3);
    // An attached element reports the order of the list it joined.
    EXPECT_EQ(view->hud.elements.first->order(), 7u);
    delete view;
    EXPECT_EQ(deleted, 3);

    // The list itself ends empty.
    RenderView kept;
    for (int i = 0; i < 3; ++i)
        (new CountedElement(&deleted))->AttachTo(kept.hud.elements);
    // The view kept is destroyed at the end of the test and must then find nothing left to delete.
    kept.hud.elements.DeleteAll();
    EXPECT_EQ(deleted, 6);
    EXPECT_EQ(kept.hud.elements.first, nullptr);
    EXPECT_EQ(kept.hud.elements.last, nullptr);
}

TEST(ViewElements, DeletingAnElementUnlinksItAndCopiesShareNone) {
    // Declared before the view so that it outlives it: element a is still attached at the end, and
    // the view's destructor deletes it and counts it here.
    int deleted = 0;
    RenderView view;
    auto* a = new CountedElement(&deleted);
    auto* b = new CountedElement(&deleted);
    auto* c = new CountedElement(&deleted);
    for (CountedElement* e : {a, b, c})
        e->AttachTo(view.hud.elements);
    // Deletes the middle element first and the tail afterwards, so both the neighbour links and
    // the list's last pointer have to be mended.
    delete b;
    EXPECT_EQ(view.hud.elements.first, a);
    EXPECT_EQ(a->next(), c);
    EXPECT_EQ(c->previous(), a);
    delete c;
    EXPECT_EQ(view.hud.elements.last, a);
    EXPECT_EQ(a->next(), nullptr);

    // A copy of the view starts empty; assigning a view keeps the own list.
    RenderView copy = view;
    EXPECT_EQ(copy.hud.elements.first, nullptr);
    // Had the assignment copied the links, the view would have lost a to the temporary's empty
    // list; the count of 2 below shows that a was not deleted either.
    view = RenderView{};
    EXPECT_EQ(view.hud.elements.first, a);
    EXPECT_EQ(a->list(), &view.hud.elements);
    EXPECT_EQ(deleted, 2);
}

}  // namespace
}  // namespace bm
