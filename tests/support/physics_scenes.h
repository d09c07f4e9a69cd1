#pragma once
// Builders of small physics scenes for tests and benchmarks: a world with the
// shapes and bodies it uses (owned here, destroyed after the world).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/collision_shape.h"
#include "physics/kickables.h"
#include "physics/level_shape.h"
#include "physics/level_tables.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "physics/wheel.h"
#include "tests/support/level_builder.h"

namespace bm::test {

class PhysicsScene {
public:
    // A plane through point with the given unit outward normal, as a static body.
    RigidBody* AddPlane(const Vec3& point, const Vec3& normal) {
        auto shape = std::make_unique<CollisionShape>(ShapeKind::Plane);
        // Row 1 is the normal; rows 0 and 2 complete an orthonormal frame.
        const Vec3 helper = std::fabs(normal.y) < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{1.0f, 0.0f, 0.0f};
        Vec3 x = Cross(helper, normal);
        x = x * (1.0f / Length(x));
        const Vec3 z = Cross(x, normal);
        SetRow(shape->rotation, 0, x);
        SetRow(shape->rotation, 1, normal);
        SetRow(shape->rotation, 2, z);
        FinishShapeList(shape.get());
        return AddBody(std::move(shape), point, 100.0f, 1.0f);
    }

    RigidBody* AddGround(float height = 0.0f) { return AddPlane({0.0f, height, 0.0f}, {0.0f, 1.0f, 0.0f}); }

    RigidBody* AddBox(const Vec3& position, const Vec3& fullExtents, float density = 100.0f,
                      const float* orientation = nullptr) {
        auto shape = std::make_unique<ConvexShape>();
        shape->SetBox(fullExtents);
        FinishShapeList(shape.get());
        return AddBody(std::move(shape), position, density, 1.0f, orientation);
    }

    RigidBody* AddSphere(const Vec3& position, float radius, float density = 100.0f) {
        auto shape = std::make_unique<SphereShape>();
        shape->radius = radius;
        FinishShapeList(shape.get());
        return AddBody(std::move(shape), position, density, 1.0f);
    }

    // A body of any shape list (already finished), registered with the world.
    RigidBody* AddBody(std::unique_ptr<CollisionShape> shape, const Vec3& position, float density,
                       float inertiaFactor, const float* orientation = nullptr) {
        const CollisionShape& kept = KeepShape(std::move(shape));
        return AddBodyOfShape(kept, position, density, inertiaFactor, orientation);
    }

    // Keeps a finished shape list for bodies that share it (as the bodies of
    // one kind of object share their definition's shapes).
    const CollisionShape& KeepShape(std::unique_ptr<CollisionShape> shape) {
        shapes_.push_back(std::move(shape));
        return *shapes_.back();
    }

    // A body of a kept shape list, registered with the world.
    RigidBody* AddBodyOfShape(const CollisionShape& shape, const Vec3& position, float density,
                              float inertiaFactor, const float* orientation = nullptr) {
        auto body = std::make_unique<RigidBody>();
        body->shapes = &shape;
        body->position = position;
        if (orientation != nullptr) std::memcpy(body->orientation, orientation, sizeof body->orientation);
        body->ComputeMassProperties(density, inertiaFactor);
        body->centreOfMass = shape.massCentre;
        body->UpdateDerived();
        body->Integrate(0.0f);
        bodies_.push_back(std::move(body));
        RigidBody* added = bodies_.back().get();
        world.AddBody(added);
        return added;
    }

    const std::vector<std::unique_ptr<RigidBody>>& bodies() const { return bodies_; }

private:
    std::vector<std::unique_ptr<CollisionShape>> shapes_;
    std::vector<std::unique_ptr<RigidBody>> bodies_;

public:
    PhysicsWorld world;  // declared last: destroyed first, while the bodies still exist
};

// A physics scene whose first body is a level: add triangles and objects to
// level, call Finish, then add bodies to scene. The level body holds node 0,
// as in the race.
class LevelScene {
public:
    explicit LevelScene(int32_t halfWidth = 2, int32_t halfDepth = 2)
        : level(halfWidth, halfDepth),
          kicks(std::make_unique<KickCandidateTable>()),
          shape(std::make_unique<LevelShape>()) {}

