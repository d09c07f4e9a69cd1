// The race's drawn extras on OpenGL with the pack's models: the pack car's
// cockpit seen from the driver's seat with the arms at full lock, and a
// marker icon over the car ahead with the direction arrow pointing at a car
// coming up from behind, seen from a chase camera. Each picture is compared
// with its reference in reference/ (99.5 % of the pixels within 3/255 on
// every colour channel) and with the same frame without the extras, which
// must differ where they are. The pack car seen from behind, braking and
// standing in the static shadow, is compared with itself rolling and in the
// light. After an intended change remake the references with
//
//   BM_UPDATE_REFERENCES=1 SDL_VIDEODRIVER=offscreen
//     build/test/tests/passes/gl/test_passes_gl --gtest_filter='RaceExtrasGlTest.*'
//
// (one command line) and look at the new pictures before committing them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/render_view.h"
#include "passes/car_markers.h"
#include "passes/cockpit_pass.h"
#include "passes/direction_arrow.h"
#include "passes/model_pass.h"
#include "passes/scene_items.h"
#include "passes/world_pass.h"
#include "passes/world_pass_context.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "render/frame_constants.h"
#include "render/render_targets.h"
#include "render/screen_view.h"
#include "render/shared_states.h"
#include "tests/passes/gl/passes_gl_fixture.h"
#include "tests/support/car_shapes.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "vehicles/car.h"
#include "vehicles/car_render.h"
#include "world/model_table.h"

