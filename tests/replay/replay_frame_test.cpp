/*
 * Checks replay playback from the keyboard down to the restored world. The fixture tests send keys
 * into a play state, advance its position between a start and an end, and look at the camera mode,
 * the fade, the view's motion and the clouds rebuilt for that moment. The later tests record
 * frames into rings, enter the rewind, and follow trailers and dented cars through it. There the
 * order matters: KeepLiveState must store the live state before the first ApplyFrame overwrites
 * it, so that RestoreLiveState has something to give back.
 */
#include "replay/replay_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "camera/render_view.h"
#include "effects/clouds.h"
#include "platform/window/virtual_keys.h"
#include "race/action_replay.h"
#include "race/replay_state.h"
#include "racecamera/stunt_path.h"
#include "racecamera/stunt_sequence.h"
#include "replay/replay_overlay.h"
#include "tests/support/dent_sheet.h"
#include "vehicles/car.h"
#include "vehicles/car_crash.h"
#include "vehicles/trailers.h"
#include "world/model_table.h"

namespace bm {
namespace {

constexpr int32_t kF1 = vk::F1;
// The function keys have consecutive codes, so F3 is F1 + 2, and F2 is written as F1 + 1 further
// down.
constexpr int32_t kF3 = vk::F1 + 2;

// Carries a character and no key code, while Pressed below does the opposite, so a test exercises
// one of the two at a time.
ReplayKeys Typed(uint8_t c) {
    return {true, c, 0};
}
ReplayKeys Pressed(int32_t key) {
    return {true, 0, key};
}

class ReplayFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Playback is under way at 5 s in a range of 2 to 10 s, far enough from both ends that a
        // single step can't touch either.
        play_.RewindPlayback = true;
        play_.PlayStart = 2.0f;
        play_.PlayEnd = 10.0f;
        play_.PlayPosition = 5.0f;
        play_.CameraMode = 1;
    }
    void Keys(const ReplayKeys& keys) {
        // The fixed arguments stand for a loaded panel atlas and three cars. The number of cars
        // decides where stepping through them wraps round.
        HandleReplayKeys(*replay_, play_, keys, true, 3, car_, &view_, nullptr);
    }
    // A panel button activated: highlighted, then Return on the shown panel.
    void Activate(int32_t button) {
        // A Return on a hidden panel only shows it, so the panel is marked as shown first and the
        // key reaches the highlighted button. Counting from 0 the buttons are: to the start, back,
        // play or pause, forward, to the end.
        play_.Panel.Shown = true;
        play_.Panel.Highlight = button;
        Keys(Pressed(vk::Return));
    }
    std::unique_ptr<Replay> replay_ = std::make_unique<Replay>();
    ReplayPlayState play_;
    RenderView view_;
    float car_[3] = {1.0f, 2.0f, 3.0f};
};

TEST_F(ReplayFrameTest, TypedKeysWaitUntilAPanelButtonWasUsed) {
    for (const ReplayKeys& keys : {Typed(' '), Typed('1'), Typed('6'), Pressed(kF1), Pressed(kF3)}) {
        Keys(keys);
        EXPECT_FALSE(play_.Paused);
        EXPECT_EQ(play_.PlaySpeed, 1.0f);
        EXPECT_EQ(play_.CameraMode, 1);
        EXPECT_FALSE(play_.Panel.Shown);
    }
    // The first Return shows the panel, whose first drawn frame highlights
    // play or pause; the second pauses and unlocks the typed keys.
    Keys(Pressed(vk::Return));
    EXPECT_TRUE(play_.Panel.Shown);
    EXPECT_FALSE(play_.ControlsUsed);
    // Swallows the drawing. It claims to have every texture so that the panel isn't passed over
    // for lack of one.
    struct NoCanvas final : ReplayOverlayCanvas {
        void PixelMode(const HudScreen&) override {}
        void SetBlend(ReplayOverlayBlend) override {}
        bool HasTexture(ReplayOverlayTexture) const override { return true; }
        void Quad(const ReplayQuad&) override {}
    } canvas;
    ReplayOverlayInputs overlay;
    overlay.View = &view_;
    overlay.HudVisible = true;
    // Called for what it does to the panel's state, not for the picture: drawing is what sets the
    // highlight that the next Return acts on.
    DrawControlPanel(play_.Panel, overlay, canvas);
    Keys(Pressed(vk::Return));
    EXPECT_TRUE(play_.Paused);
    EXPECT_TRUE(play_.ControlsUsed);
    // Index 2 is the play or pause button, the one just activated.
    EXPECT_EQ(play_.Panel.Flash[2], 2.0f);
    Keys(Typed('6'));
    EXPECT_EQ(play_.PlaySpeed, 5.0f);
    EXPECT_FALSE(play_.Paused);
}

