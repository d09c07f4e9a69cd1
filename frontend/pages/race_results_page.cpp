/*
 * Shows what a finished race leads to and records it on the way. The results page does its
 * bookkeeping while it is being built: it works out the results from the front end's race setup,
 * marks the driven car and track, updates the career or the win count, and then places its
 * buttons. A confirm is turned into a route from the focused button's id, the next page is hung
 * under the root, and the results page destroys itself. The transition page waits for its saving
 * box before opening the loading page, and the bonus page closes a case, may release a car and
 * saves. The pages share the front end's setup, options, career and text database, so the order of
 * changes before a save matters.
 */
#include "frontend/pages/race_results_page.h"

#include <cstdio>
#include <string>
#include <tuple>

#include "control/objectives.h"
#include "control/race_results.h"
#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "frontend/page_operations.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/case_overview_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/main_menu_page.h"
#include "frontend/pages/results_table.h"
#include "frontend/pages/track_selection_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/message_box.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/log.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr const char* kResultsFont = "Fonts\\VecFontNu.vtf";
constexpr uint32_t kResultsGrey = 0xFFC8C8C8u;
constexpr int32_t kDrivenRow = 8;  // of the car and track tables

// Gives the page's own focus slot to the widget. A null target, or a page that is not attached to
// a root with input, leaves the focus as it is, so callers can pass the result of a failed search
// or creation.
void FocusPageOn(Widget* page, Widget* to) {
    if (to != nullptr && page->root != nullptr && page->root->input != nullptr)
        page->root->input->SetFocus(page->focusSlot, to);
}

TextLabel* Label(Widget* parent, float x, float y, float width, float height, const char* text,
                 uint32_t colour, uint32_t flags) {
    TextLabel* label = CreateTextLabel(parent, x, y, width, height, kResultsFont, text, colour);
    if (label != nullptr) label->textFlags = flags;
    return label;
}

// Ids below 1 are dropped, which lets callers pass the 0 that stands for an unknown player's car.
void MarkDriven(TextDatabase& texts, int32_t table, int32_t id) {
    if (id >= 1) texts.GetCell(table, kDrivenRow, id).SetInt(1);
}

// A slot counts as filled when its value is above 0, wherever it sits, so gaps do not matter: 5,
// 0, 7 and zeros after them give 2.
int32_t CountFilled(const int32_t (&slots)[kGarageSlotCount]) {
    int32_t n = 0;
    for (const int32_t s : slots)
        n += s > 0 ? 1 : 0;
    return n;
}

// The next mission of the current case becomes current and loads.
bool LoadNextMission(FrontEnd& frontEnd) {
    // The load is given no mission number, so the advance has to come before it. False means that
    // there is no career or that the load failed; both callers go on to the transition page
    // regardless.
    if (frontEnd.Career == nullptr) return false;
    frontEnd.Career->AdvanceMission();
    return LoadCareerMission(frontEnd, false);
}

}  // namespace

std::string GroupedNumber(int32_t value) {
    // The negation is done unsigned because the lowest 32-bit value has no positive counterpart:
    // -2147483648 becomes 2147483648 without overflow.
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    std::string digits = std::to_string(magnitude);
    // Working from the right keeps the positions further left valid: 1234567 gets its first dot at
    // 4 (1234.567) and the next at 1 (1.234.567). The position is signed so that one or two digits
    // give a negative start and no dot; three digits start at 0 and get none either.
    for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ".");
    return digits;
}

// ---- The results page ----------------------------------------------------------------

