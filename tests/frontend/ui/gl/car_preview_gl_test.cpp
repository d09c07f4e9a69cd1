// The car preview on OpenGL with the data pack's cars: the six-wheel car
// shows its trailer coupled behind it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/ui_root.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "platform/rect.h"
#include "race/race_loader.h"
#include "render/render_frame.h"
#include "render/shader_set.h"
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
    // rectangle, after its car has come and `frames` steps of `step`
    // seconds have passed (by default 1.5 s: faded in).
    void DrawPreview(float madeWidth, float madeHeight, test::Picture* out, int32_t carId = 1,
                     int frames = 45, float step = 1.0f / 30.0f) {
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
        for (int frame = 0; frame < frames; ++frame)
            preview->Update(step);
        ASSERT_TRUE(test::DrawUiPicture(*frontEnd_->Ui, kPictureWidth, kPictureHeight, out));
        Widget::Destroy(preview);
    }

    test::TempDir game_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    std::unique_ptr<GlWindow> window_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

const IntRect kPreviewPicture{0, 0, kPictureWidth, kPictureHeight};

// The same car drawn in one target and then in tiles of smaller targets:
// the tiles join without a seam, and nothing of one preview's picture
// carries over into the next.
TEST_F(CarPreviewGl, AWidgetLargerThanItsTargetIsDrawnInTilesWithoutASeam) {
    test::Picture whole;
    DrawPreview(kPreviewWidth, kPreviewHeight, &whole);
    test::Picture blank = whole;
    std::fill(blank.bgra.begin(), blank.bgra.end(), uint8_t{0});
    ASSERT_GT(test::ChangedPixels(whole, blank, kPreviewPicture), 2000) << "the car shows";
    // One target again, then targets of a quarter and of a little less than
    // half the size: four columns and rows of tiles, and two of each.
    for (const float share : {1.0f, 0.25f, 0.45f}) {
        SCOPED_TRACE(share);
        test::Picture tiled;
        DrawPreview(kPreviewWidth * share, kPreviewHeight * share, &tiled);
        EXPECT_LE(test::ChangedPixels(whole, tiled, kPreviewPicture), 12)
            << "the tiles show the same picture as one target";
    }
}

// The showroom's tone curve: exposure 1, compression with the contrast 1.5
// and the gamma of one half, for a value of the preview's linear picture.
float ShowroomTone(float linear) {
    return std::sqrt(1.0f - std::exp2(-std::pow(linear, 1.5f)));
}

// Every colour channel of the car's picture is the showroom's tone curve
// of the linear picture (drawn plainly for comparison) where the plain
// picture shows the car itself (above a quarter: the mirror image is veiled
// to a quarter) without clipping; the background stays clear.
TEST_F(CarPreviewGl, ThePictureIsToneMappedWithTheShowroomExposure) {
    test::Picture mapped;
    DrawPreview(kPreviewWidth, kPreviewHeight, &mapped);
    PixelShader* tone = Shaders.PixelPrograms[5];
    ASSERT_NE(tone, nullptr);
    Shaders.PixelPrograms[5] = nullptr;
    test::Picture plain;
    DrawPreview(kPreviewWidth, kPreviewHeight, &plain);
    Shaders.PixelPrograms[5] = tone;
    int compared = 0;
    int onTheCurve = 0;
    for (size_t i = 0; i < plain.bgra.size(); ++i) {
        if (i % 4 == 3) continue;
        const float linear = static_cast<float>(plain.bgra[i]) / 255.0f;
        if (linear < 0.3f || linear > 0.9f) continue;
        ++compared;
        const float expected = ShowroomTone(linear) * 255.0f;
        onTheCurve += std::abs(static_cast<float>(mapped.bgra[i]) - expected) <= 4.0f ? 1 : 0;
    }
    ASSERT_GT(compared, 300) << "the car shows in middle tones";
    EXPECT_GT(onTheCurve, compared * 9 / 10) << "of " << compared << " channels";
    const int left = static_cast<int>(kPreviewLeft * kPictureWidth / 1280.0f) + 1;
    const int top = static_cast<int>(kPreviewTop * kPictureHeight / 720.0f) + 1;
    const int right = static_cast<int>((kPreviewLeft + kPreviewWidth) * kPictureWidth / 1280.0f) - 2;
    for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}}) {
        const size_t i = (static_cast<size_t>(y) * kPictureWidth + static_cast<size_t>(x)) * 4;
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(mapped.bgra[i + c], 0) << x << ", " << y;
    }
}

// The tone-mapped picture keeps the fade: a car that has just come shows
// nothing, and at half the fade the picture is drawn at a quarter (the
// fade squared) over the black screen.
TEST_F(CarPreviewGl, TheToneMappedPictureFadesIn) {
    struct Case {
        int frames;
        int least;  // of the brightest channel
        int most;
    };
    // 0 s; 0.25 s at 2 per second: fade 0.5, so at most a quarter of white.
    for (const Case& c : {Case{0, 0, 0}, Case{15, 20, 66}}) {
        SCOPED_TRACE(c.frames);
        test::Picture picture;
        DrawPreview(kPreviewWidth, kPreviewHeight, &picture, 1, c.frames, 1.0f / 60.0f);
        int brightest = 0;
        for (size_t i = 0; i < picture.bgra.size(); ++i)
            if (i % 4 != 3) brightest = std::max(brightest, int{picture.bgra[i]});
        EXPECT_GE(brightest, c.least);
        EXPECT_LE(brightest, c.most);
    }
}

// The pack's six-wheel car with its box trailer: both framed in the widget,
// the trailer's wheels on the floor, the mirror image under both.
TEST_F(CarPreviewGl, TheSixWheelCarShowsItsTrailerCoupledBehindIt) {
    test::Picture towing;
    DrawPreview(kPreviewWidth, kPreviewHeight, &towing, 2);
    (void)test::CompareWithReferenceIn(towing, "tests/frontend/ui/gl/reference", "car_preview_trailer");
}

}  // namespace
}  // namespace bm
