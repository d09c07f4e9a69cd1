// This engine and Bullet side by side on the same generated scenes.
//
// Matched settings: one step per frame of exactly dt (Bullet's stepSimulation
// with no sub-steps), sleeping on in both (each with its own rule), the same
// masses (density 100), friction 1 and restitution 0, gravity 9.81. Bullet
// runs its default dynamic-tree broadphase and sequential impulse solver with
// 5 and with 30 iterations; this engine's solver adapts between 5 and 30
// passes by itself. Figures are milliseconds per step over a window (manual
// time, scene construction not timed): "awake" is the first 2 s after the
// start, "asleep" 1 s after 10 s of settling. The counters asleep (bodies
// asleep at the end) and mean_y (their mean height) show that both engines
// did comparable work; trajectories are not compared.
//
// On the level: 16 wheeled rigs and 128 boxes on the generated
// 100,352-triangle heightfield (bench/physics/level_scene.h). This engine
// runs its level (two-level grid, gathering per body pair) with ray-cast
// wheels of the trailer tuning; Bullet runs the same triangles as a
// btBvhTriangleMeshShape and each rig as a btRaycastVehicle (four wheels at
// the same places, stiffness 10.6 per unit of chassis mass, which carries the
// rig about as high, damping 2.3/4.4, friction slip 1), with its default 10
// solver iterations. Counters: the rigs' mean height above the ground at the
// end (both carry them about 0.47 m up) and the boxes asleep.

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/physics/engine_scene.h"
#include "bench/physics/level_scene.h"

namespace bm::bench {
namespace {

class BulletScene {
public:
    BulletScene(const SceneSetup& setup, int iterations)
        : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
        world_.setGravity(btVector3(0.0f, setup.gravity, 0.0f));
        world_.getSolverInfo().m_numIterations = iterations;
        for (const PlaneSetup& p : setup.planes) {
            const btVector3 normal(p.normal[0], p.normal[1], p.normal[2]);
            const btVector3 point(p.point[0], p.point[1], p.point[2]);
            shapes_.push_back(std::make_unique<btStaticPlaneShape>(normal, normal.dot(point)));
            Add(shapes_.back().get(), 0.0f, btTransform::getIdentity(), btVector3(0, 0, 0), setup);
        }
        btCollisionShape* box = nullptr;
        btCollisionShape* sphere = nullptr;
        for (const BodySetup& b : setup.bodies) {
            float mass;
            btCollisionShape* shape;
            if (b.kind == BodySetup::Box) {
                if (box == nullptr) {
                    shapes_.push_back(std::make_unique<btBoxShape>(
                        btVector3(b.halfExtents[0], b.halfExtents[1], b.halfExtents[2])));
                    box = shapes_.back().get();
                }
                shape = box;
                mass = setup.density * 8.0f * b.halfExtents[0] * b.halfExtents[1] * b.halfExtents[2];
            } else {
                if (sphere == nullptr) {
                    shapes_.push_back(std::make_unique<btSphereShape>(b.radius));
                    sphere = shapes_.back().get();
                }
                shape = sphere;
                mass = setup.density * 4.1887903f * b.radius * b.radius * b.radius;
            }
            btTransform transform(
                btQuaternion(b.orientation[0], b.orientation[1], b.orientation[2], b.orientation[3]),
                btVector3(b.position[0], b.position[1], b.position[2]));
            Add(shape, mass, transform, btVector3(b.velocity[0], b.velocity[1], b.velocity[2]), setup);
        }
    }

    ~BulletScene() {
        for (auto& body : bodies_)
            world_.removeRigidBody(body.get());
    }

    void Step(float dt) { world_.stepSimulation(dt, 0); }

    void Stats(RunResult& result) const {
        int dynamic = 0;
        for (const auto& body : bodies_) {
            if (body->getInvMass() == 0.0f) continue;
            ++dynamic;
            result.asleep += body->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
            result.meanY += static_cast<double>(body->getWorldTransform().getOrigin().y());
        }
        if (dynamic > 0) result.meanY /= dynamic;
    }

private:
    void Add(btCollisionShape* shape, float mass, const btTransform& transform, const btVector3& velocity,
             const SceneSetup& setup) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states_.push_back(std::make_unique<btDefaultMotionState>(transform));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states_.back().get(), shape, inertia);
        info.m_friction = setup.friction;
        info.m_restitution = setup.restitution;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        bodies_.back()->setLinearVelocity(velocity);
        world_.addRigidBody(bodies_.back().get());
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btDefaultMotionState>> states_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
};