RaceResultsPage::RaceResultsPage(Widget* parentIn, FrontEnd& frontEnd)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    RaceSetup& setup = frontEnd_.Setup;
    const bool mph = frontEnd_.Options != nullptr && frontEnd_.Options->GameValues[kGameOptSpeedUnit] != 0;
    // This comes before the rest because the verdict, positions and texts used below are read from
    // the setup after this call.
    BuildRaceResults(setup, ObjectiveLinksOf(SessionOf(frontEnd_)), mph);
    BackgroundDesc desc;
    desc.title = "[7]";
    background = CreateBackground(this, desc, true);
    MissionsCasesData* career = frontEnd_.Career.get();
    CaseRecord* record = career != nullptr ? career->CurrentCase() : nullptr;
    TextDatabase& texts = frontEnd_.Database;
    // The slot number is checked here before it indexes the slots; an unknown player counts as car
    // 0.
    const bool playerKnown = setup.PlayerSlot >= 0 && setup.PlayerSlot < kRaceCarCount;
    const int32_t playerCar = playerKnown ? setup.Slots[setup.PlayerSlot].Car : 0;
    if (setup.Mission != 0) {
        LogLine("Results: mission %d of case %d %s\n", career != nullptr ? career->Mission : 0,
                record != nullptr ? record->Id : 0, setup.MissionPassed != 0 ? "won" : "lost");
        // The car is marked as driven whether the mission was won or lost.
        MarkDriven(texts, kCareerCarTable, playerCar);
        // Set before the early return below, so a win in the skipped mission still leaves its mark
        // on the case.
        if (setup.MissionPassed != 0 && record != nullptr) record->SecondFlag = 1;
        // This return leaves the page without table, buttons or focus and does not reach
        // RecordRaceResults. It is taken after a win and a loss alike; Update then moves on.
        if (record != nullptr && record->Id == 3 && record->CurrentMission == 0) {
            skip = true;  // the first mission of case 3 goes straight on
            return;
        }
        if (setup.MissionPassed != 0 && career != nullptr) career->RecordRaceResults(setup);
        BuildMissionResultsTable(background, frontEnd_, true);
        // Tested after the results are recorded. The check on the case keeps the event from being
        // raised again once that case is released.
        if (career != nullptr && frontEnd_.Options != nullptr &&
            !career->IsCaseReleased(kDamageReleaseCase) &&
            RunningTotal(*frontEnd_.Options) >= kDamageReleaseTotal)
            career->UpdateReleases(kDamageReleaseEvent);
    } else {
        MarkDriven(texts, kCareerCarTable, playerCar);
        MarkDriven(texts, kCareerTrackTable, setup.Track);
        // The car count is limited to the size of the slot array.
        const int32_t count = std::min(setup.CarCount, kRaceCarCount);
        for (int32_t i = 0; i < count; ++i) {
            const RaceSetupSlot& slot = setup.Slots[i];
            // The finishing position sets the line, not the loop order: position 1 is drawn at
            // 180, position 2 at 230, so the slots need not be sorted.
            const int32_t position = slot.GridKey;
            const float y = static_cast<float>(position - 1) * 50.0f + 180.0f;
            char place[32];
            FormatText32(place, i == setup.PlayerSlot && setup.Mode != 3 ? ">%i." : "%i.", position);
            Label(background, 120.0f, y, 60.0f, 50.0f, place, kResultsGrey, 0x12);
            Label(background, 200.0f, y, 400.0f, 50.0f, slot.Name.c_str(), kResultsGrey, 0x10);
            Label(background, 600.0f, y, 120.0f, 50.0f, slot.ResultText.c_str(), kResultsGrey, 0x10);
            Label(background, 824.0f, y, 120.0f, 50.0f, slot.BestLapText.c_str(),
                  i == setup.BestLapCar ? 0xFF40FF40u : kResultsGrey, 0x10);
        }
        // A win is counted for a known player in first place outside mode 3. The count goes up
        // while the page is built, so one race must build one results page.
        if (setup.Mode != 3 && playerKnown && setup.Slots[setup.PlayerSlot].GridKey == 1 &&
            frontEnd_.Options != nullptr)
            ++frontEnd_.Options->RaceOptions[kRaceOptRacesWon];
    }
    // The statistics are formatted after the win count and the career were updated above, so the
    // order has to stay.
    for (const int32_t statistic : {8, 21, 10, 22})
        FormatFrontEndStat(frontEnd_, statistic);

    const bool caseOne = record != nullptr && record->Id == 1;
    // True while another mission follows: in a case of three, index 1 passes (2 < 3) and index 2
    // does not. The verdict is not part of it, so it can be true after a lost mission, and code
    // that advances the career has to look at failedMission too.
    nextMission = (setup.Mode == 0 || setup.Mode == 5) && setup.StolenListChanged == 0 && record != nullptr &&
                  record->CurrentMission + 1 < record->MissionCount();
    failedMission = setup.Mission != 0 && setup.MissionPassed == 0;
    // With two buttons the first moves up to 556 and the back button keeps 592; a single button
    // sits at 592.
    const bool two = nextMission || failedMission;
    uint32_t first = race_results::kBack;
    // Case 1 offers just the back button, even after a lost mission, so no retry can be chosen
    // there.
    if (caseOne) {
        AddButton(race_results::kBack, "[1034]", 592.0f);
    } else {
        first = failedMission ? race_results::kRetry : race_results::kNext;
        AddButton(first, failedMission ? "[467]" : "[1033]", two ? 556.0f : 592.0f);
        if (two) AddButton(race_results::kBack, "[1034]", 592.0f);
    }
    // The button is found again by its id, so first must name a button that was added above.
    FocusPageOn(this, FindById(first, firstChild));
}

