#pragma once
// What the effects take from the race each simulation step, built by the
// race step and handed to UpdateEmitters, UpdateParticles and
// UpdateExplosions.
//
// Spawns between the steps (SpawnCloud, EmitParticle, AddSkidMark,
// AddExplosion) are stamped with the race's clock as the replay recorder
// publishes it (race/replay_state.h) and budgeted by the number of race
// views (camera/render_view.h).

namespace bm {

struct EffectStep {
    float raceClock = 0.0f;  // seconds since the race start
    float frameTime = 0.0f;  // seconds of this step; 0 or less while paused
    float gravity = 12.0f;   // the race gravity, m/s²
};

}  // namespace bm
