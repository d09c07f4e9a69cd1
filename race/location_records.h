#pragma once
// The location zones of the career's free driving: mission locations,
// change points and collectables that the player's car reaches. The career
// data fills the records (script/); race control tests them every step
// (control/waypoint_choice.h) and sets the pending location that the
// phase machine reads.
//
// Thread rule: main thread.

#include <cstdint>
#include <vector>

namespace bm {

inline constexpr int32_t kCollectableCount = 12;  // collectable numbers 1 ... 12

enum LocationZoneKind : int32_t { kZoneLocation = 0, kZoneChangePoint = 1, kZoneCollectable = 2 };

struct LocationZone {
    uint8_t open = 0;         // the player's car arrived and the zone fired
    int32_t route = -1;       // waypoint route whose first point is the zone's position
    int32_t id = 0;           // the location's id, passed to the script
    int32_t changeValue = 0;  // becomes the pending location at a change point
    int32_t item = 0;         // collectable number 1 ... 12
    int32_t wanted = 0;       // shown while no location is selected
    int32_t collected = 0;    // the collectable was taken
    int32_t kind = kZoneLocation;
    float fade = 0.0f;   // 0 ... 1, the marker's visibility
    uint8_t marked = 0;  // an open case starts here, or the script selected it
};

struct LocationZoneSet {
    std::vector<LocationZone> zones;
    // The option record's collected flags (one word per collectable
    // number), which the savegame keeps; null: none kept.
    int32_t (*collected)[kCollectableCount] = nullptr;
    int32_t selected = -1;        // the selected location, -1 none
    int32_t pendingLocation = 0;  // above 0: the race ends for that location
    // The career's current location (the id of the one the player starts
    // at): the race start opens its zone, so that it does not fire before
    // the player has driven away from it, and closes the others.
    int32_t currentLocation = 0;
};

}  // namespace bm
