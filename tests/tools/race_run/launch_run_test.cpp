// The pack's cars pulling away at full throttle, read from the headless
// race's trace: the throttle is held from the first frame (through the
// countdown, as a player does), the track pilot steers. The driven wheels
// spin only while the clutch takes up the revved engine (well under a
// second; they spun for 8 s through all of first gear, the automatic gearbox
// holding first gear at the rev limit), the coupe reaches 100 km/h in 6 to
// 8 s (it took 9.3 s), the gearbox leaves first gear, and nothing wears the
// car without a contact (the six-wheel car's gearbox wore to damage 1 at the
// rev limit). A set-back half-way leaves nothing behind: the car pulls away
// from the road point as it did from the grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/car_writers.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"

namespace bm::race_run {
namespace {

constexpr float kFrameTime = 0.04f;
constexpr float kTyreRadius = test::kCarTyreRadius * 0.1f;  // metres

// One frame of the player's car as its trace line gives it.
struct CarFrame {
    int32_t frame = 0;
    float speed = 0.0f;  // m/s
    std::vector<float> wheelSpin;
    int32_t gear = 0;
    uint32_t flags = 0;
    float damage = 0.0f;
};

// The decimal copies of a value's hexadecimal floats, comma separated.
std::vector<float> Numbers(const std::string& value) {
    std::vector<float> out;
    std::istringstream in(value);
    for (std::string part; std::getline(in, part, ',');) {
        const size_t open = part.find('(');
        out.push_back(std::stof(open == std::string::npos ? part : part.substr(open + 1)));
    }
    return out;
}

std::vector<CarFrame> CarFrames(const std::string& trace, const std::string& car) {
    std::vector<CarFrame> frames;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string frame;
        std::string subject;
        words >> frame >> subject;
        if (subject != car) continue;
        CarFrame f;
        f.frame = std::stoi(frame);
        for (std::string token; words >> token;) {
            const size_t eq = token.find('=');
            if (eq == std::string::npos) continue;
            const std::string name = token.substr(0, eq);
            const std::string value = token.substr(eq + 1);
            if (name == "Vel") {
                const std::vector<float> v = Numbers(value);
                f.speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            } else if (name == "WheelSpin") {
                f.wheelSpin = Numbers(value);
            } else if (name == "Gear") {
                f.gear = std::stoi(value);
            } else if (name == "Flags") {
                f.flags = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
            } else if (name == "Damage") {
                f.damage = Numbers(value)[0];
            }
        }
        frames.push_back(f);
    }
    return frames;
}

// A driven rear wheel spins when its rim runs more than a fifth and 1 m/s
// ahead of the ground.
bool RearWheelsSpin(const CarFrame& f) {
    for (size_t w = 2; w < 4 && w < f.wheelSpin.size(); ++w) {
        if (f.wheelSpin[w] * kTyreRadius > f.speed * 1.2f + 1.0f) return true;
    }
    return false;
}

// What a pull-away from a standstill at the given frame shows.
struct Launch {
    float spinSeconds = 0.0f;      // frames with spinning rear wheels in the first 10 s
    float to42 = -1.0f;            // seconds to 42 km/h, -1 never
    float to100 = -1.0f;           // seconds to 100 km/h, -1 never
    int32_t highestGear = 0;       // in the first 10 s
    float damageBefore100 = 0.0f;  // the largest damage until 100 km/h (or the end)
};

Launch PullAway(const std::vector<CarFrame>& frames, size_t from) {
    Launch l;
    const int32_t start = frames[from].frame;
    for (size_t i = from; i < frames.size(); ++i) {
        const CarFrame& f = frames[i];
        const float t = static_cast<float>(f.frame - start) * kFrameTime;
        if (t > 10.0f) break;
        if (RearWheelsSpin(f)) l.spinSeconds += kFrameTime;
        l.highestGear = std::max(l.highestGear, f.gear);
        if (l.to100 < 0.0f) l.damageBefore100 = std::max(l.damageBefore100, f.damage);
        if (l.to42 < 0.0f && f.speed * 3.6f >= 42.0f) l.to42 = t;
        if (l.to100 < 0.0f && f.speed * 3.6f >= 100.0f) l.to100 = t;
    }
    return l;
}

constexpr uint32_t kHeldAtStart = 1u << 18;

// The first frame the car is released from the grid.
size_t Release(const std::vector<CarFrame>& frames) {
    for (size_t i = 0; i < frames.size(); ++i)
        if ((frames[i].flags & kHeldAtStart) == 0) return i;
    return frames.size();
}

class LaunchRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::CopyDataPack(dir.path()));
        options.gameFolder = dir.path();
        options.pilot = true;
        options.pilotSpeed = 60.0f;  // beyond what the car reaches: full throttle
        options.frames = 420;
        options.seed = 5;
    }
    test::TempDir dir;
    RaceRunOptions options;
};

