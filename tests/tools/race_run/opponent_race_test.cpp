// The grid and the paint of a free race of the pack's car against seven
// computer drivers on the Demo loop: the grid stands two cars wide and
// staggered, and every car wears its driver's own paint (the driver table's
// colour numbers pick the colour sets of the car's material).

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

}  // namespace
}  // namespace bm::race_run
