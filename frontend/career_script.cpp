/*
 * Answers the mission scripts' career calls by reading and writing three shared objects: the
 * career data, the race setup and the game options. What the player sees goes through a CareerUi.
 * Choosing a location or starting a case works only while the setup's LocationState is 1, and only
 * records the choice for others to act on. ApplyScriptedFinish stands outside the class and ends
 * that state, after which both calls merely clear the selected location.
 */
#include "frontend/career_script.h"

#include <algorithm>
#include <cstdint>

#include "frontend/game_options.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "platform/random.h"
#include "platform/text/text_database.h"
#include "race/location_records.h"
#include "race/race_setup.h"

namespace bm {

namespace {

constexpr int32_t kCarClassRow = 4;
constexpr int32_t kCarForOpponentsRow = 7;
constexpr int32_t kCarMatchableRow = 59;

}  // namespace

void ApplyScriptedFinish(RaceSetup& setup, GameOptions& options, ScriptRaceResult result) {
    // Cleared first so that a None result cannot inherit the verdict of an earlier race;
    // MissionPassed then keeps its old value.
    setup.MissionPassedFixed = 0;
    if (setup.LocationState == 1) {
        setup.LocationState = 0;
        ++options.PlayerStats[kPlayerStatMissionStarts];
    }
    if (result == ScriptRaceResult::None) return;
    setup.MissionPassedFixed = 1;
    setup.MissionPassed = result == ScriptRaceResult::Success ? 1 : 0;
}

// A null ui is replaced by the do-nothing member noUi_, so the methods use ui_ without a test.
// Only the address of noUi_ is taken here, as that member is constructed after ui_.
CareerScript::CareerScript(MissionsCasesData& career, RaceSetup& setup, GameOptions& options, CareerUi* ui)
    : career_(career), setup_(setup), options_(options), ui_(ui != nullptr ? ui : &noUi_) {}

MissionDataFields& CareerScript::Fields() {
    return career_;
}

void CareerScript::DialogText(const char* text, int32_t n, int32_t m) {
    if (options_.GameValues[kGameOptDialogText] != 0) ui_->ShowDialogText(text, n, m);
}

void CareerScript::Requester(const std::vector<std::string>& texts, int32_t lastText, int32_t number,
                             bool small, RequesterAnswer answer) {
    ui_->ShowRequester(texts, lastText, number, small, answer);
}

void CareerScript::SelectLocation(int32_t location) {
    // Both selections are cleared before the state test, so a refused call or an unknown id leaves
    // nothing selected. What is stored later is the index, not the id: with location ids 5, 9 and
    // 12, asking for 9 stores 1.
    career_.SelectedLocation = -1;
    if (career_.RaceZones != nullptr) career_.RaceZones->selected = -1;
    if (setup_.LocationState != 1) return;
    for (size_t i = 0; i < career_.Locations.size(); ++i) {
        if (career_.Locations[i].LocationId != location) continue;
        career_.SelectedLocation = static_cast<int32_t>(i);
        career_.Locations[i].Marked = 1;
        if (LocationZoneSet* zones = career_.RaceZones; zones != nullptr) {
            zones->selected = career_.SelectedLocation;
            // Zones run parallel to Locations, but the list may be shorter.
            if (i < zones->zones.size()) zones->zones[i].marked = 1;
        }
        return;
    }
}

void CareerScript::StartCase(int32_t caseId, int32_t difficulty, bool carryOver) {
    career_.SelectedLocation = -1;
    // The fallback to index 0 below needs at least one record.
    if (setup_.LocationState != 1 || career_.Cases.empty()) return;
    // The case's record, or the first one.
    career_.PendingCase = std::max(career_.FindCaseIndex(caseId), 0);
    CaseRecord& record = career_.Cases[static_cast<size_t>(career_.PendingCase)];
    // Case 1 keeps its progress when it is started again; other cases begin anew.
    if (record.Id != 1) MissionsCasesData::ResetCaseProgress(record);
    career_.PendingDifficulty = std::clamp(difficulty, 0, 2);
    career_.CarryOver = carryOver ? 1 : 0;
    ui_->StoreCarPlacements();
}

bool CareerScript::IsCaseOpen(int32_t caseId) {
    return caseId >= 1 && static_cast<size_t>(caseId) <= career_.Cases.size() && career_.CanStartCase(caseId);
}

bool CareerScript::IsCaseDone(int32_t caseId) {
    if (caseId < 1 || static_cast<size_t>(caseId) > career_.Cases.size()) return false;
    // An id within the range may still have no record, hence the null test.
    const CaseRecord* record = career_.FindCase(caseId);
    return record != nullptr && record->Done();
}

// Draws random cars until one fits, passing over those already tried. Once all have been tried,
// one last draw is made and -1 returned if it fails too: with 3 cars and no match, that is round
// four. The limits apply to the candidate's class minus the own class, so -1 and 0 with own class
// 5 admit classes 4 and 5.
int32_t CareerScript::CarMatchingPlayerCar(int32_t car, int32_t lower, int32_t upper) {
    const TextDatabase& db = career_.Database();
    const int32_t cars = db.GetTable(kCareerCarTable).GetRow(1).CellCount() - 1;
    // Without a car column there is nothing to draw from.
    if (cars < 1) return -1;
    auto cell = [&](int32_t row, int32_t column) {
        return db.GetCell(kCareerCarTable, row, column).GetInt();
    };
    const int64_t ownClass = cell(kCarClassRow, car);
    std::vector<uint8_t> tried(static_cast<size_t>(cars) + 1, 0);
    int32_t triedCount = 0;
    for (;;) {
        const bool lastRound = triedCount >= cars;
        int32_t x = 0;
        do {
            x = static_cast<int32_t>(Random() % static_cast<uint32_t>(cars)) + 1;
        } while (!lastRound && tried[static_cast<size_t>(x)] != 0);
        if (tried[static_cast<size_t>(x)] == 0) {
            tried[static_cast<size_t>(x)] = 1;
            ++triedCount;
        }
        const int64_t difference = cell(kCarClassRow, x) - ownClass;
        if (x != car && lower <= difference && difference <= upper && cell(1, x) != 0 &&
            cell(kCarForOpponentsRow, x) != 0 && cell(kCarMatchableRow, x) == 1)
            return x;
        if (lastRound) return -1;
    }
}

bool CareerScript::StolenCar(int32_t slot) {
    return slot >= 1 && slot <= kGarageSlotCount && options_.StolenCars[slot - 1] != 0;
}

void CareerScript::SetStolenCar(int32_t slot, bool stolen) {
    if (slot >= 1 && slot <= kGarageSlotCount) options_.StolenCars[slot - 1] = stolen ? 1 : 0;
    setup_.StolenListChanged = 1;
}

int32_t CareerScript::CarToSteal(int32_t slot) {
    return slot >= 1 && slot <= kGarageSlotCount ? options_.CarsToSteal[slot - 1] : 0;
}

void CareerScript::SetNextMissionCarSlot(int32_t slot) {
    options_.NextMissionCarSlot = slot;
}

int32_t CareerScript::NextMissionCarSlot() {
    return options_.NextMissionCarSlot;
}

void CareerScript::AddDamageBonus(int32_t amount) {
    options_.PlayerStats64[kPlayerStat64DamageBonus] += amount;
    // Adding in 64 bits lets the clamp work: 2147483000 plus 1000 stops at 2147483647 instead of
    // overflowing.
    setup_.DamageBonus =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{setup_.DamageBonus} + amount, INT32_MIN, INT32_MAX));
}

void CareerScript::SetWaypointRecord(int32_t value) {
    options_.PlayerStats[kPlayerStatWaypointRecord] = value;
}

int32_t CareerScript::WaypointRecord() {
    return options_.PlayerStats[kPlayerStatWaypointRecord];
}

}  // namespace bm
