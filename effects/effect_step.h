#pragma once
// What the effects take from the race: the moment a spawn is stamped with
// and each simulation step, built by the race step and handed to
// UpdateEmitters, UpdateParticles and UpdateExplosions.
//
// Spawns between the steps (SpawnCloud, EmitParticle, AddSkidMark,
// SpawnDebrisPiece) take the moment from their caller: the race's clock as
// the replay recorder keeps it (race/replay_state.h) and the recorder that
// keeps what is spawned. Clouds are budgeted by the number of race views
// (camera/render_view.h).

namespace bm {

class EffectRecorder;
struct RaceSamples;

struct EffectMoment {
    float raceClock = 0.0f;              // seconds since the race start, on the recorder's clock
    EffectRecorder* recorder = nullptr;  // null: nothing spawned is recorded
};

struct EffectStep {
    EffectMoment moment{};
    float frameTime = 0.0f;  // seconds of this step; 0 or less while paused
    float gravity = 12.0f;   // the race gravity, m/s²
    // The race's sample table (the explosions' sounds); null: the table of
    // a race without samples.
    const RaceSamples* samples = nullptr;
};

}  // namespace bm
