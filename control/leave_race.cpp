/*
 * Hands control from the race back to the front end. The leaving and menu handlers set flags in
 * the shared race menu record, silence the sound levels and store the display settings before any
 * event is posted, so the receiver finds them complete. ReportBadDisc only silences and posts.
 * LeaveRace also latches a request in the race state, which keeps its full sequence from running
 * twice.
 */
#include "control/leave_race.h"

#include <algorithm>

#include "camera/render_view.h"
#include "control/race_session.h"
#include "platform/config.h"
#include "platform/text/text_database.h"
#include "race/race_info.h"
#include "race/race_interfaces.h"
#include "race/race_menu_state.h"
#include "race/race_state.h"

namespace bm {
namespace {

// Millibels are hundredths of a decibel, so this is -100 dB.
constexpr int32_t kSilentMillibels = -10000;

void Post(const RaceLeaveLinks& links, const char* event, int32_t argument) {
    if (links.Events != nullptr) links.Events->PostEvent(event, argument);
}

// A cell the database has; null when the table, row or column is missing
// (the shared empty cell is never written).
DbCell* ExistingCell(const RaceLeaveLinks& links, int32_t row) {
    if (links.Database == nullptr) return nullptr;
    DbCell& cell = links.Database->GetCell(kRaceEventTable, row, kRaceEventColumn);
    return cell.IsEmptyCell() ? nullptr : &cell;
}

// The view as the player leaves it, with the first player's camera mode;
// the front end takes it into the game options before it handles the event.
void StoreDisplaySettings() {
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.StoredDisplay = menu.Display;
    menu.StoredDisplay.CameraView = CameraSetting[0];
    menu.DisplayStored = 1;
}

// The common part of the menu and lost-controller handlers.
void HandOver(const RaceLeaveLinks&) {
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.MenuOverRace = 1;
    // The music is muted here as well, whereas LeaveRace leaves it as it is.
    SilenceRace(true);
    menu.LoadState = 0;
    StoreDisplaySettings();
}

}  // namespace

RaceLeaveLinks LeaveLinksOf(const RaceSession& session) {
    return RaceLeaveLinks{session.Events, session.Database};
}

// The former levels are overwritten and not kept, so the sound comes back only once the levels are
// set again.
void SilenceRace(bool withMusic) {
    SoundLevels.SoundMuted = true;
    SoundLevels.EffectLevel = 0.0f;
    SoundLevels.WorldSoundLevel = 0.0f;
    SoundLevels.SpeakerMillibels = kSilentMillibels;
    SoundLevels.HudSoundMillibels = kSilentMillibels;
    SoundLevels.StreamMillibels = kSilentMillibels;
    if (withMusic) {
        SoundLevels.MusicMuted = true;
        SoundLevels.MusicLevel = 0.0f;
    }
}

void LeaveRace(const RaceLeaveLinks& links, const CarPartsList<const CarScriptFields>& cars) {
    RaceMenuState& menu = CurrentRaceMenuState();
    RaceState& state = CurrentRaceState();
    menu.MenuOverRace = 1;
    // The menu flag above is set on every call. The rest must run once, or the event would be
    // posted again.
    if (state.LeaveRequest != 0) return;
    SilenceRace(false);
    if (state.RaceMode == kModeTraining) {
        if (cars.PlayerCar() >= 0 && cars.PlayerCar() < kMaxCars) {
            // Lap counts the lap being driven, so a player in lap 4 has finished 3. The floor of 0
            // covers a car that has not begun its first lap.
            if (DbCell* cell = ExistingCell(links, kTrainingResultRow))
                cell->SetInt(std::max(cars[cars.PlayerCar()].Lap - 1, 0));
        }
    }
    state.LeaveRequest = 1;
    menu.LoadState = 0;
    // The text is in the database before the event of the same name is posted.
    if (DbCell* cell = ExistingCell(links, kRaceEventTextRow)) cell->SetText("QuitRace");
    StoreDisplaySettings();
    Post(links, "QuitRace", 0);
}

void OpenInRaceMenu(const RaceLeaveLinks& links) {
    RaceMenuState& menu = CurrentRaceMenuState();
    menu.InRaceMenu = 1;
    menu.MapViewReturn = 1;
    HandOver(links);
}

void OpenEngineMenu(const RaceLeaveLinks& links, int32_t value) {
    CurrentRaceMenuState().InRaceMenu = 0;
    HandOver(links);
    Post(links, "EngineMenu", value);
}

void LeaveLostDefaultPort(const RaceLeaveLinks& links) {
    HandOver(links);
    Post(links, "LostDefaultPort", 0);
}

void LeaveLostPort(const RaceLeaveLinks& links, int32_t controller) {
    HandOver(links);
    Post(links, "LostPort", controller);
}

void ReportBadDisc(const RaceLeaveLinks& links) {
    SilenceRace(false);
    Post(links, "BadDisc", 0);
}

}  // namespace bm