TEST_F(ReplayFrameTest, TypedKeysSetSpeedsStepAndChooseCameras) {
    play_.ControlsUsed = true;
    struct Case {
        ReplayKeys keys;
        bool pausedBefore;
        float position;
        float speed;
        bool paused;
        int32_t highlight;
    };
    // Keys 3 and 4 set a slow speed of 0.2 either way, and move by 0.04 s only when already
    // paused: 5.0 becomes 4.96 or 5.04. Keys 1, 2, 5 and 6 start playback at their speed. The
    // highlight is -1 where no panel button matches the key. Backspace arrives as a character,
    // goes to the start and pauses there.
    const Case cases[] = {
        {Typed('1'), true, 5.0f, -5.0f, false, -1},   {Typed('2'), true, 5.0f, -1.0f, false, -1},
        {Typed('5'), true, 5.0f, 1.0f, false, 2},     {Typed('6'), true, 5.0f, 5.0f, false, -1},
        {Typed('3'), true, 4.96f, -0.2f, true, 1},    {Typed('4'), true, 5.04f, 0.2f, true, 3},
        {Typed('3'), false, 5.0f, -0.2f, false, 1},   {Typed(' '), false, 5.0f, 1.0f, true, 2},
        {Typed(vk::Back), true, 2.0f, 1.0f, true, 0},
    };
    for (const Case& c : cases) {
        play_.Paused = c.pausedBefore;
        play_.PlayPosition = 5.0f;
        play_.PlaySpeed = 1.0f;
        // A new panel is hidden, so the check on Shown proves that this very key brought it up.
        play_.Panel = ReplayPanel{};
        Keys(c.keys);
        EXPECT_NEAR(play_.PlayPosition, c.position, 1e-5f) << int(c.keys.Typed);
        EXPECT_EQ(play_.PlaySpeed, c.speed) << int(c.keys.Typed);
        EXPECT_EQ(play_.Paused, c.paused) << int(c.keys.Typed);
        EXPECT_EQ(play_.Panel.Highlight, c.highlight) << int(c.keys.Typed);
        EXPECT_TRUE(play_.Panel.Shown) << int(c.keys.Typed);
    }
    // Typing 3 while paused at the play start stays at the start.
    play_.Paused = true;
    // A step back would lead to 1.96, below the start, so the position is held at 2.0 while the
    // speed changes all the same.
    play_.PlayPosition = play_.PlayStart;
    Keys(Typed('3'));
    EXPECT_EQ(play_.PlayPosition, play_.PlayStart);
    EXPECT_EQ(play_.PlaySpeed, -0.2f);
    // F1 and F3 walk the modes 0 to 7 round; F2 the cars.
    play_.CameraMode = 7;
    Keys(Pressed(kF1));
    EXPECT_EQ(play_.CameraMode, 0);
    EXPECT_TRUE(play_.ModeChosen);
    Keys(Pressed(kF3));
    EXPECT_EQ(play_.CameraMode, 7);
    // The stunt path lies outside the round of 0 to 7. From there F1 leads to one of the modes 2
    // to 5, and only that range is checked.
    play_.CameraMode = kReplayCameraStuntPath;
    Keys(Pressed(kF1));
    EXPECT_GE(play_.CameraMode, 2);
    EXPECT_LE(play_.CameraMode, 5);
    // With three cars the index goes 0, 1, 2 and back to 0.
    for (int32_t expected : {1, 2, 0}) {
        Keys(Pressed(vk::F1 + 1));
        EXPECT_EQ(play_.FollowedCar, expected);
    }
}

