// The table of a mission's objectives and the rating stars: the value and
// limit texts of each display style, the rows (decided ones, then the
// running listed objectives, a wrecked car alone), the heading, the verdict
// with the mean rating, the stars' pictures and pop-in, and the table over
// the pause menu.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control/objectives.h"
#include "control/race_load.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/engine_menu_page.h"
#include "frontend/pages/results_table.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_root.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

ObjectiveDisplayInfo Row(int32_t style, double current, double target, int32_t extra = 0) {
    ObjectiveDisplayInfo row;
    row.Style = style;
    row.Current = current;
    row.Target = target;
    row.Extra = extra;
    row.TypeId = kObjectiveHitCount;
    return row;
}

TEST(ResultsTable, EachDisplayStyleFormatsItsValueAndLimit) {
    struct Case {
        ObjectiveDisplayInfo row;
        const char* value;
        const char* limit;
    };
    const Case cases[] = {
        {Row(kDisplayNoValues, 37.0, 40.0), "37", "40%"},
        {Row(kDisplayCounter, -1.0, 0.0), "?", "${unendlich}"},
        {Row(kDisplayCounter, 3.0, 5.0), "3", "5"},
        {Row(kDisplayTimes, 75.36, 59.95), "1:15.3", "59.9 [1074]"},
        {Row(kDisplayTimes, 600.0, 0.0), "10:00.0", "0.0 [1074]"},
        {Row(kDisplayDamageCaused, 1001.0, 1001.0), "2", "2k"},
        {Row(kDisplayDamageCaused, 2147483647.0, 0.0), "2147484", "0k"},
        {Row(kDisplayShots, 3.0, 0.0, 5), "3 (5 ${BulletCHEN})", "${unendlich}"},
        {Row(kDisplayTextOnly, 3.0, 5.0), "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatObjectiveValue(c.row), c.value) << "style " << c.row.Style;
        EXPECT_EQ(FormatObjectiveLimit(c.row), c.limit) << "style " << c.row.Style;
    }
}

TEST(ResultsTable, StarsShowHalfStepsAndPopIn) {
    EXPECT_STREQ(RatingStarImage(2), "Icons\\Sternchen_an.tga");
    EXPECT_STREQ(RatingStarImage(1), "Icons\\Sternchen_han.tga");
    EXPECT_STREQ(RatingStarImage(0), "Icons\\Sternchen_aus.tga");
    EXPECT_STREQ(RatingStarImage(-3), "Icons\\Sternchen_aus.tga");
    // The pop-in passes through nothing, its peak and the full size.
    const PopInAnimator pop(0.3f, 0.49f, 0.7f, 1.35f);
    EXPECT_FLOAT_EQ(pop.ScaleAt(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(pop.ScaleAt(0.49f), 1.35f);
    EXPECT_NEAR(pop.ScaleAt(0.7f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(pop.duration, 1.0f);
}

// A listed objective of a fixed kind and display.
class ShownObjective final : public Objective {
public:
    ShownObjective(int32_t type, double current, double target)
        : Objective(-1), type_(type), current_(current), target_(target) {
        Listed = 1;
    }
    ObjectiveDisplayInfo FillHudInfo() const override {
        ObjectiveDisplayInfo info = Objective::FillHudInfo();
        info.Style = kDisplayCounter;
        info.Current = current_;
        info.Target = target_;
        return info;
    }
    int32_t GoalIndex() const override { return -1; }
    int32_t TypeId() const override { return type_; }

private:
    int32_t type_;
    double current_, target_;
};

class ResultsTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::DsWriter ds = test::CareerTables();
        const struct {
            int32_t number;
            const char* text;
        } texts[] = {{538, "race over"}, {129, "Accomplished"}, {130, "Failed"},  {186, "Hits"},
                     {181, "seconds"},   {2801, "The Heist"},   {2802, "The Run"}};
        for (const auto& t : texts)
            ds.Set(0, 3, static_cast<size_t>(t.number), test::DsCell::Text(t.text));
        ds.Set(18, 7, 1, test::DsCell::Text("[2801]"));
        ds.Set(50, 2, 1, test::DsCell::Text("[2801]"));
        ds.Set(50, 2, 2, test::DsCell::Text("[2802]"));
        dir_.Write("FrontEnd2/FrontEnd.ds", ds.Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Saves = SaveFolder{dir_.path()};
        frontEnd_->LoadRacesNow = true;
        CurrentFrontEnd = frontEnd_.get();
        ResetGameState(*frontEnd_, "Tester");
        frontEnd_->Language = 3;
        frontEnd_->Database.SelectLanguage(3);
        frontEnd_->Setup.Mission = 1;
        frontEnd_->Career->CurrentCaseIndex = 0;
        DeleteAllObjectives();
        CurrentRaceState().PlayerWrecked = 0;
    }
    void TearDown() override {
        DeleteAllObjectives();
        CurrentRaceState().PlayerWrecked = 0;
        UnloadRace(SessionOf(*frontEnd_), false);
        CloseLoaderHandle();
        CurrentFrontEnd = nullptr;
        frontEnd_.reset();
        cwd_.reset();
    }
    // A decided row of the setup's results.
    void AddResult(int32_t type, bool succeeded, int32_t points, bool scored = true) {
        ObjectiveDisplayInfo row = Row(kDisplayCounter, 2.0, 4.0);
        row.TypeId = type;
        row.Succeeded = succeeded ? 1 : 0;
        row.Scored = scored ? 1 : 0;
        row.Points = points;
        row.Decided = 1;
        frontEnd_->Setup.ObjectiveResults.push_back(row);
    }
    // The labels of a parent, in order, with their places.
    struct Shown {
        std::string text;
        float x, y;
    };
    static std::vector<Shown> Labels(const Widget* parent) {
        std::vector<Shown> shown;
        for (const Widget* c = parent->firstChild; c != nullptr; c = c->nextSibling)
            if (const auto* label = dynamic_cast<const TextLabel*>(c))
                shown.push_back({label->text, label->layout.x, label->layout.y});
        return shown;
    }
    // The images of a parent at x = 778 (check marks) and from x = 826 on
    // (stars), counted per row y.
    static int ImagesAt(const Widget* parent, float x, float y, float width = 40.0f) {
        int n = 0;
        for (const Widget* c = parent->firstChild; c != nullptr; c = c->nextSibling)
            if (dynamic_cast<const ImageWidget*>(c) != nullptr && c->layout.y == y && c->layout.x >= x &&
                c->layout.x < x + width)
                ++n;
        return n;
    }
    Widget* Parent() { return new Widget(frontEnd_->Root->root, frontEnd_->Root); }

    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

// Three rated successes of 5, 4 and 4 stars give the mission 9 half stars;
// a failed row gets its red mark and no stars; a kind without a label gives
// no row; the running listed objective follows without a mark.
TEST_F(ResultsTableTest, TheRowsTheirMarksAndTheMeanRating) {
    AddResult(kObjectiveHitCount, true, 5);
    AddResult(kObjectiveTime, true, 4);
    AddResult(99, true, 1);  // no label: no row
    AddResult(kObjectiveHitCount, true, 4);
    AddResult(kObjectiveHitCount, false, 3);
    SetNamedObjective("running", std::make_unique<ShownObjective>(kObjectiveHitCount, 1.0, 6.0));
    SetNamedObjective("hidden", std::make_unique<ShownObjective>(kObjectiveHitCount, 1.0, 6.0))->Listed = 0;
    frontEnd_->Setup.MissionPassed = 1;
    Widget* parent = Parent();
    EXPECT_EQ(BuildMissionResultsTable(parent, *frontEnd_, true), 9);
    const std::vector<Shown> labels = Labels(parent);
    // The heading: the case's name; the first mission has the same name,
    // so the second line is empty.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "The Heist");
    EXPECT_EQ(labels[1].text, "");
    // Five rows of label, value, "/" and limit, 42 apart from 207.
    std::vector<std::string> rowLabels;
    for (const Shown& s : labels)
        if (s.x == 288.0f) rowLabels.push_back(s.text + "@" + std::to_string(static_cast<int>(s.y)));
    EXPECT_EQ(rowLabels,
              (std::vector<std::string>{"Hits@207", "seconds@249", "Hits@291", "Hits@333", "Hits@375"}));
    for (const float y : {207.0f, 249.0f, 291.0f, 333.0f})
        EXPECT_EQ(ImagesAt(parent, 778.0f, y), 1) << "a decided row's mark at " << y;
    EXPECT_EQ(ImagesAt(parent, 778.0f, 375.0f), 0) << "the running objective is not decided";
    for (const float y : {207.0f, 249.0f, 291.0f})
        EXPECT_EQ(ImagesAt(parent, 826.0f, y, 200.0f), 5) << "stars of a rated success at " << y;
    EXPECT_EQ(ImagesAt(parent, 826.0f, 333.0f, 200.0f), 0) << "no stars for a failure";
    // The verdict 18 below the last row's end, with its mark and the stars.
    const float verdictY = 417.0f + 18.0f;
    EXPECT_EQ(labels.back().text, "Accomplished");
    EXPECT_FLOAT_EQ(labels.back().y, verdictY);
    EXPECT_EQ(ImagesAt(parent, 778.0f, verdictY), 1);
    EXPECT_EQ(ImagesAt(parent, 826.0f, verdictY, 200.0f), 5);
}

// A wrecked car replaces every row with its own; without the summary the
// row is not decided, there are no stars and no verdict; outside a mission
// nothing is built.
TEST_F(ResultsTableTest, AWreckedCarStandsAloneAndThePauseTableHasNoVerdict) {
    AddResult(kObjectiveHitCount, true, 5);
    CurrentRaceState().PlayerWrecked = 1;
    frontEnd_->Career->Cases[0].CurrentMission = 1;
    Widget* parent = Parent();
    EXPECT_EQ(BuildMissionResultsTable(parent, *frontEnd_, false), 0);
    const std::vector<Shown> labels = Labels(parent);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[1].text, "The Run") << "the second mission's own name";
    EXPECT_EQ(labels[2].text, "race over");
    EXPECT_EQ(ImagesAt(parent, 700.0f, 207.0f, 300.0f), 0);
    frontEnd_->Setup.Mission = 0;
    Widget* free = Parent();
    EXPECT_EQ(BuildMissionResultsTable(free, *frontEnd_, true), 0);
    EXPECT_EQ(free->firstChild, nullptr);
}

// The pause menu of a mission shows the objectives as they stand; the
// introductory race's shows none.
TEST_F(ResultsTableTest, ThePauseMenuShowsTheObjectivesOutsideTheIntroductoryRace) {
    SetNamedObjective("running", std::make_unique<ShownObjective>(kObjectiveHitCount, 1.0, 6.0));
    for (const int32_t mode : {1, 4}) {
        frontEnd_->Setup.Mode = mode;
        EngineMenuPage* page = CreateEngineMenuPage(frontEnd_->Root, *frontEnd_, false);
        ASSERT_NE(page, nullptr);
        bool shown = false;
        for (Widget* w = page->firstChild; w != nullptr; w = w->nextSibling)
            for (const Shown& s : Labels(w))
                shown = shown || (s.text == "Hits" && s.x == 288.0f);
        EXPECT_EQ(shown, mode == 1) << "mode " << mode;
        Widget::Destroy(page);
    }
}

}  // namespace
}  // namespace bm
