// A head-on crash in the headless race run: once the race has started, the
// opponent (the pack car again) is turned round 15 m ahead of the player's
// car and both roll at 15 m/s towards each other, the player on full
// throttle. The trace of the run and the dented vertices of both bodies are
// golden; two runs give the same.
//
// After an intended change of the crash:
//
//   BM_UPDATE_GOLDEN=1 ctest --test-dir build/test -R crash_run
//
// and quote the comparison's summary of the old trace in the change.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "control/race_start.h"
#include "tests/support/shared_data_pack.h"
#include "tests/support/temp_dir.h"
#include "tools/race_run/race_run.h"
#include "tools/race_run/race_trace.h"
#include "vehicles/car.h"
#include "world/model_table.h"

namespace bm::race_run {
namespace {

constexpr const char* kGoldenTrace = BM_GOLDEN_DIR "/demo_head_on.trace";
constexpr const char* kGoldenDents = BM_GOLDEN_DIR "/demo_head_on.dents";
constexpr float kGap = 150.0f;       // game units between the two cars
constexpr float kRollSpeed = 15.0f;  // m/s each
// The fly-by and the countdown end in frame 140; the cars meet ten frames
// later.
constexpr int32_t kFrames = 170;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The vertices of a car's body that stand away from their rest position:
// index and position, in hexadecimal with a decimal copy.
std::string DentedVertices(const Car& car, int32_t slot) {
    const Model* model = ModelAt(car.Deformation.ModelIndex);
    std::string text;
    char line[256];
    if (model == nullptr || model->restCopy.size() != model->vertices.size()) {
        std::snprintf(line, sizeof line, "car %d: no body model with a rest copy\n", slot);
        return line;
    }
    int32_t dented = 0;
    std::string rows;
    for (size_t i = 0; i < model->vertices.size(); ++i) {
        const float* p = model->vertices[i].position;
        const float* rest = model->restCopy[i].position;
        if (p[0] == rest[0] && p[1] == rest[1] && p[2] == rest[2]) continue;
        ++dented;
        std::snprintf(line, sizeof line, "%zu %a %a %a (%.4f %.4f %.4f)\n", i, static_cast<double>(p[0]),
                      static_cast<double>(p[1]), static_cast<double>(p[2]), static_cast<double>(p[0]),
                      static_cast<double>(p[1]), static_cast<double>(p[2]));
        rows += line;
    }
    std::snprintf(line, sizeof line, "car %d: %zu vertices, %d dented\n", slot, model->vertices.size(),
                  dented);
    return line + rows;
}

// Puts the two cars nose to nose once both are released, then notes the
// first contact, the speeds around it and, after the last frame, the dents.
class HeadOn final : public RaceRunObserver {
public:
    explicit HeadOn(int32_t frames) : frames_(frames) {}
    void AfterStep(int32_t frame) override {
        Car& player = Cars()[0];
        Car& other = Cars()[1];
        if (placedFrame < 0) {
            if ((player.Flags & kCarHeldAtStart) != 0 || (other.Flags & kCarHeldAtStart) != 0) return;
            float rotation[9];
            float ahead[3];
            for (int i = 0; i < 9; ++i)
                rotation[i] = player.Rot[i];
            for (int i = 0; i < 3; ++i)
                ahead[i] = player.Pos[i] + player.Rot[3 * i + 2] * kGap;
            const float position[3] = {player.Pos[0], player.Pos[1], player.Pos[2]};
            PlaceCar(player, -1, position, rotation, kRollSpeed);
            // Turned round: the right and forward axes reversed.
            for (int i = 0; i < 3; ++i) {
                rotation[3 * i] = -rotation[3 * i];
                rotation[3 * i + 2] = -rotation[3 * i + 2];
            }
            PlaceCar(other, -1, ahead, rotation, kRollSpeed);
            // Nobody steers the opponent away: it rolls straight on.
            other.Flags &= ~kCarComputerDriven;
            other.SteerTarget = other.SteerActual = other.SteerRaw = 0.0f;
            for (float& steer : other.WheelSteer)
                steer = 0.0f;
            // The bodies take the rolling speed at once, and the staged
            // crash has no placement protection (through which the two would
            // pass each other).
            for (Car* car : {&player, &other}) {
                car->Body.velocity = Vec3{car->Vel[0], car->Vel[1], car->Vel[2]};
                car->EndPlacementProtection();
            }
            placedFrame = frame;
            return;
        }
        if (contactFrame < 0) {
            if (player.SinceBodyContact < 0.05f && other.SinceBodyContact < 0.05f) {
                contactFrame = frame;
            } else {
                speedBefore[0] = player.Speed;
                speedBefore[1] = other.Speed;
            }
        }
    }
    void AfterFrame(int32_t frame) override {
        if (frame != frames_ - 1) return;
        speedAfter[0] = Cars()[0].Speed;
        speedAfter[1] = Cars()[1].Speed;
        damage[0] = Cars()[0].Damage;
        damage[1] = Cars()[1].Damage;
        dents = DentedVertices(Cars()[0], 0) + DentedVertices(Cars()[1], 1);
    }