namespace bm {
namespace {

using test::Picture;

constexpr int32_t kExtrasWidth = 320;
constexpr int32_t kExtrasHeight = 240;
constexpr uint32_t kExtrasBackground = 0xFF6080A0u;
// The pack car's rear window in the picture of the head in a bend.
const IntRect kRearWindowArea{120, 105, 270, 146};

class RaceExtrasGlTest : public test::PassesGlTest {
protected:
    void SetUp() override {
        PassesGlTest::SetUp();
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        Cars().ResetAll();
    }
    void TearDown() override {
        Cars().ResetAll();
        PassesGlTest::TearDown();
        cwd_.reset();
    }
    bool Start() {
        if (!test::CopyDataPack(dir_.path())) return false;
        if (!StartGraphics(kExtrasWidth, kExtrasHeight)) return false;
        PushTarget(kExtrasWidth, kExtrasHeight);
        return true;
    }
    template <typename Draw>
    Picture Frame(Draw draw) {
        RenderDevice* device = CurrentRenderDevice;
        device->ClearViewport(kClearTarget | kClearZBuffer, kExtrasBackground, 1.0f);
        device->SetDepthStencilState(SharedStates.DepthTestWrite);
        device->SetRasterizerState(SharedStates.CullNone);
        SetFrameConstants(RaceViews[0]);
        draw();
        return ReadTarget(target_);
    }
    void Compare(const Picture& actual, const char* name) {
        if (!test::CompareWithReference(actual, name)) GTEST_SKIP() << "wrote the reference picture " << name;
    }
    static void Identity(Car& car) {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::copy_n(identity, 9, car.Rot);
    }
    // The pack car with the driver the race's participants get (driver 1:
    // a torso and a head of its own), loaded as a race loads it, standing
    // upright at the origin facing +z.
    bool LoadPackCarWithDriver(TextDatabase& database, Car& car) {
        // An afternoon sun over the left shoulder of a camera behind the car.
        const float sun[3] = {-0.35f, 0.55f, -0.76f};
        const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
        for (int i = 0; i < 3; ++i)
            SunDirection[i] = sun[i] / length;
        if (!database.Load("FrontEnd2\\FrontEnd.ds")) return false;
        CarSetup setup;
        setup.CarId = 1;
        setup.Model = 1;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race_;
        if (!car.Load(0, setup, context)) return false;
        Identity(car);
        std::fill_n(car.Pos, 3, 0.0f);
        car.Active = 1;
        car.BodyEnabled = 1;
        return car.DriverHeadModel >= 0;
    }
    // The pack's car `carId` in the paint of colour set `colour`, loaded as
    // a race loads it (driver 1: a figure and a head of its own), standing
    // upright at `x`, `z` turned by `heading` about the vertical.
    bool LoadPackCar(TextDatabase& database, Car& car, int32_t carId, int32_t colour, float x, float z,
                     float heading) {
        CarSetup setup;
        setup.CarId = carId;
        setup.Model = 1;
        setup.Colour = colour;
        CarLoadContext context;
        context.Database = &database;
        context.Race = &race_;
        if (!car.Load(0, setup, context)) return false;
        const float c = std::cos(heading), s = std::sin(heading);
        const float rot[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
        std::copy_n(rot, 9, car.Rot);
        car.Pos[0] = x;
        car.Pos[1] = 0.0f;
        car.Pos[2] = z;
        car.Active = 1;
        car.BodyEnabled = 1;
        car.AnimateSuspension();
        return car.ModelIndex >= 0 && car.DriverHeadModel >= 0;
    }
    // The cars prepared for view 0 and their draw-list entries drawn by the
    // scene items as the world pass draws them: the opaque pass nearest
    // first, then the alpha pass farthest first (the windows over the
    // driver).
    Picture DrawPreparedCars(const std::vector<Car*>& cars) {
        return Frame([&] {
            CarRenderContext render;
            render.View = &RaceViews[0];
            for (Car* car : cars)
                car->PrepareRender(render);
            WorldPassContext c;
            c.view = &RaceViews[0];
            c.inputs = inputs_;
            std::copy_n(RaceViews[0].position, 3, c.camera);
            BeginObjectPass(RaceViews[0], inputs_, false);
            ModelPass.ModelPassMode = 1;
            CollectSceneItems(c);
            for (int32_t i = 0; i < c.itemCount; ++i)
                DrawSceneItem(c, i, 3);
            EndObjectPass();
            BeginObjectPass(RaceViews[0], inputs_, false);
            ModelPass.ModelPassMode = 2;
            for (int32_t i = c.itemCount - 1; i >= 0; --i)
                DrawSceneItem(c, i, 8);
            ModelPass.ModelPassMode = 0;
            EndObjectPass();
        });
    }
    Picture DrawPreparedCar(Car& car) { return DrawPreparedCars({&car}); }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    WorldPassInputs inputs_;
    RaceInfoBlock race_;
};

// From the driver's seat of the pack car, loaded as a race loads it (its
// table rows, its models and its cockpit): the dashboard and the steering
// wheel ahead, the arms turned to full left lock and the rear-view mirror
// up right, seen from the car's eye point as the cockpit camera places it.
TEST_F(RaceExtrasGlTest, TheCockpitWithTheArmsAtFullLock) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    RaceInfoBlock race;
    CarSetup setup;
    setup.CarId = 1;
    CarLoadContext context;
    context.Database = &database;
    context.Race = &race;
    Car& car = Cars()[0];
    ASSERT_TRUE(car.Load(0, setup, context));
    car.LoadCockpit();
    ASSERT_GE(car.CockpitModel, 0) << "the pack car's cockpit";
    ASSERT_GE(car.ArmsModel, 0) << "the pack car's arms";
    Identity(car);
    std::fill_n(car.Pos, 3, 0.0f);
    car.SteerActual = -1.0f;
    test::PlaceCamera(RaceViews[0], car.HeadPos[0], car.HeadPos[1], car.HeadPos[2], 0.0f, -0.15f, 1.0f,
                      kExtrasWidth, kExtrasHeight);
    // The mirror's glass shows its target: filled with one colour, then
    // another.
    ASSERT_NE(RenderTargets.MirrorSurface, nullptr) << "the cockpit's mirror";
    auto fillMirror = [&](uint32_t colour) {
        RenderDevice* device = CurrentRenderDevice;
        device->PushRenderTarget(RenderTargets.MirrorSurface);
        device->ClearViewport(0, colour, 1.0f);  // the colour alone
        device->PopRenderTarget();
    };
    fillMirror(0xFF6090C0u);
    const Picture plain = Frame([] {});
    const Picture p = Frame([&] { EXPECT_TRUE(DrawCarCockpit(car, RaceViews[0], inputs_)); });
    EXPECT_GT(ChangedPixels(p, plain, {0, 0, kExtrasWidth, kExtrasHeight}), kExtrasWidth * kExtrasHeight / 10)
        << "the dashboard fills the lower picture";
    EXPECT_GT(ChangedPixels(p, plain, {0, kExtrasHeight * 3 / 4, kExtrasWidth, kExtrasHeight}), 200)
        << "the arms below the wheel";
    fillMirror(0xFF203040u);
    const Picture darker = Frame([&] { EXPECT_TRUE(DrawCarCockpit(car, RaceViews[0], inputs_)); });
    const IntRect glass = {200, 46, 290, 72};
    EXPECT_GT(ChangedPixels(p, darker, glass), 600) << "the glass, up right";
    EXPECT_EQ(ChangedPixels(p, darker, {0, 0, kExtrasWidth, kExtrasHeight}), ChangedPixels(p, darker, glass))
        << "and nothing else";
    car.FreeAssets();
    Compare(p, "race_extras_cockpit");
}

// From a chase camera behind car 0: the marker icon over car 1 ahead (race
// mode 13) and the arrow low in the picture pointing back left at car 2.
TEST_F(RaceExtrasGlTest, AMarkerIconAndTheDirectionArrow) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    const int32_t icon = LoadModel("stdstuff\\ident_pf.mox", "stdstuff\\Textures", false, nullptr, nullptr);
    const int32_t arrow =
        LoadModel("stdstuff\\Leuchtpfeil.mox", "stdstuff\\Textures", false, nullptr, nullptr);
    ASSERT_GE(icon, 0) << "the pack's marker icon";
    ASSERT_GE(arrow, 0) << "the pack's direction arrow";
    Cars().NumCars = 3;
    const float places[3][3] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 120.0f}, {-60.0f, 0.0f, -180.0f}};
    for (int32_t i = 0; i < 3; ++i) {
        Car& car = Cars()[i];
        Identity(car);
        car.Active = 1;
        car.IsParticipant = 1;
        car.Lap = 1;
        std::copy_n(places[i], 3, car.Pos);
        car.Bounds[4] = 14.0f;
    }
    test::PlaceCamera(RaceViews[0], 0.0f, 30.0f, -80.0f, 0.0f, -0.15f, 1.0f, kExtrasWidth, kExtrasHeight);
    RaceViews[0].followedCar = 0;
    CarMarkerFrame markers;
    markers.raceMode = 13;
    markers.clock = 0.2f;
    for (int32_t& m : markers.iconModels)
        m = icon;
    const Picture plain = Frame([] {});
    const Picture p = Frame([&] {
        DrawCarMarkerIcons(Cars(), RaceViews[0], inputs_, markers);
        DrawDirectionArrow(Cars(), RaceViews[0], 0, 13, arrow, 1.0f);
    });
    EXPECT_GT(ChangedPixels(p, plain, {120, 0, 200, 120}), 50) << "the icon over the car ahead";
    EXPECT_GT(ChangedPixels(p, plain, {60, 120, 260, 240}), 50) << "the arrow low in the picture";
    Compare(p, "race_extras_marker_arrow");
}