TEST_F(ReplayFrameTest, PanelButtonsStepSeekAndSwitchSpeeds) {
    // Forward twice while playing at 0.2: 1.0, then 0.2 again.
    play_.PlaySpeed = 0.2f;
    Activate(3);
    EXPECT_EQ(play_.PlaySpeed, 1.0f);
    Activate(3);
    EXPECT_EQ(play_.PlaySpeed, 0.2f);
    EXPECT_TRUE(play_.ControlsUsed);
    // While paused each activation moves one recorded frame, speed kept.
    play_.Paused = true;
    Activate(3);
    EXPECT_NEAR(play_.PlayPosition, 5.04f, 1e-5f);
    // From 5.04 two steps back give 4.96. Unlike the typed 3 and 4, the buttons leave the speed
    // alone while paused.
    Activate(1);
    Activate(1);
    EXPECT_NEAR(play_.PlayPosition, 4.96f, 1e-5f);
    EXPECT_EQ(play_.PlaySpeed, 0.2f);
    // To the start and to the end: paused there, speed 1, a cut.
    view_.cut = false;
    Activate(0);
    EXPECT_EQ(play_.PlayPosition, 2.0f);
    EXPECT_TRUE(view_.cut);
    Activate(4);
    EXPECT_EQ(play_.PlayPosition, 10.0f);
    EXPECT_TRUE(play_.Paused);
    Activate(2);
    EXPECT_FALSE(play_.Paused);
    // Left and Right move the highlight within 0 ... 4.
    play_.Panel.Highlight = 0;
    Keys(Pressed(vk::Left));
    EXPECT_EQ(play_.Panel.Highlight, 0);
    // Six presses from 0 would reach 6, so ending at 4 shows that the highlight stops there and
    // doesn't wrap.
    for (int i = 0; i < 6; ++i)
        Keys(Pressed(vk::Right));
    EXPECT_EQ(play_.Panel.Highlight, 4);
    // Without the atlas, or while ending, the panel keys do nothing.
    play_.Panel = ReplayPanel{};
    // The false argument says that the atlas isn't there; otherwise this is the same Return that
    // shows the panel elsewhere.
    HandleReplayKeys(*replay_, play_, Pressed(vk::Return), false, 3, car_, &view_, nullptr);
    EXPECT_FALSE(play_.Panel.Shown);
    play_.Ending = true;
    Keys(Pressed(vk::Return));
    EXPECT_FALSE(play_.Panel.Shown);
}

// The stunt-path camera plays the race's camera sequence from its start over
// the path's length; without the orbit, and only with a sequence handed in.
TEST_F(ReplayFrameTest, TheStuntPathCameraPlaysTheSequenceHandedIn) {
    // The path is shared by the whole process, so its last time is saved here and put back at the
    // end of the test.
    StuntCameraPath& path = ActiveStuntCameraPath();
    const float savedLast = path.lastTime;
    path.lastTime = 3.0f;
    StuntCameraSequence sequence;
    sequence.StartClock = 4.0f;
    struct Case {
        int32_t mode;
        bool orbit;
        bool handed;
        float low;
        float high;
    };
    // A start of 4.0 and a path of 3.0 give the range 4.0 to 7.0. Each other case breaks one
    // condition (orbit on, no sequence, another mode) and falls back to the ordinary 2.0 to 10.0.
    const Case cases[] = {{kReplayCameraStuntPath, false, true, 4.0f, 7.0f},
                          {kReplayCameraStuntPath, true, true, 2.0f, 10.0f},
                          {kReplayCameraStuntPath, false, false, 2.0f, 10.0f},
                          {1, false, true, 2.0f, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mode << (c.orbit ? " orbit" : "") << (c.handed ? " handed" : ""));
        play_.CameraMode = c.mode;
        replay_->Director.Orbit = c.orbit;
        const ReplayRange range = PlayRange(*replay_, play_, c.handed ? &sequence : nullptr);
        EXPECT_EQ(range.Low, c.low);
        EXPECT_EQ(range.High, c.high);
    }
    path.lastTime = savedLast;
}

