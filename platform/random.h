#pragma once
// The two process-wide pseudo-random generators of the game.
//
// SimpleRandom: a 32-bit multiplicative congruential generator (state starts
// at 7, each step multiplies it by 52137 modulo 2^32) with 24-bit results
// (bits 8 to 31 of the new state). It is the everyday generator: traffic,
// AI variation, effects, debris, car loading. Code that needs the raw step
// (for instance other bits of the state) uses SimpleRandomStep, which
// takes the same step on the same state, so all uses share one sequence.
//
// The multiply-with-carry generator: lag-1 complementary multiply-with-carry
// with the multiplier 18782 and the base 2^32 - 1; the process-wide state
// starts at {x 0, carry 362436}. It serves RandomFloat and the bulk fills.
//
// Both process-wide states are drawn from by the main thread and the race
// loading thread. Every step is one atomic compare-and-swap, so concurrent
// draws never lose a step or hand out the same value twice: together the
// threads walk exactly the documented sequence, only the split between them
// depends on timing.

#include <atomic>
#include <cstdint>

namespace bm {

inline constexpr uint32_t kSimpleRandomStart = 7;
inline constexpr uint32_t kSimpleRandomMultiplier = 52137;

// One step of the process-wide state; returns the new 32-bit state.
uint32_t SimpleRandomStep();

// One step; the 24-bit result 0 ... 16777215 (the new state shifted right by 8).
uint32_t SimpleRandom();

// One step; the 24-bit result times 2^-24, in [0, 1).
float SimpleRandomFloat();

// The process-wide state itself (for tests and for saving it; draws go
// through the functions above).
std::atomic<uint32_t>& SimpleRandomState();

// The start-up stir: n = (milliseconds AND 63) - 1; when n > 0 the state is
// multiplied by 52137 n times, so one of 63 states follows the start state.
void StirSimpleRandom(uint32_t milliseconds);

// The stir with the millisecond clock, as the game main calls it at start.
void StirSimpleRandomFromClock();

struct MwcState {
    uint32_t x = 0;
    uint32_t carry = 362436;
    bool operator==(const MwcState&) const = default;
};

// One multiply-with-carry step on a caller-owned state; returns the new x.
uint32_t MwcStep(MwcState& state);

// The process-wide multiply-with-carry state (a snapshot), and a way to set
// it (tests).
MwcState GetRandomState();
void SetRandomState(MwcState state);

// The value of RandomFloat for the 24-bit draw v: a + (b - a) * v * 2^-24,
// computed in single precision. When that rounds onto b (possible for the
// largest draws), the float next to b towards a is returned instead, so the
// result lies in [a, b) for a < b and in (b, a] for a > b; a == b gives a.
float MapRandomFloat(float a, float b, uint32_t v);

// One step of the process-wide state; a float in [a, b) (see MapRandomFloat).
float RandomFloat(float a, float b);

// One step of the process-wide state; its 24-bit value (the low 24 bits of
// the new x), the value RandomFloat maps.
uint32_t Random();

// Fills n floats with values in [-1, 1) (v * 2^-23 - 1) from the process-wide
// state, in batches of at most 256 steps; nothing when n <= 0. The state ends
// exactly as n single steps would leave it.
void FillRandomSignedFloats(float* out, int32_t n);

// Fills n floats with values in [0, 1) (v * 2^-24) from the given state, in
// batches of at most 256; nothing when n <= 0.
void FillRandomFloats(MwcState& state, float* out, int32_t n);

}  // namespace bm
