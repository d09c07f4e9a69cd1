#pragma once
// The case overview: the released cases of one career day, a day at a
// time (left and right page through the days, wrapping), with the missions
// done and the rating of the case under the cursor. Confirm starts the
// case, or for a case under way first asks whether to restart it, go on
// with it or go back.
//
// And the unlocks page that closes a solved case: it records the case as
// solved, lists what the case released (cases, cars, tracks, locations)
// and saves the game.
//
// Thread rule: main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/ui/frame_box.h"
#include "frontend/ui/menu_page.h"
#include "frontend/ui/message_box.h"

namespace bm {

class BackgroundWidget;
class FrontEnd;
class ImageWidget;
class TextLabel;
class CaseOverviewPage;

// The list of the day's cases.
class CaseItemSource final : public FrameBoxItemSource {
public:
    Widget* CreateItem(FrameBox* box, float x, float y, float width, float height, int32_t index) override;
    CaseOverviewPage* page = nullptr;
};

class CaseOverviewPage final : public PlainPage {
public:
    CaseOverviewPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;
    void OnFocusGained(Widget* old, Widget* now, int32_t slot) override;
    // The day's heading and case list, made again.
    void BuildDayList();

    int32_t selectedCase = -1;  // index of the case record under the cursor, -1 none
    uint16_t day = 1;
    int32_t lastDay = 1;
    std::vector<int32_t> dayCases;  // case record indices of the day, in record order
    BackgroundWidget* background = nullptr;
    FrameBox* list = nullptr;
    TextLabel* dayLabel = nullptr;
    char dayText[8] = {};
    ImageWidget* leftArrow = nullptr;
    ImageWidget* rightArrow = nullptr;
    TextLabel* progress = nullptr;
    TextLabel* ratingLabel = nullptr;
    CaseItemSource source;
    FrontEnd& frontEnd;
};

// The answer to "restart, go on or back" for a case under way.
class CaseContinueAction final : public MenuAction {
public:
    CaseContinueAction(CaseOverviewPage* page, FrontEnd& frontEnd) : page_(page), frontEnd_(&frontEnd) {}
    void Run(int32_t answer, Widget* owner) override;
    std::unique_ptr<MenuAction> Clone() const override { return std::make_unique<CaseContinueAction>(*this); }

private:
    CaseOverviewPage* page_;
    FrontEnd* frontEnd_;
};

// Null without a parent.
CaseOverviewPage* CreateCaseOverviewPage(Widget* parent, FrontEnd& frontEnd);

// The day text "Tag %hu" of a day, cut to the 8 bytes of its buffer.
void FormatCaseDay(char (&text)[8], uint16_t day);
// The day after stepping left (-1) or right (+1), wrapping between 1 and
// the last day.
uint16_t StepCaseDay(uint16_t day, int32_t step, int32_t lastDay);

class UnlocksPage final : public PlainPage {
public:
    UnlocksPage(Widget* parent, FrontEnd& frontEnd);
    void OnKey(int32_t key, int32_t slot) override;

    TextLabel* teaser = nullptr;
    bool finale = false;  // this visit solved case 40 for the first time
    // The names listed, in order, and the headings' kinds.
    std::vector<std::string> listed;

private:
    FrontEnd& frontEnd_;
};

// Null without a parent.
UnlocksPage* CreateUnlocksPage(Widget* parent, FrontEnd& frontEnd);

// Records the current case as solved (its done state, the mission back to
// the first, the best points) and moves the career clock on.
void RecordCaseSolved(FrontEnd& frontEnd);

}  // namespace bm