TEST_F(ReplayFrameTest, TheEndFadesOutOrHoldsOnceTheControlsWereUsed) {
    bool stopExport = false;
    // Without the controls: back 0.75 s on the recorded camera, then the race.
    replay_->Director.Orbit = true;
    // One step of 0.04 s would pass 10.0. Instead of stopping, the position goes back to 10.0 -
    // 0.75 = 9.25 and the ending begins, with the orbit switched off.
    play_.PlayPosition = 9.99f;
    EXPECT_FALSE(AdvancePlayPosition(*replay_, play_, 0.04f, stopExport, nullptr));
    EXPECT_TRUE(stopExport);
    EXPECT_TRUE(play_.Ending);
    EXPECT_EQ(play_.CameraMode, kReplayCameraRecorded);
    EXPECT_FALSE(replay_->Director.Orbit);
    EXPECT_NEAR(play_.PlayPosition, 9.25f, 1e-5f);
    UpdateReplayHudFade(play_);
    EXPECT_EQ(play_.HudFadeColour, 0xFF000000u);
    // Halfway through the last 0.75 s. The top byte of the colour follows the time left, from FF
    // at 9.25 to about half here.
    play_.PlayPosition = 9.625f;
    UpdateReplayHudFade(play_);
    EXPECT_EQ(play_.HudFadeColour, 0x7F000000u);  // 0.375 x 1.3333 x 255 = 127.498
    int frames = 0;
    // A true result means that the playback is over. The remaining 0.375 s take about ten steps,
    // and the limit of 100 turns an endless loop into a failure.
    while (!AdvancePlayPosition(*replay_, play_, 0.04f, stopExport, nullptr))
        ASSERT_LT(++frames, 100);
    EXPECT_EQ(play_.PlayPosition, 10.0f);
    // With the controls used it holds at the end; backwards it stops at the
    // start, not moved; paused nothing moves.
    play_ = ReplayPlayState{};
    play_.PlayStart = 2.0f;
    play_.PlayEnd = 10.0f;
    play_.PlayPosition = 9.99f;
    play_.ControlsUsed = true;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(AdvancePlayPosition(*replay_, play_, 0.04f, stopExport, nullptr));
    EXPECT_EQ(play_.PlayPosition, 10.0f);
    EXPECT_FALSE(play_.Ending);
    // The step is -5 x 0.04 = -0.2, which would lead from 2.1 to 1.9; the position is held at 2.0.
    play_.PlaySpeed = -5.0f;
    play_.PlayPosition = 2.1f;
    AdvancePlayPosition(*replay_, play_, 0.04f, stopExport, nullptr);
    EXPECT_EQ(play_.PlayPosition, 2.0f);
    EXPECT_FALSE(play_.PositionMoved);
    // The speed is still -5, so an unchanged position can only be due to the pause.
    play_.Paused = true;
    play_.PlayPosition = 5.0f;
    AdvancePlayPosition(*replay_, play_, 0.04f, stopExport, nullptr);
    EXPECT_EQ(play_.PlayPosition, 5.0f);
}

TEST_F(ReplayFrameTest, ViewMotionIsPerSecondOfRecordingAndRestartsOnACut) {
    // Half speed makes a frame of 0.04 s cover 0.02 s of recording, so 1 unit a frame counts as 50
    // units per second.
    play_.PlaySpeed = 0.5f;
    view_.cut = true;
    // A leftover that the cut must wipe; otherwise motion from before the jump would mix into the
    // new speed.
    view_.velocitySamples[0] = 99.0f;
    UpdateReplayViewMotion(view_, play_, 0.04f);
    EXPECT_EQ(view_.velocitySamples[0], 0.0f);
    EXPECT_FALSE(view_.cut);
    for (int i = 1; i <= 3; ++i) {
        view_.position[0] += 1.0f;
        UpdateReplayViewMotion(view_, play_, 0.04f);
    }
    EXPECT_NEAR(view_.velocitySamples[6], 50.0f, 1e-3f);  // 1 unit per 0.02 s of recording
    EXPECT_NEAR(view_.velocity[0], 50.0f, 1e-3f);
    // While paused the velocity reads zero but the samples stay. The previous position still
    // follows the view, so moving the camera during a pause doesn't show up as a burst of speed
    // when playback goes on.
    play_.Paused = true;
    view_.position[0] += 1.0f;
    UpdateReplayViewMotion(view_, play_, 0.04f);
    EXPECT_EQ(view_.velocity[0], 0.0f);
    EXPECT_NEAR(view_.velocitySamples[6], 50.0f, 1e-3f);
    EXPECT_EQ(view_.previousPosition[0], view_.position[0]);
}

