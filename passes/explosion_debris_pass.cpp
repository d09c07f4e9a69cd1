/*
 * Draws the live pieces held in the shared explosion state, moving each piece's centre here and
 * leaving the rest to DrawDebrisModel.
 */
#include "passes/explosion_debris_pass.h"

#include <algorithm>

#include "effects/explosion_debris.h"
#include "effects/explosions.h"
#include "passes/model_pass.h"
#include "passes/world_pass_state.h"

namespace bm {

void DrawExplosionDebris(float gravity) {
    MarkPass("DrawExplosionDebris");
    const ExplosionDebris& debris = Explosions.debris;
    const int32_t n = std::clamp(debris.liveCount, 0, kDebrisPieceCapacity);
    for (int32_t i = 0; i < n; ++i) {
        const DebrisPiece& p = debris.live[i];
        const float t = p.age;
        // Straight drift only, as gravity is passed on separately: x 10 at velocity 4 and age 0.5
        // gives 12.
        const float at[3] = {p.position[0] + p.velocity[0] * t, p.position[1] + p.velocity[1] * t,
                             p.position[2] + p.velocity[2] * t};
        DrawDebrisModel(p.setIndex, at, p.scale, p.orientation, t, gravity, DebrisAlpha(t));
    }
}

}  // namespace bm
