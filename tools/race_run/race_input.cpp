#include "tools/race_run/race_input.h"

#include <algorithm>
#include <cmath>

#include "roads/track_position.h"
#include "vehicles/car.h"

namespace bm::race_run {
namespace {

constexpr float kLateralGain = 1.0f / 40.0f;  // full lock 40 units off the middle
constexpr float kHeadingGain = 2.0f;

}  // namespace

InputState PilotInput(const Car& car, const TrackPosition& position, float targetSpeed) {
    // The heading error: the car's forward axis (Rot's third column) across
    // the track's side axis (the road frame's first column).
    const float* f = car.Rot;
    const float* r = position.roadFrame;
    const float across = f[2] * r[0] + f[5] * r[3] + f[8] * r[6];
    const float middle = 0.5f * (position.leftEdge + position.rightEdge);
    InputState state;
    state.steering =
        std::clamp(-(position.lateral - middle) * kLateralGain - across * kHeadingGain, -1.0f, 1.0f);
    const float speed = car.Speed;
    if (speed < targetSpeed) {
        state.throttle = std::clamp((targetSpeed - speed) * 0.25f, 0.2f, 1.0f);
    } else if (speed > targetSpeed + 2.0f) {
        state.brake = std::clamp((speed - targetSpeed) * 0.1f, 0.0f, 1.0f);
    }
    return state;
}

}  // namespace bm::race_run
