#pragma once
// The effect pools, the view count and the random state set back around
// every case, and a recorder that keeps what it is given: the spawns of a
// case take their moment (a race clock and this recorder) from At.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/sound_system.h"
#include "camera/render_view.h"
#include "effects/clouds.h"
#include "effects/effect_recorder.h"
#include "effects/effect_step.h"
#include "effects/explosions.h"
#include "effects/light_flares.h"
#include "effects/particles.h"
#include "effects/skid_marks.h"
#include "physics/race_physics.h"
#include "platform/random.h"

namespace bm::test {

// Keeps every record handed to it.
class KeepingRecorder final : public EffectRecorder {
public:
    void RecordCloud(const Cloud& cloud) override { clouds.push_back(cloud); }
    void RecordSkid(const SkidMark& mark, float storedTime, float startTime) override {
        skids.push_back({mark, storedTime, startTime});
    }
    struct Skid {
        SkidMark mark;
        float storedTime;
        float startTime;
    };
    std::vector<Cloud> clouds;
    std::vector<Skid> skids;
};

// Every effect pool in its race-load state.
inline void ResetEffects() {
    ResetEffectPools();
    Clouds.emitterCount = 0;
    ResetParticles(12.0f, true);
    InitExplosions(1, 12.0f);
    SetShockWave(40.0f, 12.0f);
    ViewCount = 1;
    RacePhysics.RacePhysicsWorld = nullptr;
}

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRandom_ = SimpleRandomState().load();
        ResetEffects();
    }
    void TearDown() override {
        ResetEffects();
        SimpleRandomState().store(savedRandom_);
    }

    // Draws of SimpleRandom from a known state.
    static void SeedSimpleRandom(uint32_t state) { SimpleRandomState().store(state); }
    // A spawn's moment: the case's race clock, kept by the case's recorder.
    EffectMoment Now() { return {clock_, &recorder_}; }
    // A step of dt seconds at a race clock, with the case's recorder and
    // samples.
    EffectStep Step(float raceClock, float dt) { return {{raceClock, &recorder_}, dt, 12.0f, &samples_}; }

    float clock_ = 0.0f;  // the race clock of the case's spawns
    KeepingRecorder recorder_;
    RaceSamples samples_;  // the case's sample table (none loaded unless it loads them)
    uint32_t savedRandom_ = 0;
};

}  // namespace bm::test
