#pragma once
// The texture animations of the level's materials: each of the scenario's
// 16 UvAnim records (world/scenario_tables.h) turns a phase into two 2 x 3
// texture matrices that the level pass hands to its programs as "TexMat1"
// and "TexMat2". Records 1 to 15 are advanced once per race frame; record 0
// is never advanced (the record of materials without animation).
//
// Fields of a record, by number: 16 mode (0 scroll along u, 1 along v, 2
// turn about the texture centre, 3 flip-book), 18 flags (bit 0 writes
// matrix 1, bit 1 matrix 2), 19 period (ms), 20 step interval (ms), 21 step
// count, 24 and 25 flip-book columns and rows (integers); 26 phase, 27 step
// timer, 28 next step start, 29 remaining step (floats); 51 to 58 matrix 1
// and 59 to 66 matrix 2, each two rows of four floats (a, b, c, 0) and
// (d, e, f, 0) mapping (u, v) to (a u + b v + c, d u + e v + f).
//
// Thread rule: main thread (the race frame); the scenario load refills the
// records on the loading thread while no race runs.

#include "world/scenario_tables.h"

namespace bm {

namespace uv_anim_field {
inline constexpr int kMode = 16;
inline constexpr int kFlags = 18;
inline constexpr int kPeriod = 19;
inline constexpr int kStepInterval = 20;
inline constexpr int kStepCount = 21;
inline constexpr int kColumns = 24;
inline constexpr int kRows = 25;
inline constexpr int kPhase = 26;
inline constexpr int kStepTimer = 27;
inline constexpr int kNextStepStart = 28;
inline constexpr int kRemainingStep = 29;
inline constexpr int kMatrix1 = 51;
inline constexpr int kMatrix2 = 59;
}  // namespace uv_anim_field

// Advances one record by dt seconds and writes its matrices.
void AdvanceUvAnim(UvAnim& record, float dt);

// Advances records 1 to 15 of the scenario by dt seconds (the frame time).
void UpdateUvAnims(float dt);

// The eight floats (two rows) of a record's first or second matrix.
void UvAnimMatrix(const UvAnim& record, int which, float out[8]);

}  // namespace bm
