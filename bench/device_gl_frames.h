#pragma once
// The game's side of the GL frame benchmarks that draw through the device
// layer: each frame runs the pass, commits the device's state and waits for
// the GL (glFinish); the frames are warmed up untimed (gl_warm_up.h), then
// timed. What the backend did in the last frame is returned for the
// benchmark's counters and checks.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdint>

#include "bench/gl_warm_up.h"
#include "gfx/gl/gl_backend.h"
#include "gfx/render_device.h"

namespace bm::bench {

struct GlFrameWork {
    uint64_t draws = 0;
    uint64_t uploadBytes = 0;
};

template <typename Pass>
GlFrameWork RunDeviceGlFrames(benchmark::State& state, Pass&& pass) {
    const GlBackendStats* stats = GetGlBackendStats(CurrentRenderDevice->backend());
    GlFrameWork last;
    auto frame = [&] {
        const uint64_t draws = stats->draws;
        const uint64_t uploaded = stats->uploadBytes;
        pass();
        CurrentRenderDevice->CommitState();
        glFinish();
        last.draws = stats->draws - draws;
        last.uploadBytes = stats->uploadBytes - uploaded;
    };
    WarmUp(state, frame);
    for (auto _ : state)
        frame();
    return last;
}

}  // namespace bm::bench
