#include "platform/random.h"

#include <cmath>

#include "platform/clock.h"

namespace bm {
namespace {

std::atomic<uint32_t> g_simpleState{kSimpleRandomStart};

// The process-wide multiply-with-carry state packed into one word (x in the
// low half, carry in the high half) so that a step is one compare-and-swap.
constexpr uint64_t Pack(MwcState s) {
    return static_cast<uint64_t>(s.x) | (static_cast<uint64_t>(s.carry) << 32);
}
constexpr MwcState Unpack(uint64_t packed) {
    return MwcState{static_cast<uint32_t>(packed), static_cast<uint32_t>(packed >> 32)};
}

std::atomic<uint64_t> g_mwcState{Pack(MwcState{})};

constexpr uint32_t kMwcMultiplier = 18782;
constexpr int32_t kBatch = 256;

constexpr uint32_t Low24(uint32_t x) {
    return x & 0xFFFFFFu;
}

// Takes count steps (count <= kBatch) on the process-wide state and stores the
// low 24 bits of each new x in values. The steps are taken on a local copy and
// published with one compare-and-swap; when another thread drew meanwhile the
// batch is taken again from the new state.
void DrawBatch(uint32_t* values, int32_t count) {
    uint64_t expected = g_mwcState.load(std::memory_order_relaxed);
    for (;;) {
        MwcState local = Unpack(expected);
        for (int32_t i = 0; i < count; ++i)
            values[i] = Low24(MwcStep(local));
        if (g_mwcState.compare_exchange_weak(expected, Pack(local), std::memory_order_relaxed)) return;
    }
}

}  // namespace

uint32_t SimpleRandomStep() {
    uint32_t old = g_simpleState.load(std::memory_order_relaxed);
    uint32_t next;
    do {
        next = old * kSimpleRandomMultiplier;
    } while (!g_simpleState.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return next;
}

uint32_t SimpleRandom() {
    return SimpleRandomStep() >> 8;
}

float SimpleRandomFloat() {
    return static_cast<float>(SimpleRandom()) * 0x1p-24f;
}

std::atomic<uint32_t>& SimpleRandomState() {
    return g_simpleState;
}

void StirSimpleRandom(uint32_t milliseconds) {
    const int32_t n = static_cast<int32_t>(milliseconds & 63u) - 1;
    for (int32_t i = 0; i < n; ++i)
        SimpleRandomStep();
}

void StirSimpleRandomFromClock() {
    StirSimpleRandom(MillisecondClock());
}

uint32_t MwcStep(MwcState& state) {
    const uint64_t t = static_cast<uint64_t>(kMwcMultiplier) * state.x + state.carry;
    uint32_t carry = static_cast<uint32_t>(t >> 32);
    const uint32_t low = static_cast<uint32_t>(t);
    uint32_t s = low + carry;
    const bool carried = s < low;
    if (carried || s == 0xFFFFFFFFu) {
        s += 1;
        carry += 1;
    }
    state.x = 0xFFFFFFFEu - s;
    state.carry = carry;
    return state.x;
}

MwcState GetRandomState() {
    return Unpack(g_mwcState.load(std::memory_order_relaxed));
}

void SetRandomState(MwcState state) {
    g_mwcState.store(Pack(state), std::memory_order_relaxed);
}

float MapRandomFloat(float a, float b, uint32_t v) {
    const float unit = static_cast<float>(Low24(v)) * 0x1p-24f;
    const float r = a + (b - a) * unit;
    // a + (b - a) * (1 - 2^-24) can round onto b (or, when b - a itself
    // rounds up, past it); the bound is never handed out.
    const bool reachedBound = a < b ? r >= b : (a > b && r <= b);
    return reachedBound ? std::nextafter(b, a) : r;
}

float RandomFloat(float a, float b) {
    uint32_t v;
    DrawBatch(&v, 1);
    return MapRandomFloat(a, b, v);
}

uint32_t Random() {
    uint32_t v;
    DrawBatch(&v, 1);
    return v;
}

void FillRandomSignedFloats(float* out, int32_t n) {
    if (out == nullptr) return;
    uint32_t values[kBatch];
    while (n > 0) {
        const int32_t count = n < kBatch ? n : kBatch;
        DrawBatch(values, count);
        for (int32_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(values[i]) * 0x1p-23f - 1.0f;
        out += count;
        n -= count;
    }
}

void FillRandomFloats(MwcState& state, float* out, int32_t n) {
    if (out == nullptr) return;
    uint32_t values[kBatch];
    while (n > 0) {
        const int32_t count = n < kBatch ? n : kBatch;
        for (int32_t i = 0; i < count; ++i)
            values[i] = Low24(MwcStep(state));
        for (int32_t i = 0; i < count; ++i)
            out[i] = static_cast<float>(values[i]) * 0x1p-24f;
        out += count;
        n -= count;
    }
}

}  // namespace bm
