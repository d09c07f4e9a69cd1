/*
 * Queues named events for the front end and answers each by opening a page or changing race state.
 * Posting only appends to the current front end's queue; the main loop later drains it through the
 * dispatcher, which compares names without regard to case. The end of a race takes the longest
 * path: sound is silenced, the location zones are kept, and then a choice is made that also
 * changes the career and the race setup before the matching page is created. That choice uses up
 * the pending case, so it must run once for each finished race.
 */
#include "frontend/front_end_events.h"

#include "frontend/apply_options.h"
#include "frontend/front_end.h"
#include "frontend/location_zones.h"
#include "frontend/mission_loader.h"
#include "frontend/pages/career_hub_page.h"
#include "frontend/pages/engine_menu_page.h"
#include "frontend/pages/loading_page.h"
#include "frontend/pages/race_results_page.h"
#include "frontend/pages/video_pages.h"
#include "frontend/ui/ui_root.h"
#include "frontend/ui/widget.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "script/script_sounds.h"

namespace bm {

void PostFrontEndEvent(const char* name, int32_t argument) {
    if (CurrentFrontEnd == nullptr) return;
    // A null name is queued as an empty string, which matches no branch of the dispatcher and so
    // is only logged.
    CurrentFrontEnd->Events.push_back(FrontEndEvent{name != nullptr ? name : "", argument});
}

void FrontEndEventSink::ApplyOptions(bool skipSound) {
    if (CurrentFrontEnd != nullptr && CurrentFrontEnd->Options != nullptr)
        bm::ApplyOptions(*CurrentFrontEnd->Options, CurrentFrontEnd->Setup, skipSound);
}

bool NotifyLoadingPage(UiRoot* root) {
    if (root == nullptr || root->topWidget == nullptr) return false;
    Widget* page = root->topWidget->FindById(kLoadingPageId, root->topWidget);
    if (page == nullptr) return false;
    page->OnNotify(0);
    return true;
}

void ContinueRaceAction::Run(int32_t, Widget*) {
    // ResumeAction is a reference to the shared race menu state, so this write reaches race
    // control directly. The answer is ignored.
    frontEnd_->ResumeAction = 1;
}

AfterRace ChooseAfterRace(FrontEnd& frontEnd) {
    MissionsCasesData* career = frontEnd.Career.get();
    // 1. A case the free drive started.
    if (career != nullptr && career->PendingCase >= 0 &&
        static_cast<size_t>(career->PendingCase) < career->Cases.size()) {
        // The case becomes current even when it turns out below to have no missions. The index is
        // cleared only after the record is looked up with it, and clearing it keeps the next
        // race's end from starting the same case again.
        career->CurrentCaseIndex = career->PendingCase;
        CaseRecord& record = career->Cases[static_cast<size_t>(career->PendingCase)];
        career->Difficulty = career->PendingDifficulty;
        career->PendingCase = -1;
        if (record.MissionCount() <= 0) return AfterRace::CareerHub;
        record.CurrentMission = 0;
        // The mode set here decides where the new mission's race leads when it ends: if it is
        // still 1 by then (case Id 1), the hub follows; if still 0, the results.
        frontEnd.Setup.Mode = record.Id == 1 ? 1 : 0;
        if (frontEnd.Options != nullptr && frontEnd.Triggers != nullptr) {
            // The flag is up only while LoadMission runs. Without options or triggers the load is
            // skipped, yet the page returned below is the same, since it depends on the case Id
            // alone.
            career->MadCopFlag = 1;
            LoadMission(MissionContext{*career, frontEnd.Setup, *frontEnd.Options, *frontEnd.Triggers,
                                       frontEnd.Language, frontEnd.ScriptUi.get()},
                        career->CarryOver != 0);
            career->MadCopFlag = 0;
        }
        return record.Id == 1 ? AfterRace::PostRaceTransition : AfterRace::LoadingPage;
    }
    // This also drops an index outside the case list: with 5 cases, a pending 7 fails the range
    // check above, is cleared here, and the mode decides.
    if (career != nullptr) career->PendingCase = -1;
    // 3. By the mode of the race that ended.
    switch (frontEnd.Setup.Mode) {
        case 1:
            return AfterRace::CareerHub;
        case 4:
            return AfterRace::GameGoal;
        default:
            return AfterRace::Results;
    }
}

namespace {

void LostController(FrontEnd& frontEnd, int32_t source) {
    ContinueRaceAction message(frontEnd);
    message.lines = {"[79]"};
    message.lastLine = 0;
    message.inputSource = source;
    CreateMessageBox(frontEnd.Root, &message);
}

void QuitRace(FrontEnd& frontEnd) {
    MuteAllSound(true);
    StopAllSpeakers();
    // The zones go to the career before ChooseAfterRace, which may switch the current case and
    // load another mission into it.
    if (frontEnd.Career != nullptr) KeepLocationZones(frontEnd.LocationZones, *frontEnd.Career);
    switch (ChooseAfterRace(frontEnd)) {
        case AfterRace::LoadingPage:
            CreateLoadingPage(frontEnd.Root, frontEnd);
            break;
        case AfterRace::PostRaceTransition:
            CreatePostRaceTransitionPage(frontEnd.Root, frontEnd);
            break;
        case AfterRace::GameGoal:
            CreateGameGoalVideoPage(frontEnd.Root, frontEnd);
            break;
        case AfterRace::CareerHub:
            CreateCareerHubPage(frontEnd.Root, frontEnd);
            break;
        case AfterRace::Results:
            CreateResultsPage(frontEnd.Root, frontEnd);
            break;
    }
}

}  // namespace

void DispatchFrontEndEvent(FrontEnd& frontEnd, const std::string& name, int32_t argument) {
    LogLine("FrontEndEvent: %s(%d)\n", name.c_str(), argument);
    if (EqualsNoCase(name, "LostPort")) {
        LostController(frontEnd, argument);
    } else if (EqualsNoCase(name, "LostDefaultPort")) {
        LostController(frontEnd, 0);
    } else if (EqualsNoCase(name, "BadDisc")) {
        CreateBadDiscPage(frontEnd.Root, frontEnd);
    } else if (EqualsNoCase(name, "LoadReadyRace")) {
        NotifyLoadingPage(frontEnd.Ui.get());
    } else if (EqualsNoCase(name, "EngineMenu")) {
        // The page gets the flag inverted, so it must be read before the next line clears it; one
        // map view affects one opening of the menu.
        CreateEngineMenuPage(frontEnd.Root, frontEnd, !frontEnd.FromMapView);
        frontEnd.FromMapView = false;
        CloseDialogTextBoxes(frontEnd.Ui.get());
    } else if (EqualsNoCase(name, "QuitRace")) {
        QuitRace(frontEnd);
    }
}

}  // namespace bm
