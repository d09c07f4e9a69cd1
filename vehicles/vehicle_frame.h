#pragma once
// What the vehicles' per-step code takes from the race frame beside the
// step's own values: the moment its spawns are stamped with (the replay
// recorder's clock and the replay's effect recorder), the race's sample
// table and the race's damage parameters. Race control builds it from its
// frame context and hands it down in the step contexts; tests build their
// own. Nothing in vehicles/ reaches these through a process-wide record.

#include "effects/effect_step.h"

namespace bm {

struct DamageParams;
struct RaceSamples;

struct VehicleFrame {
    EffectMoment Effects;
    const RaceSamples* Samples = nullptr;  // null: a race without samples (silent)
    const DamageParams* Damage = nullptr;  // null: the default parameters

    const RaceSamples& SampleTable() const;
    const DamageParams& DamageTable() const;
};

}  // namespace bm
