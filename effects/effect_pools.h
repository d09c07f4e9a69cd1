#pragma once
// The end of a race for the effects: nothing of one race is left for the
// next one in the same process (clouds and emitters, flares, skid marks,
// particles with their history, explosions with their shock waves, sparks
// and debris pieces). The race load then builds them again
// (ResetEffectPools, ResetParticles, InitExplosions,
// CollectEmitterDummies).
//
// Main thread (or the loading thread while the main thread does not run the
// race); draws no random number.

namespace bm {

// Every pool of the effects emptied; every shock wave still linked into the
// race's physics world taken out of it first (call it before the world
// goes).
void ClearRaceEffects();

}  // namespace bm
