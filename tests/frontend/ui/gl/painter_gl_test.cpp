// The painter on OpenGL: an image at 1:1 shows every texel on its own pixel,
// vertex colours keep their channels, and a picture of rounded boxes,
// images and bitmap and vector text matches its reference.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frontend/ui/painter.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/text_layout.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "render/render_frame.h"
#include "tests/frontend/ui/gl/painter_scene.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"

namespace bm {
namespace {

// Gives a test a live device of 320 x 180 pixels with a resource manager and a painter on it. The
// tests draw through painter_, then call Frame to fetch the pixels.
class PainterGlTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 180;

    // Config is filled before the window and device are made. Without video or an OpenGL context
    // the test is skipped and the later members stay null.
    void SetUp() override {
        ResetConfigForTesting();
        Config.Xres = kWidth;
        Config.Yres = kHeight;
        Config.Windowed = true;
        window_ = GlWindow::Create(kWidth, kHeight);
        if (!window_) GTEST_SKIP() << "no SDL video";
        std::unique_ptr<RenderBackend> backend = CreateGlBackend(window_->window());
        if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
        ASSERT_TRUE(LoadStdTextures(std::move(backend), windows_));
        manager_ = std::make_unique<ResourceManager>(CurrentRenderDevice, nullptr);
        painter_ = std::make_unique<FrontEndPainter>(CurrentRenderDevice);
    }
    // Runs after a skipped SetUp too, hence the null check on the device. The painter and the
    // manager were built on the device, so they go before it, and the window that carries the
    // context goes last.
    void TearDown() override {
        painter_.reset();
        manager_.reset();
        if (CurrentRenderDevice != nullptr) ShutdownGraphics();
        window_.reset();
        ResetConfigForTesting();
    }

    // The back buffer after the painter's frame.
    test::Picture Frame() {
        RenderDevice* device = CurrentRenderDevice;
        // The read below goes straight to the backend, past the RenderDevice, so the device's
        // state is committed first.
        device->CommitState();
        test::Picture p;
        p.width = kWidth;
        p.height = kHeight;
        EXPECT_TRUE(
            ReadSurfacePixels(device->backend(), device->back_buffer()->backend_surface().get(), &p.bgra));
        return p;
    }

    std::unique_ptr<GlWindow> window_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<ResourceManager> manager_;
    std::unique_ptr<FrontEndPainter> painter_;
};

TEST_F(PainterGlTest, AnImageAtOneToOneShowsEveryTexelOnItsOwnPixel) {
    // 8 x 8 texels, every one different.
    ImageData data;
    data.width = data.height = 8;
    data.bytesPerPixel = 4;
    data.rowPitch = 32;
    data.format = ImageFormat::A8R8G8B8;
    // Bytes are pushed as blue, green, red, alpha, the order Frame reads back. Texel (3, 2) is 90,
    // 60, 255, 255. The largest gradient value is 7 * 30 = 210, so the cast to a byte loses
    // nothing.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (const int c : {x * 30, y * 30, (x + y) % 2 * 255, 255})
                data.pixels.push_back(static_cast<uint8_t>(c));
    RscImage* image = manager_->CreateFromData(data);
    ASSERT_NE(image, nullptr);
    CurrentRenderDevice->ClearViewport(3, 0xFF000000u, 1.0f);
    painter_->BeginFrame();
    // With zero sizes the rectangles below land on back buffer pixels directly: x = 16 is column
    // 16.
    painter_->SetProjection(0.0f, 0.0f);
    // The right and bottom edges are exclusive: 16 to 24 covers columns 16 to 23, one for each of
    // the 8 texels, so no filtering between texels should show.
    const float rect[4] = {16.0f, 8.0f, 24.0f, 16.0f};
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    painter_->DrawImage(rect, uv, 0xFFFFFFFFu, image, nullptr);
    // A vertex colour of red keeps its channels.
    const float red[4] = {40.0f, 8.0f, 48.0f, 16.0f};
    painter_->FillRoundedRect(red, 0, 0.0f, 0.0f, 0, 0xFFFF0000u);
    painter_->EndFrame();
    const test::Picture p = Frame();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Four bytes a pixel in tightly packed rows of kWidth. Texel (0, 0) is at (8 * 320 +
            // 16) * 4 = 10304.
            const size_t at = (static_cast<size_t>(8 + y) * kWidth + static_cast<size_t>(16 + x)) * 4;
            EXPECT_EQ(p.bgra[at + 0], x * 30) << x << "," << y;
            EXPECT_EQ(p.bgra[at + 1], y * 30) << x << "," << y;
            EXPECT_EQ(p.bgra[at + 2], (x + y) % 2 * 255) << x << "," << y;
        }
    }
    const size_t outside = (static_cast<size_t>(8) * kWidth + 15) * 4;
    EXPECT_EQ(p.bgra[outside + 2], 0) << "nothing left of the image";
    const size_t below = (static_cast<size_t>(16) * kWidth + 16) * 4;
    EXPECT_EQ(p.bgra[below + 0], 0) << "nothing below it";
    // Pixel (44, 12) is the middle of the red box, well away from its edges.
    const size_t r = (static_cast<size_t>(12) * kWidth + 44) * 4;
    EXPECT_EQ(p.bgra[r + 2], 255);
    EXPECT_EQ(p.bgra[r + 1], 0);
    EXPECT_EQ(p.bgra[r + 0], 0);
    // The test holds its own reference and gives it back while the manager and the device still
    // exist.
    RefCounted::Release(image);
}

TEST_F(PainterGlTest, RoundedBoxesImagesAndTextMatchTheReference) {
    // A local of the test body, so its fonts and images are released before TearDown drops the
    // manager.
    test::PainterScene scene(*manager_);
    ASSERT_TRUE(scene.Ready());
    CurrentRenderDevice->ClearViewport(3, 0xFF000000u, 1.0f);
    painter_->BeginFrame();
    // The scene's coordinates are units of a 320 x 180 area, equal to the fixture's pixel size, so
    // one unit is one pixel here.
    painter_->SetProjection(static_cast<float>(kWidth), static_cast<float>(kHeight));
    scene.Draw(*painter_);
    painter_->EndFrame();
    const test::Picture p = Frame();
    if (!test::CompareWithReferenceIn(p, "tests/frontend/ui/gl/reference", "painter")) return;
}

}  // namespace
}  // namespace bm
