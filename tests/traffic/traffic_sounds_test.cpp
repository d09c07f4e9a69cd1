// The traffic cars' voices on the fake sound output: which cars sound, from
// how far, at which pitch, and when their voices stop.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/audio/sound_fixture.h"
#include "traffic/graph/traffic_manager.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_sounds.h"

namespace bm {
namespace {

// A record of n active cars of one type whose engine, horn and siren
// samples the test loads, all standing on the listener (the origin).
class TrafficSoundsTest : public test::SoundTest {
protected:
    // The base class sets up first, and the output is started before it is primed. If the start
    // fails, the assertion ends the setup and the test body is not run.
    void SetUp() override {
        SoundTest::SetUp();
        ASSERT_TRUE(Start());
        Prime();
    }

    // This may be called again after record_ has been replaced, as it rebuilds everything the
    // sound update reads. The cars hold a plain pointer to their record, so they must not outlive
    // it.
    void MakeCars(int32_t n) {
        record_->Types = std::make_unique<TrafficVehicleType[]>(1);
        record_->TrafficTypeCount = 1;
        TrafficVehicleType& type = record_->Types[0];
        type.EngineSample = LoopSample("engine.wav");
        type.HornSample = LoopSample("horn.wav");
        type.SirenSample = LoopSample("siren.wav");
        // This is the speed at which the engine sample plays at its own pitch. The cars' 2000 rpm
        // give a pitch of two thirds.
        type.SoundRpm = 3000.0f;
        record_->Cars = std::make_unique<TrafficCar[]>(static_cast<size_t>(n));
        record_->TrafficCapacity = record_->LoadedTrafficCount = record_->ActiveTrafficCount = n;
        // The sound order needs room for each car. With an empty one no car is chosen, which the
        // test without a sound order relies on.
        record_->SoundOrder.assign(static_cast<size_t>(n), {0.0f, 0});
        for (int32_t i = 0; i < n; ++i) {
            TrafficCar& car = record_->Cars[i];
            car.Owner = record_.get();
            car.Index = i;
            car.TypeIndex = 0;
            car.Active = 1;
            car.EngineRpm = 2000.0f;
        }
    }

    int32_t LoopSample(const std::string& name) {
        // The square wave repeats every 48 samples, so 4800 samples hold exactly 100 periods and
        // the loop closes without a jump.
        std::vector<int16_t> pcm(4800);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>((i % 48) < 24 ? 1000 : -1000);
        return Load(name, pcm, true);
    }

    TrafficCar& Car(int32_t i) { return record_->Cars[i]; }
    // Puts a car at a distance in metres along +x.
    void PlaceAt(int32_t i, float metres) {
        // Positions are in units, ten to the metre. With the listener at the origin, the x value
        // alone is the distance.
        Car(i).Position[0] = metres * 10.0f;
        Car(i).Position[1] = Car(i).Position[2] = 0.0f;
    }
    void Update() {
        // The engine and the horn get different levels, so a test can tell from a voice's volume
        // which level it was given.
        TrafficSoundFrame frame;
        frame.effectLevel = 1.0f;
        frame.engineLevel = 0.4f;
        frame.hornLevel = 0.6f;
        UpdateTrafficSounds(*record_, frame);
    }
    // A car without a voice holds -1, so the sign is checked before the number is used as an
    // index.
    bool Sounds(int32_t voice) { return voice >= 0 && Voice(voice).active != 0; }

