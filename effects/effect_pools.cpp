/*
 * Empties the effect pools through their own resets, except the emitter count, zeroed directly.
 */
#include "effects/effect_pools.h"

#include "effects/clouds.h"
#include "effects/explosions.h"
#include "effects/particles.h"

namespace bm {

void ClearRaceEffects() {
    ResetEffectPools();
    Clouds.emitterCount = 0;
    ResetParticles(12.0f, false);
    StopExplosions();
}

}  // namespace bm
