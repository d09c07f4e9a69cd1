// Preparing a car for a render pass: the distance and view tests, the blink
// of a placed car, the entries of the body, rims, driver and head in the
// draw list with their sort keys, and the brake-light colour.
#include "vehicles/car_render.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "camera/render_view.h"
#include "render/frame_constants.h"
#include "vehicles/car.h"

namespace bm {
namespace {

class EveryModel final : public ModelSlotTable {
public:
    bool HasModel(int32_t) const override { return true; }
};

constexpr int32_t kBody = 1;
constexpr int32_t kRims[4] = {11, 12, 13, 14};
constexpr int32_t kDriver = 20;
constexpr int32_t kHead = 21;

class CarRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetModelDrawList();
        DrawList.Models = &models;
        // A camera at the origin looking along +z with a 90-degree cone.
        const float r = std::sqrt(0.5f);
        const float planes[15] = {0, 0, 1, r, 0, r, -r, 0, r, 0, -r, r, 0, r, r};
        std::copy(planes, planes + 15, view.frustum);
        context.View = &view;
        car.ModelIndex = kBody;
        for (int i = 0; i < 4; ++i)
            car.RimModel[i] = kRims[i];
        car.BoundingRadius = 25.0f;
        PlaceCar(0.0f, 0.0f, 100.0f);
    }
    void TearDown() override {
        ResetModelDrawList();
        DrawList.Models = nullptr;
    }
    // The car at a point, its four wheels around it (metres), the nearest
    // of them the rear right.
    void PlaceCar(float x, float y, float z) {
        car.Pos[0] = x;
        car.Pos[1] = y;
        car.Pos[2] = z;
        const float offsets[6][3] = {{-8, 0, 12}, {8, 0, 12},   {-8, 0, -12},
                                     {7, 0, -13}, {-8, 0, -30}, {8, 0, -30}};
        for (int i = 0; i < kCarWheelSlots; ++i) {
            car.Wheels[i].centre = {(x + offsets[i][0]) * 0.1f, (y + offsets[i][1]) * 0.1f,
                                    (z + offsets[i][2]) * 0.1f};
        }
    }
    int32_t Queued() const { return DrawList.Count; }

    EveryModel models;
    RenderView view;
    CarRenderContext context;
    Car car;
};

TEST_F(CarRenderTest, CarsAreDrawnUpToTheDrawLimitOfTheViewDistance) {
    EXPECT_EQ(CarDrawLimit(0), 4000.0f);
    EXPECT_EQ(CarDrawLimit(1), 4000.0f);
    EXPECT_EQ(CarDrawLimit(2), 2500.0f);
    struct Case {
        int32_t level;
        float distance;
        bool drawn;
    };
    const Case cases[] = {{0, 4000.0f, true}, {0, 4001.0f, false}, {2, 2500.0f, true}, {2, 2501.0f, false}};
    for (const Case& c : cases) {
        ResetModelDrawList();
        car.ViewCulled = 5;
        car.QueuedForDraw = 7;
        context.DrawLimit = CarDrawLimit(c.level);
        PlaceCar(0.0f, 0.0f, c.distance);
        const CarDrawEntries e = car.PrepareRender(context);
        SCOPED_TRACE(c.distance);
        EXPECT_EQ(car.ViewCulled, c.drawn ? 0 : -1);
        EXPECT_EQ(car.QueuedForDraw, c.drawn ? 1 : 0);
        EXPECT_EQ(e.Body >= 0, c.drawn);
        EXPECT_EQ(Queued(), c.drawn ? 5 : 0);  // body and four rims
    }
}

TEST_F(CarRenderTest, ACarOutsideTheViewIsCulledUnlessItsRadiusReachesIn) {
    struct Case {
        float x, z;
        bool drawn;
    };
    // Behind the camera by more and by less than the bounding radius; far to
    // the left of the cone and just inside its radius.
    const Case cases[] = {
        {0.0f, -30.0f, false}, {0.0f, -20.0f, true}, {-200.0f, 100.0f, false}, {-130.0f, 100.0f, true}};
    for (const Case& c : cases) {
        ResetModelDrawList();
        PlaceCar(c.x, 0.0f, c.z);
        car.PrepareRender(context);
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.z);
        EXPECT_EQ(car.ViewCulled, c.drawn ? 0 : -1);
        EXPECT_EQ(Queued() > 0, c.drawn);
    }
}

TEST_F(CarRenderTest, APlacedCarBlinksButCountsAsInView) {
    struct Case {
        float timer;
        bool menu;
        bool replay;
        bool drawn;
    };
    const Case cases[] = {{0.1f, false, false, false}, {0.3f, false, false, true},
                          {0.6f, false, false, false}, {0.1f, true, false, true},
                          {0.1f, false, true, true},   {0.0f, false, false, true}};
    for (const Case& c : cases) {
        ResetModelDrawList();
        car.PlacementTimer = c.timer;
        context.InRaceMenu = c.menu;
        context.ReplayPlaying = c.replay;
        car.PrepareRender(context);
        SCOPED_TRACE(c.timer);
        EXPECT_EQ(car.ViewCulled, 0);
        EXPECT_EQ(car.QueuedForDraw, c.drawn ? 1 : 0);
        EXPECT_EQ(Queued() > 0, c.drawn);
    }
}

