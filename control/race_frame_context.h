#pragma once
// The race frame's context: what one frame of the race reads of the race
// around it. RunRaceModeFrame measures the frame time once and builds it;
// the race frame hands it down to the simulation step and the views, and the
// step hands the lower libraries the small parts they take (VehicleFrame,
// EffectMoment, ReplayMoment ...) so that none of them reads a process-wide
// record.
//
// The clocks are the owners' records, not copies: the race time moves inside
// the step (AdvanceRaceTime) and the recorder's clock after it
// (RecordFrame), and each reader sees the value of its own moment.
//
// Main thread only.

#include <span>

#include "camera/render_view.h"
#include "effects/effect_step.h"
#include "vehicles/deformation_history.h"
#include "vehicles/vehicle_frame.h"

namespace bm {

class EffectRecorder;
class PhysicsWorld;
struct CarArray;
struct DamageParams;
struct RaceSamples;
struct RaceTimeState;
struct ReplayState;
struct RoadState;

struct RaceFrameContext {
    float FrameTime = 0.0f;                // seconds of this frame; the step moves the race by it
    ReplayState* Replay = nullptr;         // the replay's clocks and modes
    RaceTimeState* Time = nullptr;         // the race time
    EffectRecorder* Effects = nullptr;     // the replay's recorder of spawned effects; null: none
    const RaceSamples* Samples = nullptr;  // the race's sample table
    const DamageParams* Damage = nullptr;  // the race's damage parameters
    std::span<RenderView> Views;           // the race views
    CarArray* Cars = nullptr;
    RoadState* Roads = nullptr;
    PhysicsWorld* World = nullptr;  // the race's physics world; null: none loaded

    // A spawn's moment now: the recorder's clock and the effect recorder.
    EffectMoment EffectsNow() const;
    // The vehicles' part: the spawn moment, the samples, the damage
    // parameters.
    VehicleFrame VehiclesNow() const;
    // The replay's moment now (dents and repairs).
    ReplayMoment ReplayNow() const;
};

// The context of the loaded race for a frame of frameTime seconds: its
// clocks, its replay's recorder, its samples and damage parameters, its
// views, cars, roads and physics world.
RaceFrameContext RaceFrameContextOf(float frameTime);

}  // namespace bm
