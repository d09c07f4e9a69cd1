// This engine and Bullet side by side on the same generated scenes.
//
// Matched settings: one step per frame of exactly dt (Bullet's stepSimulation
// with no sub-steps), sleeping on in both (each with its own rule), the same
// masses (density 100), friction 1 and restitution 0, one shared shape per
// kind of body on both sides. Bullet runs its default dynamic-tree broadphase
// and sequential impulse solver with 5, 10 (its default) and 30 iterations;
// this engine's solver decides its passes itself (between 5 and 30, the
// counter "passes" gives the mean per step; Bullet's is its iteration count).
// Figures are milliseconds per step over a window (manual time, scene
// construction not timed): "awake" is the first 2 s after the start,
// "asleep" 1 s after 10 s of settling. Steps are 1/60 s only: at 12 Hz
// Bullet's boxes fall through the plane, so the two would time different
// work. The engines put different bodies to sleep (compare "asleep" before
// comparing times of the settled scenes).
//
// Plausibility counters beside every time: bodies asleep at the end
// ("asleep"), their mean height ("mean_y", the rest height of the pile), and
// the C heap each engine holds per body at the end of the run
// ("bytes_per_body": everything allocated while building and stepping the
// scene, divided by the dynamic bodies). This engine's rows also show where
// its step goes: "detect_ms" (broadphase and narrowphase) and "solve_ms"
// (forces, restitution phase, contact passes and integration), per step. BM_FiveBoxStack runs five 1 m
// boxes stacked exactly touching under gravity 12 for 10 s and reports how
// far the bottom box sinks into the plane ("sink_mm"), how far the boxes
// drifted sideways and tilted in the first 2 s (the largest of the five:
// "drift_cm", "tilt_deg"), and how many are asleep after 10 s.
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

#include <algorithm>
#include <chrono>
#include <cmath>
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

    const std::vector<std::unique_ptr<btRigidBody>>& bodies() const { return bodies_; }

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
    const double heapBefore = HeapInUse();
    BulletScene scene(setup, iterations);
    for (int i = 0; i < settleSteps; ++i)
        scene.Step(dt);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < timedSteps; ++i)
        scene.Step(dt);
    const auto end = std::chrono::steady_clock::now();
    RunResult result;
    result.secondsPerStep = std::chrono::duration<double>(end - start).count() / timedSteps;
    result.passes = iterations;
    result.heapBytes = HeapInUse() - heapBefore;
    scene.Stats(result);
    return result;
}

// --- The five-box stack -------------------------------------------------------------

struct StackResult {
    double secondsPerStep = 0.0;
    double sinkMm = 0.0;   // the bottom box below its resting height after 10 s
    double driftCm = 0.0;  // largest sideways offset of a box centre in the first 2 s
    double tiltDeg = 0.0;  // largest tilt of a box in the first 2 s
    int asleep = 0;        // after 10 s
};

// Per step: each box's centre (x, y, z) and the y of its up axis.
struct BoxPose {
    double x, y, z, upY;
};

template <typename PosesOf>
void TrackStack(StackResult& r, int step, int twoSeconds, const PosesOf& poses) {
    if (step > twoSeconds) return;
    for (const BoxPose& p : poses()) {
        r.driftCm = std::max(r.driftCm, 100.0 * std::sqrt(p.x * p.x + p.z * p.z));
        r.tiltDeg = std::max(r.tiltDeg, std::acos(std::min(1.0, p.upY)) * 57.29577951308232);
    }
}

StackResult RunStack(int engine) {
    const SceneSetup setup = FiveBoxStack();
    const float dt = 1.0f / 60.0f;
    const int steps = 600;
    StackResult r;
    double seconds = 0.0;
    auto timed = [&](auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (engine == 0) {
        test::PhysicsScene scene;
        BuildScene(setup, scene);
        auto poses = [&] {
            std::vector<BoxPose> out;
            for (const auto& body : scene.bodies()) {
                if (!body->IsDynamic()) continue;
                out.push_back({body->position.x, body->position.y, body->position.z, body->rotation.m[4]});
            }
            return out;
        };
        for (int i = 1; i <= steps; ++i) {
            timed([&] { scene.world.Step(dt); });
            TrackStack(r, i, 120, poses);
        }
        const std::vector<BoxPose> last = poses();
        if (!last.empty()) r.sinkMm = 1000.0 * (0.5 - last.front().y);
        for (const auto& body : scene.bodies())
            r.asleep += body->IsDynamic() && body->sleepState == kAsleep ? 1 : 0;
    } else {
        BulletScene scene(setup, engine);
        auto poses = [&] {
            std::vector<BoxPose> out;
            for (const auto& body : scene.bodies()) {
                if (body->getInvMass() == 0.0f) continue;
                const btTransform& t = body->getWorldTransform();
                out.push_back({t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), t.getBasis()[1][1]});
            }
            return out;
        };
        for (int i = 1; i <= steps; ++i) {
            timed([&] { scene.Step(dt); });
            TrackStack(r, i, 120, poses);
        }
        const std::vector<BoxPose> last = poses();
        if (!last.empty()) r.sinkMm = 1000.0 * (0.5 - last.front().y);
        for (const auto& body : scene.bodies())
            r.asleep += body->getInvMass() != 0.0f && body->getActivationState() == ISLAND_SLEEPING ? 1 : 0;
    }
    r.secondsPerStep = seconds / steps;
    return r;
}

// Arg: engine (0 this engine, else Bullet with that many iterations).
void BM_FiveBoxStack(benchmark::State& state) {
    for (auto _ : state) {
        const StackResult r = RunStack(static_cast<int>(state.range(0)));
        state.SetIterationTime(r.secondsPerStep);
        state.counters["sink_mm"] = r.sinkMm;
        state.counters["drift_cm"] = r.driftCm;
        state.counters["tilt_deg"] = r.tiltDeg;
        state.counters["asleep"] = r.asleep;
    }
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
        if (state.range(3) == 0) {
            state.counters["detect_ms"] = r.detectMs;
            state.counters["solve_ms"] = r.solveMs;
            state.counters["passes"] = r.passes;
        }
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
        state.counters["passes"] = r.passes;
        state.counters["bytes_per_body"] = r.heapBytes / static_cast<double>(count);
        if (engine == 0) {
            state.counters["detect_ms"] = r.detectMs;
            state.counters["solve_ms"] = r.solveMs;
        }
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

BENCHMARK(BM_FiveBoxStack)
    ->Arg(0)
    ->Arg(5)
    ->Arg(10)
    ->Arg(30)
    ->ArgName("bullet_iters")
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DroppedBoxes)
    ->ArgsProduct({{100, 500, 1000, 2000}, {60}, {0, 1}, {0, 5, 10, 30}})
    ->ArgNames({"bodies", "hz", "asleep", "bullet_iters"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpheresInWalls)
    ->ArgsProduct({{500, 2000}, {60}, {0, 1}, {0, 5, 10, 30}})
    ->ArgNames({"bodies", "hz", "asleep", "bullet_iters"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WheeledRigsOnLevel)
    ->ArgsProduct({{16}, {128}, {60}, {0, 1}})
    ->ArgNames({"rigs", "boxes", "hz", "bullet"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomMovers)
    ->ArgsProduct({{500, 2000}, {60}, {0}, {0, 5, 10, 30}})
    ->ArgNames({"bodies", "hz", "asleep", "bullet_iters"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bm::bench
