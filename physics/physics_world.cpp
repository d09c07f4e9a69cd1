/*
 * Keeps the registered bodies, joints and explosions and advances them one step at a time. A body
 * is represented by a node of a growing pool, and the node's index ties together the active list,
 * the island members and the broadphase endpoints, so it must stay stable while any of them refer
 * to it. Step finds contacts, settles which islands wake or sleep, gathers forces, solves and then
 * integrates. Between steps only sleeping islands are kept; the others are rebuilt from the
 * contacts. The world owns its nodes and arrays, not the bodies, joints or explosions they point
 * to.
 */
#include "physics/physics_world.h"

#include <cmath>
#include <cstring>
#include <new>

#include "physics/collision_shape.h"
#include "physics/kickables.h"
#include "physics/wheel.h"
#include "platform/clock.h"

namespace bm {
namespace {

constexpr float kMaxStep = 0.08333334f;  // 1/12 s

// Returns null for a count of zero or less and when memory runs out, instead of throwing, so
// callers can back out. Elements of plain types are left uninitialised.
template <typename T>
std::unique_ptr<T[]> TryAllocate(int64_t count) {
    if (count <= 0) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]);
}

// Capacities run 1024, 1536, 2048, 3072, 4096, 6144, …: each growth adds half
// of a power of two and a third otherwise; an empty pool starts at first.
int32_t NextCapacity(int32_t capacity, int32_t first) {
    // h & ~(h >> 1) keeps a bit only where the next higher one is clear. 1024 keeps 1024 and adds
    // 512; 1536 also keeps just 1024 and adds 512, giving 2048. Zero adds nothing and yields
    // first.
    const uint32_t h = static_cast<uint32_t>(capacity);
    const uint32_t added = (h & ~(h >> 1)) >> 1;
    if (added == 0) return first;
    return static_cast<int32_t>(h + added);
}

}  // namespace

PhysicsWorld::PhysicsWorld() {
    for (int32_t& bucket : pairBuckets)
        bucket = -1;
}

// Clear frees the world shapes of bodies still registered, so those bodies must outlive the world.
PhysicsWorld::~PhysicsWorld() {
    Clear();
}

// --- Registration -----------------------------------------------------------------

bool PhysicsWorld::GrowNodePool() {
    // Called when the free list is empty. The five new arrays are allocated before any member
    // changes, so a failure leaves the old pool usable.
    const int32_t oldCapacity = nodeCapacity;
    const int32_t capacity = NextCapacity(oldCapacity, 1024);
    auto newNodes = TryAllocate<BodyNode>(capacity);
    // Two entries per node: a sleeping body keeps its entry in the old island while BuildIslands
    // may add it to a new one.
    auto newMembers = TryAllocate<int32_t>(int64_t{2} * capacity);
    auto newIslands = TryAllocate<Island>(capacity);
    // Two endpoints per body on two axes; X fills the first half and Z starts at 2 * capacity.
    auto newSorted = TryAllocate<BroadphaseEndpoint>(int64_t{4} * capacity);
    auto newScratch = TryAllocate<int32_t>(capacity);
    if (!newNodes || !newMembers || !newIslands || !newSorted || !newScratch) return false;

    for (int32_t i = 0; i < oldCapacity; ++i)
        newNodes[i] = nodes[i];
    // Chains the new slots in ascending order: growing from 1024 to 1536 links 1024 to 1025 and so
    // on, and 1535 ends the list.
    for (int32_t i = oldCapacity; i < capacity; ++i) {
        newNodes[i] = BodyNode{};
        newNodes[i].next = i + 1 < capacity ? i + 1 : -1;
    }
    freeHead = oldCapacity;
    if (oldCapacity > 0) {
        std::memcpy(newMembers.get(), islandMembers.get(),
                    sizeof(int32_t) * 2 * static_cast<size_t>(oldCapacity));
        for (int32_t i = 0; i < islandCount; ++i)
            newIslands[i] = islands[i];
        // While nothing is sorted yet, the sorted arrays hold the first batch, whose length is
        // pendingCount (see RegisterEndpoints).
        const int32_t kept = endpointCount > 0 ? endpointCount : pendingCount;
        for (int32_t i = 0; i < kept; ++i) {
            newSorted[i] = endpointsX[i];
            newSorted[2 * capacity + i] = endpointsZ[i];
        }
    }
    nodes = std::move(newNodes);
    islandMembers = std::move(newMembers);
    islands = std::move(newIslands);
    sortedBlock = std::move(newSorted);
    // These are plain pointers into the block and must follow it when it is replaced.
    endpointsX = sortedBlock.get();
    endpointsZ = sortedBlock.get() + 2 * capacity;
    broadphaseScratch = std::move(newScratch);
    nodeCapacity = capacity;
    return true;
}

