// The stunt camera of the mission scripts: camera objects made from key
// tables, Play and Stop, and the running sequence's calls back into the
// script.

#include "script/stunt_camera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "camera/render_view.h"
#include "control/race_cameras.h"
#include "race/replay_state.h"
#include "racecamera/stunt_path.h"
#include "racecamera/stunt_sequence.h"
#include "script/race_objects.h"
#include "tests/script/script_fixture.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// Drives one stunt camera sequence by hand. Scripts run through Run create, play and stop cameras,
// Frame or RunOut then moves the race clock, and the tests read the results from the sequence, the
// active path, the first race view and blackout_. Apart from blackout_ these are process-wide, so
// they are reset both before and after each test.
class StuntCameraScriptTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        CurrentStuntCamera() = StuntCameraSequence{};
        ActiveStuntCameraPath().count = 0;
        RaceViews[0].cut = false;
        savedClock_ = CurrentReplayState().RaceClock;
        // A start other than zero keeps race time and path time apart: a key at 10 s has to be
        // reached at clock 60, not at clock 10.
        CurrentReplayState().RaceClock = 50.0f;
        Cars().ResetAll();
        links_.Sequence = &CurrentStuntCamera();
        links_.Script = &system.stuntCamera();
        links_.View = &RaceViews[0];
        links_.Cars = Cars();
    }
    void TearDown() override {
        // Clear goes first, while the sequence still holds its reference into the script state.
        // Clear itself drops that reference, and the assignment below then wipes the remaining
        // fields.
        system.Clear(false, false);
        CurrentStuntCamera() = StuntCameraSequence{};
        ActiveStuntCameraPath().count = 0;
        RaceViews[0].cut = false;
        CurrentReplayState().RaceClock = savedClock_;
        Cars().ResetAll();
    }

    float& Clock() { return CurrentReplayState().RaceClock; }

    // One race frame of the sequence: the stop countdown, the race camera's
    // steps and fade, then the game clock.
    void Frame(float dt) {
        // The order matters. The camera is advanced with the clock before this frame plus dt, so
        // it shows the moment the frame ends at. Moving the clock up first would put it two frames
        // ahead. The fade is computed just for frames where the advance returns true, otherwise
        // blackout_ keeps its last value.
        CountDownStuntCameraStop(dt, false, links_);
        if (AdvanceStuntCamera(Clock(), dt, false, links_)) StuntCameraFade(CurrentStuntCamera(), blackout_);
        Clock() += dt;
    }
    // Frames of dt until no sequence runs (at most limit frames); the frames run.
    int RunOut(float dt, int limit = 2000) {
        // The frame in which the sequence ends is counted too. A result equal to limit can mean
        // that the sequence is still running, as the limit keeps a sequence that never ends from
        // hanging the test.
        int frames = 0;
        while (CurrentStuntCamera().Running && frames < limit) {
            Frame(dt);
            ++frames;
        }
        return frames;
    }

    float savedClock_ = 0.0f;
    float blackout_ = 0.0f;
    StuntCameraLinks links_;
};

// Two keys 2 and 10 s after Play, with positions.
constexpr const char* kTwoKeys =
    "cam = Engine.StuntCamera.Create({\n"
    "  {time = 2, pos = {x = 1, y = 2, z = 3}},\n"
    "  {time = 10, pos = {x = 101, y = 2, z = 3}},\n"
    "})\n";

TEST_F(StuntCameraScriptTest, CreateGivesNilForCallsThatDescribeNoPath) {
    // These calls return nil without raising an error, so Run succeeds for each of them. A field
    // set to false counts as not given, which is why the pair with stop = false leaves no key at
    // all.
    const char* const calls[] = {
        "Engine.StuntCamera.Create()",
        "Engine.StuntCamera.Create({})",
        "Engine.StuntCamera.Create(5)",
        "Engine.StuntCamera.Create('keys')",
        // A key that gives nothing but its time is dropped.
        "Engine.StuntCamera.Create({{time = 1}})",
        "Engine.StuntCamera.Create({{time = 1}, {time = 2, stop = false}})",
        // Exactly one argument.
        "Engine.StuntCamera.Create({{time = 1, zoom = 2}}, 1)",
    };
    for (const char* call : calls) {
        ASSERT_TRUE(Run(std::string("r = ") + call)) << call << log.Text();
        EXPECT_EQ(Global("r"), "nil") << call;
    }
    // The same key as in the last call above, now as the sole argument, makes a camera. The nil
    // there therefore came from the extra argument and not from the key.
    ASSERT_TRUE(Run("r = type(Engine.StuntCamera.Create({{time = 1, zoom = 2}}))")) << log.Text();
    EXPECT_EQ(Global("r"), "userdata");
    EXPECT_EQ(StuntCameraWorkPath().count, 0) << "the work path is left empty";
}

