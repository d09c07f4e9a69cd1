// The car preview on OpenGL with the data pack's cars: the six-wheel car
// shows its trailer coupled behind it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/ui_root.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "race/race_loader.h"
#include "render/render_frame.h"
#include "tests/frontend/ui/gl/ui_picture.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

constexpr int kPictureWidth = 480;
constexpr int kPictureHeight = 270;
// The widget's rectangle (virtual units of 1280 x 720): 300 x 144 pixels.
constexpr float kPreviewLeft = 240.0f;
constexpr float kPreviewTop = 160.0f;
constexpr float kPreviewWidth = 800.0f;
constexpr float kPreviewHeight = 384.0f;

class CarPreviewGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::CopyDataPack(game_.path()));
        cwd_ = std::make_unique<test::ScopedCurrentDir>(game_.path());
        ResetConfigForTesting();
        Config.Xres = kPictureWidth;
        Config.Yres = kPictureHeight;
        Config.Windowed = true;
        RaceReady.store(0);
        window_ = GlWindow::Create(kPictureWidth, kPictureHeight);
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        ASSERT_TRUE(LoadStdTextures(std::move(backend), windows_));
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Language = 3;
        frontEnd_->Database.SelectLanguage(3);
        frontEnd_->Saves = SaveFolder{game_.path()};
        frontEnd_->Ui->screenAspect = static_cast<float>(kPictureWidth) / static_cast<float>(kPictureHeight);
        ResetGameState(*frontEnd_, "Racer");
    }
    void TearDown() override {
        if (frontEnd_ != nullptr) {
            UnloadRace(SessionOf(*frontEnd_), false);
            CloseLoaderHandle();
        }
        frontEnd_.reset();
        if (window_ != nullptr) ShutdownGraphics();
        window_.reset();
        ResetConfigForTesting();
        cwd_.reset();
    }

    // The picture of a preview of the car whose off-screen target was made
    // for a rectangle of the size given and which is then drawn in the full
    // rectangle, after its car has come and faded in for 1.5 s.
    void DrawPreview(float madeWidth, float madeHeight, test::Picture* out, int32_t carId = 1) {
        auto* preview = new CarPreviewWidget(frontEnd_->Root, frontEnd_->PreviewQueue, frontEnd_->PreviewCars,
                                             &frontEnd_->Database);
        PlaceWidget(preview, kPreviewLeft, kPreviewTop, madeWidth, madeHeight);
        ASSERT_TRUE(preview->InitRendering());
        PlaceWidget(preview, kPreviewLeft, kPreviewTop, kPreviewWidth, kPreviewHeight);
        CarDescription car;
        car.CarId = carId;
        preview->SetCar(car);
        for (int wait = 0; wait < 1000 && !IsSameCar(preview->Shown(), preview->Wanted()); ++wait) {
            preview->Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(IsSameCar(preview->Shown(), preview->Wanted()));
        for (int frame = 0; frame < 45; ++frame)
            preview->Update(1.0f / 30.0f);
        ASSERT_TRUE(test::DrawUiPicture(*frontEnd_->Ui, kPictureWidth, kPictureHeight, out));
        Widget::Destroy(preview);
    }

    test::TempDir game_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    std::unique_ptr<GlWindow> window_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

// The pack's six-wheel car with its box trailer: both framed in the widget,
// the trailer's wheels on the floor, the mirror image under both.
TEST_F(CarPreviewGl, TheSixWheelCarShowsItsTrailerCoupledBehindIt) {
    test::Picture towing;
    DrawPreview(kPreviewWidth, kPreviewHeight, &towing, 2);
    (void)test::CompareWithReferenceIn(towing, "tests/frontend/ui/gl/reference", "car_preview_trailer");
}

}  // namespace
}  // namespace bm
