#pragma once
// The career behind the mission scripts' "MissionData": the career data,
// the game options and the race setup, and the front end's dialog texts,
// requester boxes and stored car placements (the menu pages build those;
// until then a CareerUi stands in for them).
//
// Thread rule: main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "script/mission_data_class.h"
#include "script/trigger_system.h"

namespace bm {

class MissionsCasesData;
class RaceSetup;
struct GameOptions;

// The parts of the front end the career scripts reach.
class CareerUi {
public:
    virtual ~CareerUi() = default;
    virtual void ShowDialogText(const char* /*text*/, int32_t /*n*/, int32_t /*m*/) {}
    // The box shows the texts; when the player picks one, answer.Pick(index).
    virtual void ShowRequester(const std::vector<std::string>& /*texts*/, int32_t /*lastText*/,
                               int32_t /*number*/, bool /*small*/, RequesterAnswer /*answer*/) {}
    // The current cars' positions become the setup's start placements.
    virtual void StoreCarPlacements() {}
};

// The front end's part of a race its script ended (RaceInfos:FinishRace):
// with a result the setup's MissionPassed is the script's and is kept by the
// results (MissionPassedFixed); without one the results decide. A setup in
// locations mode leaves it, and the player statistics count one more race
// start.
void ApplyScriptedFinish(RaceSetup& setup, GameOptions& options, ScriptRaceResult result);

class CareerScript final : public CareerScriptHost {
public:
    CareerScript(MissionsCasesData& career, RaceSetup& setup, GameOptions& options, CareerUi* ui);

    MissionDataFields& Fields() override;
    void DialogText(const char* text, int32_t n, int32_t m) override;
    void Requester(const std::vector<std::string>& texts, int32_t lastText, int32_t number, bool small,
                   RequesterAnswer answer) override;
    void SelectLocation(int32_t location) override;
    void StartCase(int32_t caseId, int32_t difficulty, bool carryOver) override;
    bool IsCaseOpen(int32_t caseId) override;
    bool IsCaseDone(int32_t caseId) override;
    int32_t CarMatchingPlayerCar(int32_t car, int32_t lower, int32_t upper) override;
    bool StolenCar(int32_t slot) override;
    void SetStolenCar(int32_t slot, bool stolen) override;
    int32_t CarToSteal(int32_t slot) override;
    void SetNextMissionCarSlot(int32_t slot) override;
    int32_t NextMissionCarSlot() override;
    void AddDamageBonus(int32_t amount) override;
    void SetWaypointRecord(int32_t value) override;
    int32_t WaypointRecord() override;

private:
    MissionsCasesData& career_;
    RaceSetup& setup_;
    GameOptions& options_;
    CareerUi* ui_;
    CareerUi noUi_;
};

}  // namespace bm
