#pragma once
// Clocks of the program: a millisecond counter that wraps like a 32-bit
// counter (callers subtract with unsigned arithmetic), a high-resolution
// counter in seconds, and sleeping.

#include <cstdint>

namespace bm {

// Milliseconds since an arbitrary start, modulo 2^32.
uint32_t MillisecondClock();

// Seconds since an arbitrary start, at the best resolution available.
double PreciseSeconds();

void SleepMilliseconds(uint32_t ms);

// A clock to pace work by, handed to code that waits for time to pass (the
// video player, the frame pacing of the main loop). The program uses the
// machine's; tests hand in their own, on which time passes only when the
// code under test sleeps, so they never depend on the speed of the machine.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since an arbitrary start.
    virtual double Seconds() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// The machine's clock: PreciseSeconds and SleepMilliseconds. Any thread.
Clock& SystemClock();

// Test seam: added to every MillisecondClock value (to test the wrap).
void SetMillisecondClockOffsetForTesting(uint32_t offset);

}  // namespace bm
