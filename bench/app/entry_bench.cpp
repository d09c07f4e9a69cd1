// Start-up cost and idle main-loop cost of the game, each with a plain SDL
// baseline measured in the same run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <epoxy/gl.h>

#include "app/sdl_game_platform.h"
#include "app/window_proc.h"
#include "bench/gl_warm_up.h"
#include "bench/plain_gl_frame.h"
#include "frontend/front_end.h"
#include "gfx/gl/gl_window.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/sdl/sdl_window.h"
#include "platform/window/window_rect.h"
#include "render/render_frame.h"

extern char** environ;

namespace {

// Starts the program with stderr on a pipe and returns the seconds until its
// log shows `until`, or -1 when it ends without. With `endAtText` the program
// is then asked to end (a termination signal, which closes its window);
// otherwise it ends by itself after `closeAfterFrames` frames. Its data folder
// is home/Korvane/BrindleMarch under the given folder; extra holds further
// environment entries.
struct GameRun {
    const char* until = "FirstFrame";
    bool endAtText = false;
    int closeAfterFrames = 1;
};

double SecondsUntilLogged(const char* exe, const std::string& folder, const std::string& home,
                          const std::vector<std::string>& extra, const GameRun& run) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.push_back("BM_LOG=stderr");
    env.push_back("BM_CLOSE_AFTER_FRAMES=" + std::to_string(run.closeAfterFrames));
    env.push_back("XDG_DATA_HOME=" + home);
    for (const std::string& e : extra)
        env.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    double seconds = -1;
    if (spawned == 0) {
        std::string seen;
        char buffer[512];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
            seen.append(buffer, static_cast<size_t>(n));
            if (seen.find(run.until) != std::string::npos) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (run.endAtText) kill(pid, SIGTERM);
                break;
            }
        }
        while (read(fds[0], buffer, sizeof buffer) > 0) {
        }
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return seconds;
}

double SecondsToFirstFrame(const char* exe, const std::string& folder, const std::string& home,
                           const std::vector<std::string>& extra = {}) {
    return SecondsUntilLogged(exe, folder, home, extra, GameRun{});
}

// The untimed start before the warm starts: it runs until the game says that
// its whole shader set is linked (and so kept in the data folder for the next
// start), at most a minute of frames. A program that never says so (the plain
// one) ends after its first frame.
bool WarmUpStart(const char* exe, const std::string& folder, const std::string& home) {
    GameRun run;
    if (std::string_view(exe) == BM_GAME_EXECUTABLE) {
        run.until = "pairs are linked";
        run.endAtText = true;
        run.closeAfterFrames = 3600;
    }
    return SecondsUntilLogged(exe, folder, home, {}, run) >= 0;
}

// How a start finds its data folder: warm (the same folder as an untimed
// start before it that linked the whole shader set, so every program is kept), cold (a new
// folder every time, the driver's own shader cache as the machine has it),
// or cold with the driver's shader cache off as well.
enum class Start { Warm, Cold, ColdWithoutDriverCache };

void RunStartBenchmark(benchmark::State& state, const char* exe, Start start) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bm_start_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "stdstuff");
    std::vector<std::string> extra;
    if (start == Start::ColdWithoutDriverCache)
        extra = {"MESA_SHADER_CACHE_DISABLE=true", "MESA_GLSL_CACHE_DISABLE=true"};
    const std::string warmHome = (folder / "home").string();
    if (start == Start::Warm && !WarmUpStart(exe, folder.string(), warmHome)) {
        state.SkipWithError("the warm-up start did not finish");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const std::string home =
            start == Start::Warm ? warmHome : (folder / ("home" + std::to_string(run++))).string();
        const double seconds = SecondsToFirstFrame(exe, folder.string(), home, extra);
        if (seconds < 0) {
            state.SkipWithError("the program reported no frame");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(folder);
}

// The game from a warm start: its linked programs kept in the data folder
// by an earlier start, the driver's shader cache warm.
void BM_StartToFirstFrame_Game(benchmark::State& state) {
    RunStartBenchmark(state, BM_GAME_EXECUTABLE, Start::Warm);
}
// The game's first start in a data folder (no kept programs).
void BM_StartToFirstFrame_GameCold(benchmark::State& state) {
    RunStartBenchmark(state, BM_GAME_EXECUTABLE, Start::Cold);
}
// The same with the driver's shader cache off: every program compiled.
void BM_StartToFirstFrame_GameColdWithoutDriverCache(benchmark::State& state) {
    RunStartBenchmark(state, BM_GAME_EXECUTABLE, Start::ColdWithoutDriverCache);
}
void BM_StartToFirstFrame_BareSdl(benchmark::State& state) {
    RunStartBenchmark(state, BM_BARE_EXECUTABLE, Start::Warm);
}
BENCHMARK(BM_StartToFirstFrame_BareSdl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstFrame_Game)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstFrame_GameCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartToFirstFrame_GameColdWithoutDriverCache)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The machine's time, never waited on: a front end paced by it runs as fast
// as it can.
class NoWaitClock final : public bm::Clock {
public:
    double Seconds() override { return bm::PreciseSeconds(); }
    void Sleep(uint32_t) override {}
};