bool PhysicsWorld::GrowPendingBlock() {
    // The pending arrays start at 256 entries and grow by the node pool's rule.
    const int32_t capacity = NextCapacity(pendingCapacity, 256);
    auto block = TryAllocate<BroadphaseEndpoint>(int64_t{2} * capacity);
    if (!block) return false;
    // The Z half starts at the capacity, so its entries move to a new offset as the block grows.
    for (int32_t i = 0; i < pendingCount; ++i) {
        block[i] = pendingX[i];
        block[capacity + i] = pendingZ[i];
    }
    pendingBlock = std::move(block);
    pendingX = pendingBlock.get();
    pendingZ = pendingBlock.get() + capacity;
    pendingCapacity = capacity;
    return true;
}

// Records where the body's two endpoints sit. Positions in the sorted arrays are plain indices; in
// the pending arrays the lower is -p and the upper -1 - p, so p 4 gives -4 and -5. At p 0 the
// lower is 0 in both cases, so only the sign of xMax tells the arrays apart.
void PhysicsWorld::RegisterEndpoints(int32_t node) {
    const int32_t p = pendingCount;
    const uint32_t handle = static_cast<uint32_t>(node);
    BodyNode& n = nodes[node];
    if (endpointCount == 0) {
        // Nothing is sorted yet: the first batch goes straight into the sorted arrays.
        endpointsX[p] = {handle, 0};
        endpointsX[p + 1] = {handle | kUpperEndpoint, 0};
        endpointsZ[p] = endpointsX[p];
        endpointsZ[p + 1] = endpointsX[p + 1];
        n.xMin = n.zMin = p;
        n.xMax = n.zMax = p + 1;
    } else {
        pendingX[p] = {handle, 0};
        pendingX[p + 1] = {handle | kUpperEndpoint, 0};
        pendingZ[p] = pendingX[p];
        pendingZ[p + 1] = pendingX[p + 1];
        n.xMin = n.zMin = -p;
        n.xMax = n.zMax = -1 - p;
    }
    pendingCount += 2;
}

RigidBody* PhysicsWorld::AddBody(RigidBody* body) {
    // Must come before the free head is read: the insertion below relies on no released node lying
    // under that index.
    FlushBroadphase();
    if (freeHead < 0 && !GrowNodePool()) return nullptr;
    // Both growths happen before a node is taken, so on failure the body stays unregistered and
    // the free list whole. The first batch needs no pending room, as the sorted arrays have space
    // for the whole pool.
    if (endpointCount > 0 && pendingCount + 2 > pendingCapacity && !GrowPendingBlock()) return nullptr;

    const int32_t n = freeHead;
    BodyNode& node = nodes[n];
    freeHead = node.next;
    // Every lower index is active now, so the node follows n − 1.
    if (n == 0) {
        node.next = activeHead;
        activeHead = n;
    } else {
        // Inserting after n - 1 keeps the active list in ascending index order.
        node.next = nodes[n - 1].next;
        nodes[n - 1].next = n;
    }
    node.body = body;
    node.island = -1;
    node.lowContacts = node.highContacts = -1;
    body->nodeIndex = n;
    body->sleepState = kAwake;
    ++bodyCount;
    RegisterEndpoints(n);
    return body;
}

