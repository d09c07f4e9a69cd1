#pragma once
// The entity grid: the per-step registry of everything that moves in the
// race world (cars, traffic vehicles, trailers, heavy loose props,
// helicopters and the obstacles of triggers), each under a tagged id that
// says what it is and which slot it holds. Every simulation step it is
// rebuilt and compared with the previous step's registry; objects that
// appeared or vanished are reported to a listener (the traffic manager), and
// obstacles that come or go mark or unmark the road segments they block.
// The computer drivers read the current entries as the moving things of the
// step.
//
// The rebuild, in the race step (which sees every object array):
//   ClearEntityGrid(grid);
//   AddToEntityGrid for each active car (kEntityCar + i), each traffic
//     vehicle whose body is enabled (kEntityTraffic + i), each trailer whose
//     body is enabled and that is not released (kEntityTrailer + i);
//   AddLoosePropsToEntityGrid(grid, pool);
//   AddToEntityGrid for each helicopter whose body is enabled
//     (kEntityHelicopter + i) and each of the 512 trigger obstacles whose
//     trigger is in use and active (kEntityObstacle + i);
//   ReportEntityGridChanges(grid, marker).
// Appended in this order, each array is sorted by id.
//
// Main thread only.

#include <cstdint>
#include <memory>

namespace bm {

class MovingObject;
struct EntityGrid;
struct LoosePropPool;

// Bases of the tagged ids; the object's index in its array is added.
enum : int32_t {
    kEntityCar = 0x10000,
    kEntityTraffic = 0x20000,
    kEntityTrailer = 0x30000,
    kEntityLooseProp = 0x40000,
    kEntityHelicopter = 0x50000,
    kEntityObstacle = 0x60000,
};

// A loose prop lighter than this is not registered.
inline constexpr float kEntityPropMinMass = 50.0f;

// One registered object with what it answered when it was registered (the
// previous step's objects are not asked again: they may be gone).
struct EntityGridEntry {
    int32_t id = 0;
    MovingObject* object = nullptr;
    int32_t kind = 0;       // its Kind
    int32_t linkState = 0;  // its LinkState
};

// Hears of the objects that come and go (the traffic manager).
class EntityGridListener {
public:
    virtual ~EntityGridListener() = default;
    virtual void ObjectAppeared(MovingObject& object) = 0;
    virtual void ObjectVanished(MovingObject& object, int32_t id) = 0;
};

// Marks the road segments an obstacle blocks (roads/obstacle_segments.h
// does the work; the race step implements this over its trigger obstacles).
class ObstacleSegmentMarker {
public:
    virtual ~ObstacleSegmentMarker() = default;
    // Whether road segments are loaded.
    virtual bool SegmentsLoaded() const = 0;
    // For an obstacle (kind 7): sets the blocked flag of its segments.
    virtual void MarkObstacleSegments(MovingObject& object, bool blocked) = 0;
};

// The obstacles of the triggers as the race step registers them (the
// trigger set above implements it, and marks the road segments of the
// obstacles that come and go).
class EntityGridObstacles : public ObstacleSegmentMarker {
public:
    // Registers each of the 512 obstacle slots whose trigger is in use and
    // active, under kEntityObstacle + slot, in slot order.
    virtual void AddObstaclesToEntityGrid(EntityGrid& grid) = 0;
};

struct EntityGrid {
    int32_t capacity = 0;  // entries of each array
    std::unique_ptr<EntityGridEntry[]> entries;
    std::unique_ptr<EntityGridEntry[]> previousEntries;
    int32_t count = 0;
    int32_t previousCount = 0;
    // Set by the traffic manager when it is made; null before (no reports).
    EntityGridListener* listener = nullptr;
};

// The race's grid.
extern EntityGrid RaceEntityGrid;

// Allocates both arrays of the given capacity, empty (the race set-up: the
// most traffic vehicles plus 848). A capacity below 0 counts as 0.
void InitEntityGrid(EntityGrid& grid, int32_t capacity);
// Frees both arrays and zeroes the counts and the capacity.
void FreeEntityGrid(EntityGrid& grid);
// This step's entries become the previous ones; this step's array is empty.
void ClearEntityGrid(EntityGrid& grid);
// Appends an object under an id and writes the id into the object's
// gridId; null when the grid is full (nothing is registered).
EntityGridEntry* AddToEntityGrid(EntityGrid& grid, int32_t id, MovingObject& object);
// Registers the filled slots of the pool whose body is enabled and weighs at
// least 50 kg, under kEntityLooseProp + slot.
void AddLoosePropsToEntityGrid(EntityGrid& grid, LoosePropPool& pool);
// Compares the two arrays and tells the listener what appeared and vanished;
// an object whose LinkState changed counts as vanished and appeared again.
// Obstacles (kind 7) that come or go have their segments marked through the
// marker (may be null) while road segments are loaded.
void ReportEntityGridChanges(EntityGrid& grid, ObstacleSegmentMarker* marker);

}  // namespace bm