    // Builds and hands over the level and registers the level body.
    bool Finish() {
        const bool assigned = geometry.Assign(level.Build());
        shape->level = &geometry;
        shape->kickCandidates = kicks.get();
        levelBody.shapes = shape.get();
        levelBody.kind = 3;
        levelBody.collisionGroup = 4;
        levelBody.collisionMask = 0xFFu;
        levelBody.Integrate(0.0f);
        scene.world.AddBody(&levelBody);
        return assigned;
    }

    LevelBuilder level;
    LevelGeometry geometry;
    std::unique_ptr<KickCandidateTable> kicks;
    std::unique_ptr<LevelShape> shape;
    RigidBody levelBody;
    PhysicsScene scene;  // declared last: its world goes first, while the level body still exists
};

// A wheeled rig: a 2 × 0.5 × 4 m box standing on four wheels with the
// trailer tuning (spring mass·12/4, damping half of it, anti-roll 0.5, droop
// and rest -0.2, bump 0.2, skid scale 5, grip 1, spin inertia 10·radius),
// radius 0.3, hung at (±0.9, -0.25, ±1.5).
inline constexpr float kRigWheelRadius = 0.3f;
inline constexpr float kRigAttachY = -0.25f;

inline void TrailerWheels(Wheel (&wheels)[4], float mass) {
    const float x[4] = {-0.9f, 0.9f, -0.9f, 0.9f};
    const float z[4] = {1.5f, 1.5f, -1.5f, -1.5f};
    for (int i = 0; i < 4; ++i) {
        Wheel& w = wheels[i];
        w = Wheel{};
        w.attachment = {x[i], kRigAttachY, z[i]};
        w.axle = {1.0f, 0.0f, 0.0f};
        w.suspensionAxis = {0.0f, 1.0f, 0.0f};
        w.radius = kRigWheelRadius;
        w.droopLength = -0.2f;
        w.bumpLength = 0.2f;
        w.restLength = -0.2f;
        w.springRate = mass * 12.0f / 4.0f;
        w.damping = w.springRate * 0.5f;
        w.antiRoll = 0.5f;
        w.skidScale = 5.0f;
        w.grip = 1.0f;
        w.spinInertia = 10.0f * w.radius;
    }
}

// The rig's 2 × 0.5 × 4 m box.
inline std::unique_ptr<CollisionShape> RigShape() {
    auto shape = std::make_unique<ConvexShape>();
    shape->SetBox({2.0f, 0.5f, 4.0f});
    FinishShapeList(shape.get());
    return shape;
}

// A rig whose body has the given rig shape (shared by several rigs).
inline RigidBody* AddRigOfShape(PhysicsScene& scene, const CollisionShape& shape, Wheel (&wheels)[4],
                                const Vec3& position, float mass) {
    RigidBody* body = scene.AddBodyOfShape(shape, position, 100.0f, 1.0f);
    body->SetMass(mass);
    body->UpdateDerived();
    TrailerWheels(wheels, mass);
    body->wheels = wheels;
    body->wheelCount = 4;
    body->Integrate(0.0f);
    return body;
}

inline RigidBody* AddRig(PhysicsScene& scene, Wheel (&wheels)[4], const Vec3& position, float mass) {
    return AddRigOfShape(scene, scene.KeepShape(RigShape()), wheels, position, mass);
}

// The state of every body as raw floats, for bit-exact comparisons.
inline std::vector<uint32_t> BodyStateBits(const PhysicsScene& scene) {
    std::vector<uint32_t> bits;
    auto add = [&](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        bits.push_back(b);
    };
    for (const auto& body : scene.bodies()) {
        add(body->position.x);
        add(body->position.y);
        add(body->position.z);
        for (float q : body->orientation)
            add(q);
        add(body->velocity.x);
        add(body->velocity.y);
        add(body->velocity.z);
        add(body->angularVelocity.x);
        add(body->angularVelocity.y);
        add(body->angularVelocity.z);
        bits.push_back(static_cast<uint32_t>(body->sleepState));
    }
    return bits;
}

}  // namespace bm::test
