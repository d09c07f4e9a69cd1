#pragma once
// Skid marks: the dark quads that sliding wheels leave on the ground. Each
// wheel lays one quad at a time in its SkidBuilder (the car's wheel update
// starts, stretches and finishes it); AddSkidMark stores a finished quad in
// a ring of 4096 that overwrites its oldest mark when full and hands it to
// the replay recorder, which builds a SkidRecord of it. The render pass
// draws the ring and the quads still being laid (passes).
//
// Positions are game units, times seconds of the race clock.
//
// Main thread only; the race load empties the ring (ResetEffectPools).

#include <cstdint>

#include "effects/effect_step.h"

namespace bm {

inline constexpr int32_t kSkidMarkCapacity = 4096;
inline constexpr int32_t kSkidBuildersPerCar = 4;

// One corner of a quad: its position and ARGB colour (opacity in alpha).
struct SkidCorner {
    float position[3] = {};
    uint32_t colour = 0;
};

// One quad. Corners 0 and 1 are the start edge, 2 and 3 the end edge;
// corners 0 and 3 lie on one side of the wheel's path, 1 and 2 on the other.
struct SkidMark {
    SkidCorner corners[4];
    float time = 0.0f;  // (race clock when stored + race clock when started) / 2
};

// The quad one wheel is laying.
enum SkidBuilderState : uint16_t {
    kSkidIdle = 0,
    kSkidStarted = 1,  // the start point is known
    kSkidLaying = 2,   // a quad is being laid
};
struct SkidBuilder {
    uint16_t state = kSkidIdle;
    int16_t surface = 0;         // the surface of the start point
    SkidMark mark;               // the quad being laid
    float direction[3] = {};     // the last segment direction
    float start[3] = {};         // the segment's start point
    float startTime = 0.0f;      // race clock when the quad was started
    float groundNormal[3] = {};  // the ground normal at the start
};

// The ring.
struct SkidMarkRing {
    SkidMark marks[kSkidMarkCapacity];
    int32_t fillCount = 0;    // 0 ... 4096
    int32_t writeCursor = 0;  // the next slot overwritten once the ring is full
    int32_t total = 0;        // marks stored since the race load
};
extern SkidMarkRing SkidMarks;

// Stores the builder's quad (when it is laying one and its start and end
// colours are not both transparent black) and leaves the builder idle; the
// stored mark is stamped with the moment's race clock and handed to its
// recorder.
void AddSkidMark(SkidBuilder& builder, const EffectMoment& at);

// Empties the ring and its counters (race load).
void ResetSkidMarks();
// A restart of the race: every stored mark's time becomes 0, so the marks
// of the first run also show in replays of the new one.
void ResetSkidMarkTimes();

// The replay's record of a stored mark, 36 bytes little-endian:
//   0  f32     race clock when stored
//   4  f32     the quad's start time
//   8  3 x i32 corner 0 in 1/16 unit (floor(16 v + 0.5), saturated)
//   20 3 x i16 corner 3 minus corner 0
//   26 3 x i8  corner 1 minus corner 0, the low bytes subtracted
//   29 3 x i8  corner 2 minus corner 3, the low bytes subtracted
//   32 u32     per byte: the high nibble of corner 0's colour byte, then
//              (low nibble) the high nibble of corner 3's
inline constexpr int32_t kSkidRecordSize = 36;
struct SkidRecord {
    uint8_t bytes[kSkidRecordSize] = {};
};
SkidRecord BuildSkidRecord(const SkidMark& mark, float storedTime, float startTime);

}  // namespace bm
