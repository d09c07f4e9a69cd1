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

// During a replay the physics leaves the wheel records where they were, so
// a car without suspension rigs rebuilds each rim from its recorded state:
// the hub at the mount point moved along the suspension by the travel, the
// rim turned by the sine of its steer value (the third axle by its own),
// rolled by its angle and set on its rest orientation.
TEST_F(CarRenderTest, DuringAReplayARigLessCarsRimsFollowItsRecordedState) {
    // The car heads along +x: its right axis is -z, its forward axis +x.
    const float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    std::copy(rot, rot + 9, car.Rot);
    const float right[3] = {0, 0, -1}, up[3] = {0, 1, 0}, forward[3] = {1, 0, 0};
    car.WheelCount = 6;
    const float steer[4] = {0.3f, 0.25f, -0.2f, -0.1f};
    std::copy(steer, steer + 4, car.WheelSteer);
    struct Case {
        float mount[3];  // metres, car frame
        float travel;    // game units along the suspension axis
        float angle;     // rolling angle
        bool turned;     // rest orientation half a turn about the vertical (a right wheel)
        float steer;     // the steer value the wheel takes
        int32_t rim;     // the rim model
    };
    const Case cases[6] = {
        {{-0.8f, 0.3f, 1.2f}, -2.0f, 0.0f, false, 0.3f, kRims[0]},
        {{0.8f, 0.3f, 1.2f}, -1.5f, 0.7f, true, 0.25f, kRims[1]},
        {{-0.8f, 0.3f, -1.2f}, -2.5f, 1.1f, false, 0.0f, kRims[2]},
        {{0.8f, 0.3f, -1.2f}, -1.0f, -0.4f, true, 0.0f, kRims[3]},
        {{-0.8f, 0.3f, -2.6f}, -2.0f, 0.2f, false, -0.2f, kRims[2]},
        {{0.8f, 0.3f, -2.6f}, -2.0f, 0.3f, true, -0.1f, kRims[3]},
    };
    for (int32_t i = 0; i < 6; ++i) {
        Wheel& w = car.Wheels[i];
        const Case& c = cases[i];
        w.attachment = {c.mount[0], c.mount[1], c.mount[2]};
        w.suspensionAxis = {0.0f, 1.0f, 0.0f};
        w.centre = {0.0f, 0.0f, 0.0f};  // where the physics left it: not used
        car.SuspensionTravel[i] = c.travel;
        car.WheelAngle[i] = c.angle;
        const float turned[4] = {0.0f, 1.0f, 0.0f, 0.0f}, plain[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::copy(c.turned ? turned : plain, (c.turned ? turned : plain) + 4, w.baseOrientation);
    }
    context.ReplayPlaying = true;
    const CarDrawEntries e = car.PrepareRender(context);
    ASSERT_EQ(e.RimCount, 6);
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        // Rims of more than four wheels keep their queue order.
        const DrawListEntry& rim = DrawList.Entries[e.FirstRim + i];
        EXPECT_EQ(rim.model, c.rim);
        // The hub: 10 x the mount plus the travel upwards, in the car's frame.
        const float hubRight = c.mount[0] * 10.0f, hubUp = c.mount[1] * 10.0f + c.travel;
        const float hubForward = c.mount[2] * 10.0f;
        const float d[3] = {rim.position[0] - car.Pos[0], rim.position[1] - car.Pos[1],
                            rim.position[2] - car.Pos[2]};
        EXPECT_NEAR(dot(d, right), hubRight, 1e-4f);
        EXPECT_NEAR(dot(d, up), hubUp, 1e-4f);
        EXPECT_NEAR(dot(d, forward), hubForward, 1e-4f);
        // The rows are where the rim's axes point. The axle (x) turns by
        // the sine of the steer value; a turned rim's axle points inwards.
        const float* axle = rim.orientation;
        const float* spoke = rim.orientation + 3;
        const float side = c.turned ? -1.0f : 1.0f;
        const float t = std::sin(c.steer);
        EXPECT_NEAR(dot(axle, right), side * std::cos(t), 1e-5f);
        EXPECT_NEAR(dot(axle, forward), -side * std::sin(t), 1e-5f);
        EXPECT_NEAR(dot(axle, up), 0.0f, 1e-5f);
        // The rim's y axis rolls with its angle about the axle.
        EXPECT_NEAR(dot(spoke, up), std::cos(c.angle), 1e-5f);
    }
    // A detached wheel gets no rim.
    car.Wheels[2].detached = 1;
    ResetModelDrawList();
    EXPECT_EQ(car.PrepareRender(context).RimCount, 5);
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