// The label starts with width 0 and is fitted to its text once the text flags are set. The id
// given here is what OnKey later reads from the focused widget, so it has to be one that RouteFor
// knows.
void RaceResultsPage::AddButton(uint32_t buttonId, const char* text, float y) {
    TextLabel* button =
        CreateTextLabel(background, 1110.0f, y, 0.0f, 42.0f, kMenuBoldFont, text, kMenuItemColour);
    if (button == nullptr) return;
    button->textFlags = 0x22;
    FitLabelToText(button);
    button->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
    button->id = buttonId;
    button->AddAnimator(new FocusHighlightAnimator);
}

// Carries out the skip decided in the constructor. The flag is cleared before the next page is
// made, so the career advances just once.
bool RaceResultsPage::Update(float) {
    if (!skip) return true;
    FrontEnd& fe = frontEnd_;
    skip = false;
    (void)LoadNextMission(fe);
    CreatePostRaceTransitionPage(fe.Root, fe);
    return false;
}

// The front end mode decides first: 5 and anything other than 4 have fixed targets, and the button
// matters in mode 4 alone. An id of 0, from no focused widget, is neither retry nor back and so
// counts as going on.
ResultsRoute RaceResultsPage::RouteFor(uint32_t buttonId) const {
    const RaceSetup& setup = frontEnd_.Setup;
    if (frontEnd_.FrontEndMode == 5) return ResultsRoute::ClassRaceMenu;
    if (frontEnd_.FrontEndMode != 4) return ResultsRoute::CareerMenu;
    if (buttonId == race_results::kRetry) return ResultsRoute::Restart;
    const bool stolen = setup.StolenListChanged != 0;
    // Mode 2 is treated like the back button here, but the stolen-car test below looks at the
    // button itself, so mode 2 can still reach the unlocks.
    const bool back = buttonId == race_results::kBack || setup.Mode == 2;
    if (!stolen && !back) {
        if (nextMission) return ResultsRoute::NextMission;
        return setup.DamageBonus == 0 ? ResultsRoute::Unlocks : ResultsRoute::Bonus;
    }
    // The case closes once as many cars are stolen as were asked for: 3 of 3 leads to the unlocks,
    // 2 of 3 back to the hub. Numbers are compared, not which cars they are.
    if (stolen && buttonId != race_results::kBack && frontEnd_.Options != nullptr &&
        CountFilled(frontEnd_.Options->CarsToSteal) == CountFilled(frontEnd_.Options->StolenCars))
        return ResultsRoute::Unlocks;
    return ResultsRoute::HubSaving;
}

