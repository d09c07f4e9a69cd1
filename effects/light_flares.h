#pragma once
// Light flares: the glowing halos over lamps. The parts that know the lamps
// queue a flare for each lamp while a view renders (AddLightFlare); the
// flare pass draws the queued flares of the view (passes). The pool
// holds 1024 records chained into four lists: list 0 the free list, lists
// 1 to 3 queues of decreasing importance, so that when the pool runs out a
// flare for list 1 or 2 takes the oldest flare of a less important queue.
// Every record is always in exactly one list.
//
// Flare owners: 0 to 15 the car the lamp belongs to (drawn only while that
// car is drawn), kDirectionalFlareOwner a lamp that is queued only when the
// camera is on its lit side and leaves the queues after each draw
// (ReleaseDirectionalFlares), any other value a plain flare.
//
// Main thread only; the race load rebuilds the pool (ResetEffectPools).

#include <cstdint>

namespace bm {

inline constexpr int32_t kFlareCapacity = 1024;
inline constexpr int32_t kFlareLists = 4;
inline constexpr int16_t kDirectionalFlareOwner = 0x400;

struct LightFlare {
    float position[3] = {};   // centre of the lamp, game units
    float direction[3] = {};  // unit direction in which the lamp shines
    float size = 0.0f;        // half-width of the quad before distance scaling
    uint32_t colour = 0;      // ARGB; alpha is the brightness
    int16_t owner = -1;
    int16_t next = -1;  // the next record of the same list; -1 ends it
};

struct FlareList {
    int32_t head = -1;
    int32_t tail = -1;
};

struct FlarePool {
    LightFlare flares[kFlareCapacity];
    FlareList lists[kFlareLists];  // 0 free, 1 to 3 queues
};
extern FlarePool LightFlares;

// The free list holds records 0 to 1023 in order, the queues are empty.
void ResetFlarePool();

// Queues one flare for the view whose camera is at `camera` on list 1, 2 or
// 3 (any other list, or a size of 0 or less, queues nothing).
void AddLightFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                   int16_t owner, int32_t list, const float camera[3]);

// Moves every queued directional flare back to the free list; the others
// keep their order.
void ReleaseDirectionalFlares();

// Appends queues 1, 2 and 3, in this order, to the free list and empties
// them (the start of every race frame).
void ClearFlareLists();

// The number of records in a list (tests and diagnostics; bounded by the
// pool's size).
int32_t FlareListLength(int32_t list);

}  // namespace bm