TEST_F(StuntCameraScriptTest, CreateRaisesTheStandardErrorsForMissingAndMistypedFields) {
    struct Case {
        const char* keys;
        const char* message;  // a part of the error
    };
    // The time is required in each key, and a vector or rotation that is present needs all its
    // components. Other fields may be absent but not of the wrong type. A number where a table
    // belongs, be it a field or a whole key, fails when it is indexed.
    const Case cases[] = {
        {"{{pos = {x = 1, y = 2, z = 3}}}", "number expected, got nil"},
        {"{{time = 'soon', zoom = 2}}", "number expected, got string"},
        {"{{time = 1, pos = {x = 1, y = 2}}}", "number expected, got nil"},
        {"{{time = 1, orient = {x = 0, y = 0, z = 0}}}", "number expected, got nil"},
        {"{{time = 1, zoom = 'big'}}", "number expected, got string"},
        {"{{time = 1, rel_index = {}}}", "number expected, got table"},
        {"{{time = 1, pos = 3}}", "attempt to index"},
        {"{{time = 1, zoom = 2}, 5}", "attempt to index"},
    };
    for (const Case& c : cases) {
        // The log keeps growing over the cases, and several of them expect the same message.
        // Cutting off the earlier text stops an old error from passing for the new one.
        const std::string before = log.Text();
        EXPECT_FALSE(Run(std::string("r = Engine.StuntCamera.Create(") + c.keys + ")")) << c.keys;
        const std::string message = log.Text().substr(before.size());
        EXPECT_NE(message.find(c.message), std::string::npos) << c.keys << ": " << message;
    }
}

TEST_F(StuntCameraScriptTest, KeyTablesAreReadWithoutTheirMetamethods) {
    // A metamethod that made another camera object while this one is read
    // would grow the shared work path under the key being filled.
    ASSERT_TRUE(Run(
        "big = {}\n"
        "for i = 1, 100 do big[i] = {time = i, zoom = 1} end\n"
        "calls = 0\n"
        "meta = {__index = function(t, k) calls = calls + 1; Engine.StuntCamera.Create(big); return 1 end}\n"
        "key = setmetatable({pos = setmetatable({}, meta)}, meta)\n"
        "ok, err = pcall(Engine.StuntCamera.Create, {key})\n"
        "ok = tostring(ok)"))
        << log.Text();
    // The key has no time of its own. A raw read gives nil and the error, while a read through
    // __index would have given 1 and raised calls above 0.
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_NE(Global("err").find("number expected, got nil"), std::string::npos) << Global("err");
    EXPECT_EQ(Global("calls"), "0");
    ASSERT_TRUE(Run("cam = Engine.StuntCamera.Create(big)\nn = type(cam)")) << log.Text();
    EXPECT_EQ(Global("n"), "userdata") << "the work path still serves";
}