TEST_F(CarRenderTest, RimsSortJustInFrontOfTheBodyNearestFirstAndTheFiguresJustBehind) {
    car.DriverModel = kDriver;
    car.DriverHeadModel = kHead;
    car.HeadPos[1] = 6.0f;
    car.ShadeFactor = 0.25f;
    const CarDrawEntries e = car.PrepareRender(context);
    ASSERT_EQ(e.Body, 0);
    ASSERT_EQ(e.RimCount, 4);
    const float bodyKey = DrawList.Entries[0].sortKey;
    EXPECT_EQ(bodyKey, 100.0f * 100.0f);
    // The rear wheels are nearer: rear right (z 87), rear left (88), then the front ones.
    const int32_t order[4] = {kRims[3], kRims[2], kRims[0], kRims[1]};
    for (int k = 0; k < 4; ++k) {
        const DrawListEntry& rim = DrawList.Entries[e.FirstRim + k];
        EXPECT_EQ(rim.model, order[k]) << k;
        EXPECT_EQ(std::bit_cast<int32_t>(rim.sortKey), std::bit_cast<int32_t>(bodyKey) - (4 - k));
        EXPECT_EQ(rim.shade, 0.25f);
        EXPECT_EQ(rim.kind, DrawKind::Car);
    }
    ASSERT_GE(e.Driver, 0);
    ASSERT_GE(e.Head, 0);
    EXPECT_EQ(DrawList.Entries[e.Driver].model, kDriver);
    EXPECT_EQ(std::bit_cast<int32_t>(DrawList.Entries[e.Driver].sortKey),
              std::bit_cast<int32_t>(bodyKey) + 1);
    EXPECT_EQ(DrawList.Entries[e.Head].model, kHead);
    EXPECT_EQ(DrawList.Entries[e.Head].position[1], 6.0f) << "the head at HeadPos in the car";
    EXPECT_EQ(std::bit_cast<int32_t>(DrawList.Entries[e.Head].sortKey), std::bit_cast<int32_t>(bodyKey) + 1);
    EXPECT_EQ(DrawList.Entries[0].shade, 0.25f);
}

TEST_F(CarRenderTest, ASixWheelCarWithoutRigsGetsSixRimsAndNoReordering) {
    car.WheelCount = 6;
    car.Wheels[2].detached = 1;
    const CarDrawEntries e = car.PrepareRender(context);
    ASSERT_EQ(e.RimCount, 5) << "a detached wheel gets no rim";
    const int32_t rimModels[5] = {kRims[0], kRims[1], kRims[3], kRims[2], kRims[3]};
    const int32_t wheels[5] = {0, 1, 3, 4, 5};
    for (int k = 0; k < 5; ++k) {
        const DrawListEntry& rim = DrawList.Entries[e.FirstRim + k];
        EXPECT_EQ(rim.model, rimModels[k]) << k;
        const float* p = rim.position;
        EXPECT_NEAR(p[2], car.Wheels[wheels[k]].centre.z * 10.0f, 1e-3f);
        // More than four rims keep their own distances as keys.
        EXPECT_EQ(rim.sortKey, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    }
    car.Wheels[2].detached = 0;
    ResetModelDrawList();
    EXPECT_EQ(car.PrepareRender(context).RimCount, 6);
}

TEST_F(CarRenderTest, EachCarKeepsItsOwnBrakeLightColour) {
    EXPECT_EQ(BrakeLightColour(0.0f), 0u);
    EXPECT_EQ(BrakeLightColour(0.5f), 127u << 16);
    EXPECT_EQ(BrakeLightColour(1.0f), 255u << 16);
    EXPECT_EQ(BrakeLightColour(1.5f), 255u << 16);

    Car second;
    second.ModelIndex = kBody;
    second.Pos[2] = 200.0f;
    car.BrakeLight = 1.0f;
    second.BrakeLight = 0.0f;
    const int32_t first = car.PrepareRender(context).Body;
    const int32_t other = second.PrepareRender(context).Body;
    ASSERT_GE(first, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(DrawList.Entries[first].brakeColour, 255u << 16);
    EXPECT_EQ(DrawList.Entries[other].brakeColour, 0u);
}

TEST_F(CarRenderTest, WithoutABodyModelOnlyTheRimsAndTheCamberAreDone) {
    car.ModelIndex = -1;
    car.DriverModel = kDriver;
    car.MountFront[0] = 8.0f;
    car.MountRear[0] = 8.0f;
    car.SpringRange[0] = 0.0f;
    car.SpringRange[1] = 10.0f;
    car.SuspensionTravel[0] = 1.0f;
    const CarDrawEntries e = car.PrepareRender(context);
    EXPECT_EQ(e.Body, -1);
    EXPECT_EQ(e.Driver, -1);
    EXPECT_EQ(e.RimCount, 4);
    EXPECT_EQ(car.QueuedForDraw, 0);
    EXPECT_FLOAT_EQ(car.WheelCamber[0], std::atan(2.0f / 16.0f));
    EXPECT_FLOAT_EQ(car.WheelCamber[1], std::atan(1.0f / 16.0f));
    // Rims queued without a body keep their own keys.
    EXPECT_EQ(DrawList.Entries[e.FirstRim].model, kRims[0]);
}

TEST_F(CarRenderTest, AFullListDropsTheBodyAndWhatFollowsIt) {
    DrawList.Count = kDrawListCapacity - 1;
    car.DriverModel = kDriver;
    const CarDrawEntries e = car.PrepareRender(context);
    EXPECT_EQ(e.Body, kDrawListCapacity - 1);
    EXPECT_EQ(e.RimCount, 0);
    EXPECT_EQ(e.Driver, -1);
    DrawList.Count = kDrawListCapacity;
    EXPECT_EQ(car.PrepareRender(context).Body, -1);
    EXPECT_EQ(car.QueuedForDraw, 1) << "asked to queue";
}

}  // namespace
}  // namespace bm
