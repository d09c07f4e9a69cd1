#pragma once
// The traffic manager: the one object that runs a race's road traffic. It
// owns the traffic registry with the road graph built from the scenario's
// road network, one driver per traffic vehicle, the obstacles the triggers
// put on the lanes, the contacts with the world entities near the traffic,
// and the traffic's answer to the player's horn and siren.
//
// The traffic record owns it (made by the race after the traffic load,
// gone with FreeTraffic); the race reaches it through the record. Its life
// in a race:
//   traffic load: made, Reset (the graph built);
//   race load: the triggers' obstacles added, PrepareGraph,
//     RegisterVehicles;
//   each simulation step: SetPlayerSiren when the player's siren changed,
//     UpdateDriving ... UpdateSpawning; Start once the traffic's start time
//     has passed, unless the mission stopped it before;
//   reload: Shutdown, Reset, the triggers' obstacles, PrepareGraph,
//     RegisterVehicles; car swap: Shutdown, Reset (the reload follows);
//   race unload: Shutdown; traffic unload: deleted.
// The entity grid reports the world entities that come and go through the
// EntityGridListener side, the triggers their obstacles through the
// TrafficStopLines side.
//
// Thread rule: Reset, PrepareGraph and RegisterVehicles on the race loading
// thread (the main thread waiting) or the main thread; the rest on the main
// thread.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "physics/entity_grid.h"
#include "platform/vec3.h"
#include "traffic/graph/traffic_graph_build.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_stop_lines.h"

namespace bm {

class RoadNet;
class TrafficRegistry;
struct TrafficContact;
struct TrafficDriver;
struct TrafficLane;
struct TrafficRecord;

// Tagged ids of the entity grid (physics/entity_grid.h) the manager reads.
inline constexpr int32_t kTrafficEntityBase = kEntityTraffic;
inline constexpr int32_t kTrailerEntityBase = kEntityTrailer;

// What the make-way step reads of the player's car.
struct TrafficPlayerCar {
    bool present = false;
    int32_t segment = -1;  // its road-network segment, -1 none
    float parameter = 0.0f;
    float forwardX = 0.0f;  // the forward direction on the ground
    float forwardZ = 0.0f;
};

// What the spawning reads of a player's car.
struct TrafficSpawnPlayer {
    Vec3 position;         // game units
    Vec3 velocity;         // m/s
    int32_t segment = -1;  // its road-network segment, -1 none
};

class TrafficManager final : public EntityGridListener, public TrafficStopLines, public TrafficVehicleEvents {
public:
    // The traffic whose vehicles it drives.
    explicit TrafficManager(TrafficRecord& traffic);
    ~TrafficManager() override;
    TrafficManager(const TrafficManager&) = delete;
    TrafficManager& operator=(const TrafficManager&) = delete;

    // Obstacles and contacts go, the spawn values and the player's horn and
    // siren are reset, and the graph is built from the road network (not
    // when the race has no traffic vehicles). players: the per-player count.
    void Reset(const RoadNet& net, int32_t players);
    // Finishes the graph: roads, nodes and lanes prepared, the contacts
    // deleted, the spawn scan rewound.
    void PrepareGraph();
    // A driver per traffic vehicle taking part (the first time), or every
    // driver reset and every vehicle idle again (a restart).
    void RegisterVehicles();
    // Every record of the registry deleted with the registry; the maps and
    // the idle list emptied.
    void Shutdown();
    // Per frame: the make-way step for the single player (single: not in
    // split screen with more than one car), then the active drivers' steps.
    void UpdateDriving(float frameTime, bool singlePlayer, const TrafficPlayerCar& player);
    // Per frame, after the triggers: the spawning around the players (one
    // entry per player): vehicles that fell out of every player's area or
    // lost their body are taken back and placed again on free lanes of a
    // ring ahead of the players, at most 3 a frame.
    void UpdateSpawning(float frameTime, const std::vector<TrafficSpawnPlayer>& players);
    // The players' spawn ellipses from their cars.
    void UpdateSpawnAreas(const std::vector<TrafficSpawnPlayer>& players);
    // Goes on with the scan of the roads for lanes in the spawn band (200
    // roads a call); true when a pass over all roads has just ended.
    bool ScanSpawnLanes();
    // A curve parameter on the lane where the driver's vehicle can be put,
    // or -1.
    float FindSpawnPlace(TrafficDriver& driver, TrafficLane& lane);
    // Whether a point lies inside some player's inner ellipse, outside
    // every player's outer one, or in the band between them (and in no
    // inner one).
    [[nodiscard]] bool InsideInnerArea(const Vec3& p) const;
    [[nodiscard]] bool OutsideAllAreas(const Vec3& p) const;
    [[nodiscard]] bool InSpawnBand(const Vec3& p) const;
    [[nodiscard]] float innerAxis(size_t player) const { return innerAxis_[player]; }
    [[nodiscard]] float outerAxis(size_t player) const { return outerAxis_[player]; }
    [[nodiscard]] const Vec3& focusA(size_t player) const { return focusA_[player]; }
    [[nodiscard]] const Vec3& focusB(size_t player) const { return focusB_[player]; }
    [[nodiscard]] int32_t laneWeight() const { return laneWeight_; }
    [[nodiscard]] int32_t activeCount() const { return activeCount_; }
    [[nodiscard]] const std::vector<uint32_t>& spawnLanes() const { return spawnLanes_; }
    // The caller's room for the players it hands to UpdateSpawning (kept,
    // so that a frame allocates nothing).
    std::vector<TrafficSpawnPlayer>& spawnPlayers() { return spawnPlayers_; }
    void OnVehicleEvent(int32_t vehicle, int32_t code, float value, int32_t extra) override;
    bool SetPlayerSiren(int32_t mode);
    void SetPlayerHorn(bool on);
    [[nodiscard]] bool playerHorn() const { return playerHorn_; }
    void Start();
    bool Stop();
    int32_t CreateObstacleGroup();
    // Puts an obstacle of the group on the lane of the key at t; with
    // keepClear the stretch past it that vehicles keep clear (see
    // TrafficGraphNode::keepClear).
    void AddObstacle(int32_t group, uint32_t key, float t, float keepClear = 0.0f);
    void SetObstacleEnd(uint32_t key, float t);
    void SetObstacleGroupActive(int32_t group, bool active);
    void SetSpawnRadius(float a, float b);
    // The contacts that are obstacles within 1700 units of a point, appended;
    // the list's size.
    size_t ObstaclesNear(const Vec3& point, std::vector<TrafficContact*>& list) const;

