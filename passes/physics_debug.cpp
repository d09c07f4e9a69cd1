/*
 * Walks the bodies' world shapes and hands each convex shape flagged as a box to DrawDebugBox,
 * passing over null bodies and null shapes.
 */
#include "passes/physics_debug.h"

#include "physics/collision_shape.h"
#include "physics/rigid_body.h"
#include "render/debug_box.h"

namespace bm {

void DrawPhysicsDebugBoxes(std::span<const RigidBody* const> bodies) {
    for (const RigidBody* body : bodies) {
        if (body == nullptr) continue;
        for (const WorldShape& placed : body->worldShapes) {
            if (placed.shape == nullptr || placed.shape->kind != ShapeKind::Convex) continue;
            // The cast relies on the kind test above, which lets only convex shapes through.
            const ConvexShape& hull = *static_cast<const ConvexShape*>(placed.shape);
            if (!hull.isBox) continue;
            // Metres into game units.
            DrawDebugBox(hull.halfExtents * (placed.size * 10.0f), placed.rotation, placed.position * 10.0f);
        }
    }
}

}  // namespace bm
