/*
 * Turns a set of launch options into a filled race setup and hands it to StartRace.
 * PrepareLaunchRace does the checks and the filling, taking either the career mission's path or
 * the free race's path. StartCommandLineRace calls it first and starts the race only when it
 * succeeds. The setup lives in the front end, so what is written here is what StartRace later
 * copies into the race block.
 */
#include "frontend/race_launch.h"

#include <algorithm>
#include <memory>

#include "frontend/front_end.h"
#include "frontend/mission_loader.h"
#include "frontend/missions_cases_data.h"
#include "frontend/race_start.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/text/text_database.h"
#include "race/race_menu_state.h"
#include "script/trigger_system.h"
#include "vehicles/car_data.h"

namespace bm {
namespace {

constexpr int32_t kLastCarColumn = 64;

}  // namespace

// The scan goes upwards and stops at the first match, so of two cars sharing a folder the lower id
// wins. Ids start at 1, which leaves 0 free to mean not found.
int32_t FindCarByFolder(const TextDatabase& database, const std::string& folder) {
    for (int32_t id = 1; id <= kLastCarColumn; ++id) {
        const int32_t model = database.GetCell(kCarTable, 2, id).GetInt();
        if (model <= 0) continue;
        const char* name = database.GetCell(kModelTable, 2, model).GetText();
        if (name != nullptr && *name != '\0' && EqualsNoCase(name, folder)) return id;
    }
    return 0;
}

bool GameFolderHoldsDataPack() {
    return ResolveExistingPath(kDataPackStamp).has_value();
}

bool PrepareLaunchRace(FrontEnd& frontEnd, const RaceLaunchOptions& options) {
    if (!GameFolderHoldsDataPack()) {
        LogLine("Race start: the game folder holds no data pack; no race starts\n");
        return false;
    }
    if (frontEnd.Options == nullptr || frontEnd.Race.Script == nullptr) return false;
    int32_t car = 1;
    if (!options.CarFolder.empty()) {
        car = FindCarByFolder(frontEnd.Database, options.CarFolder);
        if (car == 0) {
            LogLine("Race start: no car of the car table lies in the folder \"%s\"; no race starts\n",
                    options.CarFolder.c_str());
            return false;
        }
    }
    RaceSetup& setup = frontEnd.Setup;
    // The reset comes after the car lookup, so an unknown folder leaves the previous setup
    // untouched; a mission that fails further down leaves it reset.
    setup.Reset();
    setup.ChosenCar = car;
    if (options.Mission > 0) {
        // The career's mission: its script state and its StartParams.
        if (frontEnd.Career == nullptr)
            frontEnd.Career = std::make_unique<MissionsCasesData>(frontEnd.Database, frontEnd.Options.get());
        if (!frontEnd.Career->SelectMission(options.Mission)) {
            LogLine("Race start: no case of the career holds mission %d; no race starts\n", options.Mission);
            return false;
        }
        if (frontEnd.Triggers == nullptr) {
            LogLine("Race start: no mission script system; mission %d does not start\n", options.Mission);
            return false;
        }
        frontEnd.Triggers->SetDatabase(&frontEnd.Database);
        LoadMission(MissionContext{*frontEnd.Career, setup, *frontEnd.Options, *frontEnd.Triggers,
                                   frontEnd.Language, frontEnd.ScriptUi.get()},
                    false);
        // Set after LoadMission so that the hour of the options holds, whatever the mission's
        // script chose.
        setup.DayTime = options.Hour;
        LogLine("Race start: mission %d, \"%s\" track %d, mode %d, %d cars\n", options.Mission,
                setup.Scenario.c_str(), setup.Track, setup.RaceMode, setup.CarCount);
        return true;
    }
    FreeRaceOptions free = FreeRaceOptionsOf(*frontEnd.Options);
    free.Opponents = options.Opponents;
    free.Laps = options.Laps;
    setup.SetupFreeRace(free, *frontEnd.Race.Script);
    // These fields are written after SetupFreeRace so that the launch options have the last word
    // over the game options.
    setup.Scenario = options.Scenario;
    setup.Track = options.Track;
    setup.RaceMode = kModeSingleRace;
    setup.Laps = options.Laps;
    setup.DayTime = options.Hour;
    LogLine("Race start: \"%s\" track %d, car %d, %d opponents, hour %d\n", options.Scenario.c_str(),
            options.Track, car, options.Opponents, options.Hour);
    return true;
}

RaceLaunchOptions MenuRaceOptions(const FrontEnd& frontEnd) {
    RaceLaunchOptions options;
    options.Enabled = true;
    if (frontEnd.Options != nullptr) {
        const int32_t* race = frontEnd.Options->RaceOptions;
        // One place is kept for the player, so opponents and player together never exceed
        // kRaceCarCount.
        options.Opponents = std::clamp(race[kRaceOptOpponents], 0, kRaceCarCount - 1);
        options.Laps = std::clamp(race[kRaceOptLaps], 1, 30);
        // FillRaceInfo lights the headlights outside 8 to 18, so 24 gives a night race and 12 a
        // day race.
        options.Hour = race[kRaceOptNight] != 0 ? 24 : 12;
    }
    return options;
}

bool StartCommandLineRace(FrontEnd& frontEnd, const RaceLaunchOptions& options) {
    if (!options.Enabled || !PrepareLaunchRace(frontEnd, options)) return false;
    // The player's controller is the keyboard's slot unless one is chosen.
    if (ActiveSlot < 0 && RequestedSlot < 0) SelectControllerSlot(0);
    // The result is not passed on because StartRace also returns false after a full load; true
    // there means only that the cars were swapped.
    StartRace(frontEnd);
    return true;
}

}  // namespace bm
