// The first race frame after a load against the steady frames after it: the
// game started on a folder with the data pack (no opening videos, a 1280-wide
// window, the offscreen video driver, the software renderer with its detail
// defaults), the race loaded on its thread behind the loading page, and the
// first eight frames' durations read from the game's log ("Race frame n
// after the load: x ms"); the steady frame is the median of frames 3 to 8.
// Each repetition is a new start in the same folder, so the driver's shader
// cache is as warm as after an earlier start; the programs the race meets for
// the first time are what the first frame pays for, unless the load drew
// them once before ("Race warm-up before the first frame: x ms", counted
// apart). BM_BENCH_GAME names another build of the game to time instead (a
// comparison of two builds in one session).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/datapack/data_pack.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The milliseconds after "Race frame <n> after the load: ", or -1.
double FrameMs(const std::string& log, int n) {
    const std::string label = "Race frame " + std::to_string(n) + " after the load: ";
    const size_t at = log.find(label);
    return at == std::string::npos ? -1.0 : std::strtod(log.c_str() + at + label.size(), nullptr);
}

// The milliseconds of the load's warm-up draw, 0 without one.
double WarmUpMs(const std::string& log) {
    const std::string label = "Race warm-up before the first frame: ";
    const size_t at = log.find(label);
    return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + label.size(), nullptr);
}

constexpr int kLoggedFrames = 8;

struct RaceFolder {
    fs::path root = fs::temp_directory_path() / ("bm_race_frame_" + std::to_string(getpid()));
    bool ready = false;

    RaceFolder() {
        fs::create_directories(root / "game");
        fs::create_directories(root / "home/Korvane/BrindleMarch");
        std::ofstream(root / "home/Korvane/BrindleMarch/Config.ini", std::ios::binary)
            << "[Resolution]\r\nFullScreen=0\r\nWinXres=1280\r\n[Videos]\r\nPlayVideos=0\r\n";
        ready = bm::datapack::WriteDataPack((root / "game").string());
    }
    ~RaceFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

struct FirstFrames {
    double first = 0.0;   // the first race frame
    double second = 0.0;  // the second
    double steady = 0.0;  // the median of frames 3 to 8
    double warmUp = 0.0;  // the load's warm-up draw
};

// Starts the game, waits for its last logged race frame and ends it; false
// when the game logged them not within two minutes.
bool RunOnce(const RaceFolder& folder, FirstFrames* out) {
    const fs::path log = folder.root / "log.txt";
    fs::remove(log);
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back("XDG_DATA_HOME=" + (folder.root / "home").string());
    env.push_back("BM_LOG=" + log.string());
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const char* other = std::getenv("BM_BENCH_GAME");
    std::string exe = other != nullptr && *other != '\0' ? other : BM_GAME_EXECUTABLE;
    char* argv[] = {exe.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, (folder.root / "game").c_str());
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    std::string text;
    for (int waited = 0; waited < 120000 && FrameMs(text, kLoggedFrames) < 0.0; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = ReadText(log);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::vector<double> later;
    for (int n = 3; n <= kLoggedFrames; ++n)
        later.push_back(FrameMs(text, n));
    out->first = FrameMs(text, 1);
    out->second = FrameMs(text, 2);
    out->steady = Median(later);
    out->warmUp = WarmUpMs(text);
    return out->first >= 0.0 && out->second >= 0.0 &&
           std::all_of(later.begin(), later.end(), [](double ms) { return ms >= 0.0; });
}

// Manual time: the first frame. Counters: the medians over the iterations of
// the first frame, the second, the steady frame and the warm-up, and the
// first frame's ratio to the steady one.
void BM_FirstRaceFrameAfterLoad(benchmark::State& state) {
    static const RaceFolder folder;
    if (!folder.ready) {
        state.SkipWithError("the data pack could not be written");
        return;
    }
    std::vector<double> firsts, seconds, steadies, warmUps;
    for (auto _ : state) {
        FirstFrames frames;
        if (!RunOnce(folder, &frames)) {
            state.SkipWithError("the game logged not all of its first race frames");
            return;
        }
        firsts.push_back(frames.first);
        seconds.push_back(frames.second);
        steadies.push_back(frames.steady);
        warmUps.push_back(frames.warmUp);
        state.SetIterationTime(frames.first * 0.001);
    }
    const double medianFirst = Median(firsts);
    const double medianSteady = Median(steadies);
    state.counters["first_ms"] = medianFirst;
    state.counters["second_ms"] = Median(seconds);
    state.counters["steady_ms"] = medianSteady;
    state.counters["warm_up_ms"] = Median(warmUps);
    state.counters["first_over_steady"] = medianSteady > 0.0 ? medianFirst / medianSteady : 0.0;
}
BENCHMARK(BM_FirstRaceFrameAfterLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
