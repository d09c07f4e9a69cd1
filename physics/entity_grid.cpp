/*
 * Keeps the moving objects of two successive steps and reports the difference between them.
 * Clearing turns the current array into the previous one, adding fills the emptied array, and the
 * report walks both side by side like a merge. The calls of a step therefore run clear, add,
 * report, and objects must be added by ascending id, since nothing here sorts them.
 */
#include "physics/entity_grid.h"

#include <algorithm>
#include <utility>

#include "physics/loose_props.h"
#include "physics/moving_object.h"

namespace bm {

EntityGrid RaceEntityGrid;

void InitEntityGrid(EntityGrid& grid, int32_t capacity) {
    capacity = std::max(capacity, 0);
    grid.entries = std::make_unique<EntityGridEntry[]>(static_cast<size_t>(capacity));
    grid.previousEntries = std::make_unique<EntityGridEntry[]>(static_cast<size_t>(capacity));
    grid.capacity = capacity;
    grid.count = 0;
    grid.previousCount = 0;
}

void FreeEntityGrid(EntityGrid& grid) {
    grid.entries.reset();
    grid.previousEntries.reset();
    grid.capacity = 0;
    grid.count = 0;
    grid.previousCount = 0;
}

void ClearEntityGrid(EntityGrid& grid) {
    // Swapping the pointers reuses both allocations; the stale entries now in the current array
    // are hidden by count 0 and overwritten as objects are added.
    std::swap(grid.entries, grid.previousEntries);
    grid.previousCount = grid.count;
    grid.count = 0;
}

EntityGridEntry* AddToEntityGrid(EntityGrid& grid, int32_t id, MovingObject& object) {
    if (grid.count >= grid.capacity || grid.entries == nullptr) return nullptr;
    EntityGridEntry& entry = grid.entries[static_cast<size_t>(grid.count++)];
    entry.id = id;
    entry.object = &object;
    // Stored with the entry because the report compares these copies and does not ask the objects
    // again.
    entry.kind = object.Kind();
    entry.linkState = object.LinkState();
    object.gridId = id;
    return &entry;
}

void AddLoosePropsToEntityGrid(EntityGrid& grid, LoosePropPool& pool) {
    int32_t seen = 0;
    // Stops once LoosePropCount filled slots were seen: with a count of 3 and slots 0, 4 and 9
    // filled, the scan ends after slot 9.
    for (int32_t i = 0; i < kMaxLooseProps && seen < pool.LoosePropCount; ++i) {
        LooseProp& prop = pool.LooseProps[i];
        if (prop.inUse == 0) continue;
        ++seen;
        if (prop.body.enabled != 0 && prop.body.mass >= kEntityPropMinMass)
            AddToEntityGrid(grid, kEntityLooseProp + i, prop);
    }
}

void ReportEntityGridChanges(EntityGrid& grid, ObstacleSegmentMarker* marker) {
    const EntityGridEntry* current = grid.entries.get();
    const EntityGridEntry* previous = grid.previousEntries.get();
    const int32_t currentCount = current != nullptr ? std::clamp(grid.count, 0, grid.capacity) : 0;
    const int32_t previousCount = previous != nullptr ? std::clamp(grid.previousCount, 0, grid.capacity) : 0;
    EntityGridListener* listener = grid.listener;
    const bool marking = marker != nullptr && marker->SegmentsLoaded();
    auto appeared = [&](const EntityGridEntry& e) {
        if (listener != nullptr) listener->ObjectAppeared(*e.object);
        if (e.kind == kMovingTriggerObstacle && marking) marker->MarkObstacleSegments(*e.object, true);
    };
    auto vanished = [&](const EntityGridEntry& e) {
        if (listener != nullptr) listener->ObjectVanished(*e.object, e.id);
        if (e.kind == kMovingTriggerObstacle && marking) marker->MarkObstacleSegments(*e.object, false);
    };
    int32_t c = 0;
    int32_t p = 0;
    // A walk by ascending id over both arrays; an exhausted array counts as
    // holding ids above every other.
    while (c < currentCount || p < previousCount) {
        // With previous ids 1 and 3 and current ids 1 and 2, 1 matches, 2 appears because 3 is
        // larger, and 3 vanishes once the current array is exhausted.
        if (p >= previousCount || (c < currentCount && previous[p].id > current[c].id)) {
            appeared(current[c++]);
        } else if (c >= currentCount || previous[p].id < current[c].id) {
            vanished(previous[p++]);
        } else {
            // Only the listener hears of a changed link state; segment marks stay as they are.
            if (current[c].linkState != previous[p].linkState) {
                if (listener != nullptr) {
                    listener->ObjectVanished(*previous[p].object, previous[p].id);
                    listener->ObjectAppeared(*current[c].object);
                }
            }
            ++c;
            ++p;
        }
    }
}

}  // namespace bm
