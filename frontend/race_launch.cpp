#include "frontend/race_launch.h"

#include <memory>

#include "control/race_load.h"
#include "control/race_session.h"
#include "frontend/front_end.h"
#include "frontend/location_zones.h"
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

bool StartLaunchRace(FrontEnd& frontEnd, const RaceLaunchOptions& options) {
    if (!options.Enabled) return false;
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
        setup.DayTime = options.Hour;
    } else {
        FreeRaceOptions free = FreeRaceOptionsOf(*frontEnd.Options);
        free.Opponents = options.Opponents;
        free.Laps = options.Laps;
        setup.SetupFreeRace(free, *frontEnd.Race.Script);
        setup.Scenario = options.Scenario;
        setup.Track = options.Track;
        setup.RaceMode = kModeSingleRace;
        setup.Laps = options.Laps;
        setup.DayTime = options.Hour;
        setup.Traffic = 0;
    }
    FillRaceInfo(setup, *frontEnd.Options);
    // A race of the career tests the career's locations.
    if (frontEnd.Career != nullptr)
        FillLocationZones(*frontEnd.Career, frontEnd.Options.get(), frontEnd.LocationZones);
    else
        frontEnd.LocationZones = LocationZoneSet{};
    frontEnd.RaceMenu.MenuOverRace = 0;
    frontEnd.RaceMenu.InRaceMenu = 0;
    // The player's controller is the keyboard's slot unless one is chosen.
    if (ActiveSlot < 0 && RequestedSlot < 0) SelectControllerSlot(0);
    if (options.Mission > 0)
        LogLine("Race start: mission %d, \"%s\" track %d, mode %d, %d cars\n", options.Mission,
                setup.Scenario.c_str(), setup.Track, setup.RaceMode, setup.CarCount);
    else
        LogLine("Race start: \"%s\" track %d, car %d, %d opponents, hour %d\n", options.Scenario.c_str(),
                options.Track, car, options.Opponents, options.Hour);
    const RaceSession& session = SessionOf(frontEnd);
    if (options.LoadNow) {
        LoadRaceNow(session, false);
    } else {
        StartRaceLoading(session, false);
    }
    return true;
}

// Stand-in: DispatchLaunchRaceEvent. The front end's event handling until the menu flow exists.
void DispatchLaunchRaceEvent(FrontEnd& frontEnd, const std::string& name, int32_t argument) {
    LogLine("FrontEndEvent: %s(%d)\n", name.c_str(), argument);
    if (name == "QuitRace") {
        if (frontEnd.Career != nullptr) KeepLocationZones(frontEnd.LocationZones, *frontEnd.Career);
        UnloadRace(SessionOf(frontEnd), false);
        frontEnd.RaceMenu.MenuOverRace = 0;
        frontEnd.RaceMenu.InRaceMenu = 0;
    }
}

}  // namespace bm
