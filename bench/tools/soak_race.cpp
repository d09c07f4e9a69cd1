// The soak: a long headless race of the data pack's "Town" (every traffic
// car of the scenario, seven computer drivers, the track pilot in the
// player's car) on the recording backend, with a line per minute of race
// time: the process's resident memory, the blocks allocated since the end of
// the first minute and not freed, the traffic cars on the road, and the
// median and slowest wall time of that minute's frames. What the soak looks
// for: memory and live blocks flat after the first minute (no pool, table or
// list that grows with time) and frame times steady.
//
//   soak_race [--minutes <n>] [--opponents <n>] [--traffic <percent>]
//             [--traffic-cars <n>] [--scenario <name>] [--seed <n>]
//
// --traffic-cars gives "Town" room for that many traffic cars (the pack's
// street list holds 40) by writing its street list anew over the pack's.
//
// Not a test and not in CI (twenty minutes of race time take several
// minutes of wall time); run it from a release build:
//   ./tools/bench.sh soak_race   (builds the benchmarks; this one is run by hand)
//   build/bench/bench/tools/soak_race --minutes 20
// The exit code is 1 when the race did not load or the live blocks of the
// last minute exceed those of the second by more than the allowance.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/race_traffic.h"
#include "tests/support/allocation_count.h"
#include "tests/support/temp_dir.h"
#include "tools/datapack/data_pack.h"
#include "tools/datapack/traffic_pack.h"
#include "tools/race_run/race_run.h"
#include "traffic/traffic_record.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

constexpr int32_t kFrameMs = 40;
constexpr int32_t kFramesPerMinute = 60 * 1000 / kFrameMs;
// Blocks a steady race may hold more at its end than after its second
// minute: the sound voices, particles and messages alive at one moment.
constexpr int64_t kLiveAllowance = 2000;

// The resident memory of this process in MiB (from /proc/self/statm).
double ResidentMiB() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    if (read != 2) return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct MinuteLine {
    int32_t minute = 0;
    double residentMiB = 0.0;
    int64_t liveBlocks = 0;
    int32_t trafficCars = 0;
    int32_t cars = 0;
    int32_t playerLaps = 0;  // the laps the player's car has counted
    int32_t fewestLaps = 0;  // the fewest any race car has counted
    double medianMs = 0.0;
    double slowestMs = 0.0;
};

class SoakObserver final : public RaceRunObserver {
public:
    void BeforeFrame(int32_t /*frame*/) override { begin_ = std::chrono::steady_clock::now(); }
    void AfterFrame(int32_t frame) override {
        const auto end = std::chrono::steady_clock::now();
        frameMs_.push_back(std::chrono::duration<double, std::milli>(end - begin_).count());
        if ((frame + 1) % kFramesPerMinute != 0) return;
        const int32_t minute = (frame + 1) / kFramesPerMinute;
        // Blocks are tracked from the end of the first minute on: the load
        // and the start fill the tables once, and what stays after that is
        // the race's steady state.
        if (minute == 1) test::TrackAllocations(true);
        MinuteLine line;
        line.minute = minute;
        line.residentMiB = ResidentMiB();
        line.liveBlocks = test::LiveAllocations();
        line.trafficCars = RaceTraffic().ActiveTrafficCount;
        const CarArray& cars = Cars();
        line.cars = cars.NumCars;
        line.fewestLaps = cars.NumCars > 0 ? cars[0].LapCounter : 0;
        line.playerLaps = line.fewestLaps;
        for (int32_t i = 1; i < cars.NumCars; ++i)
            line.fewestLaps = std::min(line.fewestLaps, static_cast<int32_t>(cars[i].LapCounter));
        std::sort(frameMs_.begin(), frameMs_.end());
        line.medianMs = frameMs_[frameMs_.size() / 2];
        line.slowestMs = frameMs_.back();
        frameMs_.clear();
        std::printf("%6d %12.1f %12lld %8d %5d %11d %11d %10.2f %10.2f\n", line.minute, line.residentMiB,
                    static_cast<long long>(line.liveBlocks), line.trafficCars, line.cars, line.playerLaps,
                    line.fewestLaps, line.medianMs, line.slowestMs);
        std::fflush(stdout);
        lines.push_back(line);
    }
    std::vector<MinuteLine> lines;

private:
    std::chrono::steady_clock::time_point begin_;
    std::vector<double> frameMs_;
};

