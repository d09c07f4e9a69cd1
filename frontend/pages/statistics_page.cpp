/*
 * Turns the counters of the option record into eleven label and value texts and lays them out as a
 * table on a background. The texts are worked out apart from the widgets, so the arithmetic needs
 * only the option record. The constructor fetches all rows once and adds them from top to bottom,
 * each call moving the shared row position down. Later changes to the counters do not reach a page
 * that is already open.
 */
#include "frontend/pages/statistics_page.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"

namespace bm {

namespace {

std::string Grouped(int64_t value) {
    char buffer[kGroupedNumberSize];
    return FormatGroupedNumber(value, buffer);
}

}  // namespace

void StatisticsRowTexts(const GameOptions& o, StatisticsRowText (&rows)[kStatisticsRows]) {
    const int32_t* s = o.PlayerStats;
    const int64_t first = o.PlayerStats64[0];
    const int64_t second = o.PlayerStats64[1];
    // The difference is shown without its sign; taken unsigned so that no
    // pair of values overflows (a magnitude past the largest shown number
    // shows that number).
    const uint64_t magnitude = first >= second ? static_cast<uint64_t>(first) - static_cast<uint64_t>(second)
                                               : static_cast<uint64_t>(second) - static_cast<uint64_t>(first);
    // With -5 and 10 the magnitude is 15. INT64_MAX against INT64_MIN gives 2^64 - 1, which would
    // not fit the signed type and is cut to INT64_MAX.
    const int64_t shownDifference =
        magnitude > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(magnitude);
    // Stays as it is when the divisor s[11] is 0, where no percentage exists.
    std::string percent = "---";
    if (s[11] != 0) {
        char text[32];
        // Widened before the multiplication, because 30,000,000 * 100 already exceeds 32 bits. The
        // division drops the fraction: 2 of 3 shows 66%.
        std::snprintf(text, sizeof text, "%i%%",
                      static_cast<int32_t>(static_cast<int64_t>(s[12]) * 100 / s[11]));
        percent = text;
    }
    const std::string points = Grouped(s[13]) + " [2357]";
    // The cast drops the fraction after the scaling, so a stored 12999 shows as 12.
    rows[0] = {"[406]", Grouped(static_cast<int64_t>(o.PlayerStatsFloat[0] * 0.001f))};
    rows[1] = {"[550]", Grouped(first)};
    rows[2] = {"[2390]", Grouped(second)};
    rows[3] = {"[2391]", Grouped(shownDifference)};
    rows[4] = {"[405]", Grouped(s[0])};
    rows[5] = {"[444]", Grouped(s[11])};
    rows[6] = {"[446]", Grouped(s[12])};
    rows[7] = {"[447]", percent};
    rows[8] = {"[2356]", points};
    rows[9] = {"[404]", Grouped(s[2])};
    rows[10] = {"[403]", Grouped(s[1])};
}

StatisticsPage::StatisticsPage(Widget* parentIn, FrontEnd& frontEnd)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    BackgroundDesc desc;
    desc.title = "[133]";
    background = CreateBackground(this, desc, true);
    // Without an option record the page still opens with its background and title, but with no
    // rows.
    if (frontEnd_.Options != nullptr) {
        StatisticsRowText rows[kStatisticsRows];
        StatisticsRowTexts(*frontEnd_.Options, rows);
        for (const StatisticsRowText& row : rows)
            AddStatisticsRow(row.label, row.value.c_str());
    }
    if (root != nullptr && root->input != nullptr && background != nullptr)
        root->input->SetFocus(background->focusSlot, background);
}

void StatisticsPage::AddStatisticsRow(const char* label, const char* value) {
    Widget* under = background != nullptr ? static_cast<Widget*>(background) : this;
    // The label ends at columnX - 10 and the value starts at columnX + 10, which leaves a gap of
    // 20 units around the column. Each label is made with width 0 and fitted to its text once its
    // flags are set.
    TextLabel* name = CreateTextLabel(under, columnX - 10.0f, rowY, 0.0f, 42.0f, "Fonts\\VecFontNu.vtf",
                                      label, 0xFFC8C8C8u);
    if (name != nullptr) {
        name->textFlags = 0x12;
        FitLabelToText(name);
    }
    TextLabel* number = CreateTextLabel(under, columnX + 10.0f, rowY, 0.0f, 42.0f, "Fonts\\VecFontNu.vtf",
                                        value, 0xFFC8C8C8u);
    if (number != nullptr) {
        number->textFlags = 0x10;
        FitLabelToText(number);
    }
    // Advances even when a label could not be made, so later rows keep their places. Eleven calls
    // from 204 put the last row at 204 + 10 * 36 = 564.
    rowY += 36.0f;
}

void StatisticsPage::OnKey(int32_t key, int32_t) {
    if (key != ui_key::kConfirm && key != ui_key::kCancel) return;
    PlaySound(0);
    // The new page is made first, because this call still reads the parent and front end from this
    // page; nothing may use the page after Destroy.
    CreateCareerMenuPage(parent, frontEnd_);
    Widget::Destroy(this);
}

StatisticsPage* CreateStatisticsPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new StatisticsPage(parent, frontEnd);
}

}  // namespace bm
