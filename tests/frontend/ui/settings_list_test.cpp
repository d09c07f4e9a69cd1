// The settings lists: values that wrap or stop at their ends and are
// written at once, the scroll window that follows the focus, rows enabled
// by another row's value, and closing through the page return.

#include <gtest/gtest.h>

#include <memory>

#include "frontend/game_options.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/settings_list.h"
#include "tests/frontend/ui/widget_kit.h"

namespace bm {
namespace {

using SettingsListTest = test::WidgetKitTest;

// Logs 1 for a confirmed close and 2 for an unconfirmed one. The log belongs to the test, because
// the list takes the return over as a unique_ptr and the test holds nothing of it afterwards.
class CountingReturn final : public PageReturn {
public:
    explicit CountingReturn(std::vector<int>* log) : log_(log) {}
    void Run(Widget*, bool confirmed) override { log_->push_back(confirmed ? 1 : 2); }

private:
    std::vector<int>* log_;
};

// One key press on a fresh hub list: the option's start value, the key, the value it must then
// hold and the text its value label must show.
struct StepCase {
    int32_t option;
    int32_t start;
    int32_t key;
    int32_t expected;
    const char* shown;
};

TEST_F(SettingsListTest, ValuesWrapOrStopAtTheirEndsAndAreWrittenAtOnce) {
    // The strength runs over 0 to 2 and wraps: right from 2 gives 0, left from 0 gives 2. The
    // start hour is an index that stops at 0 and 10 and is shown as 9 plus the index, so right
    // from 3 gives 4, shown as 13:00.
    const StepCase cases[] = {
        {kRaceOptOppStrength, 2, ui_key::kRight, 0, "Easy"},
        {kRaceOptOppStrength, 0, ui_key::kLeft, 2, "Hard"},
        {kRaceOptOppStrength, 1, ui_key::kRight, 2, "Hard"},
        {kRaceOptStartHour, 10, ui_key::kRight, 10, "19:00 o'clock"},
        {kRaceOptStartHour, 0, ui_key::kLeft, 0, "9:00 o'clock"},
        {kRaceOptStartHour, 3, ui_key::kRight, 4, "13:00 o'clock"},
    };
    for (const StepCase& c : cases) {
        GameOptions options{};
        options.RaceOptions[c.option] = c.start;
        SettingsList* list = CreateHubSettingsList(top_, options, nullptr, nullptr);
        const int32_t row = c.option == kRaceOptOppStrength ? 0 : 1;
        input_.SetFocus(0, list->NameLabel(row));
        list->NameLabel(row)->OnKey(c.key, 0);  // the label passes it up to the list
        // The option is read while the list is still open and before any confirm, which is what
        // shows that the key press itself wrote it.
        EXPECT_EQ(options.RaceOptions[c.option], c.expected) << c.option << " from " << c.start;
        EXPECT_EQ(list->ValueLabel(row)->text, c.shown);
        Widget::Destroy(list);
    }
}

TEST_F(SettingsListTest, VolumeRowsCountToAHundredAndStop) {
    GameOptions options{};
    options.GameValues[kGameOptMusicVolume] = 100;
    SettingsList* list = CreateGameOptionsList(top_, options, nullptr);
    const int32_t row = 16;
    // Guards the fixed row number: with another option in row 16 the steps below would change a
    // value the test does not read.
    ASSERT_EQ(list->rows[row].option, kGameOptMusicVolume);
    input_.SetFocus(0, list->NameLabel(row));
    list->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(options.GameValues[kGameOptMusicVolume], 100);
    EXPECT_EQ(list->ValueLabel(row)->text, "100");
    list->OnKey(ui_key::kLeft, 0);
    EXPECT_EQ(options.GameValues[kGameOptMusicVolume], 99);
}

TEST_F(SettingsListTest, MovingTheFocusToRowTwelveScrollsTheWindowToRowsThreeToTwelve) {
    GameOptions options{};
    SettingsList* list = CreateGameOptionsList(top_, options, nullptr);
    EXPECT_EQ(list->firstVisible, 0);
    EXPECT_EQ(input_.focus[0], list->NameLabel(0));
    EXPECT_FALSE(list->scrollBar.upPulse->on);
    EXPECT_TRUE(list->scrollBar.downPulse->on);
    // Taken before the scroll, as the position to measure the shift from: three rows of 36 units
    // are 108.
    const float row12Y = list->NameLabel(12)->layout.y;
    input_.SetFocus(0, list->NameLabel(12));
    // The window holds ten rows and moves as little as it can: to show row 12 last it starts at 12
    // - 9 = 3.
    EXPECT_EQ(list->firstVisible, 3);
    EXPECT_FLOAT_EQ(list->NameLabel(12)->layout.y, row12Y - 3 * 36.0f);
    EXPECT_FLOAT_EQ(list->NameLabel(3)->layout.y, 160.0f);
    for (int32_t i = 0; i < 17; ++i) {
        const bool inside = i >= 3 && i <= 12;
        EXPECT_EQ(list->NameLabel(i)->Has(widget_flag::kVisible), inside) << i;
        EXPECT_EQ(list->ValueLabel(i)->Has(widget_flag::kVisible), inside) << i;
    }
    EXPECT_TRUE(list->scrollBar.upPulse->on);
    // The focus itself is on the name label; the value label of the same row carries the flag
    // along with it.
    EXPECT_TRUE(list->ValueLabel(12)->Has(widget_flag::kFocused));
    EXPECT_FALSE(list->ValueLabel(0)->Has(widget_flag::kFocused));
    EXPECT_TRUE(list->DescriptionLabel(12)->Has(widget_flag::kVisible));
    EXPECT_FALSE(list->DescriptionLabel(1)->Has(widget_flag::kVisible));
    // Down from the last visible row moves the focus on and the window with it.
    list->NameLabel(12)->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(input_.focus[0], list->NameLabel(13));
    EXPECT_EQ(list->firstVisible, 4);
}

TEST_F(SettingsListTest, TheTrackVariantDimsTheLapsRowAndLightsItAgainAtOnce) {
    GameOptions options{};
    options.RaceOptions[kRaceOptTrackVariant] = 1;
    SettingsList* list = CreateRaceOptionsList(top_, options, nullptr);
    EXPECT_EQ(list->NameLabel(4)->colour, 0xFF726856u);
    EXPECT_FALSE(list->NameLabel(4)->Has(widget_flag::kSelectable));
    input_.SetFocus(0, list->NameLabel(3));
    list->NameLabel(3)->OnKey(ui_key::kDown, 0);
    EXPECT_EQ(input_.focus[0], list->NameLabel(5)) << "the dimmed row is passed over";
    // The key above moved the focus to row 5; the list changes the row that has the focus, so it
    // goes back to the variant first.
    input_.SetFocus(0, list->NameLabel(3));
    list->OnKey(ui_key::kRight, 0);
    EXPECT_EQ(options.RaceOptions[kRaceOptTrackVariant], 0);
    EXPECT_EQ(list->NameLabel(4)->colour, 0xFFC7A76Cu);
    EXPECT_TRUE(list->NameLabel(4)->Has(widget_flag::kNavigable));
}

TEST_F(SettingsListTest, ConfirmAndCancelCloseTheListThroughItsPageReturn) {
    std::vector<int> log;
    GameOptions options{};
    SettingsList* list = CreateRaceOptionsList(top_, options, std::make_unique<CountingReturn>(&log));
    // The list is destroyed inside this call, so the pointer must not be used again until it is
    // given the second list.
    list->OnKey(ui_key::kConfirm, 0);
    EXPECT_EQ(top_->firstChild, nullptr) << "the list is gone";
    list = CreateRaceOptionsList(top_, options, std::make_unique<CountingReturn>(&log));
    input_.SetFocus(0, list->NameLabel(2));
    list->NameLabel(2)->OnKey(ui_key::kCancel, 0);
    EXPECT_EQ(top_->firstChild, nullptr);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(SettingsListTest, AValueOutsideTheRangeShowsTheNearestEndsName) {
    GameOptions options{};
    // 7 lies above the last strength, 2, and shows that one's name.
    options.RaceOptions[kRaceOptOppStrength] = 7;
    SettingsList* list = CreateHubSettingsList(top_, options, nullptr, nullptr);
    EXPECT_EQ(list->ValueLabel(0)->text, "Hard");
    EXPECT_EQ(list->NameLabel(0)->text, "Difficulty");
}

}  // namespace
}  // namespace bm
