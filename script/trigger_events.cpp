/*
 * Turns the moves of objects into trigger events and runs the script functions for them. A move is
 * tested against the triggers in the cells it covers, and the groups it hits are collected in
 * ascending order. Merging that list with the object's previous entries decides which groups are
 * entered, held or left. A separate call then runs one event's script function inside a protected
 * entry, caching the function's registry reference in the trigger. Stop lines take another path:
 * their active flags are compared with the last state passed on and sent to the traffic manager.
 */
#include "script/trigger_events.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/math3d.h"
#include "script/lua_binding.h"
#include "script/trigger_system.h"

namespace bm {

namespace {

// Indexed by the event number, so the order must match enter, hold, leave, as in a trigger's
// Callbacks.
constexpr const char* kEventNames[3] = {"OnEnter", "OnHold", "OnLeave"};

// Adds a group to the sorted found set unless it is there.
void AddFound(std::vector<int32_t>& found, int32_t group) {
    // The order is needed by the binary search in TakeTrigger and by the merge, which walks both
    // lists upwards.
    const auto it = std::lower_bound(found.begin(), found.end(), group);
    if (it == found.end() || *it != group) found.insert(it, group);
}

// Takes the record of a cell entry when it is active, of the mask and hit
// by the move; false once the found list is full.
bool TakeTrigger(const TriggerSet& set, int32_t index, const float from[3], const float to[3], uint32_t mask,
                 std::vector<int32_t>& found) {
    const Trigger& t = set.At(static_cast<size_t>(index));
    // Both bits are required; testing the masked value against zero would let a trigger through
    // with just one.
    if ((t.Flags & (kTriggerInUse | kTriggerActive)) != (kTriggerInUse | kTriggerActive)) return true;
    if ((t.Flags & mask) == 0) return true;
    // A group can turn up again through another cell or another of its boxes; one hit is enough,
    // so the box test is skipped.
    if (std::binary_search(found.begin(), found.end(), t.Group)) return true;
    if (!SegmentHitsOrientedBox(from, to, t)) return true;
    AddFound(found, t.Group);
    return found.size() < static_cast<size_t>(kTriggerFoundMax);
}

}  // namespace

bool SegmentHitsOrientedBox(const float from[3], const float to[3], const Trigger& box) {
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    // The limit is the square of 0.01.
    if (Dot3(d, d) < 0.0001f) {
        const float mid[3] = {from[0] + d[0] * 0.5f, from[1] + d[1] * 0.5f, from[2] + d[2] * 0.5f};
        return PointInOrientedBox(mid, box);
    }
    const float rel[3] = {from[0] - box.Centre[0], from[1] - box.Centre[1], from[2] - box.Centre[2]};
    float lo = 0.0f;
    float hi = 1.0f;
    // Each axis narrows the part of the move, lo to hi, that lies between its two sides. With s0 =
    // -3 and ds = 4 the sides are met at 0.5 and 1, so the box is entered halfway.
    for (const auto& a : box.Axes) {
        const float len2 = Dot3(a, a);
        // A flat box (a zero axis) holds nothing.
        if (!(len2 > 0.0f)) return false;
        const float s0 = Dot3(rel, a) / len2;
        const float ds = Dot3(d, a) / len2;
        // A move square to the axis would divide by zero; its fixed position on the axis decides
        // instead.
        if (ds == 0.0f) {
            if (!(s0 >= -1.0f && s0 <= 1.0f)) return false;
            continue;
        }
        const float u1 = (-1.0f - s0) / ds;
        const float u2 = (1.0f - s0) / ds;
        // A negative ds meets the far side first, hence the min and max.
        lo = std::max(lo, std::min(u1, u2));
        hi = std::min(hi, std::max(u1, u2));
        if (!(lo <= hi)) return false;
    }
    return lo <= hi;
}

int32_t MergeTriggerSets(TriggerEventEntry* entries, int32_t count, int32_t capacity, const int32_t* found,
                         int32_t foundCount) {
    count = std::clamp(count, 0, capacity);
    // 1. The entries that stay (all but leave), in order, at the end.
    int32_t kept = 0;
    // Going backwards, the target slot is never below i, so no unread entry is overwritten.
    for (int32_t i = count - 1; i >= 0; --i) {
        if (entries[i].event == kTriggerLeave) continue;
        entries[capacity - 1 - kept] = entries[i];
        ++kept;
    }
    int32_t k = capacity - kept;  // the next kept entry not walked yet
    int32_t w = 0;
    int32_t f = 0;
    // 2. Both walks together, ascending.
    while (k < capacity) {
        const int32_t group = entries[k].group;
        // With capacity 4, entries 2 hold, 5 enter, 7 leave and found 3, 5, the result is 2 leave,
        // 3 enter, 5 hold.
        if (f < foundCount && found[f] < group) {
            // A new group; written only where no kept entry waits.
            if (w < k) entries[w++] = {found[f], kTriggerEnter};
            // A group skipped for lack of room gets no entry, so a later test that finds it treats
            // it as new.
            ++f;
            continue;
        }
        const bool again = f < foundCount && found[f] == group;
        if (again) ++f;
        // w never passes k, so this overwrites at most the entry whose group was just copied.
        entries[w++] = {group, again ? kTriggerHold : kTriggerLeave};
        ++k;
    }
    // 3. The rest of the new groups while there is room.
    for (; f < foundCount && w < capacity; ++f)
        entries[w++] = {found[f], kTriggerEnter};
    return w;
}

int32_t TestTriggers(const TriggerSet& set, const float from[3], const float to[3], uint32_t mask,
                     TriggerEventEntry* entries, int32_t count, int32_t capacity) {
    std::vector<int32_t> found;
    int32_t range[4];
    if (set.CellRange(std::min(from[0], to[0]), std::min(from[2], to[2]), std::max(from[0], to[0]),
                      std::max(from[2], to[2]), range)) {
        set.ForEachInRange(range,
                           [&](int32_t index) { return TakeTrigger(set, index, from, to, mask, found); });
    }
    // The merge also runs when nothing was found, since that is what turns the kept groups into
    // leave events.
    return MergeTriggerSets(entries, count, capacity, found.data(), static_cast<int32_t>(found.size()));
}

namespace {

struct CallbackJob {
    int32_t group;
    int32_t event;
    const char* table;
    int32_t objectIndex;
    float dot;
};

int CallbackEntry(lua_State* L) {
    auto* job = static_cast<CallbackJob*>(lua_touserdata(L, 1));
    TriggerSet& set = TriggerSystemOf(L).triggers();
    Trigger& t = set.At(static_cast<size_t>(job->group));
    int32_t& reference = t.Callbacks[job->event];
    if (reference == kRefNotLookedUp) {
        // Set before the lookup, so a missing function, or an error raised while looking, is not
        // looked up again.
        reference = kRefNone;
        lua_getglobal(L, t.Name);
        // For a script object the function is sought in its extension table, reached through the
        // registry, and not on the object itself.
        if (LuaObject* view = ToLuaObject(L, -1)) {
            lua_pop(L, 1);
            if (view->extension >= 0)
                lua_rawgeti(L, LUA_REGISTRYINDEX, view->extension);
            else
                lua_pushnil(L);
        }
        if (!lua_isnil(L, -1)) {
            lua_getfield(L, -1, kEventNames[job->event]);
            if (lua_isfunction(L, -1)) reference = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        lua_settop(L, 1);
    }
    if (reference < 0) return 0;
    lua_rawgeti(L, LUA_REGISTRYINDEX, reference);
    lua_getglobal(L, t.Name);
    if (job->table == nullptr) {
        lua_pushnil(L);
    } else {
        lua_getglobal(L, job->table);
        if (lua_istable(L, -1) && job->objectIndex >= 0) {
            lua_rawgeti(L, -1, job->objectIndex);
            // Takes the table out from under the element, so that exactly one value stands as the
            // second argument.
            lua_remove(L, -2);
        }
    }
    lua_pushnumber(L, job->dot);
    lua_call(L, 3, 0);
    return 0;
}

}  // namespace

void CallTriggerCallback(TriggerSystem& system, int32_t group, int32_t event, const char* table,
                         int32_t objectIndex, const float direction[3]) {
    if (system.state() == nullptr || event < kTriggerEnter || event > kTriggerLeave) return;
    TriggerSet& set = system.triggers();
    if (group < 0 || static_cast<size_t>(group) >= set.Count()) return;
    const Trigger& t = set.At(static_cast<size_t>(group));
    if (!t.InUse() || !t.Leader(group) || !IsValidScriptName(t.Name)) return;
    // A function not looked up yet passes this test; only a lookup that found none ends here.
    if (t.Callbacks[event] == kRefNone) return;
    // The direction along the box's third axis.
    const float* axis = t.Axes[2];
    const float length = std::sqrt(Dot3(axis, axis));
    // Only the axis length is divided out: direction (0, 0, 2) on axis (0, 0, 5) gives 10 / 5 = 2.
    const float dot = length > 0.0f ? Dot3(direction, axis) / length : 0.0f;
    CallbackJob job{group, event, table, objectIndex, dot};
    // A callback that raises an error is logged by the entry with its file
    // and line; the trigger test goes on with the next event.
    static_cast<void>(system.Enter(CallbackEntry, &job, kEventNames[event]));
}

void SyncObstacleTriggers(TriggerSystem& system, bool all) {
    TriggerSet& set = system.triggers();
    TrafficStopLines* traffic = system.traffic();
    for (StopLineState& line : set.stopLines) {
        const Trigger& t = set.At(static_cast<size_t>(line.trigger));
        const uint8_t active = (t.Flags & kTriggerActive) != 0 ? 1 : 0;
        if (all) {
            line.active = active;
            if (traffic != nullptr) traffic->SetStopLineActive(line.trafficId, active != 0);
        } else if (active != line.active) {
            // Recorded even without a traffic manager, so one that appears later needs a pass with
            // all set.
            line.active = active;
            if (traffic != nullptr) traffic->SetStopLineActive(line.trafficId, active != 0);
        }
    }
}

}  // namespace bm