// Processor seconds of the whole process (every thread, the driver's too).
double ProcessCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The game's window, device and front end at 800x600 (windowed), the front
// end paced by `clock`; `run` gets the front end.
template <typename Run>
void WithGameFrontEnd(benchmark::State& state, bm::Clock& clock, Run run) {
    if (!bm::StartWindowSystem()) {
        state.SkipWithError("no window system");
        return;
    }
    if (!bm::CreateMainWindow("bench", bm::WindowRect{0, 0, 800, 600}, &bm::WindowProc)) {
        state.SkipWithError("no window");
        bm::StopWindowSystem();
        return;
    }
    bm::ShowMainWindow(false);
    bm::Config.Xres = 800;
    bm::Config.Yres = 600;
    bm::Config.Windowed = true;
    bm::SdlGamePlatform platform;
    if (bm::LoadStdTextures(platform.CreateRenderBackend(), platform.Windows())) {
        bm::FrontEnd frontEnd(platform.Windows(), clock);
        frontEnd.Settle();
        run(frontEnd);
        bm::ShutdownGraphics();
    } else {
        state.SkipWithError("no render device");
    }
    bm::DestroyMainWindow();
    bm::StopWindowSystem();
}

// One idle iteration of the front end's main loop: pump, open the frame
// (a clear), present through the render device; not paced, so that the
// iteration's own cost is measured. Every idle-loop benchmark draws its
// frame untimed first (bench/gl_warm_up.h): the driver compiles what a frame
// meets at its first draw, a start-up cost.
void BM_IdleLoopIteration_Game(benchmark::State& state) {
    NoWaitClock clock;
    WithGameFrontEnd(state, clock, [&state](bm::FrontEnd& frontEnd) {
        bm::bench::WarmUp(state, [&frontEnd] { benchmark::DoNotOptimize(frontEnd.RunFrame()); });
        for (auto _ : state)
            benchmark::DoNotOptimize(frontEnd.RunFrame());
    });
}
BENCHMARK(BM_IdleLoopIteration_Game)->UseRealTime();

// An 800x600 SDL window with a GL context and the plain off-screen frame of
// the baselines; `run` gets the window and the frame.
template <typename Run>
void WithBareFrame(benchmark::State& state, Run run) {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    void* context = bm::CreateGlContext(window);
    if (context == nullptr) {
        state.SkipWithError("no GL");
    } else {
        SDL_GL_SetSwapInterval(0);
        {
            const bm::bench::PlainOffscreenFrame frame(800, 600);
            run(window, frame);
        }
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// Bare idle-loop iterations of `Frame`, warmed up first.
template <void (*Frame)(SDL_Window*, const bm::bench::PlainOffscreenFrame&)>
void IdleLoopIterations(benchmark::State& state) {
    WithBareFrame(state, [&state](SDL_Window* window, const bm::bench::PlainOffscreenFrame& frame) {
        bm::bench::WarmUp(state, [&] { Frame(window, frame); });
        for (auto _ : state)
            Frame(window, frame);
    });
}

// Drains the events, clears the off-screen target, copies it flipped to the
// window and swaps: the device's empty frame, written plainly.
void BareFrame(SDL_Window* window, const bm::bench::PlainOffscreenFrame& frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    frame.ClearBlitAndSwap(window, 0.0f, 0.0f, 0.0f, 0.0f);
}

// The same work written plainly against SDL and GL the way the device makes
// a frame: drain the events, clear an off-screen 800x600 target, copy it
// flipped to the window and swap.
void BM_IdleLoopIteration_BareSdlGl(benchmark::State& state) {
    IdleLoopIterations<BareFrame>(state);
}
BENCHMARK(BM_IdleLoopIteration_BareSdlGl)->UseRealTime();

// The front end's idle frame is one whole clear, which the device shows by
// clearing the window instead of copying its back buffer. The device's frame
// from before it held a lone whole clear of a back buffer without storage,
// written plainly: drain the events, clear the off-screen target, clear the
// window with the same colour, swap and wait for the clears.
void BareClearedFrame(SDL_Window* window, const bm::bench::PlainOffscreenFrame& frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    frame.ClearBothAndSwap(window, 0.0f, 0.0f, 0.0f, 0.0f);
    glFinish();
}

void BM_IdleLoopIteration_BareSdlGlOffscreenClear(benchmark::State& state) {
    IdleLoopIterations<BareClearedFrame>(state);
}
BENCHMARK(BM_IdleLoopIteration_BareSdlGlOffscreenClear)->UseRealTime();

// The plainest idle loop: drain the events, clear the window's own
// framebuffer, swap. Since the device holds a lone whole clear of a back
// buffer that has no storage, this is the work of the game's idle frame
// (the off-screen target stays untouched, and neither waits for the GL).
void BareWindowClearFrame(SDL_Window* window, const bm::bench::PlainOffscreenFrame&) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
}

// The same, then waiting for the clear: without a wait the software driver
// never carries a clear of the window out (the copy of the loops above makes
// them wait for it).
void BareWindowClearWaitFrame(SDL_Window* window, const bm::bench::PlainOffscreenFrame& frame) {
    BareWindowClearFrame(window, frame);
    glFinish();
}

void BM_IdleLoopIteration_BareSdlGlClearSwap(benchmark::State& state) {
    IdleLoopIterations<BareWindowClearFrame>(state);
}
BENCHMARK(BM_IdleLoopIteration_BareSdlGlClearSwap)->UseRealTime();

void BM_IdleLoopIteration_BareSdlGlClearSwapWait(benchmark::State& state) {
    IdleLoopIterations<BareWindowClearWaitFrame>(state);
}
BENCHMARK(BM_IdleLoopIteration_BareSdlGlClearSwapWait)->UseRealTime();

// The share of a core that the idle main loop takes: each iteration runs
// the loop for 60 frames and reports the processor time of the whole process
// over the wall time ("cpu_share", 1 = one core). The game's loop is paced
// as in the game (no display here: the frame cap of 60 per second); the
// same loop unpaced is what an idle front end took before; the floors are
// frames written plainly against SDL and GL with a plain sleep to the next
// 60th of a second: the same work as the game's idle frame (drain the
// events, clear the window, swap), and the frames the device made before
// (an off-screen target cleared, then the window cleared with it, or the
// target copied flipped to the window as for a frame with draws; swap). The
// frames of all of them are warmed up untimed first.
constexpr int kShareFrames = 60;

template <typename Frame>
void MeasureCpuShare(benchmark::State& state, Frame frame) {
    bm::bench::WarmUp(state, frame);
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const double wallStart = bm::PreciseSeconds();
        for (int i = 0; i < kShareFrames; ++i)
            frame();
        const double seconds = bm::PreciseSeconds() - wallStart;
        cpu += ProcessCpuSeconds() - cpuStart;
        wall += seconds;
        state.SetIterationTime(seconds / kShareFrames);
    }
    state.counters["cpu_share"] = wall > 0.0 ? cpu / wall : 0.0;
}

