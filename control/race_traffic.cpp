/*
 * Ties the traffic code to the live race: it holds the one traffic record with its manager and
 * turns the cars, roads and race state into the inputs that the traffic step, the triggers and the
 * computer drivers ask for. A race first makes the manager, then prepares it with level crossings,
 * graph and vehicles; in a frame the driving runs before the vehicles, while spawning and physics
 * have calls of their own. Work that needs the manager is skipped when there is none. The stop
 * lines and the drivers' view look the manager up at each call, so they go on working after it has
 * been replaced.
 */
#include "control/race_traffic.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "control/damage_caused.h"
#include "control/race_frame_context.h"
#include "drivers/ki_driver.h"
#include "physics/entity_grid.h"
#include "physics/loose_props.h"
#include "platform/config.h"
#include "race/player_statistics.h"
#include "race/race_info.h"
#include "race/race_state.h"
#include "race/replay_state.h"
#include "roads/road_state.h"
#include "traffic/graph/traffic_driver.h"
#include "traffic/graph/traffic_graph.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/graph/traffic_registry.h"
#include "traffic/traffic_loading.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_step.h"
#include "vehicles/car.h"
#include "vehicles/car_limits.h"
#include "vehicles/trailers.h"

namespace bm {

namespace {

// Gathers what one traffic step reads from the race. The damage credit is not set here; a caller
// that wants destroyed cars counted adds it afterwards.
TrafficStepContext StepContext(float frameTime, CarTriggers* triggers) {
    TrafficStepContext step;
    step.FrameTime = frameTime;
    step.ReplayClock = CurrentReplayState().RaceClock;
    step.TrafficDensity = RaceInfo.TrafficDensity;
    step.State = &CurrentRaceState();
    // No rule hands every car to the computer drivers at the race's end
    // yet: only the players' cars count for the near test.
    const CarArray& cars = Cars();
    const int32_t n = std::clamp(cars.NumCars, 0, kMaxCars);
    for (int32_t i = 0; i < n; ++i) {
        if ((cars[i].Flags & kCarComputerDriven) != 0) continue;
        // Positions are packed without gaps: with cars 0 and 2 driven by players and car 1 by the
        // computer, they land in entries 0 and 1 and PlayerCount ends at 2.
        step.PlayerPositions[static_cast<size_t>(step.PlayerCount++)] = cars[i].Body.position;
    }
    step.Triggers = triggers;
    step.Frame = RaceFrameContextOf(frameTime).VehiclesNow();
    step.ParticleDetail = Config.ParticleDetail;
    // This is null while no manager exists.
    step.Damage.Events = RaceTrafficManager();
    step.Damage.Props = &RaceLooseProps;
    return step;
}

// A traffic car blown up: its points to the car that hit it, and a car a
// player drives counts it (not in split screen).
class RaceTrafficCredit final : public TrafficDamageCredit {
public:
    explicit RaceTrafficCredit(PlayerStatistics* statistics) : statistics_(statistics) {}
    void TrafficCarDestroyed(int32_t offender, int32_t points) override {
        // An offender outside the car range, such as a negative number for no car, earns nothing.
        if (offender < 0 || offender >= kMaxCars) return;
        Car& car = Cars()[offender];
        // These conditions guard the counter alone. The points below are credited for
        // computer-driven cars and in split screen too.
        if ((car.Flags & kCarComputerDriven) == 0 && RaceInfo.SplitScreen == 0 && statistics_ != nullptr &&
            statistics_->TrafficDestroyed != nullptr)
            *statistics_->TrafficDestroyed += 1;
        AddDamageCaused(points, car, statistics_);
    }

private:
    // Borrowed from the caller and possibly null.
    PlayerStatistics* statistics_;
};

// One player's spawn area per car in split screen, else one.
int32_t TrafficPlayers(const RaceInfoBlock& race) {
    // The clamp gives at least one area even when split screen is set with a car count of 0.
    return race.SplitScreen != 0 ? std::clamp(race.CarCount, 1, kRaceCarCount) : 1;
}

// What the make-way step reads of the player's car.
TrafficPlayerCar PlayerCarForTraffic() {
    TrafficPlayerCar player;
    CarArray& cars = Cars();
    const int32_t index = cars.PlayerCar;
    // On the early returns the result keeps its defaults; present is set only once the index is
    // valid and the car is active.
    if (index < 0 || index >= std::min(cars.NumCars, kMaxCars)) return player;
    const Car& car = cars[index];
    if (car.Active == 0) return player;
    const RoadPosition& position = Roads().cars[static_cast<size_t>(index)].roadPosition;
    player.present = true;
    player.segment = position.segment;
    player.parameter = position.t;
    // Rot holds three rows of three, so entries 2 and 8 are the x and z parts of the third column,
    // the forward axis.
    player.forwardX = car.Rot[2];
    player.forwardZ = car.Rot[8];
    return player;
}

// The triggers' stop lines, handed on to the race's traffic manager.
class RaceStopLines final : public TrafficStopLines {
public:
    int32_t NewStopLine() override {
        TrafficManager* manager = RaceTrafficManager();
        // Without a manager the caller gets -1 as its stop line, and later calls made with that
        // number do nothing as long as none exists.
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

// The race's traffic record read through the computer drivers' view.
class RaceTrafficCars final : public KiTrafficView {
public:
    // A negative count reads as no cars, so callers can loop up to it directly.
    int32_t Count() const override { return std::max(RaceTraffic().ActiveTrafficCount, 0); }
    bool Active(int32_t index) const override {
        const TrafficCar* car = Car(index);
        return car != nullptr && car->Active != 0;
    }
    Vec3 Position(int32_t index) const override { return Moving(index, &MovingObject::Position); }
    Vec3 Velocity(int32_t index) const override { return Moving(index, &MovingObject::Velocity); }
    Mat3 Rotation(int32_t index) const override {
        const TrafficCar* car = Car(index);
        return car != nullptr ? car->Moving.Rotation() : Mat3{};
    }
    MovingBounds Box(int32_t index) const override {
        const TrafficCar* car = Car(index);
        return car != nullptr ? car->Moving.Bounds() : MovingBounds{};
    }
    // The trailer's box corners taken into the car's frame.
    bool TrailerBox(int32_t index, MovingBounds& box) const override {
        // Returns false and leaves box untouched when the car has no trailer or the trailer's Free
        // flag is set. Otherwise box becomes the upright box, in the car's axes, around all eight
        // corners. It can be larger than the trailer itself: one 2 wide and 10 long, turned by 45
        // degrees to the car, gives about 8.5 by 8.5.
        const TrafficCar* car = Car(index);
        const Trailer* trailer = car != nullptr ? TrailerAt(car->TrailerIndex) : nullptr;
        if (trailer == nullptr || trailer->Free != 0) return false;
        const MovingBounds own = trailer->Moving.Bounds();
        const Mat3 itsRotation = trailer->Moving.Rotation();
        const Vec3 itsPosition = trailer->Moving.Position();
        const Mat3 carRotation = car->Moving.Rotation();
        const Vec3 carPosition = car->Moving.Position();
        for (int c = 0; c < 8; ++c) {
            // The three low bits of c choose the far or near side on each axis: c = 5 (binary 101)
            // takes max x, min y and max z.
            const Vec3 local{(c & 1) != 0 ? own.max.x : own.min.x, (c & 2) != 0 ? own.max.y : own.min.y,
                             (c & 4) != 0 ? own.max.z : own.min.z};
            // The corner goes from the trailer's frame to the world by the transposed rotation and
            // the trailer's position, then into the car's frame by subtracting the car's position
            // and applying its rotation.
            const Vec3 inCar =
                Mul(carRotation, itsPosition + MulTransposed(itsRotation, local) - carPosition);
            // The first corner replaces whatever the caller had in box, so old contents can't
            // widen the result.
            box.min = c == 0 ? inCar
                             : Vec3{std::min(box.min.x, inCar.x), std::min(box.min.y, inCar.y),
                                    std::min(box.min.z, inCar.z)};
            box.max = c == 0 ? inCar
                             : Vec3{std::max(box.max.x, inCar.x), std::max(box.max.y, inCar.y),
                                    std::max(box.max.z, inCar.z)};
        }
        return true;
    }
    // 0 in the leftmost of several lanes of its direction, 2 in the
    // rightmost, else 1 (a middle lane, the only one, a junction's way, or
    // no lane at all).
    int32_t Lane(int32_t index) const override {
        TrafficManager* manager = RaceTrafficManager();
        if (manager == nullptr || !manager->HasRegistry() || Car(index) == nullptr) return 1;
        // A negative slot means that no driver belongs to this vehicle; it ends as a null lane and
        // the answer 1.
        const int32_t slot = manager->driverOfVehicle(index);
        const TrafficDriver* driver =
            slot >= 0 ? manager->Registry().drivers.Find(static_cast<uint32_t>(slot)) : nullptr;
        const TrafficLane* lane = driver != nullptr && driver->active ? driver->current : nullptr;
        if (lane == nullptr || lane->isJunction != 0) return 1;
        // sideLane0 is the neighbour to the left and sideLane1 the one to the right. Of three
        // lanes side by side, the left one has only a right neighbour and gives 0, the middle has
        // both and gives 1, and the right one gives 2.
        const bool left = lane->sideLane0 != nullptr, right = lane->sideLane1 != nullptr;
        if (right && !left) return 0;
        if (left && !right) return 2;
        return 1;
    }
    float Mass(int32_t index) const override {
        const TrafficCar* car = Car(index);
        return car != nullptr ? car->Moving.Mass() : 0.0f;
    }

private:
    static const TrafficCar* Car(int32_t index) {
        TrafficRecord& traffic = RaceTraffic();
        // The range test comes before CarAt, and the result may still be null, so each reader
        // checks it.
        return index >= 0 && index < traffic.ActiveTrafficCount ? traffic.CarAt(index) : nullptr;
    }
    // Takes the getter as a member pointer so that position and velocity share one null check; a
    // missing car reads as a default vector.
    static Vec3 Moving(int32_t index, Vec3 (MovingObject::*read)() const) {
        const TrafficCar* car = Car(index);
        return car != nullptr ? (car->Moving.*read)() : Vec3{};
    }
};

}  // namespace

const KiTrafficView& RaceKiTraffic() {
    // The view has no state of its own and reads the record at each call, so one instance serves
    // every race.
    static const RaceTrafficCars view;
    return view;
}

TrafficRecord& RaceTraffic() {
    // Never destroyed: the program's end frees nothing of a race.
    static TrafficRecord* const record = new TrafficRecord;
    return *record;
}

TrafficManager* RaceTrafficManager() {
    // The record keeps ownership. MakeRaceTrafficManager replaces the object, so don't hold this
    // pointer across a new race.
    return RaceTraffic().Manager.get();
}

void MakeRaceTrafficManager(const RaceInfoBlock& race) {
    TrafficRecord& traffic = RaceTraffic();
    // The listener must go first: the assignment below destroys the previous manager, and the
    // entity grid would be left pointing at it.
    RaceEntityGrid.listener = nullptr;
    traffic.Manager = std::make_unique<TrafficManager>(traffic);
    traffic.Manager->Reset(Roads().net, TrafficPlayers(race));
    // Without traffic cars nothing needs to hear of the world's entities.
    if (traffic.ActiveTrafficCount > 0) RaceEntityGrid.listener = traffic.Manager.get();
}

void PrepareRaceTrafficManager() {
    // Needs the manager from MakeRaceTrafficManager. The crossings are added before the graph is
    // prepared, and the vehicles are registered last.
    if (TrafficManager* manager = RaceTrafficManager()) {
        TrafficRecord& traffic = RaceTraffic();
        AddLevelCrossings(traffic.Crossings, traffic.Trains, Roads().net, *manager);
        manager->PrepareGraph();
        manager->RegisterVehicles();
    }
}

void RestartRaceTrafficManager(const RaceInfoBlock& race) {
    if (TrafficManager* manager = RaceTrafficManager()) {
        // The same manager object is shut down and reset, not replaced, so the entity grid's
        // listener stays valid and need not be set again.
        manager->Shutdown();
        manager->Reset(Roads().net, TrafficPlayers(race));
    }
}

void FreeRaceTraffic() {
    TrafficRecord& traffic = RaceTraffic();
    // The manager is shut down while the crossings, tables and cars still exist; they are released
    // only afterwards.
    if (traffic.Manager != nullptr) traffic.Manager->Shutdown();
    // Cleared so that the grid no longer reports to a manager that has been shut down.
    RaceEntityGrid.listener = nullptr;
    traffic.Crossings.crossings.clear();
    FreeTrafficTables(traffic);
    FreeTraffic(traffic);
}

TrafficStopLines& RaceTrafficStopLines() {
    static RaceStopLines stopLines;
    return stopLines;
}

bool StopRaceTraffic() {
    TrafficManager* manager = RaceTrafficManager();
    // False can also mean that there is no manager.
    return manager != nullptr && manager->Stop();
}

void ReportPlayerSiren(int32_t mode) {
    if (TrafficManager* manager = RaceTrafficManager()) static_cast<void>(manager->SetPlayerSiren(mode));
}

ScriptVehicleLists RaceVehicleLists() {
    TrafficRecord& traffic = RaceTraffic();
    // The list is kept in the record, not in a local vector, so it outlives this call. Each call
    // rebuilds it, and null cars are left out, so a place in the list need not equal the car's
    // index: with car 1 null, car 2 is at place 1.
    traffic.ScriptCars.clear();
    for (int32_t i = 0; i < traffic.ActiveTrafficCount; ++i)
        if (TrafficCar* car = traffic.CarAt(i)) traffic.ScriptCars.push_back(car);
    ScriptVehicleLists lists;
    lists.traffic = traffic.ScriptCars;
    // These spans look straight into the record's arrays and end at the count in use; they own
    // nothing and go stale once the arrays are freed.
    lists.trains = std::span<Train>(traffic.Trains.cars.data(), static_cast<size_t>(traffic.Trains.count));
    lists.helis = std::span<Heli>(traffic.Helis.helis.data(), static_cast<size_t>(traffic.Helis.count));
    return lists;
}

void UpdateRaceTraffic(float frameTime, CarTriggers* triggers, PlayerStatistics* statistics) {
    UpdateRaceTrafficDriving(frameTime);
    UpdateRaceTrafficVehicles(frameTime, triggers, statistics);
}

void UpdateRaceTrafficDriving(float frameTime) {
    if (TrafficManager* manager = RaceTrafficManager()) {
        // True as well for a split screen race with a single car; two cars in split screen make it
        // false. The player's car passed on is the one at PlayerCar in either case.
        const bool single = RaceInfo.SplitScreen == 0 || RaceInfo.CarCount == 1;
        manager->UpdateDriving(frameTime, single, PlayerCarForTraffic());
    }
}

void UpdateRaceTrafficVehicles(float frameTime, CarTriggers* triggers, PlayerStatistics* statistics) {
    TrafficRecord& traffic = RaceTraffic();
    // The step keeps a plain pointer to this local object, so neither may be used after the
    // function returns.
    RaceTrafficCredit credit(statistics);
    TrafficStepContext step = StepContext(frameTime, triggers);
    step.Damage.Credit = &credit;
    UpdateTraffic(traffic, step);
    UpdateTrains(traffic.Trains, frameTime, triggers);
    // Runs after UpdateTrains so that the crossings are judged by where the trains stand in this
    // frame.
    if (TrafficManager* manager = RaceTrafficManager())
        UpdateLevelCrossings(traffic.Crossings, traffic.Trains, *manager);
    UpdateHelis(traffic.Helis, frameTime, triggers);
}

void ResetRaceTrainsAndHelis() {
    TrafficRecord& traffic = RaceTraffic();
    // Clears the trigger counts of every entry in the array, not just those in use, before the
    // trains and helicopters themselves are reset.
    for (Train& car : traffic.Trains.cars)
        car.triggerCount = 0;
    for (Heli& heli : traffic.Helis.helis)
        heli.triggerCount = 0;
    ResetTrains(traffic.Trains);
    ResetHelis(traffic.Helis);
}

void StepRaceTrafficPhysics(float frameTime) {
    // The physics step passes neither triggers nor a damage credit; those belong to
    // UpdateRaceTrafficVehicles.
    StepTrafficPhysics(RaceTraffic(), StepContext(frameTime, nullptr));
}

void UpdateRaceTrafficSpawning(float frameTime) {
    TrafficManager* manager = RaceTrafficManager();
    if (manager == nullptr) return;
    // The players' cars: each car of a split screen, else the player's.
    std::vector<TrafficSpawnPlayer>& players = manager->spawnPlayers();
    // This is the manager's own vector, refilled at each call, so the previous call's players must
    // be dropped first.
    players.clear();
    CarArray& cars = Cars();
    const int32_t count = std::min(cars.NumCars, kMaxCars);
    // Outside split screen the range holds one index: PlayerCar 3 gives 3 up to but not including
    // 4. A PlayerCar of -1 gives an end of 0, so the loop adds nobody.
    const int32_t first = RaceInfo.SplitScreen != 0 ? 0 : cars.PlayerCar;
    const int32_t last =
        RaceInfo.SplitScreen != 0 ? std::min(TrafficPlayers(RaceInfo), count) : cars.PlayerCar + 1;
    // The test against count also keeps out a PlayerCar beyond the cars in the race.
    for (int32_t i = std::max(first, 0); i < last && i < count; ++i) {
        const Car& car = cars[i];
        TrafficSpawnPlayer player;
        player.position = Vec3{car.Pos[0], car.Pos[1], car.Pos[2]};
        player.velocity = Vec3{car.Vel[0], car.Vel[1], car.Vel[2]};
        // The road state's cars run parallel to the car array, so the same index serves both.
        player.segment = Roads().cars[static_cast<size_t>(i)].roadPosition.segment;
        players.push_back(player);
    }
    manager->UpdateSpawning(frameTime, players);
}

}  // namespace bm
