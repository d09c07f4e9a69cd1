// The video player on OpenGL (Mesa's llvmpipe when headless): a 60-s clip of
// 1280 x 720 WMV2 at 25 pictures per second, without sound (paced by the wall
// clock), on a 1280 x 720 window. Counters: pictures shown and dropped of the
// 1,500, and the play time in seconds (the clip's length is the floor).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "audio/video_player.h"
#include "bench/game_graphics.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/gl/gl_window.h"
#include "platform/config.h"
#include "platform/window/window_system.h"
#include "render/render_frame.h"
#include "tests/support/media_writers.h"
#include "tests/support/temp_dir.h"

namespace bm::bench {
namespace {

void BM_VideoMinuteAt720p(benchmark::State& state) {
    test::TempDir dir;
    test::VideoClip clip;
    clip.width = 1280;
    clip.height = 720;
    clip.seconds = 60.0;
    clip.bitRate = 4000000;
    clip.fill = [](int32_t frame, uint32_t* argb, int32_t width, int32_t height) {
        // A moving gradient, so every picture differs.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                argb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    0xFF000000u | static_cast<uint32_t>(((x + frame * 8) & 0xFF) << 16) |
                    static_cast<uint32_t>(((y + frame * 4) & 0xFF) << 8) |
                    static_cast<uint32_t>(frame & 0xFF);
    };
    const std::string path = dir.Write("minute.wmv", test::WriteWmvFile(clip));
    ResetConfigForTesting();
    Config.Xres = 1280;
    Config.Yres = 720;
    Config.Windowed = true;
    std::unique_ptr<GlWindow> window = GlWindow::Create(1280, 720);
    std::unique_ptr<RenderBackend> backend = window ? CreateGlBackend(window->window()) : nullptr;
    NoWindows windows;
    if (!backend || !LoadStdTextures(std::move(backend), windows)) {
        state.SkipWithError("no OpenGL");
        return;
    }
    for (int i = 0; i < 2; ++i) {
        BeginFrame();
        PresentFrame();
    }
    for (auto _ : state) {
        if (!PlayVideo(path)) state.SkipWithError("the clip did not play");
    }
    const VideoStatistics& stats = LastVideoStatistics();
    state.counters["shown"] = stats.picturesShown;
    state.counters["dropped"] = stats.picturesDropped;
    state.counters["seconds"] = stats.seconds;
    ShutdownGraphics();
}
BENCHMARK(BM_VideoMinuteAt720p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace bm::bench
