// The grid, the paint and the pace of a free race of the pack's car against
// computer drivers on the Demo loop: the grid stands two cars wide and
// staggered, every car wears its driver's own paint (the driver table's
// colour numbers pick the colour sets of the car's material), and the
// computer drivers lap within a tenth of the track pilot's best lap.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "roads/road_state.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm::race_run {
namespace {

constexpr int32_t kCars = 8;  // the player's and seven computer drivers

class OpponentWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t frame) override {
        count = Cars().NumCars;
        if (frame == 0) TakeGrid(Cars());
    }
    void TakeGrid(const CarArray& cars) {
        for (int32_t i = 0; i < std::min(cars.NumCars, kCars); ++i) {
            const TrackPosition& p = Roads().cars[static_cast<size_t>(i)].trackPosition;
            const auto k = static_cast<size_t>(i);
            gridLateral[k] = p.lateral;
            gridDistance[k] = p.distance;
            gridSlot[k] = cars[i].Position;
            const Model* model = ModelAt(cars[i].ModelIndex);
            std::vector<uint32_t> colours;
            if (model != nullptr)
                for (const Material& m : model->materials)
                    colours.push_back(m.Diffuse);
            paints[k] = colours;
        }
    }
    int32_t count = 0;
    std::array<float, kCars> gridLateral{};
    std::array<float, kCars> gridDistance{};
    std::array<int32_t, kCars> gridSlot{};
    std::array<std::vector<uint32_t>, kCars> paints{};
};

TEST(OpponentRace, TheGridStandsTwoWideAndEveryCarWearsItsOwnPaint) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.computer = true;
    options.opponents = kCars - 1;
    options.difficulty = 1;  // the game options' default
    options.frames = 2;
    options.seed = 2;
    options.noTrace = true;
    OpponentWatch watch;
    options.observer = &watch;
    std::string out;
    std::string err;
    ASSERT_EQ(RaceRunMain(options, out, err), 0) << out << err;
    ASSERT_EQ(watch.count, kCars);

    // The grid: slot by slot, one side of the centre line and then the
    // other, each car a little behind the one before.
    std::array<size_t, kCars> bySlot{};
    for (size_t i = 0; i < kCars; ++i) {
        ASSERT_GE(watch.gridSlot[i], 1);
        ASSERT_LE(watch.gridSlot[i], kCars);
        bySlot[static_cast<size_t>(watch.gridSlot[i] - 1)] = i;
    }
    for (size_t s = 0; s < kCars; ++s) {
        SCOPED_TRACE(testing::Message() << "grid slot " << s + 1);
        const size_t car = bySlot[s];
        EXPECT_GE(std::fabs(watch.gridLateral[car]), 20.0f) << "units beside the centre line";
        if (s == 0) continue;
        const size_t ahead = bySlot[s - 1];
        EXPECT_LT(watch.gridLateral[car] * watch.gridLateral[ahead], 0.0f) << "the other side";
        const float behind = watch.gridDistance[ahead] - watch.gridDistance[car];
        EXPECT_GT(behind, 20.0f) << "units behind the slot before";
        EXPECT_LT(behind, 80.0f) << "units behind the slot before";
    }

    // Paint: every car's own.
    std::set<std::vector<uint32_t>> paints;
    for (size_t i = 0; i < kCars; ++i) {
        EXPECT_FALSE(watch.paints[i].empty()) << "car " << i;
        paints.insert(watch.paints[i]);
    }
    EXPECT_EQ(paints.size(), static_cast<size_t>(kCars)) << "cars in a paint of their own";
}

// The laps of a free race: the frames each car is off the road or set
// back, its highest damage, and the time of each of its laps from one
// crossing of the line to the next (the first crossing, from the grid,
// starts the first lap).
constexpr int32_t kLaps = 3;
constexpr float kFrameTime = 0.04f;  // the run's step after its first two frames

