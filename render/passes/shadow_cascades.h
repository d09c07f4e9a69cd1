#pragma once
// The shadow cascades of the current view as the world pass reads them.
// The cascaded shadow pass writes the four records before each view's
// shadow views are drawn (it adds their bases, eyes and projections); until
// it is built they stay zero and no cell of the shadow geometry grid is
// chosen by them.
//
// Main thread only.

namespace bm {

inline constexpr int kShadowCascadeCount = 4;

struct ShadowCascade {
    // The cascade's footprint in the plane of the scenario's shadow caster
    // grid: minimum x, minimum z, maximum x, maximum z.
    float gridBounds[4] = {};
};
extern ShadowCascade ShadowCascades[kShadowCascadeCount];

}  // namespace bm
