// Broadphase: incremental sort-and-sweep over X and Z. Each body has a lower
// and an upper endpoint on both axes; a pair exists in the pool exactly while
// the two bodies' intervals overlap on both axes by endpoint position.
#include <cstring>
#include <new>

#include "physics/physics_world.h"
#include "platform/clock.h"

namespace bm {
namespace {

// Highest key a live endpoint may carry, one below the removal marker, so a clamped key is never
// taken for a removed endpoint.
constexpr int32_t kLargestLiveKey = kRemovedEndpointKey - 1;

// Mixes both node numbers, 16 bits each, into one of 4096 buckets. The lower node must come first:
// swapped arguments form a different key, which is why the pair pool orders the two nodes before
// calling.
uint32_t PairBucket(int32_t lowNode, int32_t highNode) {
    uint32_t key = (static_cast<uint32_t>(highNode) << 16) | static_cast<uint32_t>(lowNode);
    key += ~(key << 15);
    key ^= key >> 10;
    key *= 9u;
    key ^= key >> 6;
    key += ~(key << 11);
    key ^= key >> 16;
    return key & 4095u;
}

// The handle is the node number with one flag bit for the upper end, so clearing that bit gives
// the same node for both ends of a body.
int32_t NodeOf(const BroadphaseEndpoint& e) {
    return static_cast<int32_t>(e.handle & ~kUpperEndpoint);
}

bool IsUpper(const BroadphaseEndpoint& e) {
    return (e.handle & kUpperEndpoint) != 0;
}

// Removes value from an open list held in list[0 .. count).
void RemoveFromOpenList(int32_t* list, int32_t& count, int32_t value) {
    // The last entry fills the gap, so the list keeps no order; the sweeps only need to know which
    // intervals are open. A value that is not in the list changes nothing.
    for (int32_t i = 0; i < count; ++i) {
        if (list[i] == value) {
            list[i] = list[--count];
            return;
        }
    }
}

// Keys of live endpoints stay below the marker of removed ones (only a NaN
// bound could reach it).
int32_t LiveKey(int64_t key) {
    // The argument is 64 bits wide because upper ends arrive with 1 added, which could overflow 32
    // bits before the clamp is applied.
    return key > kLargestLiveKey ? kLargestLiveKey : static_cast<int32_t>(key);
}

}  // namespace

// Turns a float into an integer that sorts the same way. Positive floats already order by their
// bits; for negative ones the magnitude bits are flipped, so a larger magnitude gives a smaller
// key. For example 1.0 stays 0x3F800000, -1.0 becomes 0xC07FFFFF and -2.0 becomes 0xBFFFFFFF,
// which is lower still as a signed number.
int32_t EndpointKey(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (bits < 0) bits ^= 0x7FFFFFFF;
    return bits;
}

void SortEndpoints(BroadphaseEndpoint* endpoints, int32_t count) {
    HeapSortBy(endpoints, count, [](const BroadphaseEndpoint& e) { return e.key; });
}

void SortNodeIndices(int32_t* nodes, int32_t count) {
    HeapSortBy(nodes, count, [](int32_t node) { return node; });
}

// Compares positions in the sorted array, not keys. No two endpoints of an axis share a position,
// so ties cannot occur, but the answer is only meaningful once both bodies have their places in
// the same array.
bool PhysicsWorld::XOverlap(int32_t a, int32_t b) const {
    return nodes[a].xMin < nodes[b].xMax && nodes[b].xMin < nodes[a].xMax;
}

bool PhysicsWorld::ZOverlap(int32_t a, int32_t b) const {
    return nodes[a].zMin < nodes[b].zMax && nodes[b].zMin < nodes[a].zMax;
}

// Refreshes the keys in place from the bodies' bounds and leaves the order alone; the arrays may
// be unsorted until UpdateSortedAxis or InsertPendingBodies has run.
void PhysicsWorld::WriteEndpointKeys() {
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        const BodyNode& node = nodes[n];
        const RigidBody& body = *node.body;
        const int32_t x0 = LiveKey(EndpointKey(body.boundsMin.x));
        // Adding 1 puts an upper end above a lower end at the same coordinate. Touching bodies
        // thus count as overlapping, and a body of zero width still has its lower end before its
        // upper one.
        const int32_t x1 = LiveKey(int64_t{EndpointKey(body.boundsMax.x)} + 1);
        const int32_t z0 = LiveKey(EndpointKey(body.boundsMin.z));
        const int32_t z1 = LiveKey(int64_t{EndpointKey(body.boundsMax.z)} + 1);
        // A pending body stores its places in the pending arrays negated. The test uses the upper
        // end because the first pending body has places 0 and 1, and a negated 0 could not be told
        // from a sorted position.
        if (node.xMax < 0) {
            pendingX[-node.xMin].key = x0;
            pendingX[-node.xMax].key = x1;
            pendingZ[-node.zMin].key = z0;
            pendingZ[-node.zMax].key = z1;
        } else {
            endpointsX[node.xMin].key = x0;
            endpointsX[node.xMax].key = x1;
            endpointsZ[node.zMin].key = z0;
            endpointsZ[node.zMax].key = z1;
        }
    }
}

