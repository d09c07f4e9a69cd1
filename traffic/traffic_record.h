#pragma once
// The traffic of a race in one record, which the race owns: the traffic
// cars and their type records, the counts, the ranges of the street list
// and the generators of the loading. LoadTraffic fills it on the race
// loading thread, FreeTraffic empties it at the race unload; the spawn
// percentage and the two generators live on from race to race.
//
// Thread rule: the race loading thread while the main thread does not
// touch the traffic (the load), the main thread otherwise.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/sorts.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/level_crossings.h"
#include "traffic/tracks/spline_tracks.h"
#include "traffic/tracks/trains.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_loads.h"
#include "traffic/traffic_sounds.h"
#include "traffic/traffic_types.h"

namespace bm {

// The race modes whose traffic is capped at kTrafficModeCap cars.
inline constexpr int32_t kTrafficModeCap = 250;
inline constexpr int32_t kTrafficSpawnPercentAtStart = 50;
inline constexpr uint32_t kTrafficTypeDrawStart = 7;

// One vehicle kind of the street list.
struct StreetListEntry {
    char kindName[16] = {};
    float speedFactor = 0.0f;
    float value2 = 0.0f;  // as read + 1
    uint8_t value3 = 0;
    char hornSound[64] = {};
    char sirenSound[64] = {};
    int16_t sirenSetting = -1;
    int16_t usedCount = 0;  // cars of the kind made
    int16_t maxCount = 0;   // 0 or less: no limit
    int16_t classA = 0;
    int16_t classB = 0;
};

class TrafficManager;

struct TrafficRecord {
    TrafficRecord();
    TrafficRecord(const TrafficRecord&) = delete;
    TrafficRecord& operator=(const TrafficRecord&) = delete;
    ~TrafficRecord();

    std::unique_ptr<TrafficCar[]> Cars;           // TrafficCapacity cars; index = car index
    std::unique_ptr<TrafficVehicleType[]> Types;  // TrafficCapacity records
    int32_t TrafficCapacity = 0;
    int32_t LoadedTrafficCount = 0;  // cars with a type: the first ones
    int32_t ActiveTrafficCount = 0;  // of them taking part (the race's traffic share)
    int32_t TrafficTypeCount = 0;
    // The kinds whose type or assets did not load during the last load
    // (each failed draw counts).
    int32_t FailedKindCount = 0;
    float TrafficViewRange = 0.0f;    // game units
    float TrafficSecondRange = 0.0f;  // game units; kept, read by nothing yet
    float TrafficNearRange = 0.0f;    // game units
    int32_t HeaderValue6 = 0;         // kept, read by nothing yet
    int32_t TrafficSpawnPercent = kTrafficSpawnPercentAtStart;
    // Race clock of the last replay moment a hard hit on a traffic car
    // marked (one in 30 s across the traffic); set back with the cars.
    float LastReplayMarkTime = -60.0f;
    // The street list's kinds; only while LoadTraffic runs.
    std::vector<StreetListEntry> Entries;
    // The cars taking part as the scripts' table "TrafficCars" lists them
    // (control fills it when it publishes them); emptied with the cars.
    std::vector<TrafficCar*> ScriptCars;
    // The sound selection's work array: distance and car index.
    std::vector<FloatKeyPair> SoundOrder;
    // The kind draw of the loading, continued from race to race.
    uint32_t TypeDrawState = kTrafficTypeDrawStart;
    // The loading's own draws (top speeds, trailers, lorry colours).
    TrafficLoadRandom LoadRandom;
    // The traffic manager of the loaded traffic: made by the race after the
    // traffic load, gone with FreeTraffic.
    std::unique_ptr<TrafficManager> Manager;
    // The calls of the load, the start and the unload into the trains, the
    // helicopters and the traffic's voices, and of the race sound's frame;
    // counted from the program's start.
    TrafficLoadState Loads;
    TrafficSoundCalls SoundCalls;
    // The scenario's spline tracks and their lists: loaded and freed with
    // the scenario, so they outlive the races in it.
    SplineTrackTable Tracks;
    // The race's trains and helicopters on those tracks: made by the race
    // load, freed by its unload.
    TrainTable Trains;
    HeliTable Helis;
    // Where the streets cross the trains' tracks: the traffic's stop lines
    // there, made with the traffic manager's graph.
    LevelCrossings Crossings;

    // The draws that go on from race to race back at a fresh program's
    // start: the kind draw, the loading's own draws and the spawn
    // percentage (a headless run starts as a program does).
    void RestartDraws();

    [[nodiscard]] TrafficCar* CarAt(int32_t index) {
        return Cars != nullptr && index >= 0 && index < TrafficCapacity ? &Cars[index] : nullptr;
    }
    [[nodiscard]] TrafficVehicleType* TypeAt(int32_t index) {
        return Types != nullptr && index >= 0 && index < TrafficTypeCount ? &Types[index] : nullptr;
    }
};

}  // namespace bm
