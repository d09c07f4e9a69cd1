// The computer drivers race each other on the data pack: four pack cars,
// every one driven by the computer, laps of the Demo loop, in a table of
// seeds. Every car finishes, keeps to the road and is never set back; its
// later laps take about as long as the track speeds say, and the race of
// the first seed follows its golden trace.
//
// To rewrite the golden trace after an intended change of the drivers:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R computer_race
//
// and quote the comparison's summary of the old file in the change.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "drivers/ki_driver.h"
#include "drivers/ki_route.h"
#include "roads/hermite.h"
#include "roads/road_position.h"
#include "roads/road_state.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

constexpr const char* kComputerGolden = BM_GOLDEN_DIR "/computer_race.trace";
constexpr int32_t kComputerRaceCars = 4;

std::string ReadGolden(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Watches the run: road positions, set-backs and the laps of every car.
class RaceWatch final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t frame) override {
        if (frame == 0) ++runs;
        if (runs != 1 || frame != 0) return;
        // The lap time the track speeds give: each segment at its advised
        // speed (the pack car's, computed at the load).
        const TrackRoads& track = Roads().track;
        trackLapTime = 0.0;
        for (int32_t i = 0; i < track.count; ++i) {
            const TrackSegment& a = track.segments[static_cast<size_t>(i)];
            const TrackSegment& b = track.segments[static_cast<size_t>(i + 1)];
            trackLapTime += static_cast<double>((b.distance - a.distance) * 0.1f / a.advisedSpeed);
        }
    }
    void AfterStep(int32_t frame) override {
        if (runs != 1) return;
        const CarArray& cars = Cars();
        carCount = cars.NumCars;
        for (int32_t i = 0; i < std::min(cars.NumCars, kComputerRaceCars); ++i) {
            const Car& car = cars[i];
            const CarRoads& r = Roads().cars[static_cast<size_t>(i)];
            if ((car.Flags & kCarComputerDriven) == 0) ++notComputer[static_cast<size_t>(i)];
            if (r.trackPosition.onRoad == 0 && firstOffRoad[static_cast<size_t>(i)] < 0)
                firstOffRoad[static_cast<size_t>(i)] = frame;
            // A car that has finished is taken off the road: only its race counts.
            if ((car.Flags & kCarOutOfRace) == 0 && (car.SetBackPending != 0 || r.ki.KiRecoveryState != 0))
                ++setBacks[static_cast<size_t>(i)];
            if (car.LapCounter > laps[static_cast<size_t>(i)]) {
                laps[static_cast<size_t>(i)] = car.LapCounter;
                if (car.LapCounter >= 1 && car.LapCounter <= 3)
                    lapTimes[static_cast<size_t>(i)][static_cast<size_t>(car.LapCounter - 1)] =
                        car.LastLapTime;
            }
        }
    }
    int32_t runs = 0;
    int32_t carCount = 0;
    double trackLapTime = 0.0;
    std::array<int32_t, kComputerRaceCars> notComputer{};
    std::array<int32_t, kComputerRaceCars> firstOffRoad{-1, -1, -1, -1};
    std::array<int32_t, kComputerRaceCars> setBacks{};
    std::array<int32_t, kComputerRaceCars> laps{};
    std::array<std::array<float, 3>, kComputerRaceCars> lapTimes{};
};

// One race of the table: its seed, its laps, and whether it is the one
// kept as the golden trace.
struct RaceCase {
    uint32_t seed;
    int32_t laps;
    bool golden;
};

// The drivers draw random numbers (their nitro, their pace), and so do the
// effects and the race sound (the gear change's jitter, the emitters'
// one-shots) in the same stream: each seed is another race. The golden race
// runs three laps; the others run two (about 25 s each in the sanitizer
// build) and must keep to the same rules.
const RaceCase kRaces[] = {
    {1, 3, true}, {3, 2, false}, {6, 2, false}, {7, 2, false}, {8, 2, false}, {10, 2, false},
};

// The races share one game folder; the first copies the pack into it.
class ComputerRace : public ::testing::TestWithParam<RaceCase> {
protected:
    static void SetUpTestSuite() { game = std::make_unique<test::TempDir>(); }
    static void TearDownTestSuite() { game.reset(); }
    static std::unique_ptr<test::TempDir> game;
    static bool packWritten;
};
std::unique_ptr<test::TempDir> ComputerRace::game;
bool ComputerRace::packWritten = false;

