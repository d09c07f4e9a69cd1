#include "control/race_traffic.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "control/race_frame_context.h"
#include "physics/entity_grid.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "roads/road_state.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_step.h"
#include "vehicles/car.h"
#include "vehicles/car_limits.h"

namespace bm {

namespace {

TrafficStepContext StepContext(float frameTime, CarTriggers* triggers) {
    TrafficStepContext step;
    step.FrameTime = frameTime;
    step.ReplayClock = CurrentReplayState().RaceClock;
    step.TrafficDensity = RaceInfo.TrafficDensity;
    step.State = &CurrentRaceState();
    step.Cars = &Cars();
    // No rule hands every car to the computer drivers at the race's end
    // yet: only the players' cars count for the near test.
    step.RaceOver = false;
    step.Triggers = triggers;
    step.Frame = RaceFrameContextOf(frameTime).VehiclesNow();
    return step;
}

// One player's spawn area per car in split screen, else one.
int32_t TrafficPlayers(const RaceInfoBlock& race) {
    return race.SplitScreen != 0 ? std::clamp(race.CarCount, 1, kRaceCarCount) : 1;
}

// What the make-way step reads of the player's car.
TrafficPlayerCar PlayerCarForTraffic() {
    TrafficPlayerCar player;
    CarArray& cars = Cars();
    const int32_t index = cars.PlayerCar;
    if (index < 0 || index >= std::min(cars.NumCars, kMaxCars)) return player;
    const Car& car = cars[index];
    if (car.Active == 0) return player;
    const RoadPosition& position = Roads().cars[static_cast<size_t>(index)].roadPosition;
    player.present = true;
    player.segment = position.segment;
    player.parameter = position.t;
    player.forwardX = car.Rot[2];
    player.forwardZ = car.Rot[8];
    return player;
}

// The triggers' stop lines, handed on to the race's traffic manager.
class RaceStopLines final : public TrafficStopLines {
public:
    int32_t NewStopLine() override {
        TrafficManager* manager = RaceTrafficManager();
        return manager != nullptr ? manager->NewStopLine() : -1;
    }
    void AddStopLineCrossing(int32_t stopLine, int32_t segment, int32_t lane, float t) override {
        if (TrafficManager* manager = RaceTrafficManager())
            manager->AddStopLineCrossing(stopLine, segment, lane, t);
    }
    void SetStopLineActive(int32_t stopLine, bool active) override {
        if (TrafficManager* manager = RaceTrafficManager()) manager->SetStopLineActive(stopLine, active);
    }
};

}  // namespace

TrafficRecord& RaceTraffic() {
    // Never destroyed: the program's end frees nothing of a race.
    static TrafficRecord* const record = new TrafficRecord;
    return *record;
}

TrafficManager* RaceTrafficManager() {
    return RaceTraffic().Manager.get();
}

void MakeRaceTrafficManager(const RaceInfoBlock& race) {
    TrafficRecord& traffic = RaceTraffic();
    RaceEntityGrid.listener = nullptr;
    traffic.Manager = std::make_unique<TrafficManager>(traffic);
    traffic.Manager->Reset(Roads().net, TrafficPlayers(race));
    // Without traffic cars nothing needs to hear of the world's entities.
    if (traffic.ActiveTrafficCount > 0) RaceEntityGrid.listener = traffic.Manager.get();
}

void PrepareRaceTrafficManager() {
    if (TrafficManager* manager = RaceTrafficManager()) {
        manager->PrepareGraph();
        manager->RegisterVehicles();
    }
}

void RestartRaceTrafficManager(const RaceInfoBlock& race) {
    if (TrafficManager* manager = RaceTrafficManager()) {
        manager->Shutdown();
        manager->Reset(Roads().net, TrafficPlayers(race));
    }
}

void FreeRaceTraffic() {
    TrafficRecord& traffic = RaceTraffic();
    if (traffic.Manager != nullptr) traffic.Manager->Shutdown();
    RaceEntityGrid.listener = nullptr;
    FreeTrafficTables(traffic);
    FreeTraffic(traffic);
}

TrafficStopLines& RaceTrafficStopLines() {
    static RaceStopLines stopLines;
    return stopLines;
}

bool StopRaceTraffic() {
    TrafficManager* manager = RaceTrafficManager();
    return manager != nullptr && manager->Stop();
}

void ReportPlayerSiren(int32_t mode) {
    if (TrafficManager* manager = RaceTrafficManager()) static_cast<void>(manager->SetPlayerSiren(mode));
}

ScriptVehicleLists RaceVehicleLists() {
    TrafficRecord& traffic = RaceTraffic();
    traffic.ScriptCars.clear();
    for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i)
        if (TrafficCar* car = traffic.CarAt(i)) traffic.ScriptCars.push_back(car);
    ScriptVehicleLists lists;
    lists.traffic = traffic.ScriptCars;
    return lists;
}

void UpdateRaceTraffic(float frameTime, CarTriggers* triggers) {
    if (TrafficManager* manager = RaceTrafficManager()) {
        const bool single = RaceInfo.SplitScreen == 0 || RaceInfo.CarCount == 1;
        manager->UpdateDriving(frameTime, single, PlayerCarForTraffic());
    }
    UpdateTraffic(RaceTraffic(), StepContext(frameTime, triggers));
}

void StepRaceTrafficPhysics(float frameTime) {
    StepTrafficPhysics(RaceTraffic(), StepContext(frameTime, nullptr));
}

void UpdateRaceTrafficSpawning(float frameTime) {
    TrafficManager* manager = RaceTrafficManager();
    if (manager == nullptr) return;
    // The players' cars: each car of a split screen, else the player's.
    std::vector<TrafficSpawnPlayer>& players = manager->spawnPlayers();
    players.clear();
    CarArray& cars = Cars();
    const int32_t count = std::min(cars.NumCars, kMaxCars);
    const int32_t first = RaceInfo.SplitScreen != 0 ? 0 : cars.PlayerCar;
    const int32_t last =
        RaceInfo.SplitScreen != 0 ? std::min(TrafficPlayers(RaceInfo), count) : cars.PlayerCar + 1;
    for (int32_t i = std::max(first, 0); i < last && i < count; ++i) {
        const Car& car = cars[i];
        TrafficSpawnPlayer player;
        player.position = Vec3{car.Pos[0], car.Pos[1], car.Pos[2]};
        player.velocity = Vec3{car.Vel[0], car.Vel[1], car.Vel[2]};
        player.segment = Roads().cars[static_cast<size_t>(i)].roadPosition.segment;
        players.push_back(player);
    }
    manager->UpdateSpawning(frameTime, players);
}

}  // namespace bm