void BM_IdleLoopCpuShare_Game(benchmark::State& state) {
    WithGameFrontEnd(state, bm::SystemClock(), [&state](bm::FrontEnd& frontEnd) {
        MeasureCpuShare(state, [&frontEnd] { benchmark::DoNotOptimize(frontEnd.RunFrame()); });
    });
}
BENCHMARK(BM_IdleLoopCpuShare_Game)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleLoopCpuShare_GameUnpaced(benchmark::State& state) {
    NoWaitClock clock;
    WithGameFrontEnd(state, clock, [&state](bm::FrontEnd& frontEnd) {
        MeasureCpuShare(state, [&frontEnd] { benchmark::DoNotOptimize(frontEnd.RunFrame()); });
    });
}
BENCHMARK(BM_IdleLoopCpuShare_GameUnpaced)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A bare frame paced by a plain sleep to the next 60th of a second.
template <typename Frame>
void MeasurePacedBareShare(benchmark::State& state, Frame bareFrame) {
    WithBareFrame(state,
                  [&state, &bareFrame](SDL_Window* window, const bm::bench::PlainOffscreenFrame& frame) {
                      double deadline = -1.0;
                      MeasureCpuShare(state, [&] {
                          bareFrame(window, frame);
                          const double now = bm::PreciseSeconds();
                          if (deadline < 0.0 || now >= deadline) {
                              deadline = now + 1.0 / 60.0;
                          } else {
                              SDL_Delay(static_cast<Uint32>(std::ceil((deadline - now) * 1000.0)));
                              deadline += 1.0 / 60.0;
                          }
                      });
                  });
}

void BM_IdleLoopCpuShare_BareSdlGl(benchmark::State& state) {
    MeasurePacedBareShare(state, BareFrame);
}
BENCHMARK(BM_IdleLoopCpuShare_BareSdlGl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same with the frame the device showed for the front end's idle frame
// before it held the lone clear (see BareClearedFrame).
void BM_IdleLoopCpuShare_BareSdlGlOffscreenClear(benchmark::State& state) {
    MeasurePacedBareShare(state, BareClearedFrame);
}
BENCHMARK(BM_IdleLoopCpuShare_BareSdlGlOffscreenClear)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same with the game's idle frame's work (see BareWindowClearFrame).
void BM_IdleLoopCpuShare_BareSdlGlClearSwap(benchmark::State& state) {
    MeasurePacedBareShare(state, BareWindowClearFrame);
}
BENCHMARK(BM_IdleLoopCpuShare_BareSdlGlClearSwap)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
