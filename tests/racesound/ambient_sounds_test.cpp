/*
 * Runs the scenario's ambient emitters frame by frame and checks when they sound, how loud they
 * are and which random stream they draw from; the sounds of object types are checked on loading
 * alone. A test writes a wave file, adds an emitter to the global scenario, loads the samples and
 * then calls UpdateAmbientSounds. That order matters, because loading fills in the sample index
 * that the update plays. The emitter itself holds its voice and its timer, so the tests read the
 * results there. Flags of 0 make a loop, while the one-shots here carry 1 or 1 | 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "racesound/ambient_sounds.h"
#include "tests/racesound/race_sound_fixture.h"

namespace bm::test {
namespace {

class AmbientSoundTest : public RaceSoundTest {
protected:
    // An emitter on the x axis at metres from the camera at the origin (room
    // for a few, so that the references stay valid).
    AmbientEmitter& AddEmitter(float metres, int16_t range, uint16_t flags,
                               const std::string& name = "bach") {
        AmbientEmitter e;
        // The scenario counts ten units to the metre, so 100 m is stored as 1000.
        e.position[0] = metres * 10.0f;
        e.sampleName = name;
        e.volume = 100;
        e.pitch = 100;
        e.range = range;
        e.flags = flags;
        // The references handed out hold for up to four emitters; a fifth could move the vector's
        // storage and leave them dangling.
        Scenario.AmbientEmitters.reserve(4);
        Scenario.AmbientEmitters.push_back(e);
        return Scenario.AmbientEmitters.back();
    }
    void WriteSound(const std::string& name) {
        // Written at the output's 48 kHz, so that a voice's step equals its pitch, which the
        // one-shot test compares directly.
        dir.Write("Sounds/" + name + ".wav", MonoWav16(Tone(48000), 48000));
    }
};

TEST_F(AmbientSoundTest, LoopingEmitterStartsNear92MetresAndFadesInBy82) {
    WriteSound("bach");
    AmbientEmitter& e = AddEmitter(100.0f, 10, 0);
    LoadAmbientEmitterSounds();
    ASSERT_GE(e.sample, 0);
    EXPECT_EQ(S().samples[e.sample].loop, 1);
    struct Step {
        float metres;
        bool sounds;
        float volume;  // NAN: between silent and full
    };
    // The steps come closer and then move away. The voice is absent at 92.6 m, fades at 92.2 and
    // 82.5 and is full at 81.5. The last two steps check that it is faded and given up again on
    // the way out.
    const Step steps[] = {
        {100.0f, false, 0.0f}, {92.6f, false, 0.0f}, {92.2f, true, NAN}, {82.5f, true, NAN},
        {81.5f, true, 1.0f},   {10.0f, true, 1.0f},  {92.2f, true, NAN}, {92.8f, false, 0.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.metres);
        e.position[0] = s.metres * 10.0f;
        UpdateAmbientSounds(0.04f, RaceViews[0].position);
        ASSERT_EQ(e.voice >= 0, s.sounds);
        if (!s.sounds) continue;
        EXPECT_EQ(Voice(e.voice).loop, 1u);
        // The range of 10 times 4 is 40, and the voice stores 2.5 times that, 100.
        EXPECT_FLOAT_EQ(Voice(e.voice).referenceDistance, 40.0f * 2.5f) << "range x 4";
        if (std::isnan(s.volume)) {
            EXPECT_GT(VolumeOf(e.voice), 0.0f);
            EXPECT_LT(VolumeOf(e.voice), 1.0f);
        } else {
            EXPECT_FLOAT_EQ(VolumeOf(e.voice), s.volume);
        }
    }
}

TEST_F(AmbientSoundTest, OneShotIntervals) {
    struct Case {
        const char* what;
        int16_t minimum;
        int16_t maximum;
        int32_t plays;  // in 30 s
        float shortest;
        float longest;
    };
    // The intervals count tenths of a second. A plays value of -1 leaves the number open and
    // checks the bounds of the intervals instead. With 30 over 10 the maximum decides, so the
    // interval is a fixed 1.0 s and nothing is drawn.
    const Case cases[] = {
        {"minimum 0 never plays", 0, 50, 0, 0.0f, 0.0f},
        {"20 to 50: 2.0 to 5.0 s", 20, 50, -1, 2.0f, 5.0f},
        {"30 over 10: always 1.0 s", 30, 10, -1, 1.0f, 1.0f},
    };
    WriteSound("hund");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario.AmbientEmitters.clear();
        AmbientEmitter& e = AddEmitter(5.0f, 10, 1 | 2, "hund");
        e.minInterval = c.minimum;
        e.maxInterval = c.maximum;
        LoadAmbientEmitterSounds();
        ASSERT_GE(e.sample, 0);
        EXPECT_EQ(S().samples[e.sample].loop, 0) << "a one-shot";
        int32_t plays = 0;
        float shortest = 1e9f;
        float longest = 0.0f;
        for (int frame = 0; frame < 750; ++frame) {
            const float before = e.timer;
            const uint32_t drawsBefore = SimpleRandomState().load();
            UpdateAmbientSounds(0.04f, RaceViews[0].position);
            // The timer counts down between plays, so a rise marks a play, and the new value is
            // the interval chosen for the next one.
            if (e.timer > before) {
                ++plays;
                shortest = std::min(shortest, e.timer);
                longest = std::max(longest, e.timer);
                // The race's generator draws the next interval only; the
                // pitch and the spread come from the sounds' own stream.
                EXPECT_EQ(SimpleRandomState().load() != drawsBefore, c.maximum > c.minimum);
            }
            // One-shots end by themselves; here the test ends them.
            for (SoundVoice& v : S().voices)
                if (v.sampleId == e.sample) v.active = 0;
        }
        if (c.plays >= 0) {
            EXPECT_EQ(plays, c.plays);
            continue;
        }
        // Even with the longest interval of 5.0 s, 30 s hold about six plays, so this bound does
        // not depend on the numbers drawn.
        EXPECT_GT(plays, 4);
        EXPECT_GE(shortest, c.shortest);
        EXPECT_LE(longest, c.longest);
        if (c.shortest == c.longest) {
            EXPECT_FLOAT_EQ(shortest, c.shortest);
        }
        SoundSystem::FreeAllSamples();
    }
}

TEST_F(AmbientSoundTest, OneShotVoiceIsPlacedAroundTheEmitterWithItsPitch) {
    WriteSound("vogel");
    AmbientEmitter& e = AddEmitter(5.0f, 10, 1 | 2, "vogel");
    e.minInterval = 10;
    e.maxInterval = 10;
    e.pitch = 200;
    e.volume = 50;
    LoadAmbientEmitterSounds();
    SoundLevels.WorldSoundLevel.store(0.5f);
    // Both streams get known states, so the end of the test can tell which of them was drawn from.
    SimpleRandomState().store(99u);
    S().variationState = 4242u;
    UpdateAmbientSounds(0.04f, RaceViews[0].position);
    const SoundVoice* played = nullptr;
    for (const SoundVoice& v : S().voices)
        if (v.active != 0 && v.sampleId == e.sample) played = &v;
    ASSERT_NE(played, nullptr);
    uint32_t state = 4242u;
    // Repeats the generator's step: multiply the state, then drop its lowest 8 bits.
    auto draw = [&state] {
        state *= kSimpleRandomMultiplier;
        return state >> 8;
    };
    // The order of the draws counts: first the pitch, then the spread for x, y and z. The factor
    // runs from 0.950 to 1.049, so a pitch of 200 plays at 1.9 to 2.098.
    const float pitch = 2.0f * static_cast<float>(draw() % 100u + 950u) * 0.001f;
    EXPECT_FLOAT_EQ(played->step, pitch);
    for (int i = 0; i < 3; ++i) {
        // Draws of 0 to 1999 give offsets from -10 to 9.99 units, a metre at most. The factor 0.1
        // turns the sum into the metres that voices use.
        const float spread = (static_cast<float>(draw() % 2000u) - 1000.0f) * 10.0f * 0.001f;
        EXPECT_FLOAT_EQ(played->sourcePosition[i], (e.position[i] + spread) * 0.1f) << i;
    }
    // Percent of the emitter times the world level: 50 at level 0.5 gives 0.25.
    EXPECT_FLOAT_EQ(played->volume, 50.0f * 0.5f * 0.01f);
    EXPECT_EQ(played->trackListener, 1u);
    EXPECT_FLOAT_EQ(e.timer, 1.0f);
    EXPECT_EQ(S().variationState, state) << "the pitch and the spread come from the sounds' own stream";
    EXPECT_EQ(SimpleRandomState().load(), 99u) << "no interval draw when maximum = minimum";
}

TEST_F(AmbientSoundTest, EmitterWithoutRangeStaysSilent) {
    WriteSound("bach");
    for (const int16_t range : {0, -5}) {
        SCOPED_TRACE(range);
        Scenario.AmbientEmitters.clear();
        AmbientEmitter& loop = AddEmitter(0.0f, range, 0);  // at the camera itself
        AmbientEmitter& shot = AddEmitter(0.0f, range, 1);
        shot.minInterval = shot.maxInterval = 1;
        LoadAmbientEmitterSounds();
        // Ten frames are 0.4 s, four of the one-shot's intervals of 0.1 s. Both emitters stand at
        // the camera, so distance cannot be what keeps them silent.
        for (int frame = 0; frame < 10; ++frame)
            UpdateAmbientSounds(0.04f, RaceViews[0].position);
        EXPECT_EQ(loop.voice, -1);
        EXPECT_EQ(Playing(loop.sample) + Playing(shot.sample), 0);
        EXPECT_EQ(shot.timer, 0.0f);
    }
}

TEST_F(AmbientSoundTest, ObjectTypeSoundsOnlyAboveSoundClassOne) {
    WriteSound("holz");
    WriteSound("knack");
    for (const int16_t cls : {-2, -1, 0, 1, 2, 3}) {
        ObjectDef def;
        def.looseClass = cls;
        def.firstSound = "holz";
        def.secondSound = cls == 3 ? "" : "knack";
        // Starts from an index that looks valid, so an entry that loading merely passed over would
        // fail the checks for classes without a sound.
        def.firstSample = def.secondSample = 7;
        Scenario.ObjectDefs.push_back(def);
    }
    LoadObjectTypeSounds();
    for (const ObjectDef& def : Scenario.ObjectDefs) {
        SCOPED_TRACE(def.looseClass);
        EXPECT_EQ(def.firstSample >= 0, def.looseClass > 1);
        EXPECT_EQ(def.secondSample >= 0, def.looseClass == 2);
        if (def.firstSample >= 0) {
            EXPECT_EQ(S().samples[def.firstSample].loop, 0);
        }
    }
    // Entries 4 and 5 are classes 2 and 3, which name the same first sound and so share one sample
    // index.
    EXPECT_EQ(Scenario.ObjectDefs[4].firstSample, Scenario.ObjectDefs[5].firstSample) << "shared by name";
}

TEST_F(AmbientSoundTest, EmitterWhoseSoundIsMissingIsSkipped) {
    // At 1 m a loop with a sound would play at full level, so the missing sample alone explains
    // the silence.
    AmbientEmitter& e = AddEmitter(1.0f, 10, 0, "fehlt");
    LoadAmbientEmitterSounds();
    EXPECT_EQ(e.sample, -1);
    UpdateAmbientSounds(0.04f, RaceViews[0].position);
    EXPECT_EQ(e.voice, -1);
}

}  // namespace
}  // namespace bm::test
