/*
 * Lets the player pick a released case by career day and start or resume it, and later closes a
 * solved case. BuildDayList turns the current day into dayCases, which holds positions in the
 * career's Cases, and CaseItemSource makes one row from each. OnFocusGained maps the focused row
 * back to selectedCase, which OnKey acts on. Confirming writes CurrentCaseIndex into the career
 * first, because CaseContinueAction, RecordCaseSolved and UnlocksPage find their case through it.
 * UnlocksPage works in its constructor in a fixed order: record the case, update the releases,
 * list them, then open the saving box.
 */
#include "frontend/pages/case_overview_page.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/pages/results_table.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr const char* kPlainFont = "Fonts\\VecFontNu.vtf";
constexpr uint32_t kGreyColour = 0xFFC8C8C8u;
constexpr int32_t kCaseNameRow = 7;
constexpr int32_t kCaseTeaserRow = 10;

// Does nothing when the target is null or the page has no root or input yet, so callers can pass
// on the result of a failed create call unchecked. The focus goes to the page's own focus slot.
void GiveFocus(Widget* page, Widget* to) {
    if (to != nullptr && page->root != nullptr && page->root->input != nullptr)
        page->root->input->SetFocus(page->focusSlot, to);
}

// The label starts with width 0 and gets its size from FitLabelToText, so callers must read
// layout.width only afterwards, as the day arrows do.
TextLabel* FittedLabel(Widget* parent, float x, float y, float height, const char* font, const char* text,
                       uint32_t colour, uint32_t flags) {
    TextLabel* label = CreateTextLabel(parent, x, y, 0.0f, height, font, text, colour);
    if (label == nullptr) return nullptr;
    label->textFlags = flags;
    FitLabelToText(label);
    return label;
}

// The continue button of the closing pages (identifier 1), focused.
void AddContinueButton(Widget* page, Widget* background) {
    TextLabel* button =
        FittedLabel(background, 1110.0f, 586.0f, 42.0f, kMenuBoldFont, "[1033]", kMenuItemColour, 0x22);
    if (button == nullptr) return;
    button->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
    button->id = 1;
    button->AddAnimator(new FocusHighlightAnimator);
    GiveFocus(page, button);
}

// A nonzero override replaces the record's own day and zero means no override: Day 4 with
// DayOverride 9 is listed on day 9 and no longer on day 4.
uint16_t CaseDay(const CaseRecord& record) {
    return record.DayOverride != 0 ? record.DayOverride : record.Day;
}

}  // namespace

// The buffer holds seven characters and the terminator, so "Tag 999" still fits whole. The array
// reference in the signature makes sizeof give 8 here, not the size of a pointer.
void FormatCaseDay(char (&text)[8], uint16_t day) {
    // "Tag 65535" needs nine bytes: the day is cut, never written past.
    std::snprintf(text, sizeof text, "Tag %hu", day);
}

// Works on the zero-based day in 64 bits, so that neither a negative step nor the uint16_t range
// disturbs the wrap. With lastDay 5, day 1 stepped by -1 gives (0 - 1 + 5) % 5 = 4, so day 5; day
// 5 stepped by +1 gives 10 % 5 = 0, so day 1. The second modulo keeps steps longer than lastDay in
// range. Without a valid last day the answer is day 1.
uint16_t StepCaseDay(uint16_t day, int32_t step, int32_t lastDay) {
    if (lastDay < 1) return 1;
    const int64_t next = ((int64_t{day} - 1 + step + lastDay) % lastDay + lastDay) % lastDay + 1;
    return static_cast<uint16_t>(next);
}

// ---- The case overview ---------------------------------------------------------------