TEST_F(StuntCameraScriptTest, EveryFieldOfAKeyReachesThePath) {
    ASSERT_TRUE(
        Run("cam = Engine.StuntCamera.Create({\n"
            "  {time = 0, pos = {x = 1, y = 2, z = 3}, orient = {x = 0, y = 0, z = 0, w = 1},\n"
            "   pos_rel = {x = 4, y = 5, z = 6}, orient_rel = {x = 0, y = 1, z = 0, w = 0},\n"
            "   blend_rel = 0.25, rel_index = 2, blend_orient = 0.5, orient_car = 1e30,\n"
            "   zoom = 0.9, tfactor = 0.5, stop = 1},\n"
            "  {time = 1},\n"
            "  {time = 3, zoom = 2},\n"
            "})\n"
            "cam:Play()"))
        << log.Text();
    const StuntCameraPath& path = ActiveStuntCameraPath();
    // Three tables go in and two keys come out, so the key at 3 s moves up to index 1 and also
    // supplies lastTime.
    ASSERT_EQ(path.count, 2) << "the key with nothing but its time is dropped";
    EXPECT_EQ(path.firstTime, 0.0f);
    EXPECT_EQ(path.lastTime, 3.0f);
    const StuntCameraKey& k = path.keys[0];
    // Eleven low bits are set, matching the eleven fields the first table gives besides its time.
    // The key at index 1 gives zoom alone and has that one flag.
    EXPECT_EQ(k.flags, 0x7FFu);
    EXPECT_EQ(k.position[0], 1.0f);
    EXPECT_EQ(k.position[2], 3.0f);
    EXPECT_EQ(k.relPosition[1], 5.0f);
    EXPECT_EQ(k.relOrientation[1], 1.0f);
    EXPECT_EQ(k.blendRel, 0.25f);
    EXPECT_EQ(k.relIndex, 2);
    EXPECT_EQ(k.blendOrient, 0.5f);
    // Converting 1e30 straight to int32_t would be undefined behaviour in C++, so the value has to
    // be clamped before the cast.
    EXPECT_EQ(k.orientCar, std::numeric_limits<int32_t>::max()) << "a huge index saturates";
    EXPECT_EQ(k.zoom, 0.9f);
    EXPECT_EQ(k.timeFactor, 0.5f);
    EXPECT_EQ(path.keys[1].flags, static_cast<uint32_t>(kStuntKeyZoom));
    EXPECT_EQ(path.keys[1].zoom, 2.0f);
}

TEST_F(StuntCameraScriptTest, PlayAcceptsOnlyACameraObject) {
    // One published car gives the script an engine object of another class. Cars[0] thus checks
    // that Play looks at the class of its object, beyond telling objects from tables and numbers.
    Cars().NumCars = 1;
    Cars()[0].AssignSlot(0);
    PublishRaceObjects(system);
    ASSERT_TRUE(Run(kTwoKeys)) << log.Text();
    // The dot calls pass no camera implicitly, so the value in brackets, or nothing, lands where
    // the camera is expected.
    for (const char* call : {"cam.Play(Cars[0])", "cam.Play({})", "cam.Play(7)", "cam.Play()"}) {
        const std::string before = log.Text();
        EXPECT_FALSE(Run(call)) << call;
        EXPECT_NE(log.Text().find("LuaObject:StuntCamera expected", before.size()), std::string::npos)
            << call << ": " << log.Text().substr(before.size());
        EXPECT_FALSE(CurrentStuntCamera().Running) << call;
    }
    // A car is a fine value to hand to the end of the flight.
    ASSERT_TRUE(Run("cam:Play(Cars[0])")) << log.Text();
    EXPECT_TRUE(CurrentStuntCamera().Running);
}

TEST_F(StuntCameraScriptTest, KeyTimesCountFromPlayAndTheEndCallGetsTheStoredValue) {
    // The callbacks are defined before Play because the successor question is asked during Play
    // itself: NoSuccessor is already settled when the call returns, before any frame has run.
    ASSERT_TRUE(Run(std::string(kTwoKeys) +
                    "calls = 0\n"
                    "function StuntCamHasSuccessor(v) return true end\n"
                    "function OnStuntCameraDone(v) calls = calls + 1; same = rawequal(v, cam) end\n"
                    "cam:Play()"))
        << log.Text();
    const StuntCameraSequence& s = CurrentStuntCamera();
    EXPECT_TRUE(s.Running);
    EXPECT_FALSE(s.NoSuccessor);
    EXPECT_EQ(s.StartClock, 50.0f);
    EXPECT_TRUE(RaceViews[0].cut) << "the script's camera cuts the race's view";
    // The camera looks one frame ahead: after 39 frames of 0.25 s it shows
    // 9.75 s, still flying; the 40th reaches 10 s.
    for (int i = 0; i < 39; ++i)
        Frame(0.25f);
    EXPECT_TRUE(s.Running);
    EXPECT_EQ(Global("calls"), "0");
    // 40 frames of 0.25 s make exactly 10 s, the time of the last key. Both numbers are exact in
    // binary, so the end can't slip by a frame through rounding.
    Frame(0.25f);
    EXPECT_FALSE(s.Running) << "the path ends 10 s after Play";
    EXPECT_EQ(Global("calls"), "1");
    EXPECT_EQ(Global("same"), "true") << "Play alone stores the object itself";
    EXPECT_EQ(blackout_, 0.0f) << "a sequence with a successor ends without a fade";
}

