// The front end's widgets on the data pack, drawn on OpenGL in each of the
// three languages: a settings page (background, title, two settings rows
// with the focused row's description, a framed list with scroll bar and
// corners), the same page under a question with two answers, under the
// name entry, and the main menu without a savegame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/root_page.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/painter.h"
#include "frontend/ui/resources.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "gfx/render_device.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "race/race_loader.h"
#include "render/render_frame.h"
#include "tests/frontend/ui/gl/ui_picture.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Builds each scene from real data, runs it for a fixed number of frames, draws it into a GL
// window's back buffer and compares the read-back picture with the reference stored under its
// name. The test first sets up the data pack, config, window and backend, because DrawScene and
// the main menu loop both draw through the one CurrentRenderDevice. DrawScene makes a new UI root
// for each picture, while the main menu goes through a FrontEnd object. The window, the config,
// the aspect and the read-back share one picture size, so change it here only.
constexpr int kWidth = 480;
constexpr int kHeight = 270;

// The main menu's entries as the list's items.
class MenuEntries final : public FrameBoxItemSource {
public:
    MenuEntries() {
        // Must match the number of texts in CreateItem, which indexes its table without a check.
        // Seven items over five visible rows leave two out of view, so the scroll bar has
        // something to show.
        itemCount = 7;
        visibleRows = 5;
        initialSelection = 1;
        firstId = 50;
        itemWidth = 440.0f;
        rowHeight = 40.0f;
        corners = true;
        intro = true;
    }
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override {
        static const char* const kTexts[] = {"[94]", "[95]", "[494]", "[847]", "[390]", "[780]", "[845]"};
        // The label is inset by 3 units at the top and bottom: a height of 40 gives a label 34
        // high.
        TextLabel* item = CreateTextLabel(box, x, y + 3.0f, width, height - 6.0f, kMenuBoldFont,
                                          kTexts[index], kMenuItemColour);
        item->textFlags = 0x21;  // centred: the lit item grows evenly
        return item;
    }
};

class PlainAction final : public MenuAction {
public:
    void Run(int32_t, Widget*) override {}
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<PlainAction>(*this); }
};

class NameRequest final : public TextEntryRequest {
public:
    bool Accept(Widget*, const char*) override { return true; }
    bool Cancel(Widget*) override { return true; }
    std::unique_ptr<TextEntryRequest> Clone() const override { return std::make_unique<NameRequest>(*this); }
};

enum class Scene { Page, Question, Entry };

// The settings page with the framed list where the team icon was; the
// list's items have focus slot 1.
void BuildPage(RootPage* page, GameOptions& options) {
    options.RaceOptions[kRaceOptOppStrength] = 1;
    options.RaceOptions[kRaceOptStartHour] = 3;
    SettingsList* list = CreateHubSettingsList(page, options, nullptr, nullptr);
    // The icon is hidden, not destroyed, so it stays in the list's tree while the frame box takes
    // its place on the screen.
    SetWidgetVisible(list->FindById(kBackgroundTeamIconId, list->firstChild), false);
    auto* holder = new Widget(page->root, list);
    holder->focusSlot = 1;
    MenuEntries entries;
    FrameBox* box = CreateFrameBox(holder, entries);
    // Placed only after creation, since the box's own width and height are known by then and are
    // passed back unchanged; only the position is new.
    PlaceWidget(box, 70.0f, 300.0f, box->layout.width, box->layout.height);
    // The same slot as the holder's. Focus is kept per slot, so this does not replace what slot 0
    // holds.
    page->root->input->SetFocus(1, box);
}

