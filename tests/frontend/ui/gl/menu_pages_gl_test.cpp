// The menu pages around a race on the data pack, drawn on OpenGL: the
// career menu in each language, and in English the loading page of a race
// (its title and first hint), the pause menu of a free race, the page of a
// failed load, the track and car pages of a free race, the pause menu of a
// career mission with its objectives, the career's hub, a mission's results
// and the unlocks of a solved case.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "control/objectives.h"
#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/case_overview_page.h"
#include "frontend/pages/engine_menu_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/race_results_page.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/pages/video_pages.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/ui_root.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "race/race_loader.h"
#include "render/render_frame.h"
#include "tests/frontend/ui/gl/page_picture.h"
#include "tests/frontend/ui/gl/ui_picture.h"
#include "tests/passes/gl/picture_files.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

constexpr int kPageWidth = 480;
constexpr int kPageHeight = 270;

// A running objective of the mission: the hits so far and the hits asked.
class HitsSoFar final : public Objective {
public:
    HitsSoFar() : Objective(-1) { Listed = 1; }
    ObjectiveDisplayInfo FillHudInfo() const override {
        ObjectiveDisplayInfo info = Objective::FillHudInfo();
        info.Style = kDisplayCounter;
        info.Current = 2.0;
        info.Target = 5.0;
        return info;
    }
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return kObjectiveHitCount; }
};

TEST(MenuPagesGl, TheCareerLoadingPauseAndFailedPagesMatchTheirReferences) {
    const test::TempDir game;
    ASSERT_TRUE(test::CopyDataPack(game.path()));
    test::ScopedCurrentDir cwd(game.path());
    ResetConfigForTesting();
    Config.Xres = kPageWidth;
    Config.Yres = kPageHeight;
    Config.Windowed = true;
    RaceReady.store(0);
    std::unique_ptr<GlWindow> window = GlWindow::Create(kPageWidth, kPageHeight);
    if (!window) GTEST_SKIP() << "no SDL video";
    std::unique_ptr<RenderBackend> backend = CreateGlBackend(window->window());
    if (!backend) GTEST_SKIP() << "no OpenGL 3.3 context";
    test::FakeWindowSystem windows;
    ASSERT_TRUE(LoadStdTextures(std::move(backend), windows));

    // One page of a fresh career after two seconds of its animations.
    auto draw = [&](const char* name, int32_t language, const std::function<Widget*(FrontEnd&)>& open) {
        test::CheckPagePicture(windows, game.path(), name, language, kPageWidth, kPageHeight, open);
    };
    const struct {
        int32_t language;
        const char* name;
    } careerMenus[] = {{2, "career_menu_de"}, {3, "career_menu_en"}, {4, "career_menu_fr"}};
    for (const auto& c : careerMenus)
        draw(c.name, c.language, [](FrontEnd& f) { return CreateCareerMenuPage(f.Root, f); });
    // The loading page of a free race; the load itself fails at once here
    // (the scenario does not exist), so the page stays.
    draw("loading_page_en", 3, [](FrontEnd& f) -> Widget* {
        f.LoadRacesNow = true;
        f.Setup.Mode = 2;
        f.Setup.Scenario = "Nowhere";
        f.Setup.CarCount = 1;
        return CreateLoadingPage(f.Root, f);
    });
    draw("pause_menu_en", 3, [](FrontEnd& f) -> Widget* {
        f.Setup.Mode = 2;
        return CreateEngineMenuPage(f.Root, f, true);
    });
    // A career mission two objectives into it: the time met, the damage
    // missed, the hits still running.
    draw("pause_menu_mission_en", 3, [](FrontEnd& f) -> Widget* {
        f.Setup.Mode = 1;
        f.Setup.Mission = 1;
        f.Career->CurrentCaseIndex = f.Career->FindCaseIndex(2);
        ObjectiveDisplayInfo time;
        time.TypeId = kObjectiveTime;
        time.Style = kDisplayTimes;
        time.Current = 75.36;
        time.Target = 90.0;
        time.Succeeded = 1;
        time.Decided = 1;
        ObjectiveDisplayInfo damage;
        damage.TypeId = kObjectiveDmgPlayer;
        damage.Style = kDisplayNoValues;
        damage.Current = 46.0;
        damage.Target = 40.0;
        damage.Decided = 1;
        f.Setup.ObjectiveResults = {time, damage};
        DeleteAllObjectives();
        SetNamedObjective("hits", std::make_unique<HitsSoFar>());
        return CreateEngineMenuPage(f.Root, f, true);
    });
    DeleteAllObjectives();
    // The career's pages: the hub of a fresh career, the results of the
    // checkpoint run of the first case (won, the chase to come), and the
    // case's close with what it released.
    draw("career_hub_en", 3, [](FrontEnd& f) -> Widget* { return CreateCareerHubPage(f.Root, f); });
    draw("results_mission_en", 3, [](FrontEnd& f) -> Widget* {
        f.FrontEndMode = 4;
        f.Setup.Mode = 5;
        f.Setup.Mission = 1;
        f.Setup.MissionPassed = 1;
        f.Setup.MissionPassedFixed = 1;
        f.Career->CurrentCaseIndex = f.Career->FindCaseIndex(3);
        f.Career->CurrentCase()->CurrentMission = 2;
        ObjectiveDisplayInfo time;
        time.TypeId = kObjectiveTime;
        time.Style = kDisplayTimes;
        time.Current = 98.4;
        time.Target = 90.0;
        time.Limit = 150.0;
        time.Scored = 1;
        time.Points = 4;
        time.Succeeded = 1;
        time.Decided = 1;
        ObjectiveDisplayInfo whole;
        whole.TypeId = kObjectiveDmgPlayer;
        whole.Style = kDisplayNoValues;
        whole.Current = 12.0;
        whole.Target = 80.0;
        whole.Scored = 1;
        whole.Points = 5;
        whole.Succeeded = 1;
        whole.Decided = 1;
        f.Setup.ObjectiveResults = {time, whole};
        return CreateResultsPage(f.Root, f);
    });
    draw("unlocks_en", 3, [](FrontEnd& f) -> Widget* {
        f.Career->CurrentCaseIndex = f.Career->FindCaseIndex(3);
        f.Career->Difficulty = 1;
        return CreateUnlocksPage(f.Root, f);
    });
    draw("load_failed_en", 3, [](FrontEnd& f) -> Widget* { return CreateBadDiscPage(f.Root, f); });
    // The track and car pages of a free race: the pack's track with its
    // length; the pack's cars in their class with the first one's values.
    draw("track_page_en", 3, [](FrontEnd& f) -> Widget* {
        f.Setup.Mode = 2;
        return CreateTrackSelectionPage(f.Root, f);
    });
    draw("car_page_en", 3, [](FrontEnd& f) -> Widget* {
        f.Setup.Mode = 2;
        f.Setup.ChosenCar = 1;
        CarClassPage* page = CreateCarClassPage(f.Root, f, nullptr, true);
        // The preview's car loads on the loading thread: the preview alone
        // is stepped without time until it has come (the page's own
        // animations wait), then the picture's two seconds show it fading
        // in and turning.
        EXPECT_NE(page->preview, nullptr);
        for (int wait = 0; wait < 1000 && page->preview != nullptr; ++wait) {
            page->preview->Update(0.0f);
            if (IsSameCar(page->preview->Shown(), page->preview->Wanted())) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return page;
    });
    ShutdownGraphics();
    window.reset();
    ResetConfigForTesting();
}

}  // namespace
}  // namespace bm
