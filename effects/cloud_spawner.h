#pragma once
// The cloud pool as the physics' water forces see it: each splash of spray
// and drops becomes one SpawnCloud of the pool (same budget, clock stamp and
// record as every other spawn). The race step makes one for its moment and
// hands it to the water step.
//
// Main thread only.

#include <cstdint>

#include "effects/effect_step.h"
#include "physics/water_forces.h"

namespace bm {

class PoolCloudSpawner final : public CloudSpawner {
public:
    explicit PoolCloudSpawner(const EffectMoment& at) : at_(at) {}
    void SpawnCloud(const Vec3& position, const Vec3& direction, float startSize, float growth,
                    float lifetime, uint32_t colour, int32_t kind) override;
    const EffectMoment& Moment() const { return at_; }

private:
    EffectMoment at_;
};

}  // namespace bm