TEST_F(ReplayFrameTest, CloudsComeBackFromTheNewestRecordsAtThePlayPosition) {
    ReplayRings& rings = replay_->Rings;
    // The ring needs its storage before the first cloud is recorded.
    rings.Clouds.Records.assign(kCloudRingSize, CloudRecord{});
    // 3000 smoke puffs, one every millisecond from t = 1 s, 10 s each; then
    // one recorded after the rewind began.
    for (int i = 0; i < 3001; ++i) {
        Cloud c;
        c.kind = 1;
        c.startTime = 1.0f + 0.001f * static_cast<float>(i);
        c.lifetime = 10.0f;
        c.startSize = 1.0f;
        RecordCloud(rings, EncodeCloudRecord(c));
        // Taken right after the 3000th puff, the one that starts at 3.999 s. The last puff, at
        // 4.000 s, lies beyond this count and must not come back, although it too would be alive
        // at the play position.
        if (i == 2999) play_.CloudsAtStart = rings.Clouds.Count;
    }
    play_.PlayPosition = 5.0f;
    RebuildReplayClouds(rings, play_, 12.0f);
    // All 3000 puffs are alive at 5 s, more than the pool holds, so the rebuild has to choose.
    EXPECT_EQ(Clouds.liveCount, kCloudCapacity);
    float oldest = 1e9f;
    float newest = 0.0f;
    for (int32_t i = 0; i < Clouds.liveCount; ++i) {
        oldest = std::min(oldest, Clouds.clouds[static_cast<size_t>(i)].startTime);
        newest = std::max(newest, Clouds.clouds[static_cast<size_t>(i)].startTime);
    }
    EXPECT_NEAR(newest, 3.999f, 1e-3f);
    // The newest 2048 are kept, without gaps: from 3.999 back by 2047 ms to 1.952.
    EXPECT_NEAR(oldest, 3.999f - 0.001f * 2047.0f, 1e-3f);
    // Before the first puff none; after all have gone none.
    for (float t : {0.5f, 20.0f}) {
        play_.PlayPosition = t;
        RebuildReplayClouds(rings, play_, 12.0f);
        EXPECT_EQ(Clouds.liveCount, 0) << t;
    }
}

TEST(ActionReplayHoldTest, APendingOnCancelOrASplitRaceHoldsReplaysBack) {
    auto replay = std::make_unique<Replay>();
    ReplayLayout layout;
    layout.CarCount = 1;
    layout.Cars[0].WheelCount = 4;
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    auto snapshot = std::make_unique<ReplaySnapshot>();
    auto props = std::make_unique<LoosePropFrame>();
    // 30 frames of 0.04 s make 1.2 s, which the race clock below is set to.
    for (int i = 0; i < 30; ++i)
        EncodeFrame(replay->Rings, *snapshot, *props);
    replay->Recorder.FrameRecorded = true;
    ReplayState clock;
    clock.RaceClock = 1.2f;
    struct Case {
        ActionReplayHold hold;
        bool requested;
        bool entered;
    };
    // The two reasons act at different points. A pending on-cancel already stops the request; a
    // split race lets the countdown start and then refuses to enter the playback.
    const Case cases[] = {
        {{false, false}, true, true},
        {{true, false}, false, false},
        {{false, true}, true, false},
    };
    for (const Case& c : cases) {
        ReplayPlayState play;
        play.Panel.Shown = true;
        ActionReplayRequest request;
        request.CoolDown = 5.0f;
        RequestActionReplay(request, 2, 1.0f, 0.5f, c.hold);
        EXPECT_EQ(request.Countdown > 0.0f, c.requested);
        // Due now: the next step enters the playback unless held.
        RequestActionReplay(request, 2, 0.0f, 0.5f, {});
        request.Countdown = 0.0f;
        request.Start = true;
        // Set again for each case, so that none depends on what the update before it left behind.
        replay->Recorder.FrameRecorded = true;
        UpdateActionReplay(*replay, play, clock, request, 0.04f, true, 10, c.hold);
        EXPECT_EQ(play.RewindPlayback, c.entered);
        // EnterRewind itself: the request is spent and the panel reset
        // either way.
        ReplayPlayState direct;
        direct.Panel.Shown = true;
        request.Countdown = 2.0f;
        // The result says whether the rewind began. A caller can't tell a refusal from the request
        // or the panel, because both are reset in either case.
        EXPECT_EQ(EnterRewind(*replay, direct, clock, request, 10, c.hold),
                  !c.hold.OnCancelPending && !c.hold.SplitRace);
        EXPECT_EQ(request.Countdown, -1.0f);
        EXPECT_FALSE(direct.Panel.Shown);
    }
}