Widget* CaseItemSource::CreateItem(FrameBox* box, float x, float y, float width, float height,
                                   int32_t index) {
    // The index counts rows of the day, not case records, so it goes through dayCases first. This
    // test also covers the missing career: dayCases then stays empty and the dereference of Career
    // below is never reached.
    if (page == nullptr || index < 0 || index >= static_cast<int32_t>(page->dayCases.size())) return nullptr;
    const MissionsCasesData& career = *page->frontEnd.Career;
    const CaseRecord& record = career.Cases[static_cast<size_t>(page->dayCases[static_cast<size_t>(index)])];
    std::string text = career.Database().ResolveText(kCareerCaseTable, kCaseNameRow, record.Id);
    // A mission under way is tested before Done, so a solved case that is being played again
    // carries the pin and not the mark of a solved case.
    text += record.CurrentMission > 0 ? " ${Pin}" : record.Done() ? " ${HChen}" : " ${FChen}";
    TextLabel* label =
        CreateTextLabel(box, x, y, width, height, kMenuBoldFont, text.c_str(), kMenuItemColour);
    if (label == nullptr) return nullptr;
    label->textFlags = 0x22;
    label->highlightColour = 0xFFFFFFFFu;
    return label;
}

CaseOverviewPage::CaseOverviewPage(Widget* parentIn, FrontEnd& frontEndIn)
    : PlainPage(parentIn), frontEnd(frontEndIn) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    // Must be set before BuildDayList runs, since CreateItem returns null for every row while the
    // source has no page.
    source.page = this;
    MissionsCasesData* career = frontEnd.Career.get();
    if (career != nullptr) {
        // Finds how far the day can be paged, counting released cases only. Both day fields are
        // compared, and lastDay never drops below its initial 1.
        for (const CaseRecord& record : career->Cases)
            if (career->IsCaseReleased(record.Id))
                lastDay = std::max({lastDay, int32_t{record.Day}, int32_t{record.DayOverride}});
    }
    BackgroundDesc desc;
    desc.title = "[260]";
    background = CreateBackground(this, desc, true);
    dayLabel = FittedLabel(background, 1112.0f, 110.0f, 50.0f, kMenuBoldFont, "", 0xFFC7A76Cu, 0x12);
    if (lastDay > 1 && dayLabel != nullptr) {
        // Centres the 40 high arrow on the label and lowers it by 2: a label 50 high at y 110 puts
        // it at 110 + 5 + 2 = 117. With a single day there are no arrows, and both pointers stay
        // null.
        const float arrowY = dayLabel->layout.y + (dayLabel->layout.height - 40.0f) / 2.0f + 2.0f;
        leftArrow = CreateImageWidget(background, dayLabel->layout.x - 72.0f, arrowY, 40.0f, 40.0f,
                                      "Icons\\Arrows.tga");
        rightArrow = CreateImageWidget(background, dayLabel->layout.x + dayLabel->layout.width + 32.0f,
                                       arrowY, 40.0f, 40.0f, "Icons\\Arrows.tga");
        // Texture corners in the order bottom-left, top-left, top-right, bottom-right. The left
        // arrow is the top left quarter of the image and the right arrow the top right quarter.
        const float corners[2][4][2] = {{{0.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}},
                                        {{0.5f, 0.5f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f}}};
        ImageWidget* arrows[2] = {leftArrow, rightArrow};
        for (int side = 0; side < 2; ++side) {
            if (arrows[side] == nullptr) continue;
            std::copy(&corners[side][0][0], &corners[side][0][0] + 8, &arrows[side]->corners[0][0]);
            auto* pulse = new PulseAnimator;
            pulse->on = true;
            arrows[side]->AddAnimator(pulse);
        }
    }
    // The dashes stand until a row takes the focus and OnFocusGained writes the real count.
    progress = CreateTextLabel(background, 400.0f, 580.0f, 640.0f, 30.0f, kPlainFont, "--", 0xFFFFFFFFu);
    if (progress != nullptr) progress->textFlags = 0x20;
    BuildDayList();
    // Matches the list's initial selection of 0, so confirm has a case to act on from the start.
    // An empty day gives -1, which OnKey refuses.
    selectedCase = dayCases.empty() ? -1 : dayCases.front();
}