void RaceResultsPage::OnKey(int32_t key, int32_t slot) {
    if (key != ui_key::kConfirm) return;
    // The slot is checked against the number of input sources before it indexes the focus array.
    const Widget* focused = root != nullptr && root->input != nullptr && slot >= 0 && slot < UiInput::kSources
                                ? root->input->focus[slot]
                                : nullptr;
    const uint32_t buttonId = focused != nullptr ? focused->id : 0;
    PlaySound(0);
    FrontEnd& fe = frontEnd_;
    // New pages become children of the root and not of this page, so they outlive the destruction
    // at the end.
    Widget* const rootPage = fe.Root;
    const ResultsRoute route = RouteFor(buttonId);
    const bool stolen = fe.Setup.StolenListChanged != 0;
    switch (route) {
        case ResultsRoute::Restart:
            // A restart opens no page; it leaves its request in ResumeAction and this page goes
            // away.
            fe.ResumeAction = 2;
            break;
        case ResultsRoute::NextMission:
            (void)LoadNextMission(fe);
            CreatePostRaceTransitionPage(rootPage, fe);
            break;
        case ResultsRoute::Unlocks:
            CreateUnlocksPage(rootPage, fe);
            break;
        case ResultsRoute::Bonus:
            CreateBonusPage(rootPage, fe);
            break;
        case ResultsRoute::HubSaving: {
            // Returning to the hub after a won mission moves the career on before the hub and the
            // saver are made, so that both work with the following mission. The failedMission test
            // keeps a lost mission current.
            if (!stolen && nextMission && !failedMission && fe.Setup.Mode != 2 && fe.Career != nullptr)
                fe.Career->AdvanceMission();
            CareerHubPage* hub = CreateCareerHubPage(rootPage, fe);
            CreateSavingBox(hub, MakeCareerSaver(fe));
            break;
        }
        case ResultsRoute::ClassRaceMenu: {
            // The race for several players: its options again, for the next
            // race; without options the career menu.
            Widget* options = nullptr;
            if (fe.Options != nullptr) {
                options = CreateClassCarOptionsList(rootPage, *fe.Options, MakeTrackOptionsReturn(fe));
            } else {
                options = CreateCareerMenuPage(rootPage, fe);
            }
            CreateSavingBox(options, MakeCareerSaver(fe));
            break;
        }
        case ResultsRoute::CareerMenu: {
            CareerMenuPage* menu = CreateCareerMenuPage(rootPage, fe);
            CreateSavingBox(menu, MakeCareerSaver(fe));
            break;
        }
    }
    // Comes last on every route, since no member may be touched after it.
    Widget::Destroy(this);
}

RaceResultsPage* CreateResultsPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new RaceResultsPage(parent, frontEnd);
}

// ---- The transition page -------------------------------------------------------------

PostRaceTransitionPage::PostRaceTransitionPage(Widget* parentIn, FrontEnd& frontEnd)
    : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    BackgroundDesc desc;
    CreateBackground(this, desc, true);
    // The page takes the focus itself, and its OnKey does nothing, so a confirm cannot lead on
    // from here.
    FocusPageOn(this, this);
    CreateSavingBox(this, MakeCareerSaver(frontEnd_));
}

// The saving box is a child of this page, so it is looked up by id on each update; once the search
// finds nothing, the loading page opens.
bool PostRaceTransitionPage::Update(float) {
    if (FindById(SavingBox::kId, this) != nullptr) return true;
    CreateLoadingPage(frontEnd_.Root, frontEnd_);
    return false;
}

PostRaceTransitionPage* CreatePostRaceTransitionPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new PostRaceTransitionPage(parent, frontEnd);
}

// ---- The bonus page ------------------------------------------------------------------