bool Number(const char* text, int32_t& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < 0 || v > 100000) return false;
    value = static_cast<int32_t>(v);
    return true;
}

int Soak(int argc, char** argv) {
    int32_t minutes = 20;
    int32_t trafficCars = 0;  // 0: the pack's street list
    RaceRunOptions options;
    options.scenario = "Town";
    options.opponents = 7;
    options.traffic = 100;
    options.pilot = true;
    options.laps = 1000;
    options.noTrace = true;
    options.frameMs = kFrameMs;
    for (int i = 1; i < argc; i += 2) {
        const bool hasValue = i + 1 < argc;
        int32_t seed = 0;
        if (std::strcmp(argv[i], "--minutes") == 0 && hasValue && Number(argv[i + 1], minutes) &&
            minutes >= 2) {
        } else if (std::strcmp(argv[i], "--opponents") == 0 && hasValue &&
                   Number(argv[i + 1], options.opponents)) {
        } else if (std::strcmp(argv[i], "--traffic") == 0 && hasValue &&
                   Number(argv[i + 1], options.traffic)) {
        } else if (std::strcmp(argv[i], "--traffic-cars") == 0 && hasValue &&
                   Number(argv[i + 1], trafficCars) && trafficCars >= 1) {
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue && Number(argv[i + 1], seed)) {
            options.seed = static_cast<uint32_t>(seed);
        } else if (std::strcmp(argv[i], "--scenario") == 0 && hasValue) {
            options.scenario = argv[i + 1];
        } else {
            std::fprintf(
                stderr,
                "usage: soak_race [--minutes <n, at least 2>] [--opponents <n>] [--traffic <percent>]"
                " [--traffic-cars <n>] [--scenario <name>] [--seed <n>]\n");
            return 2;
        }
    }
    test::TempDir folder;
    if (!datapack::WriteDataPack(folder.path())) {
        std::fprintf(stderr, "soak_race: the data pack could not be written\n");
        return 1;
    }
    if (trafficCars > 0) {
        const datapack::PackFile list = datapack::TownStreetListFile(trafficCars);
        folder.Write(list.path, list.bytes);
    }
    options.gameFolder = folder.path();
    options.frames = minutes * kFramesPerMinute;
    SoakObserver soak;
    options.observer = &soak;
    std::printf("soak: %s, %d minutes of race time, %d computer drivers, traffic %d %%, the pilot drives\n",
                options.scenario.c_str(), minutes, options.opponents, options.traffic);
    std::printf("%6s %12s %12s %8s %5s %11s %11s %10s %10s\n", "minute", "resident MiB", "live blocks",
                "traffic", "cars", "player laps", "fewest laps", "median ms", "slowest ms");
    const RaceRunResult run = RunHeadlessRace(options);
    test::TrackAllocations(false);
    if (!run.loaded) {
        std::fprintf(stderr, "soak_race: %s\n", run.error.c_str());
        return 1;
    }
    if (test::AllocationTableFull())
        std::printf("soak: the block table filled up: the live counts are too low\n");
    std::printf("soak: %d frames; what the unload left: %s\n", run.framesRun,
                run.leftovers.Describe().c_str());
    if (soak.lines.size() < 2) return 1;
    const MinuteLine& second = soak.lines[1];
    const MinuteLine& last = soak.lines.back();
    std::printf("soak: from minute 2 to %d: resident %+.1f MiB, live blocks %+lld\n", last.minute,
                last.residentMiB - second.residentMiB,
                static_cast<long long>(last.liveBlocks - second.liveBlocks));
    return last.liveBlocks - second.liveBlocks > kLiveAllowance || !run.leftovers.None() ? 1 : 0;
}

}  // namespace
}  // namespace bm::race_run

int main(int argc, char** argv) {
    return bm::race_run::Soak(argc, argv);
}
