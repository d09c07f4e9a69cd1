#pragma once
// A clock for tests: time stands still until the code under test sleeps on
// it (each sleep moves it on by the time asked for) or the test moves it.
// Any thread may read it, sleep on it or move it.

#include <atomic>
#include <cstdint>

#include "platform/clock.h"

namespace bm::test {

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 100.0) : microseconds_(static_cast<int64_t>(start * 1e6)) {}

    double Seconds() override { return static_cast<double>(microseconds_.load()) * 1e-6; }
    void Sleep(uint32_t ms) override {
        sleeps_.fetch_add(1);
        microseconds_.fetch_add(int64_t{ms} * 1000);
    }

    void Advance(double seconds) { microseconds_.fetch_add(static_cast<int64_t>(seconds * 1e6)); }
    // How often the code under test slept.
    int64_t Sleeps() const { return sleeps_.load(); }

private:
    std::atomic<int64_t> microseconds_;
    std::atomic<int64_t> sleeps_{0};
};

}  // namespace bm::test
