#pragma once
// The trigger tests of the simulation step: every moving thing that scripts
// care about tests its move of the step against the triggers of its
// category; the set of triggers it is inside becomes enter, hold and leave
// events, which call the trigger's OnEnter, OnHold and OnLeave.
//
// Thread rule: main thread, inside the simulation step.

#include <cstdint>

#include "script/trigger_set.h"

namespace bm {

class TriggerSystem;

// One event of an object: the group (its leader's index) and the event.
struct TriggerEventEntry {
    int32_t group = -1;
    int32_t event = kTriggerEnter;
};

// At most this many triggers are found by one test.
inline constexpr int32_t kTriggerFoundMax = 256;

// Whether the move from `from` to `to` passes through the box; a move
// shorter than 0.01 tests its midpoint. A box with a zero half axis holds
// nothing.
bool SegmentHitsOrientedBox(const float from[3], const float to[3], const Trigger& box);

// Merges the groups found by a test (ascending) into the object's entries
// (ordered by group): leave entries go, kept groups found again hold, kept
// groups not found leave, new groups enter while the capacity allows.
// Returns the new count; the entries stay ordered by group.
int32_t MergeTriggerSets(TriggerEventEntry* entries, int32_t count, int32_t capacity, const int32_t* found,
                         int32_t foundCount);

// Tests a move (game units) against the triggers in use, active and of a
// category of the mask, in the cells the move's rectangle covers, and
// merges what it finds into the entries. Returns the new count.
int32_t TestTriggers(const TriggerSet& set, const float from[3], const float to[3], uint32_t mask,
                     TriggerEventEntry* entries, int32_t count, int32_t capacity);

// Calls the group's function of the event (looked up once, then through a
// registry reference) with the trigger object, the moving object (the
// element objectIndex of the global table `table`, or that global itself;
// nil without a table) and the dot product of the direction with the box's
// third axis. Nothing without a state, for a record that is not a leader in
// use, or when the trigger has no such function.
void CallTriggerCallback(TriggerSystem& system, int32_t group, int32_t event, const char* table,
                         int32_t objectIndex, const float direction[3]);

// Passes the active state of the stop-line triggers to the traffic
// manager: without all, only those that changed since the last pass; with
// all, every one.
void SyncObstacleTriggers(TriggerSystem& system, bool all);

}  // namespace bm