// --- Flush --------------------------------------------------------------------------

void PhysicsWorld::CompactAxis(BroadphaseEndpoint* endpoints, bool xAxis) {
    // Endpoints ahead of the first removed one keep their places, so their nodes need no update.
    // endpointCount must still be the count before removal here.
    int32_t w = 0;
    while (w < endpointCount && endpoints[w].key != kRemovedEndpointKey)
        ++w;
    for (int32_t i = w; i < endpointCount; ++i) {
        const BroadphaseEndpoint e = endpoints[i];
        if (e.key == kRemovedEndpointKey) continue;
        endpoints[w] = e;
        BodyNode& node = nodes[NodeOf(e)];
        if (xAxis)
            (IsUpper(e) ? node.xMax : node.xMin) = w;
        else
            (IsUpper(e) ? node.zMax : node.zMin) = w;
        ++w;
    }
}

// Takes removed bodies out of the pairs and both axes, then returns their nodes to the free list.
// It has to run before the incremental sort, which would otherwise carry the removal markers to
// the top and lose the places the sweep relies on.
void PhysicsWorld::FlushBroadphase() {
    if (removedEndpointCount > 0) {
        // Sweep Z with two open lists and drop every pair of a removed body.
        const int32_t stayingSlots = (endpointCount - removedEndpointCount) / 2;
        // Both open lists share one scratch buffer. Each body has two endpoints, so with 10
        // endpoints of which 4 are removed, at most 3 staying bodies can be open and the removed
        // list starts at slot 3.
        int32_t* staying = broadphaseScratch.get();
        int32_t* removed = broadphaseScratch.get() + stayingSlots;
        int32_t stayingCount = 0;
        int32_t removedCount = 0;
        int32_t w = 0;
        // Two bodies that overlap on Z meet when the later lower end is reached while the other is
        // still open. Pairs of two staying bodies are left alone. The X places tested here are the
        // old ones, so X may only be compacted after this sweep.
        for (int32_t i = 0; i < endpointCount; ++i) {
            const BroadphaseEndpoint e = endpointsZ[i];
            const int32_t node = NodeOf(e);
            if (e.key == kRemovedEndpointKey) {
                if (IsUpper(e)) {
                    RemoveFromOpenList(removed, removedCount, node);
                    continue;
                }
                // No X test is needed for correctness, since removing a pair that is not in the
                // pool does nothing.
                for (int32_t k = 0; k < stayingCount; ++k)
                    RemoveOverlapPair(node, staying[k]);
                for (int32_t k = 0; k < removedCount; ++k) {
                    if (XOverlap(node, removed[k])) RemoveOverlapPair(node, removed[k]);
                }
                removed[removedCount++] = node;
                continue;
            }
            if (IsUpper(e)) {
                RemoveFromOpenList(staying, stayingCount, node);
                nodes[node].zMax = w;
            } else {
                for (int32_t k = 0; k < removedCount; ++k) {
                    if (XOverlap(node, removed[k])) RemoveOverlapPair(node, removed[k]);
                }
                staying[stayingCount++] = node;
                nodes[node].zMin = w;
            }
            // Z is compacted within the same sweep; w never runs ahead of i, so no unread endpoint
            // is overwritten.
            endpointsZ[w++] = e;
        }
        CompactAxis(endpointsX, true);
        endpointCount -= removedEndpointCount;
        removedEndpointCount = 0;
        if (endpointCount == 0) {
            // Nothing sorted is left: bodies still pending become the unsorted
            // first batch, where bodies added from now on are appended too.
            for (int32_t p = 0; p < pendingCount; ++p) {
                endpointsX[p] = pendingX[p];
                endpointsZ[p] = pendingZ[p];
            }
            // Pending endpoints lie in twos, lower end at p and upper end at p + 1. Writing these
            // places without negation marks the bodies as held in the main arrays, where
            // WriteEndpointKeys will then look for them.
            for (int32_t p = 0; p < pendingCount; p += 2) {
                BodyNode& node = nodes[NodeOf(endpointsX[p])];
                node.xMin = node.zMin = p;
                node.xMax = node.zMax = p + 1;
            }
        }
    }

    // Released nodes become free only now, when no endpoint or pair names them.
    int32_t merged = -1;
    int32_t tail = -1;
    int32_t a = freeHead;
    int32_t b = releasedHead;
    while (a >= 0 || b >= 0) {
        int32_t take;
        if (b < 0 || (a >= 0 && a < b)) {
            take = a;
            a = nodes[a].next;
        } else {
            take = b;
            b = nodes[b].next;
        }
        if (tail < 0)
            merged = take;
        else
            nodes[tail].next = take;
        tail = take;
    }
    if (tail >= 0) nodes[tail].next = -1;
    freeHead = merged;
    releasedHead = -1;
}

