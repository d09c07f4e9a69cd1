#pragma once
// The flying debris of explosions: every live debris piece of the effects
// draws its debris set, the pieces flying apart from where it started and
// drifting with it, full for two seconds and fading out over its last one.
// Called inside the opaque model pass of the world pass.
//
// Main thread only.

namespace bm {

// The live pieces, moved by the race gravity (m/s²).
void DrawExplosionDebris(float gravity);

}  // namespace bm
