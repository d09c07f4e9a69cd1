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

// Test seam: added to every MillisecondClock value (to test the wrap).
void SetMillisecondClockOffsetForTesting(uint32_t offset);

}  // namespace bm
