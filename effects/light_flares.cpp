/*
 * Hands out a fixed set of flare records by moving them between linked lists that share each
 * record's next index, so queuing a flare allocates nothing. An add takes a record from the free
 * list, or the head of a less important queue once that is empty, fills it and appends it to the
 * wanted queue. Appending at the tail keeps the oldest flare at the head, where reuse takes it.
 * Until the pool is reset all lists are empty and adds are dropped.
 */
#include "effects/light_flares.h"

namespace bm {

FlarePool LightFlares;

namespace {

// Takes the head record off a list; -1 when the list is empty.
int32_t PopHead(FlareList& list) {
    const int32_t index = list.head;
    if (index < 0) return -1;
    list.head = LightFlares.flares[index].next;
    // An emptied list must lose its tail too, or the next Append would link behind a record that
    // has left.
    if (list.head < 0) list.tail = -1;
    return index;
}

void Append(FlareList& list, int32_t index) {
    LightFlares.flares[index].next = -1;
    if (list.tail >= 0) {
        LightFlares.flares[list.tail].next = static_cast<int16_t>(index);
    } else {
        list.head = index;
    }
    list.tail = index;
}

// Appends a whole list to the end of another and empties it.
void Splice(FlareList& to, FlareList& from) {
    if (from.head < 0) return;
    if (to.tail >= 0) {
        LightFlares.flares[to.tail].next = static_cast<int16_t>(from.head);
    } else {
        to.head = from.head;
    }
    to.tail = from.tail;
    from = FlareList{};
}

}  // namespace

void ResetFlarePool() {
    FlarePool& pool = LightFlares;
    for (int32_t i = 0; i < kFlareCapacity; ++i)
        pool.flares[i].next = static_cast<int16_t>(i + 1 < kFlareCapacity ? i + 1 : -1);
    pool.lists[0] = {0, kFlareCapacity - 1};
    for (int32_t l = 1; l < kFlareLists; ++l)
        pool.lists[l] = FlareList{};
}

void AddLightFlare(const float position[3], const float direction[3], float size, uint32_t colour,
                   int16_t owner, int32_t list, const float camera[3]) {
    if (!(size > 0.0f) || list < 1 || list >= kFlareLists) return;
    FlarePool& pool = LightFlares;
    int32_t source = 0;
    if (pool.lists[0].head < 0) {
        source = -1;
        // Searches from list 3 down to just above the requested one: a flare for list 1 may take
        // from 3, then 2, while one for list 3 has nowhere to look and is dropped.
        for (int32_t l = kFlareLists - 1; l > list; --l) {
            if (pool.lists[l].head >= 0) {
                source = l;
                break;
            }
        }
        if (source < 0) return;
    }
    // Tested before PopHead, so a rejected flare costs no queued one its record. A camera exactly
    // in the lamp's plane gives 0 and is rejected.
    if (owner == kDirectionalFlareOwner) {
        const float facing = (camera[0] - position[0]) * direction[0] +
                             (camera[1] - position[1]) * direction[1] +
                             (camera[2] - position[2]) * direction[2];
        if (!(facing > 0.0f)) return;
    }
    const int32_t index = PopHead(pool.lists[source]);
    LightFlare& f = pool.flares[index];
    for (int i = 0; i < 3; ++i) {
        f.position[i] = position[i];
        f.direction[i] = direction[i];
    }
    f.size = size;
    f.colour = colour;
    f.owner = owner;
    Append(pool.lists[list], index);
}

void ReleaseDirectionalFlares() {
    FlarePool& pool = LightFlares;
    for (int32_t l = 1; l < kFlareLists; ++l) {
        FlareList kept;
        int32_t index = pool.lists[l].head;
        for (int32_t steps = 0; index >= 0 && steps < kFlareCapacity; ++steps) {
            // Read first, because Append overwrites next with -1.
            const int32_t next = pool.flares[index].next;
            Append(pool.flares[index].owner == kDirectionalFlareOwner ? pool.lists[0] : kept, index);
            index = next;
        }
        pool.lists[l] = kept;
    }
}

void ClearFlareLists() {
    FlarePool& pool = LightFlares;
    for (int32_t l = 1; l < kFlareLists; ++l)
        Splice(pool.lists[0], pool.lists[l]);
}

int32_t FlareListLength(int32_t list) {
    if (list < 0 || list >= kFlareLists) return 0;
    int32_t count = 0;
    for (int32_t i = LightFlares.lists[list].head; i >= 0 && count <= kFlareCapacity;
         i = LightFlares.flares[i].next)
        ++count;
    return count;
}

}  // namespace bm
