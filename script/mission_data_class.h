#pragma once
// The career as the mission scripts see it: the global "MissionData", a
// read-only view of the career's script-visible values with the functions
// of the class "MissionsCasesData" (dialog texts and requester boxes, start
// locations and cases, the list of stolen cars, a few career values of the
// game options). The functions check their argument counts exactly and do
// nothing (or return nil) on a mismatch; they reach the career through the
// host the front end hands the trigger system.
//
// Thread rule: main thread only; a requester's answer comes from the front
// end's event handling.

#include <cstdint>
#include <string>
#include <vector>

namespace bm {

class TriggerSystem;
struct LuaBinding;

// The values the scripts read as fields of "MissionData".
struct MissionDataFields {
    int32_t Mission = 0;  // current mission (a column of the mission table)
    int32_t Difficulty = 0;
    int32_t OppStrength = 65;  // the difficulty's default opponent strength
    int32_t Case = 0;          // id of the current case
    int32_t StartCarIndex = -1;
    char ScenarioName[64] = "undefined";
    int32_t StartLocation = 0;       // waypoint route (1-based) of the current location
    int32_t StartLocationIndex = 0;  // the current location
    int32_t Language = 0;
    int32_t NumCollectables = 0;
    uint8_t MadCopFlag = 0;
};

inline constexpr int32_t kStolenCarSlots = 42;  // slots 1 ... 42

// A requester's way back: the player's pick calls the script's callback,
// unless the mission script state it belongs to was replaced meanwhile.
class RequesterAnswer {
public:
    RequesterAnswer() = default;
    RequesterAnswer(TriggerSystem* system, uint64_t stateGeneration, int32_t reference)
        : system_(system), generation_(stateGeneration), reference_(reference) {}
    // Calls the callback with the picked index (protected; an error is
    // dropped) and releases it. Once only; nothing for a replaced state.
    void Pick(int32_t index);
    bool Pending() const { return system_ != nullptr; }

private:
    TriggerSystem* system_ = nullptr;
    uint64_t generation_ = 0;
    int32_t reference_ = -1;
};

// What the scripts reach of the career, the game options and the front end.
class CareerScriptHost {
public:
    virtual ~CareerScriptHost() = default;
    virtual MissionDataFields& Fields() = 0;
    // A dialog text box (when the dialog-text option is on).
    virtual void DialogText(const char* text, int32_t n, int32_t m) = 0;
    // A requester box of the texts; `lastText` is the index of the last one.
    virtual void Requester(const std::vector<std::string>& texts, int32_t lastText, int32_t number,
                           bool small, RequesterAnswer answer) = 0;
    virtual void SelectLocation(int32_t location) = 0;
    virtual void StartCase(int32_t caseId, int32_t difficulty, bool carryOver) = 0;
    virtual bool IsCaseOpen(int32_t caseId) = 0;
    virtual bool IsCaseDone(int32_t caseId) = 0;
    // A random car of a class near the car's, or -1.
    virtual int32_t CarMatchingPlayerCar(int32_t car, int32_t lower, int32_t upper) = 0;
    // Slots 1 ... 42.
    virtual bool StolenCar(int32_t slot) = 0;
    virtual void SetStolenCar(int32_t slot, bool stolen) = 0;  // slot 0: only marks the list changed
    virtual int32_t CarToSteal(int32_t slot) = 0;
    virtual void SetNextMissionCarSlot(int32_t slot) = 0;
    virtual int32_t NextMissionCarSlot() = 0;
    virtual void AddDamageBonus(int32_t amount) = 0;
    virtual void SetWaypointRecord(int32_t value) = 0;
    virtual int32_t WaypointRecord() = 0;
};

// The class table: the fields, read-only, and the functions.
LuaBinding* MissionDataClass();

// Publishes the host's fields as the global "MissionData" (read-only) and
// makes the host the one the functions reach. False without a state.
[[nodiscard]] bool PublishMissionData(TriggerSystem& system, CareerScriptHost& host);

}  // namespace bm
