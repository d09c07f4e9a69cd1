#pragma once
// The race's physics world: one PhysicsWorld for the whole run with the
// bodies every race needs, the static level body (whose only shape is the
// LevelShape) and four invisible boundary planes that close the level at its
// edges (+x, −x, +z, −z, facing inwards). Every body here has kind 3,
// collision group 4 and mask 0xFF and stays static; the boundary bodies do not
// touch wheels or probes.
//
// The race loader calls, on the race loading thread: CreatePhysicsWorld,
// ResetPhysicsWorld, the scenario load (which hands its level tables to
// RaceLevel, physics/level_tables.h), then DestroyPhysicsWorld when the
// scenario failed to load, or PlaceBoundaryPlanes when it loaded. The main
// thread touches the world only after the loader reports the load done
// (race/race_loader.h); the race unload calls DestroyPhysicsWorld.
//
// ResetPhysicsWorld also points the race's loose props (RaceLooseProps,
// physics/loose_props.h) at the world and RaceLevel; DestroyPhysicsWorld
// clears them and cuts those links.

#include <cstdint>
#include <vector>

namespace bm {

class BodyOwnerAccess;
class CollisionShape;
class ContactCallback;
class LevelShape;
class PhysicsWorld;
class RigidBody;

struct RacePhysicsState {
    PhysicsWorld* RacePhysicsWorld = nullptr;  // null until created and after teardown
    RigidBody* LevelBody = nullptr;
    LevelShape* LevelBodyShape = nullptr;
    RigidBody* BoundaryBodies[4] = {};  // +x, −x, +z, −z edge
    CollisionShape* BoundaryShapes[4] = {};

    // Installed by the game before the world is created (kept over a
    // teardown): the vehicles' contact handler and their access to the
    // records that hold bodies. Either may be null.
    ContactCallback* contactHandler = nullptr;
    BodyOwnerAccess* bodyOwners = nullptr;

    // Bodies the race frame draws as debug boxes while its debug drawing is
    // on (passes/physics_debug.h); not owned. Nothing of the race adds
    // to it; a developer does. Reset and teardown empty it.
    std::vector<const RigidBody*> debugBoxBodies;
};
extern RacePhysicsState RacePhysics;

// Creates the world, the level body with its shape and the boundary bodies
// with their plane shapes; later calls do nothing.
void CreatePhysicsWorld();
// Empties the world and registers the level body (first, so that it holds the
// lowest node) and the boundary bodies again; nothing without a world.
void ResetPhysicsWorld();
// Frees the world, the fixed bodies and their shapes.
void DestroyPhysicsWorld();
// Puts the boundary planes on the edges of a level of the given half extents
// (blocks of 512 game units): x = ±51.2·halfWidth, z = ±51.2·halfDepth.
void PlaceBoundaryPlanes(int32_t halfWidth, int32_t halfDepth);

}  // namespace bm