// Rebuilds the list instead of editing it. The old list is kept until the new one exists and has
// been given the focus, and is destroyed last. Meanwhile list is null, so OnFocusGained takes no
// row of the old list for a current one.
void CaseOverviewPage::BuildDayList() {
    FrameBox* old = list;
    list = nullptr;
    FormatCaseDay(dayText, day);
    if (dayLabel != nullptr) {
        SetLabelText(dayLabel, dayText);
        FitLabelToText(dayLabel);
        if (leftArrow != nullptr && rightArrow != nullptr) {
            // The label's width follows the day's digits, so both arrows move with it. Position
            // and drawn position are set together, which puts an arrow in its new place without a
            // difference between the two.
            leftArrow->layout.x = leftArrow->drawn.x = dayLabel->layout.x - 72.0f;
            rightArrow->layout.x = rightArrow->drawn.x = dayLabel->layout.x + dayLabel->layout.width + 32.0f;
        }
    }
    dayCases.clear();
    const MissionsCasesData* career = frontEnd.Career.get();
    if (career != nullptr) {
        for (size_t i = 0; i < career->Cases.size(); ++i) {
            const CaseRecord& record = career->Cases[i];
            if (CaseDay(record) == day && career->IsCaseReleased(record.Id))
                dayCases.push_back(static_cast<int32_t>(i));
        }
    }
    // The source must be complete before CreateFrameBox, which receives it to make the rows.
    // dayCases has to be filled by then too, because CreateItem reads it.
    source.itemCount = static_cast<int32_t>(dayCases.size());
    source.visibleRows = 10;
    // Row identifiers start at 1, and OnFocusGained relies on this when it subtracts 1 to get back
    // to the position in dayCases.
    source.firstId = 1;
    source.initialSelection = 0;
    source.itemWidth = 500.0f;
    source.rowHeight = 36.0f;
    // Only the first list of the page has the intro; paging to another day replaces the list
    // without it.
    source.intro = old == nullptr;
    source.corners = false;
    list = CreateFrameBox(background, source);
    if (list != nullptr) {
        list->layout.x = list->drawn.x = 642.0f;
        list->layout.y = list->drawn.y = 200.0f;
        GiveFocus(this, list);
    }
    if (old != nullptr) Widget::Destroy(old);
}

void CaseOverviewPage::OnFocusGained(Widget* old, Widget* now, int32_t slot) {
    // Widened to 64 bits before the subtraction, so identifier 0 becomes -1 and fails the range
    // test instead of wrapping to a huge index. The parent test further down keeps out other
    // widgets whose identifiers happen to fall in the same range.
    const int64_t i = now != nullptr ? int64_t{now->id} - 1 : -1;
    const MissionsCasesData* career = frontEnd.Career.get();
    if (now != this && career != nullptr && i >= 0 && i < static_cast<int64_t>(dayCases.size()) &&
        now->parent == list) {
        selectedCase = dayCases[static_cast<size_t>(i)];
        const CaseRecord& record = career->Cases[static_cast<size_t>(selectedCase)];
        const int32_t n = record.MissionCount();
        if (n > 0) {
            // CurrentMission counts from 0, so it equals the number of missions already behind the
            // player: at index 2 of 6 the line reads 2/6. A solved case counts as complete even
            // while it is played again.
            const int32_t done = record.Done() ? n : record.CurrentMission;
            const TextDatabase& texts = career->Database();
            char line[64];
            std::snprintf(line, sizeof line, "%s: %d/%d %s", texts.ExpandText("[739]").c_str(), done, n,
                          texts.ExpandText(n == 1 ? "[70]" : "[74]").c_str());
            if (progress != nullptr) SetLabelText(progress, line);
            if (ratingLabel != nullptr) Widget::Destroy(ratingLabel);
            ratingLabel =
                CreateTextLabel(background, 400.0f, 610.0f, 640.0f, 30.0f, kPlainFont, "[754]", 0xFFFFFFFFu);
            if (ratingLabel != nullptr) {
                ratingLabel->textFlags = 0x20;
                FitLabelToText(ratingLabel);
                // Statistics[0] is the sum and Statistics[1] the number of entries. The rating is
                // twice their average, rounded down: a sum of 7 over 3 entries gives 14 / 3 = 4.
                // No entries give 0 rather than a division by zero, and the 64-bit product keeps
                // the doubling from overflowing.
                const int32_t entries = record.Statistics[1];
                const int32_t rating =
                    entries == 0 ? 0 : static_cast<int32_t>(2 * int64_t{record.Statistics[0]} / entries);
                ShowRatingStars(ratingLabel, rating, false, ratingLabel->layout.width, -4.0f);
            }
        } else if (progress != nullptr) {
            SetLabelText(progress, "");
        }
    }
    // The base class hears of every focus change, including those that are not about a case row.
    PlainPage::OnFocusGained(old, now, slot);
}