    // The entity grid's reports.
    void ObjectAppeared(MovingObject& entity) override;
    void ObjectVanished(MovingObject& entity, int32_t id) override;

    // The triggers' obstacles: a stop line is an obstacle group, a crossing
    // an obstacle on a lane record of a segment.
    int32_t NewStopLine() override { return CreateObstacleGroup(); }
    void AddStopLineCrossing(int32_t stopLine, int32_t segment, int32_t lane, float t) override;
    void SetStopLineActive(int32_t stopLine, bool active) override {
        SetObstacleGroupActive(stopLine, active);
    }

    // The registry (made on first need).
    TrafficRegistry& Registry();
    [[nodiscard]] bool HasRegistry() const { return registry_ != nullptr; }
    [[nodiscard]] const TrafficGraphMaps& maps() const { return maps_; }
    [[nodiscard]] bool running() const { return running_; }
    [[nodiscard]] bool started() const { return started_; }
    [[nodiscard]] bool halted() const { return halted_; }
    [[nodiscard]] bool sirenModeOne() const { return sirenModeOne_; }
    [[nodiscard]] const std::list<uint32_t>& idleVehicles() const { return idleVehicles_; }
    [[nodiscard]] int32_t driverOfVehicle(int32_t vehicle) const;
    [[nodiscard]] int32_t contactOfEntity(int32_t id) const;
    [[nodiscard]] size_t obstacleGroupCount() const { return obstacleGroups_.size(); }
    [[nodiscard]] float spawnRadius() const { return spawnRadius_; }

    // Puts the vehicle (its driver set up anew) on the lane at t with the
    // speed the traffic there allows: the spawning's placing, also how a
    // benchmark fills a town.
    void PlaceVehicle(int32_t vehicle, TrafficDriver& driver, TrafficLane& lane, float t);

    // Splits a lane with an obstacle node at t: the node's slot, or -1 when
    // t lies outside the lane's range.
    int32_t CreateObstacle(uint32_t lane, float t);

private:
    void MakeWayForPlayer(const TrafficPlayerCar& player);
    [[nodiscard]] TrafficDriver* DriverOfVehicle(int32_t vehicle) const;
    void ParkVehicle(int32_t vehicle, TrafficDriver& driver);
    [[nodiscard]] int32_t CountActive() const;
    [[nodiscard]] bool VehicleTakesPart(int32_t vehicle) const;

    TrafficRecord& traffic_;
    std::unique_ptr<TrafficRegistry> registry_;
    TrafficGraphMaps maps_;
    std::map<int32_t, uint32_t> driverOfVehicle_;
    std::map<int32_t, uint32_t> contactOfEntity_;
    std::map<int32_t, uint32_t> driverOfTrailer_;
    std::map<int32_t, std::vector<uint32_t>> obstacleGroups_;
    std::map<uint32_t, uint32_t> obstacleOfKey_;
    bool running_ = false;
    std::list<uint32_t> idleVehicles_;
    int32_t playerSiren_ = 0;
    bool playerHorn_ = false;
    bool sirenModeOne_ = false;
    std::vector<Vec3> focusA_, focusB_;
    std::vector<float> innerAxis_, outerAxis_;
    float spawnRadius_ = 1300.0f;
    float spawnRadiusBase_ = 1300.0f;
    float spawnRingWidth_ = 500.0f;
    float lookAheadPerSpeed_ = 300.0f;
    float backShift_ = 0.33333334f;
    float lookAheadMax_ = 4000.0f;
    int32_t activeCount_ = 0;
    bool started_ = false;
    bool halted_ = false;
    bool stopRequested_ = false;  // Stop since the last Reset or Start
    bool areasDirty_ = true;
    std::vector<Vec3> areaCentres_;
    int32_t laneWeight_ = 1;
    std::vector<uint32_t> spawnLanes_;
    std::vector<int32_t> vehiclesToPlace_;
    std::vector<TrafficSpawnPlayer> spawnPlayers_;
};

// The free length from t (-1: the lane's start) to the end of the lane and
// of its single successors (32 deep at most).
float LengthAhead(const TrafficLane& lane, float t, int32_t depth);

}  // namespace bm