TEST(ReplayTrailerTest, ATrailerTakesItsRecordedPoseWithAMatchingQuaternionAndGetsItsOwnBack) {
    auto replay = std::make_unique<Replay>();
    ReplayLayout layout;
    layout.Trailers[3].InUse = true;
    layout.Trailers[3].WheelCount = 2;
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    auto snapshot = std::make_unique<ReplaySnapshot>();
    auto props = std::make_unique<LoosePropFrame>();
    // Only slot 3 is set up in the layout, so the recorded pose and the live trailer must use the
    // same index. Recorded positions are ten times the body's: 100 and 50 are expected back as 10
    // and 5.
    ReplayTrailerSample& recorded = snapshot->Trailers[3];
    recorded.Position[0] = 100.0f;
    recorded.Position[1] = 20.0f;
    recorded.Position[2] = 50.0f;
    // A turn of 0.7 rad about the vertical axis, so that the rotation differs clearly from the
    // identity that the live trailer has.
    const float c = std::cos(0.7f);
    const float sn = std::sin(0.7f);
    const float turn[9] = {c, 0.0f, sn, 0.0f, 1.0f, 0.0f, -sn, 0.0f, c};
    std::copy(std::begin(turn), std::end(turn), recorded.Rotation);
    for (int i = 0; i < 30; ++i)
        EncodeFrame(replay->Rings, *snapshot, *props);
    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = 1.2f;
    ASSERT_TRUE(EnterRewind(*replay, play, clock, request, 1));
    auto tables = std::make_unique<TrailerTables>();
    Trailer& trailer = tables->Trailers[3];
    trailer.Free = 0;
    trailer.Body.position = {1.0f, 2.0f, 3.0f};
    // A step of zero time moves nothing. The checks at the end expect exactly this pose back: x =
    // 1 and no rotation.
    trailer.Body.Integrate(0.0f);
    ReplayTargets targets;
    targets.Trailers = tables.get();
    KeepLiveState(play, targets);
    ApplyFrame(*replay, play, targets);
    EXPECT_NEAR(trailer.Body.position.x, 10.0f, 0.01f);
    EXPECT_NEAR(trailer.Body.position.z, 5.0f, 0.01f);
    // The body holds its rotation twice, as a quaternion and as a matrix, and both must describe
    // the same turn. They are compared closely with each other, but more loosely with the recorded
    // turn, whose frame was encoded on the way.
    const Mat3 fromQuaternion = RotationFromQuaternion(trailer.Body.orientation);
    for (int k = 0; k < 9; ++k) {
        EXPECT_NEAR(fromQuaternion.m[k], trailer.Body.rotation.m[k], 1e-5f) << k;
        EXPECT_NEAR(trailer.Body.rotation.m[k], turn[k], 0.02f) << k;
    }
    // Must come after the playback. The checks are exact because the live pose was kept as it was
    // and not passed through the encoding.
    RestoreLiveState(play, targets);
    EXPECT_EQ(trailer.Body.position.x, 1.0f);
    EXPECT_EQ(trailer.Body.orientation[3], 1.0f);
    EXPECT_EQ(trailer.Body.rotation.m[0], 1.0f);
}