// Finds the node by walking the active list for the pointer, so a body that is not registered is
// ignored.
void PhysicsWorld::RemoveBody(RigidBody* body) {
    int32_t previous = -1;
    int32_t n = activeHead;
    while (n >= 0 && nodes[n].body != body) {
        previous = n;
        n = nodes[n].next;
    }
    if (n < 0) return;
    BodyNode& node = nodes[n];
    body->FreeWorldShapes();
    body->nodeIndex = -1;
    node.body = nullptr;
    if (previous < 0)
        activeHead = node.next;
    else
        nodes[previous].next = node.next;

    // Closes the gap in the island's member list. Island loops read nodes[member].body without a
    // null check, so a removed node must not stay in one.
    if (node.island >= 0) {
        Island& island = islands[node.island];
        int32_t* members = islandMembers.get() + island.start;
        int32_t w = 0;
        for (int32_t k = 0; k < island.count; ++k) {
            if (members[k] != n) members[w++] = members[k];
        }
        island.count = w;
        node.island = -1;
    }

    // The released list, ascending.
    if (releasedHead < 0 || releasedHead > n) {
        // The index does not go straight to the free list, because sorted endpoints marked below
        // still carry it as their handle.
        node.next = releasedHead;
        releasedHead = n;
    } else {
        int32_t r = releasedHead;
        while (nodes[r].next >= 0 && nodes[r].next < n)
            r = nodes[r].next;
        node.next = nodes[r].next;
        nodes[r].next = n;
    }
    --bodyCount;

    // Cuts a pair out of arrays that are not sorted yet, where X and Z share one order. With eight
    // entries and p 2, entries 4 to 7 move to 2 to 5, and the two bodies they belong to get their
    // positions rewritten; earlier pairs did not move.
    auto cutPair = [&](BroadphaseEndpoint* xs, BroadphaseEndpoint* zs, int32_t p, bool pending) {
        for (int32_t q = p; q + 2 < pendingCount; ++q) {
            xs[q] = xs[q + 2];
            zs[q] = zs[q + 2];
        }
        pendingCount -= 2;
        for (int32_t q = p; q < pendingCount; q += 2) {
            BodyNode& moved = nodes[xs[q].handle & ~kUpperEndpoint];
            moved.xMin = moved.zMin = pending ? -q : q;
            moved.xMax = moved.zMax = pending ? -1 - q : q + 1;
        }
    };
    if (node.xMax < 0) {
        cutPair(pendingX, pendingZ, -node.xMin, true);
    } else if (endpointCount == 0) {
        cutPair(endpointsX, endpointsZ, node.xMin, false);
    } else {
        // Sorted entries are only marked, since a body's endpoints lie at unrelated places on each
        // axis. The count is per axis, hence two for four marked entries.
        endpointsX[node.xMin].key = kRemovedEndpointKey;
        endpointsX[node.xMax].key = kRemovedEndpointKey;
        endpointsZ[node.zMin].key = kRemovedEndpointKey;
        endpointsZ[node.zMax].key = kRemovedEndpointKey;
        removedEndpointCount += 2;
    }
}

// Appends at the tail, so joints stay in the order they were added. The world owns the list node
// only; the joint must stay alive while it is listed.
Joint* PhysicsWorld::AddJoint(Joint* joint) {
    auto* node = new (std::nothrow) PhysicsListNode<Joint>;
    if (node == nullptr) return joint;
    node->item = joint;
    node->previous = joints.tail;
    if (joints.tail != nullptr)
        joints.tail->next = node;
    else
        joints.head = node;
    joints.tail = node;
    return joint;
}

ExplosionImpulse* PhysicsWorld::AddExplosion(ExplosionImpulse* explosion) {
    auto* node = new (std::nothrow) PhysicsListNode<ExplosionImpulse>;
    if (node == nullptr) return explosion;
    node->item = explosion;
    node->previous = explosions.tail;
    if (explosions.tail != nullptr)
        explosions.tail->next = node;
    else
        explosions.head = node;
    explosions.tail = node;
    // Makes the first ApplyExplosions wake the kickables around it, once.
    explosion->isNew = 1;
    return explosion;
}

bool PhysicsWorld::RemoveExplosion(const ExplosionImpulse* explosion) {
    for (PhysicsListNode<ExplosionImpulse>* it = explosions.head; it != nullptr; it = it->next) {
        if (it->item == explosion) {
            // Erasing changes the iterator, so the search ends right here.
            EraseListNode(&it, explosions);
            return true;
        }
    }
    return false;
}