// The world pass culls the faces that run counter-clockwise on the screen,
// so a closed model whose faces front outwards looks the same with that
// culling as with none: only its hidden far side goes. The pack's closed
// race markers and the opaque parts of the car's body and driver are drawn
// lit by a sun over the camera's shoulder, seen from above and to the left
// (the cockpit, a shell seen from inside, from the driver's eye), with the
// world pass's culling and without. (Flat markers with a
// face on each side, such as the waypoint arrow's fins, need the culling to
// show the side facing the camera.)
TEST_F(RaceExtrasGlTest, ThePacksModelsShowTheirNearFacesUnderTheWorldPassCulling) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    const float sun[3] = {-0.35f, 0.55f, -0.76f};
    const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int i = 0; i < 3; ++i)
        SunDirection[i] = sun[i] / length;
    const struct {
        const char* path;
        const char* textures;
        float distance;  // of the camera from the point looked at (0: from the driver's eye)
        float height;    // of the point looked at
    } models[] = {
        {"stdstuff\\checkpoint1.mox", "stdstuff\\Textures", 70.0f, 10.0f},
        {"stdstuff\\checkpoint_box.mox", "stdstuff\\Textures", 70.0f, 5.0f},
        {"stdstuff\\waypoint1.mox", "stdstuff\\Textures", 12.0f, 3.0f},
        {"stdstuff\\navipoint.mox", "stdstuff\\Textures", 10.0f, 4.0f},
        {"stdstuff\\Pfeil2.mox", "stdstuff\\Textures", 25.0f, 6.0f},
        {"stdstuff\\ident_pf.mox", "stdstuff\\Textures", 7.0f, 1.0f},
        {"Autos\\Kestrel\\Driver\\Kestrel_hd01.mox", "Autos\\Kestrel\\Textures", 6.0f, 0.0f},
        {"Autos\\Kestrel\\Driver\\Kestrel_dr00_1.mox", "Autos\\Kestrel\\Textures", 15.0f, 7.0f},
        {"Autos\\Kestrel\\Cpit\\CPIT_Kestrel.MOX", "Autos\\Kestrel\\Cpit\\Textures", 0.0f, 0.0f},
        {"Autos\\Kestrel\\Kestrel.mox", "Autos\\Kestrel\\Textures", 70.0f, 5.0f},
    };
    const Picture plain = Frame([] {});
    for (const auto& m : models) {
        SCOPED_TRACE(m.path);
        const int32_t slot = LoadModel(m.path, m.textures, false, nullptr, nullptr);
        ASSERT_GE(slot, 0);
        const float d = m.distance;
        if (d > 0.0f) {
            test::PlaceCamera(RaceViews[0], -0.45f * d, m.height + 0.55f * d, -0.7f * d, 0.45f * d,
                              -0.55f * d, 0.7f * d, kExtrasWidth, kExtrasHeight);
        } else {
            // The cockpit seen from inside, as the cockpit camera shows it.
            const test::CarShape coupe = test::CoupeShape();
            test::PlaceCamera(RaceViews[0], coupe.eye[0], coupe.eye[1], coupe.eye[2], 0.0f, -0.15f, 1.0f,
                              kExtrasWidth, kExtrasHeight);
        }
        auto draw = [&](RasterizerState* cull) {
            return Frame([&] {
                CurrentRenderDevice->SetRasterizerState(cull);
                BeginObjectPass(RaceViews[0], inputs_, false);
                ModelPass.ModelPassMode = 1;
                DrawModel(slot, ModelInstance{});
                ModelPass.ModelPassMode = 0;
                EndObjectPass();
            });
        };
        const Picture unculled = draw(SharedStates.CullNone);
        const Picture culled = draw(SharedStates.CullCcw);
        const IntRect all{0, 0, kExtrasWidth, kExtrasHeight};
        EXPECT_GT(ChangedPixels(unculled, plain, all), 100) << "the model in the picture";
        // A far face's edge may take a pixel on the outline that the near
        // faces leave, and the body's thousands of faces leave a few such
        // pixels along their seams; a face wound the wrong way changes
        // hundreds.
        const bool body = std::string_view(m.path).ends_with("Kestrel.mox");
        EXPECT_LE(ChangedPixels(culled, unculled, all), body ? 25 : 3)
            << "its near faces drawn, lit as without culling";
    }
}