TEST_P(ComputerRace, FourComputerCarsRaceTheDemoLoop) {
    const RaceCase race = GetParam();
    test::TempDir dir;
    RaceRunOptions options;
    if (!packWritten) {
        ASSERT_TRUE(test::CopyDataPack(game->path()));
    }
    packWritten = true;
    options.gameFolder = game->path();
    options.computer = true;
    options.opponents = kComputerRaceCars - 1;
    options.laps = race.laps;
    // The countdown and laps of about a minute each, with room to spare.
    options.frames = 700 + 1400 * race.laps;
    options.seed = race.seed;
    options.traceEvery = 25;
    RaceWatch watch;
    options.observer = &watch;
    const bool update = race.golden && std::getenv("BM_UPDATE_GOLDEN") != nullptr;
    const std::string old = race.golden ? ReadGolden(kComputerGolden) : std::string();
    const std::string now = dir.path() + "/computer_race.trace";
    if (race.golden) options.traceFile = now;
    if (race.golden && !update) {
        ASSERT_FALSE(old.empty()) << "no golden trace " << kComputerGolden
                                  << " (BM_UPDATE_GOLDEN=1 writes it)";
        options.compareFile = kComputerGolden;
    }
    if (!race.golden) options.noTrace = true;
    std::string out;
    std::string err;
    const int code = RaceRunMain(options, out, err);
    EXPECT_EQ(code, 0) << out << err;
    EXPECT_EQ(watch.runs, 1);

    // The race itself.
    ASSERT_EQ(watch.carCount, kComputerRaceCars);
    ASSERT_GT(watch.trackLapTime, 10.0);
    for (size_t i = 0; i < kComputerRaceCars; ++i) {
        SCOPED_TRACE(testing::Message() << "car " << i);
        EXPECT_EQ(watch.notComputer[i], 0) << "frames the player drove";
        EXPECT_EQ(watch.firstOffRoad[i], -1) << "first frame off the road";
        EXPECT_EQ(watch.setBacks[i], 0) << "frames set back or recovering";
        EXPECT_GE(watch.laps[i], race.laps) << "every car finishes";
        // The laps after the first from a flying lap: within 0.9 ... 2.0
        // times the time of the track speeds. The track speeds brake and
        // accelerate at the tyres' grip; the pack car's engine accelerates
        // far slower, and the drivers' strength (the free race's 65 %), their
        // following and the throttle they hold back make them slower still
        // (about 1.8 times); a lap below 0.9 times would be faster than the
        // grip allows.
        for (size_t lap = 1; lap < static_cast<size_t>(race.laps); ++lap) {
            const double t = static_cast<double>(watch.lapTimes[i][lap]);
            EXPECT_GE(t, 0.9 * watch.trackLapTime) << "lap " << lap + 1;
            EXPECT_LE(t, 2.0 * watch.trackLapTime) << "lap " << lap + 1;
        }
    }

    if (update) {
        std::ifstream in(now, std::ios::binary);
        std::ostringstream trace;
        trace << in.rdbuf();
        std::ofstream(kComputerGolden, std::ios::binary) << trace.str();
        std::printf("rewrote %s; before: %s\n", kComputerGolden,
                    DescribeDifference(CompareTraces(old, trace.str(), 0.0)).c_str());
        GTEST_SKIP() << "golden trace rewritten";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, ComputerRace, ::testing::ValuesIn(kRaces),
                         [](const testing::TestParamInfo<RaceCase>& race) {
                             return "Seed" + std::to_string(race.param.seed);
                         });

// Whether a car lies within its road segment's cross-section (the verges'
// outer edges); a car past a segment's end counts as on it.
bool WithinCrossSection(const RoadNet& net, const RoadPosition& position) {
    if (position.segment < 0 || position.segment >= net.segmentCount()) return false;
    if (position.t < 0.0f || position.t > 1.0f) return true;
    float profile[4];
    RoadProfileAt(net, position.segment, position.t, false, profile);
    return position.lateralOffset >= profile[0] && position.lateralOffset <= profile[3];
}

// One pack car cruising on the pack's road network: after the countdown the
// computer driver drives it as the script command "Cruising" asks.
class CruiseWatch final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t frame) override {
        if (frame != kCruiseFrom) return;
        Car& car = Cars()[0];
        SetKiModule(Roads(), Cars(), car, "Cruising", {});
    }
    void AfterStep(int32_t frame) override {
        if (frame < kCruiseFrom) return;
        const Car& car = Cars()[0];
        const CarRoads& r = Roads().cars[0];
        const RoadNet& net = Roads().net;
        ++frames;
        if (r.roadPosition.segment < 0 || r.roadPosition.segment >= net.segmentCount()) {
            ++offNetwork;
            return;
        }
        if (car.SetBackPending != 0) ++setBacks;
        if (!WithinCrossSection(net, r.roadPosition)) ++offRoad;
        distance += static_cast<double>(car.Speed) * 0.04;
        if (car.Speed < 1.0f) return;
        // The direction it travels on its segment has a link.
        const RoadSegment& s = net.segments()[static_cast<size_t>(r.roadPosition.segment)];
        float tangent[3];
        HermiteTangent(s.curve, std::clamp(r.roadPosition.t, 0.0f, 1.0f), tangent);
        const float along = tangent[0] * car.Vel[0] + tangent[1] * car.Vel[1] + tangent[2] * car.Vel[2];
        const int32_t from = along >= 0.0f ? s.startNode : s.endNode;
        const int32_t to = along >= 0.0f ? s.endNode : s.startNode;
        if (KiFindLink(net, from, to) < 0) ++againstOneWay;
    }
    static constexpr int32_t kCruiseFrom = 150;  // after the countdown
    int32_t frames = 0;
    int32_t offNetwork = 0;
    int32_t offRoad = 0;
    int32_t setBacks = 0;
    int32_t againstOneWay = 0;
    double distance = 0.0;
};