RunResult RunBullet(const SceneSetup& setup, int iterations, float dt, int settleSteps, int timedSteps) {
    BulletScene scene(setup, iterations);
    for (int i = 0; i < settleSteps; ++i)
        scene.Step(dt);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedSteps; ++i)
        scene.Step(dt);
    const auto end = std::chrono::steady_clock::now();
    RunResult result;
    result.secondsPerStep = std::chrono::duration<double>(end - start).count() / timedSteps;
    scene.Stats(result);
    return result;
}

class BulletLevelScene {
public:
    explicit BulletLevelScene(const LevelSceneSetup& setup)
        : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_), raycaster_(&world_) {
        world_.setGravity(btVector3(0.0f, setup.gravity, 0.0f));
        for (const auto& t : setup.triangles) {
            auto v = [](const Vec3& p) { return btVector3(0.1f * p.x, 0.1f * p.y, 0.1f * p.z); };
            mesh_.addTriangle(v(t[0]), v(t[1]), v(t[2]));
        }
        level_ = std::make_unique<btBvhTriangleMeshShape>(&mesh_, true);
        Add(level_.get(), 0.0f, btTransform::getIdentity());
        chassis_ = std::make_unique<btBoxShape>(btVector3(1.0f, 0.25f, 2.0f));
        box_ = std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = 10.6f;
        tuning.m_suspensionDamping = 2.3f;
        tuning.m_suspensionCompression = 4.4f;
        tuning.m_frictionSlip = 1.0f;
        tuning.m_maxSuspensionTravelCm = 40.0f;
        tuning.m_maxSuspensionForce = 100000.0f;
        for (const Vec3& p : setup.rigs) {
            btRigidBody* chassis = Add(chassis_.get(), setup.rigMass,
                                       btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            chassis->setActivationState(DISABLE_DEACTIVATION);
            chassis->setLinearVelocity(btVector3(0.0f, 0.0f, setup.rigSpeed));
            vehicles_.push_back(std::make_unique<btRaycastVehicle>(tuning, chassis, &raycaster_));
            btRaycastVehicle& vehicle = *vehicles_.back();
            vehicle.setCoordinateSystem(0, 1, 2);
            for (int i = 0; i < 4; ++i) {
                const float x = (i & 1) ? 0.9f : -0.9f;
                const float z = (i & 2) ? -1.5f : 1.5f;
                btWheelInfo& wheel =
                    vehicle.addWheel(btVector3(x, -0.05f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.4f,
                                     test::kRigWheelRadius, tuning, (i & 2) == 0);
                wheel.m_rollInfluence = 0.1f;
            }
            world_.addVehicle(&vehicle);
        }
        for (const Vec3& p : setup.boxes)
            boxes_.push_back(
                Add(box_.get(), 100.0f, btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z))));
    }

    ~BulletLevelScene() {
        for (auto& vehicle : vehicles_)
            world_.removeVehicle(vehicle.get());
        for (auto& body : bodies_)
            world_.removeRigidBody(body.get());
    }

    void Step(float dt) { world_.stepSimulation(dt, 0); }

    void Stats(LevelRunResult& result) const {
        for (const auto& vehicle : vehicles_) {
            const btVector3 p = vehicle->getRigidBody()->getWorldTransform().getOrigin();
            result.rigHeight += static_cast<double>(p.y() - 0.1f * HillHeight(10.0f * p.x(), 10.0f * p.z()));
        }
        if (!vehicles_.empty()) result.rigHeight /= static_cast<double>(vehicles_.size());
        for (const btRigidBody* box : boxes_)
            result.boxesAsleep += box->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
    }