// Returns the world to an empty state from which AddBody can start again: with zero capacity the
// pools grow from their first size. The contact count is turned into a reserve before it is
// zeroed, so the next contact array can start near the size last needed.
void PhysicsWorld::Clear() {
    contactReserve = contactCount + 64;
    contacts.reset();
    contactCount = 0;
    contactCapacity = 0;
    // Walks the active list, so it has to run before the nodes are released.
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next)
        nodes[n].body->FreeWorldShapes();
    nodes.reset();
    bodyCount = 0;
    nodeCapacity = 0;
    activeHead = freeHead = releasedHead = -1;
    for (auto* node = joints.head; node != nullptr;) {
        auto* next = node->next;
        delete node;
        node = next;
    }
    joints = {};
    for (auto* node = explosions.head; node != nullptr;) {
        auto* next = node->next;
        delete node;
        node = next;
    }
    explosions = {};
    islandMembers.reset();
    islands.reset();
    islandCount = 0;
    broadphaseScratch.reset();
    pendingBlock.reset();
    sortedBlock.reset();
    pendingX = pendingZ = endpointsX = endpointsZ = nullptr;
    pairs.reset();
    for (int32_t& bucket : pairBuckets)
        bucket = -1;
    usedPairHead = freePairHead = -1;
    endpointCount = removedEndpointCount = pendingCapacity = pendingCount = 0;
    pairCount = pairCapacity = 0;
}

// --- The step -------------------------------------------------------------------------

void PhysicsWorld::Step(float frameTime) {
    Step(frameTime, KickViews{});
}

void PhysicsWorld::Step(float frameTime, const KickViews& stepKickViews) {
    kickViews = stepKickViews;
    // A longer frame loses the excess: 0.2 s advances the world by 1/12 s.
    dt = std::fmin(frameTime, kMaxStep);
    invDt = dt > 0.0f ? 1.0f / dt : 0.0f;

    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        RigidBody& body = *nodes[n].body;
        // A dynamic body placed exactly at the world origin is switched off here.
        if (body.IsDynamic() && LengthSquared(body.position) == 0.0f) body.enabled = 0;
        body.Integrate(0.0f);
    }
    WriteEndpointKeys();

    const double t0 = PreciseSeconds();
    DetectCollisions();
    const double t1 = PreciseSeconds();

    // The order matters. Broken islands wake before the resting test, so their bodies do not count
    // as resting; islands fall asleep before ApplyForces, which skips them; and explosions follow
    // ApplyForces because that assigns force and torque and would wipe out their pushes.
    WakeBrokenIslands();
    SleepRestingIslands();
    ApplyForces();
    ApplyExplosions();
    Solve(dt);
    ReportContacts();

    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        RigidBody& body = *nodes[n].body;
        for (int32_t i = 0; i < body.wheelCount; ++i)
            body.wheels[i].Update(body, 0.0f);
        body.Integrate(dt);
    }
    // Drops the islands that are not asleep and leaves node.island matching the compacted list,
    // which RemoveBody reads between steps.
    KeepSleepingIslands();
    const double t2 = PreciseSeconds();
    collisionMs = static_cast<float>((t1 - t0) * 1000.0);
    solveMs = static_cast<float>((t2 - t1) * 1000.0);
}

// A sleeping island (state 2) is broken when BuildIslands claimed a member for a new island, which
// changes that node's island index. If island 0 holds nodes 4 and 7 and a new island 2 reached 7,
// both wake. The emptied island is dropped at the next compaction.
void PhysicsWorld::WakeBrokenIslands() {
    for (int32_t i = 0; i < islandCount; ++i) {
        Island& island = islands[i];
        if (island.state != 2) continue;
        const int32_t* members = islandMembers.get() + island.start;
        bool broken = false;
        for (int32_t k = 0; k < island.count && !broken; ++k)
            broken = nodes[members[k]].island != i;
        if (!broken) continue;
        for (int32_t k = 0; k < island.count; ++k)
            nodes[members[k]].body->sleepState = kAwake;
        island.count = 0;
    }
}