// A computer-driven free ride (no set-back for leaving the loop) of the given
// frames on seed 4, untraced, watched by the given observer.
RaceRunOptions FreeRide(const std::string& gameFolder, int32_t frames, RaceRunObserver& watch) {
    RaceRunOptions options;
    options.gameFolder = gameFolder;
    options.computer = true;
    options.mode = 6;
    options.frames = frames;
    options.seed = 4;
    options.noTrace = true;
    options.observer = &watch;
    return options;
}

TEST(ComputerCruise, APackCarCruisesTheRoadNetworkForTwoMinutes) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    CruiseWatch watch;
    RaceRunOptions options = FreeRide(dir.path(), CruiseWatch::kCruiseFrom + 3000, watch);  // 120 s
    std::string out;
    std::string err;
    EXPECT_EQ(RaceRunMain(options, out, err), 0) << out << err;
    EXPECT_EQ(watch.frames, 3000);
    EXPECT_EQ(watch.offNetwork, 0) << "frames without a road position";
    EXPECT_EQ(watch.offRoad, 0) << "frames beside the road";
    EXPECT_EQ(watch.againstOneWay, 0) << "frames against a one-way road";
    EXPECT_EQ(watch.setBacks, 0) << "frames set back";
    EXPECT_GT(watch.distance, 1200.0) << "metres driven (at least 10 m/s on average)";
}

// The opponent's pack car, on the grid 5 m ahead of the player's, cruises;
// the player's car, driven by the computer, hunts it, asked to keep 10 m.
class HuntWatch final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t frame) override {
        if (frame != CruiseWatch::kCruiseFrom) return;
        SetKiModule(Roads(), Cars(), Cars()[kHunted], "Cruising", {});
        const KiArg args[] = {KiArg::Number(kHunted), KiArg::Number(10.0)};
        SetKiModule(Roads(), Cars(), Cars()[kHunter], "Hunt", args);
    }
    void AfterStep(int32_t frame) override {
        if (frame < CruiseWatch::kCruiseFrom) return;
        const Car& hunter = Cars()[kHunter];
        const Car& hunted = Cars()[kHunted];
        for (int32_t i : {kHunter, kHunted}) {
            const CarRoads& r = Roads().cars[static_cast<size_t>(i)];
            if (!WithinCrossSection(Roads().net, r.roadPosition)) ++offRoad[static_cast<size_t>(i)];
            if (Cars()[i].SetBackPending != 0 || r.ki.KiRecoveryState != 0)
                ++setBacks[static_cast<size_t>(i)];
        }
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            const double d = static_cast<double>(hunter.Pos[i] - hunted.Pos[i]) * 0.1;
            d2 += d * d;
        }
        lastGap = std::sqrt(d2);
        if (frame >= CruiseWatch::kCruiseFrom + 750) farthest = std::max(farthest, lastGap);
    }
    static constexpr int32_t kHunter = 0;
    static constexpr int32_t kHunted = 1;
    std::array<int32_t, 2> offRoad{};
    std::array<int32_t, 2> setBacks{};
    double lastGap = 0.0;
    double farthest = 0.0;
};

TEST(ComputerCruise, APackCarHuntsTheCruisingOneAheadOfIt) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    HuntWatch watch;
    RaceRunOptions options = FreeRide(dir.path(), CruiseWatch::kCruiseFrom + 2250, watch);  // 90 s
    options.opponents = 1;
    std::string out;
    std::string err;
    EXPECT_EQ(RaceRunMain(options, out, err), 0) << out << err;
    EXPECT_EQ(watch.offRoad[0], 0) << "frames the hunter was beside the road";
    EXPECT_EQ(watch.offRoad[1], 0) << "frames the hunted car was beside the road";
    EXPECT_EQ(watch.setBacks[0], 0) << "frames the hunter was set back or recovering";
    EXPECT_EQ(watch.setBacks[1], 0) << "frames the hunted car was set back or recovering";
    // It follows: from 30 s on it stays within 60 m (10 to 40 m measured;
    // the 10 m asked for are kept only on straight roads).
    EXPECT_LT(watch.farthest, 60.0) << "metres between the cars";
    EXPECT_GT(watch.farthest, 0.0);
}

}  // namespace
}  // namespace bm::race_run