struct CarCase {
    int32_t car;
    const char* name;
    bool timed;  // the pack's coupe: 0-100 km/h in 6 to 8 s
};

class PackCarLaunch : public LaunchRun, public ::testing::WithParamInterface<CarCase> {};

TEST_P(PackCarLaunch, SpinsOnlyWhileTheClutchTakesUpAndPullsAwayWithoutWear) {
    const CarCase c = GetParam();
    options.car = c.car;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::vector<CarFrame> frames = CarFrames(run.trace, "car0");
    const size_t release = Release(frames);
    ASSERT_LT(release + 250, frames.size()) << "the car is released after the countdown";
    const Launch l = PullAway(frames, release);
    EXPECT_LE(l.spinSeconds, 0.75f) << "seconds of wheelspin";
    EXPECT_GE(l.highestGear, 2) << "the gearbox leaves first gear";
    EXPECT_EQ(l.damageBefore100, 0.0f) << "no wear without a contact";
    if (c.timed) {
        EXPECT_GE(l.to100, 6.0f) << "seconds to 100 km/h";
        EXPECT_LE(l.to100, 8.0f) << "seconds to 100 km/h";
    }
}

INSTANTIATE_TEST_SUITE_P(Cars, PackCarLaunch,
                         ::testing::Values(CarCase{1, "Kestrel", true}, CarCase{2, "KestrelSix", false}),
                         [](const testing::TestParamInfo<CarCase>& c) { return std::string(c.param.name); });

// Full throttle straight on from the start until the set-back key is
// pressed, then on at full throttle: the car is placed on the road at a
// standstill and pulls away as it did from the grid.
TEST_F(LaunchRun, AfterASetBackTheCarPullsAwayAsFromTheGrid) {
    const std::string input = dir.path() + "/setback.txt";
    std::ofstream(input) << "0-229 throttle=1\n230-230 throttle=1 actions=10\n231-600 throttle=1\n";
    options.pilot = false;
    options.inputFile = input;
    options.frames = 560;
    const RaceRunResult run = RunHeadlessRace(options);
    ASSERT_TRUE(run.loaded) << run.error;
    const std::vector<CarFrame> frames = CarFrames(run.trace, "car0");
    const size_t release = Release(frames);
    // The placing: the first frame after the key whose speed drops below 1 m/s.
    size_t placed = frames.size();
    for (size_t i = release; i < frames.size(); ++i) {
        if (frames[i].frame > 230 && frames[i].speed < 1.0f) {
            placed = i;
            break;
        }
    }
    ASSERT_LT(placed + 150, frames.size()) << "the car is set back";
    const Launch grid = PullAway(frames, release);
    const Launch again = PullAway(frames, placed);
    ASSERT_GT(grid.to42, 0.0f);
    ASSERT_GT(again.to42, 0.0f);
    EXPECT_LE(again.to42, grid.to42 * 1.15f + 0.2f) << "seconds to 42 km/h after the set-back";
    EXPECT_LE(again.spinSeconds, 0.75f) << "seconds of wheelspin after the set-back";
    EXPECT_EQ(again.damageBefore100, 0.0f);
}

}  // namespace
}  // namespace bm::race_run
