#pragma once
// The traffic of the running race: the one traffic record the race owns
// (loaded by the race load, reset by the restart, freed by the unload) and
// the traffic's two halves of the simulation step with what they read of
// the race (its traffic share, clocks, cars and the mission's triggers).
//
// Thread rule: the race loading thread during a load (the main thread does
// not touch the traffic meanwhile), otherwise the main thread.

#include <cstdint>

#include "race/race_interfaces.h"

namespace bm {

class CarTriggers;
class KiTrafficView;
struct PlayerStatistics;
class TrafficManager;
class TrafficStopLines;
struct RaceInfoBlock;
struct TrafficRecord;

// The race's traffic record.
TrafficRecord& RaceTraffic();

// The traffic manager of the race's traffic record (null before the first
// traffic load and after the unload).
TrafficManager* RaceTrafficManager();
// After the traffic load: the record's manager made anew and its road graph
// built from the race's road network; the entity grid reports to it when
// the race has traffic cars.
void MakeRaceTrafficManager(const RaceInfoBlock& race);
// The race load, after the triggers' obstacles: the graph finished and a
// driver per traffic car taking part.
void PrepareRaceTrafficManager();
// A restart (reload or car swap) of the same traffic: everything of the
// manager deleted (the triggers' obstacles with it) and the graph built
// again; the reload then loads the triggers and calls
// PrepareRaceTrafficManager, which registers the same cars again.
void RestartRaceTrafficManager(const RaceInfoBlock& race);
// The race unload: the manager shut down, then the traffic freed with it.
void FreeRaceTraffic();
// The race restart: every train car's and helicopter's trigger entries
// forgotten, then both back to their start.
void ResetRaceTrainsAndHelis();
// The stop lines of the race's triggers: the traffic manager's obstacle
// groups (none without a manager).
TrafficStopLines& RaceTrafficStopLines();
// The script's "StopTraffic": the manager halts the traffic (false without
// one).
bool StopRaceTraffic();
// The player's siren mode changed (not in split screen).
void ReportPlayerSiren(int32_t mode);

// The race's vehicles for the scripts' tables: the traffic cars taking part
// (index order), the train cars and the helicopters. Valid until the traffic
// is loaded or freed again.
ScriptVehicleLists RaceVehicleLists();

// The race's traffic cars as the computer drivers see them: every car
// taking part, each by its body (the MovingObject's position, velocity,
// rotation, box and mass), its trailer's box and the lane it drives in.
const KiTrafficView& RaceKiTraffic();

// Before the physics world step: the manager's driving, then the traffic's
// start, destruction, triggers, steering, near test and drivetrains, then
// the trains and the helicopters. A traffic car blown up credits its points
// to the car that hit it (statistics: the player's, null none).
void UpdateRaceTraffic(float frameTime, CarTriggers* triggers, PlayerStatistics* statistics = nullptr);
// Its two halves (a benchmark times them apart): the manager's driving;
// the traffic cars, trains and helicopters.
void UpdateRaceTrafficDriving(float frameTime);
void UpdateRaceTrafficVehicles(float frameTime, CarTriggers* triggers,
                               PlayerStatistics* statistics = nullptr);
// After the physics world step: the cars read back from their bodies, their
// lost wheels, smoke and fire.
void StepRaceTrafficPhysics(float frameTime);
// After the script timers and triggers: the manager's spawning.
void UpdateRaceTrafficSpawning(float frameTime);

}  // namespace bm