TEST_F(StuntCameraScriptTest, PlayKeepsItsLastArgumentForTheCallbacks) {
    ASSERT_TRUE(Run(std::string(kTwoKeys) +
                    "function StuntCamHasSuccessor(v) asked = v; return v == 'next' end\n"
                    "function OnStuntCameraDone(v) got = tostring(v) end\n"
                    "cam:Play(nil, 'next')"))
        << log.Text();
    // No frame has run yet, so this value was handed over by Play. It is the last argument, not
    // the nil before it.
    EXPECT_EQ(Global("asked"), "next");
    EXPECT_FALSE(CurrentStuntCamera().NoSuccessor);
    RunOut(0.5f);
    EXPECT_EQ(Global("got"), "next");
    // A nil value is handed on as nil.
    ASSERT_TRUE(Run("got = 'none'\ncam:Play(nil)")) << log.Text();
    // The question now compares nil with 'next' and answers false. Had the end call run, got would
    // hold the text nil, so 'none' shows that it did not.
    EXPECT_TRUE(CurrentStuntCamera().NoSuccessor);
    RunOut(0.5f);
    EXPECT_EQ(Global("got"), "none") << "without a successor the stop time ends it, without the call";
}

TEST_F(StuntCameraScriptTest, StopEndsNowOrLater) {
    struct Case {
        const char* call;
        float stopAfter;  // negative: ended at once
    };
    // A delayed stop takes exactly one argument that is a positive number or a string that reads
    // as one. The other forms here, including two numbers, end the sequence at once.
    const Case cases[] = {
        {"Engine.StuntCamera.Stop()", -1.0f},     {"Engine.StuntCamera.Stop(0)", -1.0f},
        {"Engine.StuntCamera.Stop(-1)", -1.0f},   {"Engine.StuntCamera.Stop('x')", -1.0f},
        {"Engine.StuntCamera.Stop(2, 3)", -1.0f}, {"Engine.StuntCamera.Stop(2)", 2.0f},
        {"Engine.StuntCamera.Stop('0.5')", 0.5f},
    };
    ASSERT_TRUE(Run(kTwoKeys)) << log.Text();
    for (const Case& c : cases) {
        // Each case needs a fresh start, since the one before has ended its sequence.
        ASSERT_TRUE(Run("cam:Play()")) << log.Text();
        ASSERT_TRUE(Run(c.call)) << c.call << log.Text();
        const StuntCameraSequence& s = CurrentStuntCamera();
        if (c.stopAfter < 0.0f) {
            EXPECT_FALSE(s.Running) << c.call;
            continue;
        }
        EXPECT_TRUE(s.Running) << c.call;
        EXPECT_EQ(s.StopAfter, c.stopAfter) << c.call;
        // Steps of 0.125 s divide the stop times without rounding: 2 s takes 16 frames and 0.5 s
        // takes 4. Both lie well before the path's own end at 10 s, so it is the stop time that
        // ends the flight.
        const int frames = RunOut(0.125f);
        EXPECT_EQ(frames, static_cast<int>(c.stopAfter / 0.125f)) << c.call;
    }
}

TEST_F(StuntCameraScriptTest, AStopTimeSetBeforePlayCarriesOver) {
    // Stop is called here with no sequence running. Its time is kept and Play does not overwrite
    // it, so the flight lasts 8 frames of 0.25 s instead of the 40 that the path would need.
    ASSERT_TRUE(Run(std::string(kTwoKeys) + "Engine.StuntCamera.Stop(2)\ncam:Play()")) << log.Text();
    EXPECT_EQ(CurrentStuntCamera().StopAfter, 2.0f);
    EXPECT_EQ(RunOut(0.25f), 8) << "2 s after its start";
}

