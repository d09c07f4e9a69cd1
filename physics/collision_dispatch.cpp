// The narrowphase pass over the broadphase pairs, the choice of test by the
// two shape kinds, and the contact array.
#include <cmath>
#include <new>

#include "physics/collision_shape.h"
#include "physics/hull_collision.h"
#include "physics/level_collision.h"
#include "physics/level_shape.h"
#include "physics/narrowphase.h"
#include "physics/physics_world.h"
#include "physics/wheel.h"

namespace bm {
namespace {

// A sensor touches what its mask names without making contacts with it.
bool SensorRuleApplies(const RigidBody& a, const RigidBody& b) {
    return (a.sensor && (b.collisionGroup & a.sensorMask) != 0) ||
           (b.sensor && (a.collisionGroup & b.sensorMask) != 0);
}

// A body that passes through the other's group notes the overlap and makes
// no contacts with it.
bool PassesThrough(RigidBody& body, const RigidBody& other) {
    if (body.passThrough == 0 || (other.collisionGroup & body.passThroughMask) == 0) return false;
    body.passedThrough = 1;
    return true;
}

uint32_t SwapClassNibbles(uint32_t code) {
    return (code & 0x00FFFFFFu) | ((code & 0x0F000000u) << 4) | ((code & 0xF0000000u) >> 4);
}

}  // namespace

void PhysicsWorld::TestPair(int32_t lowNode, int32_t highNode) {
    RigidBody& a = *nodes[lowNode].body;
    RigidBody& b = *nodes[highNode].body;
    if (!a.enabled || !b.enabled || a.shapes == nullptr || b.shapes == nullptr) return;
    if (a.collisionOwner != 0 && a.collisionOwner == b.collisionOwner) return;
    if (!a.IsDynamic() && !b.IsDynamic()) return;
    if (a.motionState == kMotionStatic && b.sleepState >= kAsleep) return;
    if (b.motionState == kMotionStatic && a.sleepState >= kAsleep) return;
    if (a.sleepState >= kAsleep && b.sleepState >= kAsleep) return;
    if ((a.collisionGroup & b.collisionMask) == 0 || (b.collisionGroup & a.collisionMask) == 0) return;
    if (!(a.boundsMin.y < b.boundsMax.y && b.boundsMin.y < a.boundsMax.y)) return;
    const bool aPasses = PassesThrough(a, b);
    const bool bPasses = PassesThrough(b, a);
    if (aPasses || bPasses) return;

    const int32_t before = contactCount;
    const bool sensorRule = SensorRuleApplies(a, b);
    for (size_t i = 0; i < a.worldShapes.size(); ++i) {
        const WorldShape& shapeA = a.worldShapes[i];
        const bool aIsLevel = shapeA.shape->kind == ShapeKind::Level;
        // The level gathers for the other body first; its triangles and
        // proxies then serve every test of this pair.
        const LevelShape* level = aIsLevel ? static_cast<const LevelShape*>(shapeA.shape) : nullptr;
        if (aIsLevel) GatherLevel(shapeA, b);
        if ((b.wheelCount > 0 || (b.probeCount > 0 && aIsLevel)) && a.wheelsCollide && !sensorRule) {
            CollideWheels(b, shapeA);
            if (aIsLevel && b.wheelCount > 0) {
                for (int32_t p = 0; p < level->proxyCount; ++p) {
                    for (const WorldShape& proxyShape : level->proxies[p]->worldShapes) {
                        if (proxyShape.shape->kind != ShapeKind::Level) CollideWheels(b, proxyShape);
                    }
                }
            }
        }
        for (const WorldShape& shapeB : b.worldShapes) {
            // A level body on the higher node gathers nothing for this pair
            // (the race registers the level first): it is not tested.
            if (shapeB.shape->kind == ShapeKind::Level) continue;
            if (i == 0 && a.wheelCount > 0 && b.wheelsCollide && !sensorRule) CollideWheels(a, shapeB);
            CollideShapes(shapeA, shapeB);
            if (aIsLevel) {
                for (int32_t p = 0; p < level->proxyCount; ++p) {
                    for (const WorldShape& proxyShape : level->proxies[p]->worldShapes) {
                        if (proxyShape.shape->kind != ShapeKind::Level) CollideShapes(proxyShape, shapeB);
                    }
                }
            }
        }
    }
    if (contactCount != before) {
        ++a.contactPairCount;
        ++b.contactPairCount;
        if ((a.sensor || b.sensor) && sensorRule) {
            // Reported as an overlap only.
            if (a.sensor) a.sensorTouched = 1;
            if (b.sensor) b.sensorTouched = 1;
            if (contactCount > before) contactCount = before;
        }
    }
}

void PhysicsWorld::CollideShapes(const WorldShape& a, const WorldShape& b) {
    const ShapeKind ka = a.shape->kind;
    const ShapeKind kb = b.shape->kind;
    switch (ka) {
        case ShapeKind::Sphere:
            if (kb == ShapeKind::Sphere)
                SphereVsSphere(*this, a, b);
            else if (kb == ShapeKind::Plane)
                SphereVsPlane(*this, a, b);
            else if (kb == ShapeKind::Convex)
                SphereVsHull(*this, b, a);
            break;
        case ShapeKind::Plane:
            if (kb == ShapeKind::Sphere)
                SphereVsPlane(*this, b, a);
            else if (kb == ShapeKind::Convex)
                HullVsPlane(*this, b, a);
            break;
        case ShapeKind::Convex:
            if (kb == ShapeKind::Sphere)
                SphereVsHull(*this, a, b);
            else if (kb == ShapeKind::Plane)
                HullVsPlane(*this, a, b);
            else if (kb == ShapeKind::Convex)
                HullVsHull(*this, a, b);
            break;
        case ShapeKind::Level:
            // Only from the level's side, right after it gathered for b.
            if (kb == ShapeKind::Sphere)
                SphereVsLevel(*this, a, b);
            else if (kb == ShapeKind::Convex)
                HullVsLevel(*this, a, b);
            break;
    }
}

void PhysicsWorld::GatherLevel(const WorldShape& level, RigidBody& other) {
    // The other body's reach: the bounding radius of its only shape, or the
    // reach of its list, at its scale; a metre more for wheels.
    float radius = 0.0f;
    if (other.shapes != nullptr) {
        radius = other.shapes->next != nullptr ? other.shapes->reach * other.scale
                                               : other.shapes->GetBoundingRadius(other.scale);
    }
    if (other.wheelCount > 0) radius += 1.0f;
    // The level shape is the collision step's scratch: writing it through the
    // placement is what it is for.
    auto& shape = const_cast<LevelShape&>(*static_cast<const LevelShape*>(level.shape));
    GatherLevelTriangles(shape, other, radius);
    GatherLevelProxies(shape, other, radius, kickViews);
}

bool PhysicsWorld::AddContact(uint32_t featureCode, RigidBody* bodyA, RigidBody* bodyB, const Vec3& point,
                              const Vec3& normal, float depth) {
    if (contactCount >= contactCapacity) {
        int32_t capacity = contactCapacity + contactCapacity / 2 + 128;
        if (capacity < contactReserve) capacity = contactReserve;
        std::unique_ptr<Contact[]> grown(new (std::nothrow) Contact[static_cast<size_t>(capacity)]);
        if (!grown) {
            // The step's contacts are lost; so are the partner lists and the
            // wheels' contacts into them.
            contacts.reset();
            contactCount = 0;
            contactCapacity = 0;
            for (int32_t n = activeHead; n >= 0; n = nodes[n].next) {
                nodes[n].lowContacts = nodes[n].highContacts = -1;
                RigidBody& body = *nodes[n].body;
                for (int32_t i = 0; i < body.wheelCount; ++i)
                    body.wheels[i].contactIndex = -1;
            }
            return false;
        }
        for (int32_t i = 0; i < contactCount; ++i)
            grown[i] = contacts[i];
        contacts = std::move(grown);
        contactCapacity = capacity;
    }
    depth = std::fmin(std::fmax(depth, -1.0f), 0.0f);
    if (bodyA != nullptr && bodyA->passive) bodyA = nullptr;
    if (bodyB != nullptr && bodyB->passive) bodyB = nullptr;
    Vec3 n = normal;
    if (bodyA == nullptr || !bodyA->IsDynamic()) {
        RigidBody* swap = bodyA;
        bodyA = bodyB;
        bodyB = swap;
        n = -n;
        featureCode = SwapClassNibbles(featureCode);
    }
    // Nothing movable on either side (two passive bodies): nothing to solve.
    if (bodyA == nullptr) return true;

    const int32_t index = contactCount;
    Contact& c = contacts[index];
    c = Contact{};
    c.point = point;
    c.normal = n;
    c.bodyA = bodyA;
    c.bodyB = bodyB;
    c.depth = depth;
    c.featureCode = featureCode;
    if (bodyB != nullptr && bodyA->IsDynamic() && bodyB->IsDynamic() && !SensorRuleApplies(*bodyA, *bodyB))
        LinkContact(c, index);
    ++contactCount;
    return true;
}

void PhysicsWorld::LinkContact(Contact& c, int32_t index) {
    const int32_t na = c.bodyA->nodeIndex;
    const int32_t nb = c.bodyB->nodeIndex;
    c.lowNode = na < nb ? na : nb;
    c.highNode = na < nb ? nb : na;

    // Partner list of lowNode, ascending by highNode, one contact per partner.
    {
        int32_t previous = -1;
        int32_t k = nodes[c.lowNode].lowContacts;
        while (k >= 0 && contacts[k].highNode <= c.highNode) {
            previous = k;
            k = contacts[k].nextLowLink;
        }
        c.nextLowLink = k;
        if (previous < 0)
            nodes[c.lowNode].lowContacts = index;
        else if (contacts[previous].highNode != c.highNode)
            contacts[previous].nextLowLink = index;
    }
    // Partner list of highNode, ascending by lowNode.
    {
        int32_t previous = -1;
        int32_t k = nodes[c.highNode].highContacts;
        while (k >= 0 && contacts[k].lowNode <= c.lowNode) {
            previous = k;
            k = contacts[k].nextHighLink;
        }
        c.nextHighLink = k;
        if (previous < 0)
            nodes[c.highNode].highContacts = index;
        else if (contacts[previous].lowNode != c.lowNode)
            contacts[previous].nextHighLink = index;
    }
}

}  // namespace bm
