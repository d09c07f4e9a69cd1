/*
 * Passes race control's calls on scripts, car triggers and trigger obstacles to one TriggerSystem,
 * which the three adapter classes hold by reference and so must not outlive. ClearAndPrepare comes
 * first: publishing the race objects and loading the trigger file both return early while there is
 * no state. Published scripts and loaded triggers then share the system's trigger set, from which
 * the other two adapters answer the cars' trigger tests, the marker display and the entity grid.
 */
#include "script/mission_script.h"

#include <algorithm>

#include "platform/log.h"
#include "roads/obstacle_segments.h"
#include "roads/road_state.h"
#include "script/named_obj_class.h"
#include "script/race_objects.h"
#include "script/trigger_events.h"
#include "script/trigger_set.h"
#include "script/trigger_system.h"
#include "script/vehicle_classes.h"

namespace bm {

// TestTriggers and CallTriggerCallback pass event numbers across untranslated, so both sets of
// constants must agree.
static_assert(kCarTriggerEnter == kTriggerEnter && kCarTriggerHold == kTriggerHold &&
              kCarTriggerLeave == kTriggerLeave);

bool LuaMissionScript::Call(const char* name, std::span<const ScriptArg> args) {
    return system_.CallScriptFunction(name, args);
}

void LuaMissionScript::ClearAndPrepare() {
    system_.Clear(false, false);
    if (!system_.Prepare(0, 0))
        LogLine("Mission script: no script state could be made; the race runs without scripts\n");
}

void LuaMissionScript::PublishRaceObjects(const ScriptVehicleLists& vehicles) {
    // Stored before the state test because PublishEntry reads the lists back through
    // vehicleLists() when it builds the vehicle tables.
    system_.SetVehicleLists(vehicles);
    if (system_.state() == nullptr) return;
    system_.Clear(true, false);
    // The bm:: prefix is needed: the plain name would find this member function instead of the
    // free one.
    bm::PublishRaceObjects(system_);
    PublishNamedObjects(system_);
}

void LuaMissionScript::WithdrawRaceVehicles() {
    WithdrawVehicleTables(system_);
}

void LuaMissionScript::LoadTriggerFile(const char* path) {
    if (system_.state() == nullptr) return;
    // A scenario without a trigger file, or with a damaged one, races
    // without (its triggers read before the damage stay); the log says why.
    (void)bm::LoadTriggerFile(system_, path, true);
}

void LuaMissionScript::SyncStopLines() {
    SyncObstacleTriggers(system_, true);
}

void LuaMissionScript::UpdateScripts(float frameTime) {
    system_.UpdateScriptTimers(frameTime);
    // Runs after the timers, so it works on the trigger state they leave behind in this same
    // update.
    SyncObstacleTriggers(system_, false);
    system_.UpdateOnCancelTimeout(frameTime);
    system_.CollectStep();
}

bool LuaMissionScript::FireOnCancel() {
    return system_.FireOnCancel();
}

bool LuaMissionScript::OnCancelPending() const {
    return system_.OnCancelPending();
}

void LuaMissionScript::CallObjectiveCallback(int32_t reference, int32_t state, int32_t resultCode,
                                             const char* name) {
    system_.CallObjectiveCallback(reference, state, resultCode, name);
}

void LuaMissionScript::ReleaseObjectiveCallback(int32_t reference) {
    system_.ReleaseObjectiveReference(reference);
}

int32_t LuaCarTriggers::TestTriggers(const float from[3], const float to[3], uint32_t category,
                                     CarTriggerEntry* entries, int32_t count, int32_t capacity) {
    // Capacity is limited first because it is the upper bound for count, and both must fit the
    // local array. A capacity of 20 with a count of 18 becomes 16 and 16; negative values become
    // 0.
    capacity = std::clamp(capacity, 0, kMaxEntries);
    count = std::clamp(count, 0, capacity);
    TriggerEventEntry events[kMaxEntries];
    for (int32_t i = 0; i < count; ++i)
        events[i] = {entries[i].Trigger, entries[i].Event};
    const int32_t n = bm::TestTriggers(system_.triggers(), from, to, category, events, count, capacity);
    for (int32_t i = 0; i < n; ++i)
        entries[i] = {events[i].group, events[i].event};
    return n;
}

void LuaCarTriggers::CallTriggerCallback(int32_t trigger, int32_t event, const char* table, int32_t index,
                                         const float direction[3]) {
    bm::CallTriggerCallback(system_, trigger, event, table, index, direction);
}

int32_t LuaCarTriggers::TriggerMarkers(TriggerMarkerSlot* slots, int32_t capacity) {
    TriggerSet& set = system_.triggers();
    int32_t n = 0;
    for (TriggerMarker& marker : set.markers) {
        if (n >= std::min(capacity, kTriggerMarkerSlots)) break;
        // A marker without a valid trigger uses up no slot, so a slot's index can differ from its
        // marker's index.
        if (marker.trigger < 0 || static_cast<size_t>(marker.trigger) >= set.Count()) continue;
        const Trigger& t = set.At(static_cast<size_t>(marker.trigger));
        TriggerMarkerSlot& slot = slots[n++];
        slot.Kind = marker.marker;
        std::copy_n(t.Centre, 3, slot.Position);
        // A marker whose trigger is inactive still gets a slot, with On false.
        slot.On = (t.Flags & kTriggerInUse) != 0 && (t.Flags & kTriggerActive) != 0;
        // Points into the set's own marker, so the slot is valid only while that marker stays in
        // place.
        slot.Fade = &marker.value;
    }
    return n;
}

void LuaTriggerObstacles::AddObstaclesToEntityGrid(EntityGrid& grid) {
    TriggerSet& set = system_.triggers();
    const size_t count = std::min(set.obstacles.size(), static_cast<size_t>(kTriggerObstacleCount));
    // The entity number comes from the obstacle's place in the set, not from how many were added.
    // If obstacles 0 and 2 stand and 1 does not, they register as kEntityObstacle + 0 and + 2.
    for (size_t i = 0; i < count; ++i) {
        TriggerObstacle& obstacle = set.obstacles[i];
        if (obstacle.trigger < 0 || static_cast<size_t>(obstacle.trigger) >= set.Count()) continue;
        const uint32_t flags = set.At(static_cast<size_t>(obstacle.trigger)).Flags;
        if ((flags & kTriggerInUse) != 0 && (flags & kTriggerActive) != 0)
            AddToEntityGrid(grid, kEntityObstacle + static_cast<int32_t>(i), obstacle);
    }
}

bool LuaTriggerObstacles::SegmentsLoaded() const {
    return Roads().track.loaded();
}

void LuaTriggerObstacles::MarkObstacleSegments(MovingObject& object, bool blocked) {
    TriggerSet& set = system_.triggers();
    for (TriggerObstacle& obstacle : set.obstacles) {
        // Obstacles are recognised by address; an object that is not in this set marks nothing.
        if (&obstacle != &object) continue;
        if (obstacle.trigger < 0 || static_cast<size_t>(obstacle.trigger) >= set.Count()) return;
        const Trigger& t = set.At(static_cast<size_t>(obstacle.trigger));
        OrientedBox box;
        // The blocked area is the trigger's box, not the obstacle's own position.
        box.centre = {t.Centre[0], t.Centre[1], t.Centre[2]};
        for (int a = 0; a < 3; ++a)
            box.halfAxes[a] = {t.Axes[a][0], t.Axes[a][1], t.Axes[a][2]};
        bm::MarkObstacleSegments(Roads().track, obstacle, box, obstacle.segmentIndex, blocked);
        return;
    }
}

}  // namespace bm