TEST_F(StuntCameraScriptTest, ASuccessorStartedByTheEndCallJoinsAtTheEndInstant) {
    ASSERT_TRUE(Run(std::string(kTwoKeys) +
                    "second = Engine.StuntCamera.Create({{time = 0, zoom = 1}, {time = 4, zoom = 2}})\n"
                    "function StuntCamHasSuccessor(v) return v == cam end\n"
                    "function OnStuntCameraDone(v) if v == cam then second:Play() end end\n"
                    "cam:Play()"))
        << log.Text();
    // Frames of 0.3 s pass the first path's end (10 s) between 9.9 and 10.2 s.
    int frames = 0;
    // A changed StartClock is the sign that the second camera has taken over, because Running is
    // true on both sides of the change. The frame limit ends the loop if that never happens.
    while (CurrentStuntCamera().StartClock == 50.0f && frames < 100) {
        Frame(0.3f);
        ++frames;
    }
    const StuntCameraSequence& s = CurrentStuntCamera();
    ASSERT_TRUE(s.Running);
    // The start is the first path's end, 50 + 10, and not the clock of the frame that noticed it,
    // which had already reached 60.2. The second path thus loses no time to the frame length.
    EXPECT_EQ(s.StartClock, 60.0f) << "the second starts where the first ends";
    EXPECT_EQ(ActiveStuntCameraPath().lastTime, 4.0f);
    // The second Play stores its own object, for which the question v == cam is false. That is why
    // this flight fades while the first did not.
    EXPECT_TRUE(s.NoSuccessor);
    EXPECT_EQ(blackout_, 0.0f) << "no fade between the two";
    RunOut(0.3f);
    EXPECT_GT(blackout_, 0.0f) << "the last one fades out";
}

TEST_F(StuntCameraScriptTest, ErrorsInTheCallbacksAreLoggedAndEndNothingElse) {
    ASSERT_TRUE(Run(std::string(kTwoKeys) + "function StuntCamHasSuccessor(v) error('no answer') end\n"
                                            "function OnStuntCameraDone(v) error('not done') end\n"
                                            "cam:Play()"))
        << log.Text();
    EXPECT_NE(log.Text().find("no answer"), std::string::npos) << log.Text();
    EXPECT_TRUE(CurrentStuntCamera().Running);
    EXPECT_TRUE(CurrentStuntCamera().NoSuccessor) << "a failed question counts as no successor";
    // The end call runs when the path ends at its last key time before the
    // stop time runs out (a frame that jumps past the end).
    Frame(20.0f);
    EXPECT_NE(log.Text().find("not done"), std::string::npos) << log.Text();
    EXPECT_FALSE(CurrentStuntCamera().Running);
    // No stop time may be left behind, because one that is still set would carry over into the
    // next Play.
    EXPECT_EQ(CurrentStuntCamera().StopAfter, -1.0f);
    ASSERT_TRUE(Run("ok = true")) << "the script goes on";
}

TEST_F(StuntCameraScriptTest, ClosingTheScriptStateForgetsTheStoredValue) {
    // The table passed to Play has no name in the script, so the test depends on the sequence's
    // own reference to it.
    ASSERT_TRUE(Run(std::string(kTwoKeys) + "function OnStuntCameraDone(v) done = true end\ncam:Play({})"))
        << log.Text();
    ASSERT_NE(CurrentStuntCamera().ValueRef, kNoStuntValue);
    system.Clear(false, false);
    EXPECT_EQ(CurrentStuntCamera().ValueRef, kNoStuntValue);
    // The next state's references are its own: ending the sequence calls
    // and releases nothing there.
    ASSERT_TRUE(Run("function OnStuntCameraDone(v) done = true end\nkeep = {}")) << log.Text();
    FinishStuntCamera(true, links_);
    // The new state defines the end function too, so a call made through the old reference would
    // have set done here.
    EXPECT_EQ(Global("done"), "nil");
    EXPECT_FALSE(CurrentStuntCamera().Running);
}

}  // namespace
}  // namespace bm
