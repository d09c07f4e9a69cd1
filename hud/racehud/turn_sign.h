#pragma once
// The turn sign of the race HUD pass: the sign that announces the curve
// ahead of the player's car (its grade: gentle, medium, sharp, S-bend) or
// warns that the car drives the wrong way, with the alpha it fades in and
// out by, and the driving-line lights it switches on for the car along the
// curve. A segment of the track roads carries a sign when it has a curve
// grade; the sign refers to the segment's next big-curve apex, and the
// apex's index is the sign's id that the light groups' ranges of segments
// are matched against.
//
// Main thread.

#include <cstdint>

namespace bm {

struct TrackRoads;

inline constexpr int32_t kWrongWaySign = 4;
inline constexpr uint32_t kTurnSignYellow = 0xFFFF00u;
inline constexpr uint32_t kTurnSignRed = 0xFF0000u;

// The sign of a car and its alpha; they carry over from frame to frame.
struct TurnSignState {
    int32_t sign = 0;  // 0 none; 1 ... 6 the cells of "Pfeile.tga", negative drawn mirrored
    float alpha = 0.0f;
    uint32_t colour = kTurnSignYellow;  // RGB
};

// What the sign reads of the car and the race in a frame.
struct TurnSignInputs {
    bool allowed = false;   // signs are on in this race, the track has segments, the car is racing
    bool wrongWay = false;  // the car drives against the track
    int32_t car = 0;        // the car's index (its bit in the light masks is 4 x car)
    int32_t segment = 0;    // the car's current track segment
    float distance = 0.0f;  // the car's distance along the track
    int32_t lookAheadSegments = 0;
    float speed = 0.0f;           // m/s
    int32_t routeDisplay = 0;     // 3: the sign's colour judges the speed
    float speedJudgement = 1.0f;  // the speed against the advised one (1 equal)
};

// Whether two 16-bit ids' ranges overlap: {from, to} against [id - 5, id +
// 5]; a range with from > to wraps past the largest id.
bool SignRangeOverlaps(uint16_t from, uint16_t to, int32_t id);

// Whether the pass shows the car's sign: with the route display 2 (the
// driving line shows the curves itself) only the wrong-way sign; otherwise a
// curve's sign while the signs' option is on, and the wrong-way sign always.
bool TurnSignShown(int32_t sign, int32_t routeDisplay, bool signOption);

// One frame of dt seconds: the sign and its colour, its alpha rising by 2 dt
// while a sign is wanted and falling by 0.5 dt otherwise (the last sign
// stays); a curve sign sets the car's bit in the masks of the track's light
// groups along the curve.
void StepTurnSign(TurnSignState& state, const TurnSignInputs& in, TrackRoads& track, float dt);

}  // namespace bm
