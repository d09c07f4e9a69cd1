/*
 * Counts the immediate indexed draws that the debug drawing records for a mixed array of bodies
 * holding boxes, a sphere, a polyhedron, a null entry and a body without world shapes.
 */
#include "passes/physics_debug.h"

#include <gtest/gtest.h>

#include <memory>

#include "gfx/recording/recording_backend.h"
#include "physics/collision_shape.h"
#include "physics/rigid_body.h"
#include "tests/passes/passes_fixture.h"

namespace bm {
namespace {

using test::PassesTest;

// Only box shapes are drawn, one box each, from the bodies' world shapes.
TEST_F(PassesTest, PhysicsDebugBoxesDrawTheBoxShapesOfTheBodies) {
    auto boxes = std::make_unique<ConvexShape>();
    boxes->SetBox({1, 2, 3});
    auto second = std::make_unique<ConvexShape>();
    second->SetBox({2, 2, 2});
    second->offset = {0, 3, 0};
    auto ball = std::make_unique<SphereShape>();
    // The list is linked from its tail, because moving a shape into next leaves the local pointer
    // null.
    second->next = std::move(ball);
    boxes->next = std::move(second);
    FinishShapeList(boxes.get());
    const Vec3 tetra[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const int16_t faces[] = {3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3};
    ConvexShape hull;
    ASSERT_TRUE(hull.SetPolyhedron(4, tetra, faces, 4, true, 1.0f));

    RigidBody a, b, unplaced;
    a.shapes = boxes.get();
    b.shapes = &hull;
    unplaced.shapes = boxes.get();
    for (RigidBody* body : {&a, &b}) {
        body->UpdateDerived();
        body->UpdateWorldShapes();
    }
    // Both expected draws come from a. Its sphere, the tetrahedron of b and the null entry add
    // none, and unplaced shares the shapes of a but never had UpdateWorldShapes called.
    const RigidBody* bodies[] = {&a, nullptr, &b, &unplaced};
    Forget();
    DrawPhysicsDebugBoxes(bodies);
    EXPECT_EQ(backend_->Count(Call::DrawIndexedPrimitiveUP), 2u);
}

}  // namespace
}  // namespace bm