// A car dented at 1.0 s (recorded) and again at 1.8 s (the budget spent: not
// recorded): the rewind shows the clean body before the first crash and
// the recorded dent after it; the return gives the car its live mesh back.
TEST(ReplayDentTest, ARewoundCarShowsTheDentsOfThePlayedTimeAndGetsItsOwnBack) {
    // The model goes into the global table under this slot, which is how the deformation's model
    // index finds it. The entry is emptied at the end, as the model lives only as long as the
    // test.
    constexpr int32_t kSlot = 4005;
    Model model;
    test::BuildDentSheet(model, 5);
    Models.ModelTable[kSlot] = &model;
    auto cars = std::make_unique<CarArray>();
    cars->NumCars = 1;
    Car& car = (*cars)[0];
    DentSnapshotBudget budget;
    // Room enough for the first snapshot; the limit is lowered later to shut out the second.
    budget.Limit = 1 << 20;
    car.Deformation.ModelIndex = kSlot;
    car.Deformation.DeformationFactor = 2.0f;
    car.Deformation.RearAxleZ = -20.0f;
    car.Deformation.FrontAxleZ = 20.0f;
    car.Deformation.Budget = &budget;
    auto replay = std::make_unique<Replay>();
    ReplayLayout layout;
    layout.CarCount = 1;
    ASSERT_TRUE(SetupReplayRings(replay->Rings, layout, 100, kReplayMaxRingBytes));
    auto snapshot = std::make_unique<ReplaySnapshot>();
    auto props = std::make_unique<LoosePropFrame>();
    // 50 frames of 0.04 s give 2.0 s, so both crashes, at 1.0 and 1.8 s, fall inside the
    // recording.
    for (int i = 0; i < 50; ++i)
        EncodeFrame(replay->Rings, *snapshot, *props);
    const size_t centre = test::DentSheetCentre(5);
    // A crash from above at time t: the normal points up and the velocity change points down, so
    // the centre of the sheet is pushed to a lower y. The speed sets how deep.
    const auto hit = [&](float t, float speed) {
        CrashContext context;
        context.Replay.Recording = true;
        context.Replay.Time = t;
        CrashInfo crash;
        crash.DeltaV = Vec3{0.0f, -speed, 0.0f};
        crash.Normal = Vec3{0.0f, 1.0f, 0.0f};
        DeformBodyMesh(crash, car.Deformation, false, false, context);
    };
    hit(1.0f, 30.0f);
    const float recorded = model.vertices[centre].position[1];
    ASSERT_EQ(car.Deformation.Snapshots.size(), 1u);
    // With the limit equal to what is already held nothing more fits, so the second crash dents
    // the mesh without leaving a snapshot.
    budget.Limit = budget.Held;
    hit(1.8f, 200.0f);
    const std::vector<MoxVertex> live = model.vertices;
    // Unless the second dent is deeper than the first, the checks below couldn't tell the live
    // mesh from the recorded one.
    ASSERT_LT(live[centre].position[1], recorded);
    ReplayPlayState play;
    ActionReplayRequest request;
    ReplayState clock;
    clock.RaceClock = 2.0f;
    ASSERT_TRUE(EnterRewind(*replay, play, clock, request, 2));
    ReplayTargets targets;
    targets.Cars = ReplayCars(*cars);
    KeepLiveState(play, targets);
    // At 1.9 s the second crash has happened but wasn't recorded, so the first dent still shows.
    // The jump back to 0.9 s comes last on purpose in the order: it needs the clean body again
    // after a dented one was shown.
    const float cases[][2] = {{0.4f, 0.0f}, {1.2f, recorded}, {1.9f, recorded}, {0.9f, 0.0f}};
    for (const auto& c : cases) {
        play.PlayPosition = c[0];
        ApplyFrame(*replay, play, targets);
        EXPECT_EQ(model.vertices[centre].position[1], c[1]) << "at " << c[0];
    }
    RestoreLiveState(play, targets);
    // Normals are compared as well as positions, and exactly, since the live mesh must come back
    // whole and not be worked out anew.
    for (size_t i = 0; i < live.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(model.vertices[i].position[k], live[i].position[k]) << i;
            ASSERT_EQ(model.vertices[i].normal[k], live[i].normal[k]) << i;
        }
    }
    car.Deformation.Clear();
    // Clearing the snapshots must return their share, or the budget would stay used up by dents
    // that no longer exist.
    EXPECT_EQ(budget.Held, 0);
    Models.ModelTable[kSlot] = nullptr;
}

}  // namespace
}  // namespace bm
