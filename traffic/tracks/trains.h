#pragma once
// The trains of a race: chains of cars below "Trains" that rest on a spline
// track with two axles each, coupled buffer to buffer, run from the race
// start, shuttle back and forth on open tracks and circle on closed ones,
// report the trigger boxes their ends cross and sound from the nearest cars.
// The scenario variant's "default.trn" lists them in blocks of four lines:
// "#Track" file, "#Train" car model folders from the rear to the front,
// "#Start" track parameter of the first car's rear axle, "#Speed" in km/h.
//
// Thread rule: the list is parsed and the trains made on the race loading
// thread (the main thread waits); the rest runs on the main thread.

#include <array>
#include <cstdint>

#include "platform/sorts.h"
#include "race/race_interfaces.h"
#include "traffic/tracks/rail_models.h"
#include "traffic/tracks/spline_tracks.h"

namespace bm {

class RoadNet;
struct RenderView;

inline constexpr int32_t kMaxTrains = 64;       // cars
inline constexpr int32_t kMaxTrainModels = 64;  // distinct car models
inline constexpr int32_t kTrainTriggerRoom = 4;
inline constexpr uint32_t kTriggerTrainFronts = 0x4000000u;  // the leading end
inline constexpr uint32_t kTriggerTrainRears = 0x1000000u;   // the trailing end
inline constexpr float kTrainAccel = 9.81f;
inline constexpr int32_t kTrainVoices = 8;  // the nearest cars heard at most

// One car model, shared by the cars that use it. Positions along the car
// are model units on its forward axis (z).
struct TrainModel {
    char modelName[64] = {};
    RailModelParts parts;
    float frontCoupler = 0.0f;  // > 0
    float rearCoupler = 0.0f;   // <= 0
    float frontAxle = 0.0f;     // > 0
    float rearAxle = 0.0f;      // <= 0
};

struct Train {
    RigidBody body;
    TrainModel* carModel = nullptr;
    const SplineTrack* track = nullptr;
    Train* prev = nullptr;     // the car listed before it (behind it when running forwards)
    Train* next = nullptr;     // the car listed after it
    Train* first = nullptr;    // its train's first car
    float speed = 0.0f;        // m/s along increasing parameter (first car)
    float targetSpeed = 0.0f;  // m/s, signed like speed
    float accel = kTrainAccel;
    float frontParam = 0.0f;
    float rearParam = 0.0f;
    float drawDistance = kRailDrawDistance;
    int32_t inShadow = 0;
    float shadowFactor = 0.0f;
    int32_t voice = -1;
    float startTargetSpeed = 0.0f;
    float startAccel = 0.0f;
    float startParam = 0.0f;
    CarTriggerEntry triggers[kTrainTriggerRoom];
    int32_t triggerCount = 0;
    float savedFrontParam = 0.0f;
    float savedRearParam = 0.0f;
};

struct TrainTable {
    std::array<Train, kMaxTrains> cars;
    int32_t count = 0;
    std::array<TrainModel, kMaxTrainModels> models;
    int32_t modelCount = 0;
    // The sound's work array: distance key and car index.
    std::array<IntKeyPair, kMaxTrains> soundOrder{};
};

// The train list of the tracks' reader for the scenario folder: creates the
// cars of each "#Train" line, couples them and places them. "#Start" is
// taken into [0, linkCount - 1].
void ParseTrainList(TrainTable& table, SplineTrackTable& tracks, const char* folder);
// A car model from its folder: the model, its coupling (kind 24) and axle
// (kind 20) dummies, shapes and sound; false (nothing kept) when anything
// but the sound is missing.
[[nodiscard]] bool LoadTrainModel(TrainModel& entry, const char* folder);
// A car on the track of that path; its index, or -1 when 64 exist or the
// track is missing.
int32_t CreateTrain(TrainTable& table, const SplineTrackTable& tracks, const char* trackPath,
                    TrainModel& model);
// One step of dt seconds: speeds, the turn at open ends, the cars placed
// along the track behind each other, velocities and trigger reports (dt = 0
// only places the cars). triggers may be null.
void UpdateTrains(TrainTable& table, float dt, CarTriggers* triggers);
// Position and orientation from frontParam and rearParam.
void ComputeTrainPose(Train& car);
// A race restart: the first cars back to their start, still; then placed.
void ResetTrains(TrainTable& table);
// The race unload: cars unlinked, models freed, counts 0.
void FreeTrains(TrainTable& table);
void UpdateTrainShadowFade(TrainTable& table, float frameTime);
// A car into the view's draw list (within its draw distance).
void QueueTrainModel(const Train& car, const RenderView& view);
// The nearest 8 cars that run on a sounding segment (the road network's
// level at or above 0) and are loud enough, heard from the listener
// (metres); volume = the "Trains" volume, level = the effects level.
void UpdateTrainSounds(TrainTable& table, const RoadNet& net, const float listener[3], float volume,
                       float level);
// A train's script key: the trains whose last car lies before the car.
int32_t TrainIndexOf(const TrainTable& table, const Train& car);

}  // namespace bm