// --- Incremental update ------------------------------------------------------------------

void PhysicsWorld::UpdateSortedAxis(BroadphaseEndpoint* endpoints, bool xAxis) {
    for (int32_t i = 1; i < endpointCount; ++i) {
        if (!(endpoints[i].key < endpoints[i - 1].key)) continue;
        const BroadphaseEndpoint moving = endpoints[i];
        const int32_t movingNode = NodeOf(moving);
        const bool movingUpper = IsUpper(moving);
        int32_t j = i;
        // Equal keys do not pass each other, so a body's upper end never moves below its own lower
        // end and no body is paired with itself.
        while (j > 0 && endpoints[j - 1].key > moving.key) {
            const BroadphaseEndpoint passed = endpoints[j - 1];
            const int32_t passedNode = NodeOf(passed);
            const bool passedUpper = IsUpper(passed);
            endpoints[j] = passed;
            BodyNode& p = nodes[passedNode];
            if (xAxis)
                (passedUpper ? p.xMax : p.xMin) = j;
            else
                (passedUpper ? p.zMax : p.zMin) = j;
            // Passing an endpoint of the same kind changes no overlap. With keys 10 and 20 for A
            // and a lower end of B dropping from 30 to 15, B passes A's upper end and the two
            // begin to overlap on this axis.
            if (movingUpper != passedUpper) {
                // The other axis is judged by its current places. X is sorted first against the
                // old Z order, then Z against the new X order, so after both passes the pool
                // matches the final order.
                const bool otherAxis =
                    xAxis ? ZOverlap(movingNode, passedNode) : XOverlap(movingNode, passedNode);
                if (otherAxis) {
                    if (!movingUpper)
                        AddOverlapPair(movingNode, passedNode);  // begin to overlap
                    else
                        RemoveOverlapPair(movingNode, passedNode);  // separate
                }
            }
            --j;
        }
        endpoints[j] = moving;
        BodyNode& m = nodes[movingNode];
        if (xAxis)
            (movingUpper ? m.xMax : m.xMin) = j;
        else
            (movingUpper ? m.zMax : m.zMin) = j;
    }
}

// --- Batch insertion -----------------------------------------------------------------------