void CaseOverviewPage::OnKey(int32_t key, int32_t) {
    FrontEnd& fe = frontEnd;
    switch (key) {
        case ui_key::kConfirm: {
            MissionsCasesData* career = fe.Career.get();
            if (career == nullptr || selectedCase < 0) return;  // no case chosen yet
            PlaySound(0);
            // Set before the question is asked, because CaseContinueAction::Run works on the
            // career's current case and not on selectedCase.
            career->CurrentCaseIndex = selectedCase;
            if (career->Cases[static_cast<size_t>(selectedCase)].CurrentMission > 0) {
                CaseContinueAction question(this, fe);
                // The first line is the question; the other three stand in the order of the
                // answers in CaseContinueAction::Run: 1 restarts, 2 goes on, 3 goes back.
                // Reordering them means changing that switch too.
                question.lines = {"[741]", "[20]", "[28]", "[3]"};
                question.lastLine = 3;
                question.variant = 2;
                CreateMessageBox(this, &question);
                return;
            }
            StartCurrentMission(this, fe);
            return;
        }
        case ui_key::kCancel:
            PlaySound(2);
            CreateCareerHubPage(fe.Root, fe);
            Widget::Destroy(this);
            return;
        case ui_key::kLeft:
        case ui_key::kRight: {
            PlaySound(3);
            // In a career with one day the step returns the same day, so the key only makes its
            // sound and the list with its cursor stays.
            const uint16_t next = StepCaseDay(day, key == ui_key::kLeft ? -1 : 1, lastDay);
            if (next != day) {
                day = next;
                BuildDayList();
            }
            return;
        }
        default:
            return;
    }
}

CaseOverviewPage* CreateCaseOverviewPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new CaseOverviewPage(parent, frontEnd);
}

// Answer 3 leaves the overview open. CurrentCaseIndex keeps the case chosen before the question,
// whatever the answer.
void CaseContinueAction::Run(int32_t answer, Widget* owner) {
    FrontEnd& fe = *frontEnd_;
    CaseRecord* record = fe.Career != nullptr ? fe.Career->CurrentCase() : nullptr;
    switch (answer) {
        case 3:
            if (owner != nullptr) owner->PlaySound(2);
            return;
        case 1:
            if (owner != nullptr) owner->PlaySound(0);
            if (record != nullptr) {
                // A restart clears the running mission, car and points only. Statistics[2] and
                // [3], the best result, and DoneState stay, so a solved case remains solved.
                record->CurrentMission = 0;
                record->ChosenCar = -1;
                record->Statistics[0] = 0;
                record->Statistics[1] = 0;
            }
            StartCurrentMission(page_, fe);
            return;
        case 2:
            if (owner != nullptr) owner->PlaySound(0);
            // Going on keeps the record as it is and loads the mission it stands at. If that
            // fails, the player lands on the career hub instead of an empty screen.
            if (LoadCareerMission(fe, false)) {
                CreateLoadingPage(fe.Root, fe);
            } else {
                CreateCareerHubPage(fe.Root, fe);
            }
            Widget::Destroy(page_);
            return;
        default:
            return;
    }
}

