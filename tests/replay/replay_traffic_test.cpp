// The traffic cars in the replay: what the recorder samples of them, what the
// playback writes back (the place, the driving values and the signals and
// siren time that their sounds follow, so a rewind is heard as the race
// was), and their live values given back when the rewind ends.

#include <gtest/gtest.h>

#include <memory>

#include "race/action_replay.h"
#include "race/replay_state.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"
#include "replay/replay_rings.h"
#include "traffic/traffic_car.h"
#include "traffic/traffic_record.h"
#include "traffic/traffic_types.h"

namespace bm {
namespace {

// A record of two cars of one type with four wheels: the first on the road,
// honking, its siren on for 2.5 s and its engine at 3200 rpm; the second
// parked.
std::unique_ptr<TrafficRecord> TwoCars() {
    auto record = std::make_unique<TrafficRecord>();
    record->Types = std::make_unique<TrafficVehicleType[]>(1);
    record->TrafficTypeCount = 1;
    TrafficVehicleType& type = record->Types[0];
    type.WheelCount = 4;
    type.FrontAxleZ = 12.0f;
    type.RearAxleZ = -12.0f;
    type.WheelPositions[0][0] = -0.8f;
    record->Cars = std::make_unique<TrafficCar[]>(2);
    record->TrafficCapacity = record->LoadedTrafficCount = record->ActiveTrafficCount = 2;
    for (int32_t i = 0; i < 2; ++i) {
        TrafficCar& car = record->Cars[static_cast<size_t>(i)];
        car.Owner = record.get();
        car.Index = i;
        car.TypeIndex = 0;
        car.Body.wheelCount = 4;
        for (Wheel& w : car.Wheels) {
            w.droopLength = -0.2f;
            w.bumpLength = 0.2f;
        }
    }
    TrafficCar& on = record->Cars[0];
    on.Active = 1;
    on.Position[0] = 100.0f;
    on.Position[2] = 50.0f;
    on.EngineRpm = 3200.0f;
    on.Gas = 0.6f;
    on.Brake = 0.2f;
    on.SteerCurrent = on.SteerTarget = 0.1f;
    on.Signals[kSignalHorn] = 1;
    on.Signals[kSignalLeft] = 1;
    on.SirenTime = 2.5f;
    on.IndicatorPhase = 0.25f;
    on.DirtLevel = 0.4f;
    on.WheelSuspension[1] = 1.0f;
    on.WheelSpinAngle[2] = 1.5f;
    on.WheelOnGround[0] = 1;
    on.Wheels[3].detached = 1;
    return record;
}

TEST(ReplayTrafficTest, TrafficCarsAreRecordedPlayedWithTheirSignalsAndGivenBack) {
    auto record = TwoCars();
    TrafficCar& on = record->Cars[0];
    TrafficCar& parked = record->Cars[1];

    // Sampled.
    ReplaySources sources;
    sources.Traffic = record.get();
    const ReplayLayout layout = SampleLayout(sources, nullptr);
    ASSERT_EQ(layout.TrafficCount, 2);
    EXPECT_EQ(layout.TrafficTypeCount, 1);
    EXPECT_EQ(layout.Traffic[0].WheelCount, 4);
    EXPECT_EQ(layout.Traffic[0].Suspension.Min, -2.0f) << "game units";
    EXPECT_EQ(layout.Traffic[0].Suspension.Max, 2.0f);
    auto snapshot = std::make_unique<ReplaySnapshot>();
    SampleVehicles(sources, layout, *snapshot);
    const ReplayVehicleSample& s = snapshot->Traffic[0];
    EXPECT_EQ(s.EngineSpeed, 3200.0f);
    EXPECT_EQ(s.LightWord & 0x3Fu, (1u << kSignalHorn) | (1u << kSignalLeft));
    EXPECT_EQ(s.LightWord >> 6, 80u) << "the siren's 2.5 s x 32";
    EXPECT_EQ(s.DisplayFlags, 0x4000u | 0x8u) << "on the road, its fourth wheel lost";
    EXPECT_EQ(snapshot->Traffic[1].DisplayFlags, 0u) << "parked";
    EXPECT_EQ(s.Model, 0.4f) << "the model value: its dirt";
    EXPECT_EQ(snapshot->Traffic[1].Model, 0.0f);

    // Recorded, then played back over cars that drove on, stopped honking
    // and were placed anew.
    auto replay = std::make_unique<Replay>();
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    auto props = std::make_unique<LoosePropFrame>();
    for (int i = 0; i < 30; ++i)
        EncodeFrame(replay->Rings, *snapshot, *props);
    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = 1.2f;
    ASSERT_TRUE(EnterRewind(*replay, play, clock, request, 1));
    on.Position[0] = 400.0f;
    on.EngineRpm = 900.0f;
    on.Gas = 0.0f;
    on.Signals[kSignalHorn] = 0;
    on.Signals[kSignalLeft] = 0;
    on.SirenTime = 0.0f;
    on.DirtLevel = 0.0f;
    on.Wheels[3].detached = 0;
    parked.Active = 1;
    parked.Position[0] = -300.0f;
    ReplayTargets targets;
    targets.Traffic = record.get();
    KeepLiveState(play, targets);
    ApplyFrame(*replay, play, targets);
    EXPECT_EQ(on.Active, 1);
    EXPECT_NEAR(on.Position[0], 100.0f, 1e-3f);
    EXPECT_NEAR(on.Position[2], 50.0f, 1e-3f);
    EXPECT_EQ(on.EngineRpm, 3200.0f) << "the engine sounds at its recorded speed";
    EXPECT_NEAR(on.Gas, 0.6f, 1.0f / 255.0f);
    EXPECT_NEAR(on.Brake, 0.2f, 1.0f / 255.0f);
    EXPECT_EQ(on.Signals[kSignalHorn], 1) << "the horn sounds again";
    EXPECT_EQ(on.Signals[kSignalLeft], 1);
    EXPECT_EQ(on.Signals[kSignalSiren], 0);
    EXPECT_NEAR(on.SirenTime, 2.5f, 1.0f / 32.0f) << "the siren sounds";
    EXPECT_NEAR(on.IndicatorPhase, 0.25f, 1.0f / 255.0f);
    EXPECT_NEAR(on.DirtLevel, 0.4f, 1.0f / 255.0f) << "as dirty as it was";
    EXPECT_NEAR(on.SteerCurrent, 0.1f, 1e-3f);
    EXPECT_GT(on.WheelAngleLeft, 0.0f);
    EXPECT_NE(on.WheelAngleLeft, on.WheelAngleRight) << "steered by the turning radius";
    EXPECT_NEAR(on.WheelSuspension[1], 1.0f, 4.0f / 255.0f);
    EXPECT_NEAR(on.WheelSpinAngle[2], 1.5f, 0.03f);
    EXPECT_EQ(on.WheelOnGround[0], 1);
    EXPECT_EQ(on.Wheels[3].detached, 1) << "the lost wheel is not drawn";
    EXPECT_EQ(parked.Active, 0) << "a car parked then is not drawn or heard";

    // The rewind's end gives the live values back.
    RestoreLiveState(play, targets);
    EXPECT_EQ(on.Position[0], 400.0f);
    EXPECT_EQ(on.EngineRpm, 900.0f);
    EXPECT_EQ(on.Gas, 0.0f);
    EXPECT_EQ(on.Signals[kSignalHorn], 0);
    EXPECT_EQ(on.SirenTime, 0.0f);
    EXPECT_EQ(on.DirtLevel, 0.0f);
    EXPECT_EQ(on.Wheels[3].detached, 0);
    EXPECT_EQ(parked.Active, 1);
    EXPECT_EQ(parked.Position[0], -300.0f);
}

// A car whose type the record does not know (a recording of another load)
// keeps everything but whether it is shown.
TEST(ReplayTrafficTest, ACarOfAnUnknownTypeIsOnlyShownOrHidden) {
    auto record = TwoCars();
    ReplaySources sources;
    sources.Traffic = record.get();
    ReplayLayout layout = SampleLayout(sources, nullptr);
    auto snapshot = std::make_unique<ReplaySnapshot>();
    SampleVehicles(sources, layout, *snapshot);
    auto replay = std::make_unique<Replay>();
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    replay->Rings.Layout.TrafficTypeCount = 0;  // read back as an unknown type
    auto props = std::make_unique<LoosePropFrame>();
    for (int i = 0; i < 30; ++i)
        EncodeFrame(replay->Rings, *snapshot, *props);
    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = 1.2f;
    ASSERT_TRUE(EnterRewind(*replay, play, clock, request, 1));
    TrafficCar& on = record->Cars[0];
    on.EngineRpm = 900.0f;
    on.Signals[kSignalHorn] = 0;
    ReplayTargets targets;
    targets.Traffic = record.get();
    KeepLiveState(play, targets);
    ApplyFrame(*replay, play, targets);
    EXPECT_EQ(on.Active, 1);
    EXPECT_EQ(on.EngineRpm, 900.0f);
    EXPECT_EQ(on.Signals[kSignalHorn], 0);
    RestoreLiveState(play, targets);
}

}  // namespace
}  // namespace bm