void PhysicsWorld::InsertPendingBodies() {
    if (pendingCount <= 0) return;
    int32_t* scratch = broadphaseScratch.get();

    // Pairs the bodies of one sorted Z array among themselves.
    auto sweepNew = [&](const BroadphaseEndpoint* zs, int32_t count) {
        int32_t openCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t node = NodeOf(zs[i]);
            if (IsUpper(zs[i])) {
                RemoveFromOpenList(scratch, openCount, node);
                continue;
            }
            for (int32_t k = 0; k < openCount; ++k) {
                if (XOverlap(node, scratch[k])) AddOverlapPair(node, scratch[k]);
            }
            scratch[openCount++] = node;
        }
    };

    // With nothing sorted yet, the batch already lies in the main arrays, so it is sorted there
    // and no merge is needed.
    if (endpointCount == 0) {
        SortEndpoints(endpointsX, pendingCount);
        SortEndpoints(endpointsZ, pendingCount);
        for (int32_t i = 0; i < pendingCount; ++i) {
            BodyNode& nx = nodes[NodeOf(endpointsX[i])];
            (IsUpper(endpointsX[i]) ? nx.xMax : nx.xMin) = i;
            BodyNode& nz = nodes[NodeOf(endpointsZ[i])];
            (IsUpper(endpointsZ[i]) ? nz.zMax : nz.zMin) = i;
        }
        endpointCount = pendingCount;
        sweepNew(endpointsZ, endpointCount);
        pendingCount = 0;
        return;
    }

    SortEndpoints(pendingX, pendingCount);
    SortEndpoints(pendingZ, pendingCount);

    // Merge from the top down; on equal keys the existing entry goes above.
    {
        int32_t i = endpointCount - 1;
        int32_t j = pendingCount - 1;
        int32_t w = endpointCount + pendingCount - 1;
        // Filling from the top never overwrites an unread existing entry. Existing keys 10, 20 and
        // new keys 15, 25 place 25, 20 and 15 in slots 3, 2 and 1; the loop then stops, because 10
        // is already in its place. X is merged completely first, since the Z merge tests X
        // overlap.
        while (j >= 0) {
            const BroadphaseEndpoint e =
                (i >= 0 && endpointsX[i].key >= pendingX[j].key) ? endpointsX[i--] : pendingX[j--];
            endpointsX[w] = e;
            BodyNode& node = nodes[NodeOf(e)];
            (IsUpper(e) ? node.xMax : node.xMin) = w;
            --w;
        }
    }
    {
        // Scanning downward an upper end opens an interval and a lower end
        // closes it; an upper end placed while the other kind is open starts
        // a pair.
        int32_t* existingOpen = scratch;
        // At most one open interval per existing body, so half the endpoint count is room enough
        // for the first list.
        int32_t* newOpen = scratch + endpointCount / 2;
        int32_t existingCount = 0;
        int32_t newCount = 0;
        int32_t i = endpointCount - 1;
        int32_t j = pendingCount - 1;
        int32_t w = endpointCount + pendingCount - 1;
        // Stopping after the last new endpoint loses no pair: by then all new intervals are
        // closed, and the remaining existing endpoints lie below them.
        while (j >= 0) {
            const bool fromExisting = i >= 0 && endpointsZ[i].key >= pendingZ[j].key;
            const BroadphaseEndpoint e = fromExisting ? endpointsZ[i--] : pendingZ[j--];
            const int32_t node = NodeOf(e);
            endpointsZ[w] = e;
            if (IsUpper(e)) {
                nodes[node].zMax = w;
                // Only the other kind is checked. Pairs of two existing bodies are in the pool
                // already, and pairs of two new ones follow in sweepNew.
                int32_t* others = fromExisting ? newOpen : existingOpen;
                const int32_t otherCount = fromExisting ? newCount : existingCount;
                for (int32_t k = 0; k < otherCount; ++k) {
                    if (XOverlap(node, others[k])) AddOverlapPair(node, others[k]);
                }
                if (fromExisting)
                    existingOpen[existingCount++] = node;
                else
                    newOpen[newCount++] = node;
            } else {
                nodes[node].zMin = w;
                if (fromExisting)
                    RemoveFromOpenList(existingOpen, existingCount, node);
                else
                    RemoveFromOpenList(newOpen, newCount, node);
            }
            --w;
        }
    }
    endpointCount += pendingCount;
    sweepNew(pendingZ, pendingCount);
    pendingCount = 0;
}

// --- Pair pool ------------------------------------------------------------------------------

