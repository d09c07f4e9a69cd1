// The front end's root page with the toolkit's page on the data pack's
// content (the bitmap fonts rendered from the type face, the pictures, the
// text database), drawn through the painter on OpenGL.

#include <gtest/gtest.h>

#include <memory>

#include "frontend/root_page.h"
#include "frontend/toolkit_page.h"
#include "frontend/ui/painter.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/ui_root.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "render/render_frame.h"
#include "tests/frontend/ui/gl/ui_picture.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

TEST(ToolkitPageGl, TheRootPageAndTheToolkitPageOnThePackMatchTheReference) {
    constexpr int kWidth = 480;
    constexpr int kHeight = 270;
    // A game folder of its own (a failed comparison writes its pictures
    // into the working folder).
    const test::TempDir game;
    ASSERT_TRUE(test::CopyDataPack(game.path()));
    test::ScopedCurrentDir cwd(game.path());
    ResetConfigForTesting();
    Config.Xres = kWidth;
    Config.Yres = kHeight;
    Config.Windowed = true;
    std::unique_ptr<GlWindow> window = GlWindow::Create(kWidth, kHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    test::FakeWindowSystem windows;
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    {
        FrontEndTextDatabase texts;
        ASSERT_TRUE(texts.Load("FrontEnd2\\FrontEnd.ds"));
        texts.SelectLanguage(3);
        ResourceManager resources(CurrentRenderDevice, nullptr);
        ASSERT_TRUE(resources.SetBasePath("FrontEnd2"));
        FrontEndPainter painter(CurrentRenderDevice);
        UiRoot root;
        root.LinkResources(&resources);
        root.LinkPainter(&painter);
        root.textDb = &texts;
        auto* page = new RootPage(&root, ComputeVirtualScreen(static_cast<float>(kWidth) / kHeight));
        auto* shared = static_cast<SharedResources*>(CreateSharedResources(page));
        // The pictures and the fonts of the pack (the menu sounds need a
        // sound output).
        for (const int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
            EXPECT_NE(shared->resources[i], nullptr) << SharedResources::kNames[i];
        new ToolkitPage(page);
        test::Picture p;
        ASSERT_TRUE(test::DrawUiPicture(root, kWidth, kHeight, &p));
        (void)test::CompareWithReferenceIn(p, "tests/frontend/ui/gl/reference", "toolkit_page");
    }
    ShutdownGraphics();
    window.reset();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
