// The car preview widget without a device: the wanted car's load, the fade
// out, the swap at nothing visible and the fade in, the turntable under the
// look input, and the camera that fits the car's bounding cylinder.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "camera/view_math.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/math3d.h"
#include "race/race_loader.h"
#include "vehicles/car.h"

namespace bm::test {
namespace {

// Loads at once; a loaded car carries its car id and paint in its model
// slots (nothing to give back).
class InstantSource final : public PreviewCarSource {
public:
    // Id 13 is the car that fails to load. Its slots are filled before the false return, so
    // DriverModel is 13 and a later Unload still counts it. The balance of loads and unloads in
    // TearDown therefore covers failed loads too.
    bool Load(const CarDescription& description, Car& car, TrailerType&) override {
        ++loads;
        car.ModelIndex = -1;
        car.DriverModel = description.CarId;
        car.DriverHeadModel = description.PaintIndex;
        return description.CarId != 13;
    }
    // A car counts as given back while DriverModel is 0 or more. Setting the slot to -1 makes a
    // second Unload of the same car count nothing, so an empty car cannot upset the balance.
    void Unload(Car& car, TrailerType&) override {
        if (car.DriverModel >= 0) ++unloads;
        car.DriverModel = -1;
    }
    int loads = 0;
    int unloads = 0;
};

CarDescription WantedCar(int32_t carId, int32_t paint = 0) {
    CarDescription description;
    description.CarId = carId;
    description.PaintIndex = paint;
    return description;
}

class PreviewWidgetTest : public ::testing::Test {
protected:
    // LoaderBusy is global and outlives a test, so it is cleared before the widget exists; a
    // leftover 1 would leave the first load queued.
    void SetUp() override {
        LoaderBusy.store(0);
        root_.LinkInput(&input_);
        preview_ = new CarPreviewWidget(top_, queue_, source_, nullptr);
        static_cast<void>(preview_->InitRendering());
    }
    // The tree goes first because the car still on show is given back when its widget is
    // destroyed; comparing the counts earlier would miss that one.
    void TearDown() override {
        Widget::Destroy(top_);
        root_.LinkInput(nullptr);
        EXPECT_EQ(source_.loads, source_.unloads) << "every loaded car went back";
        EXPECT_EQ(LoaderBusy.load(), 0);
    }
    // Steps of dt (a power of two, so that the fades add up exactly) over
    // the time; a step waits for a running load to end first.
    void Run(float seconds, float dt = 0.0625f) {
        // The small slack keeps rounding from adding a step. Run(0.5f) makes 8 steps, while
        // Run(0.2f) makes 4 and so advances 0.25 s, as the time is rounded up to whole steps.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            // The load runs on another thread in real time while Update gets made-up time. Waiting
            // here lets the next Update find the load finished, so results depend on the number of
            // steps and not on the machine's speed.
            if (preview_->Loader() != nullptr && preview_->Loader()->State() == PreviewLoadState::Loading) {
                while (LoaderBusy.load() != 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            preview_->Update(dt);
        }
    }

    UiRoot root_;
    UiInput input_;
    Widget* top_ = new Widget(&root_, nullptr);
    PreviewLoadQueue queue_;
    InstantSource source_;
    CarPreviewWidget* preview_ = nullptr;
};

TEST_F(PreviewWidgetTest, ACarChangeFadesOutForHalfASecondThenSwapsAndFadesIn) {
    preview_->SetCar(WantedCar(3));
    Run(0.125f);
    EXPECT_EQ(preview_->Shown().CarId, 3) << "nothing showed: the first car swaps in at once";
    Run(0.5f);
    EXPECT_FLOAT_EQ(preview_->Fade(), 1.0f);
    EXPECT_EQ(preview_->Loader(), nullptr) << "the loader went with the swap";

    preview_->SetCar(WantedCar(4));
    // The fade moves by 2 per second, or 0.125 a step. Four steps take it from 1 to 0.5, four more
    // reach 0 and swap the cars, and the eight steps of the last Run bring it back to 1.
    Run(0.25f);
    EXPECT_EQ(preview_->Shown().CarId, 3) << "the old car still fades out";
    EXPECT_NEAR(preview_->Fade(), 0.5f, 1e-4f);
    EXPECT_EQ(source_.loads, 2) << "the new car loaded already";
    Run(0.25f);
    EXPECT_EQ(preview_->Shown().CarId, 4) << "swapped when nothing was visible";
    EXPECT_EQ(preview_->ShownCar()->DriverModel, 4);
    EXPECT_EQ(source_.unloads, 1) << "the old car went back";
    Run(0.5f);
    EXPECT_NEAR(preview_->Fade(), 1.0f, 1e-4f);
}

TEST_F(PreviewWidgetTest, TheSameCarTwiceNeitherLoadsNorFades) {
    preview_->SetCar(WantedCar(3));
    Run(1.0f);
    preview_->SetCar(WantedCar(3));
    // The paint differs but the id is negative, so the whole request is dropped and car 3 stays
    // wanted. The four steps after it would be enough to halve the fade if either call had started
    // a change.
    preview_->SetCar(WantedCar(-1, 5));
    Run(0.2f);
    EXPECT_EQ(source_.loads, 1);
    EXPECT_FLOAT_EQ(preview_->Fade(), 1.0f);
    EXPECT_EQ(preview_->Wanted().CarId, 3) << "a negative car id is ignored";
}

TEST_F(PreviewWidgetTest, AFailedCarShowsNothingAndIsNotLoadedAgain) {
    preview_->SetCar(WantedCar(13));
    // Sixteen steps pass after the failure. A load count that is still 1 shows that the widget
    // remembers the failed car instead of asking for it again on the following updates.
    Run(1.0f);
    EXPECT_EQ(preview_->Shown().CarId, -1);
    EXPECT_FLOAT_EQ(preview_->Fade(), 0.0f);
    EXPECT_EQ(source_.loads, 1);
    preview_->SetCar(WantedCar(5));
    Run(0.2f);
    EXPECT_EQ(preview_->Shown().CarId, 5) << "another car recovers";
}

TEST_F(PreviewWidgetTest, AHiddenWidgetLoadsButShowsNothing) {
    // Clearing the flag stops the fade in but not the load or the swap, so the car is ready when
    // the widget is shown.
    preview_->flags &= ~widget_flag::kVisible;
    preview_->SetCar(WantedCar(3));
    Run(1.0f);
    EXPECT_EQ(preview_->Shown().CarId, 3);
    EXPECT_FLOAT_EQ(preview_->Fade(), 0.0f);
    const float angle = preview_->Angle();
    Run(0.5f);
    EXPECT_FLOAT_EQ(preview_->Angle(), angle) << "no automatic turn while nothing shows";
}

TEST_F(PreviewWidgetTest, TheLookInputTurnsTheCarAndTheAutomaticTurnResumesLater) {
    preview_->SetCar(WantedCar(3));
    Run(1.0f);
    struct Case {
        int32_t slot;
        int32_t source;  // the input source whose look value is 1
        bool turns;
    };
    // Slot -1 listens to sources 1 and 4 alike. Slot 2 listens to source 3, one above its own
    // number, and ignores source 1.
    const Case cases[] = {{-1, 1, true}, {-1, 4, true}, {2, 3, true}, {2, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot * 10 + c.source);
        preview_->controllerSlot = c.slot;
        // The case before may have ended with manual input, after which the car rests 0.5 s and
        // speeds up for 1 s. Two seconds outlast both, so the measurement starts at the full 0.5
        // rad/s.
        Run(2.0f);  // the automatic turn at full speed
        const float before = preview_->Angle();
        input_.look[c.source] = 1.0f;
        Run(0.5f);
        input_.look[c.source] = 0.0f;
        float turned = preview_->Angle() - before;
        if (c.turns) {
            EXPECT_NEAR(turned, -1.0f, 1e-3f) << "2 rad/s against the look input";
        } else {
            // The angle may wrap at a full turn in between. Going from 6.2 to 0.167 gives -6.033,
            // and adding a turn before the remainder brings that back to 0.25, which is 0.5 s at
            // 0.5 rad/s.
            turned = std::fmod(turned + 6.28318530718f, 6.28318530718f);
            EXPECT_NEAR(turned, 0.25f, 1e-3f) << "only the automatic turn";
        }
    }
    // After manual input: 0.5 s still, then up to 0.5 rad/s within a second.
    input_.look[1] = 1.0f;
    preview_->controllerSlot = -1;
    // One step of input is enough to restart the rest period. The next 0.5 s must be still, the
    // second after that holds the speeding up, and the last second at full speed turns 0.5 rad.
    Run(0.0625f);
    input_.look[1] = 0.0f;
    const float still = preview_->Angle();
    Run(0.5f);
    EXPECT_NEAR(preview_->Angle(), still, 1e-4f);
    Run(1.0f);
    const float ramping = preview_->Angle();
    Run(1.0f);
    EXPECT_NEAR(std::fmod(preview_->Angle() - ramping + 6.28318530718f, 6.28318530718f), 0.5f, 1e-3f);
}

TEST_F(PreviewWidgetTest, LeavingThePageWhileALoadRunsWaitsForIt) {
    LoaderBusy.store(1);  // a race load holds the loading thread
    preview_->SetCar(WantedCar(3));
    preview_->Update(0.05f);
    ASSERT_NE(preview_->Loader(), nullptr);
    EXPECT_EQ(preview_->Loader()->State(), PreviewLoadState::Queued);
    EXPECT_EQ(queue_.Size(), 1u);
    LoaderBusy.store(0);
    // The thread is free now, so the queued load can start in this update. Destroying the widget
    // straight after must leave no load running and no entry in the queue; TearDown then checks
    // that the car went back as well.
    preview_->Update(0.05f);
    Widget::Destroy(preview_);
    preview_ = nullptr;
    EXPECT_TRUE(queue_.Empty());
}

// ---- Camera fit ---------------------------------------------------------------------------

// The smallest slack of the cylinder's points against the five planes, in
// the view's own coordinates: below 0 a point lies outside.
float SmallestSlack(const RenderView& view, const PreviewCarExtent& extent) {
    // The circle goes round the corners of the car's footprint and is centred on the origin, so
    // front and rear count by their distance: 22 and -21 give a half length of 21.5. A car turning
    // inside it stays within the cylinder.
    const float halfLength = (extent.front - extent.rear) / 2.0f;
    const float radius = std::sqrt(halfLength * halfLength + extent.halfWidth * extent.halfWidth);
    const float n = view.projectionDistance;
    const float e = view.horizontalExtent / 2.0f;
    const float v = view.verticalExtent / 2.0f;
    float smallest = 1e30f;
    for (int i = 0; i < 720; ++i) {
        const float a = static_cast<float>(i) * 6.28318530718f / 720.0f;
        for (float y : {0.0f, extent.height}) {
            const float p[3] = {radius * std::cos(a) - view.position[0], y - view.position[1],
                                radius * std::sin(a) - view.position[2]};
            // Each view coordinate is the dot product of the offset from the camera with one
            // column of the orientation, which makes local[2] the depth along the view.
            float local[3];
            for (int c = 0; c < 3; ++c)
                local[c] = p[0] * view.orientation[c] + p[1] * view.orientation[3 + c] +
                           p[2] * view.orientation[6 + c];
            // At depth z the view reaches z * e / n to either side. With n = 2 and e = 1, a point
            // at depth 40 may lie up to 20 off the middle. The first slack is the depth beyond the
            // projection plane.
            const float slacks[5] = {local[2] - n, local[2] * e / n - local[0], local[2] * e / n + local[0],
                                     local[2] * v / n - local[1], local[2] * v / n + local[1]};
            for (float s : slacks)
                smallest = std::min(smallest, s);
        }
    }
    return smallest;
}

TEST(PreviewCamera, TheBoundingCylinderJustFits) {
    struct Case {
        const char* what;
        PreviewCarExtent extent;
        float width, height;
    };
    const Case cases[] = {
        {"a coupe in the car page's preview", {9.0f, 13.0f, 22.0f, -21.0f, 0.0f}, 800.0f, 384.0f},
        {"a long truck with its trailer", {12.5f, 38.0f, 40.0f, -120.0f, 0.0f}, 800.0f, 384.0f},
        {"a small car in a tall widget", {6.0f, 12.0f, 14.0f, -14.0f, 0.0f}, 300.0f, 500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RenderView view;
        // The view looks along +z and 15 degrees down, so y is about -0.27 for each unit of z.
        MatrixFromDirection(view.orientation, 0.0f, -std::tan(15.0f * 3.14159265f / 180.0f), 1.0f);
        view.projectionDistance = 2.0f;
        view.fieldWidth = 2.0f;
        view.viewportWidth = c.width;
        view.viewportHeight = c.height;
        FitPreviewCamera(view, c.extent);
        EXPECT_FLOAT_EQ(view.horizontalExtent, 2.0f);
        EXPECT_NEAR(view.verticalExtent, 2.0f * c.height / c.width, 1e-5f);
        // The two bounds work together: a camera too near pushes points outside and makes the
        // slack negative, one too far leaves more than 0.05 on all five planes.
        const float slack = SmallestSlack(view, c.extent);
        EXPECT_GE(slack, -1e-2f) << "every point inside";
        EXPECT_LE(slack, 0.05f) << "tight on at least one plane";
        EXPECT_LT(view.position[2], c.extent.rear) << "the camera stands in front of the car";
    }
}

}  // namespace
}  // namespace bm::test