void PhysicsWorld::AddOverlapPair(int32_t nodeA, int32_t nodeB) {
    const bool ordered = static_cast<uint32_t>(nodeA) < static_cast<uint32_t>(nodeB);
    const int32_t lowNode = ordered ? nodeA : nodeB;
    const int32_t highNode = ordered ? nodeB : nodeA;
    const uint32_t bucket = PairBucket(lowNode, highNode);
    if (freePairHead < 0) {
        const uint32_t old = static_cast<uint32_t>(pairCapacity);
        // Grows in steps of a half and a third in turn: from nothing to 2048, then 3072, 4096,
        // 6144, 8192. Links are indices, not pointers, so they survive the move to the larger
        // array.
        const uint32_t added = (old & ~(old >> 1)) >> 1;
        const int32_t capacity = added == 0 ? 2048 : static_cast<int32_t>(old + added);
        std::unique_ptr<OverlapPair[]> grown(new (std::nothrow) OverlapPair[static_cast<size_t>(capacity)]);
        // Without memory the pair is not recorded and the pool stays as it was.
        if (!grown) return;
        for (int32_t i = 0; i < pairCapacity; ++i)
            grown[i] = pairs[i];
        for (int32_t i = pairCapacity; i < capacity; ++i) {
            // -2 marks a record as free; a record in use holds -1 or the index of the next one in
            // its bucket.
            grown[i].nextInBucket = -2;
            grown[i].nextInList = i + 1 < capacity ? i + 1 : -1;
        }
        freePairHead = pairCapacity;
        pairs = std::move(grown);
        pairCapacity = capacity;
    }
    const int32_t r = freePairHead;
    OverlapPair& pair = pairs[r];
    freePairHead = pair.nextInList;
    // Every lower record is in use, so r follows r − 1 in the used list.
    if (r == 0) {
        pair.nextInList = usedPairHead;
        usedPairHead = 0;
    } else {
        pair.nextInList = pairs[r - 1].nextInList;
        pairs[r - 1].nextInList = r;
    }
    pair.lowNode = lowNode;
    pair.highNode = highNode;
    pair.nextInBucket = pairBuckets[bucket];
    pairBuckets[bucket] = r;
    ++pairCount;
}

// Finds the record through its bucket and moves it from the used list to the free list, keeping
// both in index order, which AddOverlapPair depends on. An unknown pair is ignored.
void PhysicsWorld::RemoveOverlapPair(int32_t nodeA, int32_t nodeB) {
    const bool ordered = static_cast<uint32_t>(nodeA) < static_cast<uint32_t>(nodeB);
    const int32_t lowNode = ordered ? nodeA : nodeB;
    const int32_t highNode = ordered ? nodeB : nodeA;
    const uint32_t bucket = PairBucket(lowNode, highNode);
    int32_t previous = -1;
    int32_t r = pairBuckets[bucket];
    while (r >= 0 && (pairs[r].lowNode != lowNode || pairs[r].highNode != highNode)) {
        previous = r;
        r = pairs[r].nextInBucket;
    }
    if (r < 0) return;
    OverlapPair& pair = pairs[r];
    if (previous < 0)
        pairBuckets[bucket] = pair.nextInBucket;
    else
        pairs[previous].nextInBucket = pair.nextInBucket;
    pair.nextInBucket = -2;

    // Out of the used list: its predecessor is the nearest lower record in use.
    int32_t usedPrevious = r - 1;
    // The used list has no back links, so the walk goes down over free records. With 0, 1 and 4 in
    // use, removing 4 skips 3 and 2 and relinks 1.
    while (usedPrevious >= 0 && pairs[usedPrevious].nextInBucket == -2)
        --usedPrevious;
    if (usedPrevious < 0)
        usedPairHead = pair.nextInList;
    else
        pairs[usedPrevious].nextInList = pair.nextInList;

    // Into the free list at its place.
    if (freePairHead < 0 || freePairHead > r) {
        pair.nextInList = freePairHead;
        freePairHead = r;
    } else {
        // Stops at the last free record below r: putting 5 into 2, 3, 7 stops at 3 and gives 2, 3,
        // 5, 7.
        int32_t f = freePairHead;
        while (pairs[f].nextInList >= 0 && pairs[f].nextInList < r)
            f = pairs[f].nextInList;
        pair.nextInList = pairs[f].nextInList;
        pairs[f].nextInList = r;
    }
    --pairCount;
}

// --- Detection --------------------------------------------------------------------------------

void PhysicsWorld::DetectCollisions() {
    const double start = PreciseSeconds();
    FlushBroadphase();
    if (endpointCount > 1) {
        UpdateSortedAxis(endpointsX, true);
        UpdateSortedAxis(endpointsZ, false);
    }
    InsertPendingBodies();
    broadphaseMs = static_cast<float>((PreciseSeconds() - start) * 1000.0);

    ResetContacts();
    // Pairs are visited by record index, not by bucket. The lower node goes first, which matters
    // to TestPair: it skips level shapes on the second body.
    for (int32_t r = usedPairHead; r >= 0; r = pairs[r].nextInList)
        TestPair(pairs[r].lowNode, pairs[r].highNode);
    BuildIslands();
}

}  // namespace bm
