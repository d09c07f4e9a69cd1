// The front end's root page with a showcase of the toolkit on the data
// pack's content (the bitmap fonts rendered from the type face, the
// pictures, the text database), drawn through the painter on OpenGL.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "frontend/root_page.h"
#include "frontend/ui/painter.h"
#include "frontend/ui/painter_interface.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/text_layout.h"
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

// What the UI toolkit draws with the pack's front-end content: a framed
// panel, texts of the text database in the bitmap font with button glyphs,
// the shared background pictures, and rounded boxes, under the root page in
// its design area.
class ToolkitShowcase final : public Widget {
public:
    explicit ToolkitShowcase(Widget* parent);
    ~ToolkitShowcase() override;
    void Draw(PainterInterface& painter) override;

private:
    RscFont* font_ = nullptr;
    RscFont* glyphs_ = nullptr;
    RscImage* images_[4] = {};
    Rsc* loaded_[6] = {};
};

const char* const kPictures[4] = {"BGrounds\\Kreiselement.tga", "BGrounds\\Team_Icon.tga",
                                  "BGrounds\\Fleck.tga", "BGrounds\\Overlay.tga"};
// UI texts the page shows: player, laps, damage, time bonus.
constexpr int32_t kShowcaseTexts[4] = {25, 81, 184, 202};

ToolkitShowcase::ToolkitShowcase(Widget* parentIn)
    : Widget(parentIn != nullptr ? parentIn->root : nullptr, parentIn) {
    layout = {0.0f, 0.0f, 1280.0f, 720.0f};
    drawn = layout;
    ResourceManager* manager = root != nullptr ? root->resources : nullptr;
    if (manager == nullptr) return;
    loaded_[0] = manager->Load("Fonts\\BmpFont.btf", nullptr);
    loaded_[1] = manager->Load("Fonts\\Glyphs.btf", nullptr);
    font_ = ResourceCast<RscFont>(loaded_[0]);
    glyphs_ = ResourceCast<RscFont>(loaded_[1]);
    for (int i = 0; i < 4; ++i) {
        loaded_[2 + i] = manager->Load(kPictures[i], nullptr);
        images_[i] = ResourceCast<RscImage>(loaded_[2 + i]);
    }
}

ToolkitShowcase::~ToolkitShowcase() {
    for (Rsc*& r : loaded_)
        ReleaseAndClear(r);
}

void ToolkitShowcase::Draw(PainterInterface& p) {
    float origin[2];
    p.GetOrigin(origin);
    const float moved[2] = {origin[0] + drawn.x, origin[1] + drawn.y};
    p.SetOrigin(moved);

    const float panel[4] = {80.0f, 60.0f, 1200.0f, 660.0f};
    p.FillRoundedRect(panel, edge::kAll, 28.0f, 2.0f, 10, 0xD0182848u);
    const float titleBar[4] = {80.0f, 60.0f, 1200.0f, 150.0f};
    p.FillRoundedRect(titleBar, edge::kLeft | edge::kTop | edge::kRight, 28.0f, 2.0f, 10, 0xFF2C5A9Cu);
    const float title[4] = {80.0f, 60.0f, 1200.0f, 150.0f};
    p.DrawText(font_, glyphs_, "Brindle March", title, 64.0f, 0xFFFFFFFFu,
               text_flag::kCentre | text_flag::kVerticalCentre, text_encoding::kWindows1252, false);

    // Texts of the current language, one a row, with their numbers.
    const FrontEndTextDatabase* texts = root != nullptr ? root->textDb : nullptr;
    for (int i = 0; i < 4; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%d: %s", kShowcaseTexts[i],
                      texts != nullptr ? texts->GetUiText(kShowcaseTexts[i]) : "-");
        const float y = 190.0f + static_cast<float>(i) * 56.0f;
        const float row[4] = {130.0f, y, 760.0f, y + 48.0f};
        const float bar[4] = {120.0f, y, 770.0f, y + 46.0f};
        p.FillRoundedRect(bar, edge::kAll, 10.0f, 1.5f, 6, i % 2 == 0 ? 0x60FFFFFFu : 0x30FFFFFFu);
        p.DrawText(font_, glyphs_, line, row, 36.0f, 0xFFF0F0F0u, text_flag::kVerticalCentre,
                   text_encoding::kWindows1252, false);
    }
    const float hint[4] = {120.0f, 420.0f, 770.0f, 470.0f};
    p.DrawText(font_, glyphs_, "${AButton} OK   ${BButton} Back", hint, 40.0f, 0xFFFFE070u,
               text_flag::kVerticalCentre, text_encoding::kWindows1252, false);
    // A wrapped, right-aligned block.
    const float block[4] = {120.0f, 490.0f, 770.0f, 640.0f};
    p.DrawText(font_, glyphs_,
               "Every text of the front end is laid out by the same layout, wrapped at blanks.", block, 30.0f,
               0xFFB0D0FFu, text_flag::kRight | text_flag::kTop | text_flag::kMultiLine | text_flag::kWrap,
               text_encoding::kWindows1252, false);

    // The shared pictures, each on a card.
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        const float x = 820.0f + static_cast<float>(i % 2) * 180.0f;
        const float y = 190.0f + static_cast<float>(i / 2) * 180.0f;
        const float card[4] = {x, y, x + 160.0f, y + 160.0f};
        p.FillRoundedRect(card, edge::kAll, 16.0f, 1.5f, 8, 0xFF0E1830u);
        if (images_[i] != nullptr) {
            const float picture[4] = {x + 16.0f, y + 16.0f, x + 144.0f, y + 144.0f};
            p.DrawImage(picture, uv, 0xFFFFFFFFu, images_[i], nullptr);
        }
    }
    const float disc[4] = {830.0f, 560.0f, 890.0f, 620.0f};
    p.FillRoundedRect(disc, edge::kAll, 30.0f, 1.5f, 16, 0xFFE05A40u);
    const float mitred[4] = {920.0f, 565.0f, 1160.0f, 615.0f};
    p.FillRoundedRect(mitred, edge::kAll, 0.0f, 4.0f, 0, 0xFF40C090u);

    p.SetOrigin(origin);
    DrawChildren(p);
}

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
        new ToolkitShowcase(page);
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
