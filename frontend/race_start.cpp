#include "frontend/race_start.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "control/race_load.h"
#include "frontend/apply_options.h"
#include "frontend/front_end.h"
#include "frontend/location_zones.h"
#include "passes/sky_ball.h"
#include "platform/config.h"
#include "platform/file_utils.h"
#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/strings.h"
#include "race/race_info.h"
#include "race/race_limits.h"
#include "race/race_loader.h"
#include "race/race_state.h"
#include "vehicles/car.h"
#include "world/scenario.h"

namespace bm {
namespace {

// A 32-bit value of the setup as a 16-bit field; outside its range it
// becomes `outside`.
int16_t Narrow(int64_t value, int16_t outside) {
    return value >= INT16_MIN && value <= INT16_MAX ? static_cast<int16_t>(value) : outside;
}

template <size_t N>
void CopyName(char (&field)[N], const std::string& text, const char* what) {
    if (!CopyTextCut(field, N, text))
        LogLine("Race start: %s \"%s\" cut to %zu bytes\n", what, text.c_str(), N - 1);
}

}  // namespace

FreeRaceOptions FreeRaceOptionsOf(const GameOptions& options) {
    const int32_t* race = options.RaceOptions;
    FreeRaceOptions o;
    o.Opponents = race[kRaceOptOpponents];
    o.OpponentsInOtherCars = race[kRaceOptOpponentCars] != 0;
    o.Laps = race[kRaceOptLaps];
    o.Nitro = race[kRaceOptNitro] != 0;
    o.Difficulty = race[kRaceOptOppStrength];
    o.IdealLine = options.GameValues[kGameOptIdealLine] != 0;
    o.Night = race[kRaceOptNight] != 0;
    o.Traffic = race[kRaceOptTraffic];
    return o;
}

void FillRaceInfo(RaceSetup& setup, const GameOptions& options) {
    PrevRaceInfo = RaceInfo;
    RaceInfoBlock& r = RaceInfo;

    // 1. Everything zero (the checkpoint records too).
    ClearRaceInfo(r);
    for (CheckpointRecord& record : r.Checkpoints.records)
        record = {0, 0.0f};

    // 2. The game options; the sound volumes while no race is ready.
    ApplyOptions(options, setup, RaceReady.load() != 0);

    // 3. Participants, laps, ideal line, player and hour.
    r.CarCount = std::clamp(setup.CarCount, 1, kRaceCarCount);
    if (r.CarCount != setup.CarCount) {
        LogLine("Race start: %i participants; %i take part\n", setup.CarCount, r.CarCount);
    }
    r.TotalLaps = setup.Laps;
    r.IdealLine = setup.IdealLine;
    r.PlayerCar = setup.PlayerSlot;
    if (r.PlayerCar < 0 || r.PlayerCar >= r.CarCount) {
        LogLine("Race start: player car %i is no participant of %i; car 0 is the player's\n",
                setup.PlayerSlot, r.CarCount);
        r.PlayerCar = 0;
    }
    r.DayTime = setup.DayTime;
    r.SplitScreen = 0;

    // 4. Carried-over cars keep their place.
    for (int32_t i = 0; i < r.CarCount; ++i) {
        const StartPose& pose = setup.StartPoses[i];
        r.StartPoseGiven[i] = pose.Carried != 0 && pose.PoseValid != 0 ? 1 : 0;
        if (pose.Carried != 0) {
            std::copy_n(pose.Position, 3, r.StartPosition[i]);
            std::memcpy(r.StartOrientation[i], pose.Orientation, sizeof pose.Orientation);
        }
    }

    // 5. Place, mode, goals and the race values.
    r.Track = setup.Track;
    CopyName(r.ScenarioName, setup.Scenario, "scenario name");
    r.LapRecordTime = 0.0f;
    r.LapRecordHolder = -1;
    r.LapRecordColumn = 1;
    r.RaceMode = setup.RaceMode;
    r.Mission = setup.Mission;
    r.MissionID = setup.MissionID;
    r.LocationsMode = setup.LocationState == 1 ? 1 : 0;
    r.LeadMeter = setup.LeadMeter;
    r.LeadPos = setup.LeadPos;
    std::copy(std::begin(setup.GoalValues), std::end(setup.GoalValues), r.GoalValues);
    std::copy(std::begin(setup.GoalSet), std::end(setup.GoalSet), r.GoalSet);
    r.ScoringFlag = 1;
    r.NitroOn = setup.Nitro > 0.0f ? 1 : 0;
    r.Nitro = setup.Nitro;
    r.OppMaxSpeed = 0.0f;
    r.DestroyDamageThreshold = 100.0f;
    r.StopTime = setup.StopTime;
    r.WaypointObj = setup.WaypointObj;
    r.ContactSize = setup.ContactSize;
    r.JumpZonePos = setup.JumpZonePos;
    r.OpponentStrength = setup.OppStrength;
    r.CurrentOppStrength = setup.OppStrength;
    r.RaceSpeedLimit = 80.0f;
    r.LapWord = 2;
    r.ScenarioVariant = -1;
    r.DroneAllowed = 1;

    // 6. Headlights outside the hours 8 to 18.
    r.NightLights = r.DayTime >= 8 && r.DayTime < 19 ? 0 : 1;

    // 7. Flying start and finish.
    if (r.RaceMode == kModeFreeMode || r.RaceMode == kModeWaypoint) {
        r.FlyingStartWaypoint = setup.FlyingStart;
    } else {
        r.FlyingStart = setup.FlyingStart;
    }
    r.NoFlyingFinish = setup.FlyingFinish == 0 ? 1 : 0;

    // 8. No race runs in the modes 21 and 19.
    if (r.RaceMode == kModeSplitRace) {
        r.RaceMode = kModeSingleRace;
        setup.RaceMode = kModeSingleRace;
        r.SplitScreen = 1;
    } else if (r.RaceMode == kModeWayPointFree) {
        r.RaceMode = kModeWaypoint;
        setup.RaceMode = kModeWaypoint;
        r.WaypointsFree = 1;
    } else {
        r.WaypointsFree = 0;
    }

    // 9. The participants' records.
    char plate[kSetupTextSize];
    CopyTextCut(plate, sizeof plate, kDefaultPlateText);
    for (char& c : plate)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (int32_t i = 0; i < r.CarCount; ++i) {
        const RaceSetupSlot& slot = setup.Slots[i];
        CarSetup& car = r.Cars[i];
        car.DriverId = slot.Driver;
        car.CarId = std::max(slot.Car, 1);
        car.Colour = slot.Color;
        car.Model = slot.Model;
        car.SecondModel = 0;
        std::memcpy(car.PlateText, plate, sizeof plate);
        CopyTextCut(car.VinylName, sizeof car.VinylName, "none");
        CopyTextCut(car.RimName, sizeof car.RimName, "none");
        CopyName(car.DriverName, slot.Name, "driver name");
        car.GridPos = Narrow(slot.StartPos, 0);
        car.Mode = Narrow(slot.Mode, kCarModeNormal);
        car.StartWaypoint = Narrow(static_cast<int64_t>(slot.Waypoint) - 1, -1);
    }
    r.Cars[r.PlayerCar].Mode = kCarModeNormal;

    // 10. Who steers which car.
    for (int32_t i = 0; i < r.CarCount; ++i) {
        if (r.SplitScreen != 0) {
            r.Controller[i] = r.Cars[i].DriverId;
        } else {
            r.Controller[i] = i == r.PlayerCar ? 0 : -1;
        }
    }

    // 11. The opponent strength preset, the player's car, the race mode word
    //     and the race limits.
    r.PresetOppStrength = r.CurrentOppStrength;
    Cars().PlayerCar = r.PlayerCar;
    CurrentRaceState().RaceMode = r.RaceMode;
    ApplyRaceLimits(r, Switches.SpeedInMph);

    RaceInfoAtStart = RaceInfo;
}

void CopyRaceSetupToRaceInfo(FrontEnd& frontEnd) {
    if (frontEnd.Options == nullptr) return;
    int32_t& slot = frontEnd.Options->RaceOptions[kRaceOptInputSlot];
    // 1. A menu key of the second to fourth controller makes it the player's.
    if (frontEnd.Input != nullptr && frontEnd.Input->currentSource >= 1 && frontEnd.Input->currentSource <= 3)
        slot = frontEnd.Input->currentSource;
    if (slot >= 0 && slot <= 3) SelectControllerSlot(slot);
    // 2 ... 8.
    FillRaceInfo(frontEnd.Setup, *frontEnd.Options);
}

bool QuickStartPossible() {
    return CanSwapCars(RaceInfo);
}

bool StartRace(FrontEnd& frontEnd) {
    if (frontEnd.Options == nullptr) return false;
    // 1 ... 3. The copies before and after the fill are FillRaceInfo's.
    CopyRaceSetupToRaceInfo(frontEnd);
    // A race of the career tests the career's locations.
    if (frontEnd.Career != nullptr)
        FillLocationZones(*frontEnd.Career, frontEnd.Options.get(), frontEnd.LocationZones);
    else
        frontEnd.LocationZones = LocationZoneSet{};
    frontEnd.RaceMenu.MenuOverRace = 0;
    frontEnd.RaceMenu.InRaceMenu = 0;
    // 4.
    LogMemoryUsage();
    // 5. Each race takes the next sky (0, 1, 2, 0, ...): its lighting set
    //    and its clouds.
    AdvanceSkyIndex();
    const RaceSession& session = SessionOf(frontEnd);
    // 7. The same scenario at the same time of day: only the cars change.
    if (QuickStartPossible()) {
        if (frontEnd.LoadRacesNow) {
            LoadRaceNow(session, true);
        } else {
            StartRaceLoading(session, true);
        }
        return true;
    }
    // 8. The whole race again. The front end keeps no script state of the
    //    race it leaves: the scripts go with it.
    UnloadRace(session, false);
    ApplyVolumeOptions(*frontEnd.Options, -1.0f);
    if (frontEnd.LoadRacesNow) {
        LoadRaceNow(session, false);
    } else {
        StartRaceLoading(session, false);
    }
    return false;
}

void StoreCarPlacements(FrontEnd& frontEnd) {
    RaceSetup& setup = frontEnd.Setup;
    CarArray& cars = Cars();
    const int32_t count = std::clamp(cars.NumCars, 0, kRaceCarCount);
    for (int32_t i = 0; i < count; ++i) {
        StartPose& pose = setup.StartPoses[i];
        const Car& car = cars[i];
        const Vec3 at = car.GetPosition();
        const Mat3 turn = car.GetRotation();
        pose.PoseValid = 1;  // stored
        pose.Carried = 0;    // the mission chooses which cars keep their place
        pose.Position[0] = at.x;
        pose.Position[1] = at.y;
        pose.Position[2] = at.z;
        std::memcpy(pose.Orientation, turn.m, sizeof pose.Orientation);
        pose.CarId = setup.Slots[i].Car;
        pose.Colour = setup.Slots[i].Color;
        pose.Model = setup.Slots[i].Model;
    }
    for (int32_t i = count; i < kRaceCarCount; ++i)
        setup.StartPoses[i].PoseValid = 0;
    setup.CarriedPose = cars.PlayerCar;
    setup.StartPoseScenario.assign(Scenario.ScenarioName, strnlen(Scenario.ScenarioName, kScenarioNameSize));
}

}  // namespace bm