void DrawScene(int32_t language, Scene scene, const char* name) {
    FrontEndTextDatabase texts;
    // The path is relative, so the caller must already have changed to the data pack's folder. A
    // failed ASSERT leaves only this function: the caller's loop goes on with the next scene.
    ASSERT_TRUE(texts.Load("FrontEnd2\\FrontEnd.ds"));
    texts.SelectLanguage(language);
    ResourceManager resources(CurrentRenderDevice, nullptr);
    ASSERT_TRUE(resources.SetBasePath("FrontEnd2"));
    FrontEndPainter painter(CurrentRenderDevice);
    UiInput input;
    GameOptions options{};
    {
        // The root is linked to the resources, painter, input and texts declared above, so it
        // lives in an inner block and is destroyed while they still exist.
        UiRoot root;
        root.LinkResources(&resources);
        root.LinkPainter(&painter);
        root.LinkInput(&input);
        root.textDb = &texts;
        // The cast comes before the division: 480 / 270 in integers would give 1 instead of about
        // 1.778. The virtual screen of the page below is computed from this value, so it must be
        // set first.
        root.screenAspect = static_cast<float>(kWidth) / kHeight;
        auto* page = new RootPage(&root, ComputeVirtualScreen(root.screenAspect));
        CreateSharedResources(page);
        BuildPage(page, options);
        if (scene == Scene::Question) {
            PlainAction question;
            question.lines = {"[15]", "[16]", "[17]"};
            // The index of the last line, not the count: 2 for three lines. With variant 1 the
            // first line is the question, the other two are its answers, and the first answer is
            // lit.
            question.lastLine = 2;
            question.variant = 1;
            ASSERT_NE(CreateMessageBox(page, &question), nullptr);
        } else if (scene == Scene::Entry) {
            NameRequest request;
            request.prompt = "[483]";
            request.initialText = "[25]";
            ASSERT_NE(CreateTextEntryDialog(page, request), nullptr);
        }
        // Two seconds of frames: the corners are in, the highlights lit,
        // the veil dark and the caret on.
        for (int frame = 0; frame < 60; ++frame) {
            // Fixed steps instead of a clock, so the animations reach the same state however fast
            // the machine is.
            AnimateWidgetTree(root.topWidget, 1.0f / 30.0f);
            UpdateWidgetTree(root.topWidget, 1.0f / 30.0f);
        }
        test::Picture p;
        ASSERT_TRUE(test::DrawUiPicture(root, kWidth, kHeight, &p));
        (void)test::CompareWithReferenceIn(p, "tests/frontend/ui/gl/reference", name);
    }
}

TEST(WidgetsPageGl, EveryWidgetKindInEachLanguageMatchesItsReference) {
    // Locals are destroyed in reverse order, so cwd ends before the folder it points into does.
    const test::TempDir game;
    ASSERT_TRUE(test::CopyDataPack(game.path()));
    test::ScopedCurrentDir cwd(game.path());
    ResetConfigForTesting();
    Config.Xres = kWidth;
    Config.Yres = kHeight;
    Config.Windowed = true;
    RaceReady.store(0);
    // Without video or a suitable context the test is skipped, not failed; GTEST_SKIP returns from
    // it at once.
    std::unique_ptr<GlWindow> window = GlWindow::Create(kWidth, kHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    test::FakeWindowSystem windows;
    // Gives the backend away, so the local pointer must not be used below; drawing reaches it
    // through CurrentRenderDevice.
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));
    const struct {
        int32_t language;
        const char* code;
    } languages[] = {{2, "de"}, {3, "en"}, {4, "fr"}};
    const struct {
        Scene scene;
        const char* name;
    } scenes[] = {{Scene::Page, "page"}, {Scene::Question, "question"}, {Scene::Entry, "entry"}};
    for (const auto& l : languages) {
        for (const auto& s : scenes) {
            // For example "widgets_question_de"; the same name picks the reference and labels
            // failures.
            const std::string name = std::string("widgets_") + s.name + "_" + l.code;
            SCOPED_TRACE(name);
            DrawScene(l.language, s.scene, name.c_str());
        }
    }
    // The main menu of the front-end object without a savegame, under a
    // fixed user name (the new career's description shows it).
    const char* user = std::getenv("USER");
    // Copied before setenv, which may invalidate the text getenv returned. Further down the old
    // pointer is only tested for null.
    const std::string savedUser = user != nullptr ? user : "";
    setenv("USER", "Racer", 1);
    for (const auto& l : languages) {
        const std::string name = std::string("main_menu_") + l.code;
        SCOPED_TRACE(name);
        FrontEnd frontEnd(windows);
        frontEnd.Language = l.language;
        frontEnd.Database.SelectLanguage(l.language);
        // Set before the page is created, so the menu looks for savegames in the temporary folder
        // and not in a player's own.
        frontEnd.Saves = SaveFolder{game.path()};
        frontEnd.Ui->screenAspect = static_cast<float>(kWidth) / kHeight;
        ASSERT_NE(CreateMainMenuPage(frontEnd.Root, frontEnd), nullptr);
        for (int frame = 0; frame < 60; ++frame)
            frontEnd.StepWidgets(1.0f / 30.0f);
        test::Picture p;
        ASSERT_TRUE(test::DrawUiPicture(*frontEnd.Ui, kWidth, kHeight, &p));
        (void)test::CompareWithReferenceIn(p, "tests/frontend/ui/gl/reference", name);
    }
    // A variable that was not set before is removed again, not left behind as an empty one.
    if (user != nullptr) {
        setenv("USER", savedUser.c_str(), 1);
    } else {
        unsetenv("USER");
    }
    // The backend was created on this window, so the graphics must shut down while the window
    // still exists.
    ShutdownGraphics();
    window.reset();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
