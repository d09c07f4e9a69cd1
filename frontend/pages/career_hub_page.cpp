/*
 * Builds the home page of a running career, carries out the player's choice on it and starts a
 * case's current mission. The constructor formats statistics, checks for a damage release, then
 * lays out the menu column and the rating lines; OnKey opens the chosen page and destroys the hub.
 * What the next page needs travels in the shared FrontEnd: the setup's mode and car and the
 * career's current case are written before that page is created. StartCurrentMission uses the same
 * state to choose between the hub, the car page and the loading page, with LoadCareerMission
 * running the script for the last.
 */
#include "frontend/pages/career_hub_page.h"

#include <algorithm>
#include <memory>

#include "frontend/data_lists.h"
#include "frontend/front_end.h"
#include "frontend/game_options.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "frontend/page_operations.h"
#include "frontend/pages/car_class_page.h"
#include "frontend/pages/career_menu_page.h"
#include "frontend/pages/case_overview_page.h"
#include "frontend/pages/garage_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/results_table.h"
#include "frontend/pages/scenery_selection_page.h"
#include "frontend/ui/animators.h"
#include "frontend/ui/buttons.h"
#include "frontend/ui/decorations.h"
#include "frontend/ui/frame_box.h"
#include "frontend/ui/image_widgets.h"
#include "frontend/ui/settings_list.h"
#include "frontend/ui/ui_input.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"