// ---- The unlocks page ----------------------------------------------------------------

void RecordCaseSolved(FrontEnd& frontEnd) {
    // Without a current case nothing changes, and the clock does not move either.
    MissionsCasesData* career = frontEnd.Career.get();
    CaseRecord* record = career != nullptr ? career->CurrentCase() : nullptr;
    if (record == nullptr) return;
    // The done state can only rise: a case solved at 2 and then again at difficulty 1 stays at 2.
    if (career->Difficulty > record->DoneState) record->DoneState = career->Difficulty;
    record->CurrentMission = 0;
    // Points and their entry count are copied as a pair, so the best rating can still be worked
    // out from them. A tie keeps the earlier pair.
    if (record->Statistics[0] > record->Statistics[2]) {
        record->Statistics[2] = record->Statistics[0];
        record->Statistics[3] = record->Statistics[1];
    }
    career->UpdateClock(0);
}

UnlocksPage::UnlocksPage(Widget* parentIn, FrontEnd& frontEnd) : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    // Comes first, so the releases worked out below already see this case as solved.
    RecordCaseSolved(frontEnd_);
    BackgroundDesc desc;
    BackgroundWidget* background = CreateBackground(this, desc, true);
    AddContinueButton(this, background);
    CreatePageTitle(background, "[753]");
    teaser = CreateTextLabel(background, 375.0f, 610.0f, 597.0f, 30.0f, kPlainFont, "", 0xFFFFFFFFu);
    if (teaser != nullptr) teaser->textFlags = 0x331;
    MissionsCasesData* career = frontEnd_.Career.get();
    CaseRecord* record = career != nullptr ? career->CurrentCase() : nullptr;
    if (record != nullptr) {
        const int32_t caseId = record->Id;
        career->UpdateReleases(caseId);
        if (caseId == 5) {
            // Case 7 is moved to the career's present day once case 5 is solved. The day is read
            // after RecordCaseSolved has updated the clock.
            for (CaseRecord& r : career->Cases)
                if (r.Id == 7) r.DayOverride = static_cast<uint16_t>(career->Day);
        }
        const TextDatabase& texts = career->Database();
        float y = 119.6f;
        uint32_t previousKind = 0;
        static constexpr const char* kHeadings[] = {"[637]", "[635]", "[633]", "[745]"};
        for (const uint32_t entry : career->Unlocked) {
            // An entry packs the kind into the upper 16 bits and the entity into the lower 16:
            // 0x00020005 is kind 2, entity 5.
            const uint32_t kind = entry >> 16;
            const auto entity = static_cast<int32_t>(entry & 0xFFFFu);
            // Locations with a nonzero value in row 28 are left out. The skip comes before the
            // heading test, so a group made up of such locations alone leaves no heading behind.
            if (kind == kUnlockLocation && texts.GetCell(kCareerLocationTable, 28, entity).GetInt() != 0)
                continue;
            // A heading is written whenever the kind changes, so entries of one kind need to be
            // adjacent to share it. The first heading stands at 119.6 + 14.4 = 134.0 and its first
            // name at 180.8, with further names 30 apart.
            if (kind != previousKind) {
                previousKind = kind;
                if (kind >= 1 && kind <= 4) {
                    FittedLabel(background, 440.0f, y + 14.4f, 42.0f, kPlainFont, kHeadings[kind - 1],
                                kGreyColour, 0x20);
                    y += 14.4f + 46.8f;
                }
            }
            std::string name;
            switch (kind) {
                case kUnlockCase: {
                    name = texts.GetCell(kCareerCaseTable, kCaseNameRow, entity).GetText();
                    const DbCell& teaserCell = texts.GetCell(kCareerCaseTable, kCaseTeaserRow, entity);
                    // There is one teaser label for all released cases, so the last case with a
                    // nonempty teaser is the one shown.
                    if (!teaserCell.IsEmptyCell() && teaser != nullptr) {
                        const std::string expanded = texts.ExpandText(teaserCell.GetText());
                        if (!expanded.empty()) SetLabelText(teaser, expanded.c_str());
                    }
                    break;
                }
                case kUnlockCar: {
                    const std::string a =
                        texts.LookupText(texts.GetCell(kCareerCarTable, 3, entity).GetText());
                    const std::string b =
                        texts.LookupText(texts.GetCell(kCareerCarTable, 52, entity).GetText());
                    // When the two names differ apart from upper and lower case, both are shown,
                    // row 52 first. The buffer cuts the pair to 79 characters.
                    if (strcasecmp(a.c_str(), b.c_str()) != 0) {
                        char both[80];
                        std::snprintf(both, sizeof both, "%s - %s", b.c_str(), a.c_str());
                        name = both;
                    } else {
                        name = a;
                    }
                    break;
                }
                case kUnlockTrack:
                    name = texts.GetCell(kCareerTrackTable, 4, entity).GetText();
                    break;
                case kUnlockLocation:
                    name = texts.GetCell(kCareerLocationTable, 4, entity).GetText();
                    break;
                default:
                    break;
            }
            if (name.empty()) continue;
            const char* shown = texts.LookupText(name.c_str());
            TextLabel* line =
                CreateTextLabel(background, 520.0f, y, 460.0f, 30.0f, kPlainFont, shown, kGreyColour);
            if (line != nullptr) {
                line->textFlags = 0x310;
                FitLabelToText(line);
            }
            listed.emplace_back(shown != nullptr ? shown : "");
            y += 30.0f;
        }
        GameOptions* options = frontEnd_.Options.get();
        // The flag lets the finale happen once. It is set here and not in OnKey, so it is already
        // in place when the saver is made below.
        if (options != nullptr && options->RaceOptions[kRaceOptCase40Solved] == 0 && caseId == 40) {
            options->RaceOptions[kRaceOptCase40Solved] = 1;
            finale = true;
        }
    }
    // Comes last, after the case record, releases and flag have been changed, so the save is
    // started from the finished state.
    CreateSavingBox(this, MakeCareerSaver(frontEnd_));
}

