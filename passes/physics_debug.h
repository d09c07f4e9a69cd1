#pragma once
// The physics debug drawing of a race view: every box shape of the given
// bodies drawn as a solid box in its body's place (render/debug_box.h). The
// race frame draws the race physics world's debug boxes
// (RacePhysicsState::debugBoxBodies, physics/race_physics.h) with it after
// the world pass while its debug drawing is on.
//
// Main thread only, with the view's frame constants set.

#include <span>

namespace bm {

class RigidBody;

// Draws the box shapes of the bodies' world shapes (as the last physics
// step placed them); other shapes are left out.
void DrawPhysicsDebugBoxes(std::span<const RigidBody* const> bodies);

}  // namespace bm