namespace bm {

namespace {

constexpr const char* kRatingFont = "Fonts\\VecFontNu.vtf";
constexpr uint32_t kRatingColour = 0xFFC8C8C8u;

// Back from the game options: the hub again.
class HubReturn final : public PageReturn {
public:
    // Holds the FrontEnd and not the hub, because the hub is destroyed as soon as the list that
    // owns this object has been created.
    explicit HubReturn(FrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    // Both arguments are ignored, so a new hub is built whatever the closing list reports.
    void Run(Widget*, bool) override { CreateCareerHubPage(frontEnd_.Root, frontEnd_); }

private:
    FrontEnd& frontEnd_;
};

// These are formatted before the release check and the menu column; kHubStatsAfter follows once
// the column stands, still ahead of the rating lines.
constexpr int32_t kHubStatsBefore[] = {8, 9, 12, 13, 15, 6, 7, 17, 18, 19};
constexpr int32_t kHubStatsAfter[] = {3, 4};

// The case table's rows that StartCurrentMission reads.
constexpr int32_t kCaseScenarioRow = 15;
// A cell of 0 names no location; StartCurrentMission then derives one from kCaseScenarioRow.
constexpr int32_t kCaseStartLocationRow = 20;
constexpr int32_t kCaseCarChoiceRow = 25;  // not 0: the player chooses the car first

}  // namespace

// Returned by reference, so a caller can also write the total; the reference is good only as long
// as the options object lives.
int64_t& RunningTotal(GameOptions& options) {
    return options.PlayerStats64[kPlayerStat64DamageCaused];
}

int64_t& ReferenceTotal(GameOptions& options) {
    return options.PlayerStats64[kPlayerStat64DamageCausedMission];
}

// Integer division throughout, so the rating is cut and not rounded. Example: a distance of 500
// gives 5000, damage of 20000 outside the counted races gives the divisor 2000, and 5000 / 2000 is
// shown as 2.
int32_t GetStatsRating(const GameOptions& options) {
    const auto distance = static_cast<int64_t>(options.PlayerStatsFloat[3] * 10.0f);
    // In unsigned arithmetic, so that no difference overflows.
    const auto difference =
        static_cast<int64_t>(static_cast<uint64_t>(options.PlayerStats64[kPlayerStat64DamageCaused]) -
                             static_cast<uint64_t>(options.PlayerStats64[kPlayerStat64DamageCausedMission]));
    // Less than 20 damage, or a reference total above the running one, ends at the divisor 1,
    // which also keeps the division below from dividing by zero.
    const int64_t divisor = std::max<int64_t>(difference / 10, 1);
    // The cap at 10 is applied in 64 bits, before the cast, so a huge quotient cannot be cut to a
    // wrong 32-bit value.
    return static_cast<int32_t>(std::min<int64_t>(distance / divisor, 10));
}

// Adding half the denominator rounds to the nearest whole rating: 7 of 20 gives (70 + 10) / 20 =
// 4, where plain division would give 3. The product is taken in 64 bits so that ten times a large
// count does not overflow.
int32_t ShareRating(int32_t numerator, int32_t denominator) {
    if (denominator < 1) return 0;
    return static_cast<int32_t>((10 * int64_t{numerator} + denominator / 2) / denominator);
}

// The order matters: the release check comes before the garage test, so that a release made on
// this visit already counts when the column is built. Career and options may both be missing; the
// page still opens, with 0 for the ratings that need them.
CareerHubPage::CareerHubPage(Widget* parentIn, FrontEnd& frontEnd) : MenuPage(parentIn), frontEnd_(frontEnd) {
    layout = drawn = {0.0f, 0.0f, 1280.0f, 720.0f};
    frontEnd_.Setup.Mode = 0;
    frontEnd_.FrontEndMode = 4;
    BackgroundDesc desc;
    desc.title = "[262]";
    background = CreateBackground(this, desc, true);
    bar = CreateTitleBar(this, 1110.0f, 180.0f);
    auto* scroll = new TitleScrollAnimator;
    scroll->rate = 0.15f;
    // The bar takes over the animator only when the call succeeds; on null it still belongs to
    // this constructor and must be deleted here.
    if (bar->AddPartAnimator(scroll, 0) == nullptr) delete scroll;
    titleBar = bar;
    for (const int32_t statistic : kHubStatsBefore)
        FormatFrontEndStat(frontEnd_, statistic);
    MissionsCasesData* career = frontEnd_.Career.get();
    GameOptions* options = frontEnd_.Options.get();
    // A total of exactly 1000000 is enough. Once case 41 is released the event is no longer sent
    // from here, so later visits skip it.
    if (career != nullptr && options != nullptr && !career->IsCaseReleased(kDamageReleaseCase) &&
        RunningTotal(*options) >= kDamageReleaseTotal)
        career->UpdateReleases(kDamageReleaseEvent);

    // The column: free ride and cases, the garage once case 5 is released,
    // then the settings, the options and the way back.
    const bool garage = career != nullptr && career->IsCaseReleased(5);
    float y = 180.0f;
    AddMenuEntry(*this, career_hub::kFreeRide, "[261]", "[432]", 1110.0f, y);
    y = 216.0f;
    AddMenuEntry(*this, career_hub::kCases, "[260]", "[435]", 1110.0f, y);
    if (garage) {
        y = 252.0f;
        AddMenuEntry(*this, career_hub::kGarage, "[412]", "[439]", 1110.0f, y);
    }
    // Here y is still the position of the last entry placed, so the lower entries move up when the
    // garage is absent: settings stand at 252 + 72 = 324 with it and at 216 + 72 = 288 without.
    y += 72.0f;
    AddMenuEntry(*this, career_hub::kSettings, "[122]", "[438]", 1110.0f, y);
    y += 36.0f;
    AddMenuEntry(*this, career_hub::kOptions, "[5]", "[433]", 1110.0f, y);
    y += 72.0f;
    AddMenuEntry(*this, career_hub::kCareerMenu, "[3]", nullptr, 1110.0f, y);
    if (root != nullptr && root->input != nullptr) root->input->SetFocus(focusSlot, this);

    for (const int32_t statistic : kHubStatsAfter)
        FormatFrontEndStat(frontEnd_, statistic);
    TextLabel* right =
        CreateTextLabel(background, 1110.0f, 111.0f, 0.0f, 36.0f, kRatingFont, "[441]", kRatingColour);
    if (right != nullptr) {
        right->textFlags = 0x12;
        FitLabelToText(right);
    }
    CreateTextLabel(background, 470.0f, 111.0f, 0.0f, 36.0f, kRatingFont, "[440]", kRatingColour);
    CreateImageWidget(this, 470.0f, 184.0f, 330.0f, 5.0f, "BGrounds\\WhiteLine.tga");

    // R races recorded, F of them in case 1, S missions started outside it.
    const int32_t r = options != nullptr ? options->PlayerStats[kPlayerStatRaces] : 0;
    const int32_t f = options != nullptr ? options->PlayerStats[kPlayerStatCaseOneRaces] : 0;
    const int32_t s = options != nullptr ? options->PlayerStats[kPlayerStatMissionStarts] : 0;
    // The four lines are the case rating, races per mission start, the share of races driven in
    // case 1, and the statistics rating. Example: 20 races, 5 of them in case 1, and 25 mission
    // starts give (200 + 12) / 25 = 8 and (50 + 10) / 20 = 3.
    const int32_t values[4] = {career != nullptr ? career->GetCaseRating() : 0, ShareRating(r, s),
                               ShareRating(f, r), options != nullptr ? GetStatsRating(*options) : 0};
    const char* labels[4] = {"[418]", "[415]", "[416]", "[414]"};
    for (int32_t i = 0; i < 4; ++i)
        AddRatingLine(labels[i], values[i]);
    // Four lines have moved ratingY from 210 to 512.4; the extra 36 sets the mean apart at 548.4.
    ratingY += 36.0f;
    // The 2 rounds the mean to the nearest: 7, 8, 3 and 5 give 25 / 4 = 6. Widening the first
    // value makes the whole sum 64-bit.
    AddRatingLine("[417]",
                  static_cast<int32_t>((int64_t{values[0]} + values[1] + values[2] + values[3] + 2) / 4));
    // AddRatingLine has already stepped ratingY on to 624, so the rule lands at 529, just above
    // the mean and below the fourth line.
    CreateImageWidget(this, 470.0f, ratingY - 95.0f, 330.0f, 5.0f, "BGrounds\\WhiteLine.tga");
}

// Draws at the current ratingY and then moves it down, so the order of the calls is the order on
// the screen and in ratings.
void CareerHubPage::AddRatingLine(const char* label, int32_t value) {
    TextLabel* line =
        CreateTextLabel(background, ratingX, ratingY, 0.0f, 36.0f, kRatingFont, label, kRatingColour);
    if (line != nullptr) {
        line->textFlags = 0x10;
        FitLabelToText(line);
    }
    ShowRatingStars(background, value, true, ratingX, ratingY + 31.0f);
    // The bound keeps a sixth line from writing past the array; it would still be drawn.
    if (ratingCount_ < 5) ratings[ratingCount_++] = value;
    ratingY += 75.6f;
}

// The menu step runs first, so the switch below acts on the item that is current after this key.
// Branches that leave create the next page before they destroy this one, and touch no member
// afterwards.
void CareerHubPage::OnKey(int32_t key, int32_t slot) {
    StepMenuWithTitleBar(*this, bar, key, slot);
    FrontEnd& frontEnd = frontEnd_;
    Widget* const rootPage = frontEnd.Root;
    if (key == ui_key::kCancel) {
        CreateCareerMenuPage(rootPage, frontEnd);
        Widget::Destroy(this);
        return;
    }
    if (key != ui_key::kConfirm || currentItem == nullptr) return;
    switch (currentItem->id) {
        case career_hub::kFreeRide: {
            // The free ride is case 1's drive; without a mission nothing
            // starts (the case is current all the same).
            MissionsCasesData* career = frontEnd.Career.get();
            const int32_t index = career != nullptr ? career->FindCaseIndex(1) : -1;
            if (index < 0) return;
            career->CurrentCaseIndex = index;
            career->Difficulty = 1;
            const CaseRecord& freeRide = career->Cases[static_cast<size_t>(index)];
            if (freeRide.MissionCount() < 1) return;
            PlaySound(0);
            // A negative car means the case prescribes none, and the setup keeps the car it has.
            if (freeRide.ChosenCar >= 0) {
                frontEnd.Setup.ChosenCar = freeRide.ChosenCar;
                career->StartCarIndex = freeRide.ChosenCar;
            }
            frontEnd.Setup.Mode = 1;
            CreateScenerySelectionPage(rootPage, frontEnd);
            Widget::Destroy(this);
            break;
        }
        case career_hub::kCases:
            PlaySound(0);
            frontEnd.Setup.Mode = 0;
            CreateCaseOverviewPage(rootPage, frontEnd);
            Widget::Destroy(this);
            break;
        case career_hub::kOptions:
            // The list takes the options by reference, so without them the key does nothing and
            // the hub stays open.
            if (frontEnd.Options == nullptr) return;
            PlaySound(0);
            CreateGameOptionsList(rootPage, *frontEnd.Options, std::make_unique<HubReturn>(frontEnd));
            Widget::Destroy(this);
            break;
        case career_hub::kCareerMenu:
            PlaySound(2);
            CreateCareerMenuPage(rootPage, frontEnd);
            Widget::Destroy(this);
            break;
        case career_hub::kSettings:
            if (frontEnd.Options == nullptr) return;
            PlaySound(0);
            CreateHubSettingsList(rootPage, *frontEnd.Options, frontEnd.Career.get(),
                                  std::make_unique<HubReturn>(frontEnd));
            Widget::Destroy(this);
            break;
        case career_hub::kGarage:
            PlaySound(0);
            CreateGaragePage(rootPage, frontEnd);
            Widget::Destroy(this);
            break;
        default:
            break;
    }
}

CareerHubPage* CreateCareerHubPage(Widget* parent, FrontEnd& frontEnd) {
    if (parent == nullptr) return nullptr;
    return new CareerHubPage(parent, frontEnd);
}

// The three pointers are dereferenced for the context and must exist; the script interface is
// handed on as a pointer and is not checked here. True means that LoadMission was run.
bool LoadCareerMission(FrontEnd& frontEnd, bool carryOver) {
    if (frontEnd.Career == nullptr || frontEnd.Options == nullptr || frontEnd.Triggers == nullptr)
        return false;
    LoadMission(MissionContext{*frontEnd.Career, frontEnd.Setup, *frontEnd.Options, *frontEnd.Triggers,
                               frontEnd.Language, frontEnd.ScriptUi.get()},
                carryOver);
    return true;
}

// The asking page is destroyed last on each path, after its successor exists.
void StartCurrentMission(Widget* page, FrontEnd& frontEnd) {
    MissionsCasesData* career = frontEnd.Career.get();
    CaseRecord* record = career != nullptr ? career->CurrentCase() : nullptr;
    Widget* const rootPage = frontEnd.Root;
    if (record == nullptr || record->MissionCount() <= 0) {
        CreateCareerHubPage(rootPage, frontEnd);
        Widget::Destroy(page);
        return;
    }
    // What the steps below read of the case before the free drive may make
    // another case current.
    const int32_t caseId = record->Id;
    const int32_t chosenCar = record->ChosenCar;
    const TextDatabase& texts = career->Database();
    frontEnd.Setup.Mode = 0;
    if (record->CurrentMission == 0 && !record->Done()) {
        // First the drive to the case's start location.
        int32_t location = texts.GetCell(kCareerCaseTable, kCaseStartLocationRow, caseId).GetInt();
        // Without a start location the scenario decides: 2 gives location 31, any other value 32.
        if (location == 0)
            location = texts.GetCell(kCareerCaseTable, kCaseScenarioRow, caseId).GetInt() == 2 ? 31 : 32;
        career->CurrentLocation = location;
        career->BuildLocationList();
        const int32_t freeDrive = career->FindCaseIndex(1);
        if (freeDrive >= 0) {
            career->CurrentCaseIndex = freeDrive;
            career->Difficulty = 1;
            // The free drive starts again from its first mission, whatever was driven in it
            // before.
            career->Cases[static_cast<size_t>(freeDrive)].CurrentMission = 0;
        }
        frontEnd.Setup.Mode = 1;
    }
    // This is the car of the case that was asked for, so the drive to its start location uses it
    // too.
    if (chosenCar >= 0) {
        frontEnd.Setup.ChosenCar = chosenCar;
        career->StartCarIndex = chosenCar;
    }
    // A case that lets the player choose the car: the car page, with the
    // cars the case allows, starts the mission once a car is chosen.
    if (texts.GetCell(kCareerCaseTable, kCaseCarChoiceRow, caseId).GetInt() != 0) {
        // The record still points at the asked case even when the free drive has become current,
        // so the filter is that case's own.
        CreateCarClassPage(rootPage, frontEnd, &record->CarFilter, false);
        Widget::Destroy(page);
        return;
    }
    // Loads whichever case is current by now, which is case 1 when the drive to the start location
    // comes first.
    const bool loaded = LoadCareerMission(frontEnd, false);
    if (loaded) {
        CreateLoadingPage(rootPage, frontEnd);
    } else {
        CreateCareerHubPage(rootPage, frontEnd);
    }
    Widget::Destroy(page);
}

}  // namespace bm
