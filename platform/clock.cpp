/*
 * Reads the monotonic clock, so setting the wall clock never makes time jump, and wraps the same
 * functions in the Clock interface.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>

namespace bm {
namespace {
std::atomic<uint32_t> g_offset{0};
}

uint32_t MillisecondClock() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms =
        static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits and the unsigned sum wraps: 4294967295 ms plus an offset of 2
    // gives 1.
    return static_cast<uint32_t>(ms) + g_offset.load(std::memory_order_relaxed);
}

double PreciseSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void SleepMilliseconds(uint32_t ms) {
    timespec req{static_cast<time_t>(ms / 1000u), static_cast<long>(ms % 1000u) * 1000000L};
    // nanosleep writes the unslept time back into req, so a sleep interrupted by a signal
    // continues with the remainder.
    while (nanosleep(&req, &req) != 0 && errno == EINTR) {
    }
}

namespace {
class MachineTime final : public Clock {
public:
    double Seconds() override { return PreciseSeconds(); }
    void Sleep(uint32_t ms) override { SleepMilliseconds(ms); }
};
}  // namespace

Clock& SystemClock() {
    static MachineTime clock;
    return clock;
}

void SetMillisecondClockOffsetForTesting(uint32_t offset) {
    g_offset.store(offset, std::memory_order_relaxed);
}

}  // namespace bm