// The pack car seen from behind, its body drawn once as when it rolls and
// once braking (its brake colour on its tail-light material, as the car's
// draw-list entry carries them): the tail lights glow red, nothing else of
// the car changes.
TEST_F(RaceExtrasGlTest, ABrakingCarsTailLightsGlowRed) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    const int32_t body =
        LoadModel("Autos\\Kestrel\\Kestrel.mox", "Autos\\Kestrel\\Textures", true, nullptr, nullptr);
    ASSERT_GE(body, 0) << "the pack car's body";
    test::PlaceCamera(RaceViews[0], 0.0f, 12.0f, -45.0f, 0.0f, -0.1f, 1.0f, kExtrasWidth, kExtrasHeight);
    auto draw = [&](uint32_t brakeColour) {
        return Frame([&] {
            BeginObjectPass(RaceViews[0], inputs_, false);
            ModelInstance in;
            in.brakeColour = brakeColour;
            in.brakeMaterials[0] = 4;  // the tail lights
            DrawModel(body, in);
            EndObjectPass();
        });
    };
    const Picture rolling = draw(0);
    const Picture braking = draw(0xFF0000u);
    int32_t redder = 0, otherwise = 0;
    for (size_t i = 0; i + 3 < rolling.bgra.size(); i += 4) {
        const int dr = int{braking.bgra[i + 2]} - int{rolling.bgra[i + 2]};
        const int dg = int{braking.bgra[i + 1]} - int{rolling.bgra[i + 1]};
        const int db = int{braking.bgra[i]} - int{rolling.bgra[i]};
        if (dr > 3 && std::abs(dg) <= 3 && std::abs(db) <= 3) {
            ++redder;
        } else if (std::abs(dr) > 3 || std::abs(dg) > 3 || std::abs(db) > 3) {
            ++otherwise;
        }
    }
    EXPECT_GT(redder, 20) << "the tail lights glow";
    EXPECT_EQ(otherwise, 0) << "only the tail lights change, and only in red";
}