class LapWatch final : public RaceRunObserver {
public:
    void AfterStep(int32_t frame) override {
        const CarArray& cars = Cars();
        count = cars.NumCars;
        for (int32_t i = 0; i < std::min(count, kCars); ++i) {
            const Car& car = cars[i];
            const auto k = static_cast<size_t>(i);
            if (Roads().cars[k].trackPosition.onRoad == 0) ++offRoad[k];
            // A car that has finished is taken off the road: only its race counts.
            if ((car.Flags & kCarOutOfRace) == 0 && car.SetBackPending != 0) ++setBack[k];
            damage[k] = std::max(damage[k], car.Damage);
            // A crossing of the line moves the lap counter up (from 0 on the
            // grid behind the line).
            const bool crossed = car.LapCounter > counter[k];
            counter[k] = std::max(counter[k], car.LapCounter);
            if (crossed) {
                if (crossings[k] >= 1 && crossings[k] <= kLaps)
                    lapTimes[k][static_cast<size_t>(crossings[k] - 1)] =
                        static_cast<float>(frame - lastCrossing[k]) * kFrameTime;
                lastCrossing[k] = frame;
                ++crossings[k];
            }
        }
    }
    // The laps a car has finished.
    int32_t Laps(size_t car) const { return std::max(crossings[car] - 1, 0); }
    int32_t count = 0;
    std::array<int32_t, kCars> offRoad{};
    std::array<int32_t, kCars> setBack{};
    std::array<float, kCars> damage{};
    std::array<int32_t, kCars> crossings{};
    std::array<int32_t, kCars> lastCrossing{};
    std::array<int32_t, kCars> counter{};
    std::array<std::array<float, kLaps>, kCars> lapTimes{};
};

// Three laps of the Demo loop at the game's default difficulty.
RaceRunOptions LapRace(const std::string& folder, LapWatch& watch) {
    RaceRunOptions options;
    options.gameFolder = folder;
    options.laps = kLaps;
    options.difficulty = 1;  // the game options' default
    options.frames = 4000;   // the countdown and three laps of about 45 s, with room to spare
    options.seed = 2;
    options.noTrace = true;
    options.observer = &watch;
    return options;
}

// The track pilot alone on the Demo loop sets the pace: it holds the road's
// middle at a steady 26 m/s (about 94 km/h), the fastest speed it keeps on
// the road all the way round (at 27 m/s it leaves the road in a bend). Then
// seven computer drivers race three laps there: every one of their laps
// takes within 10 % of the pilot's best lap, no car leaves the road or is
// set back, and no car's damage goes beyond the 1 % that three laps of tyre
// and gearbox wear reach without a contact (tyres 2.5 to 6 % worn by
// distance and sliding, the gearbox up to 2 % by the engine running past the
// point where the next gear pulls harder; the overall figure is about a
// sixth of the summed wear).
TEST(OpponentRace, SevenComputerDriversLapWithinATenthOfThePilot) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    std::string out;
    std::string err;

    LapWatch alone;
    RaceRunOptions pilot = LapRace(dir.path(), alone);
    pilot.pilot = true;
    pilot.pilotSpeed = 26.0f;
    ASSERT_EQ(RaceRunMain(pilot, out, err), 0) << out << err;
    ASSERT_EQ(alone.count, 1);
    ASSERT_GE(alone.Laps(0), kLaps);
    const float best = *std::min_element(alone.lapTimes[0].begin(), alone.lapTimes[0].end());
    ASSERT_GT(best, 30.0f) << "seconds of the pilot's best lap";

    LapWatch watch;
    RaceRunOptions race = LapRace(dir.path(), watch);
    race.computer = true;
    race.opponents = kCars - 2;
    ASSERT_EQ(RaceRunMain(race, out, err), 0) << out << err;
    ASSERT_EQ(watch.count, kCars - 1);
    for (size_t i = 0; i + 1 < kCars; ++i) {
        SCOPED_TRACE(testing::Message() << "car " << i);
        EXPECT_EQ(watch.offRoad[i], 0) << "frames off the road";
        EXPECT_EQ(watch.setBack[i], 0) << "frames set back";
        EXPECT_LE(watch.damage[i], 1.0f) << "damage";
        ASSERT_GE(watch.Laps(i), kLaps) << "laps finished";
        for (size_t lap = 0; lap < kLaps; ++lap) {
            const float t = watch.lapTimes[i][lap];
            EXPECT_GE(t, 0.9f * best) << "lap " << lap + 1 << " against the pilot's " << best;
            EXPECT_LE(t, 1.1f * best) << "lap " << lap + 1 << " against the pilot's " << best;
        }
    }
}

}  // namespace
}  // namespace bm::race_run
