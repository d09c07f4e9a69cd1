/*
 * Turns the career's current mission into a filled race setup. LoadMission picks the mission from
 * the current case, runs its Lua scripts in a fresh trigger state, lays down default setup values,
 * lets the script's start parameters replace them, and then brings the result into range. Cars
 * carried over from the last race are put in after that, on top of the finished slots.
 * StartFirstCase prepares the career's first case and its location list before it goes the same
 * way. Scripts that do not run are logged and loading goes on.
 */
#include "frontend/mission_loader.h"

#include <strings.h>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "frontend/career_script.h"
#include "frontend/game_options.h"
#include "frontend/missions_cases_data.h"
#include "platform/log.h"
#include "platform/text/text_database.h"
#include "race/race_setup.h"
#include "script/mission_data_class.h"
#include "script/start_params.h"
#include "script/trigger_system.h"

namespace bm {

namespace {

constexpr int32_t kCarColourRefRow = 2;  // car table: column of the colour table
constexpr int32_t kColourTable = 30;
constexpr int32_t kColourValueRow = 80;
constexpr int32_t kStrengthByDifficulty[3] = {65, 75, 95};
// Grid positions a placement can reach: sixteen cars asking for position
// 16 take 16 ... 31.
constexpr int32_t kGridPositions = 32;

// A difficulty outside 0 to 2 counts as the nearest end, so 5 gives 95.
int32_t StrengthOf(int32_t difficulty) {
    return kStrengthByDifficulty[std::clamp(difficulty, 0, 2)];
}

}  // namespace

void MissionScriptPath(const MissionsCasesData& career, int32_t mission, char* path, size_t size) {
    const char* name =
        CellTextOrEmpty(career.Database().GetCell(kCareerMissionTable, kMissionFileRow, mission));
    // An empty name cell falls back to the number: mission 7 becomes "Missions\m07.lua".
    if (name[0] != '\0')
        std::snprintf(path, size, "Missions\\%s.lua", name);
    else
        std::snprintf(path, size, "Missions\\m%02i.lua", mission);
}

// Example with four slots asking for 3, 3, 0 and 20: the first takes 3, the second moves up to 4,
// the fourth is cut to 16, and the third, having no request, gets 1. Positions 1, 3, 4 and 16 then
// become ranks 1 to 4, so the slots end with 2, 3, 1 and 4.
void PlaceStartPositions(RaceSetup& setup) {
    const int32_t count = std::clamp(setup.CarCount, 0, kRaceCarCount);
    // Indexed by position from 1, hence the extra element; entry 0 stays unused, which lets 0 in
    // placed mean that a slot has no position yet.
    bool used[kGridPositions + 1] = {};
    int32_t placed[kRaceCarCount] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t wanted = setup.Slots[i].StartPos;
        if (wanted < 1) continue;
        int32_t p = std::min(wanted, kRaceCarCount);
        // The search needs no bound: it starts at 16 at the latest and at most fifteen other cars
        // can be in the way, so it ends by 31.
        while (used[p])
            ++p;
        used[p] = true;
        placed[i] = p;
    }
    int32_t next = 1;
    for (int32_t i = 0; i < count; ++i) {
        if (placed[i] != 0) continue;
        while (used[next])
            ++next;
        used[next] = true;
        placed[i] = next;
    }
    // Dense numbering in the order of the positions taken.
    int32_t rank[kGridPositions + 1] = {};
    int32_t n = 0;
    for (int32_t p = 1; p <= kGridPositions; ++p)
        if (used[p]) rank[p] = ++n;
    for (int32_t i = 0; i < count; ++i)
        setup.Slots[i].StartPos = rank[placed[i]];
}

