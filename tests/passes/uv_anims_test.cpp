/*
 * Checks how a texture animation's phase advances with time and which matrices follow from it. A
 * record is built from raw words, advanced by seconds, and read back as a phase or as a matrix.
 * The mode picks scrolling along u or v, turning, or a flip-book; flag bit 1 lets the first matrix
 * move and bit 2 the second.
 */
#include "passes/uv_anims.h"

#include <gtest/gtest.h>

#include <vector>

#include "world/scenario.h"

namespace bm {
namespace {

using namespace uv_anim_field;

UvAnim Anim(int32_t mode, uint32_t flags, int32_t period, int32_t interval = 0, int32_t steps = 8,
            int32_t columns = 4, int32_t rows = 4) {
    UvAnim r;
    InitUvAnim(r);
    // The fields are 32-bit words, so signed arguments are stored by their bit pattern and a
    // negative count survives for the damaged cases. Period and interval are in milliseconds.
    r.fields[kMode] = static_cast<uint32_t>(mode);
    r.fields[kFlags] = flags;
    r.fields[kPeriod] = static_cast<uint32_t>(period);
    r.fields[kStepInterval] = static_cast<uint32_t>(interval);
    r.fields[kStepCount] = static_cast<uint32_t>(steps);
    r.fields[kColumns] = static_cast<uint32_t>(columns);
    r.fields[kRows] = static_cast<uint32_t>(rows);
    return r;
}

std::vector<float> Matrix(const UvAnim& r, int which) {
    float m[8];
    UvAnimMatrix(r, which, m);
    // Drops the fourth value of each row, so index 2 of the result is the offset in u and index 5
    // the offset in v.
    return {m[0], m[1], m[2], m[4], m[5], m[6]};
}

void Advance(UvAnim& r, float seconds, int frames) {
    for (int k = 0; k < frames; ++k)
        AdvanceUvAnim(r, seconds / static_cast<float>(frames));
}

TEST(UvAnims, TheFiveCases) {
    // Scroll along u: half the period gives 0.5, the whole period 0 again.
    UvAnim scroll = Anim(0, 1, 5000);
    Advance(scroll, 2.5f, 1);
    EXPECT_NEAR(Matrix(scroll, 0)[2], 0.5f, 1e-6);
    Advance(scroll, 2.5f, 1);
    EXPECT_NEAR(Matrix(scroll, 0)[2], 0.0f, 1e-6);

    // Steps: every second the phase moves by 1/8 within 1/8 s, then holds.
    UvAnim steps = Anim(1, 2, 1000, 1000, 8);
    std::vector<float> phases;
    for (int k = 0; k < 8; ++k) {
        // Twenty frames of 25 ms: the move takes the first five, so the sample is taken during the
        // hold. The eighth sample is expected at 1.0, not wrapped to 0.
        Advance(steps, 0.5f, 20);
        phases.push_back(steps.Float(kPhase));
        Advance(steps, 0.5f, 20);
    }
    for (int k = 0; k < 8; ++k)
        EXPECT_NEAR(phases[static_cast<size_t>(k)], 0.125f * static_cast<float>(k + 1), 1e-4) << k;
    EXPECT_NEAR(Matrix(steps, 1)[5], steps.Float(kPhase), 1e-6) << "mode 1 moves v";

    // Flip-book of 4 x 4 at phase 0.3: frame 4, column 0, row 1.
    UvAnim book = Anim(3, 3, 10000);
    Advance(book, 3.0f, 1);
    // 0.3 of 16 frames is 4.8, cut to frame 4. The scale stays 1; only the offset of one row, 1/4,
    // appears.
    EXPECT_EQ(Matrix(book, 0), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.25f}));
    EXPECT_EQ(Matrix(book, 1), Matrix(book, 0));

    // Turning at phase 0.25: a quarter turn about the centre.
    UvAnim turn = Anim(2, 1, 4000);
    Advance(turn, 1.0f, 1);
    const std::vector<float> m = Matrix(turn, 0);
    // This maps (u, v) to (v, 1 - u), which leaves the centre (0.5, 0.5) where it is.
    const std::vector<float> expected = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 1.0f};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_NEAR(m[k], expected[k], 1e-6) << k;

    // Without flags the phase moves and the matrices stay.
    UvAnim quiet = Anim(0, 0, 1000);
    const std::vector<float> before = Matrix(quiet, 0);
    Advance(quiet, 0.3f, 1);
    EXPECT_NEAR(quiet.Float(kPhase), 0.3f, 1e-6);
    EXPECT_EQ(Matrix(quiet, 0), before);
    EXPECT_EQ(Matrix(quiet, 1), before);
}

TEST(UvAnims, RecordZeroNeverMovesAndDamagedValuesAreHarmless) {
    ResetScenarioStateForTesting();
    // Its flags and period would move it like record 1, so a phase of 0 shows that the update
    // skips the record.
    Scenario.UvAnims[0] = Anim(0, 3, 1000);
    Scenario.UvAnims[1] = Anim(0, 1, 1000);
    Scenario.UvAnims[2] = Anim(3, 1, 1000, 0, 8, 0, 4);                // no columns: no matrix
    // This record has no expectation of its own; the update just has to get through it.
    Scenario.UvAnims[3] = Anim(3, 1, 1000, 0, 8, -2147483647 - 1, 3);  // a damaged column count
    UpdateUvAnims(0.25f);
    EXPECT_EQ(Scenario.UvAnims[0].Float(kPhase), 0.0f);
    EXPECT_NEAR(Scenario.UvAnims[1].Float(kPhase), 0.25f, 1e-6);
    EXPECT_EQ(Matrix(Scenario.UvAnims[2], 0), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}));
    ResetScenarioStateForTesting();
}

}  // namespace
}  // namespace bm
