#pragma once
// The train unit and helicopter records as far as the scripts reach them:
// a train's units lie one after the other in the train array, linked to
// the unit before and after them; the scripts set the target speeds and a
// helicopter's visibility. The traffic library builds the rest of the
// records around these fields when it comes; until then no race has a
// train or a helicopter.
//
// Thread rule: main thread.

#include <cstdint>

namespace bm {

struct TrainUnit {
    TrainUnit* Previous = nullptr;  // the unit this one is coupled behind; null: the head of a train
    TrainUnit* Next = nullptr;      // the unit coupled behind this one; null: the last unit
    float TargetSpeed = 0.0f;       // m/s
    float SecondSpeed = 9.81f;      // the motion's second speed value
    float FrontParam = 0.0f;        // track parameters of the front and the rear
    float RearParam = 0.0f;
};

struct Helicopter {
    float TargetSpeed = 0.0f;  // m/s
    float SecondSpeed = 0.0f;  // the motion's second speed value
    int32_t Visibility = 1;    // 1 shown, -1 hidden
    float TrackParam = 0.0f;
    float Pose[3] = {};
};

}  // namespace bm