    int32_t placedFrame = -1;
    int32_t contactFrame = -1;
    float speedBefore[2] = {};
    float speedAfter[2] = {};
    float damage[2] = {};
    std::string dents;

private:
    int32_t frames_;
};

// A golden text against its file; with BM_UPDATE_GOLDEN set the file is
// rewritten (and the comparison skipped) instead.
void CompareWithGolden(const char* path, const std::string& text, bool trace) {
    if (std::getenv("BM_UPDATE_GOLDEN") != nullptr) {
        const std::string old = ReadText(path);
        std::ofstream(path, std::ios::binary) << text;
        if (trace)
            std::printf("rewrote %s; before: %s\n", path,
                        DescribeDifference(CompareTraces(old, text, 0.0)).c_str());
        else
            std::printf("rewrote %s (%s)\n", path, old == text ? "unchanged" : "changed");
        return;
    }
    const std::string golden = ReadText(path);
    ASSERT_FALSE(golden.empty()) << "no golden file " << path << " (BM_UPDATE_GOLDEN=1 writes it)";
    if (trace) {
        const TraceDifference d = CompareTraces(golden, text, 0.0);
        EXPECT_TRUE(d.same) << DescribeDifference(d);
    } else {
        EXPECT_EQ(text, golden);
    }
}

TEST(CrashRunTest, TwoPackCarsMeetHeadOnAsTheGoldenRunDid) {
    test::TempDir dir;
    ASSERT_TRUE(test::CopyDataPack(dir.path()));
    const std::string input = dir.path() + "/throttle.txt";
    std::ofstream(input) << "0-1000 throttle=1\n";
    RaceRunOptions options;
    options.gameFolder = dir.path();
    options.inputFile = input;
    options.opponents = 1;
    options.seed = 5;
    options.frames = kFrames;
    HeadOn runs[2] = {HeadOn(options.frames), HeadOn(options.frames)};
    std::string traces[2];
    for (int32_t i = 0; i < 2; ++i) {
        options.observer = &runs[i];
        const RaceRunResult run = RunHeadlessRace(options);
        ASSERT_TRUE(run.loaded) << run.error;
        EXPECT_TRUE(run.leftovers.None()) << run.leftovers.Describe();
        traces[i] = run.trace;
    }
    const HeadOn& crash = runs[0];
    std::printf(
        "placed in frame %d, contact in frame %d; speeds %.2f %.2f -> %.2f %.2f m/s; damage %.2f %.2f\n",
        crash.placedFrame, crash.contactFrame, static_cast<double>(crash.speedBefore[0]),
        static_cast<double>(crash.speedBefore[1]), static_cast<double>(crash.speedAfter[0]),
        static_cast<double>(crash.speedAfter[1]), static_cast<double>(crash.damage[0]),
        static_cast<double>(crash.damage[1]));
    ASSERT_GT(crash.contactFrame, crash.placedFrame) << "the cars never met";
    // 15 m closing at 30 m/s: they meet within about half a second.
    EXPECT_LE(crash.contactFrame - crash.placedFrame, 15);
    for (int32_t c = 0; c < 2; ++c) {
        EXPECT_GT(crash.speedBefore[c], 10.0f) << c;
        EXPECT_LT(crash.speedAfter[c], 0.5f * crash.speedBefore[c]) << c << ": the crash stopped it";
        EXPECT_GT(crash.damage[c], 0.0f) << c;
    }
    EXPECT_EQ(traces[0], traces[1]) << "two runs differ";
    EXPECT_EQ(runs[0].dents, runs[1].dents) << "two runs dent differently";
    EXPECT_EQ(runs[0].dents.find(" 0 dented"), std::string::npos) << runs[0].dents.substr(0, 200);
    CompareWithGolden(kGoldenTrace, traces[0], true);
    CompareWithGolden(kGoldenDents, runs[0].dents, false);
}

}  // namespace
}  // namespace bm::race_run
