// The statistics page: its table's values (the percentage row, the grouped
// distance, the difference without sign) and the way back to the career
// menu.

#include "frontend/pages/statistics_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "platform/window/window_state.h"
#include "tests/frontend/ui/widget_kit.h"
#include "tests/support/career_tables.h"
#include "tests/support/fake_window_system.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

// Checks the statistics page in two layers. The row tests fill a plain GameOptions, let
// StatisticsRowTexts turn it into eleven label and value strings, and compare those without any
// widget. The page test builds a FrontEnd on a temporary folder, creates the page from the front
// end's own options, walks the labels it made and then sends a key to leave. Statistics are
// addressed by bare index, so the tests also pin which index feeds which row.
struct PercentCase {
    int32_t races;    // statistic 11
    int32_t decided;  // statistic 12
    const char* shown;
};

TEST(StatisticsRows, PercentageRow) {
    const PercentCase cases[] = {{0, 0, "---"}, {0, 5, "---"}, {3, 1, "33%"}, {4, 4, "100%"}, {7, 0, "0%"}};
    // The second number is shown as a share of the first, cut to a whole percent: 1 of 3 gives
    // 33%. A first number of 0 gives dashes instead of a division, even when the second is 5.
    for (const PercentCase& c : cases) {
        GameOptions options;
        options.PlayerStats[11] = c.races;
        options.PlayerStats[12] = c.decided;
        StatisticsRowText rows[kStatisticsRows];
        StatisticsRowTexts(options, rows);
        EXPECT_STREQ(rows[7].label, "[447]");
        EXPECT_EQ(rows[7].value, c.shown) << c.races << " " << c.decided;
    }
}

TEST(StatisticsRows, GroupedValuesAndTheUnsignedDifference) {
    GameOptions options;
    options.PlayerStatsFloat[0] = 123456789.0f;  // nine digits before the point
    options.PlayerStats64[0] = 1000;
    options.PlayerStats64[1] = 25000;
    options.PlayerStats[0] = 1234567;
    options.PlayerStats[13] = 4200;
    options.PlayerStats[2] = 7;
    options.PlayerStats[1] = 12;
    StatisticsRowText rows[kStatisticsRows];
    StatisticsRowTexts(options, rows);
    // The value is divided by 1000 and cut, not rounded: 123456789 becomes 123456, where rounding
    // would show 123.457. A float cannot hold all nine digits, but the error is too small to reach
    // the shown ones.
    EXPECT_EQ(rows[0].value, "123.456");
    EXPECT_EQ(rows[1].value, "1.000");
    EXPECT_EQ(rows[2].value, "25.000");
    EXPECT_EQ(rows[3].value, "24.000") << "the difference has no sign";
    EXPECT_EQ(rows[4].value, "1.234.567");
    EXPECT_EQ(rows[8].value, "4.200 [2357]");
    // The last two rows take their statistics in crossed order, index 2 before index 1; the
    // differing values 7 and 12 would reveal a swap.
    EXPECT_EQ(rows[9].value, "7");
    EXPECT_EQ(rows[10].value, "12");
    // The extreme pair does not overflow.
    options.PlayerStats64[0] = INT64_MAX;
    // The true distance between the two, 2^64 - 1, does not fit a signed 64-bit number, so the row
    // stops at INT64_MAX.
    options.PlayerStats64[1] = INT64_MIN;
    StatisticsRowTexts(options, rows);
    EXPECT_EQ(rows[3].value, "9.223.372.036.854.775.807");
}

class StatisticsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("FrontEnd2/FrontEnd.ds", test::CareerTables().Build());
        dir_.Write("FrontEnd2/Fonts/VecFontNu.vtf", test::HalfEmFont());
        dir_.Write("FrontEnd2/Fonts/VecFontNu_B.vtf", test::HalfEmFont());
        // The files above are written under relative names, so the current directory moves to the
        // temporary folder before the front end is built.
        cwd_ = std::make_unique<test::ScopedCurrentDir>(dir_.path());
        frontEnd_ = std::make_unique<FrontEnd>(windows_);
        frontEnd_->Saves = SaveFolder{dir_.path()};
    }
    void TearDown() override {
        // The front end goes first, while the current directory and the window system it was built
        // with still exist.
        frontEnd_.reset();
        cwd_.reset();
    }
    test::TempDir dir_;
    std::unique_ptr<test::ScopedCurrentDir> cwd_;
    test::FakeWindowSystem windows_;
    std::unique_ptr<FrontEnd> frontEnd_;
};

TEST_F(StatisticsPageTest, ElevenRowsBesideTheColumnAndBothKeysLeadBack) {
    for (const int32_t key : {ui_key::kConfirm, ui_key::kCancel}) {
        frontEnd_->Options->PlayerStats[11] = 3;
        frontEnd_->Options->PlayerStats[12] = 1;
        StatisticsPage* page = CreateStatisticsPage(frontEnd_->Root, *frontEnd_);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->background, nullptr);
        // Eleven rows of 36 below a start of 204 leave rowY at 600.
        EXPECT_FLOAT_EQ(page->rowY, 204.0f + 11 * 36.0f);
        int labels = 0;
        bool percentShown = false;
        for (Widget* c = page->background->firstChild; c != nullptr; c = c->nextSibling) {
            auto* label = dynamic_cast<TextLabel*>(c);
            // The two flag values pick out the table's labels, 0x12 for the left column and 0x10
            // for the values; other labels on the background are skipped. Eleven rows with two
            // labels each make the 22 expected below.
            if (label == nullptr || (label->textFlags != 0x12 && label->textFlags != 0x10)) continue;
            ++labels;
            if (label->textFlags == 0x12) {
                EXPECT_LE(label->layout.x + label->layout.width, 830.5f) << label->text;
            } else {
                EXPECT_FLOAT_EQ(label->layout.x, 850.0f) << label->text;
                percentShown = percentShown || label->text == "33%";
            }
        }
        EXPECT_EQ(labels, 22);
        EXPECT_TRUE(percentShown);
        page->OnKey(key, 0);
        EXPECT_NE(dynamic_cast<CareerMenuPage*>(frontEnd_->Root->lastChild), nullptr);
        // The menu is removed and the widgets stepped once, so the second key starts without the
        // first round's menu.
        Widget::Destroy(frontEnd_->Root->lastChild);
        frontEnd_->StepWidgets(0.0f);
    }
}

}  // namespace
}  // namespace bm
