#pragma once
// The cloud pool as the physics' water forces see it: each splash of spray
// and drops becomes one SpawnCloud of the pool (same budget, clock stamp and
// record as every other spawn). The race step hands SharedCloudSpawner() to
// the water step.
//
// Main thread only.

#include <cstdint>

#include "physics/water_forces.h"

namespace bm {

class PoolCloudSpawner final : public CloudSpawner {
public:
    void SpawnCloud(const Vec3& position, const Vec3& direction, float startSize, float growth,
                    float lifetime, uint32_t colour, int32_t kind) override;
};

// The one spawner over the cloud pool.
CloudSpawner& SharedCloudSpawner();

}  // namespace bm
