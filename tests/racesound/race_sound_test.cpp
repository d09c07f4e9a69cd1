/*
 * Runs the race sound on the fake output and checks the voices, levels, pitches, timers and
 * traffic calls it leaves behind. The engine's crossfade is tested alone first, because its
 * weights and pitches return in the test of the six engine voices. The other tests mostly make
 * cars, hand them samples, pass a frame to UpdateRaceSound and read the result through the voice
 * numbers kept in the car. Cars, roads, samples and the random state are shared, and the fixture
 * resets them between tests only. A loop over cases inside one test therefore has to release
 * whatever would disturb the next case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drivers/track_steering.h"
#include "racesound/race_sound.h"
#include "tests/racesound/race_sound_fixture.h"
#include "tests/support/log_capture.h"
#include "vehicles/car_sounds.h"

namespace bm::test {
namespace {

// ---- The engine's crossfade ---------------------------------------------------------

struct CrossfadeCase {
    const char* what;
    // The rpm that each sample stands for. A voice's pitch is the current rpm divided by its
    // point, so 3000 rpm gives 1.5 at point 2000 and 0.75 at point 4000.
    int32_t points[3];
    float rpm;
    float volume[3];
    float pitch[3];  // NAN: the voice keeps its previous pitch
};

TEST(EngineCrossfade, PointsInAnyOrderAndEqualPointsGiveFiniteFades) {
    // Between two points the volume is shared in proportion and adds up to 1: 4500 rpm between
    // 3000 and 6000 gives 0.5 each. Outside the points the nearest voice plays alone. Of equal
    // points the first in the array counts and the others stay silent, which avoids dividing by a
    // gap of zero. A silent voice may still get a pitch, as voice 0 does at exactly 4000 rpm.
    const CrossfadeCase cases[] = {
        {"rpm at the middle point", {2000, 4000, 6000}, 4000.0f, {0.0f, 1.0f, 0.0f}, {2.0f, 1.0f, NAN}},
        {"rpm 0 below the first point", {2000, 4000, 6000}, 0.0f, {1.0f, 0.0f, 0.0f}, {0.0f, NAN, NAN}},
        {"between the first two", {2000, 4000, 6000}, 3000.0f, {0.5f, 0.5f, 0.0f}, {1.5f, 0.75f, NAN}},
        {"above the last point", {2000, 4000, 6000}, 7500.0f, {0.0f, 0.0f, 1.0f}, {NAN, NAN, 1.25f}},
        {"two equal points count once", {3000, 3000, 6000}, 3000.0f, {1.0f, 0.0f, 0.0f}, {1.0f, NAN, NAN}},
        {"between a doubled point and the last",
         {3000, 3000, 6000},
         4500.0f,
         {0.5f, 0.0f, 0.5f},
         {1.5f, NAN, 0.75f}},
        {"three equal points",
         {3000, 3000, 3000},
         5000.0f,
         {1.0f, 0.0f, 0.0f},
         {5000.0f / 3000.0f, NAN, NAN}},
        {"points out of order",
         {6000, 2000, 4000},
         5000.0f,
         {0.5f, 0.0f, 0.5f},
         {5000.0f / 6000.0f, NAN, 1.25f}},
        {"an equal pair out of order",
         {6000, 2000, 2000},
         4000.0f,
         {0.5f, 0.5f, 0.0f},
         {4000.0f / 6000.0f, 2.0f, NAN}},
    };
    for (const CrossfadeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineCrossfade fade = CrossfadeEngineSet(c.points, c.rpm, 1.0f);
        for (int j = 0; j < 3; ++j) {
            ASSERT_TRUE(std::isfinite(fade.volume[j]));
            EXPECT_FLOAT_EQ(fade.volume[j], c.volume[j]) << "voice " << j;
            // NAN in the table stands for no pitch at all, so the flag is compared first and the
            // value only where a pitch was set.
            EXPECT_EQ(fade.hasPitch[j], !std::isnan(c.pitch[j])) << "voice " << j;
            if (fade.hasPitch[j]) {
                EXPECT_FLOAT_EQ(fade.pitch[j], c.pitch[j]) << "voice " << j;
            }
        }
    }
}

// ---- Per-car steps on the fake output -------------------------------------------------

TEST_F(RaceSoundTest, SixSampleEngineFollowsRpmAndReferenceRpm) {
    struct Case {
        const char* what;
        float rpm;
        float reference;
        float throttle;
        float volume[3];  // of set A, times the base volume
        float step[3];    // of set A's voices (48 kHz samples at 48 kHz: the pitch); NAN unchanged
    };
    // The pitch is the rpm over the point, times 2000 over the reference rpm. With 6000 rpm at
    // point 6000 and a reference of 4000 that is 1 x 0.5 = 0.5.
    const Case cases[] = {
        {"rpm at p1: voice 0 silent, voice 1 at V",
         4000.0f,
         2000.0f,
         1.0f,
         {0.0f, 1.0f, 0.0f},
         {2.0f, 1.0f, NAN}},
        {"rpm 0 with p0 2000: voice 0 alone at pitch 0",
         0.0f,
         2000.0f,
         0.0f,
         {1.0f, 0.0f, 0.0f},
         {0.0f, NAN, NAN}},
        {"reference rpm 0 counts as 2000", 3000.0f, 0.0f, 1.0f, {0.5f, 0.5f, 0.0f}, {1.5f, 0.75f, NAN}},
        {"a reference rpm of 4000 halves the pitch",
         6000.0f,
         4000.0f,
         1.0f,
         {0.0f, 0.0f, 1.0f},
         {NAN, NAN, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeCars(1);
        Car& car = Cars()[0];
        StartEngines(car);
        car.EngineRpm = c.rpm;
        car.EngineSoundBase = c.reference;
        car.Throttle = c.throttle;
        UpdateRaceSound(Frame());
        // The throttle moves the base volume between 0.5 when closed and 1 when open, so the rpm 0
        // case expects 0.5 from voice 0.
        const float v = (c.throttle + 1.0f) * 0.5f;
        for (int j = 0; j < 3; ++j) {
            EXPECT_FLOAT_EQ(VolumeOf(car.EngineVoice[j]), c.volume[j] * v) << "voice " << j;
            EXPECT_FLOAT_EQ(car.EngineWeight[j], c.volume[j]) << "voice " << j;
            if (!std::isnan(c.step[j])) {
                EXPECT_FLOAT_EQ(Voice(car.EngineVoice[j]).step, c.step[j]) << j;
            }
            // Voices 3 to 5 are the second set. MakeCars gives it the same points, so it has the
            // same weights and differs by the ApVol factor alone.
            EXPECT_FLOAT_EQ(VolumeOf(car.EngineVoice[3 + j]), c.volume[j] * v * SampleVolumes.LastGer.ApVol);
        }
        // StartEngines loads six samples in each case under the same names, so the old ones are
        // freed first.
        SoundSystem::FreeAllSamples();
    }
}

TEST_F(RaceSoundTest, UnusableReferenceRpmIsLoggedOncePerCar) {
    MakeCars(2);
    for (int32_t i = 0; i < 2; ++i) {
        // Zero and a negative value are both unusable as a divisor, and the two cars cover one
        // each.
        Cars()[i].EngineSoundBase = i == 0 ? 0.0f : -5.0f;
        Cars()[i].SimpleEngineSample =
            static_cast<int16_t>(LoopSample("simple" + std::to_string(i) + ".wav"));
        Cars()[i].SimpleEngineVoice =
            static_cast<int16_t>(SoundSystem::PlaySample(Cars()[i].SimpleEngineSample, kPlayLoop, kVoice3D));
        Cars()[i].EngineRpm = 3000.0f;
    }
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        UpdateRaceSound(Frame());
    int32_t lines = 0;
    for (const std::string& line : log.lines())
        lines += line.find("reference rpm") != std::string::npos ? 1 : 0;
    // Two cars over three frames would give six lines if each frame logged; one line for each car
    // is left.
    EXPECT_EQ(lines, 2) << log.Text();
    // The simple engine: rpm / 2000 / 3.
    EXPECT_FLOAT_EQ(Voice(Cars()[0].SimpleEngineVoice).step, 0.5f);
    // The -5 falls back to 2000 just as the 0 does: 3000 / 2000 / 3 = 0.5.
    EXPECT_FLOAT_EQ(Voice(Cars()[1].SimpleEngineVoice).step, 0.5f);
}

TEST_F(RaceSoundTest, GearChangeOfAShiftOf1Point2Seconds) {
    MakeCars(1);
    Car& car = Cars()[0];
    const int32_t between = LoopSample("ge_ausf.wav");
    CurrentRaceSamples().samples[kRaceGearboxDamage] = between;
    for (int32_t k = 0; k < 3; ++k)
        car.GearSample[k] = static_cast<int16_t>(OneShotSample("shift" + std::to_string(k) + ".wav"));
    // Gear above SoundGear makes this an up-shift, for which GearSample[0] is expected and the
    // other two must stay silent.
    car.Gear = 3;
    car.SoundGear = 2;
    car.ShiftTimer = 1.2f;
    // The fixed seed lets the lambda below foretell each jitter, and with it the shift timer.
    SimpleRandomState().store(12345u);
    // The jitter each sound between the gears adds: the same generator's draws.
    uint32_t state = 12345u;
    // Draws of 0 to 999 become -0.2 to 0.1996 s, so a sound between the gears can shorten or
    // lengthen the shift.
    auto jitter = [&state] {
        state *= kSimpleRandomMultiplier;
        return static_cast<float>((state >> 8) % 1000u) * 0.0004f - 0.2f;
    };
    std::vector<float> betweenAt;  // the shift timer before each frame that started a sound
    float shiftAt = -1.0f;
    // Follows the shift timer by the test's own sums. It agrees only if the sound step adds the
    // jitter and changes nothing else in the timer.
    float expected = car.ShiftTimer;
    for (int frame = 0; frame < 60 && shiftAt < 0.0f; ++frame) {
        const float before = car.ShiftTimer;
        // Counted before the update, so that a rise means this frame started the sound; earlier
        // ones are loops and still play.
        const int32_t wasBetween = Playing(between);
        UpdateRaceSound(Frame(0.05f));
        if (Playing(between) > wasBetween) {
            betweenAt.push_back(before);
            expected += jitter();
            EXPECT_FLOAT_EQ(car.ShiftTimer, expected) << "the jitter of the seed";
        }
        if (Playing(car.GearSample[0]) > 0 && shiftAt < 0.0f) shiftAt = before;
        EXPECT_EQ(Playing(car.GearSample[1]) + Playing(car.GearSample[2]), 0) << "an up-shift";
        // The test itself counts the shift down, after the update, because the sound step reads
        // the timer but does not run it.
        car.ShiftTimer -= 0.05f;
        expected -= 0.05f;
    }
    ASSERT_EQ(betweenAt.size(), 2u);
    EXPECT_FLOAT_EQ(betweenAt[0], 1.2f) << "at once";
    // The second sound comes in the first frame with less than 1.0 s left, and at 0.05 s a frame
    // that leaves at least 0.95. The shift sound is bounded in the same way below 0.5 s.
    EXPECT_LT(betweenAt[1], 1.0f);
    EXPECT_GE(betweenAt[1], 0.95f);
    EXPECT_LT(shiftAt, 0.5f);
    EXPECT_GE(shiftAt, 0.45f);
    EXPECT_EQ(car.ShiftSoundTimer, 0);
    // SoundGear began at 2 and has caught up with Gear, so the change is finished for the sound as
    // well.
    EXPECT_EQ(car.SoundGear, 3);
}

TEST_F(RaceSoundTest, ReplayHoldsSkidWhileItsClockMovesAndSilencesTheRest) {
    MakeCars(1);
    Car& car = Cars()[0];
    RaceSamples& race = CurrentRaceSamples();
    for (int32_t c = 0; c < 3; ++c) {
        // Go by the file names here: the skid voices take their samples from kRaceRollAsphalt
        // onward and the roll voices from kRaceSlideAsphalt onward.
        race.samples[kRaceRollAsphalt + c] = LoopSample("skid" + std::to_string(c) + ".wav");
        race.samples[kRaceSlideAsphalt + c] = LoopSample("roll" + std::to_string(c) + ".wav");
    }
    race.samples[kRaceWheelWobble] = LoopSample("wobble.wav");
    const int32_t windSample = LoopSample("wind.wav");
    car.FurtherVoice[kCarWindVoice] =
        static_cast<int16_t>(SoundSystem::PlaySample(windSample, kPlayLoop, kVoice3D));
    car.LoadSample = static_cast<int16_t>(LoopSample("load.wav"));
    car.FurtherVoice[kCarLoadVoice] =
        static_cast<int16_t>(SoundSystem::PlaySample(car.LoadSample, kPlayLoop, kVoice3D));
    for (int32_t w = 0; w < 4; ++w) {
        car.GroundContact[w].SurfaceId = 0;
        car.GroundContact[w].SurfaceClass = 0;
        car.SkidAmount[w] = 1.0f;
        car.WheelLoad[w] = 2500.0f;
    }
    // The burst tyre brings in the wobble sample, which is checked below through
    // kCarFlatTyreVoice.
    car.TyreBurst[1] = 1;
    // Speed, rpm and torque are set high enough for wind and load to be heard in live frames, so
    // their silence in the replay means something.
    car.Speed = 30.0f;
    car.EngineRpm = 6500.0f;
    car.EngineTorqueNow = 400.0f;
    struct Step {
        const char* what;
        bool replay;
        bool moving;
        bool skid;         // the asphalt skid voice sounds
        bool skidHeld;     // at the level of the last live frame
        bool roll;         // rolling and wobble sound
        bool windAndLoad;  // wind and load have a volume above 0
    };
    // The order of the steps matters, because each takes over the levels the one before left in
    // the car. The pause drops the skid level to 0, so a replay that moves again has nothing to
    // hold until a live frame raises it.
    const Step steps[] = {
        {"live", false, false, true, false, true, true},
        {"replay, clock moving", true, true, true, true, false, false},
        {"replay, still moving", true, true, true, true, false, false},
        {"replay paused", true, false, false, false, false, false},
        {"replay moving again: silent until live driving", true, true, false, false, false, false},
        {"live again", false, false, true, false, true, true},
    };
    float liveLevel = 0.0f;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        RaceSoundFrame frame = Frame(0.5f);
        frame.ReplayPlaying = s.replay;
        frame.ReplayMoving = s.moving;
        UpdateRaceSound(frame);
        EXPECT_EQ(Active(car.SkidVoice[0]), s.skid);
        // Taken from live frames only, so the replay steps are compared with the level that
        // driving last reached.
        if (!s.replay) liveLevel = car.SkidLevel[0];
        if (s.skidHeld) {
            EXPECT_FLOAT_EQ(car.SkidLevel[0], liveLevel);
            EXPECT_FLOAT_EQ(VolumeOf(car.SkidVoice[0]), liveLevel);
        }
        if (!s.skid) {
            EXPECT_EQ(car.SkidLevel[0], 0.0f);
        }
        EXPECT_EQ(Active(car.RollVoice[0]), s.roll);
        EXPECT_EQ(Active(car.FurtherVoice[kCarFlatTyreVoice]), s.roll);
        EXPECT_EQ(VolumeOf(car.FurtherVoice[kCarWindVoice]) > 0.0f, s.windAndLoad);
        EXPECT_EQ(VolumeOf(car.FurtherVoice[kCarLoadVoice]) > 0.0f, s.windAndLoad);
    }
}

TEST_F(RaceSoundTest, SkidLevelRisesToThreeQuartersInOneSecond) {
    MakeCars(1);
    Car& car = Cars()[0];
    CurrentRaceSamples().samples[kRaceRollAsphalt] = LoopSample("skid.wav");
    for (int32_t w = 0; w < 4; ++w) {
        car.GroundContact[w].SurfaceId = 3;
        car.GroundContact[w].SurfaceClass = 0;
        car.SkidAmount[w] = 2.0f;
    }
    for (int frame = 1; frame <= 30; ++frame) {
        UpdateRaceSound(Frame(0.04f));
        // 0.03 a frame at 0.04 s is 0.75 a second. The limit is reached at frame 25, and the last
        // five frames check that the level stays there.
        const float expected = std::min(0.03f * static_cast<float>(frame), 0.75f);
        EXPECT_NEAR(car.SkidLevel[0], expected, 1e-5f) << "frame " << frame;
    }
    EXPECT_FLOAT_EQ(VolumeOf(car.SkidVoice[0]), 0.75f);
    EXPECT_EQ(Voice(car.SkidVoice[0]).kind, kVoicePreset) << "the followed car's skid is not positioned";
    // The same car seen from elsewhere: its skid becomes a 3D voice.
    RaceSoundFrame frame = Frame(0.04f);
    // Car 0 is the only car made, and following index 1 is enough to make it a car that is not the
    // listener's own.
    frame.FollowedCar = 1;
    UpdateRaceSound(frame);
    EXPECT_EQ(Voice(car.SkidVoice[0]).kind, kVoice3D);
}

TEST_F(RaceSoundTest, CarLeavingTheRaceKeepsSilentEnginesAndLosesItsLoad) {
    MakeCars(1);
    Car& car = Cars()[0];
    StartEngines(car);
    car.LoadSample = static_cast<int16_t>(LoopSample("load.wav"));
    car.FurtherVoice[kCarLoadVoice] =
        static_cast<int16_t>(SoundSystem::PlaySample(car.LoadSample, kPlayLoop, kVoice3D));
    car.EngineRpm = 3000.0f;
    UpdateRaceSound(Frame());
    // Kept aside because the car's field is cleared to -1, and the voice itself still has to be
    // checked afterwards.
    const int16_t load = car.FurtherVoice[kCarLoadVoice];
    ASSERT_GT(VolumeOf(car.EngineVoice[0]), 0.0f);
    // From here to the next update the car leaves the race. The load voice is given up, while the
    // engine voices stay allocated at volume 0 and can sound again once Active returns.
    StopCarSounds(car);
    car.Active = 0;
    UpdateRaceSound(Frame());
    for (const int16_t voice : car.EngineVoice) {
        EXPECT_TRUE(Active(voice)) << "allocated";
        EXPECT_EQ(VolumeOf(voice), 0.0f) << "silent";
    }
    EXPECT_EQ(car.FurtherVoice[kCarLoadVoice], -1);
    EXPECT_FALSE(Active(load));
    // Back in the race: the engines sound again, the load stays away.
    car.Active = 1;
    UpdateRaceSound(Frame());
    EXPECT_GT(VolumeOf(car.EngineVoice[0]), 0.0f);
    EXPECT_EQ(car.FurtherVoice[kCarLoadVoice], -1);
}

TEST_F(RaceSoundTest, ComputerCarHonksInTheSecondHalfOfEachTenSecondsOfBlockage) {
    struct Case {
        float blocked;
        bool computer;
        bool honks;
    };
    // Beyond 4 s the position within each ten seconds decides: 5.6 and 16.0, which counts as 6.0,
    // lie in the second half, while 4.5 and 14.2 lie in the first.
    const Case cases[] = {
        {3.6f, true, false},                         // not yet 4 s
        {4.5f, true, false},                         // first half of the ten
        {5.6f, true, true},                          // second half
        {14.2f, true, false},                        // first half again
        {16.0f, true, true},  {5.6f, false, false},  // a player's car never honks by itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        MakeCars(1);
        Car& car = Cars()[0];
        car.HornSample = static_cast<int16_t>(LoopSample("horn.wav"));
        car.Flags = c.computer ? kCarComputerDriven : 0u;
        car.Horn = 0.0f;
        Roads().cars[0].ki.KiBlockedTimer = c.blocked;
        SimpleRandomState().store(99u);
        // With a frame time of 0 the horn's time does not run down, so the range check sees the
        // length as it was drawn.
        UpdateRaceSound(Frame(0.0f));
        EXPECT_EQ(Active(car.FurtherVoice[kCarHornVoice]), c.honks);
        if (c.honks) {
            EXPECT_GE(car.Horn, 0.3f);
            EXPECT_LT(car.Horn, 1.3f);
            // Each draw multiplies the state once, so the seed times the multiplier squared, in
            // wrapping 32-bit arithmetic, shows exactly two draws.
            EXPECT_EQ(SimpleRandomState().load(), 99u * kSimpleRandomMultiplier * kSimpleRandomMultiplier)
                << "two draws";
        }
        // MakeCars does not clear the horn's voice, so it is stopped here; otherwise a case that
        // expects silence would find the horn of the last one.
        StopCarSounds(car);
    }
}

TEST_F(RaceSoundTest, PlayerHornTellsTheTrafficOnlyWhenItChanges) {
    MakeCars(1);
    Car& car = Cars()[0];
    car.HornSample = static_cast<int16_t>(LoopSample("horn.wav"));
    // The horn field is a time in seconds. Two frames of 0.5 s use up the 1.0, and the third finds
    // the horn silent.
    car.Horn = 1.0f;
    UpdateRaceSound(Frame(0.5f));
    EXPECT_TRUE(Active(car.FurtherVoice[kCarHornVoice]));
    EXPECT_FLOAT_EQ(VolumeOf(car.FurtherVoice[kCarHornVoice]), 1.0f);
    EXPECT_EQ(TrafficCalls().HornChanges, 1);
    EXPECT_EQ(TrafficCalls().PlayerHorn, 1);
    UpdateRaceSound(Frame(0.5f));  // the timer runs out in this frame
    UpdateRaceSound(Frame(0.5f));
    EXPECT_FALSE(Active(car.FurtherVoice[kCarHornVoice]));
    // Three frames gave two reports, one as the horn began and one as it ended; the frames between
    // changes add none.
    EXPECT_EQ(TrafficCalls().HornChanges, 2);
    EXPECT_EQ(TrafficCalls().PlayerHorn, 0);
}

TEST_F(RaceSoundTest, SirenPlaysTheRaceSirenWithoutOwnSampleAndStopsWithItsPitch) {
    MakeCars(1);
    Car& car = Cars()[0];
    const int32_t raceSiren = OneShotSample("Sirene.wav");
    CurrentRaceSamples().samples[kRaceSiren] = raceSiren;
    car.SirenOn = 1;
    // SirenPhase serves as the pitch of the siren: the voice's step below is this same 0.9.
    car.SirenPhase = 0.9f;
    UpdateRaceSound(Frame());
    ASSERT_TRUE(Active(car.FurtherVoice[kCarSirenVoice]));
    EXPECT_EQ(Voice(car.FurtherVoice[kCarSirenVoice]).sampleId, raceSiren);
    EXPECT_FLOAT_EQ(Voice(car.FurtherVoice[kCarSirenVoice]).step, 0.9f);
    // A pitch of 0 ends the siren. The update clears SirenOn itself as well as giving up the
    // voice.
    car.SirenPhase = 0.0f;
    UpdateRaceSound(Frame());
    EXPECT_EQ(car.FurtherVoice[kCarSirenVoice], -1);
    EXPECT_EQ(car.SirenOn, 0);
}

TEST_F(RaceSoundTest, SplitScreenPresetsAndListeners) {
    struct Case {
        int32_t cars;
        int32_t screen;  // of car 1
        float pan;
        float frontRear;
    };
    const Case cases[] = {
        {2, 1, -0.66f, 0.0f},  // sides with two cars
        {2, 2, 0.66f, 0.0f},
        {3, 2, 0.66f, 0.66f},  // corners with three
        {3, 3, -0.66f, -0.66f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cars << " cars, screen " << c.screen);
        MakeCars(c.cars);
        CurrentRaceSamples().samples[kRaceRollAsphalt] = LoopSample("skid.wav");
        Car& car = Cars()[1];
        car.IntakeSample = static_cast<int16_t>(LoopSample("intake.wav"));
        // A closed throttle at maximum rpm is the state in which this test expects the intake to
        // be heard.
        car.Throttle = 0.0f;
        car.EngineRpm = 7000.0f;
        for (int32_t w = 0; w < 4; ++w) {
            car.GroundContact[w].SurfaceId = 0;
            car.SkidAmount[w] = 1.0f;
        }
        // Each view gets its own x, so a listener placed from the wrong view would show: view 3 at
        // 300 units gives 30 m.
        for (int32_t k = 1; k <= 4; ++k)
            RaceViews[k].position[0] = 100.0f * static_cast<float>(k);
        RaceSoundFrame frame = Frame(0.5f);
        frame.SplitScreen = true;
        for (int32_t i = 0; i < c.cars; ++i)
            frame.ScreenSlot[i] = i + 1;
        // Replaces the slot the loop gave to car 1. It may then equal another car's slot, which
        // does no harm because only car 1's voices are checked.
        frame.ScreenSlot[1] = c.screen;
        UpdateRaceSound(frame);
        ASSERT_TRUE(Active(car.SkidVoice[0]));
        EXPECT_EQ(Voice(car.SkidVoice[0]).kind, kVoicePreset);
        EXPECT_FLOAT_EQ(Voice(car.SkidVoice[0]).pan, c.pan);
        EXPECT_FLOAT_EQ(Voice(car.SkidVoice[0]).frontRear, c.frontRear);
        ASSERT_TRUE(Active(car.FurtherVoice[kCarIntakeVoice]));
        // The listener goes by the car's index plus one and not by its screen, so car 1 keeps
        // listener 2 in all four cases.
        EXPECT_EQ(Voice(car.FurtherVoice[kCarIntakeVoice]).listener, 2) << "the car's own listener";
        // Listeners 1 to the number of cars are placed; those above it must still stand at the
        // origin.
        for (int32_t k = 1; k <= 4; ++k)
            EXPECT_FLOAT_EQ(S().listeners[k].position[0], k <= c.cars ? 10.0f * static_cast<float>(k) : 0.0f)
                << k;
        // Freeing the samples does not move the listeners, so they are set back by hand for the
        // check that unused ones stay at the origin.
        for (int32_t k = 1; k <= 4; ++k)
            SoundSystem::SetExtraListener(k, 0.0f, 0.0f, 0.0f, kIdentity);
        SoundSystem::FreeAllSamples();
        Cars().ResetAll();
    }
}

TEST_F(RaceSoundTest, RaceWideStepsAndSoundOff) {
    MakeCars(1);
    Cars()[0].HallEffect = 1;
    RaceViews[0].position[0] = 50.0f;
    UpdateRaceSound(Frame());
    EXPECT_TRUE(S().hallEffect);
    EXPECT_FLOAT_EQ(S().listeners[0].position[0], 5.0f);
    // Held by reference, so the counts read after the second update are the current ones and not a
    // copy from the first.
    const TrafficSoundCalls& calls = TrafficCalls();
    EXPECT_EQ(calls.TrafficUpdates, 1);
    EXPECT_EQ(calls.TrainUpdates, 1);
    EXPECT_EQ(calls.HeliUpdates, 1);
    // With sound off nothing runs and the stream counts as not restarted.
    SoundSystem::Shutdown();
    // Set after the shutdown, so that the false below can only come from the update. The traffic
    // count staying at 1 shows that this second update did no other work.
    S().streamRestarted = true;
    UpdateRaceSound(Frame());
    EXPECT_FALSE(S().streamRestarted);
    EXPECT_EQ(calls.TrafficUpdates, 1);
}

TEST_F(RaceSoundTest, CarWithoutMaximumRpmOrTorqueSoundsWithFiniteLevels) {
    MakeCars(1);
    Car& car = Cars()[0];
    // A share formed as rpm over MaxRpm or torque over TorqueMax would be 0 / 0 here, which is NaN
    // and not a usable level or pitch.
    car.MaxRpm = 0.0f;
    car.TorqueMax = 0.0f;
    car.EngineRpm = 0.0f;
    car.IntakeSample = static_cast<int16_t>(LoopSample("intake.wav"));
    car.LoadSample = static_cast<int16_t>(LoopSample("load.wav"));
    car.FurtherVoice[kCarLoadVoice] =
        static_cast<int16_t>(SoundSystem::PlaySample(car.LoadSample, kPlayLoop, kVoice3D));
    UpdateRaceSound(Frame());
    EXPECT_TRUE(std::isfinite(VolumeOf(car.FurtherVoice[kCarLoadVoice])));
    EXPECT_TRUE(std::isfinite(Voice(car.FurtherVoice[kCarLoadVoice]).step));
    EXPECT_EQ(car.FurtherVoice[kCarIntakeVoice], -1);
}

TEST_F(RaceSoundTest, CountdownBeepPlaysTheWaypointSampleAtTheCar) {
    MakeCars(1);
    Car& car = Cars()[0];
    car.Pos[0] = 200.0f;
    CurrentRaceSamples().waypoint = OneShotSample("waypoint.wav");
    SoundLevels.EffectLevel.store(0.5f);
    for (int32_t step = 0; step < 4; ++step)
        PlayCountdownBeep(CurrentRaceSamples(), step, car);
    // Step 4 lies past the last beep and starts nothing, so five calls leave four voices. The
    // output is not stepped in between, so the one-shots are all still active when they are
    // counted.
    PlayCountdownBeep(CurrentRaceSamples(), 4, car);
    EXPECT_EQ(Playing(CurrentRaceSamples().waypoint), 4);
    for (const SoundVoice& v : S().voices) {
        if (v.active == 0) continue;
        // The car's 200 units are 20 m for the voice, and the effect level of 0.5 is its whole
        // volume.
        EXPECT_FLOAT_EQ(v.sourcePosition[0], 20.0f);
        EXPECT_FLOAT_EQ(v.volume, 0.5f);
    }
}

TEST_F(RaceSoundTest, MixedEngineSignalRisesWithRpm) {
    // A 100 Hz loop as the simple engine of the followed car: the mixed
    // output's zero crossings grow with the rpm (pitch rpm / 2000 / 3).
    MakeCars(1);
    Car& car = Cars()[0];
    // 480 samples at 48 kHz hold exactly one period, so the loop joins without a jump that could
    // add zero crossings.
    std::vector<int16_t> sine(480);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(
            std::lround(8000.0 * std::sin(6.283185307179586 * static_cast<double>(i) / 480.0)));
    car.SimpleEngineSample = static_cast<int16_t>(Load("engine.wav", sine, true));
    car.SimpleEngineVoice =
        static_cast<int16_t>(SoundSystem::PlaySample(car.SimpleEngineSample, kPlayLoop, kVoice3D));
    car.Throttle = 1.0f;
    std::vector<int32_t> crossings;
    for (const float rpm : {1500.0f, 3000.0f, 6000.0f}) {
        car.EngineRpm = rpm;
        UpdateRaceSound(Frame());
        Step(4800, 100);  // the pitch's ramp
        // Taken after the ramp, so the 9600 frames that the next two steps produce have a steady
        // pitch.
        const uint32_t start = NextBlockFrame();
        Step(4800, 100);
        Step(4800, 100);
        const std::vector<int16_t> out = Output(start, 9600, 0);
        int32_t n = 0;
        for (size_t i = 1; i < out.size(); ++i)
            n += (out[i - 1] < 0) != (out[i] < 0) ? 1 : 0;
        crossings.push_back(n);
    }
    // 25, 50 and 100 Hz: each doubling of the rpm about doubles the
    // crossings; the full pitch gives the loop's 100 Hz (40 in 0.2 s).
    EXPECT_GT(crossings[1], crossings[0] * 3 / 2);
    // Asks for a factor of 1.5 where 2 is expected, because a short stretch holds few crossings:
    // at 25 Hz there are about 10, and one more or less is already a tenth.
    EXPECT_GT(crossings[2], crossings[1] * 3 / 2);
    EXPECT_NEAR(crossings[2], 40, 2);
}

TEST_F(RaceSoundTest, NitroStartIsHeardByItsCarsPlayer) {
    struct Case {
        int32_t car;
        bool split;
        float volume;  // Nitro x EffectLevel x the engine category
        int32_t listener;
    };
    SampleVolumes.Volumes.Nitro = 0.8f;
    SampleVolumes.Volumes.SpielerMotor = 1.0f;
    SampleVolumes.Volumes.GegnerMotor = 0.5f;
    // The followed car uses the player's engine category, 0.8 x 1.0, and another car the
    // opponents', 0.8 x 0.5 = 0.4. On a split screen car 2 counts as a player's and is heard by
    // listener 2 + 1 = 3. Car 4 would need listener 5, so it falls back to listener 0.
    const Case cases[] = {
        {0, false, 0.8f, 0},  // the followed car
        {2, false, 0.4f, 0},  // another car
        {2, true, 0.8f, 3},   // split screen: the car's own listener
        {4, true, 0.8f, 0},   // no listener beyond the fourth
    };
    MakeCars(5);
    CurrentRaceSamples().samples[kRaceNitroStart] = OneShotSample("nb_einse.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "car " << c.car << (c.split ? " split" : ""));
        Cars()[c.car].Pos[2] = 300.0f;
        const int32_t voice = PlayNitroSound(CurrentRaceSamples(), c.car, Cars()[c.car], c.split);
        ASSERT_GE(voice, 0);
        EXPECT_EQ(Voice(voice).loop, 0u);
        EXPECT_EQ(Voice(voice).kind, kVoice3D);
        EXPECT_FLOAT_EQ(Voice(voice).volume, c.volume);
        EXPECT_EQ(Voice(voice).listener, c.listener);
        EXPECT_FLOAT_EQ(Voice(voice).sourcePosition[2], 30.0f);
        // The voice stores 2.5 times the distance of 8, which is 20.
        EXPECT_FLOAT_EQ(Voice(voice).referenceDistance, 8.0f * 2.5f);
    }
    CurrentRaceSamples().samples[kRaceNitroStart] = -1;
    EXPECT_EQ(PlayNitroSound(CurrentRaceSamples(), 0, Cars()[0], false), -1) << "no sample, no sound";
}

// A computer car that starts a burst of nitro is heard as a player's is,
// in a race that allows nitro.
TEST_F(RaceSoundTest, AComputerCarsNitroBurstStartsWithTheNitroSound) {
    MakeCars(2);
    RaceSamples samples;  // the race's table, handed to the driver in its context
    samples.samples[kRaceNitroStart] = OneShotSample("nb_einse.wav");
    Car& car = Cars()[1];
    // From here on the car is brought to the point of starting a burst: nitro in stock, a gear
    // engaged, full throttle, no delay left and the road ahead free.
    car.Flags = kCarComputerDriven;
    car.WheelCount = 4;
    car.NitroAmount = 1.0f;
    car.Gear = 3;
    car.Throttle = 1.0f;
    CarRoads& roads = Roads().cars[1];
    roads.ki.NitroDelay = 0.0f;
    roads.ki.NitroMaximum = 5;
    roads.advice.FreeToAccelerate = 1;
    KiDriverContext context;
    context.NitroAllowed = true;
    // The samples reach the driver through the context here and not through CurrentRaceSamples, so
    // the voices are counted against this table.
    context.Frame.Samples = &samples;
    auto nitroVoices = [&] {
        int32_t n = 0;
        for (const SoundVoice& v : S().voices)
            n += v.active != 0 && v.sampleId == samples.samples[kRaceNitroStart] ? 1 : 0;
        return n;
    };
    UpdateAiNitro(Roads(), car, context);
    ASSERT_EQ(car.NitroActive, 1);
    EXPECT_EQ(nitroVoices(), 1);
    // The burst burning on starts no further sound.
    UpdateAiNitro(Roads(), car, context);
    // The first one-shot is still active, since the output was not stepped, so a second start
    // would make the count 2.
    EXPECT_EQ(nitroVoices(), 1);
}

}  // namespace
}  // namespace bm::test