void LoadMission(const MissionContext& context, bool carryOver) {
    MissionsCasesData& career = context.Career;
    RaceSetup& setup = context.Setup;
    GameOptions& options = context.Options;
    TriggerSystem& triggers = context.Triggers;
    const TextDatabase& db = career.Database();

    // 1. Career values.
    CaseRecord* record = career.CurrentCase();
    if (record != nullptr) {
        // A CurrentMission past the end of the list gives mission number 0 instead of a read
        // outside the vector.
        const size_t index =
            static_cast<size_t>(std::clamp(record->CurrentMission, 0, record->MissionCount()));
        career.Mission = index < record->Missions.size() ? record->Missions[index].Number : 0;
        career.Case = record->Id;
    }
    career.Difficulty = std::clamp(options.RaceOptions[kRaceOptOppStrength], 0, 2);
    career.Language = context.Language;
    int32_t collectables = 0;
    for (const int32_t c : options.Collectables)
        collectables += c;
    career.NumCollectables = collectables;

    // 2. The case's car; a carried-over car of a free-mode race in the same
    // scenario becomes it.
    const int32_t rememberedCar = career.StartCarIndex;
    if (carryOver) {
        const int32_t viewed = std::clamp(setup.CarriedPose, 0, kRaceCarCount - 1);
        // The mode and scenario tested here are still those of the last race. The test must stay
        // ahead of step 4, which overwrites both. When it fails, carryOver is turned off for the
        // rest of the load, ReadStartParams included.
        if (setup.RaceMode == kModeFreeMode &&
            strcasecmp(setup.StartPoseScenario.c_str(), setup.Scenario.c_str()) == 0) {
            career.StartCarIndex = setup.StartPoses[viewed].CarId;
            if (record != nullptr) record->ChosenCar = career.StartCarIndex;
        } else {
            carryOver = false;
        }
    }
    if (record != nullptr) {
        record->Started = 1;
        // A car the case already holds wins over the career's start car, and the scripts run with
        // it in StartCarIndex.
        if (record->ChosenCar >= 1) career.StartCarIndex = record->ChosenCar;
    }

    // 3. A fresh script state with the career, then the scripts.
    char path[128];
    MissionScriptPath(career, career.Mission, path, sizeof path);
    triggers.Clear(false, false);
    if (!triggers.Prepare(0, 0)) LogLine("Mission: no script state for %s\n", path);
    // Owned by the career, because the script state stays loaded after this function returns and
    // goes on using the host. It must exist before PublishMissionData hands it to the scripts.
    career.ScriptHost = std::make_unique<CareerScript>(career, setup, options, context.Ui);
    if (!PublishMissionData(triggers, *career.ScriptHost)) LogLine("Mission: MissionData not published\n");
    // Runs before the mission's own script, which can then call the shared functions.
    if (!triggers.RunScriptFile("Missions\\GlobalFunctions.lua"))
        LogLine("Mission: Missions\\GlobalFunctions.lua did not run\n");
    if (!triggers.RunScriptFile(path)) LogLine("Mission: %s did not run\n", path);

    // 4. Defaults.
    setup.Scenario.clear();
    // The defaults must be written before ReadStartParams; written later they would wipe out what
    // the mission asked for.
    setup.Track = 1;
    setup.RaceMode = kModeSingleRace;
    setup.CarCount = 1;
    setup.PlayerSlot = 0;
    setup.Laps = 1;
    // Whole hours only: a clock of 1450 gives 14. The value is taken before UpdateClock below
    // moves the clock, so the race starts at the time reached so far.
    setup.DayTime = career.TimeOfDay / 100;
    setup.IdealLine = 0;
    setup.Nitro = 1.0f;
    setup.Traffic = 100;
    setup.Arcade = 50;
    setup.FlyingStart = 0;
    setup.FlyingFinish = 1;
    setup.LeadMeter = 0;
    setup.LeadPos = 0;
    setup.JumpZonePos = 0;
    setup.WaypointObj = 5;
    setup.ContactSize = 1.2f;
    setup.StopTime = 0.0f;
    setup.Mission = 1;
    setup.OppStrength = StrengthOf(career.Difficulty);
    // Once the main cases are done, no case progress drives the clock, so each load moves it one
    // step: with a clock start of 900, 1400 becomes 1500.
    if (career.Day == kCareerDayAllMainDone) career.UpdateClock(1);
    career.OppStrength = setup.OppStrength;
    for (int32_t i = 0; i < kRaceCarCount; ++i) {
        RaceSetupSlot& slot = setup.Slots[i];
        slot.Driver = i + 1;
        slot.StartPos = i + 1;
        slot.Car = 1;
        slot.Color = 0;
        slot.Model = 0;
        slot.Waypoint = -1;
        slot.Mode = 0;
    }
    std::fill(std::begin(setup.GoalValues), std::end(setup.GoalValues), 0);
    std::fill(std::begin(setup.GoalSet), std::end(setup.GoalSet), uint8_t{0});

    // 5 ... 8. What the mission asks for.
    const StartParamsRead read = ReadStartParams(triggers, setup, career.Mission, carryOver);

    // 9. Normalise.
    setup.Laps = std::max(setup.Laps, 1);
    setup.CarCount = std::clamp(setup.CarCount, 0, kRaceCarCount);
    for (int32_t i = 0; i < setup.CarCount; ++i) {
        RaceSetupSlot& slot = setup.Slots[i];
        // A negative colour means the car's own. The car table gives a column of the colour table,
        // and that column gives the value.
        if (slot.Color < 0) {
            const int32_t colourColumn = db.GetCell(kCareerCarTable, kCarColourRefRow, slot.Car).GetInt();
            slot.Color = db.GetCell(kColourTable, kColourValueRow, colourColumn).GetInt();
        }
    }
    // Needs the clamped CarCount and the final StartPos requests, so it comes after the script's
    // parameters are read.
    PlaceStartPositions(setup);
    // The slot is checked against the clamped count; a setup with no cars also ends with slot 0.
    if (setup.PlayerSlot < 0 || setup.PlayerSlot >= setup.CarCount) setup.PlayerSlot = 0;
    setup.Nitro = std::clamp(setup.Nitro, 0.0f, 1.0f);
    setup.Traffic = std::clamp(setup.Traffic, 0, 100);
    setup.Arcade = std::clamp(setup.Arcade, 0, 100);
    setup.OppStrength = std::clamp(setup.OppStrength, 0, 100);
    career.SelectedLocation = -1;
    career.ChangePointMarker = -1;
    for (int32_t i = 0; i < setup.CarCount; ++i)
        setup.StartPoses[i].Carried = 0;

    // 10. Carried-over cars.
    if (carryOver) {
        bool used[kRaceCarCount] = {};
        // With this table the script picks slots one by one, and slot i takes the car of pose i.
        // Without it just the car of the viewed pose is carried, into the player's slot.
        if (read.PreMissionUseTable) {
            for (int32_t i = 0; i < kRaceCarCount; ++i) {
                if (!read.PreMissionUse[i]) continue;
                const StartPose& pose = setup.StartPoses[i];
                setup.Slots[i].Car = pose.CarId;
                setup.Slots[i].Color = pose.Colour;
                setup.Slots[i].Model = pose.Model;
                setup.StartPoses[i].Carried = 1;
                used[i] = true;
            }
        } else {
            const StartPose& viewed = setup.StartPoses[std::clamp(setup.CarriedPose, 0, kRaceCarCount - 1)];
            RaceSetupSlot& player = setup.Slots[setup.PlayerSlot];
            player.Car = viewed.CarId;
            player.Color = viewed.Colour;
            player.Model = viewed.Model;
            setup.StartPoses[setup.PlayerSlot].Carried = 1;
            used[setup.PlayerSlot] = true;
        }
        if (read.CarsTable) {
            // The script sees the cars the placements brought.
            RaceSetupSlot saved[kRaceCarCount];
            // The poses' cars stand in the slots only for the WriteStartParamsCars call; the loop
            // after it puts the saved slots back.
            for (int32_t i = 0; i < kRaceCarCount; ++i) {
                if (!used[i]) continue;
                saved[i] = setup.Slots[i];
                setup.Slots[i].Car = setup.StartPoses[i].CarId;
                setup.Slots[i].Color = setup.StartPoses[i].Colour;
                setup.Slots[i].Model = setup.StartPoses[i].Model;
            }
            WriteStartParamsCars(triggers, setup, used);
            for (int32_t i = 0; i < kRaceCarCount; ++i)
                if (used[i]) setup.Slots[i] = saved[i];
        }
    }

    // 11. The case keeps the player's car.
    if (record != nullptr && record->ChosenCar < 1) record->ChosenCar = setup.Slots[setup.PlayerSlot].Car;
    // The case's car stood in StartCarIndex for the scripts. The value from before the load
    // returns here, while the case keeps its car in ChosenCar.
    career.StartCarIndex = rememberedCar;
    if (career.Case != 1) ++options.PlayerStats[kPlayerStatMissionStarts];
    LogLine("Mission %d of case %d: \"%s\" track %d, race mode %d, %d cars\n", career.Mission, career.Case,
            setup.Scenario.c_str(), setup.Track, setup.RaceMode, setup.CarCount);
}

void StartFirstCase(const MissionContext& context) {
    MissionsCasesData& career = context.Career;
    if (career.Cases.empty()) return;
    // FindCaseIndex gives -1 when there is no case 1; the first record in sorted order is used
    // then.
    career.CurrentCaseIndex = std::max(career.FindCaseIndex(1), 0);
    CaseRecord& record = career.Cases[static_cast<size_t>(career.CurrentCaseIndex)];
    record.StartMarker = 1;
    if (record.Missions.empty()) return;
    record.CurrentMission = 0;
    // Must be tested before LoadMission, which sets Started. A case that was started before keeps
    // its ChosenCar.
    if (record.Started == 0) {
        const int32_t car = career.FindFirstReleasedCar();
        context.Setup.ChosenCar = car;
        career.StartCarIndex = car;
        record.ChosenCar = car;
    }
    // Comes after the car is chosen, because the marks on the locations depend on whether the
    // current case's car is accepted by each case's filter.
    career.BuildLocationList();
    LoadMission(context, false);
    context.Setup.LocationState = 1;
}

}  // namespace bm
