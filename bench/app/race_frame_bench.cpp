// The first race frame after a load against the second: the game started on
// a folder with the data pack (no opening videos, a 320 x 240 window, the
// offscreen video driver, the software renderer), the race loaded on its
// thread behind the loading page, and the two frames' durations read from the
// game's log ("Race frame n after the load: x ms"). Each repetition is a new
// start in the same folder, so the driver's shader cache is as warm as after
// an earlier start; the programs the race meets for the first time are what
// the first frame pays for. BM_BENCH_GAME names another build of the game to
// time instead (a comparison of two builds in one session).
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

struct RaceFolder {
    fs::path root = fs::temp_directory_path() / ("bm_race_frame_" + std::to_string(getpid()));
    bool ready = false;

    RaceFolder() {
        fs::create_directories(root / "game");
        fs::create_directories(root / "home/Korvane/BrindleMarch");
        std::ofstream(root / "home/Korvane/BrindleMarch/Config.ini", std::ios::binary)
            << "[Resolution]\r\nFullScreen=0\r\nWinXres=320\r\n[Videos]\r\nPlayVideos=0\r\n";
        ready = bm::datapack::WriteDataPack((root / "game").string());
    }
    ~RaceFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Starts the game, waits for its second logged race frame and ends it; the
// two frames' milliseconds, or false when the game logged none within a
// minute.
bool RunOnce(const RaceFolder& folder, double* first, double* second) {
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
    for (int waited = 0; waited < 60000 && FrameMs(text, 2) < 0.0; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text = ReadText(log);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    *first = FrameMs(text, 1);
    *second = FrameMs(text, 2);
    return *first >= 0.0 && *second >= 0.0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
}

// Manual time: the first frame. Counters: the medians of both frames over
// the iterations and their ratio.
void BM_FirstRaceFrameAfterLoad(benchmark::State& state) {
    static const RaceFolder folder;
    if (!folder.ready) {
        state.SkipWithError("the data pack could not be written");
        return;
    }
    std::vector<double> firsts;
    std::vector<double> seconds;
    for (auto _ : state) {
        double first = 0.0;
        double second = 0.0;
        if (!RunOnce(folder, &first, &second)) {
            state.SkipWithError("the game logged no two race frames");
            return;
        }
        firsts.push_back(first);
        seconds.push_back(second);
        state.SetIterationTime(first * 0.001);
    }
    const double medianFirst = Median(firsts);
    const double medianSecond = Median(seconds);
    state.counters["first_ms"] = medianFirst;
    state.counters["second_ms"] = medianSecond;
    state.counters["first_over_second"] = medianSecond > 0.0 ? medianFirst / medianSecond : 0.0;
}
BENCHMARK(BM_FirstRaceFrameAfterLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