// An island falls asleep as a whole, after all its bodies have been resting for half a second. The
// shortest timer counts for everybody: timers of 0.3 and 0.1 with a step of 0.02 all become 0.12,
// so a newcomer makes the group wait. One body that is not resting sets the timers back to zero.
void PhysicsWorld::SleepRestingIslands() {
    for (int32_t i = 0; i < islandCount; ++i) {
        Island& island = islands[i];
        if (island.state == 2) continue;
        const int32_t* members = islandMembers.get() + island.start;
        float shortest = 3600.0f;
        bool allResting = true;
        for (int32_t k = 0; k < island.count; ++k) {
            const RigidBody& body = *nodes[members[k]].body;
            shortest = std::fmin(shortest, body.islandSleepTimer);
            if (body.sleepState != kResting) allResting = false;
        }
        if (!allResting) {
            for (int32_t k = 0; k < island.count; ++k)
                nodes[members[k]].body->islandSleepTimer = 0.0f;
            continue;
        }
        const float t = shortest + dt;
        if (t < 0.5f) {
            for (int32_t k = 0; k < island.count; ++k)
                nodes[members[k]].body->islandSleepTimer = t;
            continue;
        }
        for (int32_t k = 0; k < island.count; ++k) {
            RigidBody& body = *nodes[members[k]].body;
            // Clears the leftover motion so that a body woken later starts from standstill.
            body.velocity = {};
            body.angularVelocity = {};
            body.restTimer = 0.0f;
            body.islandSleepTimer = 0.0f;
            body.sleepState = kAsleep;
        }
        island.state = 2;
    }
}

void PhysicsWorld::ApplyForces() {
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        RigidBody& body = *nodes[n].body;
        if (body.sleepState >= kAsleep) continue;
        body.force = gravity * body.mass;
        if (body.wheelCount > 0 && body.contactPairCount == 0) {
            // Extra gravity for a wheeled body in the air that is not yet
            // falling fast: full up to 10 m/s, none beyond 14 m/s.
            const float s = std::fmin(std::fmax(0.25f * body.velocity.y + 3.5f, 0.0f), 1.0f);
            // Blends from normal gravity to the factor: falling at 12 m/s gives s 0.5, so a factor
            // of 3 doubles the weight.
            body.force = body.force * (1.0f + (wheeledGravityFactor - 1.0f) * s);
        }
        body.torque = {};
    }
}

void PhysicsWorld::ApplyExplosions() {
    PhysicsListNode<ExplosionImpulse>* it = explosions.head;
    while (it != nullptr) {
        ExplosionImpulse& e = *it->item;
        if (e.isNew) {
            WakeKickablesInSphere(e.position, e.radius);
            e.isNew = 0;
        }
        // The time is taken off first, so an explosion with no more than one step left ends
        // without pushing.
        e.timeLeft -= dt;
        if (e.timeLeft <= 0.0f) {
            // The erase moves the iterator on to the following node, so the loop must not advance
            // it again.
            EraseListNode(&it, explosions);
            continue;
        }
        for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
            RigidBody& body = *nodes[n].body;
            if (!body.enabled || !body.IsDynamic() || body.shapes == nullptr) continue;
            const Vec3 d = body.position - e.position;
            // Bodies beyond 50 m are left alone whatever the explosion's radius; nearer ones wake
            // even if no sample ends up pushing them.
            if (LengthSquared(d) > 2500.0f) continue;
            body.sleepState = kAwake;
            const float r = 0.5f * body.shapes->GetBoundingRadius(body.scale);
            // Grows more slowly than the mass: eight times the mass takes about four times the
            // force, so heavy bodies accelerate less.
            const float m = 0.75f * std::pow(body.mass, 0.6666f);
            for (int sample = 0; sample < 7; ++sample) {
                Vec3 o;
                // Samples 0 to 5 lie on the body's axes, even ones on the negative side and odd
                // ones on the positive: 3 is +r on the second axis. Sample 6 is the body's
                // position itself.
                if (sample < 6) o = Row(body.rotation, sample / 2) * ((sample & 1) ? r : -r);
                const Vec3 p = body.position + o - e.position;
                // Skips samples on the far side of the blast centre, which would push against the
                // rest, and those too close to it to give a direction.
                if (Dot(p, d) < 0.001f || LengthSquared(p) <= 1e-8f) continue;
                float dist = Length(p);
                const Vec3 n3 = p * (1.0f / dist);
                // Distance is counted in blast radii and held at 1 or more, so strength is full
                // inside the radius: with radius 10, a sample at 5 m gets all of it and one at 20
                // m a quarter. A radius near zero leaves the distance in metres.
                if (std::fabs(e.radius) > 0.001f) dist /= e.radius;
                dist = std::fmax(dist, 1.0f);
                const float f = e.strength * m / (dist * dist);
                const Vec3 push = n3 * f;
                body.force += push;
                body.torque += Cross(push, o - body.comOffset);
                // Sums magnitudes, so pushes in opposite directions do not cancel; ResetContacts
                // zeroes it.
                body.explosionImpulse += f;
            }
        }
        it = it->next;
    }
}