private:
    btRigidBody* Add(btCollisionShape* shape, float mass, const btTransform& transform) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states_.push_back(std::make_unique<btDefaultMotionState>(transform));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states_.back().get(), shape, inertia);
        info.m_friction = 1.0f;
        bodies_.push_back(std::make_unique<btRigidBody>(info));
        world_.addRigidBody(bodies_.back().get());
        return bodies_.back().get();
    }

    btDefaultCollisionConfiguration config_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    btDefaultVehicleRaycaster raycaster_;
    btTriangleMesh mesh_;
    std::unique_ptr<btBvhTriangleMeshShape> level_;
    std::unique_ptr<btBoxShape> chassis_;
    std::unique_ptr<btBoxShape> box_;
    std::vector<std::unique_ptr<btDefaultMotionState>> states_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles_;
    std::vector<btRigidBody*> boxes_;
};

LevelRunResult RunBulletOnLevel(const LevelSceneSetup& setup, float dt, int settleSteps, int timedSteps) {
    BulletLevelScene scene(setup);
    for (int i = 0; i < settleSteps; ++i)
        scene.Step(dt);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedSteps; ++i)
        scene.Step(dt);
    const auto end = std::chrono::steady_clock::now();
    LevelRunResult result;
    result.secondsPerStep = std::chrono::duration<double>(end - start).count() / timedSteps;
    scene.Stats(result);
    return result;
}

// Args: rigs, boxes, steps per second, engine (0 this engine, 1 Bullet). 1 s
// of settling, then 2 s timed.
void BM_WheeledRigsOnLevel(benchmark::State& state) {
    const LevelSceneSetup setup =
        HeightfieldScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int rate = static_cast<int>(state.range(2));
    const float dt = 1.0f / static_cast<float>(rate);
    for (auto _ : state) {
        const LevelRunResult r = state.range(3) == 0 ? RunOursOnLevel(setup, dt, rate, 2 * rate)
                                                     : RunBulletOnLevel(setup, dt, rate, 2 * rate);
        state.SetIterationTime(r.secondsPerStep);
        state.counters["rig_height"] = r.rigHeight;
        state.counters["boxes_asleep"] = r.boxesAsleep;
    }
}

// Args: body count, steps per second, asleep window (0/1), engine (0 this
// engine, else Bullet with that many iterations).
void RunScene(benchmark::State& state, SceneSetup (*make)(int, uint32_t)) {
    const int count = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    const bool asleep = state.range(2) != 0;
    const int engine = static_cast<int>(state.range(3));
    const SceneSetup setup = make(count, 11);
    const float dt = 1.0f / static_cast<float>(rate);
    const int settle = asleep ? 10 * rate : 0;
    const int timed = asleep ? rate : 2 * rate;
    for (auto _ : state) {
        const RunResult r =
            engine == 0 ? RunOurs(setup, dt, settle, timed) : RunBullet(setup, engine, dt, settle, timed);
        state.SetIterationTime(r.secondsPerStep);
        state.counters["asleep"] = r.asleep;
        state.counters["mean_y"] = r.meanY;
    }
}

void BM_DroppedBoxes(benchmark::State& state) {
    RunScene(state, DroppedBoxes);
}
void BM_SpheresInWalls(benchmark::State& state) {
    RunScene(state, SpheresInWalls);
}
void BM_RandomMovers(benchmark::State& state) {
    RunScene(state, RandomMovers);
}

BENCHMARK(BM_DroppedBoxes)
    ->ArgsProduct({{100, 500, 1000, 2000}, {60, 12}, {0, 1}, {0, 5, 10, 30}})
    ->ArgNames({"bodies", "hz", "asleep", "bullet_iters"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpheresInWalls)
    ->ArgsProduct({{500, 2000}, {60, 12}, {0, 1}, {0, 5, 30}})
    ->ArgNames({"bodies", "hz", "asleep", "bullet_iters"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheeledRigsOnLevel)
    ->ArgsProduct({{16}, {128}, {60, 12}, {0, 1}})
    ->ArgNames({"rigs", "boxes", "hz", "bullet"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomMovers)
    ->ArgsProduct({{500, 2000}, {60}, {0}, {0, 5, 30}})
    ->ArgNames({"bodies", "hz", "asleep", "bullet_iters"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