// The pack car seen from behind without shadow maps (a split-screen view,
// the mirror), drawn in the light, half faded into the static shadow and
// fully in it: the shade takes the sun from the sunlit faces and nothing
// else; half the shade lies between the two.
TEST_F(RaceExtrasGlTest, ACarInTheStaticShadowLosesTheSun) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    const int32_t body =
        LoadModel("Autos\\Kestrel\\Kestrel.mox", "Autos\\Kestrel\\Textures", true, nullptr, nullptr);
    ASSERT_GE(body, 0) << "the pack car's body";
    test::PlaceCamera(RaceViews[0], 0.0f, 12.0f, -45.0f, 0.0f, -0.1f, 1.0f, kExtrasWidth, kExtrasHeight);
    SetShadowsFlag(false);
    auto draw = [&](float shade) {
        return Frame([&] {
            BeginObjectPass(RaceViews[0], inputs_, false);
            ModelInstance in;
            in.shade = shade;
            DrawModel(body, in);
            EndObjectPass();
        });
    };
    const Picture lit = draw(0.0f);
    const Picture half = draw(0.5f);
    const Picture shaded = draw(1.0f);
    int32_t darker = 0, brighter = 0, halfOutside = 0;
    for (size_t i = 0; i + 3 < lit.bgra.size(); i += 4) {
        int drop = 0;
        for (size_t k = 0; k < 3; ++k) {
            const int l = lit.bgra[i + k], h = half.bgra[i + k], d = shaded.bgra[i + k];
            drop = std::max(drop, l - d);
            brighter += d > l + 3 ? 1 : 0;
            halfOutside += h > std::max(l, d) + 3 || h < std::min(l, d) - 3 ? 1 : 0;
        }
        darker += drop > 20 ? 1 : 0;
    }
    EXPECT_GT(darker, 300) << "the sunlit faces lose the sun";
    EXPECT_EQ(brighter, 0);
    EXPECT_EQ(halfOutside, 0) << "half the shade lies between the light and the shadow";
}

// The pack car seen from its chase camera (48 units behind, 16 up, aimed at
// the point 10 units over the car): its driver's head shows through the
// rear window.
TEST_F(RaceExtrasGlTest, TheDriversHeadShowsInTheChaseView) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    DrawList.Models = &LoadedModelSlots();
    TextDatabase database;
    Car& car = Cars()[0];
    ASSERT_TRUE(LoadPackCarWithDriver(database, car));
    test::PlaceCamera(RaceViews[0], 0.0f, 16.0f, -48.0f, 0.0f, -6.0f, 48.0f, kExtrasWidth, kExtrasHeight);
    const Picture withHead = DrawPreparedCar(car);
    const int32_t head = car.DriverHeadModel;
    car.DriverHeadModel = -1;
    const Picture withoutHead = DrawPreparedCar(car);
    car.DriverHeadModel = head;
    car.FreeAssets();
    const int32_t shown = ChangedPixels(withHead, withoutHead, {0, 0, kExtrasWidth, kExtrasHeight});
    EXPECT_GT(shown, 40) << "the head (about 8 x 8 pixels) behind the rear window";
}

// The pack car's driver seen from behind through the rear window, at rest
// and in a left-hand bend at 0.8 g, turning at 0.5 rad/s: the head leans
// out of the bend and turns into it. Only the head changes: every changed
// pixel lies within the rear window.
TEST_F(RaceExtrasGlTest, TheDriversHeadLeansInABend) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    DrawList.Models = &LoadedModelSlots();
    TextDatabase database;
    Car& car = Cars()[0];
    ASSERT_TRUE(LoadPackCarWithDriver(database, car));
    // Level with the head, behind the car: the head fills about 16 x 15
    // pixels in the middle of the picture.
    test::PlaceCamera(RaceViews[0], car.HeadPos[0], car.HeadPos[1] + 0.5f, -30.0f, 0.0f, -0.02f, 1.0f,
                      kExtrasWidth, kExtrasHeight);
    auto draw = [&](float lateral, float yawRate) {
        std::fill_n(car.MotionValues, 5, 0.0f);
        car.MotionValues[1] = lateral;
        car.MotionValues[3] = yawRate;
        car.UpdateHeadSway();
        return DrawPreparedCar(car);
    };
    const Picture atRest = draw(0.0f, 0.0f);
    const Picture bend = draw(0.8f, -0.5f);
    EXPECT_NE(car.HeadSway[2], 0.0f);
    car.FreeAssets();
    const int32_t changed = ChangedPixels(bend, atRest, {0, 0, kExtrasWidth, kExtrasHeight});
    EXPECT_GT(changed, 100) << "the head leans";
    EXPECT_EQ(ChangedPixels(bend, atRest, kRearWindowArea), changed) << "nothing but the head moves";
    Compare(bend, "race_extras_head_in_a_bend");
}

