// The action replay's watchers of the player's car (spree and crash), the
// position path's sampling and the crash camera path.

#include "replay/action_replay_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "physics/level_tables.h"
#include "platform/random.h"
#include "race/action_replay.h"
#include "racecamera/stunt_path.h"
#include "replay/replay_playback.h"
#include "tests/support/level_builder.h"
#include "vehicles/car.h"

namespace bm {
namespace {

// A car driving along x at 25 units per second from time 0, sampled every
// 0.25 s up to time end.
PositionHistory StraightRun(float end) {
    // Stops at end or when the history is full, whichever comes first. Steps of 0.25 add up
    // without rounding error, so t lands exactly on a whole end: 5.0f gives 21 samples, if the
    // history holds that many.
    PositionHistory path;
    for (float t = 0.0f; t <= end && path.Count < kPositionHistorySize; t += 0.25f)
        path.Samples[path.Count++] = {25.0f * t, 0.0f, 0.0f, t};
    return path;
}

TEST(SampleKeyPathTest, ClampsAtTheEndsAndBlendsBetweenKeys) {
    PositionHistory path;
    EXPECT_EQ(SampleKeyPath(path, 1.0f), (Vec3{})) << "an empty path";
    path.Samples[0] = {10.0f, 0.0f, 0.0f, 1.0f};
    path.Samples[1] = {20.0f, 4.0f, 0.0f, 2.0f};
    path.Samples[2] = {20.0f, 4.0f, 30.0f, 4.0f};
    path.Count = 3;
    struct Case {
        float time;
        Vec3 expected;
    };
    // The blend factor is the elapsed part of the interval, whatever its length: at 1.5 s it is
    // 0.5, giving x = 10 + 0.5 x 10 = 15, and at 3 s it is 0.5 of the two seconds from 2 to 4,
    // giving z = 15.
    const Case cases[] = {
        {0.0f, {10.0f, 0.0f, 0.0f}},  {1.0f, {10.0f, 0.0f, 0.0f}},  {1.5f, {15.0f, 2.0f, 0.0f}},
        {2.0f, {20.0f, 4.0f, 0.0f}},  {3.0f, {20.0f, 4.0f, 15.0f}}, {4.0f, {20.0f, 4.0f, 30.0f}},
        {9.0f, {20.0f, 4.0f, 30.0f}},
    };
    for (const Case& c : cases) {
        const Vec3 p = SampleKeyPath(path, c.time);
        EXPECT_FLOAT_EQ(p.x, c.expected.x) << c.time;
        EXPECT_FLOAT_EQ(p.y, c.expected.y) << c.time;
        EXPECT_FLOAT_EQ(p.z, c.expected.z) << c.time;
    }
}

// The crash path of a straight run with the moment at 2 s and now 4.5 s:
// keys every 0.5 s from 1 s, on the first side (negative z) unless a wall
// stands there.
class CrashPathTest : public ::testing::Test {
protected:
    // Building a path draws on the shared random state, so a fixed seed is needed for repeatable
    // keys.
    void SetUp() override { SimpleRandomState().store(12345u); }
    // A wall across the run's side at z (game units), 400 units high.
    void Wall(float z) {
        builder_.AddTriangle({-600.0f, -100.0f, z}, {600.0f, -100.0f, z}, {600.0f, 300.0f, z});
        builder_.AddTriangle({-600.0f, -100.0f, z}, {600.0f, 300.0f, z}, {-600.0f, 300.0f, z});
        walls_ = true;
    }
    // Open ground leaves Level as CrashPathInputs has it; only an added wall brings in a level.
    // The player and both times are set on each call, so a test may reset in_ freely, but a clock
    // it set itself is overwritten.
    bool Build() {
        if (walls_) {
            if (!level_.Assign(builder_.Build())) return false;
            in_.Level = &level_;
        }
        in_.Player = &run_;
        in_.MomentTime = 2.0f;
        in_.GameClock = 4.5f;
        return BuildCrashCameraPath(in_, path_, start_);
    }
    PositionHistory run_ = StraightRun(5.0f);
    test::LevelBuilder builder_{2, 2};
    LevelGeometry level_;
    bool walls_ = false;
    CrashPathInputs in_;
    StuntCameraPath path_;
    float start_ = 0.0f;
};

TEST_F(CrashPathTest, KeysLookAtTheCrashFromAClearSideAtADistance) {
    struct Case {
        const char* name;
        float wallA;  // 0: none
        float wallB;
        bool built;
        float side;  // the sign of the cameras' z
    };
    const Case cases[] = {
        {"open ground: the first side", 0.0f, 0.0f, true, -1.0f},
        {"a wall on the first side: the other", -40.0f, 0.0f, true, 1.0f},
        {"a wall far behind the cameras changes nothing", -400.0f, 0.0f, true, -1.0f},
        {"walls on both sides: no replay", -40.0f, 40.0f, false, 0.0f},
    };
    for (const Case& c : cases) {
        // The fixture serves several cases, so each starts by reseeding and dropping the earlier
        // walls and inputs; otherwise walls would pile up from case to case.
        SetUp();
        builder_ = test::LevelBuilder{2, 2};
        walls_ = false;
        in_ = CrashPathInputs{};
        if (c.wallA != 0.0f) Wall(c.wallA);
        if (c.wallB != 0.0f) Wall(c.wallB);
        ASSERT_EQ(Build(), c.built) << c.name;
        if (!c.built) continue;
        // The path starts 1 s before the moment, 2 - 1 = 1, and runs to the clock at 4.5: keys at
        // 1, 1.5 and so on up to 4.5 make 8.
        EXPECT_FLOAT_EQ(start_, 1.0f) << c.name;
        ASSERT_EQ(path_.count, 8) << c.name;
        EXPECT_EQ(path_.keys[0].blendRel, 0.0f) << c.name;
        for (int32_t k = 0; k < path_.count; ++k) {
            const StuntCameraKey& key = path_.keys[k];
            EXPECT_FLOAT_EQ(key.time, 0.5f * static_cast<float>(k)) << c.name;
            EXPECT_GT(key.position[2] * c.side, 0.0f) << c.name << " key " << k;
            // Key times count from the start of the path, so start_ is added to get the car's
            // time: key 2 is at 1 + 1 = 2 s, where the car is at x = 50.
            const Vec3 target = SampleKeyPath(run_, start_ + key.time);
            const Vec3 camera{key.position[0], key.position[1], key.position[2]};
            EXPECT_GE(Length(camera - target), 99.9f) << c.name << " key " << k;
            EXPECT_GT(camera.y, target.y) << c.name << " key " << k;
        }
    }
}

TEST_F(CrashPathTest, TheSameSeedGivesTheSamePathAndTooShortAMomentNone) {
    ASSERT_TRUE(Build());
    // Copied because the second Build writes into the same path_.
    std::vector<StuntCameraKey> first(path_.keys.get(), path_.keys.get() + path_.count);
    SimpleRandomState().store(12345u);
    ASSERT_TRUE(Build());
    for (int32_t k = 0; k < path_.count; ++k) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(path_.keys[k].position[i], first[static_cast<size_t>(k)].position[i]) << k;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(path_.keys[k].orientation[i], first[static_cast<size_t>(k)].orientation[i]) << k;
    }
    // The builder is called directly below, as Build would put the clock back to 4.5. At 1.1 the
    // key at 1 s fits and the next, at 1.5 s, does not, and a single key makes no path.
    in_.GameClock = in_.MomentTime - 0.9f;  // one key only
    EXPECT_FALSE(BuildCrashCameraPath(in_, path_, start_));
}

// The keys of a crash path as text: time, position, orientation and flags
// of each key, floats in hexadecimal with a decimal copy.
std::string KeyText(const StuntCameraPath& path, float start) {
    // Hexadecimal floats print the exact value, so comparing the text compares the keys exactly;
    // the decimal copy makes a difference readable.
    std::string text;
    char line[160];
    const auto put = [&](float v) {
        std::snprintf(line, sizeof line, " %a (%.6g)", static_cast<double>(v), static_cast<double>(v));
        text += line;
    };
    text += "start";
    put(start);
    text += "\n";
    for (int32_t k = 0; k < path.count; ++k) {
        const StuntCameraKey& key = path.keys[k];
        std::snprintf(line, sizeof line, "key %d flags %u blend", k, key.flags);
        text += line;
        put(key.blendRel);
        text += " time";
        put(key.time);
        text += "\n position";
        for (const float v : key.position)
            put(v);
        text += "\n orientation";
        for (const float v : key.orientation)
            put(v);
        text += "\n";
    }
    return text;
}

std::string CrashKeysGoldenPath(const char* name) {
    const char* source = std::getenv("BM_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/tests/replay/golden/" + name;
}

// Two fixed scenes with seed 12345: the straight run on open ground, and
// the run hitting a car that stood at (50, 0, 10) with a wall on the first
// side. The keys stay as they were written (BM_UPDATE_REFERENCES=1
// rewrites them).
TEST_F(CrashPathTest, TheKeysOfTwoFixedScenesMatchTheGoldenKeys) {
    std::string text = "open ground\n";
    ASSERT_TRUE(Build());
    text += KeyText(path_, start_);
    // The first Build has used up random numbers, so the seed is stored again before the second
    // scene.
    SetUp();
    builder_ = test::LevelBuilder{2, 2};
    Wall(-40.0f);
    // The run reaches x = 25 x 2 = 50 at the moment, so the car is then 10 units from this
    // partner. in_ holds only a pointer, so partner has to outlive the Build call.
    PositionHistory partner;
    partner.Samples[0] = {50.0f, 0.0f, 10.0f, 0.0f};
    partner.Count = 1;
    in_ = CrashPathInputs{};
    in_.Partner = &partner;
    ASSERT_TRUE(Build());
    text += "a partner and a wall on the first side\n";
    text += KeyText(path_, start_);
    const std::string path = CrashKeysGoldenPath("crash_path_keys.txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read back below.
    if (std::getenv("BM_UPDATE_REFERENCES") != nullptr) std::ofstream(path) << text;
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str());
}

// The watchers on a player's car.
class WatchTest : public ::testing::Test {
protected:
    // Also called by hand between cases. It makes a new car, so the watch is pointed at it again,
    // and references to the earlier car no longer hold.
    void SetUp() override {
        SimpleRandomState().store(7u);
        car_ = std::make_unique<Car>();
        car_->PositionHistory = StraightRun(10.0f);
        watch_ = ActionReplayWatch{};
        watch_.Player = car_.get();
        watch_.PlayerMotion = car_.get();
        request_ = ActionReplayRequest{};
        request_.CoolDown = 3.0f;
        clock_ = 1.0f;
    }
    // The clock moves before the watchers run, so the first Step sees 1.02, not 1.
    void Step(float dt = 0.02f) {
        clock_ += dt;
        WatchActionReplays(request_, clock_, dt, watch_, hold_);
    }
    std::unique_ptr<Car> car_;
    ActionReplayWatch watch_;
    ActionReplayHold hold_;
    ActionReplayRequest request_;
    float clock_ = 1.0f;
};

TEST_F(WatchTest, ASpreeIsReplayedOnceTheCarIsPlacedAgain) {
    Car& car = *car_;
    car.KnockCount = 19;
    car.KnockStartTime = 2.0f;
    Step();
    EXPECT_EQ(car.SpreeArmed, 0) << "19 knocks do not arm";
    car.KnockCount = 20;
    Step();
    EXPECT_EQ(car.SpreeArmed, 1);
    // 300 steps of 0.02 s are 6 s, which also puts this spree outside the 5 s in which it would
    // only disarm.
    for (int i = 0; i < 300; ++i)
        Step();
    EXPECT_LE(request_.Countdown, 0.0f) << "nothing while the spree goes on";
    car.KnockCount = 0;  // placed again
    Step();
    EXPECT_EQ(car.SpreeArmed, 0);
    EXPECT_EQ(request_.CameraMode, 5);
    EXPECT_FLOAT_EQ(request_.Countdown, 1.0f);
    // 2 - 3 = -1: a start before time 0 is passed on as it is, not clamped.
    EXPECT_FLOAT_EQ(request_.StartTime, -1.0f) << "3 s before the first knock";
    EXPECT_EQ(car.SpreeTimer, 0.0f);
    // A second spree within 5 s only disarms.
    request_ = ActionReplayRequest{};
    request_.CoolDown = 3.0f;
    car.KnockCount = 25;
    Step();
    car.KnockCount = 0;
    Step();
    EXPECT_EQ(car.SpreeArmed, 0);
    EXPECT_LE(request_.Countdown, 0.0f);
}

TEST_F(WatchTest, CrashMomentsBeginEndAndStartTheCrashPath) {
    struct Case {
        const char* name;
        float before;  // km/h at the previous update
        float now;
        float clockSet;  // the crash response's moment (-1 none)
        int32_t score;
        float blink;
        bool replay;  // a mode-14 replay after 2.5 s
    };
    // Three cases go by the loss of speed between two updates: 85 km/h counts, 15 and 60 do not.
    // The next three come from the crash response, with ReplayClock at 0: a score of 200 counts at
    // 55 km/h but not at 10, and 100 does not count. Blinking rules out even the 85 km/h drop.
    const Case cases[] = {
        {"a drop from 100 to 15 km/h", 100.0f, 15.0f, -1.0f, 0, 0.0f, true},
        {"a crash at 15 km/h", 15.0f, 0.0f, -1.0f, 0, 0.0f, false},
        {"a drop of 60 km/h", 100.0f, 40.0f, -1.0f, 0, 0.0f, false},
        {"a weak hit on traffic", 60.0f, 55.0f, 0.0f, 100, 0.0f, false},
        {"a hard hit on traffic", 60.0f, 55.0f, 0.0f, 200, 0.0f, true},
        {"a hit at walking pace", 10.0f, 10.0f, 0.0f, 200, 0.0f, false},
        {"the car blinks after a placing", 100.0f, 15.0f, -1.0f, 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        // This also empties request_; a mode 14 left by the case before would end the wait loop at
        // once.
        SetUp();
        Car& car = *car_;
        car.PrevSpeed = c.before / 3.6f;
        car.Speed = c.now / 3.6f;
        car.ReplayClock = c.clockSet;
        car.ReplayMomentTime = clock_ + 0.02f;
        car.ReplayScore = c.score;
        watch_.BlinkTimer = c.blink;
        Step();
        // Otherwise each further Step would see the same drop again.
        car.PrevSpeed = car.Speed;
        // 200 steps cover 4 s, well past the 2.5 s delay. Stopping at mode 14 leaves clock_ at the
        // time of the request, which the last check measures.
        for (int i = 0; i < 200 && request_.CameraMode != 14; ++i)
            Step();
        EXPECT_EQ(request_.CameraMode == 14, c.replay) << c.name;
        EXPECT_LT(car.ReplayClock, 0.0f) << c.name;
        if (!c.replay) continue;
        EXPECT_TRUE(request_.Start) << c.name;
        EXPECT_NEAR(request_.StartTime, 1.02f - 1.0f, 1e-4f) << c.name << ": a second before the moment";
        EXPECT_NEAR(clock_ - 1.02f, 2.5f, 0.03f) << c.name << ": 2.5 s after the moment";
    }
}

TEST_F(WatchTest, ACancelForgetsTheRequestAndDisarmsTheSpree) {
    RequestActionReplay(request_, 2, 1.0f, 4.0f);
    car_->SpreeArmed = 1;
    // The cool-down is 3 from SetUp and the spree was armed by hand, so the zeros below show that
    // the cancel cleared them. An armed spree asks for a replay once the knocks are back at 0, so
    // it has to go too.
    CancelActionReplay(request_, car_.get());
    EXPECT_LE(request_.Countdown, 0.0f);
    EXPECT_FALSE(request_.Start);
    EXPECT_EQ(request_.CoolDown, 0.0f);
    EXPECT_EQ(car_->SpreeArmed, 0);
}

}  // namespace
}  // namespace bm
