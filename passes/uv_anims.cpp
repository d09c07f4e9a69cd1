/*
 * Turns elapsed time into texture matrices. A phase between 0 and 1 moves forward, evenly or in
 * timed steps, and the record's mode makes a scroll, a rotation or a flip-book offset of it.
 * UpdateUvAnims sends the scenario's records through AdvanceUvAnim; phase, timers and matrices all
 * stay in the record's own fields, and UvAnimMatrix copies a matrix out for the caller.
 */
#include "passes/uv_anims.h"

#include <cmath>
#include <cstdint>

#include "world/scenario.h"

namespace bm {
namespace {

using namespace uv_anim_field;

int32_t Int(const UvAnim& r, int field) {
    return static_cast<int32_t>(r.fields[static_cast<size_t>(field)]);
}

float Fraction(float x) {
    return x - std::floor(x);
}

void WriteMatrix(UvAnim& r, int first, const float rows[6]) {
    r.SetFloat(first + 0, rows[0]);
    r.SetFloat(first + 1, rows[1]);
    r.SetFloat(first + 2, rows[2]);
    r.SetFloat(first + 3, 0.0f);
    r.SetFloat(first + 4, rows[3]);
    r.SetFloat(first + 5, rows[4]);
    r.SetFloat(first + 6, rows[5]);
    r.SetFloat(first + 7, 0.0f);
}

}  // namespace

void AdvanceUvAnim(UvAnim& r, float dt) {
    const int32_t interval = Int(r, kStepInterval);
    const int32_t steps = Int(r, kStepCount);
    const bool stepped = interval != 0 && steps != 0;
    float phase = r.Float(kPhase);
    float remaining = r.Float(kRemainingStep);
    if (stepped) {
        // A timer of 1 lasts one interval: with an interval of 500 ms and dt 0.1 s it loses 0.2
        // per call.
        float timer = r.Float(kStepTimer) - dt * 1000.0f / static_cast<float>(interval);
        if (timer < 0.0f) {
            const float next = r.Float(kNextStepStart);
            remaining = 1.0f / static_cast<float>(steps);
            // A new step starts at its planned phase, so a step that had not finished moving does
            // not shift the later ones.
            phase = next;
            r.SetFloat(kNextStepStart, Fraction(next + 1.0f / static_cast<float>(steps)));
            timer = 1.0f;
        }
        r.SetFloat(kStepTimer, timer);
    }
    const int32_t period = Int(r, kPeriod);
    float d = period != 0 ? 1000.0f / static_cast<float>(period) * dt : 0.0f;
    if (stepped) {
        // The movement stops at the end of the step. With 4 steps, a 500 ms interval and a 1000 ms
        // period the phase covers 0.25 in 250 ms, then rests until the timer runs out.
        d = std::fmin(d, remaining);
        remaining -= d;
        r.SetFloat(kRemainingStep, remaining);
    }
    phase = Fraction(phase + d);
    r.SetFloat(kPhase, phase);

    const uint32_t flags = r.fields[kFlags];
    // The phase is already stored, so a record that writes no matrix still keeps time.
    if ((flags & 3u) == 0) return;
    float m[6];
    switch (Int(r, kMode)) {
        case 0:
            m[0] = 1.0f, m[1] = 0.0f, m[2] = phase, m[3] = 0.0f, m[4] = 1.0f, m[5] = 0.0f;
            break;
        case 1:
            m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f, m[3] = 0.0f, m[4] = 1.0f, m[5] = phase;
            break;
        case 2: {
            const float angle = 6.2831855f * phase;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            // The offsets hold the point (0.5, 0.5) in place: at phase 0.25, c is 0 and s is 1,
            // and its u becomes 0 + 0.5 + 0 = 0.5.
            m[0] = c, m[1] = s, m[2] = 0.5f - 0.5f * c - 0.5f * s;
            m[3] = -s, m[4] = c, m[5] = 0.5f + 0.5f * s - 0.5f * c;
            break;
        }
        case 3: {
            const int32_t columns = Int(r, kColumns);
            const int32_t rows = Int(r, kRows);
            if (columns == 0 || rows == 0) return;
            // The frame number in 64 bits: a file's column and row counts are
            // any 32-bit values.
            const auto frame = static_cast<int64_t>(std::floor(
                static_cast<double>(phase) * static_cast<double>(columns) * static_cast<double>(rows)));
            // With 4 columns, 2 rows and phase 0.6 the frame is floor(4.8) = 4, which is column 0,
            // row 1 and the offset (0, 0.5).
            const int64_t column = frame % columns;
            const int64_t row = frame / columns;
            m[0] = 1.0f, m[1] = 0.0f, m[2] = static_cast<float>(column) / static_cast<float>(columns);
            m[3] = 0.0f, m[4] = 1.0f, m[5] = static_cast<float>(row) / static_cast<float>(rows);
            break;
        }
        default:
            return;
    }
    if ((flags & 1u) != 0) WriteMatrix(r, kMatrix1, m);
    if ((flags & 2u) != 0) WriteMatrix(r, kMatrix2, m);
}

void UpdateUvAnims(float dt) {
    for (int i = 1; i < kUvAnimCount; ++i)
        AdvanceUvAnim(Scenario.UvAnims[i], dt);
}

void UvAnimMatrix(const UvAnim& record, int which, float out[8]) {
    const int first = which == 0 ? kMatrix1 : kMatrix2;
    for (int k = 0; k < 8; ++k)
        out[k] = record.Float(first + k);
}

}  // namespace bm