void UnlocksPage::OnKey(int32_t key, int32_t) {
    if (key != ui_key::kConfirm) return;
    PlaySound(0);
    FrontEnd& fe = frontEnd_;
    MissionsCasesData* career = fe.Career.get();
    // The finale needs case 2 in the career; without it confirm takes the ordinary way to the hub.
    const int32_t second = career != nullptr ? career->FindCaseIndex(2) : -1;
    if (!finale || second < 0) {
        CreateCareerHubPage(fe.Root, fe);
        Widget::Destroy(this);
        return;
    }
    // Case 40 solved for the first time: case 2 begins again, with car 1.
    career->CurrentCaseIndex = second;
    CaseRecord& record = career->Cases[static_cast<size_t>(second)];
    MissionsCasesData::ResetCaseProgress(record);
    career->Difficulty = -1;
    // Assigned after the reset, which could otherwise overwrite the car.
    record.ChosenCar = 1;
    const bool loaded = LoadCareerMission(fe, false);
    // Set after the load so that it has the last word on the mode, and set whether or not the load
    // succeeded.
    fe.Setup.Mode = 4;
    if (loaded) {
        CreateLoadingPage(fe.Root, fe);
    } else {
        CreateCareerHubPage(fe.Root, fe);
    }
    Widget::Destroy(this);
}

UnlocksPage* CreateUnlocksPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new UnlocksPage(parent, frontEnd);
}

}  // namespace bm
