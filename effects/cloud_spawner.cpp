/*
 * Passes the water forces' cloud requests on to the cloud pool, stamped with the stored moment.
 */
#include "effects/cloud_spawner.h"

#include "effects/clouds.h"

namespace bm {

void PoolCloudSpawner::SpawnCloud(const Vec3& position, const Vec3& direction, float startSize, float growth,
                                  float lifetime, uint32_t colour, int32_t kind) {
    const float p[3] = {position.x, position.y, position.z};
    const float d[3] = {direction.x, direction.y, direction.z};
    // Qualified because the member's own name hides the free function.
    bm::SpawnCloud(at_, p, d, startSize, growth, lifetime, colour, kind);
}

}  // namespace bm