BonusPage::BonusPage(Widget* parentIn, FrontEnd& frontEnd) : PlainPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    // The case is recorded before the totals are read and before the saver at the end is made.
    RecordCaseSolved(frontEnd_);
    BackgroundDesc desc;
    background_ = CreateBackground(this, desc, true);
    TextLabel* button =
        CreateTextLabel(background_, 1110.0f, 586.0f, 0.0f, 42.0f, kMenuBoldFont, "[1033]", kMenuItemColour);
    if (button != nullptr) {
        button->flags |= widget_flag::kSelectable | widget_flag::kNavigable;
        button->textFlags = 0x22;
        FitLabelToText(button);
        button->AddAnimator(new FocusHighlightAnimator);
        button->id = 1;
        FocusPageOn(this, button);
    }
    TextLabel* title =
        CreateTextLabel(background_, 1110.0f, 47.0f, 0.0f, 70.0f, kMenuBoldFont, "[2388]", 0xFFF2DAA8u);
    if (title != nullptr) {
        title->textFlags = 0x12;
        title->textSize *= 60.0f / 70.0f;  // the height of 60 in a 70 high line
    }
    GameOptions* options = frontEnd_.Options.get();
    if (options != nullptr) {
        // Both totals are shown through their low 32 bits.
        const auto t = static_cast<int32_t>(static_cast<uint32_t>(RunningTotal(*options)));
        AddValueLine("[550]", t, 0);
        AddValueLine("[2389]", frontEnd_.Setup.DamageBonus, 1);
        auto r = static_cast<int32_t>(static_cast<uint32_t>(ReferenceTotal(*options)));
        // A reference above the running total is pulled down and stored in the options: with a
        // total of 500 and a reference of 700 the reference becomes 500, and the last line shows
        // 0.
        if (r > t) {
            ReferenceTotal(*options) = t;
            r = t;
        }
        AddValueLine("[2390]", r, 2);
        AddValueLine("[2391]", static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(r)), 3);
        // Four value lines of 42 have moved columnY from 200 to 368 by now, so the rule is drawn
        // at 361, just above the rating.
        CreateImageWidget(background_, columnX - 200.0f, columnY - 7.0f, 330.0f, 5.0f,
                          "BGrounds\\WhiteLine.tga");
        TextLabel* rating = CreateTextLabel(background_, columnX - 10.0f, columnY, 0.0f, 42.0f, kResultsFont,
                                            "[414]", kResultsGrey);
        if (rating != nullptr) {
            rating->textFlags = 0x12;
            FitLabelToText(rating);
        }
        ShowRatingStars(background_, GetStatsRating(*options), true, columnX + 10.0f, columnY);
        columnY += 75.6f;
    }
    // The first bonus car not yet released is released now.
    TextDatabase& texts = frontEnd_.Database;
    // Column 0 is no car: a row of 41 cells holds cars 1 to 40.
    const int32_t cars = texts.GetTable(kCareerCarTable).GetRow(1).CellCount();
    for (int32_t car = 1; car < cars; ++car) {
        // Row 6 holds the release condition and row 5 the released mark. Cars with another
        // condition or already released are passed over, and the break below limits a visit to one
        // car.
        if (texts.GetCell(kCareerCarTable, 6, car).GetInt() != kBonusCarCondition ||
            texts.GetCell(kCareerCarTable, 5, car).GetInt() != 0)
            continue;
        texts.GetCell(kCareerCarTable, 5, car).SetInt(1);
        awardedCar = car;
        for (const auto& [x, text, alignment] :
             {std::tuple{columnX - 10.0f, "[635]", 0x22u}, std::tuple{columnX + 10.0f, "[682]", 0x20u}}) {
            TextLabel* line =
                CreateTextLabel(background_, x, columnY, 0.0f, 30.0f, kResultsFont, text, kResultsGrey);
            if (line != nullptr) line->textFlags = alignment;
        }
        break;
    }
    // Made last so that the save covers the solved case, the adjusted reference total and the
    // released car.
    CreateSavingBox(this, MakeCareerSaver(frontEnd_));
}

// Places a label left and its number right of the column, then moves columnY down, so the order of
// calls sets the order on screen. The text is kept in the page's values, which gives the pointer
// passed on a string that lasts as long as the page; index must be 0 to 3.
void BonusPage::AddValueLine(const char* label, int32_t value, int32_t index) {
    values[index] = GroupedNumber(value);
    const struct {
        float x;
        const char* text;
        uint32_t flags;
    } parts[] = {{columnX - 10.0f, label, 0x12}, {columnX + 10.0f, values[index].c_str(), 0x10}};
    for (const auto& p : parts) {
        TextLabel* line =
            CreateTextLabel(background_, p.x, columnY, 0.0f, 30.0f, kResultsFont, p.text, kResultsGrey);
        if (line == nullptr) continue;
        line->textFlags = p.flags;
        FitLabelToText(line);
    }
    columnY += 42.0f;
}

// The focused widget is not asked for, as there is a single way on. Nothing is saved here because
// the constructor already started the saving box.
void BonusPage::OnKey(int32_t key, int32_t) {
    if (key != ui_key::kConfirm) return;
    PlaySound(0);
    FrontEnd& fe = frontEnd_;
    CreateCareerHubPage(fe.Root, fe);
    Widget::Destroy(this);
}

BonusPage* CreateBonusPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new BonusPage(parent, frontEnd);
}

}  // namespace bm
