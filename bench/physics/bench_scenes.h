#pragma once
// Generated benchmark scenes, described independently of any engine so that
// the same scene can be built in this engine and in a reference engine.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace bm::bench {

struct BodySetup {
    enum Kind { Box, Sphere } kind = Box;
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};  // x, y, z, w
    float halfExtents[3] = {0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    float velocity[3] = {0, 0, 0};
};

struct PlaneSetup {
    float point[3];
    float normal[3];  // unit, pointing into the open side
};

struct SceneSetup {
    std::vector<PlaneSetup> planes;
    std::vector<BodySetup> bodies;
    float gravity = -9.81f;
    float density = 100.0f;
    float friction = 1.0f;
    float restitution = 0.0f;
};

inline float Uniform(std::mt19937& rng, float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(rng() % 1000000u) / 1000000.0f;
}

inline void RandomTilt(std::mt19937& rng, float maxAngle, float q[4]) {
    float axis[3] = {Uniform(rng, -1, 1), Uniform(rng, -1, 1), Uniform(rng, -1, 1)};
    const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const float angle = Uniform(rng, -maxAngle, maxAngle);
    const float s = length > 0.0f ? std::sin(angle * 0.5f) / length : 0.0f;
    q[0] = axis[0] * s;
    q[1] = axis[1] * s;
    q[2] = axis[2] * s;
    q[3] = std::cos(angle * 0.5f);
}

// count 1 m boxes in columns of layers 1.5 m apart, slightly tilted, dropped
// on a plane at y = 0.
inline SceneSetup DroppedBoxes(int count, uint32_t seed = 11) {
    std::mt19937 rng(seed);
    SceneSetup scene;
    scene.planes.push_back({{0, 0, 0}, {0, 1, 0}});
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count) / 4.0f)));
    for (int i = 0; i < count; ++i) {
        const int layer = i / (side * side);
        const int cell = i % (side * side);
        BodySetup b;
        b.position[0] = (static_cast<float>(cell % side) - 0.5f * static_cast<float>(side)) * 1.5f +
                        Uniform(rng, -0.2f, 0.2f);
        b.position[1] = 0.7f + 1.5f * static_cast<float>(layer);
        b.position[2] = (static_cast<float>(cell / side) - 0.5f * static_cast<float>(side)) * 1.5f +
                        Uniform(rng, -0.2f, 0.2f);
        RandomTilt(rng, 0.2f, b.orientation);
        scene.bodies.push_back(b);
    }
    return scene;
}

// Five 1 m boxes stacked exactly touching on a plane at y = 0, under the
// race's gravity of 12 m/s^2: a plausibility scene (a perfect stack should
// neither sink, drift nor tilt).
inline SceneSetup FiveBoxStack() {
    SceneSetup scene;
    scene.gravity = -12.0f;
    scene.planes.push_back({{0, 0, 0}, {0, 1, 0}});
    for (int i = 0; i < 5; ++i) {
        BodySetup b;
        b.position[1] = 0.5f + static_cast<float>(i);
        scene.bodies.push_back(b);
    }
    return scene;
}

// count spheres of radius 0.5 thrown about inside four walls on a plane.
inline SceneSetup SpheresInWalls(int count, uint32_t seed = 12) {
    std::mt19937 rng(seed);
    SceneSetup scene;
    const float half = 0.75f * std::sqrt(static_cast<float>(count)) + 2.0f;
    scene.planes.push_back({{0, 0, 0}, {0, 1, 0}});
    scene.planes.push_back({{-half, 0, 0}, {1, 0, 0}});
    scene.planes.push_back({{half, 0, 0}, {-1, 0, 0}});
    scene.planes.push_back({{0, 0, -half}, {0, 0, 1}});
    scene.planes.push_back({{0, 0, half}, {0, 0, -1}});
    for (int i = 0; i < count; ++i) {
        BodySetup b;
        b.kind = BodySetup::Sphere;
        b.position[0] = Uniform(rng, -half + 1.0f, half - 1.0f);
        b.position[1] = Uniform(rng, 1.0f, 8.0f);
        b.position[2] = Uniform(rng, -half + 1.0f, half - 1.0f);
        b.velocity[0] = Uniform(rng, -4.0f, 4.0f);
        b.velocity[2] = Uniform(rng, -4.0f, 4.0f);
        scene.bodies.push_back(b);
    }
    return scene;
}

// count 1 m boxes moving at random through a cube, without gravity.
inline SceneSetup RandomMovers(int count, uint32_t seed = 13) {
    std::mt19937 rng(seed);
    SceneSetup scene;
    scene.gravity = 0.0f;
    const float half = 1.2f * std::cbrt(static_cast<float>(count)) + 2.0f;
    for (int i = 0; i < count; ++i) {
        BodySetup b;
        b.position[0] = Uniform(rng, -half, half);
        b.position[1] = Uniform(rng, -half, half);
        b.position[2] = Uniform(rng, -half, half);
        RandomTilt(rng, 3.0f, b.orientation);
        b.velocity[0] = Uniform(rng, -5.0f, 5.0f);
        b.velocity[1] = Uniform(rng, -5.0f, 5.0f);
        b.velocity[2] = Uniform(rng, -5.0f, 5.0f);
        scene.bodies.push_back(b);
    }
    return scene;
}

}  // namespace bm::bench
