/*
 * Builds, registers, places and frees the fixed bodies that bound a race, with the shared state
 * kept in RacePhysics. CreatePhysicsWorld only allocates them; they join the simulation when
 * ResetPhysicsWorld adds them to the world, and PlaceBoundaryPlanes then moves the planes from the
 * origin out to the level's edges. DestroyPhysicsWorld empties the world before it deletes the
 * bodies, because the world refers to bodies it does not own.
 */
#include "physics/race_physics.h"

#include <cassert>

#include "physics/collision_shape.h"
#include "physics/kickables.h"
#include "physics/level_shape.h"
#include "physics/loose_props.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"

namespace bm {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kFixedGroup = 4;
constexpr uint32_t kFixedMask = 0xFFu;

// The boundary orientations as rotation vectors: each turns the plane's
// normal (the body's Y axis) to face into the level.
const Vec3 kBoundaryRotations[4] = {
    {0.0f, 0.0f, -kHalfPi}, {0.0f, 0.0f, kHalfPi}, {kHalfPi, 0.0f, 0.0f}, {-kHalfPi, 0.0f, 0.0f}};

void MarkFixed(RigidBody& body) {
    body.kind = 3;
    body.collisionGroup = kFixedGroup;
    body.collisionMask = kFixedMask;
}

// Runs at creation and again on each reset, so a bodyOwners pointer installed after creation still
// reaches the shape at the next reset.
void LinkLevelShape(RacePhysicsState& state) {
    LevelShape& shape = *state.LevelBodyShape;
    shape.level = &RaceLevel;
    shape.kickCandidates = &KickCandidates;
    shape.bodyOwners = state.bodyOwners;
}

}  // namespace

RacePhysicsState RacePhysics;

void CreatePhysicsWorld() {
    RacePhysicsState& s = RacePhysics;
    if (s.RacePhysicsWorld != nullptr) return;
    s.RacePhysicsWorld = new PhysicsWorld;
    s.RacePhysicsWorld->contactCallback = s.contactHandler;

    s.LevelBody = new RigidBody;
    s.LevelBody->Init();
    s.LevelBodyShape = new LevelShape;
    s.LevelBody->shapes = s.LevelBodyShape;
    LinkLevelShape(s);

    for (int i = 0; i < 4; ++i) {
        RigidBody* body = new RigidBody;
        body->Init();
        MarkFixed(*body);
        body->wheelsCollide = 0;
        s.BoundaryShapes[i] = new CollisionShape(ShapeKind::Plane);
        body->shapes = s.BoundaryShapes[i];
        // Plane 0 turns by −π/2 about Z: the quaternion is (0, 0, −0.707, 0.707) and row 1 of its
        // rotation is (−1, 0, 0), so the plane on the +x edge faces −x.
        QuaternionFromRotationVector(kBoundaryRotations[i], body->orientation);
        body->UpdateDerived();
        s.BoundaryBodies[i] = body;
    }
}

void ResetPhysicsWorld() {
    RacePhysicsState& s = RacePhysics;
    if (s.RacePhysicsWorld == nullptr) return;
    PhysicsWorld& world = *s.RacePhysicsWorld;
    world.Clear();
    s.debugBoxBodies.clear();
    world.contactCallback = s.contactHandler;
    LinkLevelShape(s);
    RaceLooseProps.world = &world;
    RaceLooseProps.level = &RaceLevel;
    // Creation leaves the level body with the kind 0 and group 1 of Init; its fixed tags are set
    // here, before it is added.
    MarkFixed(*s.LevelBody);
    world.AddBody(s.LevelBody);
    // The level gathers for the bodies it is paired with only from the lower
    // node of a pair.
    assert(s.LevelBody->nodeIndex == 0);
    for (RigidBody* boundary : s.BoundaryBodies)
        world.AddBody(boundary);
}

void DestroyPhysicsWorld() {
    RacePhysicsState& s = RacePhysics;
    // The loose props go with the world their bodies belong to.
    ClearLooseProps(RaceLooseProps);
    RaceLooseProps.world = nullptr;
    RaceLooseProps.level = nullptr;
    s.debugBoxBodies.clear();
    // The world has to let go of the bodies before the loop below deletes them.
    if (s.RacePhysicsWorld != nullptr) s.RacePhysicsWorld->Clear();
    for (int i = 0; i < 4; ++i) {
        if (s.BoundaryBodies[i] != nullptr) s.BoundaryBodies[i]->FreeWorldShapes();
        delete s.BoundaryBodies[i];
        delete s.BoundaryShapes[i];
        s.BoundaryBodies[i] = nullptr;
        s.BoundaryShapes[i] = nullptr;
    }
    if (s.RacePhysicsWorld != nullptr) {
        PhysicsWorld& world = *s.RacePhysicsWorld;
        world.ResetContacts();
        world.KeepSleepingIslands();
        world.Clear();
        delete s.RacePhysicsWorld;
        s.RacePhysicsWorld = nullptr;
    }
    delete s.LevelBody;
    delete s.LevelBodyShape;
    s.LevelBody = nullptr;
    s.LevelBodyShape = nullptr;
}

void PlaceBoundaryPlanes(int32_t halfWidth, int32_t halfDepth) {
    RacePhysicsState& s = RacePhysics;
    // A halfWidth of 10 puts the first two planes at x = +512 and x = −512.
    const float x = 51.2f * static_cast<float>(halfWidth);
    const float z = 51.2f * static_cast<float>(halfDepth);
    const Vec3 positions[4] = {{x, 0.0f, 0.0f}, {-x, 0.0f, 0.0f}, {0.0f, 0.0f, z}, {0.0f, 0.0f, -z}};
    for (int i = 0; i < 4; ++i) {
        if (s.BoundaryBodies[i] == nullptr) continue;
        s.BoundaryBodies[i]->position = positions[i];
        // World shapes and bounds still hold the old place after this; they follow when
        // UpdateWorldShapes and UpdateBounds next run, which Integrate does for static bodies too.
        s.BoundaryBodies[i]->UpdateDerived();
    }
}

}  // namespace bm
