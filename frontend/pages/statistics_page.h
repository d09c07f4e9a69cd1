#pragma once
// The statistics page: the career's statistics from the option record as a
// two-column table of labels and values; confirm or back returns to the
// career menu.
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>

#include "frontend/ui/menu_page.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
struct GameOptions;

// The value texts of the table's eleven rows, top to bottom.
struct StatisticsRowText {
    const char* label;  // a "[n]" reference
    std::string value;
};
inline constexpr int kStatisticsRows = 11;
void StatisticsRowTexts(const GameOptions& options, StatisticsRowText (&rows)[kStatisticsRows]);

class StatisticsPage final : public PlainPage {
public:
    StatisticsPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    // One row: the label right-aligned before the column, the value
    // left-aligned after it.
    void AddStatisticsRow(const char* label, const char* value);

    BackgroundWidget* background = nullptr;
    float columnX = 840.0f;
    float rowY = 204.0f;

private:
    FrontEnd& frontEnd_;
};

// Null without a parent.
StatisticsPage* CreateStatisticsPage(Widget* parent, FrontEnd& frontEnd);

}  // namespace bm
