#pragma once
// GL drivers compile a program for the states it is drawn with at its first
// draw, not at its link: on the software renderer a frame that meets its
// programs for the first time takes many times a steady frame. The GL
// benchmarks therefore draw their frame kWarmUpFrames times untimed before
// they time it, and report the first of those frames on its own (the counter
// "first_frame_ms": a start-up cost, paid once).

#include <benchmark/benchmark.h>

#include <chrono>

namespace bm::bench {

inline constexpr int kWarmUpFrames = 2;

// Draws the frame kWarmUpFrames times; the first one's time goes to the
// counter "first_frame_ms".
template <typename Frame>
void WarmUp(benchmark::State& state, Frame&& frame) {
    for (int i = 0; i < kWarmUpFrames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        if (i == 0) {
            state.counters["first_frame_ms"] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
}

}  // namespace bm::bench