// --- Islands ----------------------------------------------------------------------------

void PhysicsWorld::ResetContacts() {
    // The array is kept; its next growth is at least the last count plus 64.
    contactReserve = contactCount + 64;
    contactCount = 0;
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        BodyNode& node = nodes[n];
        RigidBody& body = *node.body;
        // Sleeping bodies keep their last wheel and probe results, and probes are cleared only on
        // fully awake ones.
        if (body.sleepState < kAsleep) {
            for (int32_t i = 0; i < body.wheelCount; ++i) {
                body.wheels[i].onGround = 0;
                body.wheels[i].bottomed = 0;
                body.wheels[i].contactIndex = -1;
            }
            if (body.sleepState == kAwake) {
                for (int32_t i = 0; i < body.probeCount; ++i)
                    body.probes[i].hit = 0;
            }
        }
        // The links index the contacts just discarded and must not survive them.
        node.lowContacts = node.highContacts = -1;
        body.explosionImpulse = 0.0f;
        body.contactPairCount = 0;
        body.sensorTouched = 0;
        body.passedThrough = 0;
    }
    KeepSleepingIslands();
}

void PhysicsWorld::KeepSleepingIslands() {
    // Cleared for every node first, so that only members of a kept island end up with an index.
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next)
        nodes[n].island = -1;
    int32_t offset = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < islandCount; ++i) {
        // Copied, because islands[kept] below may overwrite this very entry. The compaction runs
        // in place: if island 0 is awake with three members and island 1 asleep with two, the
        // latter becomes island 0 starting at 0. Members woken in the meantime are dropped.
        const Island island = islands[i];
        if (island.state != 2) continue;
        int32_t count = 0;
        for (int32_t k = 0; k < island.count; ++k) {
            const int32_t member = islandMembers[island.start + k];
            if (nodes[member].body->sleepState == kAsleep) islandMembers[offset + count++] = member;
        }
        if (count == 0) continue;
        islands[kept] = {offset, count, 2};
        for (int32_t k = 0; k < count; ++k)
            nodes[islandMembers[offset + k]].island = kept;
        offset += count;
        ++kept;
    }
    islandCount = kept;
}

void PhysicsWorld::BuildIslands() {
    if (bodyCount == 0) return;
    const int32_t keptCount = islandCount;
    // New islands are stored behind the sleeping ones, which KeepSleepingIslands has packed to the
    // front.
    int32_t offset = keptCount > 0 ? islands[keptCount - 1].start + islands[keptCount - 1].count : 0;
    int32_t* members = islandMembers.get();
    for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
        // Sleeping bodies already have an island and non-dynamic ones start none; either can still
        // be drawn in as a contact partner.
        if (nodes[n].island >= 0 || !nodes[n].body->IsDynamic()) continue;
        const int32_t index = islandCount++;
        const int32_t start = offset;
        members[offset++] = n;
        nodes[n].island = index;
        // The member list doubles as the work queue: offset grows while k walks it, until no
        // contact leads to a new body.
        for (int32_t k = start; k < offset; ++k) {
            const int32_t m = members[k];
            for (int32_t c = nodes[m].lowContacts; c >= 0; c = contacts[c].nextLowLink) {
                const int32_t partner = contacts[c].highNode;
                // Accepts partners with no island (-1) and those of sleeping islands; an index
                // from keptCount up means already taken in this pass. With keptCount 2, a partner
                // in island 1 is claimed and one in island 2 skipped. The claimed sleeper's old
                // entry stays, which is what WakeBrokenIslands detects.
                if (nodes[partner].island < keptCount) {
                    nodes[partner].island = index;
                    members[offset++] = partner;
                }
            }
            for (int32_t c = nodes[m].highContacts; c >= 0; c = contacts[c].nextHighLink) {
                const int32_t partner = contacts[c].lowNode;
                if (nodes[partner].island < keptCount) {
                    nodes[partner].island = index;
                    members[offset++] = partner;
                }
            }
        }
        // Makes the member order depend on node indices, not on the order in which contacts were
        // found.
        SortNodeIndices(members + start, offset - start);
        islands[index] = {start, offset - start, 0};
    }
}

}  // namespace bm
