// The trains and helicopters in the replay: what the recorder samples of
// them, what the playback writes back (with their poses), and their live
// values given back when a rewind ends.

#include <gtest/gtest.h>

#include <memory>

#include "race/action_replay.h"
#include "race/replay_state.h"
#include "replay/replay.h"
#include "replay/replay_playback.h"
#include "replay/replay_rings.h"
#include "traffic/tracks/helicopters.h"
#include "traffic/tracks/trains.h"

namespace bm {
namespace {

// A straight track of two segments of 100 units along x.
SplineTrack StraightTrack() {
    SplineTrack track;
    track.links = {0, 1};
    for (int k = 0; k < 3; ++k) {
        SplineSegment s;
        const float x = 100.0f * static_cast<float>(k);
        // Both tangents equal the segment's length vector, so x grows evenly with the parameter:
        // 1.25 lies at x = 125.
        s.curve = HermiteSegment{{x, 0, 0}, {x + 100.0f, 0, 0}, {100, 0, 0}, {100, 0, 0}};
        s.length = 100.0f;
        s.startDistance = x;
        track.segments.push_back(s);
    }
    track.totalLength = 200.0f;
    // Keeps the largest parameter just below 2, still inside the second segment.
    track.maxParam = 2.0f - 0.001f;
    return track;
}

TEST(ReplayRailTest, TrainsAndHelicoptersAreRecordedPlayedAndGivenBack) {
    const SplineTrack track = StraightTrack();
    auto trains = std::make_unique<TrainTable>();
    auto helis = std::make_unique<HeliTable>();
    TrainModel model;
    // The axles lie 10 units apart, as do parameters 0.6 and 0.5 on this track, and evenly about
    // the origin, so the body belongs midway between them.
    model.frontAxle = 5.0f;
    model.rearAxle = -5.0f;
    Train& car = trains->cars[0];
    car.track = &track;
    car.carModel = &model;
    // A train of one car, which is its own first car.
    car.first = &car;
    car.frontParam = 0.6f;
    car.rearParam = 0.5f;
    trains->count = 1;
    Heli& heli = helis->helis[0];
    heli.track = &track;
    heli.param = 1.25f;
    heli.pitchInput = 0.5f;
    heli.bankInput = -0.25f;
    heli.speed = 20.0f;
    helis->count = 1;

    // Sampled.
    ReplaySources sources;
    sources.Trains = trains.get();
    sources.Helis = helis.get();
    const ReplayLayout layout = SampleLayout(sources, nullptr);
    EXPECT_EQ(layout.TrainCount, 1);
    EXPECT_EQ(layout.HelicopterCount, 1);
    auto snapshot = std::make_unique<ReplaySnapshot>();
    SampleVehicles(sources, layout, *snapshot);
    // Sampling copies the values unchanged, front axle first, hence the exact comparisons. Those
    // after playback need tolerances.
    EXPECT_EQ(snapshot->Trains[0].Track[0], 0.6f);
    EXPECT_EQ(snapshot->Trains[0].Track[1], 0.5f);
    EXPECT_EQ(snapshot->Helicopters[0].Track, 1.25f);
    EXPECT_EQ(snapshot->Helicopters[0].Pose[2], 20.0f);

    // Recorded, then played back over moved vehicles.
    auto replay = std::make_unique<Replay>();
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    auto props = std::make_unique<LoosePropFrame>();
    // Thirty equal frames of 0.04 s fill the 1.2 s on the race clock, and whichever frame the
    // rewind picks decodes to the same values.
    for (int i = 0; i < 30; ++i)
        EncodeFrame(replay->Rings, *snapshot, *props);
    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = 1.2f;
    ASSERT_TRUE(EnterRewind(*replay, play, clock, request, 1));
    // Moved before KeepLiveState, so these are the live values it keeps. They differ from the
    // recording, so neither playback nor the return can pass by leaving the vehicles alone.
    car.frontParam = 1.6f;
    car.rearParam = 1.5f;
    heli.param = 0.25f;
    heli.speed = 3.0f;
    ReplayTargets targets;
    targets.Trains = trains.get();
    targets.Helis = helis.get();
    // Has to come before ApplyFrame, which overwrites the parameters that RestoreLiveState gives
    // back.
    KeepLiveState(play, targets);
    ApplyFrame(*replay, play, targets);
    EXPECT_NEAR(car.rearParam, 0.5f, 1e-5f);
    EXPECT_NEAR(car.frontParam, 0.6f, 1e-5f);
    // The axles at 60 and 50 units put the middle at 55, and 10 units make a metre.
    EXPECT_NEAR(car.body.position.x, 5.5f, 1e-3f) << "placed between its axles, in metres";
    EXPECT_NEAR(heli.param, 1.25f, 1e-5f);
    EXPECT_NEAR(heli.speed, 20.0f, 0.01f);
    EXPECT_NEAR(heli.pitchInput, 0.5f, 0.01f);
    EXPECT_NEAR(heli.bankInput, -0.25f, 0.01f);
    EXPECT_NEAR(heli.body.position.x, 12.5f, 1e-3f);

    // The rewind's end gives the live values back.
    RestoreLiveState(play, targets);
    // Exact, unlike the played values: the live state does not pass through the ring's encoding.
    EXPECT_EQ(car.frontParam, 1.6f);
    EXPECT_EQ(car.rearParam, 1.5f);
    // The test never placed the body here itself, so the return also has to pose the car from its
    // restored parameters: midway between 160 and 150 units is 15.5 m. The helicopter likewise
    // goes to 25 units, 2.5 m.
    EXPECT_NEAR(car.body.position.x, 15.5f, 1e-3f);
    EXPECT_EQ(heli.param, 0.25f);
    EXPECT_EQ(heli.speed, 3.0f);
    EXPECT_NEAR(heli.body.position.x, 2.5f, 1e-3f);
}

}  // namespace
}  // namespace bm