    std::unique_ptr<TrafficRecord> record_ = std::make_unique<TrafficRecord>();
};

TEST_F(TrafficSoundsTest, TheDistanceGainFallsToAQuarterAt37AndAHalfMetres) {
    // The three values fit 1 / (1 + d / 37.5) squared: 1 at 0 m, a quarter at 37.5 m and a ninth
    // at 75 m.
    EXPECT_FLOAT_EQ(TrafficSoundGain(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(TrafficSoundGain(37.5f), 0.25f);
    EXPECT_NEAR(TrafficSoundGain(75.0f), 1.0f / 9.0f, 1e-6f);
}

// A silent car starts sounding within about 95 m; a sounding one keeps its
// voices out to about 108 m.
TEST_F(TrafficSoundsTest, ASilentCarStartsNearerThanASoundingOneStops) {
    struct Case {
        float metres;
        bool soundingBefore;
        bool heard;
    };
    // The two limits differ so that a car near the edge does not switch on and off from frame to
    // frame. At 100 m, between them, a car that was already sounding is still heard.
    const Case cases[] = {
        {94.5f, false, true}, {95.5f, false, false}, {100.0f, true, true},
        {107.5f, true, true}, {108.0f, true, false}, {0.0f, false, true},
    };
    for (const Case& c : cases) {
        // A new record for each case makes sure that the car starts out silent.
        record_ = std::make_unique<TrafficRecord>();
        MakeCars(1);
        // The car is first made to sound at 20 m, well inside the starting distance, and is then
        // moved to the distance of the case.
        if (c.soundingBefore) {
            PlaceAt(0, 20.0f);
            Update();
            ASSERT_TRUE(Sounds(Car(0).EngineVoice));
        }
        PlaceAt(0, c.metres);
        Update();
        EXPECT_EQ(Car(0).Audible != 0, c.heard) << c.metres << " m";
        EXPECT_EQ(Sounds(Car(0).EngineVoice), c.heard) << c.metres << " m";
        // The voices are stopped before the record is replaced, as they would otherwise go on
        // playing in the pool with no car to release them.
        Car(0).StopSounds();
    }
}

TEST_F(TrafficSoundsTest, OfNineEqualCarsTheFarthestStaysSilent) {
    // As 4 and 9 have no common factor, the formula gives nine different distances from 10 to 18 m
    // in an order unlike that of the indices. A choice made by index instead of distance would
    // therefore fail.
    MakeCars(9);
    // Car i at 10 + ((i * 4) % 9) m: the car at 18 m is car 2.
    for (int32_t i = 0; i < 9; ++i)
        PlaceAt(i, 10.0f + static_cast<float>((i * 4) % 9));
    Update();
    int32_t sounding = 0;
    for (int32_t i = 0; i < 9; ++i) {
        const bool farthest = i == 2;
        EXPECT_EQ(Car(i).Audible == 0, farthest) << "car " << i;
        EXPECT_EQ(Sounds(Car(i).EngineVoice), !farthest) << "car " << i;
        sounding += Sounds(Car(i).EngineVoice) ? 1 : 0;
    }
    EXPECT_EQ(sounding, kTrafficSoundingCars);
    // The same eight keep their voices frame after frame.
    int32_t voices[9];
    // The same voice numbers over three more frames show that the voices play on and are not
    // stopped and started again.
    for (int32_t i = 0; i < 9; ++i)
        voices[i] = Car(i).EngineVoice;
    for (int32_t frame = 0; frame < 3; ++frame) {
        Update();
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(Car(i).EngineVoice, voices[i]) << "car " << i << ", frame " << frame;
    }
    // A sounding car keeps its place against a silent one a little nearer:
    // the car at 17 m (counted as 17 / 1.1 m) against one at 16.5 m.
    PlaceAt(2, 16.5f);
    // The car at 17 m counts as about 15.45 m because it is already sounding. 16.5 m is not enough
    // to beat that, while the 15 m tried next is.
    Update();
    EXPECT_EQ(Car(2).Audible, 0);
    EXPECT_EQ(Car(2).EngineVoice, -1);
    PlaceAt(2, 15.0f);
    Update();
    EXPECT_EQ(Car(2).Audible, 1) << "nearer than the sounding car's 17 / 1.1 m";
}

TEST_F(TrafficSoundsTest, TheEnginePitchFollowsTheRpmAboveFifteenHundred) {
    struct Case {
        float rpm;
        float pitch;
    };
    // The pitch is the rpm over the sample's 3000, with the rpm held at no less than 1500. So 900
    // and 1500 both give 0.5, and 6000 gives 2.
    const Case cases[] = {{900.0f, 0.5f}, {1500.0f, 0.5f}, {3000.0f, 1.0f}, {6000.0f, 2.0f}};
    MakeCars(1);
    PlaceAt(0, 5.0f);
    for (const Case& c : cases) {
        Car(0).EngineRpm = c.rpm;
        Update();
        ASSERT_TRUE(Sounds(Car(0).EngineVoice));
        const SoundVoice& v = Voice(Car(0).EngineVoice);
        // The step also allows for the sample rate differing from the output rate, so the pitch is
        // scaled by the ratio of the two.
        EXPECT_FLOAT_EQ(v.step,
                        c.pitch * static_cast<float>(v.sampleRate) / static_cast<float>(S().outputRate))
            << c.rpm << " rpm";
    }
    // A sample rpm of 0 yields the plain pitch of 1 instead of a division by zero.
    EXPECT_FLOAT_EQ(TrafficEnginePitch(6000.0f, 0.0f), 1.0f) << "a type without its sample's rpm";
}

TEST_F(TrafficSoundsTest, TheHornSoundsWhileItsSignalIsOnAndTheEngineGoesOn) {
    MakeCars(1);
    PlaceAt(0, 5.0f);
    Car(0).Signals[kSignalHorn] = 1;
    Update();
    ASSERT_TRUE(Sounds(Car(0).HornVoice));
    // At 5 m the distance gain is already below 1, yet the volumes are the plain levels, so the
    // gain is not part of this field.
    EXPECT_FLOAT_EQ(Voice(Car(0).HornVoice).volume, 0.6f);
    EXPECT_FLOAT_EQ(Voice(Car(0).EngineVoice).volume, 0.4f);
    // The number is kept because the car's own field goes back to -1 on release, and the voice
    // itself is still to be checked.
    const int32_t horn = Car(0).HornVoice;
    Car(0).Signals[kSignalHorn] = 0;
    Update();
    EXPECT_EQ(Car(0).HornVoice, -1);
    EXPECT_EQ(Voice(horn).active, 0) << "released in the same frame";
    EXPECT_TRUE(Sounds(Car(0).EngineVoice));
    EXPECT_FALSE(Sounds(Car(0).SirenVoice)) << "the siren sounds only while its clock runs";
    // The clock is set by hand, with the siren signal left off, to show that the sound depends on
    // the clock alone.
    Car(0).SirenTime = 0.1f;
    Update();
    EXPECT_TRUE(Sounds(Car(0).SirenVoice));
}

TEST_F(TrafficSoundsTest, AVoiceWaitsForTwoFreeVoicesAndIsTriedAgain) {
    MakeCars(1);
    PlaceAt(0, 5.0f);
    // All but one voice of the pool taken.
    const int32_t other = LoopSample("other.wav");
    std::vector<int32_t> taken;
    // This leaves one free voice, which is one too few for a car to start.
    for (int32_t k = 0; k < kVoiceCount - 1; ++k)
        taken.push_back(SoundSystem::PlaySample(other, kPlayLoop, kVoice3D));
    Update();
    // The car counts as audible although it has no voice: being chosen and getting a voice are
    // separate steps. That is why the next update tries again once a second voice is free.
    EXPECT_EQ(Car(0).Audible, 1);
    EXPECT_EQ(Car(0).EngineVoice, -1);
    SoundSystem::StopVoice(taken.back());
    Update();
    EXPECT_TRUE(Sounds(Car(0).EngineVoice));
}

TEST_F(TrafficSoundsTest, StopsReleaseEveryVoice) {
    MakeCars(3);
    for (int32_t i = 0; i < 3; ++i) {
        PlaceAt(i, 5.0f);
        Car(i).Signals[kSignalHorn] = 1;
        Car(i).SirenTime = 1.0f;
    }
    Update();
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(Sounds(Car(i).SirenVoice));
    // A car that is no longer active falls silent with the next frame.
    Car(1).Active = 0;
    // The voice number has to be read before the update, which sets the car's field to -1.
    const int32_t engine = Car(1).EngineVoice;
    Update();
    EXPECT_EQ(Car(1).EngineVoice, -1);
    EXPECT_EQ(Voice(engine).active, 0);
    EXPECT_FLOAT_EQ(Car(1).SirenTime, 1.0f) << "silent, its siren's clock runs on";
    // The race start stops them all, and their sirens' clocks.
    StopTrafficSounds(*record_);
    // The whole pool is checked and not just the cars' fields, so a voice that a car had lost
    // track of would show up here.
    for (const SoundVoice& v : S().voices)
        EXPECT_EQ(v.active, 0);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Car(i).EngineVoice, -1);
        EXPECT_EQ(Car(i).HornVoice, -1);
        EXPECT_EQ(Car(i).SirenVoice, -1);
        EXPECT_FLOAT_EQ(Car(i).SirenTime, 0.0f);
    }
}

TEST_F(TrafficSoundsTest, ACarWithoutSamplesOrSoundOrderIsNeverChosen) {
    MakeCars(2);
    PlaceAt(0, 5.0f);
    PlaceAt(1, 5.0f);
    // All three samples are taken away, since a car with any of them left could still have
    // something to play.
    record_->Types[0].EngineSample = record_->Types[0].HornSample = record_->Types[0].SirenSample = -1;
    Update();
    EXPECT_EQ(Car(0).Audible, 0);
    record_->SoundOrder.clear();
    Update();
    // The second update runs with an empty sound order. It must not reach into it, but it is still
    // counted, which makes two.
    EXPECT_EQ(record_->SoundCalls.TrafficUpdates, 2);
}

TEST_F(TrafficSoundsTest, ThePlayersHornReachesTheTrafficManager) {
    MakeCars(1);
    // MakeCars does not create a manager, so the test adds one for the horn to reach. The manager
    // is tied to this record by reference.
    record_->Manager = std::make_unique<TrafficManager>(*record_);
    SetPlayerHorn(*record_, true);
    EXPECT_TRUE(record_->Manager->playerHorn());
    SetPlayerHorn(*record_, false);
    EXPECT_FALSE(record_->Manager->playerHorn());
    // Switching on and switching off each count as a change.
    EXPECT_EQ(record_->SoundCalls.HornChanges, 2);
}

}  // namespace
}  // namespace bm