// The pack's four car models in the showroom light (a high sun over the
// camera's left shoulder): each model twice side by side, one showing its
// front three-quarters, the other its rear. Every model fills its share of
// the picture, and the pictures of two models differ.
TEST_F(RaceExtrasGlTest, TheCarModelsInTheShowroom) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    DrawList.Models = &LoadedModelSlots();
    const float sun[3] = {-0.45f, 0.75f, -0.5f};
    const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int i = 0; i < 3; ++i)
        SunDirection[i] = sun[i] / length;
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    const struct {
        int32_t carId;
        const char* name;
    } models[] = {
        {1, "car_model_coupe"}, {3, "car_model_saloon"}, {4, "car_model_hatchback"}, {5, "car_model_van"}};
    std::vector<Picture> pictures;
    for (const auto& m : models) {
        SCOPED_TRACE(m.name);
        Car& front = Cars()[0];
        Car& back = Cars()[1];
        ASSERT_TRUE(LoadPackCar(database, front, m.carId, 0, -21.0f, 0.0f, 3.14159265f + 0.75f));
        ASSERT_TRUE(LoadPackCar(database, back, m.carId, 0, 21.0f, 0.0f, -0.75f));
        test::PlaceCamera(RaceViews[0], 0.0f, 24.0f, -52.0f, 0.0f, -0.4f, 1.0f, kExtrasWidth, kExtrasHeight);
        const Picture plain = Frame([] {});
        const Picture p = DrawPreparedCars({&front, &back});
        front.FreeAssets();
        back.FreeAssets();
        EXPECT_GT(ChangedPixels(p, plain, {0, 0, kExtrasWidth / 2, kExtrasHeight}), 3000) << "the left car";
        EXPECT_GT(ChangedPixels(p, plain, {kExtrasWidth / 2, 0, kExtrasWidth, kExtrasHeight}), 3000)
            << "the right car";
        for (const Picture& other : pictures)
            EXPECT_GT(ChangedPixels(p, other, {0, 0, kExtrasWidth, kExtrasHeight}), 2000) << "another shape";
        pictures.push_back(p);
        Compare(p, m.name);
    }
}

// Eight cars on a grid, two rows of the four models in four paints (the
// colour sets 1 to 4), seen from the front as they wait for the start.
TEST_F(RaceExtrasGlTest, AGridOfEightCarsInFourPaints) {
    if (!Start()) GTEST_SKIP() << "no OpenGL";
    DrawList.Models = &LoadedModelSlots();
    const float sun[3] = {-0.35f, 0.7f, 0.6f};
    const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (int i = 0; i < 3; ++i)
        SunDirection[i] = sun[i] / length;
    TextDatabase database;
    ASSERT_TRUE(database.Load("FrontEnd2\\FrontEnd.ds"));
    const int32_t carIds[4] = {1, 3, 4, 5};
    std::vector<Car*> cars;
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t row = k / 4, column = k % 4;
        Car& car = Cars()[k];
        ASSERT_TRUE(LoadPackCar(database, car, carIds[(column + row) % 4], 1 + (column + 2 * row) % 4,
                                -36.0f + 24.0f * static_cast<float>(column) + 12.0f * static_cast<float>(row),
                                -60.0f * static_cast<float>(row), 3.14159265f));
        cars.push_back(&car);
    }
    test::PlaceCamera(RaceViews[0], 8.0f, 30.0f, -135.0f, 0.0f, -0.22f, 1.0f, kExtrasWidth, kExtrasHeight);
    const Picture p = DrawPreparedCars(cars);
    for (Car* car : cars)
        car->FreeAssets();
    Compare(p, "car_models_grid");
}

}  // namespace
}  // namespace bm
