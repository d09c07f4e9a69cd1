/*
 * Gathers pointers to the race's process-wide records into one context per frame, from which the
 * three const methods cut the small by-value parts that effect spawns, vehicles and dents take.
 */
#include "control/race_frame_context.h"

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "control/race_load.h"
#include "physics/race_physics.h"
#include "race/race_time.h"
#include "race/replay_state.h"
#include "replay/replay.h"
#include "roads/road_state.h"
#include "vehicles/car_limits.h"

namespace bm {

EffectMoment RaceFrameContext::EffectsNow() const {
    EffectMoment moment;
    // The clock is read anew at each call, so a moment taken after the recorder has advanced
    // carries the later time; without a replay state it is 0 s.
    moment.raceClock = Replay != nullptr ? Replay->RaceClock : 0.0f;
    moment.recorder = Effects;
    return moment;
}

VehicleFrame RaceFrameContext::VehiclesNow() const {
    VehicleFrame frame;
    frame.Effects = EffectsNow();
    frame.Samples = Samples;
    frame.Damage = Damage;
    return frame;
}

ReplayMoment RaceFrameContext::ReplayNow() const {
    return Replay != nullptr ? ReplayMomentOf(*Replay) : ReplayMoment{};
}

RaceFrameContext RaceFrameContextOf(float frameTime) {
    RaceFrameContext frame;
    frame.FrameTime = frameTime;
    frame.Replay = &CurrentReplayState();
    frame.Time = &CurrentRaceTime();
    frame.Effects = &CurrentReplay().Effects;
    frame.Samples = &CurrentRaceSamples();
    frame.Damage = &CurrentRaceLoad().Damage;
    frame.Views = RaceViews;
    frame.Cars = &Cars();
    frame.Roads = &Roads();
    frame.World = RacePhysics.RacePhysicsWorld;
    return frame;
}

}  // namespace bm
